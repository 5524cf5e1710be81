// The driver's steering under the commander's orders: the command state turned into a speed and
// a heading wish each step.

#include <algorithm>
#include <cmath>

#include "sim/ai/ai_enums.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/steering/path_following.hpp"
#include "sim/vehicles/transport/transport.hpp"

namespace {

constexpr float kQuarterPi = 0.7853982f;
// A turn to the ordered direction ends within a hundredth of pi.
constexpr float kTurnDone = 0.031415927f;

}  // namespace

bool Transport::CommandSteering(float& speedWish, float& headingWish) {
  if (commandState == kCmdNone) return false;
  if (commandState == kCmdMove) {
    // Sent to a point: the driver plans his way there (unless he gave the order himself or his
    // path leads there already) and drives it like any path of his.
    AIBrain* driver = DriverBrain();
    if (driver && driver != EffectiveCommanderBrain() && !driver->HasPathTo(commandPos)) driver->PlanPathTo(commandPos);
    return false;
  }
  speedWish = headingWish = 0.0f;
  if (!GetDriver() || GetIsDead() || IsDead()) return true;
  // A driver whose movement is switched off stands.
  if (const AIBrain* driver = DriverBrain()) {
    const AIUnit* unit = driver->AsUnit();
    if (unit && (unit->GetDisabledAI() & DAMove) != 0) return true;
  }
  const Vector3& direction = Orientation().Direction();
  const float forward = Speed().DotProduct(direction);
  if (turnState == kTurnLeft || turnState == kTurnRight) {
    speedWish = forward;
    headingWish = turnState == kTurnLeft ? -kQuarterPi : kQuarterPi;
    if (commandState == kCmdBack && forward < 0.0f) headingWish = -headingWish;
    return true;
  }
  PlaceCommandTarget();
  if (commandState == kCmdStop) {
    if (turnState == kTurnAbs) {
      const float have = std::atan2(direction.x, direction.z);
      headingWish = std::remainder(commandAzimut - have, 2.0f * 3.14159265f);
      if (std::fabs(headingWish) < kTurnDone) turnState = kTurnNone;
    }
    return true;
  }
  const float k = commandState == kCmdBack ? -1.0f : commandState == kCmdSlow ? 0.5f : commandState == kCmdFast ? 2.0f : 1.0f;
  const DriveFrame frame = MakeDriveFrame();
  const Vector3 position = Position();
  // Backing up, the vehicle steers its tail at the point.
  const Vector3 aim = k < 0.0f ? position * 2.0f - commandPos : commandPos;
  headingWish = HeadingTo(frame, aim);
  const float distance = std::sqrt((commandPos - position).SquareSizeXZ());
  const EntityAIType* type = GetAIType();
  const float maxSpeed = type ? type->maxSpeed : 0.0f;
  if (distance >= 0.25f * (type ? type->GetStopDistance() : 0.0f)) {
    const float limit = std::fabs(k) * std::max(1.0f, maxSpeed / 36.0f);
    speedWish = std::clamp(0.3f * k * distance, -limit, limit);
  }
  if (std::fabs(speedWish) >= 0.01f && !IsEngineOn()) EngineOn();
  return true;
}
