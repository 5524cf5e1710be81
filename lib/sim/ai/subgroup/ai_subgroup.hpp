#pragma once

// AISubgroup: the units of a group that move together in one formation, with the command
// machine that executes the subgroup's commands one at a time (a stack of commands, each with
// its own state machine, ai_machine.hpp). Least form besides the machine: the leader, the
// formation direction and the group link; stopping, the leader's plan and answers to the group
// are counted for the subgroup think to act on.
//
// Commands arrive by their context (ReceiveCommand): UI orders replace the whole stack, an
// ESCAPE replaces the previous ESCAPE and goes on top, a MISSION order replaces the previous
// MISSION order and goes below all others, automatic and join orders go on top. A subgroup
// that another machine owns only mirrors its owner's commands and never runs their machines.
//
// Main thread only.

#include <cstdint>

#include "config/archive/param_archive.hpp"
#include "core/math/vector3.hpp"
#include "sim/ai/ai_base.hpp"
#include "sim/ai/ai_machine.hpp"
#include "sim/ai/command/ai_command.hpp"
#include "sim/ai/units/ai_unit.hpp"

class AIGroup;
class AISubgroup;
class RandomGenerator;

// The record handed to the command machines' state functions.
struct AISubgroupContext {
  Command* task = nullptr;
  AISubgroup* subgroup = nullptr;
  FSM* fsm = nullptr;
};

// The machine of a command by its type (null: the idle machine); null for a SCRIPTED command
// whose file is not found. Types without a machine of their own report "Unknown command type"
// and get the idle machine. A remote command's file that is not found is looked up and
// reported once per name until the mission's tables are cleared (ClearMissionTables).
FSM* CreateCommandFSM(const Command* command);
// The machines of the commands that only move or hold the subgroup (WAIT, HIDE, MOVE, SUPPORT,
// JOIN, STOP, EXPECT, DISMISS); null for any other type.
FSM* CreateMovementCommandFSM(int type);
// The machines of GET IN and GET OUT, and the one of the supply and action types (HEAL,
// REPAIR, REFUEL, REARM, ACTION, HEAL SOLDIER, FIRST AID, 22, 23, 24, REPAIR VEHICLE); null for
// any other type.
FSM* CreateGetInOutCommandFSM(int type);
FSM* CreateSupplyCommandFSM(int type);
// The generator the DISMISS machine draws from (the global one unless replaced); returns the
// one replaced.
RandomGenerator* SetDismissRandom(RandomGenerator* generator);
void ForgetUnresolvedRemoteCommandFiles();

inline bool AIMachineTaskRunnable(const Command& command) { return command.message > CmdNoCommand; }

// What the network layer does for the commands of subgroups whose group has remote players.
// The default does nothing.
class CommandNetworkFunctions {
public:
  virtual ~CommandNetworkFunctions() = default;
  // Whether the world suppresses creating and deleting commands on the network.
  virtual bool Suppressed() const { return false; }
  // Whether any unit of the group is a person controlled by another machine.
  virtual bool AnyRemotePlayer(const AIGroup& group) const { return false; }
  virtual void CreateCommand(AISubgroup& subgroup, Command& command, bool enqueued, bool newOnly) {}
  virtual void DeleteCommand(AISubgroup& subgroup, Command& command) {}
};
CommandNetworkFunctions& GCommandNetworkFunctions();
// Installs `functions` (null restores the default); the previous one.
CommandNetworkFunctions* SetCommandNetworkFunctions(CommandNetworkFunctions* functions);

class AISubgroup : public AI, public AbstractAIMachine<Command, AISubgroupContext>, public SerializeClass {
public:
  AISubgroup();
  ~AISubgroup() override;

  AIUnit* GetLeader() const { return leader_.GetLink(); }
  // Makes the unit the leader (nothing when he already is): the former leader leaves his plan
  // (no planning, his path dropped), the new one is told where the subgroup is going and how (an
  // AI leader) or the subgroup stops (a player); both vehicles leave their formation flag. The
  // next think enters the current command's state again. Null only clears the link.
  void SetLeader(AIUnit* leader);
  bool IsLeaderChanged() const { return leaderChanged_; }
  // Keeps a leader change from entering the current command's state again.
  bool GetAvoidRefresh() const { return avoidRefresh_; }
  void SetAvoidRefresh(bool on) { avoidRefresh_ = on; }
  // When the think enters the current command's state again (never at first).
  Time GetRefreshTime() const { return refreshTime_; }
  void SetRefreshTime(Time t) { refreshTime_ = t; }

