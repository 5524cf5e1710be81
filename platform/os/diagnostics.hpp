#pragma once

// Where platform/os sends the few lines it writes itself (a malformed registry store, a child
// process that could not be reaped). The layer cannot reach the report file of lib/, so the
// program installs a sink at start-up; until then lines go to standard error. Thread-safe: the
// sink is called from whichever thread meets the problem, so it must be thread-safe itself.

#include <string>

namespace platform {

using DiagnosticSink = void (*)(const std::string& line);

// Installs the sink (null restores the default, standard error); returns the previous one.
DiagnosticSink SetDiagnosticSink(DiagnosticSink sink);
// Hands one line (without line end) to the current sink.
void EmitDiagnostic(const std::string& line);

}  // namespace platform
