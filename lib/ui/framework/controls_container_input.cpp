// The input of a dialog: keys through the focused control, the shortcut controls and the
// dialog's own keys; the focus and its movement by Tab, arrows and rows; hit testing; the
// per-frame mouse (presses and releases rebuilt from the frame's counts, clicks, double clicks,
// the right button, hover, dragging the dialog, the wheel); row drags and the context menu.

#include <cmath>

#include "script/values/game_value.hpp"
#include "ui/controls/ui_services.hpp"
#include "ui/framework/controls_container.hpp"
#include "ui/framework/dialog_input.hpp"
#include "ui/list_box_container.hpp"
#include "ui/multiplayer/context_menu.hpp"

namespace {

constexpr int kLineBreakType = 98;
constexpr int kContextMenuType = 14;
// A press counts as a click once the mouse moved this far from it (interface units).
constexpr float kClickMovement = 0.01f;

namespace keys {
constexpr int kTab = 15, kPageUp = 201, kLeft = 203, kRight = 205, kPageDown = 209;
constexpr int kB = 0x50001, kX = 0x50002, kY = 0x50003, kPadUp = 0x50004, kPadDown = 0x50005, kPadLeft = 0x50006,
              kPadRight = 0x50007, kBack = 0x50009, kLeftShoulder = 0x5000A, kRightShoulder = 0x5000B,
              kLeftTrigger = 0x5000C, kRightTrigger = 0x5000D, kStickRight = 0x50010, kStickUp = 0x50011,
              kStickLeft = 0x50014, kStickDown = 0x50015;
}  // namespace keys

// Accepts null and answers false for it, so callers can pass the result of a reference's Get()
// without testing it first.
bool TakesInput(const IControl* control) { return control && control->IsVisible() && control->IsEnabled(); }

// Keys for which the shortcut controls come before the focused control.
bool ShortcutFirst(int key) { return key == ui_keys::kControllerStart; }

// The interface sound of a controller button whose press something took; -1 for none.
int ProcessedSound(int key) {
  // Pad and stick codes of one direction share a sound. Keyboard keys reach the default and give
  // -1, so a key that a control takes from the keyboard makes no sound here.
  switch (key) {
    case keys::kRightShoulder: return DSWhiteProcessed;
    case keys::kLeftShoulder: return DSBlackProcessed;
    case keys::kX: return DSXProcessed;
    case keys::kY: return DSYProcessed;
    case ui_keys::kControllerStart: return DSStartProcessed;
    case keys::kLeftTrigger: return DSLeftTriggerProcessed;
    case keys::kRightTrigger: return DSRightTriggerProcessed;
    case keys::kPadLeft: case keys::kStickLeft: return DSLeft;
    case keys::kPadRight: case keys::kStickRight: return DSRight;
    case keys::kPadUp: case keys::kStickUp: return DSUp;
    case keys::kPadDown: case keys::kStickDown: return DSDown;
    default: return -1;
  }
}

GameValue Number(float v) { return GameValue(v); }

// [button, x, y, shift, ctrl, alt]
GameArrayType ButtonArguments(int button, float x, float y, const DialogModifiers& m) {
  GameArrayType args;
  args.Add(Number(static_cast<float>(button)));
  args.Add(Number(x));
  args.Add(Number(y));
  args.Add(GameValue(m.shift));
  args.Add(GameValue(m.ctrl));
  args.Add(GameValue(m.alt));
  return args;
}

// Keeps layer and control in step: a null control gives CLNone, the empty reference. The control
// may still die later while the layer stays set, so code tests Get() and not the layer to learn
// whether something is there.
ControlRef MakeRef(int layer, Control* control) {
  ControlRef ref;
  ref.layer = control ? layer : CLNone;
  ref.control = control;
  return ref;
}

}  // namespace

// ---- Display events with other arguments than numbers

namespace {
bool FireWith(EventHandlerList& list, ControlsContainer* dialog, const GameArrayType& extra, bool returning) {
  // Without handlers nothing is built. Otherwise the scripts get one array with the dialog in
  // front of the extra values, for example [display, button, x, y, shift, ctrl, alt] for a mouse
  // button.
  if (list.Size() == 0) return false;
  GameArrayType args;
  args.Add(ContainerToGameValue(dialog));
  for (int i = 0; i < extra.Size(); i++) args.Add(extra[i]);
  const bool result = list.AnyReturnsTrue(GameValue(args));
  return returning && result;
}
}  // namespace

