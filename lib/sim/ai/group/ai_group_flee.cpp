// The group's flight: whether an enemy it cannot fight has found it, and where it runs to.

#include <cmath>
#include <cfloat>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/command/ai_command_fire.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/ai_target_info.hpp"
#include "sim/armed/entity_ai.hpp"

namespace {
// Borrowed, never deleted here. While it is null, draws come from GRandGen.
RandomGenerator* gFleeRandom = nullptr;
RandomGenerator& FleeRandom() { return gFleeRandom ? *gFleeRandom : GRandGen; }
}  // namespace

// Returns the generator that was set before, so a caller can put it back afterwards. Passing null
// goes back to GRandGen. The generator must outlive its use here.
RandomGenerator* SetFleeRandom(RandomGenerator* generator) {
  RandomGenerator* old = gFleeRandom;
  gFleeRandom = generator;
  return old;
}

// True as soon as one living unit other than `except` can fire at the target. Empty slots are
// skipped, and a group with no unit that qualifies yields false.
bool AIGroup::CanEngage(const TargetNormal& target, const AIBrain* except) const {
  for (int i = 0; i < slots_.Size(); i++) {
    const AIBrain* unit = slots_[i].unit.GetRef();
    if (!unit || unit == except || !unit->IsAlive()) continue;
    const Entity* entity = nullptr;
    // A passenger in cargo is judged by his own person, a vehicle's commander by the vehicle. Any
    // other unit leaves entity null, so the cast below gives null and he does not count.
    if (unit->GetVehicle() != unit->GetPerson() && unit->GetPlanningState() == AIBrain::kPlanCargo) {
      entity = unit->GetPerson();
    } else if (unit->IsVehicleCommander()) {
      entity = unit->GetVehicle();
    }
    const auto* ai = dynamic_cast<const EntityAI*>(entity);
    if (ai && GCommandFireServices().CanFireAt(*ai, target, 30.0f)) return true;
  }
  return false;
}

// Two passes over the same target list: the first looks for a reason to stay, the second for the
// enemy that triggers flight. Without a center or leader, or with courage of 1 or more, the group
// never flees.
bool AIGroup::ShouldFlee() const {
  if (!center_ || !GetLeader() || courage_ >= 1.0f) return false;
  // An enemy the group already hurts: no flight.
  for (int i = 0; i < targets_.Count(0); i++) {
    const TargetNormal* t = targets_.Get(0, i);
    if (!t || t->destroyed || !t->isKnown || !t->GetObject()) continue;
    // The scan ends at the first known target that is not an enemy, so the result depends on the
    // order of the list.
    if (!center_->IsEnemy(t->side)) break;
    if (t->damagePerMinute > 0.0f) return false;
  }
  constexpr float kRecentlySeen = 60.0f;
  for (int i = 0; i < targets_.Count(0); i++) {
    const TargetNormal* t = targets_.Get(0, i);
    if (!t || t->destroyed || t->vanished || !t->isKnown || !t->GetObject()) continue;
    if (now - t->lastSeen > kRecentlySeen) continue;
    if (!center_->IsEnemy(t->side) || t->damagePerMinute > 0.0f) return false;
    // The first enemy that found the group decides.
    if (t->hasDisclosedUs) return !CanEngage(*t);
  }
  return false;
}

// Every candidate gets a score of danger plus a tenth of its distance, times a weight, and the
// lowest score wins. Without a leader's vehicle the result is the zero vector.
Vector3 AIGroup::FindFleePosition(bool& supplyPoint) const {
  supplyPoint = false;
  const AIBrain* leader = GetLeader();
  const Entity* leaderVehicle = leader ? leader->GetVehicle() : nullptr;
  if (!leaderVehicle) {
    LogMessage("%s", "Flee with no leader");
    return Vector3(0.0f, 0.0f, 0.0f);
  }
  const Vector3 from = leaderVehicle->Position();
  auto danger = [&](const Vector3& at) { return center_ ? center_->GetThreatAt(at) : 0.0f; };
  auto ground = [&](const Vector3& a, const Vector3& b) { return std::sqrt((a - b).SquareSizeXZ()); };
  // The places: home, then three rings of twelve around the leader.
  Vector3 best = waypoints_.Size() > 0 ? waypoints_[0].position : from;
  // Home is weighted 10 against 20 for ring points. With no danger, home 300 away scores 300, so a
  // ring point wins only with a radius below 150.
  float bestScore = (danger(best) + 0.1f * ground(best, from)) * 10.0f;
  for (int ring = 0; ring < 3; ring++) {
    // One draw per ring, shared by its twelve points, which lie 30 degrees apart.
    const float r = FleeRandom().RandomValue() * 200.0f;
    for (int k = 0; k < 12; k++) {
      const float angle = static_cast<float>(k) * 3.14159265f / 6.0f;
      const Vector3 at = from + Vector3(std::sin(angle) * r, 0.0f, std::cos(angle) * r);
      const float score = (danger(at) + 0.1f * r) * 20.0f;
      if (score < bestScore) {
        bestScore = score;
        best = at;
      }
    }
  }
  // A friendly supplier that can help wins only when it is strictly better.
  for (int i = 0; center_ && i < center_->TargetCount(); i++) {
    const AITargetInfo* info = center_->GetTarget(i);
    const auto* supplier = info ? dynamic_cast<const EntityAI*>(info->GetObject()) : nullptr;
    if (!supplier || info->destroyed || supplier->IsDead() || !supplier->GetSupply()) continue;
    if (info->side != TCivilian && !center_->IsFriendly(info->side)) continue;
    const AIBrain* commander = supplier->CommanderUnit();
    // A supplier commanded from this very group is no place to run to.
    if (commander && commander->GetGroup() == this) continue;
    const auto* type = dynamic_cast<const EntityAIType*>(supplier->GetEntityType());
    if (!type) continue;
    // A lower weight attracts more. With no danger at distance 200, a repair vehicle with cargo
    // scores 10, an empty one 200. The first matching kind sets the weight.
    float w = 0.0f;
    if (type->_attendant || type->_engineer) w = 0.4f;
    else if (type->_transportRepair > 0.0f) w = supplier->GetRepairCargo() > 0.0f ? 0.5f : 10.0f;
    else if (type->_transportAmmo > 0.0f) w = supplier->GetAmmoCargo() > 0.0f ? 1.0f / 1.1f : 10.0f;
    else if (type->_transportMaxMagazines >= 1) w = 1.0f / 1.1f;
    else if (type->_transportFuel > 0.0f) w = supplier->GetFuelCargo() > 0.0f ? 1.6666666f : 10.0f;
    else continue;
    const float score = (danger(supplier->Position()) + 0.1f * ground(supplier->Position(), from)) * w;
    if (score < bestScore) {
      bestScore = score;
      best = supplier->Position();
      supplyPoint = true;
    }
  }
  return best;
}
