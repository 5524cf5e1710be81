#include "ui/framework/display.hpp"

#include <utility>

#include "script/values/game_value.hpp"
#include "ui/controls/control.hpp"
#include "ui/controls/ui_services.hpp"
#include "ui/framework/dialog_input.hpp"

Display::Display(int idd) : ControlsContainer(nullptr) { SetIDD(idd); }

Display::Display(ControlsContainer* parent) : ControlsContainer(parent) {}

Display::~Display() {
  msgBox_.reset();
  child_.reset();
}

void Display::SetChild(std::unique_ptr<Display> child) {
  if (child) child->parent_ = this;
  child_ = std::move(child);
}

void Display::SetMsgBox(std::unique_ptr<Display> box) {
  if (box) box->parent_ = this;
  msgBox_ = std::move(box);
}

Display* Display::Innermost() {
  Display* d = this;
  while (d->child_) d = d->child_.get();
  return d;
}

const Display* Display::Innermost() const {
  const Display* d = this;
  while (d->child_) d = d->child_.get();
  return d;
}

bool Display::AddRequiredAddon(const char* name) {
  for (Display* d = this; d; d = d->child_.get()) {
    if (d->AcceptsAddon(name)) return true;
  }
  return false;
}

bool Display::IsSimulationEnabled() const {
  const Display* inner = Innermost();
  return !inner->msgBox_ && inner->EnableSimulation();
}

bool Display::IsReady() const {
  for (int layer : {CLBackground, CLObjects, CLControls}) {
    for (int i = 0; i < ControlCount(layer); i++) {
      if (!GetControl(layer, i)->IsReady()) return false;
    }
  }
  return true;
}

void Display::SimulateHUD() {
  Display* p = Innermost();
  if (Display* box = p->msgBox_.get()) {
    box->OnSimulate();
    if (box->TryExit()) {
      const int idd = box->GetIDD();
      const int exitCode = box->GetExitCode();
      p->DestroyMsgBox();
      // The box is gone: the event names no dialog in its place.
      p->FireChildDestroyedEvent(nullptr, exitCode);
      p->OnChildDestroyed(idd, exitCode);
    }
  } else {
    p->OnSimulate();
  }
  while (!p->msgBox_) {
    // A child opened during this frame, or the display stays open: the frame ends.
    if (p->child_ || !p->TryExit()) return;
    auto* q = dynamic_cast<Display*>(p->GetParentContainer());
    if (!q) {
      p->OnTopDisplayDestroyed(p->GetExitCode());
      return;
    }
    const int idd = p->GetIDD();
    const int exitCode = p->GetExitCode();
    q->FireChildDestroyedEvent(p, exitCode);
    // Releases p.
    q->OnChildDestroyed(idd, exitCode);
    p = q;
  }
}

void Display::DrawHUD(float alpha) {
  Display* d = this;
  while (d->child_) {
    if (d->DrawUnderChild()) d->OnDraw(alpha);
    d = d->child_.get();
  }
  d->OnDraw(alpha);
  // The front's cursor, when it is a dialog of a resource class: the game's own slots made in
  // code (the mission's main display, the chat) show none.
  Display* front = d->msgBox_ ? d->msgBox_.get() : d;
  if (d->msgBox_) d->msgBox_->OnDraw(alpha);
  if (!front->GetResourceName().IsEmpty()) front->DrawCursor();
}

// ---- Input of the stack

namespace {

// The display that takes the stack's input: the innermost one's message box, else it.
Display* InputTarget(Display* top) {
  Display* inner = top->Innermost();
  return inner->GetMsgBox() ? inner->GetMsgBox() : inner;
}

// "onKeyDown" / "onKeyUp" with [display, key, shift, ctrl, alt]; true when a handler took it.
bool FireKeyHandlers(Display& display, int index, int key) {
  EventHandlerList& list = display.Handlers(index);
  if (list.Size() == 0) return false;
  const DialogModifiers m = ReadDialogModifiers();
  GameArrayType args;
  args.Add(ContainerToGameValue(&display));
  args.Add(GameValue(static_cast<float>(key)));
  args.Add(GameValue(m.shift));
  args.Add(GameValue(m.ctrl));
  args.Add(GameValue(m.alt));
  return list.AnyReturnsTrue(GameValue(args));
}

}  // namespace

bool Display::StackKeyDown(int key) {
  Display* target = InputTarget(this);
  if (key != ui_keys::kEscape && FireKeyHandlers(*target, DEOnKeyDown, key)) return true;
  return target->OnKeyDown(key);
}

bool Display::StackKeyUp(int key) {
  Display* target = InputTarget(this);
  if (key != ui_keys::kEscape && FireKeyHandlers(*target, DEOnKeyUp, key)) return true;
  return target->OnKeyUp(key);
}

bool Display::StackChar(unsigned ch, unsigned repeat, unsigned flags) {
  if (ch < 32) return false;
  Display* target = InputTarget(this);
  const float code = static_cast<float>(ch);
  target->FireDisplayEvent(DEOnChar, &code, 1);
  return target->OnChar(ch, repeat, flags);
}

bool Display::StackIMEChar(unsigned ch, unsigned repeat, unsigned flags) {
  return InputTarget(this)->OnIMEChar(ch, repeat, flags);
}

bool Display::StackIMEComposition(unsigned value1, unsigned value2) {
  return InputTarget(this)->OnIMEComposition(value1, value2);
}
