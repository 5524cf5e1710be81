#pragma once

// What a dialog's frame reads of the program's input state (app/input): the mouse position in
// interface units ((p + 1) / 2 of the input's -1..1 cursor), the presses and releases of the
// left and right buttons counted in this frame with the double-click mark and the time of the
// last press, the wheel movement, the raw movement along the two axes, and the modifier keys.
//
// Main thread only.

#include <cstdint>

struct DialogMouseButton {
  int presses = 0;
  int releases = 0;
  bool held = false;
  // The input saw the frame's last press as the second of a double click.
  bool doubleClick = false;
  int64_t lastPress = 0;
};

struct DialogMouseFrame {
  float x = 0.5f, y = 0.5f;
  float dx = 0.0f, dy = 0.0f;
  DialogMouseButton left, right;
  float wheel = 0.0f;
  int64_t now = 0;
  uint32_t doubleClickMs = 500;
};

DialogMouseFrame ReadDialogMouse();
// A control took the wheel: the game does not see this frame's movement.
void ConsumeDialogWheel();

struct DialogModifiers {
  bool shift = false, ctrl = false, alt = false;
};
// Either Shift (42, 54), Control (29, 157) or Alt (56, 184) held now.
DialogModifiers ReadDialogModifiers();
