// Formation keeping of a subgroup: every unit's place and watch angle in the formation, and the
// formation's speed, which waits for the unit that lags most.

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/soldier/person.hpp"

namespace {

constexpr float kKmhToMs = 0.2777778f;

// The AI types of the vehicles of one pass over a subgroup's units, cast once per distinct
// type (the units of a subgroup mostly share one). Lives for one pass only: types do not go
// away within it.
class FormationTypeCache {
public:
  const EntityAIType* Of(const Entity* vehicle) {
    if (!vehicle) return nullptr;
    const EntityType* type = vehicle->GetEntityType();
    if (type != raw_) {
      raw_ = type;
      cast_ = dynamic_cast<const EntityAIType*>(type);
    }
    return cast_;
  }
  const EntityAIType* Of(const AIBrain* unit) { return Of(unit ? unit->GetVehicle() : nullptr); }

private:
  const EntityType* raw_ = nullptr;
  const EntityAIType* cast_ = nullptr;
};

// The type's flag, not the turret query: that one falls back to the driver's seat, so every
// armed vehicle would count.
bool HasPrimaryGunner(const EntityAIType* type) { return type && type->HasPrimaryGunner(); }

// Whether the unit keeps a place of the subgroup's formation: a living soldier on foot, or the
// effective commander of a vehicle that has a driver (the rest of a crew rides along).
// `vehicle` is the unit's (AIBrain::GetVehicle).
bool KeepsFormationPlace(const AIUnit& unit, const Entity* vehicle, const AISubgroup* subgroup) {
  if (unit.GetSubgroup() != subgroup || !unit.IsAlive() || !vehicle) return false;
  if (vehicle == unit.GetPerson()) return true;
  const auto* driven = dynamic_cast<const EntityAI*>(vehicle);
  return driven && driven->EffectiveCommanderBrain() == &unit && driven->DriverPerson();
}

// The horizontal unit vector of v's heading turned toward the target's by at most rate x dt.
Vector3 TurnTowards(const Vector3& v, const Vector3& target, float rate, float dt) {
  const float h = std::atan2(v.x, v.z);
  float d = std::atan2(target.x, target.z) - h;
  constexpr float kPi = 3.14159265358979f;
  while (d > kPi) d -= 2.0f * kPi;
  while (d < -kPi) d += 2.0f * kPi;
  const float limit = rate * std::max(0.0f, dt);
  d = std::clamp(d, -limit, limit);
  return Vector3(std::sin(h + d), 0.0f, std::cos(h + d));
}

}  // namespace

void AISubgroup::UpdateFormationPositions() {
  if (!group_) return;
  FormationTypeCache types;
  int armed = 0;
  for (int i = 0; i < units_.Size(); i++) {
    const AIUnit* u = units_[i].GetLink();
    if (!u) continue;
    const Entity* vehicle = u->GetVehicle();
    if (vehicle != u->GetPerson() && KeepsFormationPlace(*u, vehicle, this) && HasPrimaryGunner(types.Of(vehicle))) armed++;
  }
  const AICenter* center = group_->GetCenter();
  // The side's table, not a copy of it: this runs for every subgroup every 2 s.
  static const FormationShape kNoCenterShape = AICenter::DefaultFormation();
  const FormationShape& shape = center ? center->GetFormation(formation_) : kNoCenterShape;
  const int n = group_->UnitSlotCount();
  // One record per slot, small groups inline: the slot's place, and its unit when the unit is
  // of this subgroup, with its formation size when it keeps a place of the formation (the size
  // is read once, also when the slot serves as a reference).
  struct SlotPlace {
    Vector3 pos{0.0f, 0.0f, 0.0f};
    Vector3 size{1.0f, 0.0f, 1.0f};
    AIUnit* member = nullptr;
    const EntityAIType* type = nullptr;
  };
  constexpr int kInline = 32;
  SlotPlace inlineSlots[kInline];
  std::vector<SlotPlace> heapSlots;
  SlotPlace* slots = inlineSlots;
  if (n > kInline) {
    heapSlots.resize(static_cast<size_t>(n));
    slots = heapSlots.data();
  }
  for (int i = 0; i < n; i++) {
    AIBrain* brain = group_->GetUnit(i);
    AIUnit* u = brain ? brain->AsUnit() : nullptr;
    if (!u || u->GetSubgroup() != this) continue;
    const Entity* vehicle = u->GetVehicle();
    slots[i].member = u;
    slots[i].type = types.Of(vehicle);
    const EntityAIType* type = slots[i].type;
    if (type && KeepsFormationPlace(*u, vehicle, this)) slots[i].size = Vector3(type->formationX, 0.0f, type->formationZ);
  }
  const Vector3 unitSize(1.0f, 0.0f, 1.0f);
  bool reported = false;
  for (int i = 0; i < n; i++) {
    const FormationPlace place = shape.PlaceOf(i);
    Vector3& pos = slots[i].pos;
    if (place.reference < 0) {
      pos = Vector3(place.x, 0.0f, place.z);
    } else {
      const int r = place.reference;
      Vector3 from(0.0f, 0.0f, 0.0f);
      if (r < n) {
        from = slots[r].pos;
      } else if (!reported) {
        LogMessage("Formation reference %d out of range (%d places)", r, n);
        reported = true;
      }
      const Vector3& own = slots[i].size;
      const Vector3& ref = r < n ? slots[r].size : unitSize;
      pos = Vector3((own.x + ref.x) * 0.5f * place.x + from.x, 0.0f, (own.z + ref.z) * 0.5f * place.z + from.z);
    }
    if (AIUnit* u = slots[i].member) {
      u->SetFormationAngle(armed == 1 && !u->IsFreeSoldier() && HasPrimaryGunner(slots[i].type) ? 0.0f : place.direction);
      u->SetFormationOffset(pos);
    }
  }
}

