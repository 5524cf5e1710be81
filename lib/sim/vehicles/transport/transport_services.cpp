// Services every kind of transport shares: the hull's drag and reaching a seat's get-in point.

#include <algorithm>
#include <cmath>

#include "sim/vehicles/transport/transport.hpp"

namespace {

// Zero gives 0, so the constant terms in HullDrag vanish at rest; NaN gives 0 too, as both
// comparisons fail.
float SignOf(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }

// The nearest placement of the list (the fallback point for an empty one) against the person.
bool ReachPoints(const Transport& vehicle, const GetInPoints& points, const Entity& person, float maxDist2,
                 float* outDist2, bool facing) {
  Matrix4P best = vehicle.FirstGetInPlacement(points);
  float bestDist2 = (best.Position() - person.Position()).SquareSize();
  // Point 0 is already held in best, so the search starts at 1. The strict comparison below lets
  // the earlier of two equally near points win.
  for (size_t i = 1; i < points.size(); i++) {
    const Matrix4P placement = vehicle.GetInPlacement(points[i]);
    const float dist2 = (placement.Position() - person.Position()).SquareSize();
    if (dist2 < bestDist2) {
      best = placement;
      bestDist2 = dist2;
    }
  }
  // Written before either test, so the caller learns the distance even when the answer is no.
  if (outDist2) *outDist2 = bestDist2;
  if (bestDist2 > maxDist2) return false;
  // 0.7071 is the cosine of 45 degrees: with unit directions, the person may look at most 45
  // degrees away from the placement's direction.
  return !facing || person.Transform().Direction().DotProduct(best.Direction()) >= 0.70710677f;
}

}  // namespace

bool Transport::CanReachDriver(const Entity& person, float maxDist2, float* outDist2, bool facing) const {
  const GetInPoints none;
  return ReachPoints(*this, transportType_ ? transportType_->driverGetInPoints : none, person, maxDist2, outDist2,
                     facing);
}

bool Transport::CanReachTurret(const Turret* turret, const Entity& person, float maxDist2, float* outDist2,
                               bool facing) const {
  // Without a turret outDist2 is left untouched.
  if (!turret) return false;
  const GetInPoints none;
  return ReachPoints(*this, turret->GetType() ? turret->GetType()->gunnerGetInPoints : none, person, maxDist2,
                     outDist2, facing);
}

bool Transport::CanReachCargo(int seat, const Entity& person, float maxDist2, float* outDist2, bool facing) const {
  if (seat < 0 || seat >= CargoSeatCount()) return false;
  // Seats past the type's lists use its last one.
  const GetInPoints none;
  const std::vector<GetInPoints>* lists = transportType_ ? &transportType_->cargoGetInPoints : nullptr;
  // With three lists, seat 5 takes list 2. The empty test must come first, since size() - 1 would
  // wrap around on an empty list.
  const GetInPoints& points = !lists || lists->empty() ? none : (*lists)[std::min<size_t>(seat, lists->size() - 1)];
  return ReachPoints(*this, points, person, maxDist2, outDist2, facing);
}

// The result points along the velocity, with a quadratic, a linear and a constant part on each
// axis. For a mass of 1700 and z = 10 it is 900 + 1100 + 10 = 2010.
Vector3 Transport::HullDrag(const Vector3& velocity) const {
  const float x = velocity[0], y = velocity[1], z = velocity[2];
  const float scale = GetMass() * (1.0f / 1700.0f);
  return Vector3(10.0f * (x * std::fabs(x) + SignOf(x)) + 20.0f * x,
                 7.0f * y * std::fabs(y) + 20.0f * y + 10.0f * SignOf(y),
                 9.0f * z * std::fabs(z) + 110.0f * z + 10.0f * SignOf(z)) *
         scale;
}
