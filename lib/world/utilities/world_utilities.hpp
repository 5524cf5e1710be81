#pragma once

// Small functions of the world's frame step, camera, sound and save code: camera-type mapping,
// range searches over an entity list, interval records, the geometry of a fast shot's shock
// cone, descending sort keys, the sanity of an orientation, attachment chains and the living
// players of a side.
//
// Main thread only.

#include <cmath>

#include "core/containers/auto_array.hpp"
#include "core/containers/object_id.hpp"
#include "core/containers/ref_array.hpp"
#include "core/math/matrix3.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"

class AICenter;
class Entity;
class EntityList;
class Object;

namespace world_utils {

// The camera view types the mapping knows.
constexpr int kCameraInternal = 0;
constexpr int kCameraGunner = 1;

// The gunner view becomes the internal view (after getting in or out); any other type is
// returned as it is.
int CameraTypeNoGunner(int cameraType);

// The first entity of the members [from, to) of the list whose object id is `id`, through
// `out`; false (out untouched) when there is none.
bool FindEntityById(const EntityList& list, int from, int to, ObjectId id, Entity*& out);

// Every object of the members [from, to) takes its current transform again
// (Object::InitState, without re-initialising its animation sources).
void ReinitializeRange(const EntityList& list, int from, int to);

// A time interval with a value and a tag.
struct IntervalRecord {
  float start = 0.0f;
  float end = 0.0f;
  float value = 0.0f;
  int tag = 0;
};
// Records beyond this many are not appended.
constexpr int kMaxIntervalRecords = 9;
// Appends {start, end, value, tag} when start < end and the list has room (at most 8 records
// before); whether it was appended.
bool AppendInterval(AutoArray<IntervalRecord>& list, float start, float end, float value, int tag);

// Appends to `out`, in list order, every member of [from, to) near the point
// (Entity::IsNearPoint); the whole range is visited.
void CollectNearPoint(const EntityList& list, int from, int to, const Vector3& point, float radius,
                      RefArray<Entity>& out);

// The distance from p to the infinite line a + t * d; from p to a when d has zero length.
float DistanceToLine(const Vector3& p, const Vector3& a, const Vector3& d);

// The speed of sound the shock cone is measured by, m/s.
constexpr float kSpeedOfSound = 330.0f;
// Whether the shock cone of a shot at `position` flying with `velocity` has yet to pass the
// camera: true while the camera lies ahead of the shot (along its flight), or behind it but
// outside the cone (the Mach number above the ratio of the distance behind to the distance
// across). False once the camera lies inside the cone, where the crack is heard. A shot with
// no velocity makes no cone: true.
bool ShotCrackTest(const Vector3& position, const Vector3& velocity, const Vector3& camera);
// Whether the camera lies more than 0.5 m ahead along the forward axis of the object's own
// frame (its inverse transform).
bool ShotAheadOfCamera(const Object& shot, const Vector3& camera);

// Qsort-style comparison of two records by one float member, larger first (ties compare 0).
template <class T, float T::*Member>
int CompareDescending(const T* a, const T* b) {
  const float x = a->*Member, y = b->*Member;
  if (x > y) return -1;
  if (x < y) return 1;
  return 0;
}

// Leaves an orientation whose columns all have squared lengths within 0.1 of 1 as it is; one
// with a column of squared length below 0.1 becomes the identity; any other is made
// orthonormal again from its direction and up columns.
void SanitizeOrientation(Matrix3& orientation);

// Whether `object` is `start` or one of the objects it is attached to, up the chain.
bool InAttachmentChain(const Object* start, const Object* object);
// The object at the end of the chain of objects `start` is attached to (start itself when it
// is attached to none; a looping chain is cut).
Object* AttachmentRoot(Object* start);

// Whether a unit of one of the centre's groups is a player that is not dead.
bool SideHasLivingPlayer(const AICenter& center);

// The texture name, or empty for a procedural texture (a name starting with "#").
RStringCT FilterTextureName(const RStringCT& name);

}  // namespace world_utils
