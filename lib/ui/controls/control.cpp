/*
 * Turns a control's config class into its state, then keeps that state current as the dialog, the
 * mouse and scripts act on it. Each constructor lays config entries over the member defaults, so a
 * missing class or entry leaves the default in place. Script code found in the class goes into the
 * same per-event lists that scripts edit later, and the Fire methods build the argument array and
 * run one list. Timed changes go in three steps: a setter stores a pending target, Commit turns it
 * into a running transition, and UpdateTransitions must then be called repeatedly to move the live
 * values.
 */
#include "ui/controls/control.hpp"

#include <cmath>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "audio/sound_system.hpp"
#include "config/main/config_value_helpers.hpp"
#include "config/main/main_config.hpp"
#include "config/main/sound_pars.hpp"
#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"
#include "render_base/font.hpp"
#include "script/types/game_type.hpp"
#include "script/values/game_value.hpp"
#include "ui/controls/ui_services.hpp"
#include "ui/framework/controls_container.hpp"

namespace {

// The tooltip font of the whole interface, read on the first control construction.
struct TooltipFont {
  // Set before the lookup, so a config without the class is searched only once and the defaults
  // below stay in force.
  bool read = false;
  Ref<Font> font;
  float size = 0.03f;
  int shadow = 0;
};
TooltipFont GTooltipFont;

void ReadTooltipFont() {
  if (GTooltipFont.read) return;
  GTooltipFont.read = true;
  ParamEntryPtr cls = MainConfig().FindEntry("CfgInGameUI");
  if (cls && cls->IsClass()) cls = cls->FindEntry("TooltipFont");
  if (!cls || !cls->IsClass()) return;
  if (ParamEntryPtr e = cls->FindEntry("font")) {
    if (Engine* engine = UIEngine()) GTooltipFont.font = engine->LoadFont(GetFontID(e->GetValue().CStr()));
  }
  if (ParamEntryPtr e = cls->FindEntry("size")) GTooltipFont.size = e->GetFloat();
  if (ParamEntryPtr e = cls->FindEntry("shadow")) GTooltipFont.shadow = e->GetInt();
}

// Gives an empty pointer for a null or non-class entry, so callers test only the result. This is
// what lets the Control constructor run with a null class.
ParamEntryPtr Find(const ParamEntry* cls, const char* name) {
  return cls && cls->IsClass() ? cls->FindEntry(name) : ParamEntryPtr();
}

}  // namespace

// Without a "KeyHints" class the caller's list stays as it was; with one, even an empty one, the
// old hints are dropped. A hint without "key" keeps key 0.
void ReadKeyHints(const ParamEntry& cls, AutoArray<KeyHint>& hints) {
  ParamEntryPtr list = Find(&cls, "KeyHints");
  if (!list || !list->IsClass()) return;
  hints.Clear();
  for (int i = 0; i < list->GetEntryCount(); i++) {
    ParamEntryPtr hint = list->GetEntry(i);
    if (!hint || !hint->IsClass()) continue;
    KeyHint entry;
    if (ParamEntryPtr key = hint->FindEntry("key")) entry.key = key->GetInt();
    if (ParamEntryPtr text = hint->FindEntry("hint")) entry.hint = text->GetValue();
    hints.Add(entry);
  }
}

bool IsActivateKey(int key) {
  return key == ui_keys::kEnter || key == ui_keys::kSpace || key == ui_keys::kNumpadEnter ||
         key == ui_keys::kControllerA || key == ui_keys::kControllerStart;
}

void PlayUISound(const SoundPars& sound) {
  SoundScene& scene = GetSoundScene();
  if (sound.name.IsEmpty()) return;
  Ref<AbstractWave> wave = scene.OpenAndPlayOnce2D(sound.name.CStr(), sound.vol, sound.freq);
  if (wave) {
    // Its volume follows the music volume.
    wave->SetKind(SoundScene::kMusicKind, 1.0f);
    // It sounds on while the simulation stands (the scene's paused commits unload the rest).
    wave->SetPreview(true);
    scene.AddSound(wave.GetRef());
  }
  // The sound starts now, also while the simulation stands.
  if (AbstractSoundSystem* system = GetSoundSystem()) system->Commit();
}

// ---- IControl

