#pragma once

// IControl: one control of a display. Least form: visibility and the two parts other code sets
// values through, the slider (CSliderContainer) and the text (ITextContainer); the UI framework
// grows it into the controls built from resource classes, with their drawing and input.
//
// Main thread only. A control owns its parts.

#include "core/strings/rstring.hpp"

class CSliderContainer;
class ITextContainer;

class IControl {
public:
  virtual ~IControl() = default;

  void ShowCtrl(bool show) { visible_ = show; }
  bool IsVisible() const { return visible_; }

  // The control's slider or text part; null for a control without one.
  virtual CSliderContainer* SliderPart() { return nullptr; }
  virtual ITextContainer* TextPart() { return nullptr; }

private:
  bool visible_ = true;
};

class ITextContainer {
public:
  virtual ~ITextContainer() = default;
  const RStringCT& GetText() const { return text_; }
  void SetText(const RStringCT& text) { text_ = text; }

private:
  RStringCT text_;
};

// A slider: a position within a range [min, max].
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

// A control with a slider, and one with a text.
class CSlider : public IControl, public CSliderContainer {
public:
  CSliderContainer* SliderPart() override { return this; }
};
class CStatic : public IControl, public ITextContainer {
public:
  ITextContainer* TextPart() override { return this; }
};

// The slider or text part of a control; null, with "Unexpected control type" in the log, for a
// control (or null) without one.
CSliderContainer* GetSliderContainer(IControl* control);
ITextContainer* GetTextContainer(IControl* control);