// ---- Keys

bool ControlsContainer::OnKeyDown(int key) {
  const bool enabled = KeyInputEnabled();
  IControl* focused = focusedCtrl_.Get();
  const bool first = ShortcutFirst(key);
  const DialogModifiers m = ReadDialogModifiers();
  bool handled = false;
  if (!first && enabled && focused) {
    // A script handler that answers true ends the matter here: the short circuit keeps the
    // control's own OnKeyDown from running.
    handled = focused->FireKeyEventBool(CEKeyDown, key, m.shift, m.ctrl, m.alt) || focused->OnKeyDown(key);
  }
  // The shortcut controls are asked even when KeyInputEnabled is false; only the focused control
  // and the dialog's own keys depend on it.
  if (!handled) {
    if (IControl* shortcut = FindShortcutCtrl(key)) handled = shortcut->OnShortcutDown();
  }
  // For a shortcut-first key the focused control gets its turn only after no shortcut took the
  // key. The script event is sent for information here, and the control's own answer alone
  // decides.
  if (!handled && first) {
    if (!enabled) return false;
    if (focused) {
      focused->FireKeyEvent(CEKeyDown, key, m.shift, m.ctrl, m.alt);
      handled = focused->OnKeyDown(key);
    }
  }
  // Returning here keeps a taken key from KeyDownDefaults, so Enter used up by a focused control
  // does not press the default control as well.
  if (handled) {
    const int sound = ProcessedSound(key);
    if (sound >= 0) PlayUISound(sounds_[sound]);
    return true;
  }
  if (!enabled) return false;
  return KeyDownDefaults(key, m);
}

bool ControlsContainer::KeyDownDefaults(int key, const DialogModifiers& m) {
  bool moved = false;
  switch (key) {
    case ui_keys::kEscape:
    case keys::kB:
    case keys::kBack:
      PlayUISound(sounds_[DSCancel]);
      // Cancelling goes through OnButtonClicked with idc 2, the same virtual call for all three
      // keys, so a derived dialog can handle or veto it in one place.
      OnButtonClicked(2);
      return true;
    case keys::kTab:
      // Alt+Tab is reported as not taken and leaves the focus alone. Other Tab presses count as
      // taken whether or not the focus could move.
      if (m.alt) return false;
      PlayUISound(sounds_[DSChangeFocus]);
      if (m.shift) {
        FocusPrev();
      } else {
        FocusNext();
      }
      return true;
    case ui_keys::kEnter:
    case ui_keys::kSpace:
    case ui_keys::kNumpadEnter:
    case ui_keys::kControllerA:
    case ui_keys::kControllerStart: {
      IControl* def = defaultCtrl_.Get();
      // The stored default control is checked again at the time of the key, because it may be
      // gone, hidden, disabled or no longer marked as default since it was stored.
      if (!def || !def->GetDefault() || !TakesInput(def)) return false;
      def->FireKeyEvent(CEKeyDown, key, m.shift, m.ctrl, m.alt);
      return def->OnKeyDown(key);
    }
    case ui_keys::kUp:
    case keys::kPadUp:
    case keys::kStickUp:
      moved = FocusUp();
      break;
    case keys::kPageUp:
    case keys::kLeft:
    case keys::kPadLeft:
    case keys::kStickLeft:
      moved = FocusPrev();
      break;
    case keys::kRight:
    case keys::kPageDown:
    case keys::kPadRight:
    case keys::kStickRight:
      moved = FocusNext();
      break;
    case ui_keys::kDown:
    case keys::kPadDown:
    case keys::kStickDown:
      moved = FocusDown();
      break;
    default:
      return false;
  }
  // Only the movement keys arrive here, the other cases having returned. A failed move plays the
  // failure sound and leaves the key untaken, so the caller may use it for something else.
  PlayUISound(sounds_[moved ? DSChangeFocus : DSChangeFocusFailed]);
  return moved;
}

