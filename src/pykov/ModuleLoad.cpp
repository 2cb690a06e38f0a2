#include "pykov/ModuleLoad.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace pykov {

bool g_devMode = false;
char g_versionText[64] = {};

bool isDevMode() {
    return g_devMode;
}

const char* getVersionText() {
    return g_versionText;
}

std::string dirName(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string_view::npos)
        return {};
    return std::string(path.substr(0, slash + 1));
}

std::string joinPath(std::string_view directory, std::string_view fileName) {
    if (directory.empty())
        return std::string(fileName);
    std::string joined(directory);
    const char last = directory.back();
    if (last != '/' && last != '\\')
        joined += '/';
    joined += fileName;
    return joined;
}

namespace {

// An absolute form of the path without touching the file; the path itself
// when the current directory cannot be read.
std::string absolutePath(const char* path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? std::string(path) : absolute.string();
}

// True when any entry (file, directory, even a dangling link) has this name.
bool entryExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace

void onModuleLoad(const char* modulePath) {
    if (modulePath && *modulePath) {
        const std::string path = absolutePath(modulePath);
        g_devMode = entryExists(joinPath(dirName(path), "dev_mode.json"));
    }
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
