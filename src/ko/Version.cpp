#include "ko/Version.h"

#include "ko/Log.h"

namespace ko {

namespace detail {
void formatFileVersion(const int* version, char* out, unsigned size) {
    if (!out || size == 0) return;
    if (!version) {
        ko::formatTo(out, size, "%s", "DEBUG");
        return;
    }
    ko::formatTo(out, size, "%d.%d.%d.%d", version[0], version[1], version[2], version[3]);
}
}  // namespace detail

void getFileVersionString(const char* modulePath, char* out, unsigned size) {
    if (!out || size == 0) return;
    if (!modulePath) {
        out[0] = '\0';
        return;
    }
#if defined(KO_FILE_VERSION_MAJOR) && defined(KO_FILE_VERSION_MINOR)
    // A part the build leaves empty counts as 0.
    static const int version[4] = {(0 + KO_FILE_VERSION_MAJOR + 0), (0 + KO_FILE_VERSION_MINOR + 0),
#if defined(KO_FILE_VERSION_PATCH)
                                   (0 + KO_FILE_VERSION_PATCH + 0),
#else
                                   0,
#endif
#if defined(KO_FILE_VERSION_TWEAK)
                                   (0 + KO_FILE_VERSION_TWEAK + 0)};
#else
                                   0};
#endif
    detail::formatFileVersion(version, out, size);
#else
    detail::formatFileVersion(nullptr, out, size);
#endif
}

}  // namespace ko
