/*
 * Scores a weapon's aim from plain vectors and numbers, keeping no state between calls. WillHit
 * takes the tangent that AimErrorTangent yields and multiplies it by the distance to get a miss in
 * metres; the missile quality and the line-of-fire search stand alone.
 */
#include "sim/armed/weapons/weapon_aim.hpp"

#include <algorithm>
#include <cmath>

namespace {

// Missiles do not steer onto an aim point this close.
constexpr float kMissileMinRange = 30.0f;

}  // namespace

float AimErrorTangent(const Vector3& direction, const Vector3& aimVector) {
  const float lengths = direction.Size() * aimVector.Size();
  if (lengths <= 0.0f) return kAimErrorNone;
  const float c = direction.DotProduct(aimVector) / lengths;
  if (c <= 0.0f) return kAimErrorNone;
  // Rounding can push the cosine of parallel vectors past 1, which would put a negative number
  // under the root. Below that, a cosine of 0.8 gives 0.6 / 0.8 = 0.75.
  if (c >= 1.0f) return 0.0f;
  return std::sqrt(1.0f - c * c) / c;
}

bool WillHit(const HitTolerance& t) {
  if (t.aimTangent >= kAimErrorNone) return false;
  // A skill factor of 5 gives k = 7; factors of 1 or less give 1.
  const float k = std::max(1.0f, 1.5f * (t.skillFactor - 1.0f) + 1.0f);
  float allowed = t.targetSize * k + 0.3f * t.indirectHitRange + k * t.dispersion * t.distance;
  if (t.relativeSpeed > 10.0f || (t.autoFire && t.reloadTime < 0.1f)) allowed *= 2.0f;
  return t.aimTangent * t.distance < allowed;
}

float MissileAimQuality(const Vector3& weaponPosition, const Vector3& weaponDirection, const Vector3& aimPoint,
                        float q) {
  const Vector3 way = aimPoint - weaponPosition;
  const float distance = way.Size();
  if (distance <= kMissileMinRange) return 0.0f;
  const float c = weaponDirection.DotProduct(way) / distance;
  // Reaches 0 at a cosine of 29/30, about 15 degrees off.
  return std::max(0.0f, 1.0f - 30.0f * (1.0f - c)) * q;
}

int FindTargetInLineOfFire(const Vector3& position, const Vector3& direction, const LineOfFireCandidate* candidates,
                           int count, const LineOfFireLimits& limits) {
  int best = -1;
  float bestK = 3.4028235e38f;
  for (int i = 0; i < count; i++) {
    const LineOfFireCandidate& c = candidates[i];
    if (!c.eligible) continue;
    const Vector3 offset = c.aimPoint - position;
    const float along = offset.DotProduct(direction);
    if (along <= 0.0f) continue;
    const float d2 = offset.SquareSize();
    const float k = std::sqrt(std::max(0.0f, d2 - along * along));
    const float m = (c.radius >= 0.0f ? c.radius : 0.1f) * limits.sizeFactor;
    // Ranked by distance to the aim point, not to the target's edge: size widens the limit but
    // gives no precedence.
    if (k - m > limits.distance || k > bestK) continue;
    if (k > m) {
      const float d = std::sqrt(d2);
      if (std::atan(k / d) - std::atan(m / d) > limits.angle) continue;
    }
    best = i;
    bestK = k;
  }
  return best;
}
