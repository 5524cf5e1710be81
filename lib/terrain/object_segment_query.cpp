// The objects along a segment: the cell walk over the landscape's object grid and the default
// collector.

#include "terrain/object_segment_query.hpp"

#include <algorithm>

#include "entity/object.hpp"
#include "terrain/landscape.hpp"

namespace {

// Whether the segment from + t (to - from), t in [0, 1], meets the box [lo, hi].
bool SegmentMeetsBox(const Vector3& from, const Vector3& to, const Vector3& lo, const Vector3& hi) {
  float t0 = 0.0f, t1 = 1.0f;
  const float p[3] = {from.x, from.y, from.z};
  const float d[3] = {to.x - from.x, to.y - from.y, to.z - from.z};
  const float a[3] = {lo.x, lo.y, lo.z};
  const float b[3] = {hi.x, hi.y, hi.z};
  for (int i = 0; i < 3; i++) {
    if (d[i] == 0.0f) {
      if (p[i] < a[i] || p[i] > b[i]) return false;
      continue;
    }
    float ta = (a[i] - p[i]) / d[i], tb = (b[i] - p[i]) / d[i];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  return true;
}

}  // namespace

void CollectSegmentObject(SegmentQuery& query, Object* object, const ObjectVisualState& state) {
  if (!object || object == query.filter || !query.results) return;
  const Vector3 d = query.to - query.from;
  const Vector3 p = state.Position();
  const float d2 = d.SquareSize();
  float t = d2 > 0.0f ? (p - query.from).DotProduct(d) / d2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  const Vector3 nearest = query.from + d * t;
  const float reach = object->GetRadius() + query.radius;
  if ((p - nearest).SquareSize() > reach * reach) return;
  SegmentObjectHit& hit = query.results->Append();
  hit.object = object;
  hit.state = &state;
  hit.t = t;
}

void Landscape::ObjectsAlongSegment(float age, AutoArray<SegmentObjectHit>& results, const Object* filter,
                                    const Vector3& from, const Vector3& to, float radius, int filterValue,
                                    int filterFlags) const {
  SegmentQuery query;
  query.from = from;
  query.to = to;
  query.middle = (from + to) * 0.5f;
  query.halfLength = (to - from).Size() * 0.5f;
  query.radius = radius;
  query.filter = filter;
  query.filterValue = filterValue;
  query.filterFlags = filterFlags;
  query.age = age;
  query.results = &results;
  RefileMovingObjects();
  if (query.halfLength < kSegmentBoxHalfLength) {
    int x0, z0, x1, z1;
    GetObjectGridRange(from, to, radius, x0, z0, x1, z1);
    for (int x = x0; x <= x1; x++) {
      for (int z = z0; z <= z1; z++) VisitObjectCell(z, x, query);
    }
    return;
  }
  WalkSegmentBand(from, to, invObjectCell_, [&](int x, int z) { VisitObjectCell(z, x, query); });
}

void Landscape::VisitObjectCell(int z, int x, SegmentQuery& query) const {
  const int n = GetObjectGridSize();
  if (x < 0 || z < 0 || x >= n || z >= n) return;
  ObjectListFull* list = ListSlot(x, z);
  if (!list || list->IsEmpty()) return;
  // The box holds the static objects; the query's radius widens it so that a thick segment
  // passing just beside it still sees them.
  const Vector3 widen(query.radius, query.radius, query.radius);
  const bool hitBox = list->Size() > 0 &&
                      SegmentMeetsBox(query.from, query.to, list->GetBBoxMin() - widen, list->GetBBoxMax() + widen);
  if (!hitBox && list->GetNonStaticCount() == 0 && list->Moving().Size() == 0) return;
  for (int i = 0; i < list->Size(); i++) {
    Object* object = list->Get(i);
    if (!hitBox && object->IsStatic()) continue;
    CollectSegmentObject(query, object, object->GetVisualStateAtAge(query.age));
  }
  for (const OLinkObject& link : list->Moving()) {
    Object* object = link.GetLink();
    if (object) CollectSegmentObject(query, object, object->GetVisualStateAtAge(query.age));
  }
}
