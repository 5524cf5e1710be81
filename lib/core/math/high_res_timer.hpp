#pragma once

// The high-resolution clock of time budgets and measurements (object loading, the world step,
// scene preparation, path planning, script execution). Ticks are performance-counter counts or,
// without a counter, milliseconds of the monotonic millisecond clock.
//
// One global instance is built before the entry point runs; it is read-only afterwards and may
// be read from any thread. The static functions work on that instance.

#include <cstdint>

class HighResTimer {
public:
  // Asks the system for the performance-counter frequency.
  HighResTimer();
  // With false, the millisecond clock is used (1000 ticks per second, 0.001 s per tick).
  explicit HighResTimer(bool usePerformanceCounter);

  bool UsesPerformanceCounter() const { return _usesPerformanceCounter; }
  int64_t TicksPerSecond() const { return _ticksPerSecond; }
  float SecondsPerTick() const { return _secondsPerTick; }

  // The current tick count. The millisecond fallback is zero-extended from 32 bits, so it wraps
  // with that clock (about every 49.7 days).
  int64_t ReadTicks() const;
  // Seconds from start to now as a signed difference: a start in the future gives a negative
  // result.
  float ElapsedSeconds(int64_t start) const;
  // True once seconds have passed since start; the wait in ticks is ticks per second * seconds
  // formed in single precision and rounded to a whole tick.
  bool HasElapsed(int64_t start, float seconds) const;

  // The same on the global instance.
  static HighResTimer& Global();
  static int64_t GetTicks() { return Global().ReadTicks(); }
  static float SecondsSince(int64_t start) { return Global().ElapsedSeconds(start); }
  static bool IsElapsed(int64_t start, float seconds) { return Global().HasElapsed(start, seconds); }
  // The global instance's current tick count in seconds, in double precision (for budgets
  // measured within a frame).
  static double NowSeconds() {
    const HighResTimer& timer = Global();
    return static_cast<double>(timer.ReadTicks()) / static_cast<double>(timer.TicksPerSecond());
  }

private:
  bool _usesPerformanceCounter = false;
  int64_t _ticksPerSecond = 1000;
  float _secondsPerTick = 0.001f;
};
