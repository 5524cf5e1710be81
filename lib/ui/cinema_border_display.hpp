#pragma once

// CinemaBorderDisplay: the display of the black bars over and under the picture while a camera
// effect runs. Least form: it keeps the last value it was shown with (0 hidden, 1 fully shown)
// and how often it was shown; drawing the bars belongs to the UI framework.
//
// Main thread only.

#include "ui/framework/display.hpp"

class CinemaBorderDisplay : public Display {
public:
  void Show(float value) {
    value_ = value;
    shown_++;
  }
  float GetValue() const { return value_; }
  int ShowCount() const { return shown_; }

private:
  float value_ = 0.0f;
  int shown_ = 0;
};
