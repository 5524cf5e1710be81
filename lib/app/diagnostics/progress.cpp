/*
 * ProgressRefresh passes to the current progress, whose RefreshIfDue decides by visibility and
 * elapsed time whether Refresh runs; Refresh draws and pumps window messages. Progresses form a
 * chain through previous_, with gCurrent at its newest end. Finish ends the display, but the
 * destructor is what hands gCurrent back to the previous progress.
 */
#include "app/diagnostics/progress.hpp"

#include <cmath>

#include "app/diagnostics/app_state.hpp"
#include "app/diagnostics/freeze_watchdog.hpp"
#include "app/frame_loop.hpp"
#include "app/shell_services.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/diagnostics/global_alive.hpp"

namespace {

constexpr int kProgressTimeoutMs = 900000;

LLink<Progress> gCurrent;
LLink<Progress> gOwner;

int32_t Now() { return static_cast<int32_t>(AppTickCount()); }

// Changes the link and the loading flag together, so that the flag tells whether a progress is
// current.
void SetCurrent(Progress* progress) {
  gCurrent = progress;
  SetLoadingProgressCurrent(progress != nullptr);
}

}  // namespace

Progress::Progress(Progress* previous, ProgressDisplay* display, bool force, int32_t delayMs, int32_t minimumMs)
    : previous_(previous) {
  GlobalFreezeWatchdog().SetTimeout(kProgressTimeoutMs);
  startTime_ = Now();
  lastRefresh_ = startTime_;
  firstDrawTime_ = startTime_ + delayMs;
  minimumEndTime_ = startTime_ + minimumMs;
  if (!IsDedicatedServer() || force) {
    if (display) display->OnAttached();
    display_ = display;
  } else {
    // A server shows nothing: the screen stays as it is.
    KeepScreen();
  }
}

Progress::~Progress() {
  // A progress that is not the current one leaves the link alone when it goes, so an inner
  // progress that outlives it stays current.
  if (gCurrent.GetLink() == this) SetCurrent(previous_.GetLink());
}

bool Progress::EngineDraws() const { return GetShellServices().EngineCanDraw(); }

bool Progress::IsVisible() const { return EngineDraws() && (title_.GetLength() > 0 || display_.NotNull()); }

// With a total of 200, a position of 50 and a drawn fraction of 0.2, the bar stands at 40; the
// error of 10 exceeds 2, so the interval is 50 ms. Without a total both sides are 0 and it is 100
// ms.
int32_t Progress::RefreshInterval() const {
  const float error = total_ > 0 ? std::fabs(drawnFraction_ * total_ - position_) : 0;
  return error > total_ * 0.01f ? 50 : 100;
}

void Progress::RefreshIfDue() {
  if (!IsDedicatedServer() && IsVisible()) {
    const int32_t now = Now();
    if (now - lastRefresh_ >= RefreshInterval()) {
      // Set before Refresh runs, so a nested call made from within it finds the interval not yet
      // over and does not recurse.
      lastRefresh_ = now;
      Refresh();
    }
    return;
  }
  GlobalAlive();
}

void Progress::Refresh() {
  ++refreshes_;
  // Until delayMs has passed nothing is drawn, so a short load never shows a progress; messages
  // are pumped all the same.
  if (!shown_ && Now() - firstDrawTime_ >= 0) {
    // The first frames: three, so that every buffer of the swap chain holds the progress.
    for (int i = 0; i < 3; ++i) Draw();
    shown_ = true;
  } else if (shown_) {
    Draw();
  }
  PumpMessages(true);
}

void Progress::Reset() {
  clearFrames_ = true;
  // The next Refresh then counts as a first one and draws three frames again.
  shown_ = false;
}

void Progress::Draw() {
  if (!EngineDraws()) return;
  // Remembers what the bar shows, for RefreshInterval to compare with the position. The total is
  // tested first to avoid dividing by zero.
  if (total_ > 0 && (title_.GetLength() > 0 || display_.NotNull())) drawnFraction_ = position_ / total_;
  if (title_.GetLength() > 0) GlobalFreezeWatchdog().SetTimeout(kProgressTimeoutMs);
  // The title, the busy highlight and the bar are drawn by the render front once it exists.
  if (display_.NotNull()) display_->Update(Now() - startTime_, position_, total_);
}

// Blocks until minimumMs have passed since the start, refreshing the current progress meanwhile,
// which may be a nested one. Afterwards title and display are empty, so IsVisible is false.
void Progress::Finish() {
  while (Now() - minimumEndTime_ < 0) ProgressRefresh();
  title_ = RStringCT();
  secondText_ = RStringCT();
  if (display_.NotNull()) display_->OnDetached();
  display_ = nullptr;
  clearFrames_ = true;
}

ProgressHandle ProgressStart(bool keepScreen, ProgressDisplay* display, bool force, int32_t delayMs,
                             int32_t minimumMs) {
  if (!GetShellServices().HasEngine()) {
    // Nothing to show on: the display is not kept.
    Ref<ProgressDisplay> dropped(display);
    return ProgressHandle();
  }
  // The current progress is read here as the new one's previous, so this must come before
  // SetCurrent replaces it.
  ProgressHandle progress(new Progress(gCurrent.GetLink(), display, force, delayMs, minimumMs));
  SetCurrent(progress.GetRef());
  if (keepScreen) progress->KeepScreen();
  if (gOwner.IsNull()) {
    gOwner = progress.GetRef();
    progress->RefreshIfDue();
  }
  return progress;
}

void ProgressRefresh() {
  if (Progress* progress = gCurrent.GetLink()) progress->RefreshIfDue();
}

void FinishProgress(ProgressHandle& handle) {
  if (handle.NotNull()) handle->Finish();
  // Drops just this handle's reference; while another handle holds the progress, it is not
  // destroyed and stays current.
  handle = nullptr;
}

Progress* CurrentProgress() { return gCurrent.GetLink(); }
