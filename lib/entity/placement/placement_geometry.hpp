#pragma once

// Small polygon and box functions of the placement and contact code.

#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"
#include "model/geometry/convex_sweep.hpp"

struct ContactPoint;

// Transforms the 8 corners of the local box and bounds them; false when those bounds miss the
// world box, else true with (when asked) the intersection of the two boxes.
bool TransformedBoxOverlap(const Vector3& localMin, const Vector3& localMax, const Matrix4P& transform,
                           const Vector3& worldMin, const Vector3& worldMax, Vector3* outMin = nullptr,
                           Vector3* outMax = nullptr);
// Keeps the part of the polygon where normal . v + offset >= 0, inserting the crossing point
// of every edge that changes side. An input below 3 vertices gives an empty result, and so does
// an output below 3. True when any vertex was cut away.
bool ClipPolygonByPlane(const ClipPolygon& in, const Vector3& normal, float offset, ClipPolygon& out);
// Adds the polygon's area normal (the fan's cross products, unnormalised) to sum.
void PolygonNormalSum(const ClipPolygon& polygon, Vector3& sum);
// The mean position of the contact points [first, end); zero for an empty range.
Vector3 ContactAverage(const ContactPoint* points, int first, int end);

class Object;
// The class of an object for the landscape loader: 4 road, 16 "house", 8 "forest", 3 any other
// model class, 0 none (and for "road", logged as a late road detection, and the bushes and
// trees).
int ObjectGridKind(const Object& object);
