#pragma once

// Millisecond time values of the simulation: Time (the world's clock, "now") and UITime
// (interface and network time). Both hold one signed 32-bit count of milliseconds within
// -2147483647 .. 2147483647; arithmetic saturates to that range and never yields INT32_MIN,
// so the largest value can stand for "never". Differences are handed out as float seconds.
//
// Adding s seconds rounds s * 1000 (formed in single precision) to whole milliseconds under the
// current rounding mode (ties to even). Time takes that delta as a 64-bit number; UITime as a
// 32-bit one, so a UITime delta beyond +-2147483647 ms becomes INT32_MIN before it is added
// (a huge positive step lands at the low end; the saved and network values depend on this).
//
// Plain integers: no lock, any thread.

#include <compare>
#include <cstdint>

namespace time_detail {

inline constexpr int64_t kTimeMax = 0x7FFFFFFF;
inline constexpr int64_t kTimeMin = -0x7FFFFFFF;

inline int32_t Saturate(int64_t ms) {
  return static_cast<int32_t>(ms > kTimeMax ? kTimeMax : ms < kTimeMin ? kTimeMin : ms);
}
// s * 1000 rounded, as a 64-bit delta. Beyond +-2^62 ms (any such step saturates anyway) the
// delta is clamped by sign; NaN is taken as the most negative delta, as the processor's
// conversion would give.
int64_t SecondsToDelta64(float seconds);
// s * 1000 rounded, as a 32-bit delta; NaN and values outside the 32-bit range give INT32_MIN.
int32_t SecondsToDelta32(float seconds);

}  // namespace time_detail

class Time {
public:
  static constexpr int32_t kMax = 0x7FFFFFFF;
  static constexpr int32_t kMin = -0x7FFFFFFF;

  constexpr Time() = default;
  constexpr explicit Time(int32_t ms) : _ms(ms) {}

  int32_t Ms() const { return _ms; }

  Time AddSeconds(float seconds) const {
    return Time(time_detail::Saturate(int64_t(_ms) + time_detail::SecondsToDelta64(seconds)));
  }
  Time SubtractSeconds(float seconds) const {
    return Time(time_detail::Saturate(int64_t(_ms) - time_detail::SecondsToDelta64(seconds)));
  }
  Time operator+(float seconds) const { return AddSeconds(seconds); }
  Time operator-(float seconds) const { return SubtractSeconds(seconds); }
  Time& operator+=(float seconds) { return *this = AddSeconds(seconds); }
  Time& operator-=(float seconds) { return *this = SubtractSeconds(seconds); }

  // Seconds from b to this, the millisecond difference saturated to the time range first.
  float DiffClamped(Time b) const {
    return static_cast<float>(time_detail::Saturate(int64_t(_ms) - b._ms) * 0.001);
  }
  // Seconds from b to this without saturation.
  float operator-(Time b) const { return static_cast<float>((int64_t(_ms) - b._ms) * 0.001); }

  auto operator<=>(const Time&) const = default;

private:
  int32_t _ms = 0;
};

class UITime {
public:
  static constexpr int32_t kMax = 0x7FFFFFFF;
  static constexpr int32_t kMin = -0x7FFFFFFF;

  constexpr UITime() = default;
  constexpr explicit UITime(int32_t ms) : _ms(ms) {}

  int32_t Ms() const { return _ms; }

  UITime AddSeconds(float seconds) const {
    return UITime(time_detail::Saturate(int64_t(_ms) + time_detail::SecondsToDelta32(seconds)));
  }
  UITime SubtractSeconds(float seconds) const {
    return UITime(time_detail::Saturate(int64_t(_ms) - time_detail::SecondsToDelta32(seconds)));
  }
  UITime operator+(float seconds) const { return AddSeconds(seconds); }
  UITime operator-(float seconds) const { return SubtractSeconds(seconds); }
  UITime& operator+=(float seconds) { return *this = AddSeconds(seconds); }
  UITime& operator-=(float seconds) { return *this = SubtractSeconds(seconds); }

  float DiffClamped(UITime b) const {
    return static_cast<float>(time_detail::Saturate(int64_t(_ms) - b._ms) * 0.001);
  }
  float operator-(UITime b) const { return static_cast<float>((int64_t(_ms) - b._ms) * 0.001); }

  auto operator<=>(const UITime&) const = default;

private:
  int32_t _ms = 0;
};

// The current simulation time, kept by the world and read by everything that schedules by
// simulation time. Main thread only.
extern Time now;
