#pragma once

// Clocks and calendar time.
//
// TickCountMs and PerformanceCounter are monotonic (they never jump with the wall clock);
// SystemTimeAsFileTime and the local-time functions follow the wall clock and the local time
// zone. Nothing here fails in practice; where a conversion cannot be done the documented
// neutral value is returned. All functions may be called from any thread.

#include <cstdint>

namespace platform {

// Milliseconds of a monotonic clock, cut to 32 bits: wraps after about 49.7 days, so callers
// compare differences, never absolute values.
uint32_t TickCountMs();

// Ticks of the high-resolution monotonic clock; one tick is one nanosecond.
uint64_t PerformanceCounter();
// Ticks per second of PerformanceCounter: always 1,000,000,000.
uint64_t PerformanceFrequency();

// Current wall-clock time in 100 ns units since 1601-01-01 00:00 UTC.
uint64_t SystemTimeAsFileTime();

// A broken-down local time. month 1..12, day 1..31, dayOfWeek 0 (Sunday) .. 6.
struct LocalTime {
  int year;
  int month;
  int day;
  int hour;
  int minute;
  int second;
  int milliseconds;
  int dayOfWeek;
};

// The current local time.
LocalTime GetLocalTime();

// A file time (100 ns units since 1601-01-01 UTC) as local time; all fields 0 when the value
// cannot be represented by the C library's calendar.
LocalTime FileTimeToLocalTime(uint64_t fileTime);

// The system timer resolution the caller wants while it runs. Linux timers are high-resolution
// already, so these only validate the argument (1..1000 ms) and report success.
bool BeginTimerResolution(uint32_t milliseconds);
bool EndTimerResolution(uint32_t milliseconds);

}  // namespace platform
