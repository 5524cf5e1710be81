// The road network of a world made from its objects: one link per road object, its connection
// points from the model's memory points (or, without them, the ends of its geometry), joined to
// its neighbours.

#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/lod_shape.hpp"
#include "model/named_selection.hpp"
#include "model/shape.hpp"
#include "terrain/landscape.hpp"
#include "terrain/object_list.hpp"
#include "terrain/road.hpp"

namespace {

// Vertex flags of memory points: the point lies on the terrain, or keeps its height above it.
constexpr uint32_t kOnTerrain = 0x100;
constexpr uint32_t kAboveTerrain = 0x800;

// The first vertex of a named selection of the level, or -1.
int FirstVertex(const Shape& level, const char* name) {
  const int s = level.FindNamedSel(name);
  if (s < 0) return -1;
  const IndexSelection& points = level.NamedSel(s).Points();
  if (points.Size() == 0) return -1;
  const int v = points[0];
  return v >= 0 && v < level.NVertices() ? v : -1;
}

Vector3 MemoryPoint(const Landscape& land, const Shape& memory, int v, const Matrix4P& transform) {
  const Vector3 model = memory.Pos(v);
  Vector3 p = transform.TransformPoint(model);
  const uint32_t flags = memory.Clip(v);
  if (flags & kOnTerrain) {
    p.y = land.SurfaceY(p.x, p.z);
  } else if (flags & kAboveTerrain) {
    p.y = land.SurfaceY(p.x, p.z) + model.y;
  }
  return p;
}

}  // namespace

void RoadNet::Build(Landscape& land) {
  landRange_ = land.GetLandRange() > 0 ? land.GetLandRange() : 0;
  landGrid_ = land.GetLandGrid();
  cells_.Clear();
  cells_.Resize(landRange_ * landRange_);
  static const char* const kPairs[4][2] = {{"lb", "pb"}, {"le", "pe"}, {"ld", "lh"}, {"pd", "ph"}};
  for (int x = 0; x < landRange_; x++) {
    for (int z = 0; z < landRange_; z++) {
      const ObjectListUsed objects = land.UseObjects(x, z, 0);
      for (int i = 0; i < objects.Size(); i++) {
        const Object* object = objects[i];
        if (!object || object->GetKind() != KindRoad || !object->GetShape()) continue;
        const LODShape& shape = *object->GetShape();
        const Matrix4P& transform = object->Transform();
        RoadLink link;
        if (shape.RoadwayLevel()) {
          if (const Shape* memory = shape.MemoryLevel()) {
            for (int k = 0; k < 4; k++) {
              const int a = FirstVertex(*memory, kPairs[k][0]), b = FirstVertex(*memory, kPairs[k][1]);
              if (a < 0 || b < 0) continue;
              link.points.Add((MemoryPoint(land, *memory, a, transform) + MemoryPoint(land, *memory, b, transform)) *
                              0.5f);
              link.pointTypes.Add(static_cast<int8_t>(k));
            }
          } else if (const Shape* geometry = shape.GeometryLevel()) {
            // The ends of the geometry's box, on its top and across its middle.
            const Vector3 lo = geometry->Min(), hi = geometry->Max();
            const float cx = 0.5f * (lo.x + hi.x);
            link.points.Add(transform.TransformPoint(Vector3(cx, hi.y, lo.z)));
            link.points.Add(transform.TransformPoint(Vector3(cx, hi.y, hi.z)));
            link.pointTypes.Add(0);
            link.pointTypes.Add(1);
          } else {
            continue;
          }
        }
        link.objectId = object->GetObjectId().Value();
        link.model = shape.GetName();
        link.transform = transform;
        const Vector3 at = transform.Position();
        Add(SquareOf(at.x, landGrid_), SquareOf(at.z, landGrid_), link);
      }
    }
  }
  Connect(false);
}
