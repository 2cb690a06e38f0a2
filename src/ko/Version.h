#pragma once
// The module's file version as text.

namespace ko {

// Writes the file version of the module as "%d.%d.%d.%d" (major, minor,
// build, revision) into out, cut to size (always NUL-terminated). ELF files
// have no version resource: the version is the one the library was built
// with, and "DEBUG" when the build gave none. A null path writes the empty
// text; a null out or a size of 0 writes nothing.
void getFileVersionString(const char* modulePath, char* out, unsigned size);

namespace detail {
// The text for a version (major, minor, build, revision), or "DEBUG" for null.
void formatFileVersion(const int* version, char* out, unsigned size);
}  // namespace detail

}  // namespace ko
