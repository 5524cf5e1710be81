// The tank's pilots: the player's driving keys and the AI driver's steering record turned into
// the wanted thrusts of the two tracks, the wheel keys' extra and the brake.

#include <algorithm>
#include <cmath>

#include "core/math/math_utils.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

float TankPilotSign(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }

// The heading of the forward axis after t seconds of the current rotation.
float PredictedHeading(const Matrix3& o, const Vector3& w, float t) {
  const Vector3 d = o.Direction();
  const Vector3 ahead = d + w.CrossProduct(d) * t;
  return std::atan2(ahead.x, ahead.z);
}

float TankTurnCoef(const Tank& tank) {
  const auto* type = DynCast<const TankType>(tank.GetEntityType());
  return type ? type->turnCoef : 1.0f;
}

}  // namespace

void TankWithAI::Simulate(float deltaT, int precision) {
  // The dead and upside-down flags as the step starts.
  UpdateFlag();
  Tank::Simulate(deltaT, precision);
}

// One pilot per step, by who drives (the crew step decides): the local player (held braked
// while his controls are suspended), an AI driver of this machine, or a driver on another
// machine whose received wishes stand.
bool Tank::PlayerSteersDriver(const Entity& driver, const AIBrain* unit, const Entity* player) const {
  return GCarDriverInput().ControlsDriver(driver);
}

void Tank::KeyboardPilot(AIBrain* driver, float deltaT) {
  CarDriverInput& input = GCarDriverInput();
  if (input.Suspended()) {
    pilotBrake = true;
    thrustLWanted = thrustRWanted = 0.0f;
    turnSpeedWanted = 0.0f;
  } else {
    KeyboardPilot(input.Keys(), deltaT);
  }
}

void TankWithAI::AIPilot(AIBrain* brain, float deltaT) {
  // A driver stopping for his crew tells his brain once the tank is below 1 m/s.
  if (brain && brain->GetPlanningState() == AIBrain::kPlanStopping && std::fabs(CurrentState().ModelSpeed().z) < 1.0f) {
    GSoldierAI().OnVehicleStopped(*brain);
  }
  // The driver's path or column steering, then the vehicles in the way; without either the tank
  // stands.
  AIPilot(AISteering(deltaT), deltaT);
}

void Tank::KeyboardPilot(const CarKeys& keys, float deltaT) {
  const float vz = CurrentState().ModelSpeed().z;
  const float turnCoef = TankTurnCoef(*this);
  // Throttle; it may lie below 0 for reverse.
  const float fast = keys.turbo > 0.5f ? std::clamp(keys.fastForward + keys.forward, 0.0f, 1.0f) : keys.fastForward;
  float T = (keys.forward - keys.back) * 0.75f + fast + keys.slowForward * 0.33f;
  // Braking out of motion.
  if (vz > 2.0f && T < -0.5f) forwardBraking = true;
  if (T >= 0.0f) forwardBraking = false;
  if (vz < -2.0f && T > 0.5f) reverseBraking = true;
  if (T <= 0.0f) reverseBraking = false;
  bool braking = false;
  if (!forwardBraking && !reverseBraking) {
    if (std::fabs(T) > 0.25f) brakeHold = false;
  } else {
    braking = true;
    T = std::clamp(-10.0f * vz, -1.0f, 1.0f);
    if (Speed().SquareSize() < 0.2f) {
      brakeHold = true;
      forwardBraking = reverseBraking = false;
    }
  }
  thrustLWanted = thrustRWanted = T;
  // Heading damping against the rotation.
  const Matrix3& o = CurrentState().Orientation();
  const Vector3 d = o.Direction();
  const float current = std::atan2(d.x, d.z);
  const float q = AngleDifference(current, PredictedHeading(o, AngularVelocity(), std::fabs(2.0f * T) >= 0.01f ? 0.2f : 0.1f));
  // Turn keys.
  const float turn = (keys.right - keys.left) * 3.0f * 0.15f;
  const float wheel = (keys.wheelRight - keys.wheelLeft) * 3.0f;
  const float g = 1.0f - 0.5f * std::max(1.0f - 0.05f * std::fabs(vz), 0.0f);
  turnSpeedWanted = std::clamp(turnSpeedWanted + turnCoef * g * wheel * deltaT * 0.15f, -turnCoef, turnCoef);
  float steer = (g * turn + q) * turnCoef;
  if (vz * T < -7.0f) steer = std::clamp(steer, -0.05f, 0.05f);
  thrustLWanted -= 8.0f * steer;
  thrustRWanted += 8.0f * steer;
  // No counter-rotation while driving; turning on the spot keeps both signs.
  const float sum = thrustLWanted + thrustRWanted;
  if (sum > 0.01f) {
    thrustLWanted = std::max(thrustLWanted, 0.0f);
    thrustRWanted = std::max(thrustRWanted, 0.0f);
  } else if (sum < -0.01f) {
    thrustLWanted = std::min(thrustLWanted, 0.0f);
    thrustRWanted = std::min(thrustRWanted, 0.0f);
  }
  thrustLWanted = std::clamp(thrustLWanted, -1.0f, 1.0f);
  thrustRWanted = std::clamp(thrustRWanted, -1.0f, 1.0f);
  const float activity = std::fabs(turnSpeedWanted + thrustRWanted) + std::fabs(thrustLWanted - turnSpeedWanted);
  if ((activity >= 0.1f && !braking && !brakeHold) || std::fabs(vz) >= 5.0f) {
    pilotBrake = (thrustLWanted + thrustRWanted) * vz < -4.0f;
    if (activity > 0.1f) {
      WakeUp();
      EngineOn();
    }
  } else {
    pilotBrake = true;
  }
}