  // The direction the formation faces (horizontal unit vector).
  const Vector3& GetFormationDirection() const { return direction_; }
  // The path cost of the landscape field (x, z) for the whole subgroup (its leader's planner
  // in LEADER PLANNED): the field's grid size times the largest cost per metre over the units
  // on foot or driving their vehicle (1 without any, or when none is above 0), at most 1e30.
  float GetFieldCost(int x, int z, bool road, bool exact, float gradient) const;
  // The side's threat map at the field weighed by what the subgroup's units and vehicles are
  // worth and how well they can answer fire: the exposure term of the field cost.
  float GetFieldExposure(int x, int z) const;
  void SetFormationDirection(const Vector3& d) {
    direction_ = d;
    directionChanged_ = now;
  }
  // The direction the formation moves in (horizontal unit vector).
  const Vector3& GetMoveDirection() const { return directionMove_; }
  void SetMoveDirection(const Vector3& d) { directionMove_ = d; }
  AIGroup* GetGroup() const { return group_; }
  void SetGroup(AIGroup* group) { group_ = group; }

  // ---- Units, in list order (a slot reads null once its unit is gone).
  int UnitSlotCount() const { return units_.Size(); }
  AIUnit* GetUnit(int i) const { return i >= 0 && i < units_.Size() ? units_[i].GetLink() : nullptr; }
  // The number of slots that hold a unit.
  int NUnits() const;
  // Takes a unit of the same group: out of its former subgroup, into the first empty slot
  // (or a new one), its formation offset back to zero; he plans nothing and takes his place.
  // The main subgroup of a group that no player leads sends him the group's semaphore when his
  // own differs. A unit of another group, or one whose subgroup has no group, is refused with a
  // report line.
  void AddUnit(AIUnit* unit);
  // For a unit that commands its vehicle or walks: takes him, and with him every other unit of
  // the same group in his vehicle (its driver, gunners and cargo riders) not yet in this
  // subgroup, but for one that holds a subgroup of his own (neither the commander's former one
  // nor the main one: he keeps the order he was split off for); then elects the leader and
  // refreshes his plan. A unit that does not command his vehicle is not taken (false).
  bool AddUnitWithCrew(AIUnit* unit);
  // The unit slots as links (empty slots included), and the units that command their vehicle
  // or walk.
  void GetUnitLinks(AutoArray<LLink<AIUnit>>& list) const;
  void GetCommanders(AutoArray<LLink<AIUnit>>& list) const;
  // The position of the leader's vehicle (the zero vector without a leader).
  Vector3 GetCurrentPosition() const;
  // Takes the unit's slot out (the list closes up); a removed leader is replaced while units
  // remain, and the leader link is cleared once none do.
  void RemoveUnit(AIUnit* unit);
  // Elects the leader: the group leader (or his vehicle's commander) when he is in this
  // subgroup, else the unit of the highest rank, then strictly higher experience, among the
  // units that command their vehicle (any unit with a person when none does); the candidate
  // stands when nobody qualifies.
  void SelectLeader(AIUnit* candidate);
  // After a crew change (a unit got into a vehicle): the units' formation places are made
  // again for the subgroup as it now stands. Nothing for an empty subgroup.
  void Refresh();
  // Hands every unit to the other subgroup of the same group, then leaves the group; the other
  // subgroup elects its leader. A missing, the same or another group's subgroup only logs.
  void JoinTo(AISubgroup* other);
  // The two subgroups of one group become one; the main subgroup always receives.
  static void JoinSubgroups(AISubgroup* a, AISubgroup* b);
  // A subgroup other than the main one gives its units to the main subgroup and leaves.
  void DestroyObject();
  // Leaves the group's list of subgroups.
  void RemoveFromGroup();

  // ---- Diagnostics.
  // The group's debug name and ":" ("<No group>:"), then the leader's id ("<No leader>"), or
  // for a subgroup without units "<Empty main subgroup>" (the main one) or "<No units>".
  RStringCT GetDebugName() const;
  // Writes "Subgroup %s (0x%x) - network ID %d:%d" (debug name, address, network id).
  void ReportIdentity() const;
  // True when the leader and every unit are this subgroup's; each finding writes the identity
  // line and its text. A missing leader, or one of another subgroup, is elected anew.
  bool CheckConsistency();

