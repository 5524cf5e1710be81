/*
 * Finds a model point by name; once the shape is known to exist, any failed step yields its
 * bounding centre.
 */
#include "sim/soldier/pose/shape_named_point.hpp"

#include "model/lod_shape.hpp"
#include "model/shape.hpp"

Vector3 ShapeNamedPoint(const RStringCT& name, const Vector3* defaultPoint, const LODShape* shape) {
  // Precedes the null check, so the default needs no shape.
  if (name.IsEmpty() && defaultPoint) return *defaultPoint;
  if (!shape) return Vector3();
  const Vector3 centre = shape->BoundingCenter();
  if (name.IsEmpty()) return centre;
  const int index = shape->FindMemoryLevel();
  if (index < 0) return centre;
  const ShapeUsed used = shape->LevelLocked(index);
  const Shape* level = used.GetShape();
  if (!level || !level->GetData()) return centre;
  const int point = level->PointIndex(name.CStr());
  // With 5 vertices, indices 0 to 4 are read; -1 or 5 gives the centre.
  return point >= 0 && point < level->NVertices() ? level->Pos(point) : centre;
}
