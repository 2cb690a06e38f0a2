/*
 * An empty body, so calls from the core return at once.
 */
#include "ko/platform/Debugger.h"

namespace ko::platform {

void breakIfDebuggerAttached() noexcept {}

}  // namespace ko::platform
