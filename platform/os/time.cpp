#include "platform/os/time.hpp"

#include <time.h>

#include "platform/os/os_log.hpp"

namespace platform {
namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t kFileTimeEpochOffsetSeconds = 11644473600ull;
constexpr uint64_t kFileTimeUnitsPerSecond = 10000000ull;

uint64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

LocalTime FromTm(const tm& t, int milliseconds) {
  LocalTime out{};
  out.year = t.tm_year + 1900;
  out.month = t.tm_mon + 1;
  out.day = t.tm_mday;
  out.hour = t.tm_hour;
  out.minute = t.tm_min;
  out.second = t.tm_sec;
  out.milliseconds = milliseconds;
  out.dayOfWeek = t.tm_wday;
  return out;
}

bool ValidResolution(uint32_t milliseconds) {
  if (milliseconds < 1 || milliseconds > 1000) {
    OsLog("Timer resolution %u ms refused (1..1000 ms)", milliseconds);
    return false;
  }
  return true;
}

}  // namespace

uint32_t TickCountMs() {
  return uint32_t(MonotonicNs() / 1000000ull);
}

uint64_t PerformanceCounter() {
  return MonotonicNs();
}

uint64_t PerformanceFrequency() {
  return 1000000000ull;
}

uint64_t SystemTimeAsFileTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // Wall clocks before 1601 cannot occur on a running system; tv_sec is at least 0 here.
  return (uint64_t(ts.tv_sec) + kFileTimeEpochOffsetSeconds) * kFileTimeUnitsPerSecond +
         uint64_t(ts.tv_nsec) / 100u;
}

LocalTime GetLocalTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  if (!localtime_r(&ts.tv_sec, &t)) return LocalTime{};
  return FromTm(t, int(ts.tv_nsec / 1000000));
}

LocalTime FileTimeToLocalTime(uint64_t fileTime) {
  const uint64_t seconds1601 = fileTime / kFileTimeUnitsPerSecond;
  const int milliseconds = int((fileTime % kFileTimeUnitsPerSecond) / 10000u);
  // Seconds since 1970, possibly negative for times between 1601 and 1970. The largest
  // uint64 value is about 58,000 years, well inside time_t.
  const time_t unixSeconds = time_t(int64_t(seconds1601) - int64_t(kFileTimeEpochOffsetSeconds));
  tm t{};
  if (!localtime_r(&unixSeconds, &t)) return LocalTime{};
  return FromTm(t, milliseconds);
}

bool BeginTimerResolution(uint32_t milliseconds) {
  return ValidResolution(milliseconds);
}

bool EndTimerResolution(uint32_t milliseconds) {
  return ValidResolution(milliseconds);
}

}  // namespace platform
