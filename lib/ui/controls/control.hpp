#pragma once

// IControl: one element of a dialog as the dialog reaches it (visibility, enabling, focus, the
// default flag, keys and mouse, the tooltip, key hints and shortcuts, the script event lists).
// Control: the base of the two-dimensional controls, with the type, style bits, rectangle in
// interface units, scale and transparency, and the timed fade, scale and position transitions
// that a commit starts. Controls are built from their resource class by the dialog's factory
// (framework/controls_container.hpp); a control made in code has no class and no dialog.
//
// Main thread only. A control belongs to one dialog (or group) for its life.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/llink.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/color.hpp"
#include "core/math/time_values.hpp"
#include "core/strings/rstring.hpp"
#include "sim/armed/event_handler_list.hpp"
#include "ui/controls/control_events.hpp"

class ControlsContainer;
class CSliderContainer;
class Font;
class GameValue;
class ParamEntry;
class SoundPars;
class UIViewport;

struct KeyHint {
  int key = 0;
  RStringCT hint;
};

// Reads the subclass "KeyHints" of a class (one subclass per hint with "key" and "hint").
void ReadKeyHints(const ParamEntry& cls, AutoArray<KeyHint>& hints);

// Key codes the controls share.
namespace ui_keys {
inline constexpr int kEscape = 1, kEnter = 28, kLeftCtrl = 29, kC = 46, kSpace = 57, kNumpadEnter = 156,
                     kRightCtrl = 157, kUp = 200, kDown = 208, kInsert = 210;
inline constexpr int kControllerA = 0x50000, kControllerStart = 0x50008;
inline constexpr int kDeviceMask = 0xFF0000;
}  // namespace ui_keys

// Whether a button takes the key as "activate": Enter, Space, keypad Enter, controller A, Start.
bool IsActivateKey(int key);

// Plays an interface sound once and at once, even while the simulation stands (the scene and
// the sound system commit right away). Nothing for an empty name.
void PlayUISound(const SoundPars& sound);

class IControl {
public:
  // Fills the fields from the class (null: a control made in code).
  IControl(ControlsContainer* parent, int idc, const ParamEntry* cls);
  virtual ~IControl() = default;
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  virtual int GetType() const = 0;
  virtual int GetStyle() const { return 0; }
  ControlsContainer* GetParent() const;
  int GetIDC() const { return idc_; }
  const RStringCT& GetClassName() const { return className_; }

  bool IsVisible() const { return visible_; }
  // Hiding the focused control moves the dialog's focus on.
  void ShowCtrl(bool show);
  virtual bool IsEnabled() const { return enabled_; }
  void EnableCtrl(bool enable);
  bool IsFocused() const { return focused_; }
  bool IsMouseOver() const { return mouseOver_; }
  bool IsMoving() const { return moving_; }
  int GetShadow() const { return shadow_; }

  virtual IControl* GetFocused() { return this; }
  // how: 0 by the mouse or the program, 1 backward, 2 forward; defaultOnly for the up and down
  // moves (a group then picks among its controls that can be default).
  virtual bool OnSetFocus(int how = 0, bool defaultOnly = false) {
    focused_ = true;
    return true;
  }
  // Whether the control is the given one or focuses it inside itself (controls groups).
  virtual bool FocusCtrl(IControl* control) { return control == this; }
  virtual bool FocusCtrlById(int idc) { return idc == idc_; }
  virtual bool OnKillFocus();
  virtual bool CanBeDefault() const { return false; }
  virtual IControl* GetDefault() { return CanBeDefault() && isDefault_ ? this : nullptr; }

  // The blink factor (1 without blinking); Control multiplies it by its transparency.
  virtual float GetAlpha() const;
  void SetTimer(UITime at) { timerTime_ = at; }
  UITime GetTimer() const { return timerTime_; }
  void StopTimer() { timerTime_ = UITime(UITime::kMax); }

  virtual bool IsInside(float x, float y) const { return false; }
  virtual IControl* GetCtrlAt(float x, float y) { return this; }
  virtual IControl* GetCtrl(int idc) { return idc == idc_ ? this : nullptr; }

  virtual bool OnKeyDown(int key) { return false; }
  virtual bool OnKeyUp(int key) { return false; }
  virtual bool OnChar(unsigned ch, unsigned repeat, unsigned flags) { return false; }
  virtual bool OnIMEChar(unsigned ch, unsigned repeat, unsigned flags) { return false; }
  virtual bool OnIMEComposition(unsigned value1, unsigned value2) { return false; }
  // Mouse buttons, at a position in interface units.
  virtual void OnLButtonDown(float x, float y) {}
  virtual void OnLButtonUp(float x, float y) {}
  virtual void OnLButtonClick(float x, float y) {}
  virtual void OnLButtonDblClick(float x, float y) {}
  virtual void OnRButtonDown(float x, float y) {}
  virtual void OnRButtonUp(float x, float y) {}
  virtual void OnRButtonClick(float x, float y) {}
  virtual void OnMouseZChanged(float wheel) {}
  virtual void OnMouseMove(float x, float y, bool active = true) { TrackMouse(x, y, active); }
  virtual void OnMouseHold(float x, float y, bool active = true) { TrackMouse(x, y, active); }
  virtual void OnMouseEnter(float x, float y) {}
  virtual void OnMouseExit(float x, float y) {}

