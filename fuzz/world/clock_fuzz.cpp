// The clock's readers of outside data: a saved clock (the first byte picks the text (even) or
// binarized (odd) archive, the rest is the file, its class "Clock" is loaded), the server's
// four synchronisation values (the first 16 bytes after the first), and a date format from
// content (the tail after the first zero byte), and the same tail as a mission's date and time
// texts (split at the first '|'). A clock that accepted its input must hold a time of the year,
// formatting never writes past its buffer, and a parsed date is a number or refused.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "world/time/clock.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

void Check(const Clock& clock) {
  if (clock.GetTimeInYear32() < 0 || clock.GetTimeInYear32() > Clock::kTicksPerYear - 1) std::abort();
  if (!std::isfinite(clock.GetTimeInYear()) || !std::isfinite(clock.GetChangeTime()) ||
      !std::isfinite(clock.GetTimeOfDay())) {
    std::abort();
  }
  ClockDateTime t;
  clock.GetDateTime(t);
  if (t.month < 0 || t.month > 11 || t.dayOfMonth < 1 || t.dayOfMonth > 31 || t.hours < 0 || t.hours > 24) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  if (size < 1) return 0;
  const bool binarized = (data[0] & 1) != 0;

  // A saved clock.
  {
    Clock clock;
    QIStrStream in(data + 1, static_cast<uint32_t>(size - 1));
    ParamArchiveLoad ar;
    if (ar.LoadStream(in, binarized)) {
      ar.SetArVersion(1);
      if (ar.Serialize("Clock", clock, 1) == LSOK) Check(clock);
      clock.Advance(Clock::kOneHour);
      Check(clock);
    }
  }

  // The server's values.
  if (size >= 17) {
    ClockTransfer message;
    std::memcpy(&message.timeInYear, data + 1, 4);
    std::memcpy(&message.timeInYear32, data + 5, 4);
    std::memcpy(&message.changeTime, data + 9, 4);
    std::memcpy(&message.timeOfDay, data + 13, 4);
    Clock clock;
    clock.TransferRead(message);
    Check(clock);
    clock.Advance(-Clock::kOneSecond);
    Check(clock);
  }

  // A date format from content.
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  if (zero != nullptr) {
    const std::string format(reinterpret_cast<const char*>(zero + 1), size - static_cast<size_t>(zero + 1 - data));
    char out[64];
    std::memset(out, 'x', sizeof out);
    GClock.FormatDate(format.c_str(), out, 48);
    if (std::memchr(out, 0, 48) == nullptr || out[48] != 'x') std::abort();

    const size_t bar = format.find('|');
    const std::string date = format.substr(0, bar);
    const std::string time = bar == std::string::npos ? std::string() : format.substr(bar + 1);
    int year = 7;
    bool valid = false;
    const float t = ParseDateTime(date.c_str(), time.c_str(), year, &valid);
    if (!std::isfinite(t) || (!valid && (year != 7 || t != 0.0f))) std::abort();
    Clock clock;
    if (clock.SetTime(t, t, year)) Check(clock);
    clock.Advance(t);
    Check(clock);
  }
  return 0;
}
