#pragma once

// An in-process client's frames at a fixed step of the program's clock: each frame takes
// `frameMs` of it, the groups' think counts as taking no time (so every group thinks in every
// frame), and after `warmUpFrames` of them the world's random stream restarts from `seed`. With
// the frames' real lengths a loaded machine took steps several times as long, and what a test
// pictures after so many frames had moved on that much further. The world's state from before
// (run in real time) still differs from run to run. The program's clock and the think clock
// come back when it is destroyed.
//
// Header-only, as the stepped clock is.

#include <cstdint>

#include "core/math/random_generator.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "tests/support/in_process_client.hpp"
#include "tests/support/stepped_clock.hpp"

namespace test_support {

class FixedFrames {
public:
  FixedFrames(InProcessClient& client, uint32_t frameMs, uint32_t seed, int warmUpFrames)
      : client_(client), frameMs_(frameMs), thinkClock_(AIGroup::SetThinkClock(nullptr)) {
    // The engine's frame time is the mean of its last three frames: those come first.
    Step(warmUpFrames);
    GRandGen.SetSeed(seed);
  }
  ~FixedFrames() { AIGroup::SetThinkClock(thinkClock_); }
  FixedFrames(const FixedFrames&) = delete;
  FixedFrames& operator=(const FixedFrames&) = delete;

  // The time of the next frame: called once before each frame the test steps by other means.
  void NextFrame() { clock_.Advance(frameMs_); }
  void Step(int frames) {
    for (int i = 0; i < frames; i++) {
      NextFrame();
      client_.Step(1);
    }
  }
  // Steps frames until `reached` holds, at most `mostFrames` of them; whether it holds.
  template <class Condition>
  bool StepUntil(Condition reached, int mostFrames) {
    for (int i = 0; i < mostFrames; i++) {
      if (reached()) return true;
      Step(1);
    }
    return reached();
  }

private:
  InProcessClient& client_;
  uint32_t frameMs_;
  SteppedClock clock_;
  AIGroup::ThinkClock thinkClock_;
};

}  // namespace test_support
