#pragma once

// How well a weapon is aimed: the tangent of its aim error, whether a shot at that error will
// hit a target of a size, the aim quality of a missile, and the geometry of the search for the
// target nearest the line of fire. The entity routines that know targets, skills and the
// difficulty feed these with their values.
//
// Main thread only (pure functions).

#include "core/math/vector3.hpp"

// The answer of AimErrorTangent at or beyond a right angle.
inline constexpr float kAimErrorNone = 3.4028235e38f;

// The tangent of the angle between the weapon's direction and the vector to the aim point:
// 0 when they agree, kAimErrorNone when the angle is a right angle or more.
float AimErrorTangent(const Vector3& direction, const Vector3& aimVector);

// The values a shot's hit test weighs.
struct HitTolerance {
  float aimTangent = 0.0f;        // AimErrorTangent of the weapon
  float distance = 0.0f;          // from the entity to the aim point (m)
  float skillFactor = 5.0f;       // the commanding brain's inverse aiming skill (5 without one)
  float targetSize = 0.0f;        // the target's size (m)
  float indirectHitRange = 0.0f;  // the ammunition's
  float dispersion = 0.0f;        // the fire mode's
  float relativeSpeed = 0.0f;     // of target and shooter (m/s)
  bool autoFire = false;          // the mode's, with its reload time
  float reloadTime = 1.0f;
};
// Whether the shot lands within the tolerance: with k = max(1, 1.5 (skill - 1) + 1) the miss
// allowed is size x k + 0.3 indirectHitRange + k x dispersion x distance, doubled for a target
// faster than 10 m/s against the shooter or a rapid automatic mode (reload below 0.1 s); the
// miss is the tangent times the distance. Never for an aim beyond a right angle.
bool WillHit(const HitTolerance& t);

// The aim quality of a missile at the aim point, for a target seen with quality q: 0 within
// 30 m of the weapon, else max(0, 1 - 30 (1 - c)) q, c the cosine between the weapon's unit
// direction and the way to the aim point.
float MissileAimQuality(const Vector3& weaponPosition, const Vector3& weaponDirection, const Vector3& aimPoint,
                        float q);

// One candidate of the line-of-fire search: where it is aimed at, its bounding radius (negative
// without a shape), and whether it passes the tests of side, life, reach and sight that the
// caller made.
struct LineOfFireCandidate {
  Vector3 aimPoint;
  float radius = -1.0f;
  bool eligible = true;
};
// The limits of the search: the largest miss distance (autoAimDistance x scale), the largest
// angle beyond the target's size (autoAimAngle x scale, radians), the factor on target sizes
// (autoAimSizeFactor).
struct LineOfFireLimits {
  float distance = 0.0f;
  float angle = 0.0f;
  float sizeFactor = 1.0f;
};
// The index of the eligible candidate in front of the weapon (from the position along the unit
// direction) whose aim point lies nearest the line, within the limits; -1 when none does. A
// candidate at least as near as the best so far replaces it.
int FindTargetInLineOfFire(const Vector3& position, const Vector3& direction, const LineOfFireCandidate* candidates,
                           int count, const LineOfFireLimits& limits);
