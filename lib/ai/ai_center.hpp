#pragma once

// AICenter: the AI centre of one side. Least form: an empty centre (no groups) with its side and
// centre kind. The AI command structure grows it into the side's planner with groups and units.
//
// Main thread only.

#include <cstdint>

#include "ai/ai_brain.hpp"
#include "core/containers/ref_array.hpp"
#include "core/containers/ref_count.hpp"

class AICenter : public RefCount {
public:
  // kind: 1 single player, 2 intro, 3 multiplayer (0 while a saved state is read).
  AICenter(int side, int kind) : side_(side), kind_(kind) {}
  ~AICenter() override = default;

  int GetSide() const { return side_; }
  int GetKind() const { return kind_; }
  // Prepares the centre for a multiplayer game.
  void InitMultiplayer() { multiplayer_ = true; }
  bool IsMultiplayer() const { return multiplayer_; }
  // One think step of the side; the empty centre has nothing to think about.
  virtual void Think() {}

  // The side's units. Least form: a flat list (the groups of the full centre hold them).
  void AddUnit(AIBrain* unit) { units_.Add(Ref<AIBrain>(unit)); }
  int UnitCount() const { return units_.Size(); }
  AIBrain* GetUnit(int i) const { return units_[i].GetRef(); }

private:
  RefArray<AIBrain> units_;
  int32_t side_;
  int32_t kind_;
  bool multiplayer_ = false;
};
