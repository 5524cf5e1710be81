#pragma once

// A named memory point of a model: where effects attached to an object (destruction lights,
// particle sources) stand in its model space.

#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"

class LODShape;

// The point `name` of the shape's memory level; the shape's centre when the shape has no memory
// level or no such point. An empty name gives `defaultPoint` when one is given, else the centre;
// no shape gives the zero vector (or `defaultPoint` for an empty name).
Vector3 ShapeNamedPoint(const RStringCT& name, const Vector3* defaultPoint, const LODShape* shape);
