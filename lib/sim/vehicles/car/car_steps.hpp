#pragma once

// The control rules of one car step, kept apart from the body so that each can be checked on
// its own: how the engine output, the steering and the wheels follow the pilot's wishes, the
// brake rules, the steering force and its grip limit, the energy guard and the rest test.
// Car::Simulate (car_simulation.cpp) runs them in order.

namespace car_steps {

// The pilot's wishes and the controls that follow them.
struct Controls {
  float thrustWanted = 0.0f;
  float thrust = 0.0f;
  float turnWanted = 0.0f;
  float turn = 0.0f;
  float turnRateUp = 1.0f;
  float turnRateDown = 1.0f;
  float turnSpeedWanted = 0.0f;
  bool turnLimited = false;
  bool pilotBrake = false;
};

// Without a living driver the demand decays by 0.1/s; once the output is down to 0.001 the
// brake engages and the demand is dropped.
void Coast(Controls& c, float dt);

// The engine output moves toward the demand at 1/s, or 2/s when the two differ in sign; driving
// backwards it is cut linearly from 0 at 0 m/s to nothing at -5 m/s and faster; at most 1.
float ThrustStep(float thrust, float wanted, float forwardSpeed, float dt);

// A rate-limited move of `value` toward `wanted`: rateUp while moving away from 0, rateDown
// otherwise. With `onlyReturn` the move is made only when it heads back toward 0.
float RateLimitedStep(float value, float wanted, float rateUp, float rateDown, bool onlyReturn, float dt);

// The brake and engine rules before the forces: a dead car stops its engine and brakes, a
// drowned engine stops, an upside-down car brakes; without fuel (or with the engine off) there
// is no demand; a demand against the output or against the motion (above 0.5 m/s) brakes, and
// braking above 0.5 m/s drops the demand.
void BrakeRules(Controls& c, bool& engineOff, bool dead, bool drowned, bool upsideDown, bool hasFuel,
                float forwardSpeed);

// Wheel phases of one step: `phaseStep` turns at `forwardSpeed` over `circumference`; the
// phase wraps into [0, 1); each side turns by (1 +- steer) x step, steer within [-1, 1].
struct WheelAdvance {
  float phaseStep;
  float phase;
  float left;
  float right;
};
WheelAdvance AdvanceWheels(float phase, float left, float right, float steer, float forwardSpeed, float dt,
                           float circumference);

// The engine speed wanted: the gear's ratio times |speed|, at least |thrust| x 0.3 + 0.2,
// within [0, 2]; 0 with the engine off. RpmStep moves the shown value by +0.3/s or -0.5/s.
float RpmWanted(bool engineOff, float gearRatio, float forwardSpeed, float thrust);
float RpmStep(float rpm, float wanted, float dt);

// The steering force before the grip limit, from the forward speed (clamped to +-12 m/s x 0.7
// while driving forward, +-25 otherwise), the steer and the type's turning strength.
float TurnForce(float forwardSpeed, float thrust, float steer, float turnCoef);

// The drive's power factor from the maximum speed (km/h) and the forward speed.
float DrivePower(float maxSpeedKmh, float forwardSpeed);

// The grip limit of the steering force; `limited` tells whether `turnForce` exceeded it.
float TurnForceLimit(float steer, float power, float rearInvLength);

// The side forces (per unit mass) of the drive: each side loses half its force with a broken
// wheel and all of it once the wheel is gone (0.99); a broken engine removes the thrust.
struct SideDrive {
  float left;
  float right;
};
SideDrive DriveForces(float thrust, float turnForce, float power, float engineBroken, float leftBroken,
                      float rightBroken);

// The energy guard: the factor that scales the speeds so that kinetic energy plus the change
// of potential energy, less the engine's work, plus the stored spring energy never exceed the
// last step's total unless an impulse arrived. 1 leaves the motion, 0 stops it.
float EnergyScale(bool lastValid, bool noImpulse, float lastEnergy, float kinetic, float potentialDelta,
                  float engineWork, float stored);

// Whether a braking car on land may come to rest: its speed below 0.7 m/s with a driver, 1.2
// m/s without, and its spin below sqrt(0.3) of that.
bool MayRest(float speed2, float angular2, bool hasDriver);

}  // namespace car_steps
