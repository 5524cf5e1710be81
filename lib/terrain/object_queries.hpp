#pragma once

// The geometric tests and the records of the landscape's object queries over the grid
// (terrain/landscape_object_queries.cpp): a moving object's first collision, free space around
// a box, vehicles on a collision course, lines of sight through the objects of a cell and the
// objects containing a point.

#include "core/containers/auto_array.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"
#include "entity/object.hpp"

// Whether the sphere touches the axis-aligned box: the squared distance from the point to the
// box (per axis the excess of |point - centre| over the half size, 0 inside) is at most r^2.
bool SphereTouchesBox(const Vector3& point, const Vector3& boxMax, const Vector3& boxMin, float radius);
// Separating-axis test of the segment against the box: the three box axes and the cross
// products of the segment's direction with them.
bool SegmentIntersectsBox(const Vector3& boxMin, const Vector3& boxMax, const Vector3& start, const Vector3& end);
// (dY/dx, dY/dz) of a plane with the normal: (-nx / ny, -nz / ny); both 0 when |ny| <= 0.01.
void GradientFromNormal(const Vector3& normal, float& dX, float& dZ);

// A moving object for FindFirstObjectCollision: the object at the frame (its position is where
// the move starts) moved by the offset; static objects are passed over on request.
struct MovingObjectQuery {
  Object* object = nullptr;
  Matrix4P frame;
  Vector3 offset;
  bool ignoreStatic = false;
};

// One vehicle on a collision course: where it will be at the time of closest approach, that
// time, the distance left between the two hulls and its offset along the asking vehicle's
// sideways axis.
struct PredictedCollision {
  Object* object = nullptr;
  Vector3 position;
  float time = 0.0f;
  float distance = 0.0f;
  float lateral = 0.0f;
};

// A line of sight through the objects of a cell: two objects passed over, the segment from
// origin to end with its unit direction and length, and the radius of the ray.
struct VisibilityRay {
  const Object* ignore1 = nullptr;
  const Object* ignore2 = nullptr;
  Vector3 origin;
  Vector3 end;
  Vector3 direction;
  float length = 0.0f;
  float radius = 0.0f;
};

// The level kinds CollectObjectsContainingPoint tests (those of Object::IsPointInside).
enum ContainingLevel { kContainingView = 0, kContainingFire = 1, kContainingGeometry = 2 };