IControl::IControl(ControlsContainer* parent, int idc, const ParamEntry* cls) : parent_(parent), idc_(idc) {
  // Comes before the null check so that a control made in code has the tooltip font as well.
  ReadTooltipFont();
  if (!cls) return;
  className_ = RStringCT(cls->GetName().CStr());
  if (ParamEntryPtr e = Find(cls, "default")) isDefault_ = e->GetBool();
  if (ParamEntryPtr e = Find(cls, "shadow")) shadow_ = e->GetInt();
  if (ParamEntryPtr e = Find(cls, "blinkingPeriod")) {
    const float period = e->GetFloat();
    // A period of 2 gives frequency 0.5. Zero or a negative period gives exactly 0, which GetAlpha
    // tests for as "no blinking".
    const float frequency = period > 0.0f ? 1.0f / period : 0.0f;
    blinkFrequency_ = std::isfinite(frequency) ? frequency : 0.0f;  // a period too short to blink
  }
  if (ParamEntryPtr e = Find(cls, "tooltip")) tooltip_ = e->GetValue();
  if (ParamEntryPtr e = Find(cls, "tooltipColorText")) tooltipColorText_ = GetPackedColor(*e);
  if (ParamEntryPtr e = Find(cls, "tooltipColorBox")) tooltipColorBox_ = GetPackedColor(*e);
  if (ParamEntryPtr e = Find(cls, "tooltipColorShade")) tooltipColorShade_ = GetPackedColor(*e);
  if (ParamEntryPtr e = Find(cls, "shortcuts")) {
    // A single number instead of an array is ignored.
    if (e->IsArray()) {
      for (int i = 0; i < e->GetSize(); i++) shortcuts_.Add((*e)[i].GetInt());
    }
  }
  ReadKeyHints(*cls, keyHints_);
  for (int i = 0; i < NControlEvents; i++) {
    if (ParamEntryPtr e = Find(cls, ControlEventName(i))) {
      const RStringCT code = e->GetValue();
      // Empty code is not added, because the Fire methods take an empty list as "no handler" and
      // skip building arguments.
      if (!code.IsEmpty()) handlers_[i].Add(code);
    }
  }
}

ControlsContainer* IControl::GetParent() const { return parent_.GetLink(); }

// The flag changes first, so the control already counts as hidden while the dialog looks for the
// next focus.
void IControl::ShowCtrl(bool show) {
  visible_ = show;
  if (!show && focused_) {
    if (ControlsContainer* dialog = GetParent()) dialog->FocusNext();
  }
}

// Enabling a control also asks for a focus when the dialog has none, and disabling the focused one
// moves the focus on. Without a dialog only the flag changes.
void IControl::EnableCtrl(bool enable) {
  const bool wasFocused = focused_;
  enabled_ = enable;
  ControlsContainer* dialog = GetParent();
  if (!dialog) return;
  if ((enable && !dialog->GetFocusedCtrl()) || (!enable && wasFocused)) dialog->FocusNext();
}

bool IControl::OnKillFocus() {
  // Cleared before the event, so a handler that asks already finds the control unfocused.
  focused_ = false;
  FireEvent(CEKillFocus);
  return true;
}

float IControl::GetAlpha() const {
  if (blinkFrequency_ == 0.0f) return 1.0f;
  // Only the fraction of t is used, which keeps the sine's argument within one turn however long
  // the clock has run. With frequency 0.5 at 500 ms, t is 0.25, the sine is 1 and the factor 1; at
  // 1500 ms t is 0.75 and the factor 0.
  const double t = static_cast<double>(UINow().Ms()) * blinkFrequency_ * 0.001;
  return static_cast<float>((std::sin(2.0 * M_PI * (t - std::floor(t))) + 1.0) * 0.5);
}

// Fires enter and exit only when the state changes, not on each mouse move. An inactive mouse
// counts as outside, so it ends a hover even over the control. mouseOver_ changes after the event,
// so handlers still see the previous state.
void IControl::TrackMouse(float x, float y, bool active) {
  if (active && IsInside(x, y)) {
    if (!mouseOver_) {
      FireEvent(CEMouseEnter);
      OnMouseEnter(x, y);
      mouseOver_ = true;
    }
  } else if (mouseOver_) {
    FireEvent(CEMouseExit);
    OnMouseExit(x, y);
    mouseOver_ = false;
  }
}