  virtual bool IsReady() const { return true; }
  // The tooltip box at the mouse position (interface units), kept on the screen.
  virtual void DrawTooltip(const UIViewport& viewport, float x, float y);
  const RStringCT& GetTooltip() const { return tooltip_; }
  void SetTooltip(const RStringCT& text) { tooltip_ = text; }
  virtual RStringCT GetKeyHint(int key, bool& flag) const;
  virtual bool OnCanDestroy(int exitCode) { return true; }
  virtual void OnDestroy(int exitCode) {}

  virtual void RefreshShortcut() {}
  // This control when it is visible, enabled and lists the key.
  virtual IControl* GetShortcutCtrl(int key);
  void SetShortcut(int key);
  bool HasShortcutOfDevice(int device) const;
  virtual bool OnShortcutDown() { return false; }
  virtual bool OnShortcutUp() { return false; }

  // The control's parts, null for a control without them (the typed casts of the dialog).
  virtual class ITextContainer* TextPart() { return nullptr; }
  virtual CSliderContainer* SliderPart() { return nullptr; }

  // ---- Script events
  EventHandlerList& Handlers(int index) { return handlers_[index]; }
  // By event name (other case letters accepted); -1 / nothing for a name that is no event.
  int AddEventHandler(const char* name, const RStringCT& code);
  void SetEventHandler(const char* name, const RStringCT& code);
  void RemoveEventHandler(const char* name, int id);
  void RemoveAllEventHandlers(const char* name);
  // Each does nothing with an empty list (the neutral answer); the arguments start with the
  // control itself.
  void FireEvent(int index);
  bool FireEventBool(int index);
  void FireEventNumber(int index, float number);
  void FireEventText(int index, const char* text);
  void FireKeyEvent(int index, int key, bool shift, bool ctrl, bool alt);
  bool FireKeyEventBool(int index, int key, bool shift, bool ctrl, bool alt);
  void FireEventPoint(int index, float x, float y, bool over);
  void FireMouseButtonEvent(int index, int button, float x, float y, bool shift, bool ctrl, bool alt);
  // With [control, ...args] as _this; the answer of AnyReturnsTrue (false for an empty list).
  bool FireEventArgs(int index, const GameValue& extra);
  // True when the list is empty or no handler answered false.
  bool FireCanDestroy(int index, int exitCode);

protected:
  void TrackMouse(float x, float y, bool active);
  void SetEnabledFlag(bool enabled) { enabled_ = enabled; }
  void SetMoving(bool moving) { moving_ = moving; }
  GameValue Arguments() ;

private:
  LLink<ControlsContainer> parent_;
  int idc_;
  RStringCT className_;
  bool visible_ = true;
  bool enabled_ = true;
  bool focused_ = false;
  bool isDefault_ = false;
  bool mouseOver_ = false;
  bool moving_ = false;
  int shadow_ = 0;
  UITime timerTime_{UITime::kMax};
  float blinkFrequency_ = 0.0f;
  RStringCT tooltip_;
  PackedColor tooltipColorText_{0xFFFFFFFFu};
  PackedColor tooltipColorBox_{0x4CFFFFFFu};
  PackedColor tooltipColorShade_{0x4C000000u};
  AutoArray<KeyHint> keyHints_;
  EventHandlerList handlers_[NControlEvents];
  AutoArray<int> shortcuts_;
};

// A value moving from one to another over a time: driven by a commit, read by UpdateTransitions.
struct FloatTransition {
  float from = 0.0f, to = 0.0f, pending = 0.0f;
  bool hasPending = false;
  UITime start, end;
  float rate = 0.0f;
  bool active = false;
};
struct RectTransition {
  float from[4] = {}, to[4] = {}, pending[4] = {};
  bool hasPending = false;
  UITime start, end;
  float rate = 0.0f;
  bool active = false;
};

class Control : public RemoveLLinks, public IControl {
public:
  Control(ControlsContainer* parent, int type, int idc, const ParamEntry* cls);

  int GetType() const override { return type_; }
  int GetStyle() const override { return style_; }
  float X() const { return x_; }
  float Y() const { return y_; }
  float W() const { return w_; }
  float H() const { return h_; }
  float GetTextScale() const { return textScale_; }
  void SetTextScale(float scale) { textScale_ = scale; }
  virtual float GetScale() const { return scale_; }
  virtual void SetScale(float scale) { scale_ = scale; }
  virtual void SetPos(float x, float y, float w, float h) {
    x_ = x, y_ = y, w_ = w, h_ = h;
  }
  float GetOwnAlpha() const { return alpha_; }
  void SetOwnAlpha(float alpha) { alpha_ = alpha; }
  float GetAlpha() const override { return IControl::GetAlpha() * alpha_; }
  bool IsInside(float x, float y) const override;
  void Move(float dx, float dy) {
    x_ += dx;
    y_ += dy;
  }
  virtual void OnDraw(UIViewport& viewport, float alpha) = 0;

  // Pending targets that the next commit starts.
  void SetFade(float alpha);
  void SetScaleTarget(float scale);
  void SetPosTarget(float x, float y, float w, float h);
  // Starts the pending transitions over the duration (0 or less: applied at once).
  void Commit(float duration);
  bool IsCommitted() const;
  // Advances the running transitions to the current time.
  void UpdateTransitions();

private:
  int type_;
  int style_ = 0;
  float x_ = 0.0f, y_ = 0.0f, w_ = 0.0f, h_ = 0.0f;
  float textScale_ = 1.0f;
  float scale_ = 1.0f;
  float alpha_ = 1.0f;
  UITime commitEnd_{UITime::kMin};
  FloatTransition fade_;
  FloatTransition scaleTransition_;
  RectTransition rect_;
};
