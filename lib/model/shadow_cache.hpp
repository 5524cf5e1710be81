#pragma once

// ShadowCache: the scene's cache of shadow geometry, kept across frames and aged by one step a
// frame. Least form: no shadow geometry is built into it yet, so it only keeps its frame count
// and how often it was emptied; the shadow code grows it.
//
// Main thread.

#include <cstdint>

class ShadowCache {
public:
  // The cache moves on to a new frame (the scene's lighting step at the start of the frame).
  void NewFrame() { frame_++; }
  // Everything cached is dropped (the scene's shadow reset).
  void Clear() { clears_++; }
  int32_t Frame() const { return frame_; }
  int32_t Clears() const { return clears_; }

private:
  int32_t frame_ = 0;
  int32_t clears_ = 0;
};
