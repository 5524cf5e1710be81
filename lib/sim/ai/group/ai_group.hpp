#pragma once

// AIGroup: one group of a side's AI centre. Least form: the unit slots, the back link to the
// centre, the time the group last thought and the urgency of its kind, which the world's group
// thinking reads. The AI command structure grows it into the group with its subgroups,
// waypoints and radio.
//
// Main thread only.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "core/containers/ref_array.hpp"
#include "core/containers/ref_count.hpp"
#include "mission/arcade_template.hpp"
#include "sim/ai/ai_base.hpp"
#include "sim/ai/group/ai_group_mission.hpp"
#include "sim/ai/group/group_markers.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/radio/radio_channel.hpp"

class AICenter;
class Transport;
class SensorList;
class AISubgroup;
class AIUnit;
class Command;
class Script;
class AITargetInfo;
class GameVarSpace;

// One waypoint of a group: the mission's waypoint record; a waypoint made from a position alone
// is a MOVE there.
struct GroupWaypoint : public WaypointInfo {
  GroupWaypoint() = default;
  GroupWaypoint(const Vector3& at, const AutoArray<int>& syncs) {
    position = at;
    synchronizations = syncs;
    type = ACMOVE;
  }
  // From a template waypoint: its id among the group's waypoints is given afterwards.
  explicit GroupWaypoint(const WaypointInfo& info) : WaypointInfo(info) {}
  // The group's own copies keep their id.
  GroupWaypoint(const GroupWaypoint& src) : WaypointInfo(src) { idWP = src.idWP; }
  GroupWaypoint& operator=(const GroupWaypoint& src) = default;
  LSError Serialize(ParamArchive& ar) { return WaypointInfo::Serialize(ar); }
};

// Vehicles hold the group they belong to by LLink, which reads null once the group is gone.
class AIGroup : public AI, public SerializeClass {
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

  // ---- Unit slots. The unit with id n lives in slot n - 1; a slot may be empty.
  int UnitSlotCount() const { return slots_.Size(); }
  // The unit of a slot; null for an empty slot or an index outside the slots.
  AIBrain* GetUnit(int slot) const {
    return slot >= 0 && slot < slots_.Size() ? slots_[slot].unit.GetRef() : nullptr;
  }
  // The number of slots that hold a unit.
  int UnitsCount() const;
  // Puts the unit into a slot and makes this its group; a unit that already has an id keeps
  // it, else a requested id above 0 takes slot id - 1 (its occupant moves to the first empty
  // slot, with its reports, and is renumbered), else the first empty slot. The unit then
  // joins the main subgroup. Returns the slot, or -1 when the unit's id names a slot of
  // another unit ("Unit ID mismatch"; nothing changes). A null unit appends an empty slot.
  int AddUnit(AIBrain* unit, int id = 0);
  // Empties the unit's slot and takes it out of its subgroup; the centre elects a new leader
  // when the unit led, and a group left without units has none.
  void RemoveUnit(AIBrain* unit);

  // The number of slots whose unit is alive.
  int CountAliveUnits() const;

  // ---- Leaders.
  AIBrain* GetLeader() const { return leader_.GetLink(); }
  // Sets the leader link alone (mission loading and tests).
  void SetLeader(AIBrain* leader) { leader_ = leader; }
  // Makes the unit the leader; its subgroup then elects its own leader anew, and a player
  // leader's subgroup and the main subgroup drop their pending commands.
  void SelectLeader(AIBrain* unit);
  // The best leader among the slots' units with a person, `except` aside: conscious before
  // unconscious, able before incapacitated, then the higher rank, then strictly higher
  // experience (earlier slots win ties). Null when there is none.
  AIBrain* FindBestLeader(const AIBrain* except) const;
  // The leader who fell unconscious and handed over; he takes the lead again once he is ALIVE
  // (saved as "UnconsciousLeader").
  AIBrain* GetUnconsciousLeader() const { return unconsciousLeader_.GetLink(); }
  void SetUnconsciousLeader(AIBrain* unit) { unconsciousLeader_ = unit; }
  // True when a player (of this machine or another) leads the group.
  bool IsPlayerLed() const;
  // True when a player on another machine controls one of the units.
  bool IsAnyUnitRemotePlayer() const;

  // ---- Vehicles the group owns, sorted by their type's cost, highest first (a vehicle of
  // equal cost goes before the listed one). A transport added links back to the group, until
  // it is removed.
  void AddVehicle(EntityAI* vehicle);
  void RemoveVehicle(EntityAI* vehicle);
  int VehicleCount() const { return vehicles_.Size(); }
  EntityAI* GetVehicle(int i) const { return vehicles_[i].GetRef(); }
  // The vehicle is being abandoned (its crew bails out): every unit of the group assigned to it
  // loses that assignment and its seat there, so no order sends him back in. The vehicle stays
  // the group's.
  void LeaveVehicle(Transport* vehicle);

  // ---- Reports of the units (the unit must be of this group; others read as NORMAL).
  enum ReportState { kReportNormal = 0, kReportLow = 1, kReportCritical = 2 };
  // Records an answer of the unit: the critical and low states of health, damage, fuel and
  // ammunition.
  void ReceiveUnitAnswer(AIBrain* unit, int answer);
  // Health and damage back to NORMAL, not down, no report due (ammunition and fuel stay).
  void ClearReports(AIBrain* unit);
  // 1 health critical, 2 damage critical, 3 ammunition critical, 4 fuel critical, else 0.
  int GetProblem(const AIBrain* unit) const;
  int GetHealthState(const AIBrain* unit) const { return SlotField(unit, &GroupUnitSlot::health); }
  int GetDammageState(const AIBrain* unit) const { return SlotField(unit, &GroupUnitSlot::dammage); }
  int GetFuelState(const AIBrain* unit) const { return SlotField(unit, &GroupUnitSlot::fuel); }
  int GetAmmoState(const AIBrain* unit) const { return SlotField(unit, &GroupUnitSlot::ammo); }
  void SetHealthState(AIBrain* unit, int state) { SetSlotField(unit, &GroupUnitSlot::health, state); }
  void SetDammageState(AIBrain* unit, int state) { SetSlotField(unit, &GroupUnitSlot::dammage, state); }
  void SetFuelState(AIBrain* unit, int state) { SetSlotField(unit, &GroupUnitSlot::fuel, state); }
  void SetAmmoState(AIBrain* unit, int state) { SetSlotField(unit, &GroupUnitSlot::ammo, state); }
  bool IsDown(const AIBrain* unit) const;
  void SetDown(AIBrain* unit, bool down);
  Time GetReportTime(const AIBrain* unit) const;
  // Moves the report time earlier only, and only while the unit is not down.
  void SetReportTime(AIBrain* unit, Time time);
  // Losses: "UNIT KILLED" from the reporter about the unit, unless one about it waits already;
  // a unit already down and dead leaves its subgroup at once.
  void ReportUnitKilled(AIBrain* reporter, AIBrain* unit);
  // A unit whose report time has passed: the first alive AI unit in slot order (else the first
  // alive one) reports it killed; without anybody to report, a dead unit leaves its subgroup.
  // Nothing for a unit that is alive.
  void ReportUnitLost(AIBrain* unit);
  // The expensive think's check for missing units: a dead leader's report falls due within 30 s;
  // under a living AI leader a dead unit's report falls due within 30 s, and every unit whose
  // report time has passed is reported lost.
  void CheckMissingUnits();

