#pragma once

// ControlsContainer: a dialog built from a resource class of the main configuration. It owns its
// controls in three layers (background, 3D objects, controls), keeps the references input needs
// (focused, pressed, default and hovered control), the exit code (-1 while open), sixteen
// interface sounds, the mouse cursor, key hints and the handlers of the eleven display events.
// LoadFromEntry builds it from a class; the factories OnCreateCtrl and OnCreateObject make the
// controls of each type and derived dialogs override them. Closing: TryExit asks CanDestroy,
// then OnDestroy raises the destroy events. OnDraw draws the layers, the tooltip and (DrawCursor)
// the cursor.
//
// Main thread only. A container is owned by the dialog or slot that shows it.

#include <cstdint>

#include "config/main/sound_pars.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/llink.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/color.hpp"
#include "core/math/time_values.hpp"
#include "core/strings/rstring.hpp"
#include "sim/armed/event_handler_list.hpp"
#include "ui/controls/control.hpp"

class CSliderContainer;
class ITextContainer;
class ParamEntry;
class Texture;
class UIViewport;

enum ControlLayer : int { CLNone = 0, CLBackground = 1, CLObjects = 2, CLControls = 3 };

enum DisplayEventIndex : int {
  DEOnLoad,
  DEOnUnload,
  DEOnChildDestroyed,
  DEOnKeyDown,
  DEOnKeyUp,
  DEOnChar,
  DEOnMouseButtonDown,
  DEOnMouseButtonUp,
  DEOnMouseMoving,
  DEOnMouseHolding,
  DEOnMouseZChanged,
  NDisplayEvents
};
// The index of a display event's name (any letter case); -1 for another name.
int DisplayEventIndexOf(const char* name);
const char* DisplayEventName(int index);

// The interface sounds of a dialog, by slot.
enum DialogSound : int {
  DSOK,
  DSFail,
  DSCancel,
  DSChangeFocus,
  DSChangeFocusFailed,
  DSWhiteProcessed,
  DSBlackProcessed,
  DSXProcessed,
  DSYProcessed,
  DSStartProcessed,
  DSLeftTriggerProcessed,
  DSRightTriggerProcessed,
  DSLeft,
  DSRight,
  DSUp,
  DSDown,
  NDialogSounds
};
const char* DialogSoundKey(int index);

// One control of a container, holding no count on it: null once the control is gone.
struct ControlRef {
  int layer = CLNone;
  LLink<Control> control;
  IControl* Get() const { return layer == CLNone ? nullptr : static_cast<IControl*>(control.GetLink()); }
  void Clear() {
    layer = CLNone;
    control = nullptr;
  }
};

class ControlsContainer : public RemoveLLinks {
public:
  explicit ControlsContainer(ControlsContainer* parent);
  ~ControlsContainer() override;
  ControlsContainer(const ControlsContainer&) = delete;
  ControlsContainer& operator=(const ControlsContainer&) = delete;

  // Back to the state before loading (sounds, handlers, key hints and cursor stay).
  void Reset();
  // Loads the resource class of that name at the root of the main configuration; false when it
  // is missing (reported).
  bool Load(const char* name);
  void LoadFromEntry(const ParamEntry& cls);

  int GetIDD() const { return idd_; }
  void SetIDD(int idd) { idd_ = idd; }
  const RStringCT& GetResourceName() const { return resourceName_; }
  ControlsContainer* GetParentContainer() const { return parent_.GetLink(); }
  int GetExitCode() const { return exitCode_; }
  void Exit(int code) { exitCode_ = code; }
  bool IsDestroyed() const { return destroyed_; }

  bool DrawUnderChild() const { return drawUnderChild_; }
  void SetDrawUnderChild(bool on) { drawUnderChild_ = on; }
  bool EnableSimulation() const { return enableSimulation_; }
  bool EnableDisplay() const { return enableDisplay_; }
  bool NotInterrupting() const { return notInterrupting_; }
  void SetNotInterrupting(bool on) { notInterrupting_ = on; }

  // ---- Stack and closing
  virtual ControlsContainer* GetChildContainer() const { return nullptr; }
  virtual ControlsContainer* GetMsgBoxContainer() const { return nullptr; }
  virtual bool IsTop() const { return true; }
  // False while open; true once destroyed. Asks CanDestroy: a refusal puts the exit code back
  // to -1.
  bool TryExit();
  virtual bool CanDestroy();
  virtual void OnDestroy();
  virtual void OnChildDestroyed(int idd, int exitCode) {}
  virtual void OnButtonClicked(int idc);

