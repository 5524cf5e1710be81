/*
 * Reads a tick clock and turns tick differences into seconds or deadline answers. The constructor
 * fixes the clock and its rate, so a start value must come from a timer using the same clock.
 */
#include "core/math/high_res_timer.hpp"

#include <cmath>

#include "platform/os/time.hpp"

HighResTimer::HighResTimer() : HighResTimer(true) {}

HighResTimer::HighResTimer(bool usePerformanceCounter) {
  if (!usePerformanceCounter) return;
  const uint64_t frequency = platform::PerformanceFrequency();
  // Zero would break the division below and a larger value would turn negative in the cast; both
  // keep the millisecond defaults.
  if (frequency == 0 || frequency > uint64_t(INT64_MAX)) return;
  _usesPerformanceCounter = true;
  _ticksPerSecond = static_cast<int64_t>(frequency);
  _secondsPerTick = static_cast<float>(1.0 / static_cast<double>(frequency));
}

int64_t HighResTimer::ReadTicks() const {
  if (_usesPerformanceCounter) return static_cast<int64_t>(platform::PerformanceCounter());
  return static_cast<int64_t>(platform::TickCountMs());
}

float HighResTimer::ElapsedSeconds(int64_t start) const {
  // Unsigned subtraction wraps where signed could overflow. At 1000 ticks per second, 5000 to 5250
  // is 250 ticks, 0.25 s.
  const int64_t diff = static_cast<int64_t>(static_cast<uint64_t>(ReadTicks()) - static_cast<uint64_t>(start));
  return static_cast<float>(diff) * _secondsPerTick;
}

bool HighResTimer::HasElapsed(int64_t start, float seconds) const {
  const float waitF = static_cast<float>(_ticksPerSecond) * seconds;
  // Clamped so that absurd waits stay "not yet" instead of overflowing the conversion.
  constexpr float kLimit = 4611686018427387904.0f;  // 2^62
  int64_t wait;
  // NaN fails both comparisons below and would reach llrintf, so it is caught first.
  if (std::isnan(waitF)) wait = 0;
  else if (waitF >= kLimit) wait = INT64_C(1) << 62;
  else if (waitF <= -kLimit) wait = -(INT64_C(1) << 62);
  else wait = std::llrintf(waitF);
  const int64_t due = static_cast<int64_t>(static_cast<uint64_t>(start) + static_cast<uint64_t>(wait));
  return ReadTicks() >= due;
}

HighResTimer& HighResTimer::Global() {
  // Built on first use so that static initialisers of other modules may already read it.
  static HighResTimer timer;
  return timer;
}
