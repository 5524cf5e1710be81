/*
 * Gives two clickable controls their behaviour: CButton, a filled face with a label, and
 * CActiveText, a clickable text, picture or frame. Their constructors fill the fields from a
 * config class. Key, shortcut and mouse events lead to Press and Click, and both Click methods go
 * through RunClick, which runs the configured action before the dialog hears of the click. CButton
 * remembers a press in pressed_, which also shifts its drawing; CActiveText keeps no such state.
 * Positions are fractions of the viewport, and PixelRect or RoundPixel turns boxes and lines into
 * pixels.
 */
#include "ui/controls/button.hpp"

#include <cmath>

#include "app/diagnostics/resource_paths.hpp"
#include "config/files/param_file.hpp"
#include "config/main/config_value_helpers.hpp"
#include "entity/entity_services.hpp"
#include "render_base/font.hpp"
#include "render_base/texture.hpp"
#include "render_base/texture_bank.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "ui/controls/ui_services.hpp"
#include "ui/framework/controls_container.hpp"

namespace {

// A null cls, or an entry that is not a class, gives an empty pointer, so the readers below need
// no check of their own.
ParamEntryPtr ButtonKey(const ParamEntry* cls, const char* name) {
  return cls && cls->IsClass() ? cls->FindEntry(name) : ParamEntryPtr();
}

// A missing key leaves color untouched, so whatever the caller put there beforehand is the
// default.
void ReadColor(const ParamEntry* cls, const char* name, PackedColor& color) {
  if (ParamEntryPtr e = ButtonKey(cls, name)) color = GetPackedColor(*e);
}

void ReadFloat(const ParamEntry* cls, const char* name, float& value) {
  if (ParamEntryPtr e = ButtonKey(cls, name)) value = e->GetFloat();
}

// The result is empty when the key is missing or no engine is running, so controls can be built
// without one.
Ref<Font> ReadFont(const ParamEntry* cls) {
  ParamEntryPtr e = ButtonKey(cls, "font");
  Engine* engine = UIEngine();
  return e && engine ? engine->LoadFont(GetFontID(e->GetValue().CStr())) : Ref<Font>();
}

// u is the weight of a: 1 gives a, 0 gives b. Each of the four bytes is mixed alone, so 200 and
// 100 at u = 0.25 give 125.
PackedColor Blend(PackedColor a, PackedColor b, float u) {
  auto channel = [&](int shift) {
    const float ca = static_cast<float>((a.Value() >> shift) & 0xFFu);
    const float cb = static_cast<float>((b.Value() >> shift) & 0xFFu);
    float v = std::nearbyint(ca * u + cb * (1.0f - u));
    // The clamp keeps a channel within its byte; a larger value would spill into the next channel
    // once shifted.
    v = v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v;
    return static_cast<uint32_t>(v) << shift;
  };
  return PackedColor(channel(24) | channel(16) | channel(8) | channel(0));
}

// Rounds the two edges and subtracts, instead of rounding the size, so boxes that share an edge
// meet without a gap. With rounding to nearest, edges at 10.4 and 20.8 become 10 and 21, a width
// of 11.
Rect2D PixelRect(const UIViewport& viewport, float x, float y, float w, float h) {
  const float W = static_cast<float>(viewport.Width()), H = static_cast<float>(viewport.Height());
  const float left = RoundPixel(x * W), top = RoundPixel(y * H);
  return Rect2D{left, top, RoundPixel((x + w) * W) - left, RoundPixel((y + h) * H) - top};
}

// The shared click: the click sound, the action in the mission's namespace followed by one step
// of the script queue, then (after the button's own hook) "onButtonClick" and the dialog.
template <class Hook>
void RunClick(IControl& control, const ButtonSounds& sounds, Hook&& onClicked) {
  PlayUISound(sounds.click);
  if (!sounds.action.IsEmpty()) {
    // Without a script namespace both the action and the queue step are skipped, but the rest of
    // the click still happens.
    if (GameDataNamespace* ns = GEntityServices().ScriptNamespace()) {
      GameState& state = GGameState();
      GameVarSpace vars;
      // The context holds a pointer to the local vars, so it must end before this block does.
      state.BeginContext(&vars);
      state.Execute(sounds.action.CStr(), EvalOptions(), ns);
      state.EndContext();
      UIStepScriptQueue();
    }
  }
  onClicked();
  // A handler that answers true has consumed the click, and the dialog is not told.
  if (control.FireEventBool(CEButtonClick)) return;
  if (ControlsContainer* dialog = control.GetParent()) dialog->OnButtonClicked(control.GetIDC());
}

}  // namespace

