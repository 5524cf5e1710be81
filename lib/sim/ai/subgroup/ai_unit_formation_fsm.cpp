// The routines behind a soldier's formation state machine: the fire-and-cover cycle in which a
// unit looks for a covered place, moves and hides there, leaves it when the formation allows,
// lays covering fire on an imagined enemy (a ghost target it owns) at five points, reloads and
// cleans up.

#include <algorithm>
#include <cmath>

#include "config/tree/param_entry.hpp"
#include "core/math/random_generator.hpp"
#include "entity/fsm/fsm_entity.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/command/ai_command.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"

namespace {

// Conditions answer as floats, and the routines here that call one test it with > 0.5f, not for
// equality.
constexpr float kTrue = 1.0f, kFalse = 0.0f;
// Unit positions the machine asks for.
constexpr int kUnitPosMiddle = 1, kUnitPosDown = 2, kUnitPosAuto = 3;

// Null both without a vehicle and when the vehicle is no EntityAIFull, so callers must test the
// result.
EntityAIFull* AIVehicle(const AIUnit& unit) { return dynamic_cast<EntityAIFull*>(unit.GetVehicle()); }

Person* UnitPerson(const AIUnit& unit) { return dynamic_cast<Person*>(unit.GetPerson()); }

// A soldier on foot is his own vehicle: both getters then return the same object. Without a
// vehicle this is false.
bool OnFoot(const AIUnit& unit) { return unit.GetVehicle() && unit.GetVehicle() == unit.GetPerson(); }

// The cover distance of the vehicle's type: how far from its place a unit counts as keeping it.
float CoverDistance(const EntityAI* vehicle) {
  const EntityAIType* type = vehicle ? vehicle->GetAIType() : nullptr;
  // Without a type, 5 m stands in, so the distances scaled from it do not shrink to zero.
  return type ? type->formationZ : 5.0f;
}

float TypePrecision(const EntityAI* vehicle) {
  const EntityAIType* type = vehicle ? vehicle->GetAIType() : nullptr;
  return type ? type->_precision : 0.0f;
}

// Linear from a at 30 m of lag to b at 300 m, held outside.
float LagFactor(float lag, float b) {
  // The value at 30 m is 1. Halfway, at 165 m with b = 12, t is 135 / 270 = 0.5 and the factor 1 +
  // 11 x 0.5 = 6.5.
  const float t = std::clamp((lag - 30.0f) / 270.0f, 0.0f, 1.0f);
  return 1.0f + (b - 1.0f) * t;
}

// The command moves neither FAST nor FAST COVER.
bool NotInFastMove(const AIUnit& unit) {
  const AISubgroup* subgroup = unit.GetSubgroup();
  const Command* command = subgroup ? subgroup->GetTop() : nullptr;
  // A unit without a subgroup or a command counts as not moving fast.
  return !command || (command->movement != CMoveFast && command->movement != CMoveFastCover);
}

// Drops the height before normalising. A vector with next to no horizontal part gives +z, which
// avoids a division by zero and keeps the result a unit vector.
Vector3 HorizontalUnit(Vector3 v) {
  v.y = 0.0f;
  const float size = v.Size();
  return size > 1e-6f ? v * (1.0f / size) : Vector3(0.0f, 0.0f, 1.0f);
}

void SetSuppressiveFire(const AIUnit& unit, int mode) {
  if (EntityAIFull* vehicle = AIVehicle(unit)) vehicle->useSuppressiveFire = mode;
}

void SetUnitPosFSM(const AIUnit& unit, int pos) {
  if (Person* person = UnitPerson(unit)) person->SetUnitPosFSM(pos);
}

}  // namespace

// Defined here, where TargetNormal is a complete type, so that delete runs its destructor.
void AIUnit::GhostDeleter::operator()(TargetNormal* target) const { delete target; }

// The old machine goes first, so each early return below leaves the unit without one: no person or
// type, an empty name, or a machine that has no states.
void AIUnit::CreateFormationFSM(const char* name) {
  SetFormationFSM(nullptr);
  const Entity* person = GetPerson();
  const EntityType* type = person ? person->GetEntityType() : nullptr;
  if (!type || !name || !*name) return;
  FSMEntityType* machine = NewFSMEntityType(name, type->GetFSMFunctionTables());
  if (!machine || machine->NStates() == 0) return;
  SetFormationFSM(new FSMEntity(machine));
}