bool ControlsContainer::OnKeyUp(int key) {
  const bool enabled = KeyInputEnabled();
  IControl* focused = focusedCtrl_.Get();
  const bool first = ShortcutFirst(key);
  const DialogModifiers m = ReadDialogModifiers();
  // Releases follow the same order as presses: focused control, then shortcut, or the reverse for
  // a shortcut-first key. Unlike on a press, the script event cannot stop the control from seeing
  // the key.
  if (!first && enabled && focused) {
    focused->FireKeyEvent(CEKeyUp, key, m.shift, m.ctrl, m.alt);
    if (focused->OnKeyUp(key)) return true;
  }
  if (IControl* shortcut = FindShortcutCtrl(key)) {
    if (shortcut->OnShortcutUp()) return true;
  }
  if (first) {
    if (!enabled) return false;
    if (focused) {
      focused->FireKeyEvent(CEKeyUp, key, m.shift, m.ctrl, m.alt);
      if (focused->OnKeyUp(key)) return true;
    }
  }
  // Only the release of an activating key reaches the default control, matching the press that
  // KeyDownDefaults sends it. Escape, Tab and the movement keys have nothing to finish on release.
  if (!enabled || !IsActivateKey(key)) return false;
  IControl* def = defaultCtrl_.Get();
  if (!def || !def->GetDefault() || !TakesInput(def)) return false;
  def->FireKeyEvent(CEKeyUp, key, m.shift, m.ctrl, m.alt);
  return def->OnKeyUp(key);
}

bool ControlsContainer::OnChar(unsigned ch, unsigned repeat, unsigned flags) {
  IControl* focused = focusedCtrl_.Get();
  if (!focused) return false;
  // The event only informs the scripts: its result is not read, and the control receives the
  // character afterwards in either case. The two IME methods below work the same way.
  focused->FireEventNumber(CEChar, static_cast<float>(ch));
  return focused->OnChar(ch, repeat, flags);
}

bool ControlsContainer::OnIMEChar(unsigned ch, unsigned repeat, unsigned flags) {
  IControl* focused = focusedCtrl_.Get();
  if (!focused) return false;
  focused->FireEventNumber(CEIMEChar, static_cast<float>(ch));
  return focused->OnIMEChar(ch, repeat, flags);
}

bool ControlsContainer::OnIMEComposition(unsigned value1, unsigned value2) {
  IControl* focused = focusedCtrl_.Get();
  if (!focused) return false;
  focused->FireEventNumber(CEIMEComposition, static_cast<float>(value1));
  return focused->OnIMEComposition(value1, value2);
}

IControl* ControlsContainer::FindShortcutCtrl(int key) const {
  // The first control that answers for the key wins, searched in tab order, so with two controls
  // on one shortcut the earlier layer, then the earlier list place, decides.
  for (int layer : {CLBackground, CLObjects, CLControls}) {
    const AutoArray<Ref<Control>>& list = Layer(layer);
    for (int i = 0; i < list.Size(); i++) {
      if (IControl* found = list[i]->GetShortcutCtrl(key)) return found;
    }
  }
  return nullptr;
}

// ---- Focus

AutoArray<ControlsContainer::TabEntry> ControlsContainer::TabOrder() const {
  // The entries hold plain pointers without a count. Use the result at once and build a new one
  // after anything that may add or remove controls.
  AutoArray<TabEntry> order;
  for (int layer : {CLBackground, CLObjects, CLControls}) {
    const AutoArray<Ref<Control>>& list = Layer(layer);
    for (int i = 0; i < list.Size(); i++) order.Add(TabEntry{layer, list[i].GetRef()});
  }
  return order;
}

IControl* ControlsContainer::GetFocused() const {
  IControl* focused = focusedCtrl_.Get();
  return focused ? focused->GetFocused() : nullptr;
}

bool ControlsContainer::SetFocus(const ControlRef& target, int how, bool defaultOnly) {
  IControl* current = GetFocused();
  IControl* next = target.Get();
  // Nothing to do when the innermost focus already lies within the target, or when clearing a
  // focus that is already empty. This returns success without events, so clicking a focused
  // control again does not send it another set-focus event.
  if (next ? next->GetFocused() == current : !focusedCtrl_.Get()) return true;
  if (next && !TakesInput(next)) return false;
  if (IControl* old = focusedCtrl_.Get()) {
    // The old control may refuse to give up the focus. This must be settled before focusedCtrl_
    // changes, so that a refusal leaves the focus where it was.
    if (!old->OnKillFocus()) return false;
  }
  if (next) {
    // Stored before the notifications, so a handler that asks for the focused control already gets
    // the new one.
    focusedCtrl_ = target;
    next->FireEvent(CESetFocus);
    next->OnSetFocus(how, defaultOnly);
    OnCtrlFocused(next);
  } else {
    focusedCtrl_.Clear();
  }
  return true;
}

