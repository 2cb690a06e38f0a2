#include "pykov/ModuleLoad.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "ko/Version.h"
#include "kovfs/PathJoin.h"

namespace pykov {

bool g_devMode = false;
char g_versionText[64] = {};

bool isDevMode() {
    return g_devMode;
}

const char* getVersionText() {
    return g_versionText;
}

std::string joinPath(std::string_view directory, std::string_view fileName) {
    return kovfs::join_path(directory, fileName).str();
}

namespace {

// The directory of the file, absolute without touching the file (as given
// when the current directory cannot be read). Only '/' separates: on this
// system '\\' is an ordinary character of a file name.
std::string directoryOf(const char* path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error)
        absolute = path;
    return absolute.parent_path().string();
}

// True when any entry (file, directory, even a dangling link) has this name.
bool entryExists(std::string_view path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace

void onModuleLoad(const char* modulePath) {
    if (modulePath && *modulePath) {
        g_devMode = entryExists(joinPath(directoryOf(modulePath), "dev_mode.json"));
    }
    ko::getFileVersionString(modulePath, g_versionText, sizeof g_versionText);
}

std::string checkInterpreterVersion(const char* compiledVersion, const char* interpreterVersion) {
    const char* running = interpreterVersion ? interpreterVersion : "";
    const std::size_t length = std::strlen(compiledVersion);
    const bool matches = std::strncmp(running, compiledVersion, length) == 0 &&
                         !(running[length] >= '0' && running[length] <= '9');
    if (matches)
        return {};
    return std::string("Python version mismatch: module was compiled for Python ") + compiledVersion +
           ", but the interpreter version is incompatible: " + running + ".";
}

}  // namespace pykov
