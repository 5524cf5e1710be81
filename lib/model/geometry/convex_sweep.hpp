#pragma once

// Sweeps and contacts between two convex components (A and B) of two objects' geometry levels:
// how far B can move along a direction before it touches A, and the contact points, normals
// and depths of two components that overlap.
//
// Face planes point into their component (inside: n . p + d >= 0). Faces are read as
// polygons of at most 32 vertices (longer ones are cut at 32). Points closer than 1e-4 count as
// one; contacts of 0.001 or less are dropped. Nothing is allocated on the heap unless the
// point lists pass 256 points or a clipped polygon passes 40 vertices.
//
// Main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/plane.hpp"
#include "core/math/vector3.hpp"

class AnimationContext;
class ConvexComponent;
class Shape;
class SurfaceInfo;

struct ContactRecord {
  int32_t object = 0;
  int32_t flags = 0;
  Vector3 position;
  Vector3 direction;  // unit normal (the caller later scales it by the depth)
  Vector3 normalSum;  // the unnormalised sum of the intersection polygons' normals
  int32_t user = 0;
  Ref<SurfaceInfo> surface;
  int32_t reserved0 = 0;
  float depth = 0.0f;
  int32_t pairIndex = -1;
  int32_t reserved1 = 0;
  int32_t otherIndex = -1;
  uint8_t flagA = 0;
  uint8_t flagB = 0;
};

// One polygon of positions: its first n entries of v. Faces are read with at most kMax
// vertices, but every clip may add one, so a clipped polygon may grow past kMax; the storage
// then moves to the heap and no vertex is ever dropped.
struct ClipPolygon {
  static constexpr int kMax = 32;
  int n = 0;
  AutoArray<Vector3, MemAllocLocal<Vector3, kMax + 8>> v;
  void Add(const Vector3& p) {
    if (n < v.Size()) {
      v[n] = p;
    } else {
      v.Add(p);
    }
    n++;
  }
};

// Keeps the part where n . p + d >= 0. False when no vertex lay outside (out is then not
// filled); true otherwise, out emptied below 3 vertices (and for an input below 3).
bool PolygonClip(const ClipPolygon& in, ClipPolygon& out, const Plane& plane);
// Adds the fan normal sum of (p_i - p_0) x (p_(i+1) - p_0) to sum.
void PolygonNormal(const ClipPolygon& poly, Vector3& sum);

// The motion fraction t (in: the largest accepted, out: the contact's) at which B, moved by
// t d in its own space, touches A (toB maps A's space into B's); normal is set to zero first and
// then to the contact normal (in B's space, from B towards A). 0 when no contact within t, else
// how the normal was chosen: 1 a face of A separates, 2 a face of B separates, 3 the mean of A's
// contact faces.
int ComponentSweep(float& t, Vector3& normal, const AnimationContext* contextA, const AnimationContext* contextB,
                   Shape& levelA, Shape& levelB, const ConvexComponent& a, const ConvexComponent& b,
                   const Matrix4P& toB, const Vector3& d);
// Appends the contacts of two overlapping components (positions and normals in A's space; toB
// maps A into B, toA maps B into A). True when they intersect.
bool ComponentContacts(const Matrix4P& toB, AutoArray<ContactRecord>& contacts, SurfaceInfo* surface,
                       const AnimationContext* contextA, const AnimationContext* contextB, Shape& levelA,
                       Shape& levelB, const ConvexComponent& a, const ConvexComponent& b, const Matrix4P& toA,
                       int user);
// The same with one contact per intersection normal.
bool ComponentContactsByNormal(const Matrix4P& toB, AutoArray<ContactRecord>& contacts, SurfaceInfo* surface,
                               const AnimationContext* contextA, const AnimationContext* contextB, Shape& levelA,
                               Shape& levelB, const ConvexComponent& a, const ConvexComponent& b,
                               const Matrix4P& toA, int user);

// The box grown by the motion (a negative component lowers the minimum, a positive one raises
// the maximum).
void SweptBox(const Vector3& min, const Vector3& max, const Vector3& d, Vector3& outMin, Vector3& outMax);
// The point of segment a-b closest to p (a for a segment of zero length).
void ClosestPointOnSegment(const Vector3& a, const Vector3& p, const Vector3& b, Vector3& out);
