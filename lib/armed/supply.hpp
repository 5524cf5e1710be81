#pragma once

// Supply: what an armed entity carries for others (fuel, repair and ammunition points). Made with
// the entity when its type carries supplies (EntityAIType::IsSupplier); filled with the type's
// amounts when asked.
//
// The supplier serves one entity at a time with one action ("Supplying" and its action), step
// by step: repair takes at most 0.1 x the served entity's cost a second, refuelling at most 0.1
// x its fuel capacity a second. A reservation ("Alloc") lapses when the reserved entity is more
// than 30 m away (a player's) or 100 m (anyone else's).
// Units that the AI sends to the supplier wait in its queue (not saved: the command machines
// that queued them queue them again).
//
// Main thread only.

#include <vector>

#include "armed/ui_actions.hpp"
#include "core/containers/llink.hpp"
#include "core/containers/ref_count.hpp"
#include "core/containers/soft_link.hpp"
#include "entity/object.hpp"

class AIBrain;
class EntityAI;
class EntityAIType;

class Supply : public RefCount {
public:
  Supply(const EntityAIType& type, bool fill);
  ~Supply() override;

  float fuel = 0.0f;
  float repair = 0.0f;
  float ammo = 0.0f;
  // Set in a step in which the player's vehicle was refuelled by itself.
  bool wasSupplyingPlayer = false;

  static constexpr float kRepairRate = 0.1f;
  static constexpr float kRefuelRate = 0.1f;
  static constexpr float kRearmRate = 0.05f;
  static constexpr float kPlayerReserveDistance = 30.0f;
  static constexpr float kReserveDistance = 100.0f;
  static constexpr float kLeaveSpeed = 2.0f;
  // An engineer's repair leaves no hit point worse than this.
  static constexpr float kRepairVehicleLimit = 0.6f;
  static constexpr float kRepairResidue = 1e-5f;

  // The entity served now and the action being carried out (none when idle).
  EntityAI* GetSupplying() const;
  const Action* GetAction() const { return action_.GetRef(); }
  void SetSupplying(EntityAI* target, Action* action);
  // The entity the supplier is reserved for (none: anyone).
  EntityAI* GetReserved() const;
  void Reserve(EntityAI* entity) { alloc_ = AsObject(entity); }
  // The queue of units waiting to be served: a unit is added only while the supplier's
  // commander lives, once; removing the unit of the reserved vehicle gives the reservation back.
  void AddWaiting(EntityAI& supplier, AIBrain* unit);
  void RemoveWaiting(AIBrain* unit);
  int WaitingCount() const;
  AIBrain* GetWaiting(int i) const;
  // Whether the unit's entity is near enough to be served: not the supplier itself, and, with
  // `checkDistance`, within 40 m of the supply point and no farther than 1.2 x its radius +
  // the type's supplyRadius + 1.
  static bool IsInRange(const EntityAI& supplier, const EntityAI& unit, bool checkDistance);
  // The supplier's world supply point.
  static Vector3 SupplyPoint(const EntityAI& supplier);
  // Appends Repair, Refuel and Rearm for the unit's vehicle when it is in range, the cargo is
  // not empty and the vehicle needs it.
  void GetActions(EntityAI& supplier, AIBrain* unit, UIActions& actions, bool checkDistance);
  // One step of dt seconds of the current action.
  void Simulate(EntityAI& supplier, float dt);

private:
  static Object* AsObject(EntityAI* entity);
  void EndService();
  SoftLink<Object> supplying_;
  SoftLink<Object> alloc_;
  Ref<Action> action_;
  std::vector<LLink<AIBrain>> waiting_;
};