void ButtonSounds::Read(const ParamEntry* cls) {
  if (ParamEntryPtr e = ButtonKey(cls, "soundEnter")) ReadSoundPars(*e, enter);
  if (ParamEntryPtr e = ButtonKey(cls, "soundPush")) ReadSoundPars(*e, push);
  if (ParamEntryPtr e = ButtonKey(cls, "soundClick")) ReadSoundPars(*e, click);
  if (ParamEntryPtr e = ButtonKey(cls, "soundEscape")) ReadSoundPars(*e, escape);
  if (ParamEntryPtr e = ButtonKey(cls, "action")) action = e->GetValue();
}

// ---- CButton

CButton::CButton(ControlsContainer* parent, int idc, const ParamEntry* cls)
    : Control(parent, kType, idc, cls), pulseStart_(UINow()) {
  if (ParamEntryPtr e = ButtonKey(cls, "text")) SetText(e->GetValue());
  ReadColor(cls, "colorText", colorText_);
  ReadColor(cls, "colorDisabled", colorDisabled_);
  font_ = ReadFont(cls);
  ReadFloat(cls, "sizeEx", sizeEx_);
  ReadColor(cls, "colorBackground", colorBackground_);
  ReadColor(cls, "colorBackgroundActive", colorBackgroundActive_);
  ReadColor(cls, "colorBackgroundDisabled", colorBackgroundDisabled_);
  ReadColor(cls, "colorFocused", colorFocused_);
  // The second pulse colour falls back to the background, so this must come after colorBackground
  // is read and before colorFocused2 is.
  colorFocused2_ = colorBackground_;
  ReadColor(cls, "colorFocused2", colorFocused2_);
  ReadFloat(cls, "offsetX", offsetX_);
  ReadFloat(cls, "offsetY", offsetY_);
  ReadFloat(cls, "offsetPressedX", offsetPressedX_);
  ReadFloat(cls, "offsetPressedY", offsetPressedY_);
  ReadColor(cls, "colorShadow", colorShadow_);
  ReadColor(cls, "colorBorder", colorBorder_);
  ReadFloat(cls, "borderSize", borderSize_);
  sounds_.Read(cls);
  // The period is the time from one pulse colour to the other, half a full cycle: 0.5 gives 2 pi
  // radians per second, a full cycle each second. Zero or less stops the pulse.
  float period = 0.5f;
  ReadFloat(cls, "period", period);
  pulseSpeed_ = period > 0.0f ? static_cast<float>(M_PI) / period : 0.0f;
  // A tiny period can overflow the division to infinity, and the cosine in FaceColor would then
  // yield NaN.
  if (!std::isfinite(pulseSpeed_)) pulseSpeed_ = 0.0f;
}

CButton::~CButton() = default;

void CButton::SetFont(Font* font) { font_ = font; }

// The flag is set before the event fires, so a handler already finds the button held.
void CButton::Press() {
  pressed_ = true;
  FireEvent(CEButtonDown);
  PlayUISound(sounds_.push);
}

void CButton::Click() {
  RunClick(*this, sounds_, [this]() { OnClicked(); });
}

bool CButton::OnKeyDown(int key) {
  if (!IsActivateKey(key)) return false;
  // Key repeat while held presses no further.
  if (!pressed_) Press();
  return true;
}

// Clicks only if the press is still pending; a loss of focus in between clears it. The key counts
// as handled either way.
bool CButton::OnKeyUp(int key) {
  if (!IsActivateKey(key)) return false;
  if (pressed_) {
    pressed_ = false;
    Click();
  }
  return true;
}

// Shares pressed_ with the activation keys: if both are held, the first release clicks and the
// second does nothing.
bool CButton::OnShortcutDown() {
  if (!IsEnabled()) return false;
  if (!pressed_) Press();
  return true;
}

bool CButton::OnShortcutUp() {
  if (!IsEnabled()) return false;
  if (pressed_) {
    pressed_ = false;
    Click();
  }
  return true;
}

