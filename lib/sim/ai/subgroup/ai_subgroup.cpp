/*
 * Runs a subgroup's command stack: takes orders in, deletes or fails them, mirrors them over the
 * network and saves them with the subgroup's state. The bottom of the stack is index 0 and the
 * top, at Size() - 1, is the command being executed. ReceiveCommand places an order by its
 * context, and RunCommands then advances the top one on the owning machine. The machine calls
 * OnTaskCreated and OnTaskDeleted back, which pass changes on through the replaceable network
 * functions. A join asked for by an ending command waits in pendingJoin_ until the machine has
 * returned.
 */
#include "sim/ai/subgroup/ai_subgroup.hpp"

#include <cstdio>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/entity.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/armed/entity_ai.hpp"

namespace {

CommandNetworkFunctions gDefaultNetwork;
// Never null: the setter puts the default object back for a null argument, so callers use it
// without a test.
CommandNetworkFunctions* gNetwork = &gDefaultNetwork;

// CCAutoJoin does not count as automatic here, so the Clear methods built on this test leave such
// join orders on the stack.
bool IsAutomatic(const Command& c) { return c.context == CCAuto || c.context == CCAutoSilent; }

// The last state of a coded command machine (its "Failed", or "Succeed" for DISMISS); -1 for
// the types that have no coded machine of their own.
int LastStateOf(int type) {
  // These numbers are state indices of the machines built by CreateCommandFSM. A machine that
  // gains or loses states needs its number changed here, or FailCommand would enter the wrong
  // state.
  switch (type) {
    case CmdWait:
    case CmdMove:
    case CmdSupport:
    case CmdFire:
    case CmdStop:
    case CmdExpect:
      return 3;
    case CmdAttack:
    case CmdAttackAndFire:
      return 8;
    case CmdHide:
    case CmdJoin:
      return 2;
    case CmdHeal:
    case CmdRepair:
    case CmdRefuel:
    case CmdRearm:
    case CmdAction:
    case CmdHealSoldier:
    case CmdFirstAid:
    case 22:
    case 23:
    case 24:
    case CmdRepairVehicle:
      return 6;
    case CmdGetIn:
      return 7;
    case CmdGetOut:
    case CmdFireAtPosition:
      return 4;
    case CmdDismiss:
      return 5;
    default:
      return -1;
  }
}

// Archives hold at most as many stack entries as the stack class has members.
constexpr int kMaxSavedCommands = 1 << 16;

}  // namespace

CommandNetworkFunctions& GCommandNetworkFunctions() { return *gNetwork; }
// The functions are not owned: the caller keeps them alive while installed. The returned pointer
// may be the default object, and passing it back later restores what was there.
CommandNetworkFunctions* SetCommandNetworkFunctions(CommandNetworkFunctions* functions) {
  CommandNetworkFunctions* previous = gNetwork;
  gNetwork = functions ? functions : &gDefaultNetwork;
  return previous;
}

// The base gets the factory that builds a state machine for each command; Start then runs with a
// context that names only this subgroup, as there is no command yet.
AISubgroup::AISubgroup() : AbstractAIMachine<Command, AISubgroupContext>(CreateCommandFSM) {
  AISubgroupContext context = Context();
  Start(context);
}

AISubgroup::~AISubgroup() = default;

void AISubgroup::ReportArrayIndex() { LogMessage("%s", "Array index out of range"); }

