// The objects along a segment: the cell walk over the landscape's object grid.

#include "terrain/object_segment_query.hpp"

#include "terrain/landscape.hpp"

void Landscape::ObjectsAlongSegment(float age, AutoArray<SegmentHit>& results, const Object* filter,
                                    const Vector3& from, const Vector3& to, float radius, int filterValue,
                                    int filterFlags) const {
  // The fields not set here keep their defaults: no second ignored object, no caller filter, and
  // the geometry level as the one tested.
  SegmentQuery query;
  query.SetSegment(from, to);
  query.radius = radius;
  query.filter = filter;
  query.filterValue = filterValue;
  query.filterFlags = filterFlags;
  query.age = age;
  query.results = &results;
  WalkSegmentQuery(query);
}

void Landscape::WalkSegmentQuery(SegmentQuery& query) const {
  if (!query.results) return;
  // Must come before either walk, since entities are found through the cells they were last filed
  // in.
  RefileMovingObjects();
  // The half length is compared, so a 90 m segment (45) scans its box and a 100 m one (50) walks
  // the band.
  if (query.halfLength < kSegmentBoxHalfLength) {
    int x0, z0, x1, z1;
    GetObjectGridRange(query.from, query.to, query.radius, x0, z0, x1, z1);
    for (int x = x0; x <= x1; x++) {
      for (int z = z0; z <= z1; z++) ObjectsAlongSegmentInCell(z, x, query);
    }
    return;
  }
  WalkSegmentBand(query.from, query.to, invLandGrid_, [&](int x, int z) { ObjectsAlongSegmentInCell(z, x, query); });
}