bool ControlsContainer::FocusStep(int direction) {
  const AutoArray<TabEntry> order = TabOrder();
  const int n = order.Size();
  if (n == 0) return false;
  const int how = direction > 0 ? 2 : 1;
  int start = -1;
  IControl* focused = focusedCtrl_.Get();
  for (int i = 0; i < n && focused; i++) {
    if (order[i].control == focused) start = i;
  }
  for (int step = 1; step <= n; step++) {
    // The double modulo keeps the index in 0..n-1 in both directions. With n = 5, going forward
    // from 4 gives 5 % 5 = 0, and going back from 0 gives (-1 + 5) % 5 = 4. Without a focused
    // control the search starts at 0 going forward and at n-1 going back. Step n returns to the
    // starting control, so a lone control keeps the focus and the move succeeds.
    const int i = start < 0 ? (direction > 0 ? step - 1 : n - step) : ((start + direction * step) % n + n) % n;
    if (TakesInput(order[i].control)) return SetFocus(MakeRef(order[i].layer, order[i].control), how, false);
  }
  // No control takes input, so the focus is cleared rather than left on a hidden or disabled
  // control, and the move counts as failed.
  SetFocus(ControlRef(), how, false);
  return false;
}

bool ControlsContainer::FocusNext() { return FocusStep(1); }
bool ControlsContainer::FocusPrev() { return FocusStep(-1); }

bool ControlsContainer::FocusRow(bool down) {
  const int layer = focusedCtrl_.layer;
  Control* focused = focusedCtrl_.control.GetLink();
  // Rows exist only in the background and controls layers. In the objects layer, or with nothing
  // focused, the vertical move becomes a plain tab step.
  if (!focused || (layer != CLBackground && layer != CLControls)) return down ? FocusNext() : FocusPrev();
  const AutoArray<Ref<Control>>& list = Layer(layer);
  const int n = list.Size();
  int at = -1;
  for (int i = 0; i < n; i++) {
    if (list[i].GetRef() == focused) at = i;
  }
  if (at < 0) return down ? FocusNext() : FocusPrev();
  const int step = down ? 1 : -1;
  auto wrap = [n](int i) { return (i % n + n) % n; };
  // The line break that starts the next row (the one that ends the previous row going up).
  int lineBreak = -1;
  // Walks from the focused control to the nearest line break, wrapping at the list's ends. With
  // controls at 0 and 1, a break at 2 and controls at 3 and 4, going down from 1 finds the break
  // at 2 and then considers 3 and 4; going up from 4 finds the same break and then considers 1 and
  // 0.
  for (int k = 1; k < n; k++) {
    const int i = wrap(at + step * k);
    if (list[i]->GetType() == kLineBreakType) {
      lineBreak = i;
      break;
    }
  }
  if (lineBreak < 0) return down ? FocusNext() : FocusPrev();
  const float cx = focused->X() + focused->W() / 2;
  int best = -1;
  float bestScore = 0.0f;
  for (int i = wrap(lineBreak + step); i != at; i = wrap(i + step)) {
    Control* c = list[i].GetRef();
    if (c->GetType() == kLineBreakType) break;
    if (!TakesInput(c)) continue;
    // The score is the horizontal distance from the focused control's centre to the candidate's
    // span, zero when the centre lies within it. With the centre at 0.3, a control spanning 0.4 to
    // 0.5 scores 0.1 and one spanning 0.1 to 0.35 scores 0 and wins.
    const float score = c->X() > cx ? c->X() - cx : cx > c->X() + c->W() ? cx - (c->X() + c->W()) : 0.0f;
    // The strict comparison keeps the first control met on a tie: the earlier one in the list
    // going down, the later one going up.
    if (best < 0 || score < bestScore) {
      best = i;
      bestScore = score;
    }
  }
  // The row holds nothing that takes input, so the move falls back to a tab step instead of
  // looking at rows further on.
  if (best < 0) return down ? FocusNext() : FocusPrev();
  return SetFocus(MakeRef(layer, list[best].GetRef()), down ? 2 : 1, true);
}

