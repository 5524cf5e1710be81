#pragma once

// AIGroup: one group of a side's AI centre. Least form: the unit slots, the back link to the
// centre, the time the group last thought and the urgency of its kind, which the world's group
// thinking reads. The AI command structure grows it into the group with its subgroups,
// waypoints and radio.
//
// Main thread only.

#include <algorithm>
#include <cstdint>

#include "ai/ai_brain.hpp"
#include "ai/target_normal.hpp"
#include "core/containers/ref_array.hpp"
#include "config/archive/param_archive.hpp"
#include "core/containers/ref_count.hpp"

class AICenter;
class AISubgroup;

// One waypoint of a group: where it leads.
struct GroupWaypoint {
  Vector3 position{0.0f, 0.0f, 0.0f};
  LSError Serialize(ParamArchive& ar) { return ar.SerializeVector3("position", position, 1); }
};

// Vehicles hold the group they belong to by LLink, which reads null once the group is gone.
class AIGroup : public RemoveLLinks, public SerializeClass {
public:
  // The urgency factor of the plain group kind, per second since the group last thought.
  static constexpr float kDefaultUrgencyFactor = 1.0f;

  AIGroup();
  // The units that outlive the group (their persons hold them) lose their group link.
  ~AIGroup() override;

  // The group's id among the groups of its centre (1 on), which knowledges record as having
  // seen them.
  int GetId() const { return id_; }
  void SetId(int id) { id_ = id; }

  AICenter* GetCenter() const { return center_; }
  void SetCenter(AICenter* center) { center_ = center; }

  // The unit slots; a slot may be empty (null) once its unit is gone.
  int UnitSlotCount() const { return units_.Size(); }
  AIBrain* GetUnit(int slot) const { return units_[slot].GetRef(); }
  // Appends a slot for the unit and makes this its group; the slot index.
  int AddUnit(AIBrain* unit) {
    if (unit) unit->SetGroup(this);
    return units_.Add(Ref<AIBrain>(unit));
  }

  // The number of slots whose unit is alive.
  int CountAliveUnits() const;

  // The group's leader (null once it is gone).
  AIBrain* GetLeader() const { return leader_.GetLink(); }
  void SetLeader(AIBrain* leader) { leader_ = leader; }
  // Combat state 0..4 (4: engaged) and the second state 0..4 of the group's behaviour.
  int GetCombatState() const { return combatState_; }
  void SetCombatState(int state) { combatState_ = state; }
  int GetSecondState() const { return secondState_; }
  void SetSecondState(int state) { secondState_ = state; }
  // A flagged group does not react to threats.
  bool IsFlagged() const { return flagged_; }
  void SetFlagged(bool on) { flagged_ = on; }
  Time GetLastReactionTime() const { return lastReaction_; }
  // The time the group's units may open fire at the latest (the units' fire-delay caps lower
  // it).
  Time GetFireTime() const { return fireTime_; }
  void SetFireTime(Time t) { fireTime_ = t; }

  // The group's reaction to a threat of a kind (1, 2, 4 and 7 are fire the group takes) that a
  // unit (or, for a player's group, the first of the list that is no player) reports: the group
  // goes to combat and the unit reports being under fire on the group's channel; passengers who
  // are women are ordered back in; a group in a second state takes its transition for input 2
  // and sends it to its units.
  void ReactToThreat(int kind, AIBrain* unit, const AutoArray<AIBrain*>& units);
  // The group's radio and behaviour, which the command structure and the radio give: an
  // under-fire report of a unit on the group's channel, the behaviour transition of an input
  // and its sending to all units. The group without them counts them.
  virtual void ReportUnderFire(AIBrain* unit) {
    underFireReports_++;
    lastUnderFire_ = unit;
  }
  virtual void TakeTransition(int input) { transitions_++; }
  virtual void SendTransitionToUnits(int input) { unitTransitions_++; }
  int UnderFireReports() const { return underFireReports_; }
  AIBrain* LastUnderFireUnit() const { return lastUnderFire_.GetLink(); }
  int Transitions() const { return transitions_; }
  int UnitTransitions() const { return unitTransitions_; }