// Takes the machine's name from the "fsmFormation" entry of the person's config class. If the
// class or the entry is missing, the present machine stays, while an entry with an empty text
// removes it through CreateFormationFSM.
void AIUnit::CreateFormationFSMOfType() {
  const Entity* person = GetPerson();
  const EntityType* type = person ? person->GetEntityType() : nullptr;
  const ParamEntryPtr cls = type ? type->GetParamClass() : ParamEntryPtr();
  if (cls.IsNull() || !cls->IsClass()) return;
  const ParamEntryPtr entry = cls->FindEntry("fsmFormation");
  if (entry.IsNull()) return;
  CreateFormationFSM(entry->GetValue().CStr());
}

// ---- Conditions.

float AIUnit::IsBehaviourCombat() const {
  // Needs Combat or Stealth mode, a group, a place that may act on its own and a command that is
  // not fast. A unit without a subgroup skips the test of the place.
  const int mode = GetCombatMode();
  if (mode != kCombatCombat && mode != kCombatStealth) return kFalse;
  const AIGroup* group = GetGroup();
  if (!group) return kFalse;
  // The place's permission, by the unit's slot in the group (a unit not found there may act).
  const AISubgroup* subgroup = GetSubgroup();
  if (subgroup) {
    for (int slot = 0; slot < group->UnitSlotCount(); slot++) {
      if (group->GetUnit(slot) != this) continue;
      if (!subgroup->PlaceActsOnItsOwn(slot)) return kFalse;
      break;
    }
  }
  return NotInFastMove(*this) ? kTrue : kFalse;
}

float AIUnit::IsInAirVehicle() const {
  const Entity* vehicle = GetVehicle();
  const EntityType* type = vehicle ? vehicle->GetEntityType() : nullptr;
  return type && type->IsKindOfClass("Air") ? kTrue : kFalse;
}

float AIUnit::IsInVehicle() const { return GetVehicle() && !OnFoot(*this) ? kTrue : kFalse; }

// Judged by the planning mode alone. CanLeaveCover instead compares the unit with the subgroup's
// leader, so the two can disagree.
float AIUnit::IsFormationLeader() const {
  return planningMode_ == PMLeaderDirect || planningMode_ == PMVehiclePlanned ? kTrue : kFalse;
}

float AIUnit::IsReloadNeeded() const {
  const EntityAIFull* vehicle = AIVehicle(*this);
  return vehicle && vehicle->ReloadNeed() >= 1.0f ? kTrue : kFalse;
}

float AIUnit::IsCoverReached() {
  EntityAIFull* vehicle = AIVehicle(*this);
  return vehicle && vehicle->ConsumeCoverEntered() ? kTrue : kFalse;
}

// Counts from fsmTimeNow, which ProvideCover and NextCoverTarget both restart. The length itself
// is drawn only in ProvideCover.
float AIUnit::IsDelayOver() const { return now.DiffClamped(fsmTimeNow) >= fsmDelay ? kTrue : kFalse; }