void CButton::OnLButtonDown(float x, float y) { Press(); }

// The point of release decides: inside clicks, outside cancels with CEButtonUp and the escape
// sound. The flag is cleared first, so handlers see a released button.
void CButton::OnLButtonUp(float x, float y) {
  pressed_ = false;
  if (IsInside(x, y)) {
    Click();
  } else {
    FireEvent(CEButtonUp);
    PlayUISound(sounds_.escape);
  }
}

// Dropping the press here keeps a later key release from clicking a button that has lost focus.
bool CButton::OnKillFocus() {
  pressed_ = false;
  return Control::OnKillFocus();
}

void CButton::OnMouseEnter(float x, float y) { PlayUISound(sounds_.enter); }

// The first matching state wins: disabled, then mouse over, then focus, so a focused button under
// the mouse does not pulse.
PackedColor CButton::FaceColor() const {
  if (!IsEnabled()) return colorBackgroundDisabled_;
  if (IsMouseOver()) return colorBackgroundActive_;
  if (IsFocused()) {
    const float t = UINow() - pulseStart_;
    // Runs smoothly from 0 at t = 0, which shows colorFocused2_, to 1 after one period, which
    // shows colorFocused_, and back.
    const float u = 0.5f - 0.5f * std::cos(t * pulseSpeed_);
    return Blend(colorFocused_, colorFocused2_, u);
  }
  return colorBackground_;
}

// Paints from back to front: shadow, border, face, label. Only the face and label use px and py,
// so a pressed button moves against a shadow and border that stay put.
void CButton::OnDraw(UIViewport& viewport, float alpha) {
  const float scale = GetScale();
  float px = X(), py = Y();
  if (IsEnabled() && pressed_) {
    px += offsetPressedX_;
    py += offsetPressedY_;
  }
  const PackedColor text = ModAlpha(IsEnabled() ? colorText_ : colorDisabled_, alpha);
  const PackedColor face = ModAlpha(FaceColor(), alpha);
  if (IsEnabled()) {
    viewport.DrawRect(nullptr, ModAlpha(colorShadow_, alpha),
                      PixelRect(viewport, X() + offsetX_, Y() + offsetY_, W() * scale, H() * scale), GetShadow());
  }
  if (borderSize_ != 0.0f) {
    // The bar is inset by 1/480 of the screen height at the top and, since the height loses twice
    // that, at the bottom too.
    const float top = Y() + 1.0f / 480.0f, height = H() * scale - 1.0f / 240.0f;
    // The sign picks the side: negative puts the bar beyond the right edge, positive beyond the
    // left. A positive bar also reaches offsetX_ under the face: X 0.2, size 0.01 and offset 0.02
    // at scale 1 span 0.19 to 0.22.
    const float left = borderSize_ < 0.0f ? X() + W() * scale : X() - borderSize_ * scale;
    const float width = borderSize_ < 0.0f ? -borderSize_ * scale : borderSize_ * scale + offsetX_;
    viewport.DrawRect(nullptr, ModAlpha(colorBorder_, alpha), PixelRect(viewport, left, top, width, height));
  }
  viewport.DrawRect(nullptr, face, PixelRect(viewport, px, py, W() * scale, H() * scale), GetShadow());
  const char* label = Text().CStr();
  if (!*label) return;
  const float s = sizeEx_ * scale;
  const float t = viewport.TextWidth(s, font_.GetRef(), label);
  // The low two style bits align the label: 1 right, 2 centred, otherwise left. The centred case
  // needs no margin.
  float tx = px + 0.008f * scale;
  if ((GetStyle() & 3) == 1) tx = px + W() * scale - t - 0.008f * scale;
  if ((GetStyle() & 3) == 2) tx = px + (W() * scale - t) / 2;
  // Centres the line vertically: height 0.06 and text size 0.04 at scale 1 leave 0.01 above it.
  const float ty = py + (H() - sizeEx_) * scale / 2;
  const Rect2D clip{px, py, W() * scale, H() * scale};
  viewport.DrawText(tx, ty, s, font_.GetRef(), text, clip, label, GetShadow());
}

// ---- CActiveText

