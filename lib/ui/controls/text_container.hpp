#pragma once

// ITextContainer: the text part of a control (its text and text colour), as script commands and
// dialogs set and read it. CTextContainer: the part that CStatic, CButton and CActiveText share,
// holding the text; its SetText stores only a changed text.
//
// Main thread only.

#include "core/math/color.hpp"
#include "core/strings/rstring.hpp"

class IControl;

class ITextContainer {
public:
  virtual ~ITextContainer() = default;
  virtual IControl* GetControl() = 0;
  virtual RStringCT GetText() const = 0;
  // Whether the text changed.
  virtual bool SetText(const RStringCT& text) = 0;
  virtual PackedColor GetTextColor() const = 0;
  virtual void SetTextColor(PackedColor color) = 0;
  virtual bool CanFitText(const RStringCT& text) const { return true; }
};

class CTextContainer : public ITextContainer {
public:
  RStringCT GetText() const override { return text_; }
  bool SetText(const RStringCT& text) override {
    if (text_ == text) return false;
    text_ = text;
    return true;
  }
  // SetText only when the text differs from GetText's.
  void SetTextIfChanged(const char* text) {
    if (!(GetText() == RStringCT(text ? text : ""))) SetText(RStringCT(text ? text : ""));
  }

protected:
  const RStringCT& Text() const { return text_; }

private:
  RStringCT text_;
};
