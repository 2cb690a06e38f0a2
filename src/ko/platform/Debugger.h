#pragma once
// Debugger services. This platform has no debugger output channel and the
// core never stops the process for a debugger, so both are quiet hooks kept at
// the places the core calls them.

namespace ko::platform {

// Text for an attached debugger's output window (UTF-8). Does nothing here.
void debuggerOutput(const char* text) noexcept;

// Breaks into an attached debugger. Does nothing here.
void breakIfDebuggerAttached() noexcept;

}  // namespace ko::platform
