#pragma once

// The engine tests' clock: the frame functions' tick count, set by the test, installed for the
// fixture's life and the previous frame functions restored after it.

#include "core/diagnostics/app_frame_functions.hpp"

namespace render_base_test {

class TestClock : public AppFrameFunctions {
public:
  uint32_t TickCount() override { return now; }
  uint32_t now = 1000;
};

class ClockScope {
public:
  explicit ClockScope(TestClock& clock) : previous_(GFrameFunctions) { GFrameFunctions = &clock; }
  ~ClockScope() { GFrameFunctions = previous_; }
  ClockScope(const ClockScope&) = delete;
  ClockScope& operator=(const ClockScope&) = delete;

private:
  AppFrameFunctions* previous_;
};

}  // namespace render_base_test
