// The machines of the commands that only move or hold the subgroup: WAIT, HIDE, MOVE, SUPPORT,
// JOIN, STOP, EXPECT and DISMISS. Each state is {entry, check} over the subgroup's context; the
// states are numbered from 0 in table order. A subgroup led by a player is only watched: the
// machines give it no orders to move or stop.

#include <cmath>
#include <iterator>

#include "core/math/random_generator.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "sim/ai/command/ai_command_services.hpp"
#include "sim/ai/command/ai_command_states.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"

namespace {

// Builds one state machine per movement command from a fixed table of entry and check functions,
// which work on the subgroup, task and machine reached through the context pointer. Entries give
// an AI-led subgroup its plan or its stop; checks then read the clock, the leader's planning state
// or the units' combat modes and choose the next state by its table index. Those indices are plain
// numbers, so the tables and the checks must change together. The state kept here between calls is
// the generator that may stand in for the global one in DISMISS.
RandomGenerator* gDismissRandom = nullptr;
// DISMISS takes its random numbers through this function, so a generator set by SetDismissRandom
// governs its choices, points and pauses alike.
RandomGenerator& DismissRandom() { return gDismissRandom ? *gDismissRandom : GRandGen; }

// The cast is unchecked; it holds because the machines below are created as FSMTyped over
// AISubgroupContext.
AISubgroupContext& MoveCtx(void* context) { return *static_cast<AISubgroupContext*>(context); }

// Null without a leader and also for a leader without a vehicle, so callers have to test the
// result.
Entity* LeaderVehicle(const AISubgroup& subgroup) {
  const AIUnit* leader = subgroup.GetLeader();
  return leader ? leader->GetVehicle() : nullptr;
}

bool AnyUnitAboveAware(const AISubgroup& subgroup) {
  // Slots can be empty, hence the null test. The comparison is strict: a unit that is just aware
  // does not count.
  for (int i = 0; i < subgroup.UnitSlotCount(); i++) {
    const AIUnit* unit = subgroup.GetUnit(i);
    if (unit && unit->GetCombatMode() > AIBrain::kCombatAware) return true;
  }
  return false;
}

// Entries and checks shared by several machines.
void PlainInitEntry(void* context) {
  AISubgroupContext& c = MoveCtx(context);
  if (!c.subgroup || !c.subgroup->LeaderIsAI()) return;
  c.subgroup->SetRefreshTime(Time(Time::kMax));
  c.subgroup->Stop(false);
}
void PlainWaitEntry(void* context) {
  AISubgroupContext& c = MoveCtx(context);
  if (!c.subgroup || !c.subgroup->CanAct() || !c.subgroup->LeaderIsAI()) return;
  c.subgroup->SetRefreshTime(Time(Time::kMax));
  c.subgroup->Stop(false);
}
// Leaves state 0 at the first check without any condition. State 1 is "Wait" for WAIT but
// "Succeed" for JOIN, so a JOIN succeeds even when its entry found nothing to join.
void AdvanceCheck(void* context) { MoveCtx(context).fsm->SetState(1, context); }
void AdvanceAndClearCheck(void* context) {
  AISubgroupContext& c = MoveCtx(context);
  // While the subgroup cannot act the machine stays in state 0 and tries again at the next check.
  if (!c.subgroup || !c.subgroup->CanAct()) return;
  c.fsm->SetState(1, context);
  c.subgroup->ClearLeaderPlan();
}
// The subgroup is used without a test here, so a caller must have made sure that it is not null.
void GoToState(void* context, int state) {
  AISubgroupContext& c = MoveCtx(context);
  c.fsm->SetState(state, context);
  c.subgroup->ClearLeaderPlan();
}

// ---- WAIT: succeeds at the first check once its time has passed; without a time (negative)
// it waits until deleted.
void WaitCheck(void* context) {
  AISubgroupContext& c = MoveCtx(context);
  if (!c.subgroup || !c.subgroup->CanAct() || !c.task) return;
  // The comparison is strict: a time equal to now still waits. Zero is a real time and only
  // negative values wait on. The leader is not asked about, so a WAIT under a player ends by its
  // time too.
  if (c.task->time.Ms() >= 0 && c.task->time < now) c.fsm->SetState(2, context);
}

// ---- HIDE: 5 m back against the formation direction.
void HideMoveEntry(void* context) {
  AISubgroupContext& c = MoveCtx(context);
  if (!c.subgroup || !c.subgroup->CanAct() || !c.subgroup->LeaderIsAI() || !c.task) return;
  const Entity* vehicle = LeaderVehicle(*c.subgroup);
  if (!vehicle) return;
  c.subgroup->SetRefreshTime(Time(Time::kMax));
  // The precision is never below 50 m: a command with 20 gets 50, one with 80 keeps 80.
  const float precision = c.task->precision <= 50.0f ? 50.0f : c.task->precision;
  // The step is 5 m only for a direction of length 1: with direction (0, 0, 1) a leader at z = 100
  // is sent to z = 95.
  c.subgroup->GoPlanned(vehicle->Position() - c.task->direction * 5.0f, precision, false);
}

// ---- MOVE. Far from the destination every unit is ordered to get in, so that it may ride.
constexpr float kMoveGetInDistance = 200.0f;

// MoveCheck calls this again whenever the subgroup has dropped out of plan-and-go, so everything
// in it must bear being repeated.
void MoveEntry(void* context) {
  AISubgroupContext& c = MoveCtx(context);
  if (!c.subgroup || !c.subgroup->CanAct() || !c.subgroup->LeaderIsAI() || !c.task) return;
  c.subgroup->SetRefreshTime(Time(Time::kMax));
  c.subgroup->GoPlanned(c.task->destination, c.task->precision, c.task->movement == CMoveFastCover);
  const Entity* vehicle = LeaderVehicle(*c.subgroup);
  // Squares are compared and height is ignored. A leader 150 m off in x and 160 m in z gives 22500
  // + 25600 = 48100, more than 40000, so the units are ordered in; at exactly 200 m they are not.
  if (!vehicle || (vehicle->Position() - c.task->destination).SquareSizeXZ() <= kMoveGetInDistance * kMoveGetInDistance) {
    return;
  }
  for (int i = 0; i < c.subgroup->UnitSlotCount(); i++) {
    if (AIUnit* unit = c.subgroup->GetUnit(i)) unit->OrderGetIn(true);
  }
}
// A player leader has arrived within 2.5 m on foot, 10 m in a vehicle, on the ground plane.
// An AI leader arrives when his plan is done; until the way planning reports that, standing
// within those radii (or the command's precision) counts as well.
bool MoveLeaderWithin(const AISubgroup& subgroup, const Command& task, bool ai) {
  const AIUnit* leader = subgroup.GetLeader();
  const Entity* vehicle = leader ? leader->GetVehicle() : nullptr;
  // Without a vehicle there is no position to measure, which counts as not arrived.
  if (!vehicle) return false;
  float radius = leader->IsFreeSoldier() ? 2.5f : 10.0f;
  // The command's precision can only widen the radius, and only for an AI leader: on foot, a
  // precision of 20 gives 20 m and a precision of 1 leaves 2.5 m.
  if (ai && task.precision > radius) radius = task.precision;
  return (vehicle->Position() - task.destination).SquareSizeXZ() <= radius * radius;
}
void MoveCheck(void* context) {
  AISubgroupContext& c = MoveCtx(context);
  if (!c.subgroup || !c.subgroup->CanAct() || !c.task) return;
  bool arrived;
  if (c.subgroup->LeaderIsAI()) {
    // If something else has changed the subgroup's mode, the move is ordered afresh; otherwise the
    // command would wait for an arrival nobody is working towards.
    if (c.subgroup->GetMode() != SGMPlanAndGo) MoveEntry(context);
    // The plan is asked first because LeaderArrived uses up the result it reports; the distance
    // test changes nothing and runs only when the plan is not done.
    arrived = c.subgroup->LeaderArrived() || MoveLeaderWithin(*c.subgroup, *c.task, true);
  } else {
    // LeaderArrived returns true at once for a player, so for him only the distance may decide;
    // otherwise his MOVE would succeed at the first check.
    arrived = MoveLeaderWithin(*c.subgroup, *c.task, false);
  }
  // State 2 is "Succeed" in kMoveStates.
  if (arrived) GoToState(context, 2);
}

// ---- SUPPORT: the leader's supply vehicle follows the unit it serves until its time is up.
void SupportMoveEntry(void* context) {
  AISubgroupContext& c = MoveCtx(context);
  if (!c.subgroup || !c.subgroup->CanAct() || !c.subgroup->LeaderIsAI() || !c.task) return;
  // The destination records where the target stood when the move was ordered, and the check
  // measures the target's drift from it. Without a target the command's own destination stays.
  if (const Object* target = c.task->target.GetLink()) c.task->destination = target->Position();
  c.subgroup->SetRefreshTime(Time(Time::kMax));
  c.subgroup->GoPlanned(c.task->destination, c.task->precision, false);
}
void SupportMoveCheck(void* context) {
  AISubgroupContext& c = MoveCtx(context);
  if (!c.subgroup || !c.subgroup->CanAct() || !c.task) return;
  const auto* vehicle = dynamic_cast<const EntityAI*>(LeaderVehicle(*c.subgroup));
  const Object* target = c.task->target.GetLink();
  // State 3 is "Failed" in kSupportStates: running out of time ends the command there, just as
  // losing the target or having no supply does.
  if (!vehicle || !vehicle->GetSupply() || !target || !(now < c.task->time)) {
    GoToState(context, 3);
    return;
  }
  // Squared ground distance from the vehicle to the recorded destination; the thresholds below are
  // squares as well.
  const float a = (vehicle->Position() - c.task->destination).SquareSizeXZ();
  // The factor of about 0.01 on a square is a tenth of the distance, with 25 standing for a floor
  // of 5 m.
  const float b = std::fmax(a * 0.010000001f, 25.0f);
  const EntityAIType* type = vehicle->GetAIType();
  const float p = type ? type->_precision : 0.0f;
  // The drift that is tolerated: a tenth of the way, 5 m or the vehicle's precision, whichever is
  // largest. At 200 m with a precision of 10, b is 400 and p * p is 100, so reach is 20 m. A far
  // vehicle thus does not replan for each small step of its target.
  const float reach = std::sqrt(std::fmax(b, p * p));
  if ((target->Position() - c.task->destination).SquareSizeXZ() > reach * reach && a > 16.0f * p * p) {
    c.subgroup->GoPlanned(target->Position(), 0.0f, false);
  } else if (a < 4.0f * p * p) {
    // Closer than two precisions to the destination. Between two and four precisions neither
    // branch applies and the present order stands.
    c.subgroup->Stop(true);
  }
}

// ---- JOIN: the subgroup joins the one named (the main subgroup when none is).
void JoinInitEntry(void* context) {
  AISubgroupContext& c = MoveCtx(context);
  if (!c.subgroup || !c.subgroup->CanAct() || !c.task) return;
  AIGroup* group = c.subgroup->GetGroup();
  AISubgroup* other = c.task->join.GetLink();
  if (!other && group) other = group->GetMainSubgroup();
  // The main subgroup joins nobody and no subgroup joins itself; in these cases the entry does
  // nothing.
  if (!other || other == c.subgroup || (group && group->GetMainSubgroup() == c.subgroup)) return;
  // Joining clears this subgroup's commands, this one too: it follows once the machine returns.
  c.subgroup->JoinWhenDone(other);
}

// ---- STOP.
void StopInitEntry(void* context) {
  AISubgroupContext& c = MoveCtx(context);
  if (!c.subgroup || !c.subgroup->LeaderIsAI()) return;
  c.subgroup->SetRefreshTime(Time(Time::kMax));
  c.subgroup->Stop(true);
}

// ---- DISMISS: the units idle around the destination until one of them goes to combat.
constexpr int kDismissSucceed = 5;

void DismissEnterHook(void* context) {
  AISubgroupContext& c = MoveCtx(context);
  if (c.subgroup && c.subgroup->LeaderIsAI()) c.subgroup->SetSpeedMode(1);
}
void DismissExitHook(void* context) {
  AISubgroupContext& c = MoveCtx(context);
  // The mode is set to 2 whatever it was before the command; the earlier mode is not remembered.
  if (c.subgroup && c.subgroup->LeaderIsAI()) c.subgroup->SetSpeedMode(2);
}
void DismissInitEntry(void* context) {
  AISubgroupContext& c = MoveCtx(context);
  if (!c.subgroup || !c.subgroup->CanAct() || !c.subgroup->LeaderIsAI() || !c.task) return;
  c.subgroup->SetRefreshTime(Time(Time::kMax));
  c.subgroup->SetSpeedMode(1);
  c.subgroup->Stop(true);
  // This point becomes the centre of all later walks. It is written once, so the units stay around
  // the place where they were dismissed instead of drifting further with each walk. Without a
  // vehicle the command's own destination serves.
  if (const Entity* vehicle = LeaderVehicle(*c.subgroup)) c.task->destination = vehicle->Position();
}
void DismissInitCheck(void* context) {
  AISubgroupContext& c = MoveCtx(context);
  if (!c.subgroup || !c.subgroup->CanAct()) return;
  bool inVehicle = false;
  for (int i = 0; i < c.subgroup->UnitSlotCount() && !inVehicle; i++) {
    const AIUnit* unit = c.subgroup->GetUnit(i);
    // A unit that has a vehicle and is not a free soldier is riding; a single one is enough to end
    // the command as succeeded before any idling begins.
    inVehicle = unit && unit->GetVehicle() && !unit->IsFreeSoldier();
  }
  c.fsm->SetState(inVehicle ? kDismissSucceed : 1, context);
}
void DismissSelectCheck(void* context) {
  AISubgroupContext& c = MoveCtx(context);
  if (!c.subgroup) return;
  // Combat is looked at before anything else, here as in the checks of "Move" and "Relax", so that
  // idling never delays it.
  if (AnyUnitAboveAware(*c.subgroup)) {
    c.fsm->SetState(kDismissSucceed, context);
    return;
  }
  // With a player as leader no number is drawn and the answer is always "Relax", as the walk is an
  // order. Otherwise a draw of 0.5 relaxes and one of 0.25 walks.
  const bool relax = !c.subgroup->LeaderIsAI() || DismissRandom().RandomValue() > 0.3f;
  c.fsm->SetState(relax ? 3 : 2, context);
}
void DismissMoveEntry(void* context) {
  AISubgroupContext& c = MoveCtx(context);
  if (!c.subgroup || !c.subgroup->CanAct() || !c.subgroup->LeaderIsAI() || !c.task) return;
  RandomGenerator& random = DismissRandom();
  // Drawn in two statements to fix their order; as arguments of one call they could be evaluated
  // either way round, and the same generator could give another point.
  const float r1 = random.RandomValue();
  const float r2 = random.RandomValue();
  // Draws between 0 and 1 spread the point over a square of 300 m about the centre: 0.9 and 0.25
  // give +120 m in x and -75 m in z.
  Vector3 point = c.task->destination + Vector3((r1 - 0.5f) * 300.0f, 0.0f, (r2 - 0.5f) * 300.0f);
  // Moved to where the leader's vehicle can stand, on the road or ground there.
  if (const AIUnit* leader = c.subgroup->GetLeader()) {
    point = GCommandVehicleServices().PlaceFor(*leader, point);
  } else {
    point.y = GLandscapeSurface().RoadSurfaceY(point, nullptr, nullptr);
  }
  c.subgroup->GoPlanned(point, 60.0f, false);
}
void DismissMoveCheck(void* context) {
  AISubgroupContext& c = MoveCtx(context);
  if (!c.subgroup) return;
  if (AnyUnitAboveAware(*c.subgroup)) {
    c.fsm->SetState(kDismissSucceed, context);
  } else if (!c.subgroup->LeaderIsAI()) {
    // A player has taken over during the walk. This has to come before LeaderArrived, which is
    // true for a player, and it leaves his plan uncleared.
    c.fsm->SetState(1, context);
  } else if (c.subgroup->LeaderArrived()) {
    GoToState(context, 1);
  }
}
void DismissRelaxEntry(void* context) {
  AISubgroupContext& c = MoveCtx(context);
  if (!c.subgroup || !c.subgroup->CanAct()) return;
  RandomGenerator& random = DismissRandom();
  // Between 20 and 50 s for draws from 0 to 1; 0.5 gives 35 s. It is set before the test of the
  // leader because the check waits for it under a player too.
  c.fsm->SetTimeOut(20.0f + 30.0f * random.RandomValue());
  if (!c.subgroup->LeaderIsAI()) return;
  // The filled slots are gathered first, so that n and the picks below count units and not slots.
  AutoArray<AIUnit*> units;
  for (int i = 0; i < c.subgroup->UnitSlotCount(); i++) {
    if (AIUnit* unit = c.subgroup->GetUnit(i)) units.Add(unit);
  }
  const int n = units.Size();
  for (int i = 0; i < n; i++) {
    AIUnit* unit = units[i];
    // Now and then a unit keeps an eye on one of the others (counted without himself).
    if (random.RandomValue() > 0.4f) {
      // With n = 5 a draw of 0.6 gives 2.4 - 0.5 = 1.9, rounded to 2. The very ends of the range
      // can give -1 or n - 1, and a lone unit gets -1; no unit has such a number, so other stays
      // null.
      const int k = static_cast<int>(std::lround(random.RandomValue() * static_cast<float>(n - 1) - 0.5f));
      AIUnit* other = nullptr;
      // The counter skips the unit himself: for i = 1 and k = 2 the units 0, 2 and 3 are counted
      // as 0, 1 and 2, and unit 3 is picked.
      for (int j = 0, at = 0; j < n && !other; j++) {
        if (j == i) continue;
        if (at++ == k) other = units[j];
      }
      // Only a target the unit already knows can be watched; an unknown comrade is passed over.
      if (TargetNormal* known = other ? unit->FindKnownTarget(other->GetVehicle()) : nullptr) {
        unit->SetWatchTarget(known, false);
      }
    }
    // Drawn apart from the watch, so a unit may do both, either or neither.
    if (random.RandomValue() > 0.7f) {
      if (auto* person = dynamic_cast<EntityAI*>(unit->GetPerson())) person->PlayActionByName("SitDown");
    }
  }
}
void DismissRelaxCheck(void* context) {
  AISubgroupContext& c = MoveCtx(context);
  if (!c.subgroup) return;
  if (AnyUnitAboveAware(*c.subgroup)) {
    c.fsm->SetState(kDismissSucceed, context);
  } else if (c.fsm->IsTimeOut()) {
    // State 4 is "CleanUp", which undoes the watching before the next choice is made.
    c.fsm->SetState(4, context);
  }
}
void DismissCleanUpEntry(void* context) {
  AISubgroupContext& c = MoveCtx(context);
  if (!c.subgroup || !c.subgroup->LeaderIsAI()) return;
  for (int i = 0; i < c.subgroup->UnitSlotCount(); i++) {
    if (AIUnit* unit = c.subgroup->GetUnit(i)) unit->ResetWatch();
  }
}
void DismissCleanUpCheck(void* context) {
  AISubgroupContext& c = MoveCtx(context);
  // Back to "SelectTask": the machine circles through walks and rests until a unit rises above
  // aware.
  if (c.subgroup && c.subgroup->CanAct()) c.fsm->SetState(1, context);
}

#define SUCCEED {"Succeed", CommandStateSucceeded, CommandStateFinish}
#define FAILED {"Failed", CommandStateFailed, CommandStateFinish}
#define INIT {"Init", PlainInitEntry, AdvanceAndClearCheck}

const FSMCoded::StateInfo kWaitStates[] = {{"Init", PlainInitEntry, AdvanceCheck}, {"Wait", PlainWaitEntry, WaitCheck},
                                           SUCCEED, FAILED};
// "Move" has no check, so no function here leads out of it. State 2 is "Failed" in this table, not
// "Succeed" as in those of WAIT and MOVE.
const FSMCoded::StateInfo kHideStates[] = {INIT, {"Move", HideMoveEntry, nullptr}, FAILED};
const FSMCoded::StateInfo kMoveStates[] = {INIT, {"Move", MoveEntry, MoveCheck}, SUCCEED, FAILED};
const FSMCoded::StateInfo kSupportStates[] = {INIT, {"Move", SupportMoveEntry, SupportMoveCheck}, SUCCEED, FAILED};
const FSMCoded::StateInfo kJoinStates[] = {{"Init", JoinInitEntry, AdvanceCheck}, SUCCEED, FAILED};
// The stop is given once, on entering "Init"; the "Stop" state does nothing and has no way out of
// its own.
const FSMCoded::StateInfo kStopStates[] = {{"Init", StopInitEntry, AdvanceAndClearCheck}, {"Stop", nullptr, nullptr},
                                           SUCCEED, FAILED};
const FSMCoded::StateInfo kExpectStates[] = {INIT, {"Expect", nullptr, nullptr}, SUCCEED, FAILED};
// The order is bound to the numbers 1 to 4 used in the checks and to kDismissSucceed; a state put
// in between shifts them all.
const FSMCoded::StateInfo kDismissStates[] = {{"Init", DismissInitEntry, DismissInitCheck},
                                              {"SelectTask", nullptr, DismissSelectCheck},
                                              {"Move", DismissMoveEntry, DismissMoveCheck},
                                              {"Relax", DismissRelaxEntry, DismissRelaxCheck},
                                              {"CleanUp", DismissCleanUpEntry, DismissCleanUpCheck},
                                              SUCCEED};
// The first hook is for entering the machine and the second for leaving it.
const FSMCoded::StateFunction kDismissHooks[] = {DismissEnterHook, DismissExitHook};

#undef SUCCEED
#undef FAILED
#undef INIT

// The number of states is deduced from the array, so a table can grow without a count to keep in
// step.
template <size_t N>
FSM* MovementFSM(const FSMCoded::StateInfo (&states)[N]) {
  return new FSMTyped<AISubgroupContext>(states, static_cast<int>(N));
}

}  // namespace