  // The group's report to its centre: a mission that succeeded (512, 514) or failed (513,
  // 515) gives the leader the experience the experience table sets for it.
  void SendAnswer(int answer);

  // A group without units leaves its centre; one with units stays.
  void DestroyObject();
  void RemoveFromCenter();

  // Consistency check of a group with units; each problem is logged after the group's header
  // line. The one repair: a slot whose unit carries another id is emptied.
  bool AssertValid();
  // "Group <centre side> <id>" (the group's own name is kept elsewhere).
  RStringCT GetDebugName() const;

  // The second state 0..4 of the group's behaviour.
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
  // goes to combat (its behaviour COMBAT) and the unit reports being under fire on the group's channel; passengers who
  // are women are ordered back in; a group in a second state takes its transition for input 2
  // and sends it to its units.
  void ReactToThreat(int kind, AIBrain* unit, const AutoArray<AIBrain*>& units);
  // The group's radio and behaviour, which the command structure and the radio give: an
  // under-fire report of a unit ("UNDER FIRE" on the group's channel, counted), the behaviour
  // transition of an input and its sending to all units (counted by the group without them).
  virtual void ReportUnderFire(AIBrain* unit);
  // The unit's warnings that it throws a grenade or smoke, on the group's channel.
  void ReportGrenadeThrown(AIBrain* unit);
  void ReportSmokeThrown(AIBrain* unit);
  virtual void TakeTransition(int input) { transitions_++; }
  virtual void SendTransitionToUnits(int input) { unitTransitions_++; }
  int UnderFireReports() const { return underFireReports_; }
  AIBrain* LastUnderFireUnit() const { return lastUnderFire_.GetLink(); }
  int Transitions() const { return transitions_; }
  int UnitTransitions() const { return unitTransitions_; }

  // The group's radio channel (kind 3): its units' and subgroups' reports and its orders. The
  // group's think steps it by the time since the group last thought.
  RadioChannel& GetRadio() { return radio_; }

  // What the group knows of other objects.
  TargetList& GetTargets() { return targets_; }
  const TargetList& GetTargets() const { return targets_; }
  // The remembered target knowledge ("targetKB"): records the group keeps apart from its list;
  // empty unless something stores one.
  RefArray<TargetNormal>& GetTargetKB() { return targetKB_; }
  const RefArray<TargetNormal>& GetTargetKB() const { return targetKB_; }
  // The group's script variables ("Variables"), saved with the group.
  GameVarSpace& GetVars() { return *variables_; }
  // Whether the group knows the entity well: a knowledge of it that is known and whose delay
  // has passed.
  bool KnowsWell(const Entity* entity) const;

  // One sensing pass: the group gets a knowledge of each candidate it knows nothing of yet (its
  // own vehicles among them), then every living unit of the group with an AI vehicle senses
  // each knowledge: the one of its own vehicle is exact, the others within the sensing range
  // are updated from what the unit sees and hears of them. With the world's sensor matrix, the
  // pairs of a unit the matrix observes for are left to it (it senses them when they are due).
  void SenseTargets(const AutoArray<EntityAI*>& candidates, float age, const SensorList* matrix = nullptr);
  // One pair: the unit senses the group's knowledge with its sensing side; the knowledge of the
  // unit's own vehicle is exact. False when the target lies beyond the sensing range (nothing
  // was sensed) or the knowledge has no object.
  bool SenseKnowledge(AIBrain& unit, SensorContext& context, TargetNormal& target, float age);
  // What one unit's sensing does in the pass. A unit on foot, or one another machine runs,
  // senses with its person (kScan). A local unit in a vehicle senses with the vehicle only when
  // the vehicle is an AI entity that still lives and the unit commands it (not as cargo) or it
  // belongs to another group; otherwise the vehicle's own record is refreshed (kOwnRecord),
  // unless its driver is of this group, who keeps it (kNone). So a vehicle senses once, not once
  // for each of its crew. A dead unit senses nothing.
  enum class VehicleSensing { kNone, kScan, kOwnRecord };
  VehicleSensing VehicleSensingOf(const AIBrain& unit) const;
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

  // The group thinks within the budget (seconds) at game time `now`: the leader, flight, the
  // mission step, the subgroups' thinks and, about once a second, the expensive part. True when
  // some subgroup's think asked for more time.
  virtual bool Think(float budget, int32_t now);
  // A re-sort of the target list's first part for the leader at the end of the next think at
  // or after `at`; the target update cancels it (it sorts the whole list).
  void RequestTargetRefresh(Time at) { targetRefreshTime_ = std::min(targetRefreshTime_, at); }
  Time GetTargetRefreshTime() const { return targetRefreshTime_; }

