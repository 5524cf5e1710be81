#pragma once

// ControlsContainer: a dialog built from a resource class of the main configuration. It owns its
// controls in three layers (background, 3D objects, controls), keeps the references input needs
// (focused, pressed, default and hovered control), the exit code (-1 while open), sixteen
// interface sounds, the mouse cursor, key hints and the handlers of the eleven display events.
// LoadFromEntry builds it from a class; the factories OnCreateCtrl and OnCreateObject make the
// controls of each type and derived dialogs override them. Closing: TryExit asks CanDestroy,
// then OnDestroy raises the destroy events. OnDraw draws the layers, the tooltip and (DrawCursor)
// the cursor. Input: OnKeyDown and the other key handlers, the focus moves, and OnSimulate's
// mouse processing (controls_container_input.cpp).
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

class CListBoxContainer;
struct DialogModifiers;
struct DialogMouseFrame;
class CSliderContainer;
class GameValue;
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

  // ---- Keys: the display events, the focused control, the shortcut controls, then the
  // dialog's own keys (Escape cancels, Tab and the arrows move the focus, Enter presses the
  // default control). Each answers whether the key was taken.
  virtual bool OnKeyDown(int key);
  virtual bool OnKeyUp(int key);
  virtual bool OnChar(unsigned ch, unsigned repeat, unsigned flags);
  virtual bool OnIMEChar(unsigned ch, unsigned repeat, unsigned flags);
  virtual bool OnIMEComposition(unsigned value1, unsigned value2);
  // Whether the dialog's controls and keys take keyboard input. A display made in code without
  // a resource class (the game's own slots) has no keys of its own.
  virtual bool KeyInputEnabled() const { return !resourceName_.IsEmpty(); }
  virtual void OnCtrlFocused(IControl* control) {}

  // ---- Focus
  // Tab order: background, objects, then controls, each in list order.
  bool SetFocus(const ControlRef& target, int how, bool defaultOnly);
  bool FocusNext();
  bool FocusPrev();
  // Between rows of controls separated by line breaks (type 98); without rows as FocusNext.
  bool FocusDown();
  bool FocusUp();
  bool FocusCtrl(IControl* control);
  bool FocusCtrlById(int idc);
  // The focused control's innermost focused control.
  IControl* GetFocused() const;
  // The control under the point, in hit-test order (none: the empty reference).
  ControlRef GetCtrlAt(float x, float y) const;
  // The innermost control under the point that a dragged row may be dropped on.
  IControl* GetDropTarget(float x, float y) const;
  // The control is leaving the dialog: no reference keeps it.
  void ForgetControl(IControl* control);
  // The hovered control (tests and the mouse processing).
  IControl* GetMouseOverCtrl() const { return mouseOverCtrl_.Get(); }
  void SetMouseOverCtrl(Control* control);
  void SetMousePosition(float x, float y) {
    lastMouseX_ = x;
    lastMouseY_ = y;
  }
  // Per-frame work while open: the controls' timers, then the mouse (presses, releases,
  // clicks and double clicks, the right button, hover, dragging the dialog, the wheel).
  virtual void OnSimulate();

  // ---- Row drags between list controls
  // A list starts dragging its row `row`: a copy travels with the drag until the left release
  // offers it to the control under the mouse ("onLBDrop"), then to the dialog (OnLBDrop).
  void OnLBDrag(int idc, const CListBoxContainer& list, int row);
  bool IsDraggingRows() const { return dragSourceIdc_ >= 0; }
  int GetDragSourceIdc() const { return dragSourceIdc_; }
  // Whether the dialog accepts the rows over the target (null: over no control).
  virtual bool OnLBDragging(IControl* target, float x, float y) { return false; }
  // The rows were dropped over the target, which did not take them.
  virtual bool OnLBDrop(IControl* target, float x, float y) { return false; }
  // Whether the drag feedback shows the rows as accepted there.
  bool DropAccepted(float x, float y);

  // ---- Context menu (control type 14 at the front of the controls)
  void CreateContextMenu(float x, float y, int idc, const ParamEntry& cls, const GameValue& extra);
  virtual void DestroyContextMenu();
  // Fills the new menu; false drops it.
  virtual bool OnCreateMenu(Control* menu, float x, float y, int idc, const GameValue& extra) { return false; }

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
  struct TabEntry {
    int layer;
    Control* control;
  };
  AutoArray<TabEntry> TabOrder() const;
  bool FocusStep(int direction);
  bool FocusRow(bool down);
  IControl* FindShortcutCtrl(int key) const;
  bool KeyDownDefaults(int key, const DialogModifiers& m);
  void LButtonDown(const ControlRef& hit, float x, float y, bool last, const DialogMouseFrame& mouse,
                   const DialogModifiers& m);
  void LButtonUp(IControl* hit, float x, float y, const DialogModifiers& m);
  void SimulateMouse();
  GameValue DragArguments(float x, float y) const;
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
  ControlRef lButtonCtrl_;
  ControlRef rButtonCtrl_;
  bool lClickPending_ = false;
  bool rClickPending_ = false;
  bool movingDisplay_ = false;
  float pressX_ = 0.0f, pressY_ = 0.0f;
  int dragSourceIdc_ = -1;
  struct DraggedRow {
    RStringCT text;
    int value;
    RStringCT data;
  };
  AutoArray<DraggedRow> draggedRows_;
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