  // ---- Factories
  virtual Control* OnCreateCtrl(int type, int idc, const ParamEntry& cls);
  virtual Control* OnCreateObject(int type, int idc, const ParamEntry& cls);

  // ---- Controls
  int ControlCount(int layer) const;
  Control* GetControl(int layer, int index) const;
  // The control with that idc: background, objects, then controls, in list order.
  IControl* GetCtrl(int idc) const;
  IControl* GetFocusedCtrl() const { return focusedCtrl_.Get(); }
  IControl* GetDefaultCtrl() const { return defaultCtrl_.Get(); }
  // Moves the focus to the next control that takes it (from the focused one on, wrapping);
  // false, with the "soundChangeFocusFailed" sound, when none does.
  bool FocusNext();
  bool FocusCtrl(IControl* control);
  // The control under the mouse, set by the mouse processing.
  void SetMouseOverCtrl(Control* control);
  void SetMousePosition(float x, float y) {
    lastMouseX_ = x;
    lastMouseY_ = y;
  }
  // Per-frame work: the tooltip delay after a mouse movement and the controls' timers.
  virtual void OnSimulate();

  // ---- Script events of the dialog
  EventHandlerList& Handlers(int index) { return handlers_[index]; }
  void SetEventHandler(const char* name, const RStringCT& code);
  // The id, or -1 for a name that is no display event.
  int AddEventHandler(const char* name, const RStringCT& code);
  void RemoveEventHandler(const char* name, int id);
  void RemoveAllEventHandlers(const char* name);
  // Fires with [display, ...numbers].
  void FireDisplayEvent(int index, const float* numbers = nullptr, int count = 0);
  // "onChildDestroyed" with [this, the child that closed (null for a message box, already
  // released), its exit code].
  void FireChildDestroyedEvent(ControlsContainer* child, int exitCode);

  const SoundPars& GetSound(int index) const { return sounds_[index]; }
  virtual RStringCT GetKeyHint(int key, bool& flag) const;

  // ---- Drawing
  virtual void OnDraw(float alpha);
  void DrawCursor();
  void SetCursor(const char* name);
  const RStringCT& GetCursorName() const { return cursorName_; }
  // The time from which the hovered control's tooltip may show.
  UITime GetTooltipTime() const { return tooltipTime_; }

  static constexpr float kTooltipDelay = 1.2f;

protected:
  LLink<ControlsContainer> parent_;

private:
  void LoadControls(const ParamEntry& cls, const char* key, int layer);
  void LoadControl(const ParamEntry& controlClass, int layer);
  AutoArray<Ref<Control>>& Layer(int layer);
  const AutoArray<Ref<Control>>& Layer(int layer) const;
  void DrawLayer(UIViewport& viewport, int layer, float alpha);

  int idd_ = -1;
  RStringCT resourceName_;
  Ref<Texture> cursorTexture_;
  float cursorHotspotX_ = 0.0f, cursorHotspotY_ = 0.0f;
  float cursorWidth_ = 16.0f, cursorHeight_ = 16.0f;
  RStringCT cursorName_;
  PackedColor cursorColor_{0u};
  int cursorShadow_ = 0;
  AutoArray<Ref<Control>> controlsBackground_;
  AutoArray<Ref<Control>> objects_;
  AutoArray<Ref<Control>> controls_;
  ControlRef focusedCtrl_;
  ControlRef defaultCtrl_;
  ControlRef mouseOverCtrl_;
  float lastMouseX_ = 0.5f, lastMouseY_ = 0.5f;
  float prevMouseX_ = 0.5f, prevMouseY_ = 0.5f;
  bool drawUnderChild_ = false;
  bool enableSimulation_ = true;
  bool enableDisplay_ = true;
  bool notInterrupting_ = true;
  bool destroyed_ = false;
  int exitCode_ = -1;
  UITime tooltipTime_;
  AutoArray<KeyHint> keyHints_;
  SoundPars sounds_[NDialogSounds];
  EventHandlerList handlers_[NDisplayEvents];
};

// The typed parts of a control: null for a null control and, with "Unexpected control type" in
// the report, for a control of another type.
ITextContainer* GetTextContainer(IControl* control);
CSliderContainer* GetSliderContainer(IControl* control);
