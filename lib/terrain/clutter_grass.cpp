// The grass height map and the clutter height queries: the height of the clutter that grows at
// a point, the per-vertex map of the average grass height (centimetres) built at world load,
// and its clearing under large objects.
//
// Main thread only.

#include <algorithm>
#include <cmath>

#include "core/math/random_generator.hpp"
#include "entity/object.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "terrain/clutter_state.hpp"
#include "terrain/object_list.hpp"

namespace {

// Whether the object's box (its model's box in world space) reaches into the rectangle.
bool GrassObjectTouches(const Object& object, float x0, float z0, float x1, float z1) {
  // Without a model there is no box, so nothing is touched. The test uses the world-aligned bounds
  // of the transformed box, so a rotated object can count as touching a little outside its real
  // outline.
  const LODShape* model = object.GetShape();
  if (!model) return false;
  const Matrix4P& t = object.Transform();
  const Vector3 lo = model->Min(), hi = model->Max();
  float minX = 3.4e38f, maxX = -3.4e38f, minZ = 3.4e38f, maxZ = -3.4e38f;
  // The bits of i pick one end per axis: i = 5 (binary 101) gives hi.x, lo.y, hi.z. All eight
  // corners are needed because a rotation can make any of them the extreme one.
  for (int i = 0; i < 8; i++) {
    const Vector3 corner(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
    const Vector3 w = t.TransformPoint(corner);
    minX = std::min(minX, w.x);
    maxX = std::max(maxX, w.x);
    minZ = std::min(minZ, w.z);
    maxZ = std::max(maxZ, w.z);
  }
  return maxX >= x0 && minX <= x1 && maxZ >= z0 && minZ <= z1;
}

// The cell-summary code of a cell holding objects of the class "house".
constexpr uint8_t kCellSummaryHouse = 16;

// The two users take opposite sides of this test: BuildGrassMap clears grass only for objects that
// pass it, ClearGrassUnderObjects only for those that fail it.
bool GrassPrimary(const Object& object) {
  return object.GetKind() == KindPrimary || object.GetKind() == KindRoad;
}

// An object without a model gets radius 0 and so falls below the 4.0 limit that both users apply.
float GrassObjectRadius(const Object& object) {
  const LODShape* model = object.GetShape();
  return model ? object.Scale() * model->BoundingSphere() : 0.0f;
}

}  // namespace

// The result belongs to the clutter cell corner nearest to the point, so all points that round to
// one corner share a height. Whatever is lacking on the way (grid, material, mask, type, model)
// gives 0, meaning bare ground. The mask is fetched in blocking mode, so a call may load textures.
float Landscape::ClutterHeightAt(float x, float z, const AutoArray<Object*>& roadways) const {
  ClutterState& state = Clutter();
  const float cg = clutterGrid_;
  if (cg <= 0.0f || state.types.Empty()) return 0.0f;
  // 1. The clutter cell corner.
  const int cx = static_cast<int>(std::lrint(x / cg)), cz = static_cast<int>(std::lrint(z / cg));
  const Vector3 p(static_cast<float>(cx) * cg, 0.0f, static_cast<float>(cz) * cg);
  // 2. The land square's material and its mask.
  const int lx = static_cast<int>(std::lrint(p.x * invLandGrid_ - 0.5f));
  // Taking off a half before rounding finds the square that contains the corner: 2.3 squares
  // becomes 1.8 and rounds to 2.
  const int lz = static_cast<int>(std::lrint(p.z * invLandGrid_ - 0.5f));
  TexMaterial* material = SquareMaterial(lx, lz);
  if (!material) return 0.0f;
  bool ready = false;
  Ref<LayerMaskCacheItem> mask = state.layerMasks->Get(material, true, ready);
  if (mask.IsNull()) return 0.0f;
  const int texGen = WorldPosTexGen(*material);
  if (texGen < 0) return 0.0f;
  // 3. The surface and the cell's random value.
  const Vector3 uv = material->GetTexGen(texGen).uvTransform.TransformPoint(p);
  SurfaceInfo* surface = mask->SurfaceAt(*material, uv.x, uv.y);
  // The seed comes from the cell indices alone, so repeated queries for a cell agree on its type
  // and scale.
  const int32_t key = InterleaveBits(cx, cz);
  const float random = RandomFromSeed(key);
  // 4. The type.
  int index = -1;
  bool found = false;
  // The probabilities work as rising thresholds, and the first one that reaches the random value
  // wins. With 0.3 and 0.5, a value of 0.4 picks the second entry and 0.8 picks none, which leaves
  // the cell bare.
  for (int i = 0; surface && i < surface->GetClutterTypeCount(); i++) {
    if (surface->GetClutterType(i).probability >= random) {
      index = surface->GetClutterType(i).index;
      found = true;
      break;
    }
  }
  if (!found || index < 0 || index >= state.types.Size()) return 0.0f;
  // An empty list skips the surface height lookup, which only the roadway test needs.
  if (!roadways.Empty()) {
    const Vector3 ground(p.x, SurfaceY(p.x, p.z), p.z);
    if (RoadwaySurfaceAt(roadways, ground)) return 0.0f;
  }
  const ClutterType& type = state.types[index];
  const LODShape* model = type.model.GetRef();
  if (!model) return 0.0f;
  // 5. and 6. The scaled height, lowered by the model's transparency.
  const float scale = type.scaleMin + RandomFromSeed(static_cast<int32_t>(static_cast<uint32_t>(key) + 4u)) *
                                          (type.scaleMax - type.scaleMin);
  const float h = scale * ClutterModelHeight(model);
  const Shape* level = model->NLevels() > 0 ? model->GetLevelLocked(0) : nullptr;
  // The top byte of the level's colour is its alpha; a model without levels counts as opaque.
  const float a = level ? static_cast<float>(level->Color() >> 24) / 255.0f : 1.0f;
  // The factor is 0.6 below alpha 0.1, 0.9 above 0.8 and linear in between: alpha 0.45 gives 0.6 +
  // 0.35 * 0.4286 = 0.75.
  const float b = a < 0.1f ? 0.6f : (a > 0.8f ? 0.9f : 0.6f + (a - 0.1f) * 0.42857134f);
  return std::max(0.0f, b * h);
}

// The cache's distance counts only while its grid has cells; before that the configured far
// distance stands in.
float Landscape::CurrentClutterDistance() const {
  const GroundClutterCache& cache = *Clutter().cache;
  return cache.gridW * cache.gridH > 0 ? cache.distance : clutterFar_;
}

const std::vector<uint8_t>& Landscape::GetBuiltGrassMap() const { return Clutter().builtGrass; }
// Only the stored copy changes here. The live map grassMapData_ follows when RestoreGrassMap runs.
void Landscape::SetBuiltGrassMap(const std::vector<uint8_t>& map) { Clutter().builtGrass = map; }

void Landscape::BuildGrassMap() {
  ClutterState& state = Clutter();
  const int size = terrainRange_;
  // Filling with zeros first means that a world without clutter cells still gets a full-sized,
  // bare map.
  state.builtGrass.assign(static_cast<size_t>(size) * static_cast<size_t>(size), 0);
  const float g = terrainGrid_;
  const float c = clutterGrid_;
  if (ClutterCellsPerLand(*this) > 0) {
    // The number of clutter cells to look at on each side of a vertex. With g = 8 and c = 1.5 this
    // is lrint(4.83) = 5, and the farthest sample lies 7.5 away, still inside one grid step.
    const int n = std::max(0, static_cast<int>(std::lrint(g / c - 0.5f)));
    const int perLand = ClutterSquaresPerLand(*this);
    for (int jz = 0; jz < landRange_; jz++) {
      for (int jx = 0; jx < landRange_; jx++) {
        AutoArray<Object*> roadways;
        // Roadways are gathered once per land square and shared by all its vertices, both for the
        // height queries and for the object test below.
        CollectRoadwayObjects(jx, jz, roadways);
        for (int vz = jz * perLand; vz < (jz + 1) * perLand && vz < size; vz++) {
          for (int vx = jx * perLand; vx < (jx + 1) * perLand && vx < size; vx++) {
            float sum = 0.0f, weights = 0.0f;
            for (int i = -n; i <= n; i++) {
              for (int j = -n; j <= n; j++) {
                // The weight is 1 at the vertex and falls linearly to 0 one grid step away on each
                // axis. With g = 8 and c = 2, the sample j = 2, i = 1 weighs 0.5 * 0.75 = 0.375.
                const float w = std::max(0.0f, 1.0f - std::fabs(static_cast<float>(j) * c) / g) *
                                std::max(0.0f, 1.0f - std::fabs(static_cast<float>(i) * c) / g);
                if (w <= 0.0f) continue;
                const float h = ClutterHeightAt(static_cast<float>(vx) * g + static_cast<float>(j) * c,
                                                static_cast<float>(vz) * g + static_cast<float>(i) * c, roadways);
                sum += w * h;
                weights += w;
              }
            }
            float v = weights > 0.0f ? sum / weights : 0.0f;
            if (objectRectIndex_.IsNull()) {
              for (Object* object : roadways) {
                if (!object || !GrassPrimary(*object) || !object->GetShape() || !object->GetShape()->GeometryLevel())
                  continue;
                const float radius = GrassObjectRadius(*object);
                if (radius < 4.0f) continue;
                const Vector3 centre = object->Position();
                // The bounding sphere gives a cheap range of vertices, clamped to the map, so that
                // the eight-corner box test runs only for vertices near the object.
                const int fx0 = std::clamp(static_cast<int>(std::floor((centre.x - radius) / g)), 0, size - 1);
                const int fx1 = std::clamp(static_cast<int>(std::ceil((centre.x + radius) / g)), 0, size - 1);
                const int fz0 = std::clamp(static_cast<int>(std::floor((centre.z - radius) / g)), 0, size - 1);
                const int fz1 = std::clamp(static_cast<int>(std::ceil((centre.z + radius) / g)), 0, size - 1);
                if (vx < fx0 || vx > fx1 || vz < fz0 || vz > fz1) continue;
                // The rectangle reaches one grid step to each side of the vertex, the same area
                // the average was taken over.
                if (GrassObjectTouches(*object, static_cast<float>(vx - 1) * g, static_cast<float>(vz - 1) * g,
                                       static_cast<float>(vx + 1) * g, static_cast<float>(vz + 1) * g)) {
                  v = 0.0f;
                }
              }
            }
            // Centimetres in one byte: 1.23 is stored as 123, and anything above 2.55 saturates at
            // 255.
            const long byte = std::lrint(100.0f * v);
            state.builtGrass[static_cast<size_t>(vz) * size + vx] = static_cast<uint8_t>(std::clamp<long>(byte, 0, 255));
          }
        }
      }
    }
  }
  grassMapData_ = state.builtGrass;
}

// With both maps empty, RestoreGrassMap and OnClutterObjectAdded return early until a map is built
// or set again.
void Landscape::ResetGrassMap() {
  Clutter().builtGrass.clear();
  grassMapData_.clear();
}

// Unlike ResetGrassMap, this leaves maps of full size, so later lookups and restores still work
// but find no grass.
void Landscape::ClearGrassMap() {
  const size_t cells = static_cast<size_t>(terrainRange_) * static_cast<size_t>(terrainRange_);
  Clutter().builtGrass.assign(cells, 0);
  grassMapData_.assign(cells, 0);
}

void Landscape::RestoreGrassMap() {
  ClutterState& state = Clutter();
  // A map built for another terrain size (a world loaded before) is not this world's.
  const size_t cells = static_cast<size_t>(terrainRange_) * static_cast<size_t>(terrainRange_);
  if (state.builtGrass.empty() || state.builtGrass.size() != cells) return;
  // The terrain segments and the clutter were made from the live map: both go.
  FlushTerrainCaches();
  grassMapData_ = state.builtGrass;
  for (int z = 0; z < landRange_; z++) {
    // Copying the built map brings back grass under objects, so each land square has to be cleared
    // again after the copy.
    for (int x = 0; x < landRange_; x++) ClearGrassUnderObjects(x, z);
  }
}

// This only ever lowers the live map to 0; grass comes back through RestoreGrassMap, which copies
// the untouched built map.
void Landscape::ClearGrassUnderObjects(int landX, int landZ) {
  if (landX < 0 || landZ < 0 || landX >= objectGrid_.Width() || landZ >= objectGrid_.Height()) return;
  const int size = terrainRange_;
  if (grassMapData_.size() < static_cast<size_t>(size) * static_cast<size_t>(size)) return;
  const float g = terrainGrid_;
  bool changed = false;
  // Both ends of the range are inclusive and clipped to the map. The changed flag is set only when
  // a non-zero byte is lost, so clearing bare ground again rebuilds no segment.
  auto zero = [&](int x0, int z0, int x1, int z1) {
    x0 = std::max(x0, 0), z0 = std::max(z0, 0);
    x1 = std::min(x1, size - 1), z1 = std::min(z1, size - 1);
    for (int z = z0; z <= z1; z++) {
      for (int x = x0; x <= x1; x++) {
        uint8_t& byte = grassMapData_[static_cast<size_t>(z) * size + x];
        if (byte != 0) changed = true;
        byte = 0;
      }
    }
  };
  const bool inSummary = landX < cellSummary_.Width() && landZ < cellSummary_.Height();
  if (inSummary && (cellSummary_.Get(landX, landZ) & kCellSummaryHouse) != 0) {
    // A cell of houses: streamed worlds older than version 20 carry no grass cleared under
    // them, so the whole land square goes bare; the others keep the map they carry.
    if (objectRectIndex_.NotNull() && worldVersion_ < 20) {
      const int k = ClutterSquaresPerLand(*this);
      // The inclusive upper end also takes the vertices shared with the next squares: k = 4 and
      // landX = 2 clears columns 8 to 12.
      zero(landX * k, landZ * k, (landX + 1) * k, (landZ + 1) * k);
    }
  } else if (const ObjectListFull* list = ListSlot(landX, landZ);
             list && list->Size() > 0 && list->GetRoadwayCount() > 0) {
    for (int i = 0; i < list->Size(); i++) {
      const Object* object = list->Get(i);
      if (!object || GrassPrimary(*object) || !object->GetShape() || !object->GetShape()->GeometryLevel()) continue;
      float r = GrassObjectRadius(*object);
      if (r < 4.0f) continue;
      // The cut comes after the size limit, so a temporary entity of radius 20 passes the limit
      // and then clears only a radius of 2.
      if (object->GetKind() == KindTemporaryEntity) r *= 0.1f;
      const Vector3 p = object->Position();
      // The half steps push the range outwards to whole vertices: with g = 10, a span from 13 to
      // 27 clears vertices 1 to 3.
      zero(static_cast<int>(std::lrint((p.x - r) / g - 0.5f)), static_cast<int>(std::lrint((p.z - r) / g - 0.5f)),
           static_cast<int>(std::lrint((p.x + r) / g + 0.5f)), static_cast<int>(std::lrint((p.z + r) / g + 0.5f)));
    }
  }
  // The terrain segments read the grass map: the land square's segment is built again.
  if (changed) FlushSegmentAt(landX, landZ);
}

void Landscape::OnClutterObjectAdded(const Object& object, int x, int z) {
  // Without a live map, or for an object that cannot be a roadway, both the clutter and the grass
  // stay as they are.
  if (grassMapData_.empty() || !ObjectListFull::IsRoadwayCapable(object)) return;
  InvalidateClutterAround(object);
  ClearGrassUnderObjects(x, z);
}