void IControl::DrawTooltip(const UIViewport& viewport, float x, float y) {
  if (tooltip_.IsEmpty()) return;
  Engine* engine = viewport.GetEngine();
  const int W = viewport.Width(), H = viewport.Height();
  if (!engine || W <= 0 || H <= 0) return;
  const float size = GTooltipFont.size;
  const float textWidth = viewport.TextWidth(size, GTooltipFont.font.GetRef(), tooltip_.CStr());
  // The box starts 0.02 right of and below the mouse, with 0.008 of padding on each side of the
  // text. At y 0.5 and size 0.03 it runs from 0.52 to 0.566.
  float left = x + 0.02f;
  float right = left + textWidth + 0.016f;
  float top = y + 0.02f;
  float bottom = top + size + 0.016f;
  // The screen's extent in interface units: beyond 0..1 where the UI area is smaller.
  Point2 screenTL;
  Point2 screenBR;
  screenBR.x = static_cast<float>(engine->GetWidth2D());
  screenBR.y = static_cast<float>(engine->GetHeight2D());
  const Point2 edgeTL = engine->ScreenToUI(screenTL);
  const Point2 edgeBR = engine->ScreenToUI(screenBR);
  // An overhanging box is shifted, not cut, so the opposite edge must move before the crossed one
  // is overwritten. With the screen edge at 1.0, a box from 0.9 to 1.1 becomes 0.8 to 1.0.
  if (left < edgeTL.x) {
    right += edgeTL.x - left;
    left = edgeTL.x;
  } else if (right > edgeBR.x) {
    left -= right - edgeBR.x;
    right = edgeBR.x;
  }
  if (top < edgeTL.y) {
    bottom += edgeTL.y - top;
    top = edgeTL.y;
  } else if (bottom > edgeBR.y) {
    top -= bottom - edgeBR.y;
    bottom = edgeBR.y;
  }
  // The corners are rounded once and shared by the fill and the four border lines, so they meet on
  // the same pixels. These are pixels, while the text and its clip below stay in interface units.
  const float l = RoundPixel(left * W), t = RoundPixel(top * H);
  const float r = RoundPixel(right * W), b = RoundPixel(bottom * H);
  viewport.DrawRect(nullptr, tooltipColorShade_, Rect2D{l, t, r - l, b - t});
  const Rect2D clip{edgeTL.x, edgeTL.y, edgeBR.x - edgeTL.x, edgeBR.y - edgeTL.y};
  viewport.DrawText(left + 0.008f, top + 0.008f, size, GTooltipFont.font.GetRef(), tooltipColorText_, clip,
                    tooltip_.CStr(), GTooltipFont.shadow);
  viewport.DrawLine(l, t, r, t, tooltipColorBox_);
  viewport.DrawLine(r, t, r, b, tooltipColorBox_);
  viewport.DrawLine(r, b, l, b, tooltipColorBox_);
  viewport.DrawLine(l, b, l, t, tooltipColorBox_);
}

// The first hint listed for a key wins, and an unknown key gives an empty string. The flag is not
// written here, so the caller must set it beforehand.
RStringCT IControl::GetKeyHint(int key, bool& flag) const {
  for (int i = 0; i < keyHints_.Size(); i++) {
    if (keyHints_[i].key == key) return keyHints_[i].hint;
  }
  return RStringCT();
}

IControl* IControl::GetShortcutCtrl(int key) {
  if (!visible_ || !IsEnabled()) return nullptr;
  for (int i = 0; i < shortcuts_.Size(); i++) {
    if (shortcuts_[i] == key) return this;
  }
  return nullptr;
}

// Replaces all shortcuts, including those from the class; key 0 leaves none. RefreshShortcut runs
// last so that an override sees the new list.
void IControl::SetShortcut(int key) {
  shortcuts_.Clear();
  if (key != 0) shortcuts_.Add(key);
  RefreshShortcut();
}

bool IControl::HasShortcutOfDevice(int device) const {
  for (int i = 0; i < shortcuts_.Size(); i++) {
    // The mask keeps the device part of the code: 0x50008 (controller Start) gives 0x50000, while
    // Enter (28) gives 0.
    if ((shortcuts_[i] & ui_keys::kDeviceMask) == device) return true;
  }
  return false;
}

// ---- Script events

int IControl::AddEventHandler(const char* name, const RStringCT& code) {
  const int index = EventIndexOf(name);
  return index == kNoControlEvent ? -1 : handlers_[index].Add(code);
}

// Replaces every handler of the event, also those from the class. Empty code therefore just
// removes them.
void IControl::SetEventHandler(const char* name, const RStringCT& code) {
  const int index = EventIndexOf(name);
  if (index == kNoControlEvent) return;
  handlers_[index].Clear();
  if (!code.IsEmpty()) handlers_[index].Add(code);
}

void IControl::RemoveEventHandler(const char* name, int id) {
  const int index = EventIndexOf(name);
  if (index != kNoControlEvent) handlers_[index].Remove(id);
}

