#pragma once

// Shared fixtures of the device tests: a clock the test moves, and the device frame, the raw
// event lists and the service objects put back as they were.

#include <cstdint>

#include "app/input/devices/device_frame.hpp"
#include "app/input/devices/raw_mouse.hpp"
#include "app/main_window.hpp"
#include "support/scoped_env.hpp"

namespace device_test {

class TestClock : public InputDeviceFunctions {
public:
  uint32_t now = 100000;
  bool inputEnabled = true;
  uint32_t Now() const override { return now; }
  bool IsUserInputEnabled() const override { return inputEnabled; }
};

// Installs a test clock and starts from a clean device frame; puts everything back at the end.
class ScopedDeviceState {
public:
  ScopedDeviceState() : previous_(GInputDeviceFunctions) {
    GInputDeviceFunctions = &clock;
    ResetInputDeviceFrame();
    ClearRawKeyboardEvents();
    ClearRawMousePackets();
  }
  ~ScopedDeviceState() {
    ResetInputDeviceFrame();
    ClearRawKeyboardEvents();
    ClearRawMousePackets();
    GInputDeviceFunctions = previous_;
  }
  TestClock clock;

private:
  InputDeviceFunctions* previous_;
};

using test_support::ScopedEnv;

}  // namespace device_test
