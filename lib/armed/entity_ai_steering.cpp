// The default AI steering of armed entities: the driver brain's path followed with the type's
// steering values, the brain's speed limit, and the wait before a standing vehicle's engine
// goes off.

#include <algorithm>
#include <cmath>

#include "ai/ai_brain.hpp"
#include "armed/entity_ai.hpp"
#include "armed/weapons_state.hpp"
#include "core/math/random_generator.hpp"

DriveFrame EntityAIFull::MakeDriveFrame() const {
  DriveFrame f;
  const EntityVisualState& state = CurrentState();
  f.position = state.Position();
  Vector3 d = state.Orientation().Direction();
  d.y = 0.0f;
  const float len = d.SizeXZ();
  f.direction = len > 0.0f ? d * (1.0f / len) : Vector3(0, 0, 1);
  f.velocity = Speed();
  f.forwardSpeed = state.ModelSpeed().z;
  if (const EntityAIType* type = GetAIType()) {
    f.maxSpeed = type->maxSpeed;
    f.brakeDistance = type->_brakeDistance;
    f.precision = std::max(type->_precision, 0.1f);
    f.steerAhead = std::max(type->_steerAheadSimul, 0.1f);
    f.predictTurn = std::max(type->_predictTurnSimul, 0.1f);
    f.invFormationTime = type->_invFormationTime;
    type->GetPathTolerance(f.toleranceNear, f.toleranceFar);
  }
  if (const AIBrain* brain = DriverBrainOf(*this)) f.brainSpeedLimit = brain->GetSpeedLimit();
  return f;
}

EntityAIFull::SteerResult EntityAIFull::SteerUnit(SteeringOutput& out) {
  SteerResult result;
  out.speedWanted = out.sideSpeedWanted = out.headingChange = out.headingChangeFinal = 0.0f;
  if (userStopped) return result;
  const AIBrain* brain = DriverBrainOf(*this);
  if (!brain) return result;
  const DriveFrame frame = MakeDriveFrame();
  const Path& path = brain->GetPath();
  if (path.Size() >= 2) result.arrived = FollowPath(frame, path, 1.0f, drive_, out);
  if (frame.brainSpeedLimit >= 0.0f) {
    out.speedWanted = std::clamp(out.speedWanted, -frame.brainSpeedLimit, frame.brainSpeedLimit);
  }
  drive_.stopped = IsStopped() || Speed().SquareSize() < 0.01f;
  // The wait's length is drawn from the general stream once as it starts: the weapons' stream
  // stays the shooting's own.
  result.engineOff = UpdateStopWait(drive_, out, Speed().Size(), now, GRandGen);
  return result;
}