bool ControlsContainer::FocusDown() { return FocusRow(true); }
bool ControlsContainer::FocusUp() { return FocusRow(false); }

bool ControlsContainer::FocusCtrl(IControl* control) {
  if (!control) return false;
  const AutoArray<TabEntry> order = TabOrder();
  for (int i = 0; i < order.Size(); i++) {
    // Each top-level control is asked whether it is or contains the wanted one, and the container
    // then focuses that top-level control. True means the control was found; the result of
    // SetFocus is not passed on.
    if (order[i].control->FocusCtrl(control)) {
      SetFocus(MakeRef(order[i].layer, order[i].control), 0, false);
      return true;
    }
  }
  return false;
}

bool ControlsContainer::FocusCtrlById(int idc) {
  const AutoArray<TabEntry> order = TabOrder();
  for (int i = 0; i < order.Size(); i++) {
    if (order[i].control->FocusCtrlById(idc)) {
      SetFocus(MakeRef(order[i].layer, order[i].control), 0, false);
      return true;
    }
  }
  return false;
}

void ControlsContainer::SetMouseOverCtrl(Control* control) { mouseOverCtrl_ = MakeRef(CLControls, control); }

void ControlsContainer::ForgetControl(IControl* control) {
  if (!control) return;
  if (focusedCtrl_.Get() == control) {
    // Cleared before FocusNext so that SetFocus finds no old control to ask: the leaving control
    // can neither refuse nor receive a kill-focus call. Take the control out of its layer before
    // calling this, or the search may choose it again.
    focusedCtrl_.Clear();
    FocusNext();
  }
  for (ControlRef* ref : {&lButtonCtrl_, &rButtonCtrl_, &defaultCtrl_, &mouseOverCtrl_}) {
    if (ref->Get() == control) ref->Clear();
  }
}

// ---- Hit testing

ControlRef ControlsContainer::GetCtrlAt(float x, float y) const {
  // One pass over a layer. With allowMoving false it looks for enabled controls; with true it
  // looks for controls that can drag the dialog, enabled or not. Running the second pass after the
  // first lets an enabled control win over a drag area beneath it.
  auto scan = [&](int layer, bool allowMoving) -> ControlRef {
    const AutoArray<Ref<Control>>& list = Layer(layer);
    IControl* focused = focusedCtrl_.layer == layer ? focusedCtrl_.Get() : nullptr;
    // The focused control is tried before the list, so it wins where controls overlap, whatever
    // its place. The rest are searched from the end, so of two overlapping controls the later one
    // is hit.
    if (!allowMoving && TakesInput(focused) && focused->IsInside(x, y)) {
      return MakeRef(layer, focusedCtrl_.control.GetLink());
    }
    for (int i = list.Size(); i-- > 0;) {
      Control* c = list[i].GetRef();
      if (!allowMoving && c == focused) continue;
      if (!c->IsVisible() || !c->IsInside(x, y)) continue;
      if (allowMoving ? c->IsMoving() : c->IsEnabled()) return MakeRef(layer, c);
    }
    return ControlRef();
  };
  ControlRef hit = scan(CLControls, false);
  if (hit.Get()) return hit;
  hit = scan(CLControls, true);
  if (hit.Get()) return hit;
  for (int i = 0; i < objects_.Size(); i++) {
    Control* c = objects_[i].GetRef();
    if (TakesInput(c) && c->IsInside(x, y)) return MakeRef(CLObjects, c);
  }
  hit = scan(CLBackground, false);
  if (hit.Get()) return hit;
  return scan(CLBackground, true);
}

IControl* ControlsContainer::GetDropTarget(float x, float y) const {
  for (int layer : {CLControls, CLObjects, CLBackground}) {
    const AutoArray<Ref<Control>>& list = Layer(layer);
    for (int i = 0; i < list.Size(); i++) {
      Control* c = list[i].GetRef();
      // The first control that contains the point decides, searched from the front of each list
      // and with no preference for the focus. Its own GetCtrlAt then picks the inner control.
      if (TakesInput(c) && c->IsInside(x, y)) return c->GetCtrlAt(x, y);
    }
  }
  return nullptr;
}

// ---- Mouse