  // ---- Thinking by priority, strength and flight (ai_group_think.cpp).
  // min(1, w x seconds since the group last thought), w by the best (lowest) entity-list class
  // among the vehicles of the units: 2 "Near", 1 "Far", 0.5 "InvisNear", 0.25 "InvisFar",
  // "Default" and without any vehicle. `now` is the game time in milliseconds.
  float GetThinkPriority(int32_t now) const;
  static float ThinkPriorityWeight(int listClass);
  // The clock (seconds) the think measures its own time on; the world installs its think clock.
  // Without one the think counts as taking no time.
  using ThinkClock = double (*)();
  static ThinkClock SetThinkClock(ThinkClock clock);
  static double ThinkClockNow();
  // A group of the LOGIC centre, whose think only steps its mission machine.
  bool IsLogicGroup() const;
  // Sum over the units of sqrt(person's armor x (1 - damage)), plus the same for each vehicle
  // of this group that one of them rides in and does not walk as (each vehicle once).
  float CalculateStrength() const;
  // The same sums without damage, kept as the group's full strength.
  void CalculateMaxStrength();
  float GetMaxStrength() const { return maxStrength_; }
  // courage = the forced courage when it is 0 or more, else the leader's "Courage" ability
  // clamped to [0, 1]; unchanged without a leader.
  void CalculateCourage();
  float GetCourage() const { return courage_; }
  void SetForceCourage(float courage) {
    forceCourage_ = courage;
    CalculateCourage();
  }
  bool IsFleeing() const { return flee_; }
  // Flight: the flag, and with a mission its machine goes to Flee (StartFlee) or back to Turn
  // with the full strength measured anew (StopFlee).
  // StartFlee first looks for the flee position; a place (no supplier) within about 7 m of the
  // leader starts no flight.
  void StartFlee();
  void StopFlee();
  // Whether the group should run: a live enemy seen in the last 60 s that has found the group,
  // that nobody of it can fire at, and on which the group inflicts no damage; never with
  // courage 1.
  bool ShouldFlee() const;
  // Whether a unit (its person when it rides as cargo, else the vehicle it commands) can fire at
  // the target within 30 s.
  // `except` (when given) is left out.
  bool CanEngage(const TargetNormal& target, const AIBrain* except = nullptr) const;
  // Where to run: the safest of the home waypoint and three rings of twelve places up to 200 m
  // around the leader, weighed by the side's threat there and the way; a friendly supplier that
  // can help wins when strictly better (`supplyPoint` then set).
  Vector3 FindFleePosition(bool& supplyPoint) const;
  const Vector3& GetFleePosition() const { return fleePosition_; }
  // The group's own behaviour level (a CombatMode) and the time its last enemy was seen, to
  // which the think relaxes the behaviour: SAFE once 30 s (player leader) or 300 s (AI leader)
  // have passed, AWARE from COMBAT before that.
  int GetCombatModeMinor() const { return combatModeMinor_; }
  // The group's rules of engagement (a Semaphore), the one its units are sent.
  int GetSemaphore() const { return semaphore_; }
  void SetSemaphore(int semaphore) { semaphore_ = semaphore; }
  void SetCombatModeMinor(int mode) { combatModeMinor_ = mode; }
  // Every unit of the group takes the behaviour as its own (AIBrain::SetCombatMode).
  void SetCombatModeMajor(int mode);
  // What a remote group's owner sends of its think: the courage as it stands, the flight flag
  // without its machine changes, the counts of the last target update and whether the group may
  // pick targets.
  float GetForceCourage() const { return forceCourage_; }
  void SetMirroredCourage(float force, float courage) {
    forceCourage_ = force;
    courage_ = courage;
  }
  void SetMirroredFlee(bool flee) { flee_ = flee; }
  int GetEnemiesDetected() const { return enemiesDetected_; }
  int GetUnknownsDetected() const { return unknownsDetected_; }
  void SetDetected(int enemies, int unknowns) {
    enemiesDetected_ = enemies;
    unknownsDetected_ = unknowns;
  }
  bool IsAttackEnabled() const { return attackEnabled_; }
  void SetAttackEnabled(bool enabled) { attackEnabled_ = enabled; }
  Time GetLastEnemyDetected() const { return lastEnemyDetected_; }
  void SetLastEnemyDetected(Time time) { lastEnemyDetected_ = time; }
  // When a unit of the group was last disclosed to an enemy (the relaxation waits 15 s past it).
  void SetDisclosed(Time time) { disclosed_ = time; }
  Time GetDisclosed() const { return disclosed_; }
  // The once-a-second part of the think: the time it last ran and how many times it has.
  Time GetExpensiveThinkTime() const { return expensiveThinkTime_; }
  int ExpensiveThinks() const { return expensiveThinks_; }

  // The main subgroup: the one that executes the group's commands (never null).
  AISubgroup* GetMainSubgroup() const { return mainSubgroup_.GetRef(); }
  // Every subgroup of the group, the main one among them; emptied entries and indices outside
  // the list read null.
  int SubgroupCount() const { return subgroups_.Size(); }
  AISubgroup* GetSubgroup(int i) const { return i >= 0 && i < subgroups_.Size() ? subgroups_[i].GetRef() : nullptr; }
  // Puts the subgroup into the first empty entry (or appends it), makes this its group and
  // gives it the main subgroup's formation direction. A subgroup made here once the group is
  // in a session (it has a network id and is this machine's own) and that has no network id of
  // its own is announced to the peers through the installed announcer.
  void AddSubgroup(AISubgroup* subgroup);
  using SubgroupAnnouncer = void (*)(AISubgroup& subgroup);
  // Installs the subgroup announcer (null: none); the one replaced.
  static SubgroupAnnouncer SetSubgroupAnnouncer(SubgroupAnnouncer announcer);
  // Takes the first entry of the subgroup out (the list shrinks); nothing when it is not there.
  void RemoveSubgroup(AISubgroup* subgroup);
  // Makes one of the group's own subgroups the main one; a subgroup of another group is refused
  // (false). The main subgroup it replaces leaves the list when it holds no unit.
  bool SetMainSubgroup(AISubgroup* subgroup);
  // The waypoints the group moves through, in order, and the next one to give.
  void AddWaypoint(const Vector3& position) { waypoints_.Add(GroupWaypoint{position, {}}); }
  void AddWaypoint(const GroupWaypoint& waypoint) { waypoints_.Add(waypoint); }
  int WaypointCount() const { return waypoints_.Size(); }
  const GroupWaypoint& GetWaypoint(int i) const { return waypoints_[i]; }
  GroupWaypoint& Waypoint(int i) { return waypoints_[i]; }
  // Inserts the waypoint at the index (clamped into 0 .. count); returns where it went. The
  // mission's current waypoint, when it is at or after the index, moves up with its waypoint.
  int InsertWaypoint(int index, const GroupWaypoint& waypoint);
  // Removes the waypoint (an index outside the list removes nothing). The mission keeps going to
  // the waypoint it was going to: an earlier removal lowers the current index; removing the
  // current one makes the mission take up the waypoint that now has its index.
  void DeleteWaypoint(int index);
  // The waypoints become copies of the source's, each with an id of this group's; a group on
  // its mission takes them up from waypoint 1.
  void CopyWaypoints(const AIGroup& source);
  // The mission's current waypoint; without a mission the next one the least think gives.
  int GetCurrentWaypoint() const;

