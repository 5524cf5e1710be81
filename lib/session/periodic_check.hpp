#pragma once

// The randomised timers of the server's periodic client checks, on the application's
// millisecond clock (AppTickCount).
//
// StepPeriodicCheck: while the clock has not passed the item's next time, the answer is
// kCheckRandom with probability 1/4 when the item is enabled (kCheckNone otherwise); once it
// has passed, the next time moves to now + 80 s + up to another 80 s (the shared random
// generator) and the answer is kCheckDue. Times compare by their signed difference, so a clock
// that wraps keeps its order.
//
// RunTimedCallback calls the item's callback once its time (when not 0) has passed.
//
// Main thread (the shared random generator has no lock).

#include <cstdint>
#include <functional>

struct PeriodicCheckItem {
  uint32_t nextTime = 0;
  bool enabled = false;
};

enum PeriodicCheckAnswer { kCheckNone = 0, kCheckDue = 1, kCheckRandom = 2 };

inline constexpr uint32_t kPeriodicCheckBaseMs = 80000;

int StepPeriodicCheck(PeriodicCheckItem& item, uint32_t now);

struct TimedCallbackItem {
  uint32_t time = 0;  // 0: not scheduled
  std::function<void()> callback;
};

// True when the callback was called.
bool RunTimedCallback(const TimedCallbackItem& item, uint32_t now);
