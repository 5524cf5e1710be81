#include "terrain/landscape_filters.hpp"

#include <algorithm>
#include <cstdio>

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/convex_component.hpp"
#include "entity/entity_filters.hpp"
#include "terrain/landscape.hpp"

namespace {

// The geometry level of a kind: 0 view, 1 fire, else collision; -1 for kind 4 or a missing one.
int LevelOfKind(const LODShape& shape, int kind) {
  switch (kind) {
    case 0:
      return shape.FindViewGeometryLevel();
    case 1:
      return shape.FindFireGeometryLevel();
    case 4:
      return -1;
    default:
      return shape.FindGeometryLevel();
  }
}

bool SkippedKind(const Object& o) {
  if (o.GetKind() == KindTemporary || o.GetKind() == KindTemporaryEntity) return true;
  return o.GetKind() == KindRoad && (!o.GetShape() || o.GetShape()->FindGeometryLevel() < 0);
}

// Appends the hits of the segment from-to with the convex components of a level of the object.
int IntersectSegment(Object& object, int levelIndex, const Vector3& from, const Vector3& to,
                     AutoArray<CollisionContact>& hits) {
  LODShape* shape = object.GetShape();
  ShapeUsed used = shape->LevelLocked(levelIndex);
  Shape* level = used.GetShape();
  ConvexComponents* components = shape->GetConvexComponents(levelIndex);
  if (!level || !components || !level->GetData()) return 0;
  if (level->FacePlanes().Size() != level->NFaces()) level->RecalculatePlanes();
  components->Update(*level);
  Matrix4P inverse;
  inverse.SetInvertScaled(object.Transform());
  const Vector3 a = inverse.TransformPoint(from), b = inverse.TransformPoint(to);
  int found = 0;
  for (int c = 0; c < components->Size(); c++) {
    const ConvexComponent& component = *(*components)[c];
    float tMin = 0.0f, tMax = 1.0f;
    Vector3 normal(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < component.NFaces() && tMin <= tMax; i++) {
      const Plane& plane = component.GetPlane(level->FacePlanes(), i);
      const float before = tMin;
      plane.ClipSegment(a, b, 0.0f, tMin, tMax);
      // The plane that raised the entry is the face the segment enters through (its normal
      // points inwards).
      if (tMin > before) normal = -plane.normal;
    }
    if (component.NFaces() == 0 || tMin > tMax) continue;
    CollisionContact& hit = hits.Append();
    hit = CollisionContact();
    hit.object = &object;
    hit.position = object.Transform().TransformPoint(a + (b - a) * tMin);
    hit.direction = object.Transform().Rotate(normal).Normalized();
    hit.under = tMin;
    hit.surface = component.GetSurfaceInfo();
    hit.component = c;
    found++;
  }
  return found;
}

}  // namespace

bool RayHitFilter(LandRayQuery& query, Object* object) {
  if (!object || object == query.self || !object->GetShape() || SkippedKind(*object)) return false;
  if (query.ignoreStatic && object->IsStatic()) return false;
  if (!object->IsObstacle() || object->IsLightweight()) return false;
  const int level = object->GetShape()->FindGeometryLevel();
  if (level < 0) return false;
  IntersectSegment(*object, level, query.from, query.to, query.hits);
  return true;
}

bool SegmentHitFilter(LandSegmentQuery& query, Object* object) {
  if (!object || object == query.ignore1 || object == query.ignore2) return false;
  if (query.accept && !query.accept(*object)) return false;
  if (!object->GetShape() || SkippedKind(*object)) return false;
  // Neither ignored object, nor what rides on one of them or carries it.
  if (!FilterIgnoreTwo(query.ignore1, query.ignore2)(*object)) return false;
  // Taking part in a kind: blocking view or fire, being an obstacle for collisions; kind 4
  // never.
  auto takesPart = [&](int kind) {
    if (LevelOfKind(*object->GetShape(), kind) < 0) return false;
    switch (kind) {
      case 0:
        return object->BlocksView();
      case 1:
        return object->BlocksFire();
      default:
        return object->IsObstacle();
    }
  };
  const bool first = takesPart(query.kind);
  const bool second = !first && takesPart(query.secondKind);
  if (!first && !second) return false;
  // The object's bounding sphere against the segment widened by the query's radius.
  const Vector3 seg = query.to - query.from;
  const float len2 = seg.SquareSize();
  const float t = len2 > 0.0f ? std::clamp((object->Position() - query.from).DotProduct(seg) / len2, 0.0f, 1.0f) : 0.0f;
  const float reach = object->GetRadius() + query.radius;
  if ((query.from + seg * t - object->Position()).SquareSize() > reach * reach) return false;
  const int begin = query.hits.Size();
  IntersectSegment(*object, LevelOfKind(*object->GetShape(), first ? query.kind : query.secondKind), query.from,
                   query.to, query.hits);
  if (second) {
    for (int i = begin; i < query.hits.Size(); i++) {
      query.hits[i].object = nullptr;
      query.hits[i].component = -1;
      query.hits[i].otherComponent = -1;
    }
  }
  return true;
}

bool IsObjectCellLoaded(const Landscape& landscape, ObjectId id, bool request) {
  const int n = landscape.GetObjectGridSize();
  if (!id.IsStatic() || id.CellColumn() >= n || id.CellRow() >= n) return false;
  return landscape.IsObjectCellUsed(id.CellColumn(), id.CellRow());
}
