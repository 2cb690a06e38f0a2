// The user's folders and full paths for the real-path table.
//
// "Saved Games" is the XDG data home ($XDG_DATA_HOME, else
// $HOME/.local/share); "My Documents" is $HOME/Documents, with "My Games"
// below it. HOME comes from the environment, else the password database.
// A folder whose path does not fit the output counts as not found.

#include <cstdlib>
#include <cstring>
#include <string_view>

#include <pwd.h>
#include <unistd.h>

#include "ko/Allocator.h"
#include "ko/Log.h"
#include "kovfs/PosixIo.h"
#include "kovfs/RealPathEntries.h"
#include "kovfs/Utf8Cut.h"

namespace kovfs::detail {

namespace {

ko::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? ko::string(v) : ko::string();
}

ko::string home_dir() {
    ko::string home = env("HOME");
    if (!home.empty()) return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    ko::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd pw;
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
        return ko::string(found->pw_dir);
    return ko::string();
}

ko::string data_home() {
    ko::string xdg = env("XDG_DATA_HOME");
    if (!xdg.empty() && xdg[0] == '/') return xdg;  // relative values are not valid there
    ko::string home = home_dir();
    return home.empty() ? home : home + "/.local/share";
}

ko::string documents_dir() {
    ko::string home = home_dir();
    return home.empty() ? home : home + "/Documents";
}

// Copies s with its terminator when it fits; never cuts.
bool put(char* out, std::size_t size, std::string_view s) {
    if (!out || s.size() >= size) return false;
    std::memcpy(out, s.data(), s.size());
    out[s.size()] = '\0';
    return true;
}

void put_dot(char out[kFolderBufferSize]) {
    std::strncpy(out, ".", kFolderBufferSize);
    out[kFolderBufferSize - 1] = '\0';
}

// A usable folder: a path, created when missing, that fits the output.
bool use_folder(const ko::string& path, char out[kFolderBufferSize]) {
    return !path.empty() && path.size() < kFolderBufferSize && posix::make_dirs(path.c_str()) &&
           put(out, kFolderBufferSize, path);
}

// Lexical absolute form of path: relative paths are joined to the current
// directory; ".", ".." and repeated separators are resolved without
// looking at the disk. A trailing separator is kept.
bool lexical_full_path(const char* path, ko::string& result) {
    if (!path || !*path) return false;
    ko::string joined;
    if (path[0] != '/') {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd)) return false;
        joined = cwd;
        joined += '/';
    }
    joined += path;

    ko::vector<std::string_view> parts;
    std::string_view rest(joined);
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    result.clear();
    for (std::string_view part : parts) {
        result += '/';
        result.append(part.data(), part.size());
    }
    if (result.empty() || joined.back() == '/') result += '/';
    return true;
}

}  // namespace

void saved_games_dir(char out[kFolderBufferSize]) {
    if (!out) return;
    if (use_folder(data_home(), out)) return;
    ko::log("VFS", ko::LOG_ERROR, "%s", "Can't get 'Saved Games'");
    ko::log("VFS", ko::LOG_ERROR, "%s",
            "Failed to open '%USERPROFILE%\\Saved Games', trying to use 'MyDocuments\\My Games'");

    const ko::string docs = documents_dir();
    if (docs.empty() || !posix::make_dirs(docs.c_str())) {
        ko::log("VFS", ko::LOG_ERROR, "%s", "Can't get 'My Documents' folder");
    } else {
        const ko::string games = docs + "/My Games";
        if (use_folder(games, out)) {
            ko::log("VFS", ko::LOG_INFO, "%s", "Successfully opened 'MyDocuments\\My Games'");
            return;
        }
        const std::string_view shown = utf8_prefix(games, 260);
        ko::log("VFS", ko::LOG_ERROR, "Can't create 'My Games' as \"%.*s\"", static_cast<int>(shown.size()),
                shown.data());
    }

    ko::log("VFS", ko::LOG_ERROR, "%s", "Failed to open 'MyDocuments\\My Games', trying to use 'MyDocuments'");
    if (use_folder(documents_dir(), out)) {
        ko::log("VFS", ko::LOG_INFO, "%s", "Successfully opened 'MyDocuments'");
        return;
    }
    ko::log("VFS", ko::LOG_ERROR, "%s", "Can't get 'My Documents' folder");
    put_dot(out);
    ko::log("VFS", ko::LOG_WARNING, "%s", "Failed to open 'MyDocuments', using current folder '.'");
}

void temp_dir(char out[kFolderBufferSize]) {
    if (!out) return;
    ko::string dir = env("TMPDIR");
    if (!dir.empty() && dir.back() != '/') dir += '/';
    if (dir.empty() || !put(out, kFolderBufferSize, dir)) put(out, kFolderBufferSize, "/tmp/");
}

void local_app_data_dir(char out[kFolderBufferSize]) {
    if (!out) return;
    if (!put(out, kFolderBufferSize, data_home())) put_dot(out);
}

void full_path_or_current_dir(const char* path, char out[kFolderBufferSize]) {
    if (!out) return;
    ko::string full;
    if (lexical_full_path(path, full) && put(out, kFolderBufferSize, full)) return;
    char cwd[kFolderBufferSize];
    if (::getcwd(cwd, sizeof cwd) && put(out, kFolderBufferSize, cwd)) return;
    put_dot(out);
}

bool full_path(char* out, std::int32_t out_size, const char* path) {
    ko::string full;
    if (out_size <= 0 || !lexical_full_path(path, full)) return false;
    return put(out, static_cast<std::size_t>(out_size), full);
}

}  // namespace kovfs::detail