void AISubgroup::ReceiveCommand(const Command& received) {
  // Works on a copy, because a missing direction is filled in below and the received command is
  // const.
  Ref<Command> command(new Command(received));
  const AIBrain* groupLeader = group_ ? group_->GetLeader() : nullptr;
  // An order to a group led by a player takes the team-switched flag off every unit of this
  // subgroup.
  if (groupLeader && groupLeader->IsAnyPlayer()) {
    for (int i = 0; i < units_.Size(); i++) {
      if (AIUnit* unit = units_[i].GetLink()) unit->SetFlags(unit->GetFlags() & ~AIBrain::kFlagTeamSwitched);
    }
  }
  SetSemaphoreByDiscretion(command->discretion);
  const AIUnit* leader = GetLeader();
  // A direction shorter than about 0.316 (squared size 0.1) counts as not given and is replaced by
  // the one from the leader's vehicle to the destination. From (0, 0, 0) to (30, 0, 40) the
  // distance is 50 and the direction (0.6, 0, 0.8). A leader already standing on the destination
  // gets the zero vector instead of a division by zero.
  if (command->direction.SquareSize() <= 0.1f && leader) {
    if (const Entity* vehicle = leader->GetVehicle()) {
      Vector3 d = command->destination - vehicle->Position();
      const float size = d.Size();
      command->direction = size > 0.0f ? d * (1.0f / size) : Vector3(0.0f, 0.0f, 0.0f);
    }
  }
  AISubgroupContext context = Context();
  switch (command->context) {
    case CCEscape:
      // The old ESCAPE goes before the new one is pushed; afterwards the search, which takes the
      // first match from the bottom, could not tell them apart.
      DeleteEscapeCommand();
      PushTask(*command, context);
      break;
    case CCAuto:
    case CCAutoSilent:
    case CCJoin:
    case CCAutoJoin:
      PushTask(*command, context);
      break;
    case CCMission:
      DeleteMissionCommand();
      // Enqueued at the bottom, so commands already on the stack finish before the mission order
      // gets its turn.
      EnqueueTask(*command, context);
      break;
    case CCUI:
    case CCUIJoin:
      // Cleared before the push, so that nothing is left below the player's order to be resumed
      // after it.
      Clear(&context);
      PushTask(*command, context);
      break;
    default:
      // An order with any other context is dropped after this line; the semaphore set above stays
      // changed.
      LogMessage("%s", "Context");
      break;
  }
}

// Deletes at most one command, the lowest of that context. For a stack of MISSION below AUTO,
// deleting the MISSION leaves the AUTO command running and the subgroup does not stop.
void AISubgroup::DeleteFirstOfContext(CommandContext wanted) {
  for (int i = 0; i < Size(); i++) {
    if (GetTask(i)->context != wanted) continue;
    // Worked out before the deletion, which changes Size().
    const bool top = i == Size() - 1;
    AISubgroupContext context = Context();
    DeleteTask(i, context, true);
    if (top) Stop(true);
    return;
  }
}

void AISubgroup::DeleteMissionCommand() { DeleteFirstOfContext(CCMission); }
void AISubgroup::DeleteEscapeCommand() { DeleteFirstOfContext(CCEscape); }

template <class Pass>
void AISubgroup::DeleteCommandsWhere(Pass pass) {
  // From the bottom: the commands below go quietly first, so a deleted top hands over to the
  // command that stays, never to one about to go.
  bool topDeleted = false;
  // The index moves on only past a command that stays, since a deletion slides the next one into
  // the same place. With automatic ATTACK, MOVE and automatic HIDE under ClearAttackCommands,
  // index 0 goes, MOVE stays at 0, and HIDE, now at 1 of 2, is recognised as the top.
  for (int i = 0; i < Size();) {
    if (!pass(*GetTask(i))) {
      i++;
      continue;
    }
    if (i == Size() - 1) topDeleted = true;
    AISubgroupContext context = Context();
    DeleteTask(i, context, false);
  }
  // Stops once after the loop, when the stack has its final form, not once per deleted command.
  if (topDeleted) Stop(true);
}

void AISubgroup::ClearAttackCommands() {
  DeleteCommandsWhere([](const Command& c) {
    return IsAutomatic(c) && (c.message == CmdAttack || c.message == CmdHide || c.message == CmdAttackAndFire);
  });
}

