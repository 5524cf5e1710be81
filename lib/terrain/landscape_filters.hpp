#pragma once

// The per-object steps of the landscape's ray and segment queries, and the lookup of static
// objects by id.
//
// A hit records the object, the point where the line enters the object's geometry, the normal
// of the face it enters through and, as `under`, the line's parameter there (0 at the start,
// 1 at the end). Geometry kinds: 0 view, 1 fire, 2 collision, 4 none.
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/containers/object_id.hpp"
#include "entity/placement/contact_records.hpp"

class Landscape;
class Object;

struct LandRayQuery {
  const Object* self = nullptr;  // the object the ray starts from
  bool ignoreStatic = false;
  Vector3 from;
  Vector3 to;
  AutoArray<CollisionContact> hits;
};

struct LandSegmentQuery {
  const Object* ignore1 = nullptr;
  const Object* ignore2 = nullptr;
  // Objects the predicate refuses are skipped (none when null).
  bool (*accept)(const Object& object) = nullptr;
  Vector3 from;
  Vector3 to;
  float radius = 0.0f;
  int kind = 2;
  int secondKind = 4;
  AutoArray<CollisionContact> hits;
};

// The ray step for one object: false when the object is skipped (the query's own object, no
// model, kinds 4 and 16, kind 2 without a geometry level, static objects when they are ignored,
// objects that are no obstacle and lightweight ones); otherwise the ray's hits with the object's
// collision geometry are appended and true returned.
bool RayHitFilter(LandRayQuery& query, Object* object);
// The segment step for one object: the ignored objects, those the predicate refuses, the kinds
// above and attached pairs are skipped, and so is an object that takes part in neither of the
// query's geometry kinds (view: BlocksView, fire: BlocksFire, collision: IsObstacle, each with
// that geometry level) or whose bounding sphere misses the segment widened by its radius.
// Hits found only through the second kind count as touches: their object is cleared and their
// component indices set to -1.
bool SegmentHitFilter(LandSegmentQuery& query, Object* object);

// Whether the objects of the id's cell are loaded: a static id inside the grid whose cell is in
// use (every cell is, without streaming). The request to load it is the landscape's
// (Landscape::RequestObjectCell).
bool IsObjectCellLoaded(const Landscape& landscape, ObjectId id, bool request);
