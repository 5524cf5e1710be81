#pragma once

// Two small helpers of the ground-vehicle code kept with the world runtime: the box centres of
// a vehicle's four-part contact record and the range test a car's step makes on one value of
// its visual state. The vehicle code owns what the parts and the value mean.

#include "core/math/vector3.hpp"

// Four axis-aligned boxes in a fixed order, each its minimum then its maximum corner.
struct ContactRecord {
  struct Box {
    Vector3 min{0.0f, 0.0f, 0.0f};
    Vector3 max{0.0f, 0.0f, 0.0f};
  };
  Box parts[4];

  // The centre of part 0 (the vehicle code's own formula) and of parts 1..3.
  Vector3& FirstPartCentre(Vector3& out) const { return PartCentre(0, out); }
  Vector3& SecondPartCentre(Vector3& out) const { return PartCentre(1, out); }
  Vector3& ThirdPartCentre(Vector3& out) const { return PartCentre(2, out); }
  Vector3& FourthPartCentre(Vector3& out) const { return PartCentre(3, out); }

private:
  Vector3& PartCentre(int i, Vector3& out) const {
    const Box& b = parts[i];
    out = Vector3((b.min.x + b.max.x) * 0.5f, (b.min.y + b.max.y) * 0.5f, (b.min.z + b.max.z) * 0.5f);
    return out;
  }
};

// The car's test: true when the value is at least 1 and below 4 (NaN is not).
inline bool IsCarStateValueInRange(float value) { return value >= 1.0f && value < 4.0f; }
