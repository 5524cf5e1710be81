/*
 * Frame times stay oldest first in a flat array, which the scale walks backwards from the newest.
 */
#include "app/diagnostics/frame_time_graph.hpp"

#include <algorithm>
#include <cfloat>

namespace {
// How much longer an older frame counts per step back.
constexpr float kAgeFactor = 1.003f;
}  // namespace

void FrameTimeGraph::Add(float seconds) {
  if (count_ == kMaxTimes) {
    // Shifting left by one keeps the order; the ranges overlap, which a forward copy allows.
    std::copy(times_ + 1, times_ + kMaxTimes, times_);
    count_--;
  }
  times_[count_++] = seconds;
}

float FrameTimeGraph::Scale() const { return FrameTimeGraphScale(times_, count_); }

float FrameTimeGraphScale(const float* times, int count) {
  if (count > FrameTimeGraph::kMaxTimes) {
    times += count - FrameTimeGraph::kMaxTimes;
    count = FrameTimeGraph::kMaxTimes;
  }
  float scale = FLT_MAX;
  int i = count - 1;
  // With 5 times, indices 4 and 3 count unweighted, and i continues at 2.
  for (const int newest = count / 2; i >= count - newest; i--) scale = std::min(scale, times[i]);
  float b = 1.0f;
  for (; i >= 0; i--) {
    scale = std::min(scale, times[i] * b);
    b *= kAgeFactor;
  }
  return scale;
}
