#pragma once

// AIBrain: the AI unit that drives one person. Least form: its life state, whether a player
// (local or remote) controls it, whether the mission lets a player take it, its group and the
// link to its person, which the world's mission start, mission-end, player and sound code read.
// The AI units subsystem grows it into the unit with its targets, orders and sensing.
//
// Main thread only.

#include <cstdint>

#include "core/containers/llink.hpp"
#include "core/containers/ref_count.hpp"
#include "core/containers/soft_link.hpp"
#include "core/io/lserror.hpp"
#include "core/math/time_values.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "entity/entity.hpp"
#include "sim/ai/paths/path.hpp"
#include "sim/ai/paths/path_planner.hpp"

class AIGroup;
class AIUnit;
class AITeamMember;
class ParamArchive;
class EntityAI;
class EntityAIType;
struct UnitIdentity;
class TargetNormal;
class Transport;
class Turret;

// A message of a conversation topic, as a unit's knowledge base makes it.
struct KBMessage : RefCount {
  RStringCT topic;
  RStringCT type;
};

// Knowledges and other units hold units by LLink, which reads null once the unit is gone.
class alignas(64) AIBrain : public RemoveLLinks {
public:
  // Life states: ALIVE 0, DEAD 1, DEAD-RESPAWN 2, DEAD-SWITCHING 3, ASLEEP 4, UNCONSCIOUS 5.
  static constexpr int kLifeAlive = 0;
  static constexpr int kLifeDead = 1;
  static constexpr int kLifeDeadRespawn = 2;
  static constexpr int kLifeDeadSwitching = 3;
  static constexpr int kLifeAsleep = 4;
  static constexpr int kLifeUnconscious = 5;

  AIBrain() = default;
  explicit AIBrain(Entity* person) : person_(person) {}
  ~AIBrain() override = default;

  // The brain's save record (its person's "Brain" class): what the plain brain keeps. Links to
  // the person, the vehicle and targets are restored by their owners; the record's values are
  // read in the first pass, the link to the assigned vehicle ("vehicleAssigned") in the second.
  virtual LSError Serialize(ParamArchive& ar);
  // A link to a unit in a save: only a group's unit has a saved form (AIUnit::SerializeRef);
  // any other brain is written as an empty link.
  static LSError SerializeRef(ParamArchive& ar, AIBrain*& brain);

