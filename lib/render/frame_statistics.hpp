#pragma once

// FrameStatistics: the renderer's per-frame counters of time spent in the phases of a frame.
// Least form: each counter knows how often it was closed and the order of its last close among
// all counters (a stamp that grows with every close), so the order of the frame's phases can
// be read back. The render front grows it into the timed statistics its debug display shows.
//
// Main thread only.

#include <cstdint>

class FrameStatistics {
public:
  static constexpr int kCounters = 8;

  // Ends the measurement of counter `index` (0..kCounters-1; other values are ignored).
  void Close(int index) {
    if (index < 0 || index >= kCounters) return;
    closes_[index]++;
    stamps_[index] = ++sequence_;
  }
  int32_t CloseCount(int index) const { return index >= 0 && index < kCounters ? closes_[index] : 0; }
  // The stamp of the counter's last close, 0 when it was never closed.
  uint32_t LastCloseStamp(int index) const { return index >= 0 && index < kCounters ? stamps_[index] : 0; }

private:
  int32_t closes_[kCounters] = {};
  uint32_t stamps_[kCounters] = {};
  uint32_t sequence_ = 0;
};

// The renderer's one statistics object.
inline FrameStatistics& GFrameStatistics() {
  static FrameStatistics statistics;
  return statistics;
}