  // ---- The mission machine (ai_group_mission.cpp).
  // Clears the machine and pushes the mission (an action below 1 pushes nothing).
  void AssignMission(const Mission& mission);
  // One step of the machine; a machine that finished is popped.
  void UpdateMission();
  // The running mission and its machine; null without one.
  Mission* GetMission() const { return machine_->GetTop(); }
  FSM* GetMissionFSM() const { return machine_->IsEmpty() ? nullptr : machine_->GetFSM(machine_->Size() - 1); }
  AIGroupMachine& GetMachine() { return *machine_; }
  // Makes the waypoint current and enters Turn for it, the old one's activation run first with
  // `runEffects`. Nothing without a mission, for the current index, or nested deeper than
  // kMaxWaypointSwitchNesting.
  void SetCurrentWaypoint(int index, bool runEffects);
  // Waypoint `index` was inserted or changed: a mission that succeeded, or stands at that
  // waypoint, goes back to Turn.
  void OnWaypointChanged(int index);
  // The waypoints from the template group (waypoint 0 a MOVE at the leader's vehicle, then a
  // copy of each template waypoint), their synchronisations, and an ARCADE mission started.
  void CreateWaypointsFromTemplate(const ArcadeGroupInfo& templateGroup, bool multiplayer, bool parametersSet);
  // The place the waypoint stands for, the first that applies: where the centre last knew the
  // vehicle its "id" names, the static object its "idObject" names (its own place once that is
  // gone), for the current waypoint where the centre knows the mission's target, else its own.
  Vector3 GetWaypointPosition(int index) const;
  // True while the group must wait at the waypoint: its condition is false, or its
  // synchronisations still block (OR: all of them, else any).
  bool IsWaitingForSync(const GroupWaypoint& waypoint, int type) const;
  // Clears (arrived) or sets (not arrived) this group's flag in each synchronisation of the
  // waypoint.
  void SetWaypointSyncFlags(int index, bool arrived);
  // Runs the waypoint's activation statement in a space where `this` is the leader's person and
  // `thisList` the units' persons (nothing for an index past the last waypoint).
  void ApplyWaypointEffects(int index);
  // The next waypoint id; while the counter is 0 every waypoint gets 0.
  int NextWaypointId() { return nextWaypointId_ == 0 ? 0 : nextWaypointId_++; }
  int GetNextWaypointIdCounter() const { return nextWaypointId_; }
  void SetNextWaypointIdCounter(int value) { nextWaypointId_ = value; }
  // Waypoint locks: above 0 the group does not leave its waypoint's Unlock state.
  int GetLocksWP() const { return locksWP_; }
  void SetLocksWP(int locks) { locksWP_ = locks; }
  // False when the leader is the player, the radio is busy, or the main subgroup has a command.
  bool IsReady();

  // ---- Targets (ai_group_targets.cpp).
  // Gives the group's free units targets: each unit's assignment that lapsed, vanished or fell
  // below its state is dropped; then, with an AI leader, the enemies of the first part of the
  // target list are handled in list order (other targets are passed over), each drawing the best free units while its time to
  // destroy exceeds 0.6 x the cheapest unit's attack cost (a target nobody fights yet counts
  // kNeverDestroyed seconds). Each target's units get one "TARGET" order; a unit that must first
  // move and one that need not never share an order, and the first refused ends the pass.
  static constexpr float kNeverDestroyed = 2419200.0f;
  void AssignTargets();
  // "TARGET" to the units: the record, its state, whether they must first move to engage and
  // whether they may fire; `direct` assigns at once without the radio.
  void SendTarget(TargetNormal* target, int state, bool engage, bool fire, const AutoArray<AIBrain*>& units,
                  bool direct);
  // What the group assigned the unit (null outside the group), with its state and validity.
  TargetNormal* GetAssignedTarget(const AIBrain* unit) const;
  int GetAssignedTargetState(const AIBrain* unit) const;
  Time GetAssignValidUntil(const AIBrain* unit) const;
  void SetAssignedTarget(AIBrain* unit, TargetNormal* target, int state, Time validUntil);
  // When the group last sent a target order; the expensive think assigns again 5 s / the
  // leader's "Commanding" after it.
  Time GetLastTargetAssignment() const { return lastTargetAssignment_; }
  void SetLastTargetAssignment(Time time) { lastTargetAssignment_ = time; }
  // "REPORT TARGET" from the reporter about the targets, when the group has more than one unit
  // and the reporter is alive; the centre hears of each known one.
  void ReportTargets(const AutoArray<TargetNormal*>& targets, AIBrain* reporter);
  // "CONTACT" and "CLEAR" on the group's channel.
  void ReportContact(AIBrain* reporter);
  // "OBJ DESTROYED" about the record's object.
  void ReportObjectDestroyed(AIBrain* reporter, TargetNormal& target);
  void ReportClear(AIBrain* reporter);
  // "FIRE STATUS" of an artillery mission from the reporter (0 rounds complete, 1 ammunition
  // critical, 2 cannot execute); a pending one from the same reporter is withdrawn first.
  void ReportArtilleryFireStatus(AIBrain* reporter, int status);
  // "FIRE STATUS" of an ordinary fire order: whether the reporter is ready to fire; a pending
  // fire status from the same reporter is withdrawn first (ai_group_radio_reports.cpp).
  void ReportFireStatus(AIBrain* reporter, bool ready);
  // "NOTIFY": tells the units of a command given them outside the radio. "STATUS": asks the
  // units for their state. Nothing for no units.
  void NotifyCommand(const Command& command, const AutoArray<AIUnit*>& units);
  void ReportStatus(const AutoArray<AIUnit*>& units);
  // The report pass of the target update: every known enemy or unknown target seen in the last
  // 10 s by a local AI unit, moved farther than the report distance since its last report and
  // silent longer than allowed, is reported by that unit (with `initial` the reports are only
  // marked as given).
  void UpdateTargetReports(bool initial);
  // The once-a-second target update: the destroyed records reported, the spotted ones reported
  // (UpdateTargetReports, without `withKnowledge` only marked), the live ones counted, the
  // doubtful ones compared with the side's knowledge, and the three parts of the list weighed
  // and sorted for the leader. True when an enemy or a target of side UNKNOWN counted.
  bool UpdateTargets(bool initial, bool withKnowledge);
  // The first enemy: every unit reacts to it; cargo of a vehicle that unloads in combat is
  // ordered out; the group's own behaviour rises to COMBAT (with "CONTACT" from the leader of
  // more than one unit), and the leader is told when his effective behaviour changed.
  void EnemyDetected(TargetNormal* target);
  // The group's centre for the radio's sentences: the mean of the nearest ⌊0.7 n⌋ + 1 of the n
  // vehicles its units command (by ground distance to the leader), the spread as the largest
  // ground distance of those from it, and a closeness falling from 1 at a spread of 50 m to 0
  // at 150 m. Recomputed once per change (MarkCenterChanged) unless forced.
  void UpdateCenter(bool force);
  void MarkCenterChanged() { centerDirty_ = true; }
  const Vector3& GetGroupCenter() const { return groupCenter_; }
  float GetGroupSpread() const { return groupSpread_; }
  float GetGroupCloseness() const { return groupCloseness_; }
  float GetNearestEnemyDist2() const { return nearestEnemyDist2_; }
  Time GetCheckCenterDBase() const { return checkCenterDBase_; }
  void SetCheckCenterDBase(Time time) { checkCenterDBase_ = time; }