void AISubgroup::ClearOtherAttacks(const TargetNormal* target) {
  DeleteCommandsWhere([target](const Command& c) {
    if (!IsAutomatic(c)) return false;
    if (c.message == CmdHide) return true;
    // Without a target no attack is deleted. With one, an attack whose own target link reads null
    // differs from it and goes too.
    return target && (c.message == CmdAttack || c.message == CmdAttackAndFire) && c.targetE.GetLink() != target;
  });
}

void AISubgroup::ClearGetInCommands() {
  DeleteCommandsWhere([](const Command& c) { return IsAutomatic(c) && c.message == CmdGetIn; });
}

void AISubgroup::ClearAllCommands() {
  AISubgroupContext context = Context();
  Clear(&context);
  // Stops even when the stack was already empty, unlike the selective deletions.
  Stop(true);
}

void AISubgroup::FailCommand() {
  Command* top = GetTop();
  if (!top) return;
  const int last = LastStateOf(top->message);
  // A type without a coded machine has no known last state, so the request has no effect on it.
  if (last < 0) return;
  AISubgroupContext context = Context();
  // Context() fills in the subgroup only; entering a state by hand also needs the command and its
  // machine, both taken from the top.
  context.task = top;
  context.fsm = GetFSM(Size() - 1);
  context.fsm->SetState(last, &context);
  // Entering the last state may have asked for a join through JoinWhenDone; it is carried out now
  // that SetState has returned.
  JoinPending();
}

void AISubgroup::JoinPending() {
  AISubgroup* other = pendingJoin_.GetLink();
  // Taken off before joining, so one request cannot be carried out twice. A subgroup that is gone
  // by now reads as null and the request lapses.
  pendingJoin_ = nullptr;
  if (other) JoinTo(other);
}

void AISubgroup::AddRemoteCommand(Command* command, bool enqueued) {
  if (command) AddMirrorTask(command, enqueued);
}

void AISubgroup::DeleteCommandById(const NetworkId& id) {
  for (int i = 0; i < Size(); i++) {
    if (GetTask(i)->GetNetworkId() != id) continue;
    AISubgroupContext context = Context();
    if (i == Size() - 1) {
      PopTask(context, false);
    } else {
      // Only the top command is being executed, so one further down is taken out without
      // disturbing it.
      RemoveQuietly(i);
      ReportMessage("%s", "Warning: Delete out of order");
    }
    return;
  }
}

// Neither this nor the next method asks Suppressed() or AnyRemotePlayer(), as OnTaskCreated does;
// that decision is left to the caller. Commands go out from the bottom up and not as enqueued, so
// pushing them in that order rebuilds the same stack.
void AISubgroup::CreateAllCommandsOnNetwork() {
  for (int i = 0; i < Size(); i++) {
    if (!GetTask(i)->GetNetworkId().IsNull()) GCommandNetworkFunctions().CreateCommand(*this, *GetTask(i), false, false);
  }
}

void AISubgroup::CreateNewCommandsOnNetwork() {
  for (int i = 0; i < Size(); i++) {
    if (GetTask(i)->GetNetworkId().IsNull()) GCommandNetworkFunctions().CreateCommand(*this, *GetTask(i), false, true);
  }
}

void AISubgroup::GetCombatModeRange(int& lowest, int& highest) const {
  lowest = AIBrain::kCombatSafe;
  highest = AIBrain::kCombatStealth;
  const Command* top = GetTop();
  if (!top) return;
  switch (top->discretion) {
    // Each case narrows one end only: MAJOR keeps the units at AWARE or below, while NORMAL and
    // the MINOR kinds raise the lowest mode and leave STEALTH open.
    case CDMajor: highest = AIBrain::kCombatAware; break;
    case CDNormal: lowest = AIBrain::kCombatAware; break;
    case CDMinor:
    case CDMinorHidden: lowest = AIBrain::kCombatCombat; break;
    default: break;
  }
}

