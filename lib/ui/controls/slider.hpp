#pragma once

// CSliderContainer: a position within a range [min, max]. CSlider (control type 3): the control
// that holds one. Least forms: the value model; the slider's drawing and input come with it.
//
// Main thread only.

#include "ui/controls/control.hpp"

class CSliderContainer {
public:
  virtual ~CSliderContainer() = default;
  void SetRange(float min, float max) {
    min_ = min;
    max_ = max;
  }
  float GetMin() const { return min_; }
  float GetMax() const { return max_; }
  float GetThumbPos() const { return pos_; }
  // Sets the position, clamped to the range.
  void SetThumbPos(float pos) { pos_ = pos < min_ ? min_ : pos > max_ ? max_ : pos; }

private:
  float min_ = 0.0f;
  float max_ = 1.0f;
  float pos_ = 0.0f;
};

class CSlider : public Control, public CSliderContainer {
public:
  static constexpr int kType = 3;
  explicit CSlider(ControlsContainer* parent = nullptr, int idc = -1, const ParamEntry* cls = nullptr)
      : Control(parent, kType, idc, cls) {}
  CSliderContainer* SliderPart() override { return this; }
  void OnDraw(UIViewport& viewport, float alpha) override {}
};