  // ---- Formation keeping.
  // The formation (a Formation value, WEDGE 2 at first) and how the leader's speed is limited
  // (0 UNCHANGED, 1 LIMITED, 2 NORMAL, 3 FULL).
  int GetFormation() const { return formation_; }
  // Stores the formation; the formation faces where the leader's vehicle does, and the vehicles
  // of units outside the formation leave their formation flag.
  void SetFormation(int formation);
  int GetSpeedMode() const { return speedMode_; }
  void SetSpeedMode(int mode) { speedMode_ = mode; }
  // How the leader is moved (a planning mode, 1 at first), where to (far above the map until
  // asked) and the precision of the last plan.
  int GetMode() const { return mode_; }
  void SetMode(int mode) { mode_ = mode; }
  const Vector3& GetWantedPosition() const { return wantedPosition_; }
  void SetWantedPosition(const Vector3& p) { wantedPosition_ = p; }
  int GetLastPrec() const { return lastPrec_; }
  void SetLastPrec(int prec) { lastPrec_ = prec; }
  void SetFormationCoef(float coef) { formationCoef_ = coef; }
  // The formation's speed coefficient (0.1 .. 1.5) and when it last changed.
  float GetFormationCoef() const { return formationCoef_; }
  Time GetFormationCoefChanged() const { return formationCoefChanged_; }
  // The speed (m/s) the leader's vehicle keeps to: the vehicle's own limit ("limitSpeed"), which
  // the formation's speed sets; negative while nothing limits it or there is no leader.
  float GetSpeedLimit() const;
  // Every unit of the subgroup gets its place in the formation: its offset from the origin,
  // built from the places its slot refers to (scaled by the two vehicles' formation sizes), and
  // its watch angle. A reference at or past the group's slots reads as the origin (one report
  // line).
  void UpdateFormationPositions();
  // The formation's speed follows the unit that needs longest to catch up with its place
  // (changing by at most 0.1 per second), and the leader's speed limit follows the speed mode.
  void UpdateFormationCoef(bool exact);
  // One think step at a think precision (0 OPER .. 3 COMM; the group think passes OPER): the
  // command machine advances (entering the current state again after a leader change), a
  // leader is elected when there is none, a subgroup without command stops, the formation's
  // places, direction and speed are renewed at most every 2 s while the leader commands his
  // vehicle, and every unit with a person thinks (one without leaves its group). A subgroup
  // that another machine owns only lets its units think. True when a unit's think answered
  // true; false as well when the subgroup's own think released its last reference.
  bool Think(int level);
  // A square of the side's threat map changed by the amount: the leader gathers it when it lies
  // on the rest of his plan (AIBrain::OnExposureChanged); the think replans at 500.
  virtual void OnExposureChanged(int x, int z, float amount);
  // Turns the formation: toward where the leader moves or the command points (0.3 rad/s for
  // the movement, 0.1 rad/s for the facing), else toward the group's targets weighted by their
  // cost (0.05 rad/s).
  void UpdateDirection();
  // Every unit that still has a person runs its think step (AIUnit::Think); a unit without one
  // leaves its group (or its slot is emptied when it has none). True when any step answered
  // true.
  bool ThinkUnits(int level);

  // The position of the unit's place as kept from the unit its slot refers to (that unit in
  // `from`; the leader when the slot refers to none). A unit without a valid slot logs "Unit
  // slot not found" and gets the zero vector from the leader.
  Vector3 FormationPlaceFrom(const AIUnit& unit, AIUnit*& from) const;
  // Neighbours in a column, in the order of the subgroup's slots (the order the vehicles' own
  // column steering follows): among the units other than the leader whose vehicle (not the
  // given unit's, not a soldier on foot) drives in column, ahead is the nearest lower slot than
  // the given unit's vehicle's (the leader when there is none, or for no unit), behind the
  // nearest higher one (null when there is none). The answer is the found vehicle's formation
  // member when it is of this subgroup.
  // Whether the unit keeps a place of this subgroup's formation: a living soldier on foot of
  // this subgroup, or the effective commander of a vehicle that has a driver.
  bool IsFormationMember(const AIUnit& unit) const;
  AIUnit* UnitAhead(const AIUnit* unit) const;
  AIUnit* UnitBehind(const AIUnit* unit) const;
  // The slot where the unit's vehicle stands in the column: its driver's, when the driver is of
  // this subgroup, else the unit's own; -1 for a unit not of the subgroup.
  int ColumnSlotOf(const AIUnit* unit) const;
  // The flag byte of formation place i of the subgroup's formation in its centre's table (0
  // without a group or centre).
  int GetFormationPlaceFlag(int i) const;
  // Whether the unit in a group slot may act on its own (take cover and leave the formation's
  // pace): every place may, but the leader's, which anchors the formation: the others keep
  // their places from him, so he keeps leading. A slot of no unit of this subgroup may.
  bool PlaceActsOnItsOwn(int slot) const;