CActiveText::CActiveText(ControlsContainer* parent, int idc, const ParamEntry* cls) : Control(parent, kType, idc, cls) {
  font_ = ReadFont(cls);
  ReadFloat(cls, "sizeEx", sizeEx_);
  ReadColor(cls, "color", color_);
  ReadColor(cls, "colorActive", colorActive_);
  sounds_.Read(cls);
  if (ParamEntryPtr e = ButtonKey(cls, "text")) SetText(e->GetValue());
}

CActiveText::~CActiveText() = default;

void CActiveText::SetFont(Font* font) { font_ = font; }

// If the base class returns false, the picture stays as it was. An empty text drops the picture,
// after which the control neither draws nor takes the mouse.
bool CActiveText::SetText(const RStringCT& text) {
  if (!CTextContainer::SetText(text)) return false;
  if (Kind() == kPicture) picture_ = text.IsEmpty() ? Ref<Texture>() : LoadTextureUI(FindPicture(text).CStr());
  return true;
}

bool CActiveText::Vertical() const {
  const int placement = GetStyle() & 0x0F;
  return placement == 4 || placement == 8 || placement == 12;
}

// IsInside and OnDraw both place the text through this, so the area that reacts matches what is
// drawn. width is the text's length along its writing direction and must be measured at the same
// size s as here.
void CActiveText::TextBox(float width, float& left, float& top, float& right, float& bottom) const {
  const float scale = GetScale();
  const float s = sizeEx_ * scale * GetTextScale();
  const float m = 0.008f * scale * GetTextScale();
  if (Vertical()) {
    left = X() + (W() - s) / 2;
    right = left + s;
    // Along the vertical, 4 sets the text at the bottom, 8 at the top and 12 in the middle. With Y
    // 0.1, H 0.5, width 0.2 and scales of 1, case 4 gives top 0.392 and bottom 0.592.
    switch (GetStyle() & 0x0F) {
      case 4: top = Y() + H() * scale - width - m; break;
      case 8: top = Y() + m; break;
      default: top = Y() + (H() * scale - width) / 2; break;
    }
    bottom = top + width;
    return;
  }
  switch (GetStyle() & 0x0F) {
    case 1: left = X() + W() * scale - width - m; break;
    case 2: left = X() + (W() * scale - width) / 2; break;
    default: left = X() + m; break;
  }
  right = left + width;
  top = Y() + (H() * scale - s) / 2;
  bottom = top + s;
}

// A frame reacts over its whole area, a picture only once its texture exists, and a text only
// within its text box, not the blank space beside it.
bool CActiveText::IsInside(float x, float y) const {
  if (!Control::IsInside(x, y)) return false;
  if (Kind() == kFrame) return true;
  if (Kind() == kPicture) return picture_.GetRef() != nullptr;
  if (Text().IsEmpty()) return false;
  const float s = sizeEx_ * GetScale() * GetTextScale();
  const float width = UIViewport(UIEngine()).TextWidth(s, font_.GetRef(), Text().CStr());
  float left, top, right, bottom;
  TextBox(width, left, top, right, bottom);
  return x >= left && x <= right && y >= top && y <= bottom;
}

// Nothing records the press, so the release handlers below click without looking for one.
void CActiveText::Press() {
  FireEvent(CEButtonDown);
  PlayUISound(sounds_.push);
}

void CActiveText::Click() {
  RunClick(*this, sounds_, []() {});
}

bool CActiveText::OnKeyDown(int key) {
  if (!IsActivateKey(key) || !IsEnabled()) return false;
  // Every key repeat presses again.
  Press();
  return true;
}

// A disabled control leaves the key unhandled, so the caller may offer it elsewhere.
bool CActiveText::OnKeyUp(int key) {
  if (!IsActivateKey(key) || !IsEnabled()) return false;
  Click();
  return true;
}

bool CActiveText::OnShortcutDown() {
  if (!IsEnabled()) return false;
  Press();
  return true;
}

bool CActiveText::OnShortcutUp() {
  if (!IsEnabled()) return false;
  Click();
  return true;
}

void CActiveText::OnLButtonDown(float x, float y) { Press(); }

// Uses the narrower IsInside above, so letting go beside the text cancels even within the
// control's rectangle.
void CActiveText::OnLButtonUp(float x, float y) {
  if (IsInside(x, y)) {
    Click();
  } else {
    FireEvent(CEButtonUp);
    PlayUISound(sounds_.escape);
  }
}

