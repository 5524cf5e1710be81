// The control rules of one car step (see car_steps.hpp).

#include "sim/vehicles/car/car_steps.hpp"

#include <algorithm>
#include <cmath>

#include "core/math/math_utils.hpp"

namespace car_steps {

// Rules that turn a pilot's demands into engine output, wheel rotation, side forces and a speed
// limit for one time step. The functions keep nothing between calls: state comes in as arguments
// and goes back through return values or references. BrakeRules settles the brake and the demand,
// the demand is what ThrustStep moves the output toward, and the factor from DrivePower scales the
// side forces.
void Coast(Controls& c, float dt) {
  c.thrustWanted -= 0.1f * dt;
  if (c.thrust <= 0.001f) {
    c.pilotBrake = true;
    c.thrustWanted = 0.0f;
  }
}

float ThrustStep(float thrust, float wanted, float forwardSpeed, float dt) {
  // A zero product also takes the 2/s rate: with dt 0.05 an output of 0 asked for 1 goes to 0.1
  // first, then gains 0.05 a step.
  const float rate = thrust * wanted > 0.0f ? 1.0f : 2.0f;
  thrust += std::clamp(wanted - thrust, -rate * dt, rate * dt);
  thrust = std::max(thrust, Interpolate(forwardSpeed, -5.0f, 0.0f, 0.0f, -1.0f));
  return std::min(thrust, 1.0f);
}

float RateLimitedStep(float value, float wanted, float rateUp, float rateDown, bool onlyReturn, float dt) {
  float d = wanted - value;
  const float rate = value * d > 0.0f ? rateUp : rateDown;
  d = std::clamp(d, -rate * dt, rate * dt);
  // A value of exactly 0 has no way back toward 0, so with onlyReturn it stays put whatever is
  // wanted.
  if (onlyReturn && !(value * d < 0.0f)) return value;
  return value + d;
}

void BrakeRules(Controls& c, bool& engineOff, bool dead, bool drowned, bool upsideDown, bool hasFuel,
                float forwardSpeed) {
  if (dead) {
    engineOff = true;
    c.pilotBrake = true;
  } else if (drowned) {
    engineOff = true;
  } else if (upsideDown) {
    c.pilotBrake = true;
  }
  if (!hasFuel) engineOff = true;
  // The demand is cleared before the sign tests below, so a stopped engine alone does not set the
  // brake.
  if (engineOff) c.thrustWanted = 0.0f;
  if (c.thrustWanted * c.thrust < 0.0f) c.pilotBrake = true;
  const bool moving = std::fabs(forwardSpeed) > 0.5f;
  if (c.thrustWanted * forwardSpeed < 0.0f && moving) c.pilotBrake = true;
  if (c.pilotBrake && moving) c.thrustWanted = 0.0f;
}

WheelAdvance AdvanceWheels(float phase, float left, float right, float steer, float forwardSpeed, float dt,
                           float circumference) {
  WheelAdvance w{};
  w.phaseStep = circumference > 0.0f ? forwardSpeed * dt / circumference : 0.0f;
  const float p = phase + w.phaseStep;
  w.phase = p - std::floor(p);
  // A tiny negative p, such as -1e-9, gives 1 after rounding, which would break the [0, 1) range.
  if (w.phase >= 1.0f) w.phase = 0.0f;
  const float s = std::clamp(steer, -1.0f, 1.0f);
  w.left = left + (s + 1.0f) * w.phaseStep;
  w.right = right + (1.0f - s) * w.phaseStep;
  return w;
}

float RpmWanted(bool engineOff, float gearRatio, float forwardSpeed, float thrust) {
  if (engineOff) return 0.0f;
  const float r = std::max(gearRatio * std::fabs(forwardSpeed), std::fabs(thrust) * 0.3f + 0.2f);
  return std::clamp(r, 0.0f, 2.0f);
}

float RpmStep(float rpm, float wanted, float dt) { return rpm + std::clamp(wanted - rpm, -0.5f * dt, 0.3f * dt); }

float TurnForce(float forwardSpeed, float thrust, float steer, float turnCoef) {
  const float lim = thrust > 0.0f ? 12.0f : 25.0f;
  const float v = std::clamp(forwardSpeed * 0.7f, -lim, lim);
  return turnCoef * v * steer * 0.4f;
}

float DrivePower(float maxSpeedKmh, float forwardSpeed) {
  float x = maxSpeedKmh * 0.015f;
  if (x > 1.0f) x *= x;
  const float speed = std::fabs(forwardSpeed);
  // Both branches meet at speed 8x: for 100 km/h x is 1.5 squared, 2.25, so the factor holds 1.125
  // up to 18 m/s and then falls as 20.25 / speed.
  return 3.0f * (8.0f * x > speed ? 0.375f : 3.0f * x / speed);
}

float TurnForceLimit(float steer, float power, float rearInvLength) {
  if (!(power > 0.0f) || !(rearInvLength > 0.0f)) return 0.0f;
  return std::cos(steer * 0.7f) / power / rearInvLength * 5.0f;
}

SideDrive DriveForces(float thrust, float turnForce, float power, float engineBroken, float leftBroken,
                      float rightBroken) {
  const float e = 1.0f - engineBroken;
  SideDrive d{};
  // Wheel damage weakens only the thrust part: 0.5 broken leaves 0.75 of it, while the turn force
  // stays whole until 0.99.
  d.left = leftBroken < 0.99f ? ((1.0f - leftBroken * 0.5f) * e * thrust * 4.0f + turnForce) * power : 0.0f;
  d.right = rightBroken < 0.99f ? ((1.0f - rightBroken * 0.5f) * e * thrust * 4.0f - turnForce) * power : 0.0f;
  return d;
}

float EnergyScale(bool lastValid, bool noImpulse, float lastEnergy, float kinetic, float potentialDelta,
                  float engineWork, float stored) {
  if (!lastValid || !noImpulse) return 1.0f;
  if (!(kinetic + potentialDelta - engineWork + stored > lastEnergy)) return 1.0f;
  const float allowed = lastEnergy - potentialDelta + engineWork - stored;
  if (allowed <= 0.0f || !(kinetic > 0.0f)) return 0.0f;
  // Kinetic energy grows with the square of the speed, hence the root. A last total of 100, a
  // potential rise of 10 and a kinetic energy of 120 allow 90, so the speeds scale by sqrt(0.75),
  // about 0.87.
  return std::sqrt(std::min(allowed / kinetic, 1.0f));
}

bool MayRest(float speed2, float angular2, bool hasDriver) {
  const float limit = hasDriver ? 0.49f : 1.44f;
  return speed2 < limit && angular2 < 0.3f * limit;
}

}  // namespace car_steps