  // What the group knows of other objects.
  TargetList& GetTargets() { return targets_; }
  const TargetList& GetTargets() const { return targets_; }
  // Whether the group knows the entity well: a knowledge of it that is known and whose delay
  // has passed.
  bool KnowsWell(const Entity* entity) const;

  // One sensing pass: the group gets a knowledge of each candidate it knows nothing of yet (its
  // own vehicles among them), then every living unit of the group with an AI vehicle senses
  // each knowledge: the one of its own vehicle is exact, the others within the sensing range
  // are updated from what the unit sees and hears of them.
  void SenseTargets(const AutoArray<EntityAI*>& candidates, float age);
  // The sensing side of one unit of the group: its vehicle, the group's target list and the
  // centre's side standing; null vehicle when the unit has none that is an AI entity.
  void MakeSensorContext(AIBrain& unit, SensorContext& context);

  // How much of the group is turned against the knowledge: over the units that command their
  // vehicle and are assigned this target, the sum of their vehicles' values against the
  // knowledge's type class at their squared distance to it.
  float TargetExposure(const TargetNormal& target) const;
  // How dangerous the knowledge is to the group: its type's cost, plus, when the target can
  // fire, the largest threat factor it poses to a vehicle the group commands.
  float TargetThreat(const TargetNormal& target) const;

  // min(1, seconds since the group last thought x the urgency factor of its kind); `now` is
  // the game time in milliseconds.
  float ThinkUrgency(int32_t now) const {
    const float seconds = static_cast<float>(static_cast<int64_t>(now) - lastThinkTime_) * 0.001f;
    return std::min(1.0f, seconds * urgencyFactor_);
  }
  float GetUrgencyFactor() const { return urgencyFactor_; }
  void SetUrgencyFactor(float factor) { urgencyFactor_ = factor; }
  int32_t GetLastThinkTime() const { return lastThinkTime_; }

  // The group thinks within the budget (seconds) at game time `now`. Least form: it notes the
  // time, gives its next waypoint to the main subgroup as a MOVE command once the subgroup has
  // no command, and runs the subgroup's command machine.
  virtual void Think(float budget, int32_t now);

  // The main subgroup: the one that executes the group's commands (never null).
  AISubgroup* GetMainSubgroup() const { return mainSubgroup_.GetRef(); }
  // The waypoints the group moves through, in order, and the next one to give.
  void AddWaypoint(const Vector3& position) { waypoints_.Add(GroupWaypoint{position}); }
  int WaypointCount() const { return waypoints_.Size(); }
  int GetCurrentWaypoint() const { return currentWaypoint_; }

  // The group's state for a mission start: it counts as having thought at time 0.
  virtual void ResetForMission() { lastThinkTime_ = 0; }

  // The group's save archive. Least form: its id ("id"), its waypoints ("waypoints"), the next
  // one ("currentWaypoint") and its main subgroup ("MainSubgroup").
  LSError Serialize(ParamArchive& ar) override;

private:
  RefArray<AIBrain> units_;
  Ref<AISubgroup> mainSubgroup_;
  AutoArray<GroupWaypoint> waypoints_;
  int32_t currentWaypoint_ = 0;
  TargetList targets_;
  LLink<AIBrain> leader_;
  int32_t combatState_ = 0;
  int32_t secondState_ = 0;
  bool flagged_ = false;
  Time lastReaction_;
  Time fireTime_{Time::kMax};
  int32_t underFireReports_ = 0;
  LLink<AIBrain> lastUnderFire_;
  int32_t transitions_ = 0;
  int32_t unitTransitions_ = 0;
  AICenter* center_ = nullptr;
  int32_t id_ = 0;
  int32_t lastThinkTime_ = 0;
  float urgencyFactor_ = kDefaultUrgencyFactor;
};