// A unit without a subgroup may leave at once. Otherwise it must lag enough, must not be held near
// its place by a heal command, and must have served a minimum time that shrinks as the lag grows.
float AIUnit::CanLeaveCover() const {
  const AISubgroup* subgroup = GetSubgroup();
  if (!subgroup) return kTrue;
  const EntityAIFull* vehicle = AIVehicle(*this);
  const float q = CoverDistance(vehicle);
  const float precision = TypePrecision(vehicle);
  float lag = FormationLag();
  const bool leader = subgroup->GetLeader() == this;
  // A follower less than the type's precision behind its place stays, and so does one slightly
  // ahead, whose lag is negative. The leader is exempt.
  if (precision > lag && !leader) return kFalse;
  // The leader's command holds the subgroup where it is (a kind-5 command): a unit near its
  // place stays.
  const Command* command = subgroup->GetTop();
  if (command && command->message == CmdHeal && vehicle) {
    const Vector3 place = const_cast<AIUnit*>(this)->GetFormationPosition();
    // 100 x q x q is the square of 10 q: with q = 5 a unit within 50 m of its place, height
    // ignored, stays.
    if ((place - vehicle->Position()).SquareSizeXZ() < 100.0f * q * q) return kFalse;
  }
  // The planner offers no cover candidates yet: the nearest candidate lies at 0 m.
  const float c1 = 0.0f;
  // With q = 5 the divisor is 40 m, so a lag of 20 m gives 0.5 and a minimum time of 6 s is over
  // after 3 s. From 36 m on the ratio rests at its floor of 0.1.
  float ratio = std::clamp(1.0f - lag / std::max(2.0f * c1 + 2.0f * q, 8.0f * q), 0.1f, 1.0f);
  // While the courage is 0.5, half the minimum time is enough even for a unit with no lag.
  ratio = std::min(ratio, GetCommandCourage());
  if (vehicle) {
    const Vector3 place = const_cast<AIUnit*>(this)->GetFormationPosition();
    if ((place - vehicle->Position()).SquareSizeXZ() > 16.0f * q * q && lag > precision) lag += (1.0f - ratio) * q;
  }
  if (c1 > precision && lag < c1 + q && (2.0f * q > lag || c1 > 3.0f * q)) return kFalse;
  // Only ProvideCover sets fsmTimeStart. NextCoverTarget leaves it alone, so aiming at another
  // point does not lengthen the stay.
  return now.DiffClamped(fsmTimeStart) >= fsmTimeMin * std::max(ratio, 0.1f) ? kTrue : kFalse;
}

// ---- Actions.

void AIUnit::FormationExcluded() {
  SetUnitPosFSM(*this, kUnitPosAuto);
  FormationLeaderAction();
  // Stays set until FormationCleanUp clears it.
  formationExcludedByFSM = true;
}

// A mounted unit suppresses only in a mode above Aware, a soldier on foot not at all.
void AIUnit::FormationLeaderAction() {
  if (IsInVehicle() > 0.5f) {
    SetSuppressiveFire(*this, GetCombatMode() > kCombatAware ? EntityAIFull::kSuppressYes : EntityAIFull::kSuppressNo);
  } else {
    SetSuppressiveFire(*this, EntityAIFull::kSuppressNo);
  }
}

void AIUnit::SearchCoverPath(float p1, float p2) {
  // p1 and p2 are times at top speed. In other planning modes than these four they become 0, and
  // with them both coverRange and costMargin, but the points to hide from and the fire mode are
  // still updated.
  const int mode = planningMode_;
  if (mode != PMDoNotPlan && mode != PMDoNotPlanFormation && mode != PMLeaderPlanned && mode != PMFormationPlanned)
    p1 = p2 = 0.0f;
  const EntityAIFull* vehicle = AIVehicle(*this);
  const EntityAIType* type = vehicle ? vehicle->GetAIType() : nullptr;
  // From km/h to m/s. A top speed of 18 gives 5 m/s; with p1 = 2 and a lag of 165 m, coverRange is
  // 6.5 x 5 x 2 = 65 m.
  const float s = type ? type->maxSpeed / 3.6f : 0.0f;
  const float lag = FormationLag();
  coverRange = LagFactor(lag, 12.0f) * s * p1;
  costMargin = LagFactor(lag, 2.0f) * s * p2;
  ComputeHideFrom();
  if (EntityAIFull* own = AIVehicle(*this)) {
    // Moving means faster than 0.1 m/s, as the speed is squared. A unit that has stopped or calmed
    // down goes back from Yes to Auto, while a mode of No is left as it is.
    const bool moving = own->Speed().SquareSize() > 0.01f;
    if (moving && GetCombatMode() > kCombatAware) {
      own->useSuppressiveFire = EntityAIFull::kSuppressYes;
    } else if (own->useSuppressiveFire == EntityAIFull::kSuppressYes) {
      own->useSuppressiveFire = EntityAIFull::kSuppressAuto;
    }
  }
}

