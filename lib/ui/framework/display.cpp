#include "ui/framework/display.hpp"

#include <utility>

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
  if (d->msgBox_) {
    d->msgBox_->OnDraw(alpha);
    d->msgBox_->DrawCursor();
  } else {
    d->DrawCursor();
  }
}
