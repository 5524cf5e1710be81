/*
 * Routes each line through one atomic function pointer that is never null, so EmitDiagnostic can
 * call it without a check.
 */
#include "platform/os/diagnostics.hpp"

#include <atomic>
#include <cstdio>

namespace platform {
namespace {

void DefaultSink(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

std::atomic<DiagnosticSink> currentSink{&DefaultSink};

}  // namespace

DiagnosticSink SetDiagnosticSink(DiagnosticSink sink) {
  return currentSink.exchange(sink ? sink : &DefaultSink);
}

void EmitDiagnostic(const std::string& line) { currentSink.load()(line); }

}  // namespace platform
