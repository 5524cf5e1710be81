#pragma once

// ITextContainer: the text part of a text control, its text and text colour. CActiveText (a
// text that acts when clicked) and C2DMPSideButton (a side's button of the multiplayer
// screens) keep their text part with the colour read from their "color" entry. Least forms:
// the text part only; the controls subsystem grows them with drawing and input.
//
// Main thread only.

#include "core/math/color.hpp"
#include "core/strings/rstring.hpp"

class ITextContainer {
public:
  virtual ~ITextContainer() = default;
  virtual const RStringCT& GetText() const { return text_; }
  virtual void SetText(const RStringCT& text) { text_ = text; }
  virtual const Color& GetTextColor() const { return textColor_; }
  virtual void SetTextColor(const Color& color) { textColor_ = color; }

private:
  RStringCT text_;
  Color textColor_{1.0f, 1.0f, 1.0f, 1.0f};
};

class CActiveText {
public:
  virtual ~CActiveText() = default;
  ITextContainer* GetTextContainer() { return &text_; }
  const ITextContainer* GetTextContainer() const { return &text_; }
  // The colour of the text part ("color" of the control's class).
  void SetTextColor(const Color& color) { text_.SetTextColor(color); }

private:
  ITextContainer text_;
};

class C2DMPSideButton : public CActiveText {};