void AISubgroup::UpdateFormationCoef(bool exact) {
  AIUnit* leader = GetLeader();
  if (!leader) return;
  FormationTypeCache types;
  const EntityAIType* leaderType = types.Of(leader);
  const float vmax = std::max(0.1f, (leaderType ? leaderType->maxSpeed : 0.0f) * kKmhToMs);
  float lag = 0.0f;
  float speed = vmax;
  const AIUnit::FormationFrame frame = AIUnit::MakeFormationFrame(this);
  for (int i = 0; i < units_.Size(); i++) {
    AIUnit* u = units_[i].GetLink();
    if (!u || u == leader) continue;
    const Entity* vehicle = u->GetVehicle();
    const EntityAIType* type = types.Of(vehicle);
    if (!type || !KeepsFormationPlace(*u, vehicle, this)) continue;
    // A vehicle in column keeps to the one ahead of it, not to a place.
    if (vehicle != u->GetPerson()) {
      const auto* full = dynamic_cast<const EntityAIFull*>(vehicle);
      if (full && full->DrivesInColumn()) continue;
    }
    const Vector3 place = u->GetSubgroup() == this ? u->ComputeFormationPosition(0.0f, exact, frame)
                                                   : u->ComputeFormationPosition(0.0f, exact);
    const float lagU = direction_.DotProduct(place - vehicle->Position());
    const float speedU = type->maxSpeed * kKmhToMs;
    if (speedU * lag < lagU * speed) {
      lag = lagU;
      speed = speedU;
    }
  }
  const float k = leader->GetCombatMode() < AIBrain::kCombatCombat ? 0.5f : 1.0f;
  const float maxChange = 0.1f * std::max(0.0f, now - formationCoefChanged_);
  const float wanted = (speed - (lag - k) * (1.0f / 3.0f)) / vmax - formationCoef_;
  formationCoef_ = std::clamp(formationCoef_ + std::clamp(wanted, -maxChange, maxChange), 0.1f, 1.5f);
  formationCoefChanged_ = now;
  // The limit is the leader's vehicle's own, which its steering keeps to; the other units read
  // it from there as the formation's pace.
  auto* vehicle = dynamic_cast<EntityAI*>(leader->GetVehicle());
  if (!vehicle) return;
  float s = vmax * formationCoef_;
  switch (speedMode_) {
    case 1:
      if (leader->GetCombatMode() != AIBrain::kCombatCombat && leaderType) {
        s = std::min(s, std::max(0.1f, leaderType->maxSpeed * leaderType->_limitedSpeedCoef * kKmhToMs));
      }
      vehicle->limitSpeed = s;
      break;
    case 2: vehicle->limitSpeed = s; break;
    case 3: vehicle->limitSpeed = vmax * 1.5f; break;
    default: break;
  }
}

