#pragma once

// Dialog input tests: the UI world with the input's clock under the test's control and the
// frame's mouse buttons written as the device processing leaves them (presses and releases
// counted in the frame, held now, the double-click mark, the time of the last press).

#include <string>

#include "app/input/devices/device_frame.hpp"
#include "app/input/input.hpp"
#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "tests/ui/ui_fixture.hpp"

namespace ui_test {

class InputClock : public InputDeviceFunctions {
public:
  uint32_t Now() const override { return now; }
  bool IsKeyDown(uint32_t index) const override { return false; }
  uint32_t now = 50000;
};

class DialogInputTest : public UITest {
protected:
  DialogInputTest() : previousFunctions_(GInputDeviceFunctions) {
    GInputDeviceFunctions = &inputClock_;
    Set("log", GameValue(RStringCT("")));
  }
  ~DialogInputTest() override { GInputDeviceFunctions = previousFunctions_; }

  // One frame of button `b` (0 left, 1 right): its counts, whether it is held at the end, and
  // whether the input marked the frame's last press as a double click.
  void Button(int b, int presses, int releases, bool held, bool doubleClick = false) {
    MouseButtonFrameState& m = GInputDeviceFrame().buttons[b];
    m.downCount = presses;
    m.upCount = releases;
    m.doubleClickCount = doubleClick ? 1 : 0;
    if (presses > 0) m.lastDownTime = inputClock_.now;
    GInput().state.mouseButtons[b].value = held ? 1.0f : 0.0f;
  }
  // The frame after: no new presses or releases, the button state kept.
  void Quiet() {
    for (int b = 0; b < 2; b++) {
      GInputDeviceFrame().buttons[b].downCount = 0;
      GInputDeviceFrame().buttons[b].upCount = 0;
      GInputDeviceFrame().buttons[b].doubleClickCount = 0;
    }
    GInputDeviceFrame().wheel = 0.0f;
  }
  void Hold(int key, bool down) { GInput().state.keys[key].value = down ? 1.0f : 0.0f; }
  size_t Sounds() const { return GetSoundScene().OneShots().size(); }
  std::string SoundName(size_t i) const { return GetSoundScene().OneShots()[i]->Name().CStr(); }

  InputClock inputClock_;

private:
  InputDeviceFunctions* previousFunctions_;
};

}  // namespace ui_test