  // ---- Orders (ai_group_orders.cpp). A leader may give orders while he is alive.
  bool LeaderMayGiveOrders() const;
  // The order to the main subgroup: handed over at once when the group has one unit or the
  // leader is in the main subgroup (radioed too unless that subgroup's leader already stands
  // within kNoRadioDistance of the destination); else a "COMMAND" on the group's channel, or
  // on the centre's command channel with `viaCentre`.
  static constexpr float kNoRadioDistance = 6.0f;
  void IssueCommand(const Command& command, bool viaCentre = false);
  // The order to a list of units (null ones dropped). With the leader among them it takes
  // effect at once (for GET IN and GET OUT only the leader's part, the rest is radioed); pending
  // GET IN and GET OUT orders of the units are withdrawn first.
  void SendCommand(const Command& command, const AutoArray<AIUnit*>& units, bool viaCentre = false);
  // The one-unit form of SendCommand (a null unit sends nothing).
  void SendCommandToUnit(const Command& command, AIUnit* unit, bool viaCentre = false);
  // Pending GET IN orders of context AUTO or AUTOSILENT on either channel lose the unit; one
  // left without receivers is withdrawn.
  void CancelPendingGetIn(const AIUnit* unit);
  // Carries the order out for the units (none: the main subgroup): individual orders give each
  // unit a subgroup of its own, GET OUT and ACTION without target split each unit off, the
  // rest gathers the units into one subgroup. A leader who may not give orders passes only
  // AUTO and AUTOSILENT ones.
  void ApplyCommand(const Command& command, const AutoArray<AIUnit*>& units);
  // A MISSION move of the subgroup (IssueCommand for the main one, SendCommand with its units
  // for another); a leader farther than kGetInDistance on the ground plane first orders every
  // unit of it in, so that they may ride.
  static constexpr float kGetInDistance = 200.0f;
  void MoveSubgroup(AISubgroup* subgroup, const Vector3& position, Object* target, float precision);
  // Standing settings, merged with the pending ones of their kind: a unit already due to get
  // the same value is left out, one due to get another value moves to the new message.
  void SendBehaviour(int combatMode, const AutoArray<AIUnit*>& units);
  void SendOpenFire(int openFireState, const AutoArray<AIUnit*>& units);
  void SendLooseFormation(bool loose, const AutoArray<AIUnit*>& units);
  void SendSuppress(const AutoArray<AIUnit*>& units);
  // LOOSE FORM then OPEN FIRE from a Semaphore value.
  void SendSemaphore(int semaphore, const AutoArray<AIUnit*>& units);
  // "FORM" for the subgroup; a pending one for it takes the new formation instead.
  void SendFormation(int formation, AISubgroup* subgroup);
  // Any subgroup's command or any pending "COMMAND" (group or centre channel) of the type.
  bool HasPendingCommand(int type) const;
  // The same for the unit: a command of the type on the stack of his subgroup, or a pending
  // "COMMAND" of the type that addresses him.
  bool HasPendingCommand(const AIUnit* unit, int type) const;
  int GetNextCommandId() const { return nextCmdId_; }
  // The get-in and get-out orders that follow from the assignments: a unit that may not ride
  // and sits in a vehicle gets a GET OUT of it; a unit ordered in that is not in his assigned
  // vehicle gets a GET IN. Each goes back to the main subgroup when done. Units with a command
  // of that type pending, players and the dead are left alone.
  void UpdateGetIn();
  // Gives the units without a usable vehicle (none assigned, or one that cannot move or whose
  // driver's seat is empty or dead), the most experienced first, to the empty or dead
  // commander's, gunner's and driver's seats of the group's vehicles that can move, in the
  // vehicles' order; a vehicle that finds no driver has its gunner or commander drive instead.
  void AllocateVehicles();
  // The supply checks of the once-a-second think, for fuel, repair, health and ammunition: the
  // worst report among the units that are not CARELESS and have no supply order pending sends
  // every unit reporting that badly to the nearest usable supplier the side knows (100 m, 500 m
  // when critical) with a REFUEL, REPAIR, HEAL or REARM valid 480 s; with none near and a
  // critical state the side's support is asked for. Each is true when no unit reports a
  // problem; CheckSupply runs all four and, with none left, withdraws the group's request.
  bool CheckFuel();
  bool CheckRepair();
  bool CheckHealth();
  bool CheckAmmo();
  void CheckSupply();
  // Every AI unit commanding a supply vehicle drives to the unit it serves (else the nearest
  // one waiting for it) with a SUPPORT valid 480 s once that unit is farther than 4 x the
  // vehicle's precision.
  void CheckSupplyVehicles();
  // The GETIN waypoint's boarding: the vehicle the waypoint names (a crewed vehicle of the
  // mission's vehicle table; for GETIN NEAREST the nearest free one), assigned to as many units as it has places, leader first, every
  // unit ordered in. Done once every unit assigned to it sits in it, or once it is gone.
  Entity* WaypointVehicle(int index) const;
  void StartWaypointGetIn(int index);
  bool WaypointGetInDone(int index);
  // The GETOUT waypoint: no unit may ride; done once the leader is on foot.
  void StartWaypointGetOut();
  // LOAD: every unit may ride and is ordered in; UNLOAD: the units riding as cargo (not their
  // vehicle's driver or commander) may ride no more.
  void StartWaypointLoad();
  void StartWaypointUnload();
  // The next command id, counted on.
  int TakeNextCommandId() { return nextCmdId_++; }

