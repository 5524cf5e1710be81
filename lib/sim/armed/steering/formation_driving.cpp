// Column driving rules: the trail point, the look-back distance, holding and the speed bound.

#include "sim/armed/steering/formation_driving.hpp"

#include <algorithm>
#include <cmath>

// Pure arithmetic that keeps a column together: recorded positions give the aim point, and the
// gaps to both neighbours give the speed bound.
Vector3 TrailPointOf(const Vector3* ring, int size, int writeIndex, float distance) {
  // The second modulo keeps the index in range: writeIndex 0 with size 8 gives -1, then 7.
  int index = ((writeIndex - 1) % size + size) % size;
  Vector3 point = ring[index];
  for (int step = 0; step < 8; step++) {
    const int previous = (index - 1 + size) % size;
    distance -= ring[previous].Distance(point);
    index = previous;
    point = ring[index];
    // The point is not interpolated, so it can lie up to a segment too far back.
    if (distance < 0.0f) break;
  }
  return point;
}

float ColumnLookBack(bool groupOnRoad, float leadTime, float aheadSpeed, bool aheadStanding, float size) {
  float look = groupOnRoad ? 0.0f : leadTime * aheadSpeed * 0.6f;
  if (aheadStanding || aheadSpeed < 9.0f) look = std::max(look, 1.5f * size + 2.5f);
  return look;
}

ColumnHold ColumnHoldFor(const Vector3& t, float ownSpeed2, float aheadSpeed, float size) {
  ColumnHold hold;
  if (ownSpeed2 < 4.0f || aheadSpeed < 1.0f) {
    hold.hold = t.z < 0.0f;
    hold.backOff = hold.hold && -t.z > size;
  } else {
    // A point behind always holds here, since |x| >= z for negative z.
    hold.hold = hold.backOff = std::fabs(t.x) >= t.z || t.z < size;
  }
  return hold;
}

float ColumnSpeedBound(const ColumnSpeedInput& in) {
  const float w = in.maxSpeed / 3.6f;
  const float s = std::max(in.spacing, 0.001f);
  // Zero at the desired gap: 8 m for 10 m/s and s = 5; 20.5 m reaches the cap of 1.
  const float k1 =
      std::clamp((in.distanceAhead - (0.5f * std::fabs(in.aheadForwardSpeed) + 0.6f * s)) * 0.4f / s, -0.3f, 1.0f);
  float u = std::max(0.1f * w, in.aheadApproach + k1 * w);
  if (in.hasBehind) {
    const float s2 = std::max(in.spacingBehind, 0.001f);
    const float k2 = std::clamp(
        (in.distanceBehind - 2.0f * (0.5f * std::fabs(in.ownForwardSpeed) + 0.6f * s2)) * 0.1f / s2, -1.0f, 1.0f);
    // A lagging follower can only lower the bound, never below a tenth of top speed.
    u = std::min(u, std::max(0.1f * w, in.behindApproach - k2 * w));
  }
  return u;
}

float OutOfFormationRadius(float formationX, float formationZ, float factor) {
  // The factor applies after the clamp, so results may leave 150 to 500.
  return std::clamp(12.0f * std::max(formationX, formationZ), 150.0f, 500.0f) * factor;
}
