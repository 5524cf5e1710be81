#pragma once

// The loading progress: while the program loads, the main loop does not run; long loops call
// ProgressRefresh, and the current Progress keeps the screen and the window alive at a limited
// rate (every 100 ms, or 50 ms while the drawn bar lags the work by more than 1 %). Progresses
// nest: a new one remembers the current one and gives control back when it goes.
//
// Drawing needs an engine that can draw; without one (a dedicated server, the no-device
// engine) nothing is drawn and a refresh only signals alive. The freeze watchdog's time-out is
// 900,000 ms while a progress runs.
//
// Main thread only.

#include <cstdint>

#include "core/containers/llink.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"

// The progress screen of the user-interface layer, told the elapsed time and the advance.
class ProgressDisplay : public RefCount {
public:
  virtual void OnAttached() {}
  virtual void OnDetached() {}
  virtual void Update(int32_t elapsedMs, float position, float total) {}
};

class Progress : public RemoveLLinks {
public:
  Progress(Progress* previous, ProgressDisplay* display, bool force, int32_t delayMs, int32_t minimumMs);
  ~Progress() override;

  virtual void AddTotal(float amount) { total_ += amount; }
  void SetTotal(float amount) { total_ = amount; }
  virtual void Advance(float amount) { position_ += amount; }
  virtual void Refresh();
  virtual void RefreshIfDue();
  virtual void Reset();
  virtual void Draw();
  virtual void Finish();
  virtual void SetPosition(float value) { position_ = value; }
  virtual void SetRemaining(float value) { position_ = total_ - value; }
  virtual bool IsVisible() const;
  virtual void KeepScreen() { clearFrames_ = false; }

  float Total() const { return total_; }
  float Position() const { return position_; }
  bool Shown() const { return shown_; }
  void SetTitle(const RStringCT& title) { title_ = title; }
  const RStringCT& Title() const { return title_; }
  // Refreshes that drew (Refresh calls), for tests and statistics.
  uint32_t RefreshCount() const { return refreshes_; }
  // The refresh interval for the current lag: 50 ms when the drawn fraction is more than 1 %
  // of the total off the position, else 100 ms.
  int32_t RefreshInterval() const;

private:
  bool EngineDraws() const;

  LLink<Progress> previous_;
  float total_ = 0;
  float position_ = 0;
  float drawnFraction_ = 0;
  int32_t firstDrawTime_ = 0;
  int32_t minimumEndTime_ = 0;
  RStringCT title_;
  RStringCT secondText_;
  Ref<ProgressDisplay> display_;
  int32_t lastRefresh_ = 0;
  int32_t startTime_ = 0;
  uint32_t refreshes_ = 0;
  bool clearFrames_ = true;
  bool shown_ = false;
};

// A counted handle of a progress; empty without an engine.
using ProgressHandle = Ref<Progress>;

// Starts a progress and makes it current (see the class comment).
ProgressHandle ProgressStart(bool keepScreen, ProgressDisplay* display, bool force, int32_t delayMs,
                             int32_t minimumMs);
// RefreshIfDue of the current progress, when there is one.
void ProgressRefresh();
// Finishes the progress and releases the handle.
void FinishProgress(ProgressHandle& handle);
// The current progress (null when none).
Progress* CurrentProgress();
