#pragma once
// Process-wide values the extension module records once when it is loaded,
// and the interpreter-version check its entry runs before anything else.

#include <cstddef>
#include <string>
#include <string_view>

namespace pykov {

// Set when an entry named "dev_mode.json" sits beside the module file.
extern bool g_devMode;
// The module's version text, NUL-terminated.
extern char g_versionText[64];

bool isDevMode();
const char* getVersionText();

// Joins a directory and a file name: the file name alone for an empty
// directory, otherwise the directory, "/" unless it already ends in a
// separator, then the file name.
std::string joinPath(std::string_view directory, std::string_view fileName);

// Work done once when the module is loaded, given the module file's path as
// the loader has it (bytes; a relative path is taken against the current
// directory at this moment):
// records whether "dev_mode.json" exists beside it (the entry is never
// opened; a directory counts too) and fills the version text.
void onModuleLoad(const char* modulePath);

// Compares the running interpreter's version text with the version the
// module was built for ("3.11"): the interpreter's text must begin with it and
// the next character must not be a digit. Returns the ImportError text on a
// mismatch, an empty string when the interpreter is accepted.
std::string checkInterpreterVersion(const char* compiledVersion, const char* interpreterVersion);

}  // namespace pykov