bool AISubgroup::LeaderIsAI() const {
  const AIUnit* leader = GetLeader();
  // A subgroup without a leader is not led by an AI, so entries that test this also do nothing
  // then.
  return leader && !leader->IsAnyPlayer();
}

bool AISubgroup::LeaderArrived() {
  AIUnit* leader = GetLeader();
  // A missing or a player leader has no plan to wait for and counts as arrived. Callers that care
  // about a player's position must ask LeaderIsAI first.
  if (!leader || leader->IsAnyPlayer()) return true;
  if (leader->GetPlanningState() != AIBrain::kPlanOK) return false;
  // The result is used up: a second call returns false until a plan is reported as done again.
  // Call it only where a true answer is acted on.
  leader->SetPlanningState(AIBrain::kPlanWait);
  return true;
}

RandomGenerator* SetDismissRandom(RandomGenerator* generator) {
  // The former generator is returned so that the caller can put it back. Null restores the global
  // one, and neither is deleted here.
  RandomGenerator* old = gDismissRandom;
  gDismissRandom = generator;
  return old;
}

FSM* CreateMovementCommandFSM(int type) {
  switch (type) {
    case CmdWait:
      return MovementFSM(kWaitStates);
    case CmdHide:
      return MovementFSM(kHideStates);
    case CmdMove:
      return MovementFSM(kMoveStates);
    case CmdSupport:
      return MovementFSM(kSupportStates);
    case CmdJoin:
      return MovementFSM(kJoinStates);
    case CmdStop:
      return MovementFSM(kStopStates);
    case CmdExpect:
      return MovementFSM(kExpectStates);
    case CmdDismiss:
      // Built directly, as MovementFSM passes no hooks.
      return new FSMTyped<AISubgroupContext>(kDismissStates, static_cast<int>(std::size(kDismissStates)), kDismissHooks,
                                             2);
    default:
      // Null tells the caller that the type has no machine among these.
      return nullptr;
  }
}
