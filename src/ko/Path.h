#pragma once
// Virtual paths are compared as normalised UTF-8 text: '/' and '\\' both
// separate, runs of separators become one '/', "." segments vanish, ".."
// removes the segment before it where one can be removed, and the text is
// optionally lower-cased. Both output forms give the same text.

#include <string>
#include <string_view>

#include "ko/Allocator.h"
#include "ko/String.h"

namespace ko {

void normalizePath(std::string_view in, ko::string& out, bool lower);
void normalizePath(std::string_view in, bool lower, StackString& out);

// Everything up to and including the last '/' or '\\'; empty when there is none.
std::u16string dirName(std::u16string_view path);

// path unchanged when it is longer than ext and ends with ext's bytes,
// otherwise path + "." + ext.
ko::string ensureExtension(std::string_view path, std::string_view ext);

}  // namespace ko