void CActiveText::OnMouseEnter(float x, float y) { PlayUISound(sounds_.enter); }

void CActiveText::OnDraw(UIViewport& viewport, float alpha) {
  PackedColor color = ModAlpha(IsMouseOver() ? colorActive_ : color_, alpha);
  const float scale = GetScale();
  if (Kind() == kPicture) {
    if (!picture_) return;
    Rect2D rect = PixelRect(viewport, X(), Y(), W() * scale, H() * scale);
    // The size checks keep both divisions by a zero height and by a zero aspect from happening.
    if ((GetStyle() & kKeepAspect) && picture_->MipWidth(0) > 0 && picture_->MipHeight(0) > 0) {
      const float aspect = static_cast<float>(picture_->MipWidth(0)) / static_cast<float>(picture_->MipHeight(0));
      // Shrinks the longer side and centres the picture: a square texture in a 200 by 100 box
      // becomes 100 wide and moves right by 50.
      if (rect.w > rect.h * aspect) {
        const float w = RoundPixel(rect.h * aspect);
        rect.x += RoundPixel((rect.w - w) * 0.5f);
        rect.w = w;
      } else {
        const float h = RoundPixel(rect.w / aspect);
        rect.y += RoundPixel((rect.h - h) * 0.5f);
        rect.h = h;
      }
    }
    viewport.DrawRect(picture_.GetRef(), color, rect, GetShadow());
    return;
  }
  // Pictures have already returned, so this fading touches only the text and the outline.
  if (!IsEnabled()) color = ModAlpha(color, 0.25f);
  ControlsContainer* dialog = GetParent();
  IControl* focusedInDialog = dialog ? dialog->GetFocused() : nullptr;
  // The default mark gives way while the focused control could itself act as the default.
  const bool isDefault = GetDefault() == this && !(focusedInDialog && focusedInDialog->CanBeDefault());
  // These locals hide the W() and H() methods, hence the this-> in the code below.
  const float W = static_cast<float>(viewport.Width()), H = static_cast<float>(viewport.Height());
  // Without text there is only an outline to draw, and only for the default control.
  if (Text().IsEmpty()) {
    if (!isDefault) return;
    const float l = RoundPixel(X() * W), t = RoundPixel(Y() * H);
    const float r = RoundPixel((X() + this->W() * scale) * W), b = RoundPixel((Y() + this->H() * scale) * H);
    viewport.DrawLine(l, t, r, t, color);
    viewport.DrawLine(r, t, r, b, color);
    viewport.DrawLine(r, b, l, b, color);
    viewport.DrawLine(l, b, l, t, color);
    return;
  }
  const float s = sizeEx_ * scale * GetTextScale();
  const char* text = Text().CStr();
  const float width = viewport.TextWidth(s, font_.GetRef(), text);
  float left, top, right, bottom;
  TextBox(width, left, top, right, bottom);
  if (IsFocused() || isDefault) {
    // Focus draws the line at full strength; being merely the default draws it fainter.
    const PackedColor line = isDefault && !IsFocused() ? ModAlpha(color, 0.5f) : color;
    if (Vertical()) {
      // Vertical text gets its line along the control's left edge, as long as the text; horizontal
      // text gets it along the bottom edge.
      viewport.DrawLine(RoundPixel(X() * W), RoundPixel(top * H), RoundPixel(X() * W), RoundPixel(bottom * H), line);
    } else {
      const float yb = RoundPixel((Y() + this->H() * scale) * H);
      viewport.DrawLine(RoundPixel(left * W), yb, RoundPixel(right * W), yb, line);
    }
  }
  const Rect2D clip{X(), Y(), this->W() * scale, this->H() * scale};
  // Mode 1 draws a black copy first, so the text lands on top of it. At s = 0.04 the copy sits
  // 0.003 right and 0.004 down.
  if (GetShadow() == 1) {
    viewport.DrawText(left + 0.075f * s, top + 0.1f * s, s, font_.GetRef(), ModAlpha(PackedColor(0xFF000000u), alpha),
                      clip, text, 0);
  }
  viewport.DrawText(left, top, s, font_.GetRef(), color, clip, text, GetShadow());
}
