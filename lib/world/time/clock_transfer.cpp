// The clock in save games and in the server's clock synchronisation. Both come from outside
// (a save file, a peer): values that cannot be a time of the year are refused and the clock
// keeps its time. Main thread only.

#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "world/time/clock.hpp"

namespace {

// The part of a tick not applied yet stays within a quarter second; a whole second of slack
// accepts any value our own clock can hold.
constexpr float kMostChangeTime = Clock::kOneSecond;

bool ValidTime(int32_t timeInYear32, float timeInYear, float changeTime, float timeOfDay) {
  if (timeInYear32 < 0 || timeInYear32 > Clock::kTicksPerYear - 1) return false;
  if (!std::isfinite(timeInYear) || timeInYear < 0.0f || timeInYear > 1.0f) return false;
  if (!std::isfinite(changeTime) || std::fabs(changeTime) > kMostChangeTime) return false;
  return std::isfinite(timeOfDay) && timeOfDay > -1.0f && timeOfDay < 2.0f;
}

}  // namespace

LSError Clock::Serialize(ParamArchive& ar) {
  float timeInYear = timeInYear_;
  int timeInYear32 = timeInYear32_;
  float changeTime = changeTime_;
  float timeOfDay = timeOfDay_;
  int year = year_;
  if (LSError e = ar.Serialize("timeInYear", timeInYear, 1)) return e;
  if (LSError e = ar.SerializeIntDef("timeInYear32", timeInYear32, 1, 0)) return e;
  if (LSError e = ar.Serialize("changeTime", changeTime, 1)) return e;
  if (LSError e = ar.Serialize("timeOfDay", timeOfDay, 1)) return e;
  if (LSError e = ar.Serialize("year", year, 1)) return e;
  if (!ar.IsLoading()) return LSOK;
  if (timeInYear32 == 0 && std::isfinite(timeInYear) && timeInYear >= 0.0f && timeInYear < 1.0f) {
    timeInYear32 = static_cast<int32_t>(
        std::nearbyint(static_cast<double>(timeInYear) * static_cast<double>(kTicksPerYear)));
    if (timeInYear32 > kTicksPerYear - 1) timeInYear32 = kTicksPerYear - 1;
  }
  if (!ValidTime(timeInYear32, timeInYear, changeTime, timeOfDay)) {
    ReportMessage("Clock: the saved time is not a time of the year");
    return LSStructure;
  }
  timeInYear_ = timeInYear;
  timeInYear32_ = timeInYear32;
  changeTime_ = changeTime;
  timeOfDay_ = timeOfDay;
  year_ = year;
  return LSOK;
}

void Clock::TransferWrite(ClockTransfer& message) const {
  message.timeInYear = timeInYear_;
  message.timeInYear32 = timeInYear32_;
  message.changeTime = changeTime_;
  message.timeOfDay = timeOfDay_;
}

bool Clock::TransferRead(const ClockTransfer& message) {
  if (!ValidTime(message.timeInYear32, message.timeInYear, message.changeTime, message.timeOfDay)) {
    ReportMessage("Clock: the server's time is not a time of the year");
    return false;
  }
  timeInYear_ = message.timeInYear;
  timeInYear32_ = message.timeInYear32;
  changeTime_ = message.changeTime;
  timeOfDay_ = message.timeOfDay;
  return true;
}