void AISubgroup::GetDiscretionRange(float& lower, float& upper) const {
  lower = 0.0f;
  upper = 1.0f;
  const Command* top = GetTop();
  if (!top) return;
  switch (top->discretion) {
    case CDMajor: upper = 0.2f; break;
    case CDNormal:
    case CDMinor:
      // Relies on the order of the movement values: CMoveInDanger and everything after it gives
      // 0.4, CMoveCautious before it 0.6, the rest 0. A cautious NORMAL command thus allows 0.6 to
      // 1.
      lower = top->movement >= CMoveInDanger ? 0.4f : top->movement == CMoveCautious ? 0.6f : 0.0f;
      break;
    case CDMinorHidden: lower = 0.5f; break;
    default: break;
  }
}

AIUnit* AISubgroup::GetCommandingUnit() const {
  AIUnit* leader = GetLeader();
  if (!leader || leader->IsFreeSoldier()) return leader;
  // A leader who is not on foot but whose vehicle is missing or not an EntityAI yields null, so
  // callers must expect null even when there is a leader.
  const auto* vehicle = dynamic_cast<const EntityAI*>(leader->GetVehicle());
  return vehicle ? dynamic_cast<AIUnit*>(vehicle->EffectiveCommanderBrain()) : nullptr;
}

bool AISubgroup::RunCommands() {
  if (!IsLocal()) return false;
  AISubgroupContext context = Context();
  const bool popped = Update(context);
  // Joining may take this subgroup out of its group: nothing of it is read afterwards.
  JoinPending();
  return popped;
}

void AISubgroup::OnTaskCreated(Command* task, bool enqueued) {
  CommandNetworkFunctions& network = GCommandNetworkFunctions();
  // The group test also protects the dereference after it. A command skipped here with a null
  // network id can still be announced later by CreateNewCommandsOnNetwork.
  if (network.Suppressed() || !IsLocal() || !group_ || !network.AnyRemotePlayer(*group_)) return;
  network.CreateCommand(*this, *task, enqueued, true);
}

void AISubgroup::OnTaskDeleted(Command* task) {
  CommandNetworkFunctions& network = GCommandNetworkFunctions();
  // Tests the command's own locality and id, not the group: a command that was announced is also
  // withdrawn after the subgroup has left its group. A null id means there is nothing to withdraw.
  if (network.Suppressed() || !task->IsLocal() || task->GetNetworkId().IsNull()) return;
  network.DeleteCommand(*this, *task);
}

// A null subgroup, or one without a group, is saved as side 4, group -1 and index -1, which loads
// as null. Since the index is a place in the group's list, loading needs the groups and their
// subgroups to exist already, in the same order as when saved.
LSError AISubgroup::SerializeRef(ParamArchive& ar, AISubgroup*& subgroup) {
  constexpr int kNoSide = 4;
  int side = kNoSide;
  int idGroup = -1;
  int index = -1;
  if (ar.IsSaving() && subgroup) {
    if (const AIGroup* group = subgroup->GetGroup()) {
      side = group->GetCenter() ? group->GetCenter()->GetSide() : kNoSide;
      idGroup = group->GetId();
      for (int i = 0; i < group->SubgroupCount(); i++) {
        if (group->GetSubgroup(i) == subgroup) index = i;
      }
    }
  }
  if (LSError e = ar.Serialize("side", side, 1)) return e;
  if (LSError e = ar.Serialize("idGroup", idGroup, 1)) return e;
  if (LSError e = ar.Serialize("index", index, 1)) return e;
  if (ar.IsSaving()) return LSOK;
  subgroup = nullptr;
  const AICenter* center = FindSavedCenter(side);
  for (int g = 0; center && g < center->GroupCount(); g++) {
    const AIGroup* group = center->GetGroup(g);
    if (!group || group->GetId() != idGroup) continue;
    // An index outside the loaded group's list leaves the result null instead of reading past it.
    if (index >= 0 && index < group->SubgroupCount()) subgroup = group->GetSubgroup(index);
    break;
  }
  return LSOK;
}

