// Formation driving of armed entities: the column neighbours in the driver unit's subgroup and
// the column step behind the vehicle ahead.

#include <algorithm>
#include <cmath>

#include "ai/ai_brain.hpp"
#include "ai/ai_subgroup.hpp"
#include "ai/ai_unit.hpp"
#include "armed/entity_ai.hpp"
#include "armed/formation_driving.hpp"

namespace {

// Null for an empty slot, a unit without a vehicle, or a vehicle that is not an EntityAIFull;
// callers treat these alike.
const EntityAIFull* VehicleOf(const AIUnit* unit) {
  return unit ? dynamic_cast<const EntityAIFull*>(unit->GetVehicle()) : nullptr;
}

float FormationZOf(const EntityAIFull& e) {
  const EntityAIType* type = e.GetAIType();
  return type ? type->formationZ : 5.0f;
}

}  // namespace

// Steers toward a point on the trail of the vehicle ahead instead of at the vehicle itself, then
// bounds the speed by the gaps to both neighbours. A null behind leaves the rear gap out. Every
// path sets all four steering outputs.
void EntityAIFull::ColumnPilot(SteeringOutput& out, const EntityAIFull& ahead, const EntityAIFull* behind) {
  if (userStopped) {
    out.speedWanted = out.sideSpeedWanted = out.headingChange = out.headingChangeFinal = 0.0f;
    return;
  }
  const DriveFrame frame = MakeDriveFrame();
  // The wanted gap is the mean of both vehicles' formation depths: 8 and 12 give 10.
  const float s = 0.5f * (FormationZOf(ahead) + FormationZOf(*this));
  const float v = ahead.Speed().Size();
  const EntityAIType* type = GetAIType();
  const float leadTime = type && type->_formationTime > 0.0f ? type->_formationTime : 2.0f;
  const float size = GetRadius();
  const float look = ColumnLookBack(false, leadTime, v, ahead.HoldsPositionLock(), size);
  const Vector3 target = ahead.TrailPoint(look);
  ColumnHold hold;
  // Holding is considered only near the target point, measured on the ground plane: with a gap of
  // 10, within 25.
  if ((target - frame.position).SizeXZ() < 2.5f * s) {
    hold = ColumnHoldFor(ToModel(frame, target), Speed().SquareSize(), v, size);
  }
  out.sideSpeedWanted = 0.0f;
  if (hold.hold) {
    out.speedWanted = out.headingChange = out.headingChangeFinal = 0.0f;
    return;
  }
  out.headingChange = out.headingChangeFinal = HeadingTo(frame, target);
  ColumnSpeedInput in;
  in.maxSpeed = frame.maxSpeed;
  in.spacing = s;
  const Vector3 toAhead = ahead.Position() - frame.position;
  in.distanceAhead = toAhead.Size();
  in.aheadForwardSpeed = ahead.CurrentState().ModelSpeed().z;
  // The part of the leading vehicle's speed along the line from us to it, positive while it pulls
  // away. The test avoids dividing by zero when both positions coincide.
  in.aheadApproach = in.distanceAhead > 0.0f ? ahead.Speed().DotProduct(toAhead * (1.0f / in.distanceAhead)) : 0.0f;
  in.ownForwardSpeed = frame.forwardSpeed;
  if (behind) {
    // Here the line runs from the follower to us, so a positive value means it is closing in.
    const Vector3 toUs = frame.position - behind->Position();
    in.hasBehind = true;
    in.spacingBehind = 0.5f * (FormationZOf(*behind) + FormationZOf(*this));
    in.distanceBehind = toUs.Size();
    in.behindApproach = in.distanceBehind > 0.0f ? behind->Speed().DotProduct(toUs * (1.0f / in.distanceBehind)) : 0.0f;
  }
  const float u = ColumnSpeedBound(in);
  // Converts km/h to m/s, so 72 becomes 20; a negative brain limit means none. The bound u must
  // not be negative, or the clamp's limits would cross.
  float wanted = frame.maxSpeed / 3.6f;
  if (frame.brainSpeedLimit >= 0.0f) wanted = std::min(wanted, frame.brainSpeedLimit);
  out.speedWanted = std::clamp(wanted, -u, u);
}

// Finds the column neighbours and drives behind the one ahead. Returns false, with the output
// untouched, when there is no leader to follow or the driver leads himself.
bool EntityAIFull::FormationPilot(SteeringOutput& out) {
  AIBrain* driver = DriverBrainOf(*this);
  AIUnit* unit = driver ? driver->AsUnit() : nullptr;
  AISubgroup* subgroup = unit ? unit->GetSubgroup() : nullptr;
  AIUnit* leader = subgroup ? subgroup->GetLeader() : nullptr;
  if (!leader || leader == unit) return false;
  int own = -1;
  for (int i = 0; i < subgroup->UnitSlotCount(); i++) {
    if (subgroup->GetUnit(i) == unit) own = i;
  }
  const EntityAIFull* ahead = nullptr;
  const EntityAIFull* behind = nullptr;
  // Walks from the nearest lower slot and skips crew of this same vehicle. With the leader in slot
  // 0, another vehicle in 1 and us in 2 and 3, the vehicle of slot 1 is ahead.
  for (int i = own - 1; i >= 0 && !ahead; i--) {
    AIUnit* u = subgroup->GetUnit(i);
    if (u && u != leader && VehicleOf(u) != this) ahead = VehicleOf(u);
  }
  if (!ahead) ahead = VehicleOf(leader);
  for (int i = own + 1; i < subgroup->UnitSlotCount() && !behind; i++) {
    AIUnit* u = subgroup->GetUnit(i);
    if (u && u != leader && VehicleOf(u) != this) behind = VehicleOf(u);
  }
  // The leader may be riding in this very vehicle, which then has nobody to follow.
  if (!ahead || ahead == this) return false;
  ColumnPilot(out, *ahead, behind);
  return true;
}
