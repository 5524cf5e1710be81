// The car's step: the controls follow the pilot's wishes, the engine, wheels and steering
// advance, the ground contacts of the predicted state are found, and a braking car at low speed
// comes to rest. The force model of the contacts and the integration are not part of this step
// yet: the body keeps the speed it has.

#include <algorithm>
#include <cmath>

#include "core/math/time_values.hpp"
#include "vehicles/car_steps.hpp"
#include "vehicles/vehicle_kinds.hpp"

namespace {

// 1 for a destroyed hit point of that name, 0 for an intact or a missing one.
float Broken(const Car& car, const char* name) {
  const EntityType* type = car.GetEntityType();
  const int index = type ? type->FindHitPointIndex(name) : -1;
  return index >= 0 ? car.GetHitPointBroken(index) : 0.0f;
}

car_steps::Controls ReadControls(const Car& car) {
  car_steps::Controls c;
  c.thrustWanted = car.thrustWanted;
  c.thrust = car.thrust;
  c.turnWanted = car.turnWanted;
  c.turn = car.turn;
  c.turnRateUp = car.turnRateUp;
  c.turnRateDown = car.turnRateDown;
  c.turnSpeedWanted = car.turnSpeedWanted;
  c.turnLimited = car.turnLimited;
  c.pilotBrake = car.pilotBrake;
  return c;
}

void WriteControls(Car& car, const car_steps::Controls& c) {
  car.thrustWanted = c.thrustWanted;
  car.thrust = c.thrust;
  car.turn = c.turn;
  car.turnLimited = c.turnLimited;
  car.pilotBrake = c.pilotBrake;
}

}  // namespace

void Car::Simulate(float deltaT, int precision) {
  using namespace car_steps;
  const float dt = deltaT;
  auto* state = DynCast<CarVisualState>(&CurrentState());
  const auto* type = DynCast<const CarType>(GetEntityType());
  const float upY = CurrentState().Orientation().Up().y;

  // A car resting upright on land is stepped half as often.
  const bool calm = IsStopped() || (GetLandContact() && upY >= 0.5f && !GetObjectContact());
  SetSimulationPrecision(calm ? 1.0f / 15 : 1.0f / 30);
  const bool upsideDown = upY < 0.3f;
  const bool dead = IsDead();

  Controls c = ReadControls(*this);
  const Entity* driver = GetDriver();
  const bool hasDriver = driver && !driver->IsDead();
  if (!hasDriver) Coast(c, dt);
  WriteControls(*this, c);

  TankOrCar::Simulate(deltaT, precision);
  if (!state || !type) return;

  const float vz = CurrentState().ModelSpeed().z;
  // Engine speed.
  rpmWanted = RpmWanted(engineOff, gearbox.Ratio(), vz, thrust);
  state->rpm = RpmStep(state->rpm, rpmWanted, dt);

  // Wheels.
  const WheelAdvance w = AdvanceWheels(state->wheelPhase, state->wheelPhaseLeft, state->wheelPhaseRight,
                                       state->turnBySpeed + turn, vz, dt, type->wheelCircumference);
  state->wheelPhaseStep = w.phaseStep;
  state->wheelPhase = w.phase;
  state->wheelPhaseLeft = w.left;
  state->wheelPhaseRight = w.right;

  c = ReadControls(*this);
  BrakeRules(c, engineOff, dead, engineDrowned, upsideDown, true, vz);

  // Waking.
  if (std::fabs(c.thrustWanted) > 0.1f || Speed().SquareSize() > 0.1f || AngularVelocity().SquareSize() > 0.1f) {
    WakeUp();
  }
  if (PendingImpulse().SquareSize() > 0.0f || PendingAngularImpulse().SquareSize() > 0.0f) WakeUp();

  // Steering: while the grip was exceeded the wheel may only return toward the centre.
  c.turn = RateLimitedStep(c.turn, c.turnWanted, c.turnRateUp, c.turnRateDown, c.turnLimited, dt);
  state->turn += (c.turn - turnHistory[9]) * 0.1f;
  for (int i = 9; i > 0; i--) turnHistory[i] = turnHistory[i - 1];
  turnHistory[0] = c.turn;
  {
    const float tbs = state->turnBySpeed;
    const float rate = tbs * c.turnSpeedWanted > 0.0f ? c.turnRateUp : c.turnRateDown;
    state->turnBySpeed = std::clamp(tbs + std::clamp(c.turnSpeedWanted, -rate * dt, rate * dt), -1.0f, 1.0f);
  }
  WriteControls(*this, c);

  if (IsStopped() || IsAttached()) return;

  // Contacts of the predicted state.
  const float m = GetMass();
  const float softness = m > 0.0f ? std::min(std::fabs(vz) * 500.0f / m, 1.0f) : 1.0f;
  QueryGroundContacts(dt, 0.05f, softness, true);

  // Engine output and the steering force with its grip limit.
  c.thrust = ThrustStep(c.thrust, c.thrustWanted, vz, dt);
  const float steer = std::clamp(state->turnBySpeed + c.turn, -1.0f, 1.0f);
  const float trimDecay = 0.05f * dt;
  if (state->turnBySpeed > 0.0f) state->turnBySpeed = std::max(state->turnBySpeed - trimDecay, 0.0f);
  else if (state->turnBySpeed < 0.0f) state->turnBySpeed = std::min(state->turnBySpeed + trimDecay, 0.0f);
  float turnForce = TurnForce(vz, c.thrust, steer, type->turnCoef);

  // Gear.
  if (engineOff) {
    gearChanged = gearbox.SetNeutral() || gearChanged;
  } else {
    const float shift = 1.0f + 3.0f * std::clamp(CurrentState().Orientation().Direction().y, -0.05f, 0.2f);
    gearChanged = gearbox.Change(vz, shift, now) || gearChanged;
  }

  const float leftBroken = std::max(Broken(*this, "HitLBWheel"), Broken(*this, "HitLFWheel"));
  const float rightBroken = std::max(Broken(*this, "HitRBWheel"), Broken(*this, "HitRFWheel"));
  const bool inWater = GetWaterContact() != 0;
  const bool drives = !(engineOff && std::fabs(turnForce) <= 0.001f) &&
                      (GetLandContact() || GetObjectContact() || (type->canFloat && inWater));
  c.turnLimited = false;
  if (drives) {
    const auto* ai = DynCast<const EntityAIType>(GetEntityType());
    const float power = DrivePower(ai ? ai->maxSpeed : 0.0f, vz);
    if (inWater && !GetLandContact() && !GetObjectContact()) turnForce *= 0.5f;
    const float limit = TurnForceLimit(steer, power, type->rearInvLength);
    c.turnLimited = std::fabs(turnForce) > std::fabs(limit);
    (void)DriveForces(c.thrust, std::clamp(turnForce, -limit, limit), power, Broken(*this, "HitEngine"), leftBroken,
                      rightBroken);
  }
  WriteControls(*this, c);

  // Coming to rest.
  if (pilotBrake && GetLandContact() && !inWater) {
    if (MayRest(Speed().SquareSize(), AngularVelocity().SquareSize(), hasDriver)) {
      UpdateStop(dt);
      return;
    }
  }
  WakeUp();
}