  // ---- What the fighting waypoints keep (ai_group_mission_fight.cpp).
  // The random engagement threshold: a new uniform draw in [0, 1) once the last one is 60 s old.
  float GetThreshold();
  // The nearest (3D, to the leader) knowledge of the list's first part whose object the group
  // does not own, that the leader knows (existing, not vanished) and that is of side UNKNOWN or
  // an enemy some unit could engage; an enemy wins over one of side UNKNOWN. `enemy` tells which.
  TargetNormal* FindMissionTarget(bool& enemy) const;
  // The knowledge the group goes to look at, and its state: 0 when a player leads or the group
  // is ready, 1 once the leader's knowledge of it tells its side, else 2.
  Entity* GetOverlookTarget() const { return dynamic_cast<Entity*>(overlookTarget_.GetLink()); }
  void SetOverlookTarget(Entity* target);
  int OverlookState();
  // Where a guard or sentry searches, and when the seek and destroy check times out.
  const Vector3& GetGuardPosition() const { return guardPosition_; }
  void SetGuardPosition(const Vector3& position) { guardPosition_ = position; }
  Time GetCheckTime() const { return checkTime_; }
  void SetCheckTime(Time time) { checkTime_ = time; }
  // A MOVE of context MISSION to a random place around `around`: x and z each shifted by up to
  // the leader vehicle's top speed (m/s) x `seconds`, at the ground's height there; precision
  // max(`precision`, a fifth of that radius).
  void SearchAround(const Vector3& around, float seconds, float precision);
  // The object a DESTROY waypoint attacks: the vehicle its "id" names, else the static object
  // its "idObject" names, else (with a warning) the nearest object the group knows within 100 m
  // of `destination` that it does not own and that is not destroyed.
  Object* DestroyTarget(int index, const Vector3& destination) const;
  // The transport of the mission's vehicle table nearest `to` (3D) that no other group owns and
  // that is not destroyed; null when none stands within 50 m.
  Entity* NearestFreeVehicle(const Vector3& to) const;
  // The guarded target of a GUARD waypoint synchronised with triggers: the nearest (3D, to the
  // leader) enemy, else of side UNKNOWN, the centre has a record of among the vehicles inside
  // the synchronised triggers.
  AITargetInfo* FindGuardedTarget(int index) const;
  // The nearest synchronised trigger's position; false without one.
  bool NearestSyncTriggerPosition(int index, Vector3& at) const;
  // Whether the waypoint is synchronised with a trigger.
  bool IsSyncedWithTrigger(int index) const;
  // The SCRIPTED waypoint's script, started through the installed starter; running until it
  // has finished (or was never started).
  void StartWaypointScript(int index);
  bool IsWaypointScriptRunning() const;
  void ClearWaypointScript() { script_ = nullptr; }
  LSError SerializeWaypointScript(ParamArchive& ar);
  // The centre's command channel; the group's own one without a centre.
  RadioChannel& GetCommandRadio();

  // A new subgroup of this group, led by the unit, which leaves its former subgroup.
  AISubgroup* SplitOff(AIUnit& unit);
  // Merges `from` into `into`: its vehicles and units move over (each unit in a subgroup of
  // its own when `into` is led by the player and the leaders stand kJoinNearDistance or more
  // apart), an emptied `from` leaves its centre, and unless `silent` the joining is announced
  // with "JOIN" and answered with "JOIN DONE".
  static constexpr float kJoinNearDistance = 200.0f;
  static void JoinGroup(AIGroup* from, AIGroup* into, bool silent);
  // Units of any groups join `group` (null: a new group of the centre of the first unit whose
  // group has one, unless that centre already has `maxGroups` groups). A unit without a group
  // is passed over. With `id` above 0 the first unit asks for that id, which it gets when the
  // slot is free; the others, and one whose slot is taken, take the first free slot; outside a
  // session the real player's unit keeps the id it had. Into a given group, a unit standing
  // kJoinNearDistance or more from an AI leader gets a subgroup of its own and every unit takes
  // the side of the group's centre. An emptied old group leaves its centre. Unless `silent` the
  // group announces the joining with "JOIN" (not when the leader alone joined) and each joined
  // unit but the real player's answers "JOIN DONE". In a session (`multiplayer`) the new group,
  // the main subgroup and the group are sent to the peers.
  struct JoinContext {
    const AIBrain* realPlayer = nullptr;
    bool multiplayer = false;
    int maxGroups = 1 << 30;
  };
  static void JoinUnits(const AutoArray<AIUnit*>& units, AIGroup* group, bool silent, int id,
                        const JoinContext& context);
  // A JOIN or LEADER waypoint's merge: the current waypoint's effects of `from` first.
  static void JoinWaypoint(AIGroup* from, AIGroup* into);

  // ---- Support: the group this one is sent to serve and where that group's leader stood
  // (set by the centre's support pairing).
  AIGroup* GetSupportTarget() const { return supportTarget_.GetLink(); }
  const Vector3& GetSupportPosition() const { return supportPosition_; }
  void SetSupportTarget(AIGroup* target, const Vector3& position) {
    supportTarget_ = target;
    supportPosition_ = position;
  }
  // The mission goes on at that waypoint: the main subgroup drops its mission command, and the
  // next think gives the waypoint (an index past the last ends the waypoints).
  void GoToWaypoint(int index);

  // Orders the unit slots for a mission start and renumbers the units 1, 2, ... in that order:
  // units before empty slots, higher rank first, then by seat (seatKey: 0 the vehicle's
  // commander seat, 2 its primary gunner, 1 any other; null: all 1), the leader first, lower id.
  void SortUnits(int (*seatKey)(const AIBrain& unit));

