#include "ai/ai_soldier_services.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ai/ai_command.hpp"
#include "ai/ai_enums.hpp"
#include "ai/ai_unit.hpp"
#include "core/math/matrix3.hpp"
#include "soldier/soldier.hpp"
#include "soldier/soldier_ai.hpp"

namespace {

constexpr float kSoldierKmhToMs = 1.0f / 3.6f;
// How fast a unit closes the gap to its formation place (per second of the gap's length), and
// the gap within which a unit whose leader stands counts as in place.
constexpr float kSoldierFormationGain = 0.5f;
constexpr float kSoldierInPlace = 1.0f;
// A unit farther than this from its place has lost the formation.
constexpr float kSoldierFormationLost = 10.0f;

AIUnit* AsSoldierUnit(AIBrain& brain) { return dynamic_cast<AIUnit*>(&brain); }
const AIUnit* AsSoldierUnit(const AIBrain& brain) { return dynamic_cast<const AIUnit*>(&brain); }

// The commands whose machines place the leader themselves (the meeting point, the boarding
// position, the supplier's approach and supply points): he goes where the subgroup was sent.
bool SoldierFollowsWantedPosition(int message) {
  switch (message) {
    case CmdGetIn:
    case CmdGetOut:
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
      return true;
    default:
      return false;
  }
}

// The leader heads for his subgroup's current command (none: he has nowhere to go). No path is
// planned yet: he walks the straight line and the brain's path stays empty.
bool SoldierLeaderDestination(const AIUnit& unit, Vector3& out) {
  const AISubgroup* subgroup = unit.GetSubgroup();
  if (!subgroup || subgroup->GetLeader() != &unit) return false;
  const Command* command = subgroup->GetTop();
  if (!command) return false;
  if (command->message == CmdMove) {
    out = command->GetCurrentPosition();
    return true;
  }
  if (!SoldierFollowsWantedPosition(command->message) || subgroup->GetMode() == SGMWait) return false;
  out = subgroup->GetWantedPosition();
  return out.y < 1e8f;
}

bool IsSoldierSubgroupLeader(const AIUnit& unit) {
  const AISubgroup* subgroup = unit.GetSubgroup();
  return !subgroup || subgroup->GetLeader() == &unit;
}

// The signed angle (rad, right positive) from the man's heading to a horizontal direction.
float SoldierHeadingTo(const Man& man, const Vector3& v) {
  const Vector3& d = man.Orientation().Direction();
  const float along = d.x * v.x + d.z * v.z;
  const float right = d.z * v.x - d.x * v.z;
  return std::atan2(right, along);
}

// The wanted horizontal velocity as the man's forward and sideways speeds.
void SetSoldierSpeeds(const Man& man, const Vector3& velocity, AISteering& steering) {
  const Vector3& d = man.Orientation().Direction();
  steering.forward = d.x * velocity.x + d.z * velocity.z;
  steering.side = d.z * velocity.x - d.x * velocity.z;
}

// The horizontal distance from a point to a path of two or more points, and whether the
// nearest place lies beyond the path's last point.
void NearestOnPath(const Path& path, const Vector3& at, float& distance, bool& pastEnd) {
  float best = FLT_MAX;
  pastEnd = false;
  const int n = path.Size();
  for (int i = 1; i < n; i++) {
    const Vector3& a = path[i - 1].pos;
    const Vector3& b = path[i].pos;
    const float sx = b.x - a.x, sz = b.z - a.z;
    const float length2 = sx * sx + sz * sz;
    float t = length2 > 0.0f ? ((at.x - a.x) * sx + (at.z - a.z) * sz) / length2 : 0.0f;
    const bool beyond = i == n - 1 && t > 1.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float dx = at.x - (a.x + sx * t), dz = at.z - (a.z + sz * t);
    const float d2 = dx * dx + dz * dz;
    if (d2 < best) {
      best = d2;
      pastEnd = beyond;
    }
  }
  distance = std::sqrt(best);
}

class UnitSoldierServices final : public SoldierAIServices {
public:
  // The facts of the unit's planned path (the brain's path); nodes are not kept with it.
  AIPathInfo GetPath(const AIBrain& brain) const override {
    AIPathInfo info;
    const Path& path = brain.GetPath();
    info.points = path.Size();
    if (info.points == 0) return info;
    info.positions.Reserve(info.points);
    for (int i = 0; i < info.points; i++) info.positions.Add(path[i].pos);
    info.end = path[info.points - 1].pos;
    info.reachable = path[info.points - 1].cost < FLT_MAX;
    info.age = now.DiffClamped(path.GetSearchTime());
    if (const AIUnit* unit = AsSoldierUnit(brain)) {
      const int mode = unit->GetPlanningMode();
      info.directOrFormation = mode == PMLeaderDirect || mode == PMFormationPlanned;
    }
    const Entity* vehicle = brain.GetVehicle();
    if (vehicle && info.points >= 2) NearestOnPath(path, vehicle->Position(), info.nearestDistance, info.pastEnd);
    return info;
  }