void IControl::RemoveAllEventHandlers(const char* name) {
  const int index = EventIndexOf(name);
  if (index != kNoControlEvent) handlers_[index].Clear();
}

// Builds a new array for each event, so the values appended by the caller do not carry over to the
// next one.
GameValue IControl::Arguments() {
  GameArrayType args;
  args.Add(ControlToGameValue(this));
  return GameValue(args);
}

namespace {
void AddNumber(GameValue& args, float v) { args.GetArray().Add(GameValue(v)); }
void AddBool(GameValue& args, bool v) { args.GetArray().Add(GameValue(v)); }
}  // namespace

void IControl::FireEvent(int index) {
  if (handlers_[index].Size() == 0) return;
  handlers_[index].AnyReturnsTrue(Arguments());
}

bool IControl::FireEventBool(int index) {
  if (handlers_[index].Size() == 0) return false;
  return handlers_[index].AnyReturnsTrue(Arguments());
}

void IControl::FireEventNumber(int index, float number) {
  if (handlers_[index].Size() == 0) return;
  GameValue args = Arguments();
  AddNumber(args, number);
  handlers_[index].AnyReturnsTrue(args);
}

void IControl::FireEventText(int index, const char* text) {
  if (handlers_[index].Size() == 0) return;
  GameValue args = Arguments();
  args.GetArray().Add(GameValue(RStringCT(text ? text : "")));
  handlers_[index].AnyReturnsTrue(args);
}

void IControl::FireKeyEvent(int index, int key, bool shift, bool ctrl, bool alt) {
  FireKeyEventBool(index, key, shift, ctrl, alt);
}

// Enter with Shift held reaches the handlers as [control, 28, true, false, false].
bool IControl::FireKeyEventBool(int index, int key, bool shift, bool ctrl, bool alt) {
  if (handlers_[index].Size() == 0) return false;
  GameValue args = Arguments();
  AddNumber(args, static_cast<float>(key));
  AddBool(args, shift);
  AddBool(args, ctrl);
  AddBool(args, alt);
  return handlers_[index].AnyReturnsTrue(args);
}

void IControl::FireEventPoint(int index, float x, float y, bool over) {
  if (handlers_[index].Size() == 0) return;
  GameValue args = Arguments();
  AddNumber(args, x);
  AddNumber(args, y);
  AddBool(args, over);
  handlers_[index].AnyReturnsTrue(args);
}

void IControl::FireMouseButtonEvent(int index, int button, float x, float y, bool shift, bool ctrl, bool alt) {
  if (handlers_[index].Size() == 0) return;
  GameValue args = Arguments();
  AddNumber(args, static_cast<float>(button));
  AddNumber(args, x);
  AddNumber(args, y);
  AddBool(args, shift);
  AddBool(args, ctrl);
  AddBool(args, alt);
  handlers_[index].AnyReturnsTrue(args);
}

bool IControl::FireEventArgs(int index, const GameValue& extra) {
  if (handlers_[index].Size() == 0) return false;
  GameValue args = Arguments();
  // The extra values are appended one by one, not nested: [5, 6] gives [control, 5, 6]. Anything
  // but an array is ignored, and the handlers get [control].
  if (extra.GetType() == ARRAY) {
    const GameArrayType& more = extra.GetArray();
    for (int i = 0; i < more.Size(); i++) args.GetArray().Add(more[i]);
  }
  return handlers_[index].AnyReturnsTrue(args);
}

// The neutral answer is true here, unlike the other events, so a control without handlers does not
// hold up the closing.
bool IControl::FireCanDestroy(int index, int exitCode) {
  if (handlers_[index].Size() == 0) return true;
  GameValue args = Arguments();
  AddNumber(args, static_cast<float>(exitCode));
  return handlers_[index].AllTrue(args);
}

// ---- Control

Control::Control(ControlsContainer* parent, int type, int idc, const ParamEntry* cls)
    : IControl(parent, idc, cls), type_(type) {
  if (ParamEntryPtr e = Find(cls, "style")) style_ = e->GetInt();
  if (ParamEntryPtr e = Find(cls, "x")) x_ = e->GetFloat();
  if (ParamEntryPtr e = Find(cls, "y")) y_ = e->GetFloat();
  if (ParamEntryPtr e = Find(cls, "w")) w_ = e->GetFloat();
  if (ParamEntryPtr e = Find(cls, "h")) h_ = e->GetFloat();
  // Must follow the reading of the style. A type 0 control with style 0x22 moves by default, since
  // 0x22 & 0xF0 is 0x20; an explicit "moving" entry overrides this either way.
  bool moving = type == 0 && (style_ & 0xF0) == 0x20;
  if (ParamEntryPtr e = Find(cls, "moving")) moving = e->GetBool();
  SetMoving(moving);
}