LSError AISubgroup::Serialize(ParamArchive& ar) {
  if (LSError e = SerializeCommands(ar)) return e;
  if (LSError e = SerializeMembers(ar)) return e;
  // Where and how the leader is told to move, and the formation; the enumerations go through
  // their own types.
  auto mode = static_cast<SubgroupMode>(mode_);
  // The locals start with the members' values, so saving writes those. The members are assigned
  // only after all four have been read, so an error among them leaves all four as they were.
  auto formation = static_cast<Formation>(formation_);
  auto speedMode = static_cast<SpeedMode>(speedMode_);
  auto lastPrec = static_cast<ThinkPrecision>(lastPrec_);
  // A missing key loads as SGMPlanAndGo, not as the SGMWait a new subgroup starts with.
  if (LSError e = SerializeEnumDef(ar, "mode", mode, 1, SGMPlanAndGo)) return e;
  if (LSError e = ar.SerializeVector3Def("wantedPosition", wantedPosition_, 1, Vector3(0.0f, 1e9f, 0.0f))) return e;
  if (LSError e = ar.SerializeBoolDef("wantedPositionCover", wantedPositionCover_, 1, false)) return e;
  if (LSError e = ar.SerializeTimeDef("refreshTime", refreshTime_, 1, Time(Time::kMax))) return e;
  if (LSError e = SerializeEnumDef(ar, "formation", formation, 1, FormVee)) return e;
  if (LSError e = SerializeEnumDef(ar, "speedMode", speedMode, 1, SpeedNormal)) return e;
  if (LSError e = SerializeEnumDef(ar, "lastPrec", lastPrec, 1, TPOperative)) return e;
  mode_ = mode;
  formation_ = formation;
  speedMode_ = speedMode;
  lastPrec_ = lastPrec;
  if (LSError e = ar.SerializeBoolDef("avoidRefresh", avoidRefresh_, 1, false)) return e;
  if (LSError e = ar.SerializeFloatDef("formationCoef", formationCoef_, 1, 1.0f)) return e;
  // Saves from before these keys load the values of a new subgroup (the earliest time: the
  // formation is renewed at the first think).
  if (LSError e = ar.SerializeTimeDef("formationCoefChanged", formationCoefChanged_, 1, Time(Time::kMin))) return e;
  if (LSError e = ar.SerializeVector3Def("direction", direction_, 1, Vector3(0.0f, 0.0f, 1.0f))) return e;
  // Read after "direction" because its default is the direction just loaded.
  if (LSError e = ar.SerializeVector3Def("directionMove", directionMove_, 1, direction_)) return e;
  return ar.SerializeTimeDef("directionChanged", directionChanged_, 1, Time(Time::kMin));
}

LSError AISubgroup::SerializeMembers(ParamArchive& ar) {
  // Links to units since version 15; the older archives' whole unit objects are not read.
  constexpr int kUnitLinksVersion = 15;
  if (LSError e = ar.SerializeLinkArray("Units", units_, kUnitLinksVersion)) return e;
  // Links are resolved in the second pass, so only then does a null one mean that the unit was not
  // found. Going backwards keeps the indices still to be visited valid, and the loop after it can
  // use every remaining link without a test.
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassSecond) {
    for (int i = units_.Size() - 1; i >= 0; i--) {
      if (!units_[i].GetLink()) units_.Delete(i);
    }
    // The loaded units are this subgroup's again.
    for (int i = 0; i < units_.Size(); i++) units_[i]->SetSubgroup(this);
  }
  if (LSError e = ar.SerializeAILink("Leader", leader_, 1)) return e;
  // The group that holds the subgroup stays its group when the saved one is not found.
  AIGroup* group = group_;
  if (LSError e = ar.SerializeLink("Group", group, 1)) return e;
  // Written back only when not null, so a failed lookup cannot detach the subgroup from its group.
  if (group) group_ = group;
  return LSOK;
}

// Covers the idle machine and the stack in both directions, with 65536 entries as the limit passed
// on.
LSError AISubgroup::SerializeCommands(ParamArchive& ar) { return SerializeAIMachine(ar, *this, kMaxSavedCommands); }
