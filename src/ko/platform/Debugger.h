#pragma once
// Breaking into a debugger. The core never stops the process for one on this
// platform, so this is a quiet hook kept where the core calls it. (The
// debugger's text output is in DebugOutput.h.)

namespace ko::platform {

// Breaks into an attached debugger. Does nothing here.
void breakIfDebuggerAttached() noexcept;

}  // namespace ko::platform