  bool FollowPath(Man& man, AIBrain& brain, AISteering& steering, float dt) override {
    AIUnit* unit = AsSoldierUnit(brain);
    if (!unit || !unit->GetSubgroup()) return true;
    steering.postureLevel = steering.moveLevel = 1;
    const ManType* type = man.GetManType();
    const float top = (type ? type->maxSpeed : 0.0f) * kSoldierKmhToMs;
    const Vector3 at = man.Position();

    if (IsSoldierSubgroupLeader(*unit)) {
      Vector3 destination;
      if (!SoldierLeaderDestination(*unit, destination)) return true;
      Vector3 to = destination - at;
      to = Vector3(to.x, 0.0f, to.z);
      const float distance = to.Size();
      if (distance < 0.5f) {
        // Without a path planner, standing where a crew or supply machine sent him planned is
        // his way done.
        const AISubgroup* subgroup = unit->GetSubgroup();
        const Command* top = subgroup->GetTop();
        if (top && SoldierFollowsWantedPosition(top->message) && subgroup->GetMode() == SGMPlanAndGo &&
            unit->GetPlanningState() == AIBrain::kPlanWait) {
          unit->SetPlanningState(AIBrain::kPlanOK);
        }
        return true;
      }
      const float limit = unit->GetSubgroup()->GetSpeedLimit();
      const float speed = std::min(limit > 0.0f ? limit : 0.5f * top, top);
      SetSoldierSpeeds(man, to * (speed / distance), steering);
      steering.headingError = SoldierHeadingTo(man, to);
      return true;
    }

    const Vector3 place = unit->GetFormationPosition();
    Vector3 gap = place - at;
    gap = Vector3(gap.x, 0.0f, gap.z);
    const float distance = gap.Size();
    Vector3 carried(0.0f, 0.0f, 0.0f);
    if (const AIUnit* followed = unit->GetFollowedUnit()) {
      if (const Entity* vehicle = followed->GetVehicle()) carried = Vector3(vehicle->Speed().x, 0.0f, vehicle->Speed().z);
    }
    if (distance < kSoldierInPlace && carried.SquareSize() < 0.01f) {
      // In place: face the formation's direction.
      steering.headingError = SoldierHeadingTo(man, unit->GetSubgroup()->GetFormationDirection());
      return true;
    }
    Vector3 velocity = carried + gap * kSoldierFormationGain;
    const float speed = velocity.Size();
    if (speed > top && speed > 0.0f) velocity = velocity * (top / speed);
    SetSoldierSpeeds(man, velocity, steering);
    steering.headingError = velocity.SquareSize() > 0.01f ? SoldierHeadingTo(man, velocity) : 0.0f;
    return distance < kSoldierFormationLost;
  }

  // A pilot reports that the unit's vehicle has all but stopped: a stop asked of it is done, so
  // that units waiting to board or to leave are let in and out (the driver drives on once
  // nobody is left waiting, or when his next move replans).
  void OnVehicleStopped(AIBrain& brain) override {
    if (brain.GetPlanningState() == AIBrain::kPlanStopping) brain.SetPlanningState(AIBrain::kPlanStopped);
  }

  bool InDanger(const AIBrain& brain) const override { return brain.IsInDanger(); }

  Vector3 WatchDirection(const AIBrain& brain) const override {
    const AIUnit* unit = AsSoldierUnit(brain);
    const AISubgroup* subgroup = unit ? unit->GetSubgroup() : nullptr;
    if (!subgroup || IsSoldierSubgroupLeader(*unit)) return Vector3(0.0f, 0.0f, 0.0f);
    // The formation angle turns to the right for a positive value, as a heading does.
    return Matrix3::RotationY(-unit->GetFormationAngle()) * subgroup->GetFormationDirection();
  }
};

}  // namespace

std::unique_ptr<SoldierAIServices> MakeUnitSoldierServices() { return std::make_unique<UnitSoldierServices>(); }