  int GetLifeState() const { return lifeState_; }
  // The CfgVoice class the unit speaks with and its pitch.
  void SetSpeaker(const RStringCT& speaker, float pitch) {
    speaker_ = speaker;
    pitch_ = pitch;
  }
  const RStringCT& GetSpeaker() const { return speaker_; }
  float GetPitch() const { return pitch_; }
  // The unit's alive test: ALIVE, ASLEEP or UNCONSCIOUS; none of the dead states (a unit
  // waiting for its respawn or for a team switch is dead).
  bool IsAlive() const {
    return lifeState_ == kLifeAlive || lifeState_ == kLifeAsleep || lifeState_ == kLifeUnconscious;
  }
  // The awake test: ALIVE or ASLEEP (an unconscious unit is not awake).
  bool IsAwake() const { return lifeState_ == kLifeAlive || lifeState_ == kLifeAsleep; }
  // Sets the life state; the unit of a multiplayer role tells the session.
  void SetLifeState(int state);
  // True when the unit's person is the person the player of this machine controls (the world's
  // player link), or when the unit was marked as his by SetPlayer (a unit without a world).
  bool IsPlayer() const;
  void SetPlayer(bool player) {
    player_ = player;
    if (player) anyPlayer_ = true;
  }
  // Whether this machine simulates the unit (its person's locality; a unit without a person
  // is local).
  bool IsLocal() const { return !GetPerson() || GetPerson()->IsLocal(); }
  // Planning states: WAIT 0, INIT 1 (a plan is to be started), INITFAILED 2, BUSY 3 (moving
  // along a plan), OK 4 (the planned way is done), DELAY 5 (a failed plan waits before it is
  // tried again), CARGO 6 (riding as a passenger), STOPPING 7 (a driver waiting for crew that
  // moves in or out), REPLAN 8, STOPPED 9, PLANNING 10 (the path search runs).
  static constexpr int kPlanWait = 0;
  static constexpr int kPlanInit = 1;
  static constexpr int kPlanInitFailed = 2;
  static constexpr int kPlanBusy = 3;
  static constexpr int kPlanOK = 4;
  static constexpr int kPlanDelay = 5;
  static constexpr int kPlanCargo = 6;
  static constexpr int kPlanStopping = 7;
  static constexpr int kPlanReplan = 8;
  static constexpr int kPlanStopped = 9;
  static constexpr int kPlanPlanning = 10;
  int GetPlanningState() const { return planningState_; }
  void SetPlanningState(int state) { planningState_ = state; }
  // The planning state's setter that takes the vehicle's crew along: in a vehicle the driver's
  // brain (unless it is stopping, or stopped while the vehicle is not ready to move) and every
  // turret gunner's take the state too, CARGO and PLANNING aside. OK is taken once per
  // destination and only by a unit that plans. False, with the state kept, for a unit on foot
  // in CARGO asked without force.
  bool SetState(int state, bool force = false);
  // Whether the unit has reported its planned destination reached (cleared by a new one).
  bool IsCompletedReceived() const { return completedReceived_; }
  // The destination the unit is sent to (no path is planned for it here): the point, the
  // precision, the planning mode and whether it was forced; how often it was set.
  // It is also the target the unit's planner plans for from its next think (SetPlanningTarget).
  void SetWantedPosition(const Vector3& position, float precision, int mode, bool forced) {
    wantedPosition_ = position;
    wantedPrecision_ = precision;
    wantedMode_ = mode;
    wantedForced_ = forced;
    wantedPositionSets_++;
    completedReceived_ = false;
    SetPlanningTarget(position, mode, forced);
    ApplyPlanningMode(mode);
  }
  // The planning mode a destination was given with becomes the unit's (a group's unit keeps
  // one; the plain brain has none).
  virtual void ApplyPlanningMode(int mode) {}
  const Vector3& GetWantedPosition() const { return wantedPosition_; }
  float GetWantedPrecision() const { return wantedPrecision_; }
  int GetWantedMode() const { return wantedMode_; }
  bool IsWantedForced() const { return wantedForced_; }
  int WantedPositionSets() const { return wantedPositionSets_; }
  // The unit's special mode (1 keeps a leader from answering fire over the radio).
  int GetSpecialMode() const { return specialMode_; }
  void SetSpecialMode(int mode) { specialMode_ = mode; }
  // Orders the unit into (getIn) or out of its vehicle; the unit without planning counts them
  // and keeps the last order.
  virtual void OrderGetIn(bool getIn) {
    getInOrders_++;
    getInOrdered_ = getIn;
  }
  int GetInOrders() const { return getInOrders_; }
  bool IsGetInOrdered() const { return getInOrdered_; }
  // Whether the unit may get into vehicles at all (the "allowGetIn" permission; allowed at first).
  virtual void AllowGetIn(bool allow) { getInAllowed_ = allow; }
  bool IsGetInAllowed() const { return getInAllowed_; }
  // Drops the unit's assignment to a vehicle.
  virtual void UnassignVehicle() { vehicleAssigned_ = nullptr; }
  // The leader's handler of a change of its combat mode; counted here.
  virtual void OnCombatModeChanged() { combatModeChanges_++; }
  int CombatModeChanges() const { return combatModeChanges_; }
  // The unit's reaction to an enemy its group has just detected at the position; counted here.
  virtual void OnEnemyDetected(const TargetNormal& target, const Vector3& position) { enemyDetections_++; }
  int EnemyDetections() const { return enemyDetections_; }
  // True when a player, on this machine or another, controls the unit: the local player's unit,
  // or one marked as a human's (SetAnyPlayer: a player's slot at mission start, a loaded game).
  bool IsAnyPlayer() const { return anyPlayer_ || IsPlayer(); }
  // The same with the player's person already looked up once (the view services' PlayerPerson),
  // for a step that asks it of many units.
  bool IsAnyPlayerGiven(const Entity* playerPerson) const {
    return anyPlayer_ || player_ || (playerPerson && GetPerson() == playerPerson);
  }
  // IsPlayer with the player's person already looked up.
  bool IsPlayerGiven(const Entity* playerPerson) const { return player_ || (playerPerson && GetPerson() == playerPerson); }
  // The flag word; player team switching sets kFlagTeamSwitched on the brain it switches to,
  // and a command the subgroup of a player-led group receives clears it.
  static constexpr int32_t kFlagTeamSwitched = 0x10;
  // Set while the unit is handed to another controller: its player's soldier then takes no
  // input and only plays what was asked of him.
  static constexpr int32_t kFlagHandedOver = 0x20;
  int32_t GetFlags() const { return flags_; }
  void SetFlags(int32_t flags) { flags_ = flags; }
  void SetAnyPlayer(bool player) { anyPlayer_ = player; }
  // The person who controls this unit from his own (null: none), and the mark on the
  // controller's brain that he controls another unit.
  Entity* GetRemoteController() const { return remoteController_.GetLink(); }
  void SetRemoteController(Entity* controller) { remoteController_ = controller; }
  bool IsRemoteControlling() const { return remoteControlling_; }
  void SetRemoteControlling(bool controlling) { remoteControlling_ = controlling; }

  // False, with a log line naming the unit, when the brain has no person (it cannot be
  // simulated then).
  bool AssertValid() const;
  // The unit's name in log lines; empty for a plain brain.
  virtual RStringCT GetDebugName() const { return RStringCT(); }
  // The index of the position inside the building the unit goes into; -1 for none.
  int GetHousePos() const { return housePos_; }

  // True when the mission lets a player take the unit (a playable slot).
  bool IsPlayable() const { return playable_; }
  void SetPlayable(bool playable) { playable_ = playable; }

  // The index of the multiplayer role the unit plays; -1 for none.
  int GetRoleIndex() const { return roleIndex_; }
  void SetRoleIndex(int index) { roleIndex_ = index; }

  // The objects synchronised with the unit (mission start links units and vehicles whose
  // template items name each other); an object already listed is not added again.
  const AutoArray<SoftLink<Object>>& GetSynchronizedObjects() const { return synchronizedObjects_; }
  void AddSynchronizedObject(Object* object);
  void RemoveSynchronizedObject(const Object* object);

  // The group whose slot holds the unit; null outside any group (the group clears it when it
  // goes).
  AIGroup* GetGroup() const { return group_; }
  void SetGroup(AIGroup* group) { group_ = group; }

  // The unit's value in its network field: 1 while the unit is the plain local one; a unit
  // whose value differs is announced to the session with it after its creation.
  int GetNetworkValue() const { return networkValue_; }
  void SetNetworkValue(int value) { networkValue_ = value; }

  // True when the vehicle's crew must be refreshed when the mission starts (the unit was put
  // into a vehicle by the mission).
  bool NeedsCrewRefresh() const { return crewRefresh_; }
  void SetNeedsCrewRefresh(bool on) { crewRefresh_ = on; }

  // The message of a type of a conversation topic that the unit's knowledge base makes; null
  // without a knowledge base (the plain brain has none) or such a message.
  virtual Ref<KBMessage> CreateKBMessage(const char* topic, const char* type) const { return nullptr; }
  // The unit's reaction to a conversation message of a speaker; the plain brain has none.
  virtual void KBReact(AIBrain* speaker, KBMessage* message) {}

  // The brain as a unit of a group, null for the plain brain: a virtual call where a cast
  // would walk the class tree (the formation passes ask it of every slot).
  virtual AIUnit* AsUnit() { return nullptr; }
  virtual const AIUnit* AsUnit() const { return nullptr; }
  // The team member of an agent (its tasks); null for every other brain.
  virtual AITeamMember* GetTeamMember() { return nullptr; }
  virtual const AITeamMember* GetTeamMember() const { return nullptr; }
  // The seed of the brain's own random choices (peeking from cover): each unit and agent has
  // its own, so that they do not act in step; the plain brain's is 0.
  virtual int RandomSeed() const { return 0; }

  // One think step of the unit acting as an agent (a unit of the player's team driven without a
  // group); the unit without planning has nothing to think about.
  virtual void Think() {}

  // The unit's own free-look answer (set while the unit looks around freely, as in a cargo
  // seat); the world's free look falls back on it.
  bool IsFreeLook() const { return freeLook_; }
  void SetFreeLook(bool on) { freeLook_ = on; }

  // The vehicle the group assigned to the unit (null: none, or gone); dropping it is setting
  // null.
  Entity* GetVehicleAssigned() const { return vehicleAssigned_.GetLink(); }
  void SetVehicleAssigned(Entity* vehicle) { vehicleAssigned_ = vehicle; }
  // The mark a gear display opened for the unit sets when it closes.
  bool IsGearClosed() const { return gearClosed_; }
  void SetGearClosed(bool closed) { gearClosed_ = closed; }

  // True while the unit rides in no vehicle (its vehicle is its own person).
  bool IsFreeSoldier() const { return GetVehicle() == GetPerson(); }

  // The person the unit lives in; null once it is gone.
  Entity* GetPerson() const { return person_.GetLink(); }
  void SetPerson(Entity* person) { person_ = person; }
  // The vehicle the unit rides in, else its own person; null without either.
  Entity* GetVehicle() const {
    Entity* person = GetPerson();
    if (!person) return nullptr;
    if (person->GetInVehicle() > 0) {
      if (Entity* vehicle = dynamic_cast<Entity*>(person->GetInVehicleLink())) return vehicle;
    }
    return person;
  }
  // When his vehicle cannot stand on the landscape field of the position, moves the position to
  // the centre of the nearest field it can stand on (waypoint_placement.cpp); false when none
  // lies near. A position where he can stand keeps its x and z.
  bool FindFreePosition(Vector3& position) const;

  // Combat modes: 1 CARELESS, 2 SAFE, 3 AWARE, 4 COMBAT, 5 STEALTH.
  static constexpr int kCombatCareless = 1;
  static constexpr int kCombatSafe = 2;
  static constexpr int kCombatAware = 3;
  static constexpr int kCombatCombat = 4;
  static constexpr int kCombatStealth = 5;
  // The combat mode the unit acts by: its own (CARELESS as it is), raised to its group's and
  // kept within what its subgroup's command allows.
  int GetCombatMode() const;
  // The unit's own combat mode, as it was set.
  int GetCombatModeMajor() const { return combatMode_; }
  // That mode, raised to COMBAT while the unit is in danger, unless CARELESS.
  int GetEffectiveCombatMode() const {
    const int mode = GetCombatMode();
    return mode != kCombatCareless && IsInDanger() ? kCombatCombat : mode;
  }
  void SetCombatMode(int mode) { combatMode_ = mode; }
  // The unit's rules of engagement (a Semaphore: BLUE 0 to RED 4; YELLOW 3 at first). Going
  // BLUE, the unit's subgroup first drops its automatic attack orders.
  int GetSemaphore() const { return semaphore_; }
  void SetSemaphore(int semaphore);

  // True on foot (a unit without a person rides in nothing either), or when the unit is the
  // effective commander of the vehicle it rides in. Asked of the vehicle on every call, so a
  // change of seats is seen at once.
  bool IsVehicleCommander() const;
  // True when the unit has surrendered: its captive number is above 0 (saved as "captive").
  bool IsCaptive() const { return captive_ > 0; }
  void SetCaptive(bool on) { captive_ = on ? 1 : 0; }
  int GetCaptiveNum() const { return captive_; }
  void SetCaptiveNum(int number) { captive_ = number; }

  // The unit takes the vehicle's primary gunner seat (ai_brain_getin.cpp; the caller has
  // checked that he may): seated there, or asked of the vehicle's owner; the crew joins one
  // subgroup, which renews its leader; the camera's own unit takes the camera in with him and
  // sees the vehicle fade in.
  void GetInAsGunner(Transport* vehicle);
  // The unit leaves the vehicle it rides in (ai_brain_getin.cpp): refused when he may not
  // leave, else out at once here (by parachute from an aircraft in flight) or asked of the
  // vehicle's owner; his subgroup refreshes after it. False without a vehicle or when refused.
  bool ProcessGetOut(bool eject);
  // Seat assignments (ai_brain_getin.cpp): the unit gives up every seat it was assigned in its
  // assigned vehicle and is assigned to the seat of this one, both ways; a unit assigned there
  // before loses its vehicle. Nothing for a null vehicle, a turret of another one or a vehicle
  // without the seat (no primary gunner's or observer's turret).
  void AssignAsDriver(Transport* vehicle);
  void AssignAsGunner(Transport* vehicle);
  void AssignAsCommander(Transport* vehicle);
  void AssignToTurret(Transport* vehicle, Turret* turret);
  // Cargo seat `seat` (kept within the seats); -1 keeps a cargo seat already assigned in that
  // vehicle, else takes the first seat nobody is assigned to, else the first whose unit is dead
  // or not inside. False when there is no such seat (nothing changes then).
  bool AssignAsCargo(Transport* vehicle, int seat);
  // The unit rides as cargo (its planning state becomes CARGO), or, cleared, leaves that state
  // for WAIT.
  virtual void SetInCargo(bool inCargo);

  // The knowledge the unit is assigned to engage, and the one it targets now. Links only: the
  // group's target list holds the knowledges, and a link reads null once its knowledge is gone.
  const TargetNormal* GetTargetAssigned() const;
  void SetTargetAssigned(TargetNormal* target);
  const TargetNormal* GetCurrentTarget() const;
  void SetCurrentTarget(TargetNormal* target);
  // The knowledge the unit was expressly allowed to fire at (an ATTACK AND FIRE order): he
  // fires at it even while the group holds fire. Null: none.
  const TargetNormal* GetTargetEnableFire() const;
  void SetTargetEnableFire(TargetNormal* target);
  // The group's knowledge of an object, only once the unit's side may act on it (known to some
  // unit, TargetNormal::IsKnownBySome); null without a group, an object or such knowledge.
  TargetNormal* FindKnownTarget(const Entity* object) const;

  // What the unit watches (a WatchMode value): a knowledge it keeps its eyes on (WMTgt), or
  // glances at (WMTgtGlance), or a position (WMPos, WMPosGlance). Setting one keeps the other
  // kind: a glance goes with a steady watch. ResetWatch drops both targets and the mode (WMNo).
  void SetWatchTarget(TargetNormal* target, bool glance);
  void SetWatchPosition(const Vector3& position, bool glance);
  void ResetWatch();
  int GetWatchMode() const { return watchMode_; }
  const TargetNormal* GetWatchTarget() const;
  const TargetNormal* GetGlanceTarget() const;
  const Vector3& GetWatchPosition() const { return watchPosition_; }

  // The unit's skill factor of an ability kind (0 aiming speed .. 9 general; 5 the time to
  // spot a target), 1 for an average unit and for a kind out of range.
  static constexpr int kAbilityKinds = 10;
  float GetAbility(int kind) const { return kind >= 0 && kind < kAbilityKinds ? abilities_[kind] : 1.0f; }
  void SetAbility(int kind, float factor) {
    if (kind >= 0 && kind < kAbilityKinds) abilities_[kind] = factor;
  }

  // The speed a script forces the unit's vehicle to keep to (m/s; below 0: none): while set it
  // bounds the vehicle's wanted speed in place of the vehicle's own limit (saved as "forceSpeed").
  float GetForcedSpeed() const { return forcedSpeed_; }
  void SetForcedSpeed(float speed) { forcedSpeed_ = speed; }

  // The unit's overall skill (0..1; saved with the unit information of its person).
  float GetSkill() const { return skill_; }
  void SetSkill(float skill) { skill_ = skill; }

  // The weapons of the unit's vehicle are ready to fire at the given time at the latest.
  virtual void CapFireDelay(const EntityAI* target, Time time);

  // The unit's time value, by which threat evaluation weighs how long an enemy would need to
  // destroy it (seconds).
  float GetTimeValue() const { return timeValue_; }
  void SetTimeValue(float seconds) { timeValue_ = seconds; }

  // Whether the unit reports targets to its group: a unit that no player controls and that is
  // alive.
  virtual bool CanReportTargets() const { return !IsAnyPlayer() && IsAlive(); }
  // The notices sensing gives the unit: that it learned of a target (at a time) and that it
  // reports one to its group (report kind 3 is a spotted target). The unit without radio keeps
  // the count and the last report.
  virtual void OnTargetLearned(const TargetNormal& target, Time when) { targetsLearned_++; }
  virtual void ReportTarget(int kind, const Vector3& position, const TargetNormal& target) {
    targetReports_++;
    lastReportKind_ = kind;
    lastReportPosition_ = position;
  }
  // Learns of a target it did not see (the shooter of a hit it took): the group's knowledge of
  // it, made when the group has none, becomes known with at least the accuracy and the side
  // accuracy given, placed at `seenAt` with that position error (m) when it was placed no
  // better, and reacted to after `delay` seconds unless sooner already. Nothing without a group
  // or a target.
  virtual void AddTarget(EntityAI* target, float accuracy, float sideAccuracy, float positionError,
                         const Vector3& seenAt, float delay);
  int TargetsLearned() const { return targetsLearned_; }
  // The unit is told that its vehicle was attacked by an enemy firing from a position; the unit
  // without a danger reaction keeps the count, the last position and when it was told.
  // The attack is a danger event too: the shooter is an enemy it now knows of (cause 1).
  virtual void ReportAttack(const Vector3& shooterPosition) {
    attackReports_++;
    lastAttackPosition_ = shooterPosition;
    lastAttackTime_ = now;
    OnDanger(kDangerEnemyNoticed, shooterPosition, -1.0f);
  }
  int AttackReports() const { return attackReports_; }
  // ---- Danger. Causes of a danger event: an enemy noticed 1, shots heard from the own group 5
  // or from another 6, a target the unit's turret found 8.
  static constexpr int kDangerEnemyNoticed = 1;
  static constexpr int kDangerShotsOwnGroup = 5;
  static constexpr int kDangerShotsOtherGroup = 6;
  static constexpr int kDangerTurretTarget = 8;
  // The unit counts as in danger until this time (a new brain: a minute before it was made).
  bool IsInDanger() const { return dangerUntil_ >= now; }
  Time GetDangerUntil() const { return dangerUntil_; }
  void SetDangerUntil(Time t) { dangerUntil_ = t; }
  // The brain's own reaction to a danger event at a position lasting `duration` seconds
  // (negative: 4 to 6 s at random): a player's unit ignores it, and so does one whose person
  // is dead or simulated elsewhere; shots heard raise no danger; a unit in SAFE or AWARE is in
  // danger until now + the duration, whatever it was before.
  virtual void OnDanger(int cause, const Vector3& position, float duration);
  const Vector3& LastAttackPosition() const { return lastAttackPosition_; }
  Time LastAttackTime() const { return lastAttackTime_; }
  // Until when the unit holds still after its body was put straight into an action (the
  // soldier's move switch sets it 60 s ahead); the steering of vehicles reads it. Unset: the
  // start of time.
  Time GetHoldTime() const { return holdTime_; }
  void SetHoldTime(Time t) { holdTime_ = t; }
  int TargetReports() const { return targetReports_; }
  int LastReportKind() const { return lastReportKind_; }
  const Vector3& LastReportPosition() const { return lastReportPosition_; }

  // The unit's number within its group (slot index plus one; 0 outside any group).
  int GetId() const { return id_; }
  void SetId(int id) { id_ = id; }
  // The rank and experience of the unit's person (0 without a person that keeps them), and
  // experience gained (nothing without such a person). Every unit but this machine's player
  // keeps at least the smaller of its old experience and 0.
  virtual int GetRank() const;
  virtual float GetExperience() const;
  virtual void AddExperience(float amount);
  // The experience of a kill of that type and side: none for a person type that is not a man;
  // destroyStatic, destroyCivilian, destroyEnemy or destroyFriendly by what was killed, times
  // the cost factor of the type. A unit other than the player gains no loss from it.
  void AddKillExperience(const EntityAIType* killedType, int killedSide);
  // True when the unit cannot act at all: it is dead (an unconscious unit is not).
  virtual bool IsIncapacitated() const { return !IsAlive(); }

  // Whether the unit still waits for (or carries) a generated identity; applying any identity
  // clears it, and a postponed generated identity is applied only while it is set.
  bool IsIdentityGenerated() const { return identityGenerated_; }
  void SetIdentityGenerated(bool generated) { identityGenerated_ = generated; }
  // Gives the person the identity's name, face, glasses, speaker and pitch and the unit that
  // speaker ("No speaker given for %s" without one); clears the generated flag.
  void ApplyIdentity(const UnitIdentity& identity);

  // The fixed order of units that decides which of several units of one vehicle a knowledge
  // names as its sensor: the order they were made in.
  int GetOrder() const { return order_; }

  // The path the unit drives or walks along (cost: seconds from its start); the entity's
  // steering follows it (sim/armed/steering/path_following.hpp). Empty until a path is planned.
  Path& GetPath() { return path_; }
  const Path& GetPath() const { return path_; }
  // ---- Path planning (ai_brain_planning.cpp).
  // The destination the unit's think plans for (until ClearPlanningTarget), with the planning
  // mode; forced drops the present plan and path (ForceReplan).
  void SetPlanningTarget(const Vector3& position, int mode, bool forced);
  void ClearPlanningTarget() { planningTargetSet_ = false; }
  bool HasPlanningTarget() const { return planningTargetSet_; }
  const Vector3& GetPlanningTarget() const { return planningTarget_; }
  // Resets the plan: no path yet, the search stopped, the path cleared; the planning state
  // becomes WAIT unless the unit rides as cargo or stops for its crew.
  void ForceReplan();
  // One planning step toward the point for the unit's vehicle: starts a search when the point
  // is new (or a replan is due), else goes on with the running one; a finished plan becomes
  // the brain's Path (CreateDirectPath). True while the brain holds a path to the point.
  bool PlanPathTo(const Vector3& point);
  // Builds Path straight along the planner's plan from the vehicle's position.
  void CreateDirectPath();
  // Whether the brain's path leads to the point (its last point within 1 m horizontally).
  bool HasPathTo(const Vector3& point) const;
  // The last plan for the point failed: no way there is known.
  bool IsNoPathTo(const Vector3& point) const;
  bool IsNoPath() const { return noPath_; }
  // Searches started for the planned position since it was set (at most 3).
  int GetAttemptPlan() const { return attemptPlan_; }
  // ---- What the steering tells the brain as it drives (virtual: the armed layer calls them).
  // Asks for a new plan to the same destination: the next planning step searches again from
  // where the vehicle is; the planning state becomes WAIT unless it is PLANNING or CARGO (or
  // the driver stops for his crew).
  virtual void Replan();
  // The vehicle passed its path's next-waypoint mark: the leg it drove is done and the next
  // one is planned; on the last leg the path stays and the mark is dropped.
  virtual void NextWaypoint();
  // The vehicle stands at its path's end or must stop: STOPPING becomes STOPPED; in BUSY the
  // end is tested again (OK on the last plan within 2 m of the destination or the path's own
  // end, else REPLAN).
  virtual void OnVehicleStopped();
  // The exposure change gathered along the unit's planned path while it leads ("exposureChange";
  // a new plan starts it at 0); at 500 its subgroup's think enters the current command's state
  // again.
  float GetExposureChange() const { return exposureChange_; }
  void SetExposureChange(float change) { exposureChange_ = change; }
  // The threat map's square (x, z) changed by `change`: a change of 10 or more on the rest of
  // the unit's plan (from the leg his vehicle is on) adds its magnitude.
  void OnExposureChanged(int x, int z, float change);
  // A replan or another leg is asked for and not yet started.
  bool IsReplanPending() const { return updatePath_; }
  // How many times the steering asked for a replan or the next leg.
  int ReplanRequests() const { return replanRequests_; }
  int NextWaypointRequests() const { return nextWaypointRequests_; }
  // The last plan reaches the destination (no leg after it).
  bool IsLastPlan() const { return lastPlan_; }
  void SetLastPlan(bool last) { lastPlan_ = last; }
  // The destination the present plan was made for ("plannedPosition").
  const Vector3& GetPlannedPosition() const { return plannedPosition_; }
  void SetPlannedPosition(const Vector3& position) { plannedPosition_ = position; }
  // A plan for the planned position is asked for again from where the vehicle is (a running
  // search is dropped); a unit moving along its plan or done with it goes to REPLAN.
  void RefreshPlan();
  // A path put in place by the unit's own planning step: the path is there (or not), and the
  // replan asked for is done.
  void SetHasPath(bool has) {
    noPath_ = !has;
    updatePath_ = false;
  }
  // Moves the wanted position (and the planning target) without a new destination being given.
  void MoveWantedPosition(const Vector3& position) {
    wantedPosition_ = position;
    planningTarget_ = position;
  }
  // The place of the unit in its subgroup's formation, on the surface (the plain brain: where
  // its vehicle stands), and the speed its subgroup moves at (m/s; below 0: none given).
  virtual Vector3 GetFormationPosition(bool exact = false) {
    const Entity* vehicle = GetVehicle();
    return vehicle ? vehicle->Position() : Vector3(0.0f, 0.0f, 0.0f);
  }
  // The place it keeps instead where something standing holds that place (a unit's free place
  // beside it; the plain brain: the formation place itself).
  virtual Vector3 FreeFormationPosition() { return GetFormationPosition(); }
  virtual float GetSubgroupSpeed() const { return -1.0f; }
  // Whether the unit leads its subgroup (the plain brain leads itself).
  virtual bool LeadsSubgroup() const { return true; }
  // The planning mode (a PlanningMode value; the plain brain plans nothing: 0).
  virtual int PlanningModeOf() const { return 0; }
  // When the square of the position is impassable for the unit's vehicle, moves the position
  // to the centre of the nearest passable fine field (1/32 of a landscape square) within
  // `range` fine fields; false when none is found. A passable position is left as it is.
  bool FindFreeField(Vector3& position, int range) const;
  AIPathPlanner& GetPlanner() { return planner_; }
  const AIPathPlanner& GetPlanner() const { return planner_; }
  // The planner's square cost for this brain (ai_field_cost.cpp): its vehicle type's price of
  // the square; 1e30 (impassable) without an AI vehicle. A land unit cannot cross a square
  // whose highest point lies in deep water.
  virtual float PlannerFieldCost(int x, int z, bool road, bool noGradient, float slope) const;
  // The planner's state in a save: "Planner" and the keys beside it.
  LSError SerializePlanning(ParamArchive& ar);
  // The watch mode as it is, for a watch order that sets no target or position.
  void SetWatchModeValue(int mode) { watchMode_ = mode; }

private:
  // What the crew and per-frame steps read of every unit comes first, so that it shares the
  // object's first cache line with the vtable pointer.
  SoftLink<Entity> person_;
  AIGroup* group_ = nullptr;
  LLink<TargetNormal> targetAssigned_;
  int32_t lifeState_ = kLifeAlive;
  int32_t combatMode_ = kCombatSafe;
  bool anyPlayer_ = false;
  bool player_ = false;
  RStringCT speaker_;
  float pitch_ = 1.0f;
  bool identityGenerated_ = false;
  static int NextOrder() {
    static int counter = 0;
    return ++counter;
  }

  int32_t flags_ = 0;
  int32_t id_ = 0;
  int32_t networkValue_ = 1;
  int32_t planningState_ = 0;
  // Undefined until a destination is given.
  Vector3 wantedPosition_{0.0f, 1e9f, 0.0f};
  int32_t housePos_ = -1;
  bool completedReceived_ = false;
  float wantedPrecision_ = 0.0f;
  int wantedMode_ = 0;
  bool wantedForced_ = false;
  int wantedPositionSets_ = 0;
  int32_t specialMode_ = 0;
  int32_t getInOrders_ = 0;
  bool getInOrdered_ = false;
  bool getInAllowed_ = true;
  int32_t combatModeChanges_ = 0;
  int32_t enemyDetections_ = 0;
  bool playable_ = false;
  int32_t roleIndex_ = -1;
  AutoArray<SoftLink<Object>> synchronizedObjects_;
  bool crewRefresh_ = false;
  bool freeLook_ = false;
  int32_t captive_ = 0;
  int32_t semaphore_ = 3;
  float timeValue_ = 60.0f;
  float skill_ = 1.0f;
  float forcedSpeed_ = -1.0f;
  float abilities_[kAbilityKinds] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  LLink<TargetNormal> targetEnableFire_;
  LLink<TargetNormal> currentTarget_;
  int32_t watchMode_ = 0;
  LLink<TargetNormal> watchTarget_;
  LLink<TargetNormal> glanceTarget_;
  Vector3 watchPosition_{0.0f, 0.0f, 0.0f};
  int32_t targetsLearned_ = 0;
  int32_t attackReports_ = 0;
  Vector3 lastAttackPosition_{0.0f, 0.0f, 0.0f};
  Time lastAttackTime_;
  Time holdTime_{Time::kMin};
  Time dangerUntil_{now - 60.0f};
  int32_t targetReports_ = 0;
  int32_t lastReportKind_ = -1;
  Vector3 lastReportPosition_{0.0f, 0.0f, 0.0f};
  int32_t order_ = NextOrder();
  Path path_;
  AIPathPlanner planner_{[this](int x, int z, bool road, bool noGradient, float slope) {
    return PlannerFieldCost(x, z, road, noGradient, slope);
  }};
  Vector3 planningTarget_{0.0f, 0.0f, 0.0f};
  int planningTargetMode_ = 0;
  bool planningTargetSet_ = false;
  Vector3 plannedPosition_{0.0f, 1e9f, 0.0f};
  float completedTime_ = 0.0f;
  Time waitWithPlan_{0};
  int attemptPlan_ = 0;
  bool lastPlan_ = false;
  bool noPath_ = true;
  bool updatePath_ = false;
  int replanRequests_ = 0;
  int nextWaypointRequests_ = 0;
  float exposureChange_ = 0.0f;
  SoftLink<Entity> vehicleAssigned_;
  bool gearClosed_ = false;
  SoftLink<Entity> remoteController_;
  bool remoteControlling_ = false;
};
