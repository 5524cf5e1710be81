// Services every kind of transport shares: the hull's drag.

#include <cmath>

#include "vehicles/transport.hpp"

namespace {

// Zero gives 0, so a hull at rest gets no constant drag term.
float SignOf(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }

}  // namespace

// The result points along the velocity, not against it. At mass 1700 and z = 10 the z part is 900
// + 1100 + 10 = 2010.
Vector3 Transport::HullDrag(const Vector3& velocity) const {
  const float x = velocity[0], y = velocity[1], z = velocity[2];
  const float scale = GetMass() * (1.0f / 1700.0f);
  return Vector3(10.0f * (x * std::fabs(x) + SignOf(x)) + 20.0f * x,
                 7.0f * y * std::fabs(y) + 20.0f * y + 10.0f * SignOf(y),
                 9.0f * z * std::fabs(z) + 110.0f * z + 10.0f * SignOf(z)) *
         scale;
}
