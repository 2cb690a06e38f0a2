#include "ko/platform/Debugger.h"

namespace ko::platform {

void debuggerOutput(const char*) noexcept {}

void breakIfDebuggerAttached() noexcept {}

}  // namespace ko::platform
