#pragma once

// The records of the line tests against objects (Object::IntersectLine): one CollisionHit per
// convex component a segment crosses, appended to a CollisionBuffer the caller owns, sorts and
// filters; and the clip of a segment by one convex component that every segment query of
// objects uses.
//
// Main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/plane.hpp"
#include "core/math/vector3.hpp"
#include "entity/object.hpp"
#include "render_base/texture.hpp"

class ConvexComponent;
class SurfaceInfo;

struct CollisionHit {
  Ref<Texture> texture;          // surface texture of the component hit
  SurfaceInfo* surface = nullptr;  // its surface properties (the component's)
  Vector3 position;              // world point where the segment enters the component
  Vector3 direction;             // world vector from the entry to the exit point
  Vector3 normal;                // world normal of the entry face, out of the component
  int32_t depth = 0;             // proxy depth: 0 for the object tested
  Ref<Object> object;            // the object whose component was hit
  Ref<Object> parentObject;      // for a hit on a proxy: the object that shows it
  float under = 0.0f;            // fraction (0..1) of the segment at the entry
  int32_t component = -1;        // the component's index in its level
  bool entered = false;          // the segment started outside (its entry was clipped)
  bool exited = false;           // the segment ended outside (its exit was clipped)
  int32_t level = -1;            // the level tested
};

class CollisionBuffer : public AutoArray<CollisionHit> {};

// The part of the segment from + t (to - from), t in [tIn, tOut] of 0..1, inside a component
// whose face planes (n, d) hold its inside where n.p + d >= 0, each plane moved out by `grow`
// (a thick segment's radius, model units). Faces are clipped in order: a face with both ends
// outside misses, one with both inside passes, one almost parallel to what is left of the
// segment (|n.(enter - exit)| < 1e-6) is skipped; else the crossing replaces the end outside.
// `entryFace` is the face that clipped the entry (-1 when the segment starts inside).
struct SegmentClip {
  float tIn = 0.0f;
  float tOut = 1.0f;
  int entryFace = -1;
  bool entered = false;
  bool exited = false;
};
bool ClipSegmentByComponent(const ConvexComponent& component, const AutoArray<Plane>& planes, const Vector3& from,
                            const Vector3& to, SegmentClip& clip, float grow = 0.0f);
