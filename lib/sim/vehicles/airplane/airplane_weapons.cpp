// The aeroplane's weapons and crew: the fixed gun's movement, the rocket and countermeasure
// launch points, the aim quality of guided missiles, the target cost and how the crew leaves.

#include <algorithm>
#include <cmath>

#include "core/math/math_utils.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"

// The limits are squared speeds: 2 m/s in general, 0.5 m/s while a player has the engine running.
// With neither land nor object contact nobody gets out.
bool Airplane::CanGetOut() const {
  if (!GetLandContact() && !GetObjectContact()) return false;
  const float speed2 = Speed().SquareSize();
  if (speed2 > 4.0f) return false;
  if (driverIsPlayer && IsEngineOn() && speed2 > 0.25f) return false;
  return true;
}

void Airplane::UpdateGunAim(float dt) {
  const AirplaneType* type = PlaneType();
  if (!type) return;
  // The speed chases 8 times the remaining angle but changes by at most 10 * dt per step, so the
  // gun gathers way and slows smoothly; at dt 0.05 that is 0.5.
  gunElevationSpeed += std::clamp((gunElevationWanted - gunElevation) * 8.0f - gunElevationSpeed, -10.0f * dt, 10.0f * dt);
  gunElevationSpeed = std::clamp(gunElevationSpeed, -5.0f, 5.0f);
  gunElevation = std::clamp(gunElevation + gunElevationSpeed * dt, type->minGunElev, type->maxGunElev);
  gunTurnSpeed += std::clamp(AngleDifference(gunTurnWanted, gunTurn) * 6.0f - gunTurnSpeed, -10.0f * dt, 10.0f * dt);
  gunTurnSpeed = std::clamp(gunTurnSpeed, -5.0f, 5.0f);
  gunTurn = std::clamp(AngleDifference(gunTurn + gunTurnSpeed * dt, 0.0f), type->minGunTurn, type->maxGunTurn);
}

float AirplaneAuto::GuidedMissileQuality(const Vector3& p, float f) {
  // The target must be over 100 m ahead and within 45 degrees on both axes. The negated comparison
  // also turns away a NaN.
  if (!(p.z > 100.0f) || std::fabs(p.x) > p.z || std::fabs(p.y) > p.z) return 0.0f;
  // The worse axis decides: x 50 at z 200 gives 0.875 times f. Results under 0.5 count as no aim.
  const float q = std::clamp(std::min(1.0f - std::fabs(p.x) * 0.5f / p.z, 1.0f - std::fabs(p.y) * 0.5f / p.z), 0.0f,
                             1.0f) * f;
  return q < 0.5f ? 0.0f : q;
}

float AirplaneAuto::TargetAimCost(const Vector3& target, bool selected) const {
  const EntityVisualState& s = CurrentState();
  const Vector3 to = target - s.Position();
  const float d = to.Size();
  const Vector3& forward = s.Orientation().Direction();
  const float c = d > 0.0f && forward.SquareSize() > 0.0f ? to.DotProduct(forward) / (d * forward.Size()) : 0.0f;
  // Cheapest at 1000 m, and nearness costs more than distance: 500 m adds 15, 3000 m adds 20.
  float cost = std::clamp(d > 1000.0f ? (d - 1000.0f) * 0.01f : (1000.0f - d) * 0.03f, 0.0f, 30.0f);
  // Up to 15 more for being off the nose; abeam and behind cost the same.
  cost += (1.0f - std::max(c, 0.0f)) * 15.0f;
  return selected ? cost : cost + 0.25f;
}

bool AirplaneAuto::EjectsCrew(Vector3& ejectVelocity) const {
  const AirplaneType* type = PlaneType();
  const Vector3 eject = type ? Vector3(type->ejectSpeed[0], type->ejectSpeed[1], type->ejectSpeed[2]) : Vector3(0, 0, 0);
  const Vector3 p = CurrentState().Position();
  const float ground = TheLandscape ? TheLandscape->SurfaceYAboveSea(p.x, p.z) : 0.0f;
  // A weak ejection, 2 m/s or less, is refused up to 30 m above the surface. On refusal
  // ejectVelocity is left untouched.
  if (CanGetOut() || (eject.SquareSize() <= 4.0f && p.y - ground <= 30.0f)) return false;
  ejectVelocity = CurrentState().Orientation() * eject;
  return true;
}