void ControlsContainer::SimulateMouse() {
  const DialogMouseFrame mouse = ReadDialogMouse();
  const float x = mouse.x, y = mouse.y;
  // Found once and used for the whole frame. The reference holds no count, so hit.Get() turns null
  // if a handler destroys the control, which is why it is asked anew before later steps.
  const ControlRef hit = GetCtrlAt(x, y);
  const DialogModifiers m = ReadDialogModifiers();

  // Left button: the frame's presses and releases in the order they must have come.
  const int d = mouse.left.presses, u = mouse.left.releases;
  // k counts full press-release pairs. While the button is held, the last press has no release
  // yet. Held with 1 press and 1 release gives k = 0: the release of an older press, then a new
  // press. Not held with the same counts gives k = 1, one quick click. Held with 2 presses and 1
  // release gives one pair and then a press.
  int k = mouse.left.held ? (d - 1 < u ? d - 1 : u) : (d < u ? d : u);
  // A held button with no press this frame gives d - 1 = -1, which must not count as a pair.
  if (k < 0) k = 0;
  const int presses = k + (d > k ? 1 : 0);
  int delivered = 0;
  // A handler that closes the dialog ends its mouse frame: nothing more reaches a closed dialog.
  const auto closed = [this] { return exitCode_ != -1; };
  if (u > k) LButtonUp(hit.Get(), x, y, m);
  for (int i = 0; i < k && !closed(); i++) {
    LButtonDown(hit, x, y, ++delivered == presses, mouse, m);
    if (!closed()) LButtonUp(hit.Get(), x, y, m);
  }
  if (closed()) return;
  if (d > k) LButtonDown(hit, x, y, ++delivered == presses, mouse, m);
  if (closed()) return;

  // A click once the double-click time ran out or the mouse moved away from the press.
  if (lClickPending_) {
    if (IControl* c = lButtonCtrl_.Get()) {
      // The click waits until a double click is no longer possible, so a double click is not
      // preceded by a single one. Movement ends the wait early: pressed at x = 0.500, a mouse at
      // 0.512 is 0.012 away and the click is sent at once.
      const bool late = mouse.now - mouse.left.lastPress >= static_cast<int64_t>(mouse.doubleClickMs);
      const bool away = std::fabs(x - pressX_) > kClickMovement || std::fabs(y - pressY_) > kClickMovement;
      if (late || away) {
        if (c->IsEnabled()) {
          c->FireMouseButtonEvent(CEMouseButtonClick, 0, x, y, m.shift, m.ctrl, m.alt);
          c->OnLButtonClick(x, y);
        }
        lClickPending_ = false;
        // LButtonUp keeps the pressed control while a click is pending, so it is released here. If
        // the button is still down the reference stays, because the release must go to that
        // control.
        if (!mouse.left.held) lButtonCtrl_.Clear();
      }
    }
  }

  if (closed()) return;

  // Right button.
  IControl* h = hit.Get();
  if (mouse.right.presses > 0) {
    FireWith(handlers_[DEOnMouseButtonDown], this, ButtonArguments(1, x, y, m), false);
    // The first pressed control keeps the right button until its release; a further press in
    // between reaches only the dialog's event.
    if (!rButtonCtrl_.Get() && h && h->IsEnabled()) {
      h->FireMouseButtonEvent(CEMouseButtonDown, 1, x, y, m.shift, m.ctrl, m.alt);
      h->OnRButtonDown(x, y);
      rButtonCtrl_ = hit;
      rClickPending_ = true;
    }
  }
  if (mouse.right.releases > 0) {
    FireWith(handlers_[DEOnMouseButtonUp], this, ButtonArguments(1, x, y, m), false);
    // Each call may close the control (a context menu choosing an item): it is looked up anew.
    if (IControl* r = rButtonCtrl_.Get(); r && rClickPending_) {
      r->FireMouseButtonEvent(CEMouseButtonClick, 1, x, y, m.shift, m.ctrl, m.alt);
      if ((r = rButtonCtrl_.Get())) r->OnRButtonClick(x, y);
    }
    if (IControl* r = rButtonCtrl_.Get()) {
      r->FireMouseButtonEvent(CEMouseButtonUp, 1, x, y, m.shift, m.ctrl, m.alt);
      if ((r = rButtonCtrl_.Get())) r->OnRButtonUp(x, y);
    }
    rButtonCtrl_.Clear();
    rClickPending_ = false;
  }

  // Hover: the pressed control keeps the mouse, else the enabled control under it.
  ControlRef over = lButtonCtrl_.Get() ? lButtonCtrl_ : rButtonCtrl_.Get() ? rButtonCtrl_ : ControlRef();
  if (!over.Get() && h && h->IsEnabled()) over = hit;
  IControl* target = over.Get();
  IControl* old = mouseOverCtrl_.Get();
  GameArrayType movement;
  movement.Add(Number(mouse.dx));
  movement.Add(Number(mouse.dy));
  if (x != lastMouseX_ || y != lastMouseY_) {
    if (movingDisplay_) {
      // The dialog follows the mouse.
      const float mx = x - lastMouseX_, my = y - lastMouseY_;
      for (int layer : {CLBackground, CLObjects, CLControls}) {
        const AutoArray<Ref<Control>>& list = Layer(layer);
        for (int i = 0; i < list.Size(); i++) list[i]->Move(mx, my);
      }
    }
    FireWith(handlers_[DEOnMouseMoving], this, movement, false);
    if (old && old != target) {
      old->FireEventPoint(CEMouseMoving, x, y, false);
      old->OnMouseMove(x, y, false);
    }
    if (target) {
      target->FireEventPoint(CEMouseMoving, x, y, true);
      target->OnMouseMove(x, y, true);
    }
    // Any movement cancels the pending right click, so the right button clicks only if the mouse
    // stays still from press to release. The tooltip delay starts again too: movement at 10.0 s
    // allows the tooltip from 11.2 s.
    rClickPending_ = false;
    tooltipTime_ = UINow() + kTooltipDelay;
  } else {
    FireWith(handlers_[DEOnMouseHolding], this, movement, false);
    if (old && old != target) {
      old->FireEventPoint(CEMouseMoving, x, y, false);
      old->OnMouseMove(x, y, false);
    }
    if (target) {
      target->FireEventPoint(CEMouseHolding, x, y, true);
      target->OnMouseHold(x, y, true);
    }
  }
  mouseOverCtrl_ = over;

  // The wheel goes to the control under the mouse, which takes it from the game.
  if (mouse.wheel != 0.0f) {
    const float wheel = mouse.wheel;
    FireDisplayEvent(DEOnMouseZChanged, &wheel, 1);
    if (IControl* c = mouseOverCtrl_.Get()) {
      c->FireEventNumber(CEMouseZChanged, wheel);
      c->OnMouseZChanged(wheel);
      // Consumed only when a control received the wheel; over an empty place the movement is left
      // for the game.
      ConsumeDialogWheel();
    }
  }
  // Stored last, because the movement test and the dragging of the dialog above need the position
  // of the previous frame.
  lastMouseX_ = x;
  lastMouseY_ = y;
}