  // ---- Name (ai_group_names.cpp): a format with one part per token (see group_names.hpp).
  const std::string& GetName() const { return name_; }
  const std::string& GetNameFormat() const { return nameFormat_; }
  const std::vector<std::string>& GetNameParts() const { return nameParts_; }
  // For ids 1 .. the format's distinct names: the global format and the parts of the id, then
  // the name formatted; other ids leave the name as it is.
  void AssignNameFromId();
  // Takes the format and parts and formats the name; another group of the centre that already
  // has the new name takes this group's previous one (the two names swap).
  void SetNameParts(const std::string& format, const std::vector<std::string>& parts);
  // Formats the name from the group's own format and parts.
  void UpdateName();

  // The index of the group among its side's template groups (the multiplayer roles name it);
  // -1 for a group made otherwise.
  int GetRoleIndex() const { return roleIndex_; }
  void SetRoleIndex(int index) { roleIndex_ = index; }

  // ---- How the map draws the group (icons, colours, text, waypoint lines).
  GroupMarkers& GetMarkers() { return markers_; }
  const GroupMarkers& GetMarkers() const { return markers_; }

  // The group's state for a mission start: it counts as having thought at time 0.
  virtual void ResetForMission() { lastThinkTime_ = 0; }

  // The group's save archive. Least form: its id ("id"), its waypoints ("waypoints"), the next
  // one ("currentWaypoint"), its name ("nameFormat", "nameParts"), its markers ("groupIcons")
  // and its main subgroup ("MainSubgroup").
  LSError Serialize(ParamArchive& ar) override;
  // The group as other saved objects refer to it: "side" (its centre's side; 4 without a
  // centre) and "id". Loading finds the first group with that id in the centre of that side
  // (FindSavedCenter); null when there is none.
  static LSError SerializeRef(ParamArchive& ar, AIGroup*& group);

private:
  static SubgroupAnnouncer& SubgroupAnnouncerSlot();
  // One unit's slot: the unit, what the group assigned it and its last reports.
  struct GroupUnitSlot {
    Ref<AIBrain> unit;
    LLink<TargetNormal> assignTarget;
    int32_t assignTargetState = 4;
    Time assignValidUntil;
    int32_t health = kReportNormal;
    int32_t ammo = kReportNormal;
    int32_t fuel = kReportNormal;
    int32_t dammage = kReportNormal;
    bool down = false;
    Time reportTime{Time::kMax};
    // Keeps the unit, clears the rest.
    void Reset() {
      Ref<AIBrain> keep = unit;
      *this = GroupUnitSlot();
      unit = keep;
    }
  };
  // The slot of the unit when it is this group's and sits in the slot its id names.
  GroupUnitSlot* SlotOf(const AIBrain* unit);
  const GroupUnitSlot* SlotOf(const AIBrain* unit) const;
  int FirstEmptySlot() const;
  int SlotField(const AIBrain* unit, int32_t GroupUnitSlot::* field) const {
    const GroupUnitSlot* slot = SlotOf(unit);
    return slot ? slot->*field : kReportNormal;
  }
  void SetSlotField(AIBrain* unit, int32_t GroupUnitSlot::* field, int state) {
    if (GroupUnitSlot* slot = SlotOf(unit)) slot->*field = state;
  }

