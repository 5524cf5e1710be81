#pragma once

// Ballistic prediction: how long a shot flies to a target and how far above the target to aim
// so that the shot, fired straight at the raised point, lands on it. Two ways for each of
// ordinary projectiles and rockets: the closed form of a parabola without drag (the high arc),
// and the flight stepped in 0.2 s steps with drag, gravity scaled by the ammunition's
// "coefGravity" and, for rockets, the motor's phases. Single precision throughout: the inputs
// are world positions in floats, and the steps are too coarse for more digits to matter.
//
// Main thread only (pure functions).

#include "core/math/vector3.hpp"

class AmmoType;
class MagazineType;

// The flight values the prediction reads of a magazine (initSpeed) and its ammunition.
struct BallisticPars {
  float initSpeed = 0.0f;
  float timeToLive = 0.0f;
  float airFriction = -0.0005f;
  float coefGravity = 1.0f;
  // Rockets: the motor starts after initTime, pushes with thrust for thrustTime, then coasts.
  float initTime = 0.0f;
  float thrustTime = 0.0f;
  float thrust = 0.0f;
  float sideAirFriction = 0.0f;

  static BallisticPars Of(const MagazineType& magazine, const AmmoType& ammo);
};

// The answer for a target that cannot be reached.
inline constexpr float kUnreachable = 3.4028235e38f;

// The flight time (s) of a shot to the target, or kUnreachable; aimHeight receives the height
// to add to the target's (unchanged when unreachable). speedCoef, when given, scales the muzzle
// speed of the closed form.
float PredictShot(const Vector3& target, const Vector3& shooter, const BallisticPars& pars, float& aimHeight,
                  const float* speedCoef, bool closedForm);
float PredictRocket(const Vector3& target, const Vector3& shooter, const BallisticPars& pars, float& aimHeight,
                    const float* speedCoef, bool closedForm);
// The same from the magazine and ammunition types.
float PredictShot(const Vector3& target, const Vector3& shooter, const MagazineType& magazine, const AmmoType& ammo,
                  float& aimHeight, const float* speedCoef, bool closedForm);
float PredictRocket(const Vector3& target, const Vector3& shooter, const MagazineType& magazine,
                    const AmmoType& ammo, float& aimHeight, const float* speedCoef, bool closedForm);

// The ballistics computer's answer: state 1 when a solution was found, 0 when the search failed,
// -1 when it does not apply (a muzzle without a computer, no weapon, no ammunition, no aim). With
// a solution: the flight time (s), the target's drift across the line of fire over that time,
// the shot's height above the target where it arrives (m, negative below) and the horizontal
// distance to the target.
struct BallisticsSolution {
  int state = -1;
  float time = 0.0f;
  float drift = 0.0f;
  float heightError = 0.0f;
  float distance = 0.0f;
};

// Steps a shot at the muzzle speed, fired straight at the target, towards a target at `relative`
// (from the weapon) that moves at `relativeVelocity` (its velocity minus the shooter's), in steps
// of 0.1 s in the vertical plane through the target, with drag and gravity, until it has closed
// the horizontal distance. Found when it arrives within 0.1 of the distance above or below the
// target; failed when its life ends first or it slows below 1% of its horizontal start speed.
BallisticsSolution SolveBallistics(const Vector3& relative, const Vector3& relativeVelocity,
                                   const BallisticPars& pars);