  // ---- Commands.
  bool HasCommand() const { return !IsEmpty(); }
  // Whether any command on the stack is a HIDE.
  bool HasHideCommand() const;
  // What the top command allows its units, by its discretion: the lowest and highest combat
  // mode (SAFE .. STEALTH without command) and the lower and upper discretion ((0, 1) without
  // command; the lower one by the command's movement for NORMAL and MINOR).
  void GetCombatModeRange(int& lowest, int& highest) const;
  void GetDiscretionRange(float& lower, float& upper) const;
  // The leader, or, while he rides in a vehicle, the unit of its effective commander (null when
  // it has none).
  AIUnit* GetCommandingUnit() const;
  // Takes the command by its context; the machine keeps its own copy.
  void ReceiveCommand(const Command& command);
  // The first MISSION (or ESCAPE) command is deleted with resume; the subgroup stops with a
  // replan when it was the top.
  void DeleteMissionCommand();
  void DeleteEscapeCommand();
  // Every automatic ATTACK, HIDE or ATTACK AND FIRE command; automatic HIDE commands and, with
  // a target, automatic attacks of other targets; automatic GET IN commands. Deleted without
  // resume; one stop with replan when the top was among them.
  void ClearAttackCommands();
  void ClearOtherAttacks(const TargetNormal* target);
  void ClearGetInCommands();
  void ClearAllCommands();
  // The top command's machine goes to its last state: "Failed", or "Succeed" for DISMISS.
  void FailCommand();
  // The leader found no way to the top command's destination: that command fails; nothing
  // with an empty stack.
  void ReportUnreachable() { FailCommand(); }
  // A remote command: stored itself, its machine at state 0, nothing runs.
  void AddRemoteCommand(Command* command, bool enqueued);
  // The first command (from the bottom) with the network id is deleted: as a pop without resume
  // when it is the top, else quietly with "Warning: Delete out of order".
  void DeleteCommandById(const NetworkId& id);
  // Asks the network layer to create the stack's commands that already have a network id
  // (all) or that have none yet (new).
  void CreateAllCommandsOnNetwork();
  void CreateNewCommandsOnNetwork();
  // One think of the machine: drives the top command's state machine; a join that an ended
  // command asked for follows.
  bool RunCommands();
  // An ended command's join to the other subgroup, done once the machine has returned (joining
  // clears the stack the ending command is on).
  void JoinWhenDone(AISubgroup* other) { pendingJoin_ = other; }

  void OnTaskCreated(Command* task, bool enqueued) override;
  void OnTaskDeleted(Command* task) override;

