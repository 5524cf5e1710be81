#pragma once

// Small geometric helpers of the object and landscape queries: the time two moving objects
// come closest and the part of a face selection inside a box. The closest point of a segment
// (ClosestPointOnSegment) is the convex sweep's, in model/geometry/convex_sweep.hpp.

#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"

class AnimationContext;
class IndexSelection;
class Shape;

// An axis-aligned box.
struct GeometryBox {
  Vector3 min, max;
};

// The time at which objects at p1 and p2 moving with v1 and v2 come closest (0 when they move
// alike); the caller clamps it to its look-ahead.
float ClosestApproachTime(const Vector3& p1, const Vector3& p2, const Vector3& v1, const Vector3& v2);

// Clips every face of the selection (vertex positions from the animation when it has its own,
// else the level's, placed by the transform; at most the first 32 vertices of a face) to the
// query box and gives the box of what remains. False when the selection has no faces, its first
// face's normal has no length, no face keeps 3 vertices, or the result is flat on some axis.
bool ClipSelectionToBox(GeometryBox& out, const Matrix4P& transform, const AnimationContext& animation,
                        const Shape& level, const IndexSelection& faces, const GeometryBox& query);
