#pragma once

// The timers of the loading stages: a display timer (a window of interface ticks with two
// values and a flag that the stage's display keeps) and the loading-stage record, which hands
// the seconds spent in a stage to that stage's loading-progress display until the display is
// set. Ticks are the millisecond tick count; they wrap, so differences are taken unsigned.
//
// Main thread only.

#include <cmath>
#include <cstdint>

struct DisplayTimer {
  uint32_t startTick = 0;
  uint32_t endTick = 0;
  int32_t value1 = 0;
  int32_t value2 = 0;
  bool flag = false;

  DisplayTimer() = default;
  // The window starts at `start` and lasts `duration` seconds; a negative or not-a-number
  // duration gives an empty window.
  DisplayTimer(uint32_t start, float duration, bool flag) : startTick(start), endTick(start), flag(flag) {
    if (duration > 0.0f) endTick = start + static_cast<uint32_t>(std::lrint(std::fmin(duration, 4.0e6f) * 1000.0f));
  }
};

class LoadingStageTimer {
public:
  static constexpr int kStages = 8;

  explicit LoadingStageTimer(uint32_t startTick) : startTick_(startTick) {}

  uint32_t StartTick() const { return startTick_; }
  // The stage's display is set: it reports no more.
  void SetDisplay(int stage) {
    if (stage >= 0 && stage < kStages) displaySet_ |= 1u << stage;
  }
  bool IsDisplaySet(int stage) const { return stage >= 0 && stage < kStages && (displaySet_ >> stage & 1u) != 0; }
  // Hands report(stage, seconds since the start tick) to a stage below kStages whose display is
  // not set; answers whether it reported.
  template <class ReportFunction>
  bool Report(int stage, uint32_t now, ReportFunction&& report) const {
    if (stage < 0 || stage >= kStages || IsDisplaySet(stage)) return false;
    report(stage, static_cast<float>(now - startTick_) * 0.001f);
    return true;
  }

private:
  uint32_t startTick_;
  uint32_t displaySet_ = 0;
};
