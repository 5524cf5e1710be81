#pragma once

// Small helpers of the vehicles: whether the ground around a point lets a crew be put out, and
// the drag of a parachute's canopy.

#include "core/math/matrix3.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"

class Entity;
class Landscape;
class ObjectVisualState;
struct TurretContext;
class Transport;
class Turret;
struct TurretVisualState;

// The boxes of a vehicle's two tracks in its track-mark record (model space; minimum and
// maximum corner each). The middle between the tracks is the mean of the two centres.
struct TrackMarks {
  Vector3 boxMin[2];
  Vector3 boxMax[2];
  // The centre of the second track's box, written to out and returned.
  Vector3& SecondBoxCentre(Vector3& out) const {
    out = (boxMin[1] + boxMax[1]) * 0.5f;
    return out;
  }
};

// Whether the terrain cells whose centres lie within r of p in x and in z are all safe ground:
// false as soon as such a cell's geography has bits 0-1 at 2 or 3 (deep water), or bit 2
// without bit 3. A centre exactly r away counts.
bool IsGroundSafeAround(const Landscape& landscape, const Vector3& p, float r);

// The drag of a canopy moving at v relative to the air (model space) with opening f (0 closed,
// 1 fully open; limited to 0..1): 5 % of the full drag when closed, all of it when open.
Vector3 ParachuteDragForce(const Vector3& v, float f);

// Whether this machine's link to its session is lost for now (the network manager's status):
// vehicles fire nothing then.
bool SessionLinkLost();

// A turret's state in the vehicle's current visual state and the orientation it is mounted on
// (the parent turret's body, else the hull's).
struct TurretMount {
  const TurretVisualState* state = nullptr;
  Matrix3 mounting;
};
// False for no turret, one the vehicle does not carry, or a state that lacks it.
bool FindTurretMount(const Transport& vehicle, const Turret* turret, TurretMount& out);

// The frame of the position's turret in the vehicle, in a visual state: its gun bone as the
// model poses it (Transport::ProxyBoneTransform; the identity for the seat without a turret or
// a model without that bone).
Matrix4P TurretGunFrame(const Transport& vehicle, const ObjectVisualState& state, const TurretContext& context);