void ControlsContainer::LButtonDown(const ControlRef& hit, float x, float y, bool last, const DialogMouseFrame& mouse,
                                    const DialogModifiers& m) {
  FireWith(handlers_[DEOnMouseButtonDown], this, ButtonArguments(0, x, y, m), false);
  IControl* h = hit.Get();
  if (h && h->IsEnabled()) {
    SetFocus(hit, 0, false);
    // A double click needs a click still pending from the earlier press, the input's double-click
    // mark, the frame's last press and the same control. Otherwise the press starts a new click.
    if (lClickPending_ && mouse.left.doubleClick && last && h == lButtonCtrl_.Get()) {
      h->FireMouseButtonEvent(CEMouseButtonDblClick, 0, x, y, m.shift, m.ctrl, m.alt);
      h->OnLButtonDblClick(x, y);
      lClickPending_ = false;
    } else {
      h->FireMouseButtonEvent(CEMouseButtonDown, 0, x, y, m.shift, m.ctrl, m.alt);
      h->OnLButtonDown(x, y);
      pressX_ = x;
      pressY_ = y;
      lClickPending_ = true;
    }
  } else if (h && h->IsMoving()) {
    // Only a control that is not enabled but can move starts dragging the dialog; an enabled one
    // takes the press itself. LButtonUp ends the drag.
    movingDisplay_ = true;
  }
  // Must come after the double-click test, which compares the hit with the control of the previous
  // press. A press on empty space stores an empty reference.
  lButtonCtrl_ = hit;
}

