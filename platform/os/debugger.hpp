#pragma once

// The debugger channel: text meant for a developer watching the process under a debugger.
// Nothing is shown when no debugger is attached, so ordinary runs stay quiet.
//
// IsDebuggerPresent reads the tracer of the process from /proc/self/status on each call (cheap,
// no allocation); a failure to read it counts as "no debugger".

namespace platform {

bool IsDebuggerPresent();
// Writes the text unchanged to standard error when a debugger is attached; else nothing.
void OutputDebugText(const char* text);

}  // namespace platform