// The borders count as inside, and scaling keeps the top left corner fixed: x 0.1, w 0.4 and scale
// 0.5 reach to 0.3.
bool Control::IsInside(float x, float y) const {
  return x >= x_ && x <= x_ + w_ * scale_ && y >= y_ && y <= y_ + h_ * scale_;
}

// commitEnd_ starts at the lowest time, so a control that was never committed counts as committed.
bool Control::IsCommitted() const { return UINow() >= commitEnd_; }

// The visible value stays until Commit; a second call before that replaces the first target.
void Control::SetFade(float alpha) {
  fade_.pending = alpha;
  fade_.hasPending = true;
}

void Control::SetScaleTarget(float scale) {
  scaleTransition_.pending = scale;
  scaleTransition_.hasPending = true;
}

void Control::SetPosTarget(float x, float y, float w, float h) {
  rect_.pending[0] = x, rect_.pending[1] = y, rect_.pending[2] = w, rect_.pending[3] = h;
  rect_.hasPending = true;
}

namespace {
// The caller fills from and to first. For a duration of 0 or less the rate is left alone, which
// avoids dividing by zero; UpdateTransitions then finds the end already reached and never reads
// it.
template <class T>
void Start(T& transition, UITime now, float duration) {
  transition.start = now;
  transition.end = now + duration;
  if (duration > 0.0f) transition.rate = 1.0f / duration;
  transition.hasPending = false;
  transition.active = true;
}
}  // namespace

// Each transition starts from the live value, so a commit during a running one carries on from
// there without a jump. With nothing pending, running transitions go on unchanged.
void Control::Commit(float duration) {
  const UITime now = UINow();
  if (fade_.hasPending) {
    fade_.from = alpha_;
    fade_.to = fade_.pending;
    Start(fade_, now, duration);
  }
  if (scaleTransition_.hasPending) {
    scaleTransition_.from = scale_;
    scaleTransition_.to = scaleTransition_.pending;
    Start(scaleTransition_, now, duration);
  }
  if (rect_.hasPending) {
    rect_.from[0] = x_, rect_.from[1] = y_, rect_.from[2] = w_, rect_.from[3] = h_;
    for (int i = 0; i < 4; i++) rect_.to[i] = rect_.pending[i];
    Start(rect_, now, duration);
  }
  const UITime end = now + duration;
  // The end only moves later: a commit of 5 followed at time 1 by one of 1 still ends at 5, when
  // the longest transition is done.
  if (end > commitEnd_) commitEnd_ = end;
  if (duration <= 0.0f) UpdateTransitions();
}

void Control::UpdateTransitions() {
  // One time is read for all three transitions, so they stay in step within an update.
  const UITime now = UINow();
  auto factor = [now](UITime start, float rate) { return (now - start) * rate; };
  if (fade_.active) {
    if (now < fade_.end) {
      const float t = factor(fade_.start, fade_.rate);
      // A linear blend: from 1 to 0 over a duration of 2 the rate is 0.5, so at 0.5 after the
      // start t is 0.25 and the alpha 0.75.
      alpha_ = fade_.from * (1.0f - t) + fade_.to * t;
    } else {
      // The target is copied at the end, so neither rounding nor a late update leaves the value
      // short of it or beyond it.
      alpha_ = fade_.to;
      fade_.active = false;
    }
  }
  if (scaleTransition_.active) {
    if (now < scaleTransition_.end) {
      const float t = factor(scaleTransition_.start, scaleTransition_.rate);
      scale_ = scaleTransition_.from * (1.0f - t) + scaleTransition_.to * t;
    } else {
      scale_ = scaleTransition_.to;
      scaleTransition_.active = false;
    }
  }
  if (rect_.active) {
    float v[4];
    if (now < rect_.end) {
      const float t = factor(rect_.start, rect_.rate);
      for (int i = 0; i < 4; i++) v[i] = rect_.from[i] * (1.0f - t) + rect_.to[i] * t;
    } else {
      for (int i = 0; i < 4; i++) v[i] = rect_.to[i];
      rect_.active = false;
    }
    // The members are written directly, without going through the virtual SetPos. A Move or SetPos
    // made while the transition runs is overwritten here by the next update.
    x_ = v[0], y_ = v[1], w_ = v[2], h_ = v[3];
  }
}