  RadioChannel radio_;
  AutoArray<GroupUnitSlot> slots_;
  // Slot values read in the first loading pass, by slot index, until the slots are rebuilt.
  std::vector<std::pair<int, GroupUnitSlot>> loadedSlots_;
  std::string nameFormat_;
  std::vector<std::string> nameParts_;
  std::string name_;
  GroupMarkers markers_;
  int32_t roleIndex_ = -1;
  RefArray<EntityAI> vehicles_;
  RefArray<AISubgroup> subgroups_;
  Ref<AISubgroup> mainSubgroup_;
  AutoArray<GroupWaypoint> waypoints_;
  int32_t currentWaypoint_ = 0;
  std::unique_ptr<AIGroupMachine> machine_;
  int32_t nextWaypointId_ = 0;
  int32_t locksWP_ = 0;
  LLink<AIGroup> supportTarget_;
  Vector3 supportPosition_{0.0f, 0.0f, 0.0f};
  TargetList targets_;
  RefArray<TargetNormal> targetKB_;
  std::unique_ptr<GameVarSpace> variables_;
  LLink<AIBrain> leader_;
  LLink<AIBrain> unconsciousLeader_;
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
  // Think state (ai_group_think.cpp).
  void ThinkLeaderAndFlight();
  // The strength sums, without damage when `intact`; the sum stops once it exceeds `stopAbove`.
  float SumStrength(bool intact, float stopAbove = 3.4e38f) const;
  // The think's state in the group's save archive, "expensiveThinkFrac" to "disclosed".
  LSError SerializeThinkState(ParamArchive& ar);
  // "targetKB": the remembered records, owned by the group; their links resolve in pass 2.
  LSError SerializeTargetKB(ParamArchive& ar);
  // "Variables": the class holding the group's variable space; older saves have none.
  LSError SerializeVariables(ParamArchive& ar);
  // The slots anew from the units the subgroups list, each in the slot of its number (a loaded
  // save's units).
  void RebuildSlotsFromSubgroups();
  // Each occupied slot's assignment state and reports ("AssignTargetState%d",
  // "assignValidUntil%d", "ammo%d", "health%d", "dammage%d", "fuel%d", "down%d", "reporttime%d",
  // n the slot's index). Loading reads them in the first pass and gives them to the slots once
  // the second pass has put the units back.
  // The slot's assigned target as "AssignTarget%d": a class naming the record's object.
  LSError SerializeAssignedTarget(ParamArchive& ar, int n, GroupUnitSlot& slot);
  LSError SerializeSlotReports(ParamArchive& ar);
  // What the fighting waypoints keep ("OverlookTarget", "guardPosition"), then the waypoints,
  // the waypoint's script, the strength and courage, and the engagement threshold.
  LSError SerializeFightState(ParamArchive& ar);
  // "Center": the class holding the side of the group's centre by name (none without centre).
  // Loading links, in the second pass, the centre of an EAST, WEST, GUER, CIV or LOGIC side and
  // no centre for any other side or an unreadable one, without an error.
  LSError SerializeCenterLink(ParamArchive& ar);
  // "Subgroups": the subgroups besides the main one (saved as "MainSubgroup"), each in its
  // place of the list.
  LSError SerializeOtherSubgroups(ParamArchive& ar);
  // "Vehicles": links to the vehicles the group owns, given back to it in the second pass.
  LSError SerializeVehicles(ParamArchive& ar);
  // The fire missions' markers among the group's targets ("FireMissionMarkers"): after a load
  // they are again the markers the missions made, which their end removes.
  LSError SerializeFireMissionMarkers(ParamArchive& ar);
  // Strength at or below (1 - courage) x the full strength; never with courage 1.
  bool IsBeaten() const;
  void RelaxBehaviour(int32_t now);
  void ThinkExpensive(int32_t now, float remaining);
  // The once-a-second schedule: true (and the next time set) when the expensive part is due,
  // `remaining` being what is left of the think's budget.
  bool ScheduleExpensiveThink(int32_t now, float remaining);
  // The think of a group another machine owns: the target update when due, then the subgroups.
  bool ThinkRemote(int32_t now, float remaining);
  // The live targets of the list: those of side UNKNOWN, and the enemies whose type threatens
  // at 200 m (enemiesDetected, unknownsDetected).
  void CountDetectedTargets();
  // The first live record of the list (not destroyed or vanished), null without one.
  TargetNormal* FirstLiveTarget() const;
  // The subgroups without a command go back to the main one: the leader's own always, the
  // others unless a player leads or the leader was switched to by one.
  void JoinIdleSubgroups();
  // The target update's step that compares doubtful records with the side's knowledge, every
  // 20 s for a group a player does not lead.
  void CheckCenterKnowledge();
  // The destroyed records' report: the killer's group (a local AI unit's) says "OBJ DESTROYED"
  // once.
  void ReportDestroyedTarget(TargetNormal& target);
  PinnedSoftLink<Object> overlookTarget_;
  Vector3 guardPosition_{0.0f, 0.0f, 0.0f};
  Time checkTime_;
  float threshold_ = 0.0f;
  Time thresholdValid_{Time::kMin};
  // The waypoint's script (a Script), linked through its base so that the header needs no script.
  LLink<RemoveLLinks> script_;
  // The saved index of the script, between the two passes of a load.
  int loadedScriptIndex_ = -1;
  Time checkCenterDBase_{0};
  float nearestEnemyDist2_ = 1e10f;
  bool centerDirty_ = true;
  Vector3 groupCenter_{0.0f, 0.0f, 0.0f};
  float groupSpread_ = 0.0f;
  float groupCloseness_ = 1.0f;
  float courage_ = 1.0f;
  float forceCourage_ = -1.0f;
  float maxStrength_ = 0.0f;
  bool maxStrengthKnown_ = false;
  bool flee_ = false;
  Vector3 fleePosition_{0.0f, 0.0f, 0.0f};
  bool attackEnabled_ = true;
  int32_t enemiesDetected_ = 0;
  int32_t unknownsDetected_ = 0;
  int32_t combatModeMinor_ = CMSafe;
  int32_t semaphore_ = SemaphoreYellow;
  Time lastEnemyDetected_{Time::kMin};
  Time disclosed_{Time::kMin};
  Time expensiveThinkTime_{0};
  int32_t expensiveThinkFrac_ = 0;
  int32_t expensiveThinks_ = 0;
  int32_t nextCmdId_ = 0;
  Time lastTargetAssignment_{Time::kMin};
  Time targetRefreshTime_{Time::kMax};
  void SendUnitSetting(RadioMessageType type, int value, const AutoArray<AIUnit*>& units);
  void WithdrawGetInOut(const AutoArray<AIUnit*>& units);
};

// One group of an AI sub-step's pass: its priority and its place in the centres' order, which
// breaks ties of priority.
struct GroupThinkEntry {
  Ref<AIGroup> group;
  float priority = 0.0f;
  int order = 0;
};
// One AI sub-step's pass over the groups of the centres (null centres skipped): each group's
// GetThinkPriority, highest first, equal ones in the centres' order; each thinks with the budget
// 0.007 - (1 - priority) x the seconds since `passStart` (AIGroup's think clock; the sub-step's
// start); the pass stops at the first budget not above 0. (A group's knowledge joins its
// centre's in the think's once-a-second target update.)
// `scratch` is the caller's list, kept so that a pass takes no heap memory once it has grown.
// Returns the number of groups that thought.
int ThinkGroupsByPriority(AICenter* const* centres, int count, int32_t now, double passStart,
                          std::vector<GroupThinkEntry>& scratch);

// What shows a waypoint's effects once its activation ran: `condition` is the value of the
// effects' condition (evaluated with `this` and `thisList` of the group). The world installs
// it; without one nothing is shown. Returns the player replaced.
using WaypointEffectsPlayer = void (*)(const ArcadeEffects& effects, const GameValue& condition, AIGroup& group);
WaypointEffectsPlayer SetWaypointEffectsPlayer(WaypointEffectsPlayer player);
// Starts a SCRIPTED waypoint's script file with the arguments that follow the group (the
// starter puts the group's script value first) and gives it, or null when it could not start.
// The world installs it; without one a SCRIPTED waypoint passes at once.
using WaypointScriptStarter = Script* (*)(AIGroup& group, const char* file, const GameValue& arguments);
WaypointScriptStarter SetWaypointScriptStarter(WaypointScriptStarter starter);
// How a saved game names a waypoint's running script: its index in the world's script list, and
// the script at an index once that list is loaded (null when there is none). The world installs
// them; without them a group saves no script and loads none. Returns the pair replaced.
struct WaypointScriptIndex {
  int (*indexOf)(const Script* script) = nullptr;
  Script* (*at)(int index) = nullptr;
};
WaypointScriptIndex SetWaypointScriptIndex(WaypointScriptIndex index);
// Whether the point lies inside the trigger (a synchronised sensor); the world installs it, and
// without one no point is inside any trigger.
using TriggerAreaTest = bool (*)(const Object& trigger, const Vector3& point);
TriggerAreaTest SetTriggerAreaTest(TriggerAreaTest test);

// The generator of the flee search's distances (null: the global one); returns the one replaced.
class RandomGenerator;
RandomGenerator* SetFleeRandom(RandomGenerator* generator);

// The centre of a side that saved group references resolve in. The world installs its own
// lookup while it exists; without one (or after an empty function is installed) no centre is
// found. Returns the lookup replaced.
using SavedCenterLookup = std::function<AICenter*(int side)>;
SavedCenterLookup SetSavedCenterLookup(SavedCenterLookup lookup);
AICenter* FindSavedCenter(int side);
