#pragma once

// FrameTimeGraph: the last 64 frame times the frame-time graph shows, and the scale its bars
// are drawn to: the shortest recent frame, where older frames count a little longer the
// further back they lie, so that a short frame long ago does not hold the scale down.
//
// Main thread only.

class FrameTimeGraph {
public:
  static constexpr int kMaxTimes = 64;
  // Appends a frame time (seconds); the oldest goes when 64 are stored.
  void Add(float seconds);
  int Count() const { return count_; }
  // The stored times, oldest first.
  const float* Times() const { return times_; }
  float Scale() const;

private:
  float times_[kMaxTimes] = {};
  int count_ = 0;
};

// The scale of up to 64 frame times (newest last; more than 64: the newest 64 count): the
// minimum of the newest half (at most 32) and of each older time times b, where b starts at 1
// and grows by 1.003 per step back. 3.4028235e38 without times.
float FrameTimeGraphScale(const float* times, int count);
