#pragma once

// The time globals of the world step: the game time (advanced by the simulated step, saved as
// "GlobTime"), the interface time (advanced by the real step in every frame), the interface
// frame count and the frame number. Both times are signed 32-bit milliseconds that saturate:
// a sum never passes 2147483647 nor falls below -2147483647.
//
// Main thread only.

#include <cstdint>

struct WorldTimes {
  int32_t gameTime = 0;
  int32_t uiTime = 0;
  int32_t uiFrameCount = 0;
  int32_t frameNumber = 0;
};

extern WorldTimes GWorldTimes;

// `time` + round(seconds x 1000), saturated.
int32_t AddSaturated(int32_t time, float seconds);