void ControlsContainer::LButtonUp(IControl* hit, float x, float y, const DialogModifiers& m) {
  FireWith(handlers_[DEOnMouseButtonUp], this, ButtonArguments(0, x, y, m), false);
  // The release belongs to the control that was pressed, not to the one under the mouse; hit
  // matters only as the place where dragged rows are dropped.
  IControl* pressed = lButtonCtrl_.Get();
  if (pressed && pressed->IsEnabled()) {
    if (dragSourceIdc_ >= 0) {
      // The arguments are built from the dragged rows, so the drag state may be cleared only after
      // both the control and the dialog had their chance to take them.
      const bool taken = hit && hit->FireEventArgs(CELBDrop, DragArguments(x, y));
      if (!taken) OnLBDrop(hit, x, y);
      dragSourceIdc_ = -1;
      draggedRows_.Clear();
      lButtonCtrl_.Clear();
    } else {
      pressed->FireMouseButtonEvent(CEMouseButtonUp, 0, x, y, m.shift, m.ctrl, m.alt);
      pressed->OnLButtonUp(x, y);
    }
  }
  // With a click pending the control is kept, since SimulateMouse still has to send it the click
  // or recognise a second press on it.
  if (!lClickPending_) lButtonCtrl_.Clear();
  movingDisplay_ = false;
}

// ---- Row drags

void ControlsContainer::OnLBDrag(int idc, const CListBoxContainer& list, int row) {
  // A row outside the list is ignored and leaves an earlier drag as it was. A valid one replaces
  // it, so one row travels at a time.
  if (row < 0 || row >= list.Size()) return;
  dragSourceIdc_ = idc;
  draggedRows_.Clear();
  draggedRows_.Add(DraggedRow{list.GetText(row), list.GetValue(row), list.GetData(row)});
}

GameValue ControlsContainer::DragArguments(float x, float y) const {
  // Builds [x, y, source idc, [[text, value, data], ...]], the same layout for the dragging and
  // the drop event, with the integers passed as script numbers.
  GameArrayType args;
  args.Add(Number(x));
  args.Add(Number(y));
  args.Add(Number(static_cast<float>(dragSourceIdc_)));
  GameArrayType rows;
  for (int i = 0; i < draggedRows_.Size(); i++) {
    GameArrayType row;
    row.Add(GameValue(draggedRows_[i].text));
    row.Add(Number(static_cast<float>(draggedRows_[i].value)));
    row.Add(GameValue(draggedRows_[i].data));
    rows.Add(GameValue(row));
  }
  args.Add(GameValue(rows));
  return GameValue(args);
}

bool ControlsContainer::DropAccepted(float x, float y) {
  IControl* target = GetDropTarget(x, y);
  // The dialog is asked first, also with a null target over empty space. The target's script
  // handlers are asked only if the dialog declines.
  if (OnLBDragging(target, x, y)) return true;
  return target && target->FireEventArgs(CELBDragging, DragArguments(x, y));
}

// ---- Context menu

void ControlsContainer::CreateContextMenu(float x, float y, int idc, const ParamEntry& cls, const GameValue& extra) {
  DestroyContextMenu();
  Ref<Control> menu(new CContextMenu(this, idc, cls));
  // The menu is filled before it joins the list. On a refusal the local Ref releases it, and
  // neither the layers nor the focus have changed.
  if (!OnCreateMenu(menu.GetRef(), x, y, idc, extra)) return;
  static_cast<CContextMenu*>(menu.GetRef())->Place(x, y);
  // At index 0 the menu would be the last one hit testing finds in this layer; the focus it gets
  // next puts it first where it overlaps other controls.
  controls_.Insert(0, menu);
  SetFocus(MakeRef(CLControls, menu.GetRef()), 2, false);
}

void ControlsContainer::DestroyContextMenu() {
  for (int i = 0; i < controls_.Size(); i++) {
    if (controls_[i]->GetType() != kContextMenuType) continue;
    // Out of the list first, so that the focus it gives up goes to another control.
    Ref<Control> menu = controls_[i];
    // The local Ref keeps the menu alive after it leaves the list, so ForgetControl can still
    // compare its pointer with the stored references.
    controls_.Delete(i);
    ForgetControl(menu.GetRef());
    return;
  }
}
