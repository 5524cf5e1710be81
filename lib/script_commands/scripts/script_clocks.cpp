/*
 * Keeps one replaceable clock function for user-interface time, which reads the application's tick
 * count until another source is installed.
 */
#include "script_commands/scripts/script_clocks.hpp"

#include "core/diagnostics/app_frame_functions.hpp"

namespace {

// The mask clears the top bit, so the signed value is never negative.
UITime TickCountTime() { return UITime(static_cast<int32_t>(AppTickCount() & 0x7FFFFFFFu)); }

ScriptUIClockSource gSource = TickCountTime;

}  // namespace

UITime ScriptUITime() { return gSource(); }

ScriptUIClockSource SetScriptUIClockSource(ScriptUIClockSource source) {
  ScriptUIClockSource previous = gSource;
  gSource = source ? source : TickCountTime;
  return previous;
}
