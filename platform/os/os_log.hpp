#pragma once

// printf-style front of the layer's diagnostic lines: formats one line and hands it to the
// diagnostic sink (diagnostics.hpp), which the program points at its report file. The memory,
// thread and synchronisation code logs through this. Callable from any thread.

namespace platform {

// Formats at most 511 characters (longer lines are cut) and emits the line.
void OsLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform
