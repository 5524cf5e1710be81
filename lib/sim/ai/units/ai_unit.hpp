#pragma once

// AIUnit: the AI unit of a person within a subgroup (AISubgroup, ai_subgroup.hpp: the units
// that move together in one formation). Least form: a unit's place in the formation pattern,
// its offset, the slot it keeps its place from and the unit it follows. The formation position
// of a unit is computed here; the AI units subsystem grows the rest (orders, paths).
//
// The AI features that soften formations: bit 1 "AwareFormationSoft", bit 2
// "CombatFormationSoft" of one mask (both set by default). The world keeps the mask of its
// mission and installs it as the one these read.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/containers/auto_array.hpp"
#include "core/math/matrix3.hpp"
#include "core/math/time_values.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "script/fsm/fsm.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/paths/obstacle_detour.hpp"
#include "sim/ai/units/ai_brain.hpp"

class AISubgroup;

inline constexpr int kAIFeatureAwareFormationSoft = 1;
inline constexpr int kAIFeatureCombatFormationSoft = 2;
void EnableAIFeature(int feature, bool enable);
bool CheckAIFeature(int feature);
// The mask the features are read from and written to; null puts back this library's own.
void SetAIFeatureMaskSource(int32_t* mask);
int32_t* GetAIFeatureMaskSource();

// One entry of a commander's high-command list: the group it commands with the text and value
// the list shows, whether it is selected and its order index. The group link reads null once
// the group is gone.
struct HighCommandEntry {
  RStringCT text;
  // The colour team the in-game interface keeps for the group (a Team value; saved by the
  // world as "Team%d").
  int32_t team = 0;
  float value = 0.0f;
  bool selected = false;
  int32_t order = 0;
  LLink<AIGroup> group;
};

// The night factor above which unit number `id` with the "General" ability `general` wears its
// goggles: 0.5 + 0.02 x id - 0.2 x general, held within 0.3 .. 0.7, so that the units of a group
// switch them on one after another as night falls.
float NVGogglesThreshold(int id, float general);
// The idle head sweep: how far to the side (along the vehicle's aside axis, per unit forward)
// the head of a unit with the seed looks at `nowMs`; a 20 s cycle at a phase of (seed & 15) / 15,
// between -1.5 and 7.5.
float IdleHeadSweepSide(int seed, int32_t nowMs);

// What a unit's think step reads of the world that the AI cannot reach itself: the scene's main
// light. The default has no light (day). The world installs its own for its lifetime.
class AIUnitThinkFunctions {
public:
  virtual ~AIUnitThinkFunctions() = default;
  // The night factor of the main light (0 by day, up to 1 at night) and the luminances of its
  // diffuse and ambient colours.
  virtual void MainLight(float& night, float& diffuse, float& ambient) const {
    night = 0.0f;
    diffuse = ambient = 1.0f;
  }
};
AIUnitThinkFunctions& GAIUnitThinkFunctions();
// Installs `functions` (null puts back the default); the previous one (null for the default).
AIUnitThinkFunctions* SetAIUnitThinkFunctions(AIUnitThinkFunctions* functions);

// The goggle test of a unit at a main light: the smaller of the night factor and 1.02 - 3 x
// (diffuse + ambient luminance) above the unit's threshold (NVGogglesThreshold).
bool NVGogglesWanted(float night, float diffuse, float ambient, int id, float general);

class AIUnit : public AIBrain {
public:
  using AIBrain::AIBrain;
  // "<group's debug name>:<id>", or "<No group>:<id>" outside a group.
  RStringCT GetDebugName() const override;

  // The high-command list of the unit as a commander.
  AutoArray<HighCommandEntry>& HighCommand() { return highCommand_; }
  const AutoArray<HighCommandEntry>& HighCommand() const { return highCommand_; }
  // Sets entry i from a record: its text only when the record's text is not empty, always its
  // value. An index outside the list changes nothing.
  void SetHighCommandEntry(int i, const HighCommandEntry& record);
  // Appends, in entry order, the group of each selected entry whose group still exists.
  void CollectHighCommandSelection(AutoArray<AIGroup*>& out) const;

  // A link to a unit in a save. From archive version 15: the object id of the unit's person
  // ("oid", 0 for none), which loading resolves to that person's unit. Older archives: its
  // group's reference ("side", "id") and the unit's own id ("idUnit"), found in that slot of
  // that group. Null when any step fails.
  static LSError SerializeRef(ParamArchive& ar, AIUnit*& unit);
  // The brain's record, then the unit's own values: its number in the group ("id"), its away
  // state, its think phase and its place in the formation. "Subgroup" is written for the
  // record; on loading the subgroup that lists the unit takes it back, and the group puts it
  // into the slot of its number.
  LSError Serialize(ParamArchive& ar) override;

  AIUnit* AsUnit() override { return this; }
  const AIUnit* AsUnit() const override { return this; }
  // Its group's id x 13, its side x 3 (a group with a centre) and its own id x 211.
  int RandomSeed() const override;

  AISubgroup* GetSubgroup() const { return subgroup_; }
  void SetSubgroup(AISubgroup* subgroup) { subgroup_ = subgroup; }
  // The unit's place in the formation pattern and its own offset from it.
  const Vector3& GetFormationCoordinate() const { return formationCoordinate_; }
  void SetFormationCoordinate(const Vector3& c) { formationCoordinate_ = c; }
  const Vector3& GetFormationOffset() const { return formationOffset_; }
  void SetFormationOffset(const Vector3& o) { formationOffset_ = o; }
  // The unit of the subgroup whose place the unit's slot keeps its own from (null: the
  // leader); an invalid slot has no unit to keep it from. Links to other units read null once
  // those units are gone.
  AIUnit* GetSlotReference() const { return slotReference_.GetLink(); }
  void SetSlotReference(AIUnit* unit) { slotReference_ = unit; }
  bool HasValidSlot() const { return validSlot_; }
  void SetValidSlot(bool valid) { validSlot_ = valid; }
  // The direction the unit watches, relative to the formation direction (radians).
  float GetFormationAngle() const { return formationAngle_; }
  void SetFormationAngle(float angle) { formationAngle_ = angle; }
  // The unit whose movement this one follows (set by the formation position).
  AIUnit* GetFollowedUnit() const { return followed_.GetLink(); }
  // The leader recorded for the unit's own formation (null: none).
  AIUnit* GetOwnFormationLeader() const { return ownFormationLeader_.GetLink(); }
  void SetOwnFormationLeader(AIUnit* unit) { ownFormationLeader_ = unit; }
  // The unit the unit keeps formation on: itself without a subgroup; its own formation leader
  // while that one is set, in the same subgroup and not the unit itself; else the subgroup's
  // leader (so a recorded leader that left the subgroup no longer counts).
  AIUnit* FormationLeader();

  // Where the unit should be in `lookAhead` seconds: its place in the formation around the
  // leader's vehicle (exact), or in a soft formation its place kept from a neighbour, moved
  // forward when it lags along the formation direction; then carried along by the followed
  // vehicle's speed (a speed between a fifth of half the top speed and half the top speed
  // counts as that half).
  Vector3 ComputeFormationPosition(float lookAhead, bool exact);
  // What every unit's formation position of a subgroup reads alike: the leader, the formation
  // direction and its orientation, and the leader's vehicle position. A pass over a subgroup's
  // units makes it once and hands it to each of them.
  struct FormationFrame {
    AISubgroup* subgroup = nullptr;
    AIUnit* leader = nullptr;
    Vector3 direction{0.0f, 0.0f, 1.0f};
    Matrix3 orientation;
    Vector3 leaderPosition{0.0f, 0.0f, 0.0f};
  };
  static FormationFrame MakeFormationFrame(AISubgroup* subgroup);
  // The same position from a frame of the unit's own subgroup.
  Vector3 ComputeFormationPosition(float lookAhead, bool exact, const FormationFrame& frame);

  // ---- Think step (ai_unit_think.cpp).
  // One think step of the unit, run by its subgroup's think for a unit that has a person;
  // `level` is the subgroup's think precision. A remote unit and a local unit that is dead or
  // has no subgroup do nothing. The costly checks run once a second, in the first step after
  // each whole second of the clock plus the unit's own phase; then the behaviour machines of
  // an AI-controlled unit; a unit that does not drive its vehicle (or one a player controls)
  // ends there; the formation machine runs while no machine holds the unit exclusively, and a
  // planning mode outside 0 .. 5 is reported ("Planning mode"); then the planning half by the
  // planning mode (ThinkPlanning), whose answer is the step's.
  bool Think(int level);
  // The unit's fixed number: 13 x its group's id + 3 x its centre's side + 211 x its unit id.
  int GetUnitSeed() const;
  // The think's watch step for an AI unit that no player controls. Watch and glance targets
  // that are the unit's own vehicle, dead, destroyed or artillery targets are dropped; then by
  // the watch mode: POS looks (body and head) from the vehicle's eye at the watch position;
  // POS-GLANCE turns the body as TGT (or to the formation direction) and the head alone to the
  // position; TGT looks at the watch target; TGT-GLANCE glances at the glance target; AROUND
  // turns the head about the vertical at 0.20943952 rad/s (the body follows in a vehicle, or
  // once the head is 60 degrees or more away from it); DIR keeps the given direction. NO (and
  // TGT without a target) glances at what the unit chooses to look at (ChooseLookTarget) and,
  // with nothing to look at or the AUTOTARGET bit set, sweeps the head idly.
  void UpdateWatchDirection();
  // The idle head sweep: the watch directions are first reset to the formation direction
  // (ResetWatchDirection); then "watchDirectionHead" swings to the side of the vehicle's
  // heading over a 20 s cycle at the unit's own phase (`IdleHeadSweepSide`); with the
  // AUTOTARGET bit set it is the vehicle's heading.
  void SetIdleWatchDirection();
  // Both watch directions become the formation direction (GetFormationDirection).
  void ResetWatchDirection();
  // The subgroup's direction turned about the vertical by the formation angle (turning right
  // for a positive angle): the angle of the unit of the vehicle's effective commander in a
  // vehicle, else the unit's own. Straight ahead (+z) without a subgroup.
  Vector3 GetFormationDirection() const;
  // Watch orders that set no target: a direction (mode DIR; both directions take it) and
  // looking around (mode AROUND; both directions start along the vehicle). Both drop the
  // assigned target.
  void WatchDirection(const Vector3& direction);
  void WatchAround();
  // What the unit would look at with nothing ordered: of the group's known, living targets
  // (at most 6 of the first sub-list, then, outside COMBAT and STEALTH, at most 10 of the
  // third) the one of the best look priority per metre, against the current one (glance or
  // watch target, at three times its priority) or, without one, priority 20 at 50 m. Null
  // for nothing better.
  TargetNormal* ChooseLookTarget(TargetNormal* current) const;
  // (10 for a target of unknown side, + 50 for an enemy, + 1) x max(0.2, how far it lies
  // ahead of the vehicle along its heading).
  float LookPriority(const TargetNormal& target) const;
  // The body direction (where the unit faces and aims) and the head direction (where it
  // looks), in the world; "watchDirectionHead" is saved.
  const Vector3& GetWatchDirectionBody() const { return watchDirection_; }
  const Vector3& GetWatchDirectionHead() const { return watchDirectionHead_; }
  // The point the head glances at, and the target the unit chose to look at.
  const Vector3& GetGlancePosition() const { return glancePosition_; }
  const TargetNormal* GetLookTarget() const { return lookTarget_.GetLink(); }
  // The unit's check of a better place to attack its assigned target from (the think runs it
  // first on every step): for a unit that is not the local player, commands its vehicle (or is
  // on foot), has an assigned target, engages at will (semaphore WHITE or RED) and has no
  // pending ATTACK, ATTACK AND FIRE, GET OUT or GET IN;
  // when the vehicle's attack place against the target is worth more than 1.2 x what firing
  // from here is worth, plus 200, an automatic ATTACK from there (joining the main subgroup
  // when done) is applied through the group to the subgroup's units assigned the same target
  // and to the unit itself, and the group is told of it (NotifyCommand). True when it told.
  bool CheckAttackPosition();
  using AIBrain::Think;
  // Where the unit's place in its formation lies now, on the landscape's surface.
  Vector3 GetFormationPosition(bool exact = false) override;
  // How far the unit's formation place lies ahead of its vehicle along the subgroup's direction
  // of movement (positive while he lags); 0 for the leader's vehicle. For a unit no player
  // controls, a lead below -5 x its type's formationZ is mirrored about that value
  // (-10 x formationZ - lead). Without a subgroup or its leader: logged, 0.
  static float GetFormationLead(AIUnit& unit);
  // The speed the subgroup's leader keeps to (m/s; below 0 while nothing limits it).
  float GetSubgroupSpeed() const override;
  bool LeadsSubgroup() const override;
  int PlanningModeOf() const override { return planningMode_; }
  // A destination given from outside ends a way round an obstacle.
  void ApplyPlanningMode(int mode) override {
    planningMode_ = mode;
    formationWay_ = false;
  }
  // Whether the unit's vehicle strayed from the formation: r = 12 x the larger of its type's
  // formation sizes, within 150 .. 500 m, times the factor; true when the vehicle lies farther
  // than r from its formation place; a vehicle that drives in column, farther than r over the
  // ground from the vehicle of the unit ahead (AISubgroup::UnitAhead). Never for the subgroup's
  // leader or a unit without one.
  bool IsAway(float factor);
  // The vehicle was away at the last once-a-second pass, and when staying away next causes a
  // radio message.
  bool WasAway() const { return isAway_; }
  Time GetNextAwayCheck() const { return nextAwayCheck_; }
  void SetNextAwayCheck(Time t) { nextAwayCheck_ = t; }
  // The widest sector around the unit free of threats, by the directions of the two threats
  // that bound it (zero without threats): of the group's known, living targets whose type has
  // a cost and whose weapons reach the unit's vehicle, the largest gap between their headings
  // from it. Run by the once-a-second pass.
  void UpdateThreatGap();
  const Vector3& GetThreatGapStart() const { return threatGapStart_; }
  const Vector3& GetThreatGapEnd() const { return threatGapEnd_; }
  // The subgroup leader the unit walked up to, whom the once-a-second pass answers with a
  // "core"/"approached" conversation message: for a unit on foot that stands (below 0.2 m/s),
  // the first of the third sub-list of the group's targets, known, living and no artillery
  // target, whose commander is on foot and leads his subgroup (an agent leads himself), stands,
  // lies within 5 m and 45 degrees of straight ahead and faces the unit. Null for none.
  AIBrain* FindApproachedLeader() const;
  // The unit it talks with (set when it reacts to a conversation message); null for none.
  AIBrain* GetConversingWith() const { return conversingWith_.GetLink(); }
  void SetConversingWith(AIBrain* partner) { conversingWith_ = partner; }

  // ---- Behaviour machines, updated with the unit's person by the think step: a reaction in
  // progress (to danger, say), the conversation being held and the unit's formation behaviour;
  // null for none. The unit owns them.
  FSM* GetReactionFSM() const { return reactionFSM_.get(); }
  void SetReactionFSM(FSM* fsm) { reactionFSM_.reset(fsm); }
  FSM* GetConversationFSM() const { return conversationFSM_.get(); }
  void SetConversationFSM(FSM* fsm) { conversationFSM_.reset(fsm); }
  FSM* GetFormationFSM() const { return formationFSM_.get(); }
  void SetFormationFSM(FSM* fsm) { formationFSM_.reset(fsm); }
  // The conversations the unit takes part in; an ended conversation machine lowers it.
  int GetConversationCount() const { return conversationCount_; }
  void SetConversationCount(int count) { conversationCount_ = count; }
  // Conversation messages waiting for the conversation machine, oldest first.
  struct TalkEvent {
    LLink<AIBrain> speaker;
    Ref<KBMessage> message;
  };
  void AddTalkEvent(AIBrain* speaker, KBMessage* message) { talkEvents_.push_back(TalkEvent{speaker, message}); }
  int TalkEventCount() const { return static_cast<int>(talkEvents_.size()); }
  // Makes the conversation machine of the oldest talk event (the think step then drops the
  // event); the plain unit has no topic machines to make it from.
  virtual void StartConversationMachine() {}
  // The AI switches the think step reads: FSM (64) stops the reaction and formation machines,
  // AUTOTARGET (4) turns the idle head along the vehicle.
  static constexpr int kDisabledAIAutoTarget = 4;
  static constexpr int kDisabledAIFSM = 64;
  int GetDisabledAI() const { return disabledAI_; }
  void SetDisabledAI(int flags) { disabledAI_ = flags; }
  // Who plans the unit's path (a PlanningMode value, 0 .. 5).
  // The path cost of the landscape field (x, z) that the unit's planner pays (with the road
  // bit of the field's geography given by `road`; `exact` drops the slope factor of
  // `gradient`): in LEADER PLANNED the subgroup's cost, in FORMATION and VEHICLE PLANNED (and
  // LEADER PLANNED without subgroup) the cost for the unit's own vehicle; any other mode is
  // reported ("planning mode") and costs 1e30. The static form is the planner's callback, and
  // a null unit costs 1e30 there.
  float GetFieldCost(int x, int z, bool road, bool exact, float gradient) const;
  static float FieldCostCallback(const AIUnit* unit, int x, int z, bool road, bool exact, float gradient);
  // The planner's square cost: in the planned modes GetFieldCost, otherwise the price of the
  // unit's own vehicle.
  float PlannerFieldCost(int x, int z, bool road, bool noGradient, float slope) const override;
  // Where the subgroup's leader heads for: its current command's position (a move), or the
  // subgroup's wanted position for the commands whose machines place him; false for none or
  // for a unit that does not lead its subgroup (ai_soldier_services.cpp).
  bool GetLeaderDestination(Vector3& out) const;
  // True when the unit is on foot or drives the vehicle it rides in.
  bool DrivesOwnVehicle() const;

  int GetPlanningMode() const { return planningMode_; }
  void SetPlanningMode(int mode) { planningMode_ = mode; }

  // ---- The think's planning half (ai_unit_planning.cpp), by the planning mode.
  // DoNotPlan and DoNotPlanFormation follow a path given from outside, and only a subgroup
  // leader with one; LEADER DIRECT goes straight for the destination; the planned modes plan
  // to the wanted position (LEADER and VEHICLE PLANNED with the strategic planner, FORMATION
  // PLANNED a way round what stands between the unit and its formation place). True when the
  // step finished a plan or set the unit moving along a new path.
  bool ThinkPlanning(int level, bool pass);
  // Sets the next expected position and the move mode from the plan and the think precision;
  // the state becomes INIT.
  bool StartPlanning(int level);
  // One step of the planning states: DELAY runs out into WAIT, INIT starts the search,
  // PLANNING goes on with it, a search that failed waits in DELAY; BUSY asked for a replan
  // goes to REPLAN.
  bool PlanStep();
  // A search that failed, told once per attempt in LEADER PLANNED: the first two failures are
  // answered "SUBGRP UNREACH", the third makes the subgroup's command fail.
  void ReportPlanFailure();
  // Whether the wanted position moved away from the planned one: farther than `factor` x the
  // distance from the unit to the wanted position (squared distances are compared); in
  // FORMATION PLANNED farther than max(2 m, that); always when forced.
  bool IsReplanNeeded(float factor, int mode, bool force) const;
  // Goes on with the path in the planned modes: past its next-waypoint mark the next leg is
  // asked for; a formation way is given up once the unit stands at its place or leads.
  void UpdatePlan(int level);
  // The leader takes his subgroup's destination as his wanted position (LEADER PLANNED).
  void TakeLeaderDestination();
  // A follower whose straight way to his formation place is blocked by something standing is
  // sent there FORMATION PLANNED (a way round it is then planned).
  void CheckFormationWay();
  // Puts the way round an obstacle in place as the unit's path (costs: metres x the cost per
  // metre), its next-waypoint mark at the point past the obstacle; and gives the way up (no
  // path, no destination, DoNotPlanFormation).
  void SetFormationWay(const AutoArray<Vector3>& points, int exit, float costPerMetre);
  void ClearFormationWay();
  bool HasFormationWay() const { return formationWay_; }
  int GetMoveMode() const { return moveMode_; }
  int GetPlanIteration() const { return iter_; }
  const Vector3& GetExpectedPosition() const { return expPosition_; }
  // The standing obstacles near the straight way from the unit's vehicle to a point.
  void FindWayObstacles(const Vector3& to, AutoArray<DetourObstacle>& out) const;
  // The place a follower walks to: his formation place, or, while it lies within something
  // standing (its box or circle widened by his clearance), the point beside it on the side he
  // stands (`FreePointBeside`). What stands near the place is looked for once a second
  // (`UpdateFreePlace`); in between the place that moves with the formation is kept out of
  // what was found.
  Vector3 FreeFormationPosition() override;
  void UpdateFreePlace();
  bool IsPlaceHeld();
  // `velocity` of a follower's vehicle with what runs into something standing near his place
  // taken off (`SlideBeside`): he slides along its side instead of pressing against it.
  Vector3 SlideAlongPlaceObstacles(const Vector3& velocity) const;
  // The room the unit's vehicle keeps from an obstacle it goes round (m).
  float DetourClearance() const;
  // Of what stands near the place, the one that holds `place` (its index; -1: none).
  int PlaceHolder(const Vector3& place) const;

  // The unit's phase within each second (ms, 0 .. 999, drawn at creation) and when the next
  // once-a-second pass is due (the creation time at first).
  int32_t GetExpensiveThinkFrac() const { return expensiveThinkFrac_; }
  void SetExpensiveThinkFrac(int32_t ms) { expensiveThinkFrac_ = ms; }
  Time GetExpensiveThinkTime() const { return expensiveThinkTime_; }
  void SetExpensiveThinkTime(Time t) { expensiveThinkTime_ = t; }

  // The group removes the unit (which takes it out of its subgroup); its subgroup link is
  // cleared and its id becomes 0.
  void LeaveGroup();

  // The unit's report (an AIAnswer value) to its group. Only a local unit of a subgroup in a
  // group answers. DESTROYED marks the unit dead and goes no further in a local group (its
  // comrades report the loss); a remote group hears only players (the session forwards them,
  // so nothing goes out here). A local group of fewer than two units takes the answer at
  // once; otherwise it goes out as "UNIT ANS" on the group's channel and the subgroup takes
  // it when it is transmitted.
  void SendAnswer(int answer);

  // The group's fire time first becomes at most the given time (unless the target is excluded
  // from fire-delay caps), then the unit's vehicle's weapons are capped.
  void CapFireDelay(const EntityAI* target, Time time) override;

  // The unit's condition as its reports see it (AIGroup::ReportState): fuel and armour of the
  // vehicle it commands (NORMAL on foot or as cargo), its own health, and the ammunition of its
  // own weapons or of the vehicle it commands.
  int GetFuelState() const;
  int GetHealthState() const;
  int GetArmorState() const;
  int GetAmmoState() const;
  // Reports to the group what became low or critical: a critical health or fuel 5 s after it
  // began and then every 180 s, a critical armour or ammunition at once and then every 180 s,
  // a low fuel or ammunition once. The answers go to the group through SendAnswer.
  void CheckReportStates();
  // An AI soldier on foot fires at his assigned target while his rules let him (open fire, or
  // the target is the one he was expressly allowed to fire at): it becomes his fire target;
  // once the assignment goes, the fire target this gave him goes with it. Part of every think.
  void AimAtAssignedTarget();

  // The formation machine of the "CfgFSMs" class named, bound to the person type's functions
  // (an empty name or one without states: none); and the one the person's type names in its
  // "fsmFormation" entry, made when a unit is created for a person.
  void CreateFormationFSM(const char* name);
  void CreateFormationFSMOfType();
  // ---- The formation state machine's routines (ai_unit_formation_fsm.cpp), the fire-and-cover
  // cycle the soldier's "behaviourCombat" .. "formationCleanUp" functions call. Conditions
  // answer 1 for true and 0 for false.
  float IsBehaviourCombat() const;
  float IsInAirVehicle() const;
  float IsInVehicle() const;
  float IsFormationLeader() const;
  float IsReloadNeeded() const;
  float IsCoverReached();
  float IsDelayOver() const;
  float CanLeaveCover() const;
  void FormationExcluded();
  // "formationLeader" (FormationLeader() is the unit the unit keeps formation on).
  void FormationLeaderAction();
  void SearchCoverPath(float p1, float p2);
  void ProvideCover();
  void HideInCover();
  void NextCoverTarget();
  void SetUnitPosDown();
  void ReloadAction();
  void FormationCleanUp();
  // How far the unit lags behind its formation place along the leader's move direction (m; 0
  // for the leader and without a subgroup), and the courage the unit's command gives it
  // (0.5, 1 while the group is disclosed).
  float FormationLag() const;
  float GetCommandCourage() const;
  // The timing of the cycle's current timed action, the ghost it aims at, its five aim points
  // (centre first) and the two edges of the threat it hides from.
  Time fsmTimeStart{0};
  Time fsmTimeNow{0};
  float fsmTimeMin = 0.0f, fsmTimeMax = 0.0f;
  float fsmDelay = 1.0f;
  Vector3 fsmTargets[5] = {};
  Vector3 fsmHideFromL{0.0f, 0.0f, 0.0f}, fsmHideFromR{0.0f, 0.0f, 0.0f};
  TargetNormal* GetFSMDummyTarget() const { return fsmDummyTarget_.get(); }
  // The path costs the cover search of the unit's route is handed: cover is sought while
  // `coverRange` is above 0.
  float coverRange = 0.0f, costMargin = 0.0f;
  // The vehicle was excluded from formation by its machine.
  bool formationExcludedByFSM = false;

private:
  static int32_t DrawThinkPhase();
  // The once-a-second pass of the think step.
  void ExpensiveThink();
  void CheckAway();
  void CheckAssignedTarget();
  SoftLink<EntityAI> lastAimedTarget_;
  void UpdateNVGoggles();
  void CheckConversation();
  // The behaviour machines of one step; true when one of them holds the unit exclusively.
  bool UpdateBehaviour();

  AISubgroup* subgroup_ = nullptr;
  int32_t lastFuelState_ = 0;
  int32_t lastHealthState_ = 0;
  int32_t lastArmorState_ = 0;
  int32_t lastAmmoState_ = 0;
  Time fuelCriticalTime_ = Time(0);
  Time healthCriticalTime_ = Time(0);
  Time dammageCriticalTime_ = Time(0);
  Time ammoCriticalTime_ = Time(0);
  int32_t expensiveThinkFrac_ = DrawThinkPhase();
  Time expensiveThinkTime_ = now;
  Vector3 formationCoordinate_{0.0f, 0.0f, 0.0f};
  Vector3 formationOffset_{0.0f, 0.0f, 0.0f};
  float formationAngle_ = 0.0f;
  LLink<AIUnit> slotReference_;
  LLink<AIUnit> followed_;
  LLink<AIUnit> ownFormationLeader_;
  bool validSlot_ = true;
  bool isAway_ = false;
  Time nextAwayCheck_;
  LLink<AIBrain> conversingWith_;
  std::unique_ptr<FSM> reactionFSM_;
  std::unique_ptr<FSM> conversationFSM_;
  std::unique_ptr<FSM> formationFSM_;
  int32_t conversationCount_ = 0;
  std::vector<TalkEvent> talkEvents_;
  int32_t disabledAI_ = 0;
  Vector3 watchDirectionHead_{0.0f, 0.0f, 1.0f};
  Vector3 watchDirection_{0.0f, 0.0f, 1.0f};
  Vector3 threatGapStart_{0.0f, 0.0f, 0.0f};
  Vector3 threatGapEnd_{0.0f, 0.0f, 0.0f};
  Vector3 glancePosition_{0.0f, 0.0f, 0.0f};
  Time watchTime_ = now;
  LLink<TargetNormal> lookTarget_;
  int32_t planningMode_ = 0;
  int32_t moveMode_ = 2;
  int32_t iter_ = 0;
  Vector3 expPosition_{0.0f, 0.0f, 0.0f};
  Time delayUntil_{0};
  // The failed searches already reported to the subgroup (see ReportPlanFailure).
  int reportedPlanFailures_ = 0;
  // The planned way is a way round an obstacle to the formation place.
  bool formationWay_ = false;
  // What stood near the formation place at the last look, and the room kept from it.
  AutoArray<DetourObstacle> placeObstacles_;
  float placeClearance_ = 0.0f;
  AutoArray<HighCommandEntry> highCommand_;
  // The ghost target the cover cycle aims at (owned; it knows no object).
  struct GhostDeleter {
    void operator()(TargetNormal* target) const;
  };
  std::unique_ptr<TargetNormal, GhostDeleter> fsmDummyTarget_;
  // Builds fsmTargets around the vehicle with the pattern.
  void BuildCoverTargets(float lead, float height, float spread);
  void ComputeHideFrom();
};


// The subgroup is declared after the unit it holds.
#include "sim/ai/subgroup/ai_subgroup.hpp"

// The units of a visit with the highest and the lowest formation lead (AIUnit::GetFormationLead):
// strict comparisons, so among equal leads the first unit visited stays. The visit never stops
// a walk (false).
class UnitLeadExtremesFunc {
public:
  virtual ~UnitLeadExtremesFunc() = default;
  virtual bool operator()(AIUnit* unit);

  float highestLead = -3.4028235e38f;
  float lowestLead = 3.4028235e38f;
  AIUnit* highestUnit = nullptr;
  AIUnit* lowestUnit = nullptr;
};
