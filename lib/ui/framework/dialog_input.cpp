/*
 * Copies the frame's button counts and cursor from GInputDeviceFrame and the current values from
 * GInput into plain structs for a dialog's frame.
 */
#include "ui/framework/dialog_input.hpp"

#include "app/input/devices/device_frame.hpp"
#include "app/input/input.hpp"

namespace {

DialogMouseButton ReadButton(int button) {
  const MouseButtonFrameState& m = GInputDeviceFrame().buttons[button];
  DialogMouseButton b;
  b.presses = m.downCount;
  b.releases = m.upCount;
  b.held = GInput().state.mouseButtons[button].value != 0.0f;
  b.doubleClick = m.doubleClickCount > 0;
  b.lastPress = m.lastDownTime;
  return b;
}

// One of the three signs is enough, so a modifier counts as held even where the two input records
// disagree.
bool KeyHeld(int key) {
  const InputKeyState& state = GInput().state.keys[key];
  return state.value != 0.0f || state.pressed || GInputDeviceFrame().keys[key].held;
}

}  // namespace

DialogMouseFrame ReadDialogMouse() {
  const InputDeviceFrame& f = GInputDeviceFrame();
  const InputDeviceState& state = GInput().state;
  DialogMouseFrame frame;
  frame.x = (f.cursorX + 1.0f) * 0.5f;
  frame.y = (f.cursorY + 1.0f) * 0.5f;
  // Two opposed entries make one signed movement: 0.25 in entry 0 and 0 in entry 1 give dx =
  // -0.25.
  frame.dx = state.mouseAxes[1] - state.mouseAxes[0];
  frame.dy = state.mouseAxes[3] - state.mouseAxes[2];
  frame.left = ReadButton(0);
  frame.right = ReadButton(1);
  frame.wheel = f.wheel;
  frame.now = GInputDeviceFunctions->Now();
  frame.doubleClickMs = f.doubleClickTime;
  return frame;
}

// Both records are cleared; a ReadDialogMouse right after this gets a wheel of 0.
void ConsumeDialogWheel() {
  GInputDeviceFrame().wheel = 0.0f;
  GInput().state.mouseWheel[0] = 0.0f;
  GInput().state.mouseWheel[1] = 0.0f;
}

DialogModifiers ReadDialogModifiers() {
  DialogModifiers m;
  m.shift = KeyHeld(42) || KeyHeld(54);
  m.ctrl = KeyHeld(29) || KeyHeld(157);
  m.alt = KeyHeld(56) || KeyHeld(184);
  return m;
}
