// Point and rectangle tests of an object's geometry levels.

#include <algorithm>

#include "entity/object.hpp"
#include "entity/placement/placement_geometry.hpp"
#include "model/animation_context.hpp"

// Answers two questions about a placed object: whether a world point lies in one of its convex
// components, and whether a roadway face covers part of a world x, z rectangle. The point test
// poses the chosen level, moves the point into model space and undoes the pose before returning.
// The rectangle test moves each face to world space and clips it there, ignoring height. Both give
// false when the model or the wanted level is absent.
bool Object::IsPointInside(const Vector3& point, int geometryKind) const {
  LODShape* shape = GetShape();
  if (!shape) return false;
  const int index = geometryKind == 0 || geometryKind == 3 ? shape->FindViewGeometryLevel()
                    : geometryKind == 1                    ? shape->FindFireGeometryLevel()
                                                           : shape->FindGeometryLevel();
  if (index < 0) return false;
  ShapeUsed used = shape->LevelLocked(index);
  Shape* level = used.GetShape();
  ConvexComponents* components = shape->GetConvexComponents(index);
  if (!level || !components || components->Size() == 0) return false;
  if ((GetDestructionKind() == DestructTree || GetDestructionKind() == DestructTent) && IsDestroyed()) return false;
  if (level->FacePlanes().Size() != level->NFaces()) level->RecalculatePlanes();
  // The level as the current state poses it; components the pose hides take no part.
  Object* self = const_cast<Object*>(this);
  AnimationContext animation(GetVisualState(), Transform());
  // Animate and the Deanimate at the end form a pair, so the early returns all stand before this
  // step; a return placed in between would skip the Deanimate.
  self->Animate(animation, index, false, self, 0.0f);
  const AutoArray<Plane>& planes = animation.Planes(*level);
  const bool hidable = animation.ComponentsValid() && animation.Components().Size() == components->Size();
  Matrix4P inverse;
  inverse.SetInvertScaled(Transform());
  const Vector3 local = inverse.TransformPoint(point);
  bool inside = false;
  for (int i = 0; i < components->Size() && !inside; i++) {
    if (hidable && !animation.Components()[i].enabled) continue;
    inside = planes.Size() == level->NFaces() && (*components)[i]->IsInside(planes, local);
  }
  self->Deanimate(index, false);
  return inside;
}

bool Object::RoadwayOverlapsRect(float xMin, float xMax, float zMin, float zMax) const {
  LODShape* shape = GetShape();
  if (!shape || shape->FindRoadwayLevel() < 0) return false;
  ShapeUsed used = shape->LevelLocked(shape->FindRoadwayLevel());
  const Shape* level = used.GetShape();
  if (!level || !level->GetFaces() || !level->GetData()) return false;
  const FaceData& faces = *level->GetFaces();
  const Matrix4P& t = Transform();
  for (int offset = 0; offset < faces.Bytes(); offset = faces.Next(offset)) {
    const int n = faces.VertexCount(offset);
    if (n < 3) continue;
    ClipPolygon polygon;
    Vector3 lo(1e10f, 1e10f, 1e10f), hi(-1e10f, -1e10f, -1e10f);
    for (int i = 0; i < n && i < ClipPolygon::kMax; i++) {
      const Vector3 w = t.TransformPoint(level->Pos(faces.Vertex(offset, i)));
      polygon.Add(w);
      lo = Vector3(std::min(lo.x, w.x), 0.0f, std::min(lo.z, w.z));
      hi = Vector3(std::max(hi.x, w.x), 0.0f, std::max(hi.z, w.z));
    }
    // The bounds can only reject: a diagonal face may have bounds that cross the rectangle and
    // still miss it, which the clipping below settles.
    if (hi.x < xMin || lo.x > xMax || hi.z < zMin || lo.z > zMax) continue;
    ClipPolygon a, b;
    // Each call keeps one side: with xMin 10 and xMax 20 the first two keep x - 10 >= 0 and 20 - x
    // >= 0. The buffers a and b alternate because the clipper empties its output before it reads
    // its input.
    ClipPolygonByPlane(polygon, Vector3(1.0f, 0.0f, 0.0f), -xMin, a);
    ClipPolygonByPlane(a, Vector3(-1.0f, 0.0f, 0.0f), xMax, b);
    ClipPolygonByPlane(b, Vector3(0.0f, 0.0f, 1.0f), -zMin, a);
    ClipPolygonByPlane(a, Vector3(0.0f, 0.0f, -1.0f), zMax, b);
    if (b.n > 2) return true;
  }
  return false;
}