void AIUnit::BuildCoverTargets(float lead, float height, float spread) {
  const Entity* vehicle = GetVehicle();
  if (!vehicle) return;
  const Vector3 at = vehicle->Position() + Vector3(0.0f, height, 0.0f);
  const AISubgroup* subgroup = GetSubgroup();
  const Vector3 d = HorizontalUnit(subgroup ? subgroup->GetFormationDirection() : vehicle->Orientation().Direction());
  const Vector3 centre = at + d * lead;
  // d x up: to the left of the direction (x right, z forward).
  const Vector3 side = Vector3(-d.z, 0.0f, d.x) * spread;
  const Vector3 up(0.0f, height, 0.0f);
  fsmTargets[0] = centre;
  fsmTargets[1] = centre - side + up;
  fsmTargets[2] = centre + side + up;
  fsmTargets[3] = centre - side - up;
  fsmTargets[4] = centre + side - up;
}

void AIUnit::ProvideCover() {
  fsmTimeStart = fsmTimeNow = now;
  // The minimum lies between 3 and 8 s and the maximum 5 to 15 s above it: two draws of 0.5 give
  // 5.5 s and 15.5 s.
  fsmTimeMin = 3.0f + 5.0f * GRandGen.RandomValue();
  fsmTimeMax = fsmTimeMin + 5.0f + 10.0f * GRandGen.RandomValue();
  if (IsInVehicle() > 0.5f) {
    BuildCoverTargets(30.0f, 2.0f, 10.0f);
  } else {
    const Person* person = UnitPerson(*this);
    const bool down = person && person->GetUnitPos() == kUnitPosDown;
    // A soldier who is already down stays down; another goes down in about half the cases. The
    // points are lower and closer together for a man who is down.
    if (down || GRandGen.RandomValue() < 0.5f) {
      BuildCoverTargets(15.0f, 0.5f, 4.0f);
      SetUnitPosFSM(*this, kUnitPosDown);
    } else {
      BuildCoverTargets(15.0f, 1.5f, 6.0f);
      SetUnitPosFSM(*this, kUnitPosMiddle);
    }
  }
  // The ghost is created once and moved from then on, until FormationCleanUp frees it.
  if (!fsmDummyTarget_) fsmDummyTarget_.reset(new TargetNormal(nullptr));
  fsmDummyTarget_->position = fsmTargets[0];
  fsmDummyTarget_->accuracy = 4.0f;
  fsmDummyTarget_->posAccuracy = 0.0f;
  // An assigned target takes precedence, so the ghost is watched only when there is none.
  if (!GetTargetAssigned()) SetWatchTarget(fsmDummyTarget_.get(), false);
  // About 1 to 5 s at a courage of 1, and 0.75 to 2.75 s at 0.5.
  fsmDelay = (0.5f + 4.0f * GRandGen.RandomValue()) * GetCommandCourage() + 0.5f;
  SetSuppressiveFire(*this, EntityAIFull::kSuppressYes);
}

void AIUnit::NextCoverTarget() {
  fsmTimeNow = now;
  const Person* person = UnitPerson(*this);
  // A kneeling soldier drops down in about 30% of the calls. His points are rebuilt before one is
  // picked below, so that the ghost goes to the lower set.
  if (OnFoot(*this) && person && person->GetUnitPos() == kUnitPosMiddle && GRandGen.RandomValue() > 0.7f) {
    SetUnitPosFSM(*this, kUnitPosDown);
    BuildCoverTargets(15.0f, 0.5f, 4.0f);
  }
  if (!GetTargetAssigned() && fsmDummyTarget_) SetWatchTarget(fsmDummyTarget_.get(), false);
  // Rounding makes the choice uneven: the centre (0) comes up in about 10% of the draws, points 1
  // to 3 in 20% each and point 4 in 30%, because a rounded 5 is cut to 4.
  const int d = std::min(static_cast<int>(std::lround(5.0f * GRandGen.RandomValue())), 4);
  if (fsmDummyTarget_) {
    fsmDummyTarget_->position = fsmTargets[d];
    fsmDummyTarget_->accuracy = 4.0f;
    fsmDummyTarget_->posAccuracy = 0.0f;
  }
  SetSuppressiveFire(*this, EntityAIFull::kSuppressYes);
}

void AIUnit::HideInCover() {
  // Must come first: it ends by switching suppressive fire on, which the next line takes back.
  NextCoverTarget();
  SetSuppressiveFire(*this, EntityAIFull::kSuppressNo);
}

