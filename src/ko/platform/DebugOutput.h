#pragma once
// The debugger output channel. Linux has no counterpart of a debugger's text
// stream, so nothing is written unless a hook is installed (tests and tools
// install one to see what the core reports there).

namespace ko::platform {

using DebugOutputHook = void (*)(const char* text);

// Hands text to the installed hook, if any.
void outputDebugString(const char* text);

// Installs hook (null removes it) and returns the previous one.
DebugOutputHook setDebugOutputHook(DebugOutputHook hook);

}  // namespace ko::platform
