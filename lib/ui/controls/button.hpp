#pragma once

// CButton (control type 1): a push button with a coloured face, an optional drop shadow and
// side border, a face that pulses between two colours while focused, four sounds and an action
// script. CActiveText (type 11): a clickable text or picture that underlines itself when
// focused or default and takes clicks only on the text itself. Both can be the default control,
// answer shortcuts and share one click: the click sound, the action (run in the mission's
// namespace, then one step of the script queue), "onButtonClick", and when no handler took it
// the dialog's OnButtonClicked with the idc. CLineBreak (type 98) separates rows of controls
// for the up and down keys; it draws nothing and never takes the focus.
//
// Main thread only.

#include "config/main/sound_pars.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/color.hpp"
#include "core/math/time_values.hpp"
#include "ui/controls/control.hpp"
#include "ui/controls/text_container.hpp"

class Font;
class Texture;

// The sounds and the action both kinds read from their class.
struct ButtonSounds {
  SoundPars enter, push, click, escape;
  RStringCT action;
  void Read(const ParamEntry* cls);
};

class CButton : public Control, public CTextContainer {
public:
  static constexpr int kType = 1;
  explicit CButton(ControlsContainer* parent = nullptr, int idc = -1, const ParamEntry* cls = nullptr);
  ~CButton() override;

  ITextContainer* TextPart() override { return this; }
  IControl* GetControl() override { return this; }
  PackedColor GetTextColor() const override { return colorText_; }
  void SetTextColor(PackedColor color) override { colorText_ = color; }
  void SetBackgroundColor(PackedColor color) { colorBackground_ = color; }
  void SetFont(Font* font);
  void SetFontHeight(float size) { sizeEx_ = size; }
  bool IsPressed() const { return pressed_; }
  const RStringCT& GetAction() const { return sounds_.action; }
  void SetAction(const RStringCT& action) { sounds_.action = action; }

  bool CanBeDefault() const override { return true; }
  bool OnKeyDown(int key) override;
  bool OnKeyUp(int key) override;
  bool OnShortcutDown() override;
  bool OnShortcutUp() override;
  void OnLButtonDown(float x, float y) override;
  void OnLButtonUp(float x, float y) override;
  bool OnKillFocus() override;
  void OnMouseEnter(float x, float y) override;
  void OnDraw(UIViewport& viewport, float alpha) override;
  // Called by the click after the action.
  virtual void OnClicked() {}
  // The face colour now (before the control's alpha).
  PackedColor FaceColor() const;

private:
  void Press();
  void Click();

  PackedColor colorText_{0xFFFFFFFFu};
  PackedColor colorDisabled_{0x80FFFFFFu};
  Ref<Font> font_;
  float sizeEx_ = 0.04f;
  PackedColor colorBackground_{0u};
  PackedColor colorBackgroundActive_{0u};
  PackedColor colorBackgroundDisabled_{0u};
  PackedColor colorFocused_{0u};
  PackedColor colorFocused2_{0u};
  float offsetX_ = 0.0f, offsetY_ = 0.0f;
  float offsetPressedX_ = 0.0f, offsetPressedY_ = 0.0f;
  PackedColor colorShadow_{0u};
  PackedColor colorBorder_{0u};
  float borderSize_ = 0.0f;
  ButtonSounds sounds_;
  bool pressed_ = false;
  UITime pulseStart_;
  float pulseSpeed_ = 0.0f;
};

class CActiveText : public Control, public CTextContainer {
public:
  static constexpr int kType = 11;
  static constexpr int kPicture = 0x30, kFrame = 0x40, kKeepAspect = 0x800;
  explicit CActiveText(ControlsContainer* parent = nullptr, int idc = -1, const ParamEntry* cls = nullptr);
  ~CActiveText() override;

  ITextContainer* TextPart() override { return this; }
  IControl* GetControl() override { return this; }
  bool SetText(const RStringCT& text) override;
  PackedColor GetTextColor() const override { return color_; }
  void SetTextColor(PackedColor color) override { color_ = color; }
  void SetActiveColor(PackedColor color) { colorActive_ = color; }
  void SetFont(Font* font);
  void SetFontHeight(float size) { sizeEx_ = size; }

  bool CanBeDefault() const override { return true; }
  // Only the text's own box (any point for the frame kind, the rectangle of a picture).
  bool IsInside(float x, float y) const override;
  bool OnKeyDown(int key) override;
  bool OnKeyUp(int key) override;
  bool OnShortcutDown() override;
  bool OnShortcutUp() override;
  void OnLButtonDown(float x, float y) override;
  void OnLButtonUp(float x, float y) override;
  void OnMouseEnter(float x, float y) override;
  void OnDraw(UIViewport& viewport, float alpha) override;

private:
  int Kind() const { return GetStyle() & 0xF0; }
  bool Vertical() const;
  // The text's box: its start and end along the text, in interface units.
  void TextBox(float width, float& left, float& top, float& right, float& bottom) const;
  void Press();
  void Click();

  Ref<Font> font_;
  float sizeEx_ = 0.04f;
  PackedColor color_{0xFFFFFFFFu};
  PackedColor colorActive_{0xFFFFFFFFu};
  Ref<Texture> picture_;
  ButtonSounds sounds_;
};

// The side buttons of the multiplayer screens.
class C2DMPSideButton : public CActiveText {
public:
  using CActiveText::CActiveText;
};

class CLineBreak : public Control {
public:
  static constexpr int kType = 98;
  explicit CLineBreak(ControlsContainer* parent) : Control(parent, kType, -1, nullptr) { SetEnabledFlag(false); }
  void OnDraw(UIViewport& viewport, float alpha) override {}
};