void AIUnit::SetUnitPosDown() { SetUnitPosFSM(*this, kUnitPosDown); }

void AIUnit::ReloadAction() {
  // The mode stays at No after the reload, until another routine changes it.
  SetSuppressiveFire(*this, EntityAIFull::kSuppressNo);
  if (EntityAIFull* vehicle = AIVehicle(*this)) vehicle->ReloadAllWeapons();
}

void AIUnit::FormationCleanUp() {
  if (fsmDummyTarget_) {
    // The watch must be dropped before the ghost is freed, or it would point to a deleted target.
    // A watch on anything else is kept.
    if (GetWatchTarget() == fsmDummyTarget_.get()) ResetWatch();
    fsmDummyTarget_.reset();
  }
  SetUnitPosFSM(*this, kUnitPosAuto);
  SetSuppressiveFire(*this, EntityAIFull::kSuppressAuto);
  formationExcludedByFSM = false;
}

// ---- What the routines read.

float AIUnit::FormationLag() const {
  // The metres by which the unit trails its place along the move direction: positive behind,
  // negative ahead, sideways offset ignored. With a move along +z, a place at z = 100 and a unit
  // at z = 70, the lag is 30. The leader and those who share his vehicle have 0.
  const AISubgroup* subgroup = GetSubgroup();
  const AIUnit* leader = subgroup ? subgroup->GetLeader() : nullptr;
  const Entity* vehicle = GetVehicle();
  if (!leader || !vehicle || leader->GetVehicle() == vehicle) return 0.0f;
  const Vector3 place = const_cast<AIUnit*>(this)->GetFormationPosition();
  const Vector3 d = HorizontalUnit(subgroup->GetMoveDirection());
  const Vector3 gap = place - vehicle->Position();
  float lag = gap.x * d.x + gap.z * d.z;
  if (!IsAnyPlayer()) {
    const EntityAIFull* ai = AIVehicle(*this);
    const float x = 5.0f * (ai && ai->GetAIType() ? ai->GetAIType()->formationZ : 5.0f);
    // Mirrors the lag of a unit far ahead so that it rises again. With x = 25, -30 becomes -20 and
    // -60 becomes 10, which makes a unit that is much too far ahead count as behind. Units of
    // players keep the plain value.
    if (lag < -x) lag = -2.0f * x - lag;
  }
  return lag;
}

// 1 for 30 s after the group's disclosure time, else 0.5, also without a group. It scales the
// delay in ProvideCover and caps the ratio in CanLeaveCover.
float AIUnit::GetCommandCourage() const {
  const AIGroup* group = GetGroup();
  return group && group->GetDisclosed() > now - 30.0f ? 1.0f : 0.5f;
}

void AIUnit::ComputeHideFrom() {
  const Entity* vehicle = GetVehicle();
  if (!vehicle) return;
  const EntityAIFull* ai = AIVehicle(*this);
  const float speed = ai && ai->GetAIType() ? ai->GetAIType()->maxSpeed / 3.6f : 0.0f;
  // The distance grows with top speed within 20 to 500 m: 10 m/s gives about 56 m.
  const float a = std::clamp(speed * 5.555556f, 20.0f, 500.0f);
  const Vector3 at = vehicle->Position();
  if (const TargetNormal* target = GetTargetAssigned()) {
    // With a known target both points coincide at its estimated position.
    fsmHideFromL = fsmHideFromR = target->GetEstimatedPosition();
    return;
  }
  const AISubgroup* subgroup = GetSubgroup();
  const Vector3 d = HorizontalUnit(subgroup ? subgroup->GetFormationDirection() : vehicle->Orientation().Direction());
  // 0.6283185 rad is 36 degrees: without a target the two points lie that far to the left and
  // right of the formation direction.
  const float c = std::cos(0.6283185f), s = std::sin(0.6283185f);
  const Vector3 left(d.x * c - d.z * s, 0.0f, d.x * s + d.z * c);
  const Vector3 right(d.x * c + d.z * s, 0.0f, -d.x * s + d.z * c);
  fsmHideFromL = at + left * a;
  fsmHideFromR = at + right * a;
}