float AISubgroup::GetSpeedLimit() const {
  const AIUnit* leader = GetLeader();
  const auto* vehicle = leader ? dynamic_cast<const EntityAI*>(leader->GetVehicle()) : nullptr;
  return vehicle && vehicle->limitSpeed > 0.0f ? vehicle->limitSpeed : -1.0f;
}

void AISubgroup::UpdateDirection() {
  const AIUnit* leader = GetLeader();
  if (!leader) return;
  const Entity* vehicle = leader->GetVehicle();
  const float dt = now - directionChanged_;
  const Vector3 v = vehicle ? vehicle->Speed() : Vector3(0.0f, 0.0f, 0.0f);
  Vector3 move = v;
  Vector3 face = v;
  if (!leader->IsAnyPlayer() || v.SquareSize() <= 0.25f) {
    const Command* top = GetTop();
    if (top && top->message != CmdStop && top->direction.SquareSize() > 0.1f) move = face = top->direction * 5.0f;
  }
  if (move.SquareSize() >= 0.81f) directionMove_ = TurnTowards(directionMove_, move, 0.3f, dt);
  if (face.SquareSize() >= 0.81f) {
    direction_ = TurnTowards(direction_, face, 0.1f, dt);
  } else if (group_ && vehicle) {
    const Vector3 from = vehicle->Position();
    const TargetList& targets = group_->GetTargets();
    const AICenter* center = group_->GetCenter();
    Vector3 sum(0.0f, 0.0f, 0.0f);
    bool any = false;
    for (int sub = 0; sub < TargetList::kSubListCount; sub++) {
      for (int i = 0; i < targets.Count(sub); i++) {
        const TargetNormal* t = targets.Get(sub, i);
        // The formation faces the enemy: the group's own men and its friends have a worth as
        // well, but never draw it round.
        if (!t || !(t->cost > 0.0f) || (center && center->IsFriendly(t->side))) continue;
        Vector3 to = t->position - from;
        const float length = to.Size();
        if (length <= 0.0f) continue;
        to = to * (t->cost / length);
        sum = sum + Vector3(to.x, 0.0f, to.z);
        any = true;
      }
    }
    if (any) direction_ = TurnTowards(direction_, sum, 0.05f, dt);
  }
  directionChanged_ = now;
}

bool AISubgroup::Think(int level) {
  // A subgroup that another machine owns mirrors its owner's state; its units think all the
  // same.
  if (!IsLocal()) {
    ThinkUnits(level);
    return false;
  }
  constexpr int kThinkStrategic = 2;
  constexpr int kThinkCommand = 3;
  if ((lastPrec_ == kThinkCommand) != (level == kThinkCommand)) ClearLeaderPlan();
  if (level != lastPrec_ && (lastPrec_ < kThinkStrategic || level < kThinkStrategic)) {
    constexpr int kPlanDelay = 5;
    for (int i = 0; i < units_.Size(); i++) {
      AIUnit* u = units_[i].GetLink();
      if (!u) continue;
      const int state = u->GetPlanningState();
      if (state != kPlanDelay && state != AIBrain::kPlanCargo && state != AIBrain::kPlanStopping &&
          state != AIBrain::kPlanStopped) {
        u->SetPlanningState(AIBrain::kPlanWait);
      }
    }
  }
  lastPrec_ = level;

  {
    // A state of the command machine may release the subgroup (its last unit gone): it lives
    // until the machine returns, and then nothing more of it is read.
    Ref<AISubgroup> hold(this);
    AISubgroupContext context = Context();
    if (!leaderChanged_ || avoidRefresh_) {
      Update(context);
    } else {
      Reenter(context);
      leaderChanged_ = false;
    }
    JoinPending();
    if (RefCounter() < 2) return false;
  }
  if (NUnits() == 0) return false;

  if (!GetLeader()) SelectLeader(nullptr);
  AIUnit* leader = GetLeader();
  if (!HasCommand() && !(leader && leader->GetPlanningState() == AIBrain::kPlanStopping)) Stop(false);
  if (leader && leader->IsVehicleCommander()) {
    if (now - formationCoefChanged_ >= 2.0f) {
      UpdateFormationPositions();
      UpdateDirection();
      UpdateFormationCoef(false);
    }
    if (leader->GetExposureChange() >= 500.0f || refreshTime_ <= now) {
      if (HasCommand()) {
        AISubgroupContext context = Context();
        context.task = GetTop();
        context.fsm = GetFSM(Size() - 1);
        if (context.fsm) context.fsm->ReEnterState(&context);
      }
      leader->SetExposureChange(0.0f);
    }
  }
  return ThinkUnits(level);
}

