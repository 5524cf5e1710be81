#pragma once

// AIBrain: the AI unit that drives one person. Least form: its life state and whether a player
// (local or remote) controls it, which the mission-end check asks. The AI units subsystem grows
// it into the unit with its targets, orders and sensing.
//
// Main thread only.

#include <cstdint>

#include "core/containers/ref_count.hpp"

class AIBrain : public RefCount {
public:
  // Life states; the mission-end check treats kLifeDead as the unit's death.
  static constexpr int kLifeAlive = 0;
  static constexpr int kLifeDead = 1;

  int GetLifeState() const { return lifeState_; }
  void SetLifeState(int state) { lifeState_ = state; }
  // True when a player, on this machine or another, controls the unit.
  bool IsAnyPlayer() const { return anyPlayer_; }
  void SetAnyPlayer(bool player) { anyPlayer_ = player; }

private:
  int32_t lifeState_ = kLifeAlive;
  bool anyPlayer_ = false;
};