  // ---- What the command machines ask of the subgroup. Each tells the leader, and keeps the
  // wanted position for the leaders to come.
  // The subgroup waits: the leader plans nothing (his path dropped when `replan`).
  void Stop(bool replan);
  // The leader forgets his plan and his path; RefreshLeaderPlan asks his plan again.
  void ClearLeaderPlan();
  void RefreshLeaderPlan();
  // The top command's precision (0 without command).
  float GetPrecision() const;
  // The subgroup can act with a unit and a leader; the leader is AI when no player controls him.
  bool CanAct() const { return GetLeader() && NUnits() > 0; }
  bool LeaderIsAI() const;
  // True without an AI leader; an AI leader has arrived once his planning state is OK, and
  // then waits.
  bool LeaderArrived();
  // Plans the way to the position with the precision (and cover) and goes there: the top
  // command takes the position as its destination.
  void GoPlanned(const Vector3& position, float precision, bool cover);
  // Goes straight to the position, without planning a way.
  void GoDirect(const Vector3& position);
  int GoDirectCount() const { return goDirect_; }
  float GetWantedPrecision() const { return wantedPrecision_; }
  bool IsWantedPositionCover() const { return wantedPositionCover_; }
  int GoPlannedCount() const { return goPlanned_; }
  // The subgroup's report to its group (an AIAnswer value): over the group's radio, spoken
  // unless the top command's context is UNDEF, AUTOSILENT or JOIN (no command: silent, id -1);
  // a subgroup that the group leader leads reports without radio. COMM OK gives every unit but
  // the group leader the experience of a completed command, COMM FAIL every unit that of a
  // failed one. Nothing without a group.
  void SendAnswer(int answer);
  // A unit's report to its subgroup (null units are ignored). A status answer is kept in the
  // group's report record of the unit. DESTROYED takes the unit out of its group and its
  // person (the group leader pays for the loss of another unit, by the vehicle's cost); a
  // subgroup left empty leaves its group, and a group left without units reports GRP
  // DESTROYED to its centre.
  void ReceiveAnswer(AIUnit* unit, int answer);
  // A received command's discretion sets the subgroup's formation and its units' semaphore
  // through the group (MAJOR: COLUMN and GREEN, counted as NORMAL while the group is disclosed
  // and not fleeing; NORMAL: WEDGE and YELLOW; any other: LINE and RED). Nothing without a
  // group, for a player-led group or for no discretion.
  void SetSemaphoreByDiscretion(int discretion);
  int StopCount() const { return stops_; }
  int ReplanCount() const { return replans_; }
  int PlanClearCount() const { return planClears_; }
  int LastAnswer() const { return lastAnswer_; }
  int AnswerCount() const { return answers_; }

  // ---- Save archive: "NoTaskFSM" and "Stack" (one "Item%d" per command, each with "Task"
  // and "FSM"), then "mode", "wantedPosition", "wantedPositionCover", "refreshTime",
  // "formation" (VEE when missing), "speedMode", "lastPrec", "avoidRefresh", "formationCoef",
  // "formationCoefChanged", "direction", "directionMove" (the direction when missing) and
  // "directionChanged".
  LSError Serialize(ParamArchive& ar) override;
  // A link to a subgroup as its group's side ("side"), the group's id ("idGroup") and its place
  // among the group's subgroups ("index"); loading finds it again through the saved centres
  // (null when any of them is gone).
  static LSError SerializeRef(ParamArchive& ar, AISubgroup*& subgroup);

protected:
  void ReportArrayIndex() override;

private:
  AISubgroupContext Context() {
    AISubgroupContext context;
    context.subgroup = this;
    return context;
  }
  // Deletes every command that passes, without resume; one stop with replan when the top was
  // among them.
  template <class Pass>
  void DeleteCommandsWhere(Pass pass);
  void DeleteFirstOfContext(CommandContext context);
  void JoinPending();
  LSError SerializeCommands(ParamArchive& ar);
  // "Units" (links; a loaded list keeps the units found), "Leader" and "Group".
  LSError SerializeMembers(ParamArchive& ar);

  AutoArray<LLink<AIUnit>> units_;
  int32_t formation_ = 2;
  int32_t speedMode_ = 2;
  int32_t mode_ = SGMWait;
  Vector3 wantedPosition_{0.0f, 1e9f, 0.0f};
  bool wantedPositionCover_ = false;
  float wantedPrecision_ = 0.0f;
  int32_t goPlanned_ = 0;
  int32_t goDirect_ = 0;
  int32_t lastPrec_ = 0;
  float formationCoef_ = 1.0f;
  Time formationCoefChanged_ = now - 120.0f;
  Vector3 directionMove_{0.0f, 0.0f, 1.0f};
  Time directionChanged_{Time::kMin};
  LLink<AIUnit> leader_;
  bool leaderChanged_ = false;
  bool avoidRefresh_ = false;
  Time refreshTime_{Time::kMax};
  LLink<AISubgroup> pendingJoin_;
  Vector3 direction_{0.0f, 0.0f, 1.0f};
  AIGroup* group_ = nullptr;
  int32_t stops_ = 0;
  int32_t replans_ = 0;
  int32_t planClears_ = 0;
  int32_t lastAnswer_ = -1;
  int32_t answers_ = 0;
};