void TankWithAI::AIPilot(CarSteering wish, float deltaT) {
  (void)deltaT;
  const auto* type = DynCast<const TankType>(GetEntityType());
  const float vz = CurrentState().ModelSpeed().z;
  const Matrix3& o = CurrentState().Orientation();
  const Vector3 d = o.Direction();
  float s = wish.speed;
  float h = AngleDifference(std::atan2(d.x, d.z) + wish.heading, PredictedHeading(o, AngularVelocity(), 0.4f));
  turnSpeedWanted = 0.0f;
  // Slower in curves ahead and when the turn asked is large.
  const float V = (type ? type->maxSpeed : 0.0f) * 0.2777778f;
  const float limit1 = Interpolate(std::fabs(wish.pathTurn), 0.19634955f, 0.78539819f, V, 3.0f);
  const float limit2 = Interpolate(std::fabs(h), 0.09817477f, 1.5707964f, V, 0.0f);
  s = std::clamp(s, -limit1, limit1);
  s = std::clamp(s, -limit2, limit2);
  // A turn of pi/2 or more leaves no speed: the tracks turn the tank on the spot.
  turningInPlace_ = limit2 <= 0.0f;
  if (std::fabs(s) > 0.2f || std::fabs(h) > 0.2f) EngineOn();
  // Thrust toward the wanted speed, gentler when fast or on a slope.
  const float a = CurrentState().DirectionWorldToModel(CurrentState().Acceleration()).z;
  const float k = std::max(std::clamp(1.0f - std::fabs(vz) / 17.0f, 0.2f, 1.0f),
                           std::clamp(1.0f - std::fabs(1.6666666f * d.y), 0.2f, 1.0f));
  const float T = std::clamp((thrustL + thrustR) * 0.5f + k * ((s - vz) * 2.0f - a) * 0.33f, -1.0f, 1.0f);
  const float steer = (type ? type->turnCoef : 1.0f) * 0.5f * h;
  thrustLWanted = T - steer;
  thrustRWanted = T + steer;
  // Saturation keeps the difference.
  if (std::fabs(thrustLWanted) > 1.0f) {
    thrustRWanted += (1.0f - std::fabs(thrustLWanted)) * TankPilotSign(thrustLWanted);
    thrustLWanted = TankPilotSign(thrustLWanted);
  } else if (std::fabs(thrustRWanted) > 1.0f) {
    thrustLWanted += (1.0f - std::fabs(thrustRWanted)) * TankPilotSign(thrustRWanted);
    thrustRWanted = TankPilotSign(thrustRWanted);
  }
  thrustLWanted = std::clamp(thrustLWanted, -1.0f, 1.0f);
  thrustRWanted = std::clamp(thrustRWanted, -1.0f, 1.0f);
  // Brake.
  if (std::fabs(h) >= 0.05f || std::fabs(s) >= 0.5f) {
    pilotBrake = !(std::fabs(vz) >= 5.0f || std::fabs(s) >= 0.5f || std::fabs(h) >= 0.5f);
  } else {
    pilotBrake = true;
    if (std::fabs(vz) < 0.5f) thrustLWanted = thrustRWanted = 0.0f;
  }
}
