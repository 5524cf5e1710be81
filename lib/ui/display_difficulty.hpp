#pragma once

// DisplayDifficulty: the difficulty options dialog. Least form: the two ways it shows a
// difficulty value (recoil, animation speed ...) in its controls; the dialog with its controls
// and their reading back is the UI framework's.
//
// Main thread only.

#include "ui/framework/display.hpp"

class IControl;

class DisplayDifficulty : public Display {
public:
  using Display::Display;

  // Shows the control and, when it is a slider, moves its thumb to the value (another control
  // is logged as "Unexpected control type" and keeps its state otherwise).
  static void SetSliderValue(IControl* control, float value);
  // Shows the control and, when it has a text, sets it to the value with two decimals.
  static void SetValueText(IControl* control, float value);
};
