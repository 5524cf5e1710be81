#pragma once

// Shared fixtures of the device tests: a clock the test moves, and the device frame, the raw
// event lists and the service objects put back as they were.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/input/devices/device_frame.hpp"
#include "app/input/devices/raw_mouse.hpp"
#include "app/main_window.hpp"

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

// Sets an environment variable for the scope and puts the old value back.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  std::string name_, old_;
  bool had_ = false;
};

}  // namespace device_test