bool AISubgroup::PlaceActsOnItsOwn(int slot) const {
  const AIGroup* group = GetGroup();
  const AIBrain* unit = group ? group->GetUnit(slot) : nullptr;
  return !unit || unit != GetLeader();
}

namespace {

// The column runs in the order of the subgroup's slots, the order the vehicles' own column
// steering follows (EntityAIFull::ColumnNeighbours): a vehicle stands at the slot of its
// driver's unit, and every other unit of the subgroup names its vehicle at its own slot. Group
// ids would give another order as soon as units join or leave (a joining unit takes the first
// free slot), and a vehicle would then be measured against one it does not follow.

// The vehicle a unit of the column brings in: not the leader's unit, a vehicle (a soldier on
// foot keeps his place) other than `own`, driving in column.
const EntityAIFull* ColumnVehicleOf(const AIUnit* unit, const AIUnit* leader, const Entity* own) {
  if (!unit || unit == leader) return nullptr;
  const Entity* vehicle = unit->GetVehicle();
  if (!vehicle || vehicle == own || dynamic_cast<const Person*>(vehicle)) return nullptr;
  const auto* full = dynamic_cast<const EntityAIFull*>(vehicle);
  return full && full->DrivesInColumn() ? full : nullptr;
}

// The unit that answers for a vehicle of the column: its formation member when that is of the
// subgroup, else the unit through which it was found.
AIUnit* ColumnUnitOf(AIUnit* found, const AISubgroup* subgroup) {
  const auto* vehicle = dynamic_cast<const EntityAI*>(found->GetVehicle());
  const AIBrain* commander = vehicle ? vehicle->EffectiveCommanderBrain() : nullptr;
  AIUnit* member = commander ? const_cast<AIBrain*>(commander)->AsUnit() : nullptr;
  return member && KeepsFormationPlace(*member, vehicle, subgroup) ? member : found;
}

}  // namespace

bool AISubgroup::IsFormationMember(const AIUnit& unit) const {
  return KeepsFormationPlace(unit, unit.GetVehicle(), this);
}

int AISubgroup::ColumnSlotOf(const AIUnit* unit) const {
  if (!unit) return -1;
  const auto* vehicle = dynamic_cast<const EntityAI*>(unit->GetVehicle());
  const AIBrain* driver = vehicle && !dynamic_cast<const Person*>(vehicle) ? EntityAI::DriverBrainOf(*vehicle) : nullptr;
  int own = -1;
  int driverSlot = -1;
  for (int i = 0; i < units_.Size(); i++) {
    const AIUnit* u = units_[i].GetLink();
    if (u == unit) own = i;
    if (driver && u == driver) driverSlot = i;
  }
  return driverSlot >= 0 ? driverSlot : own;
}

AIUnit* AISubgroup::UnitAhead(const AIUnit* unit) const {
  const AIUnit* leader = GetLeader();
  const int own = ColumnSlotOf(unit);
  const Entity* vehicle = unit ? unit->GetVehicle() : nullptr;
  for (int i = own - 1; i >= 0; i--) {
    AIUnit* u = units_[i].GetLink();
    if (ColumnVehicleOf(u, leader, vehicle)) return ColumnUnitOf(u, this);
  }
  return GetLeader();
}

AIUnit* AISubgroup::UnitBehind(const AIUnit* unit) const {
  const int own = ColumnSlotOf(unit);
  if (own < 0) return nullptr;
  const AIUnit* leader = GetLeader();
  const Entity* vehicle = unit->GetVehicle();
  for (int i = own + 1; i < units_.Size(); i++) {
    AIUnit* u = units_[i].GetLink();
    if (ColumnVehicleOf(u, leader, vehicle)) return ColumnUnitOf(u, this);
  }
  return nullptr;
}

int AISubgroup::GetFormationPlaceFlag(int i) const {
  const AICenter* center = group_ ? group_->GetCenter() : nullptr;
  if (!center || i < 0) return 0;
  return center->GetFormation(formation_).PlaceOf(i).flag;
}
