// The clutter cache and the placement of instances: each frame the terrain squares within the
// clutter distance hold their instances, generated from the position maps and layer masks with
// terrain-following positions, random scale, rotation and colour; squares that leave the
// rectangle wait in a reserve from which they come back without being generated again.
// Entities bend the instances they walk or drive through.
//
// Main thread only: the drawing jobs read the grid after the preparation is done.

#include <algorithm>
#include <cmath>

#include "core/math/math_utils.hpp"
#include "core/math/random_generator.hpp"
#include "entity/object.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "render_base/texture.hpp"
#include "terrain/clutter_state.hpp"
#include "terrain/landscape_scene_services.hpp"

namespace {

// The sum is taken in unsigned arithmetic because signed overflow is undefined: a seed of
// 0x7FFFFFFF plus 5 wraps to a negative number instead.
int32_t ClutterSeedPlus(int32_t seed, int k) {
  return static_cast<int32_t>(static_cast<uint32_t>(seed) + static_cast<uint32_t>(k));
}

// How two neighbouring ground triangles meet along an edge. The defaults stand for flat ground,
// cosine 1 and not convex.
struct ClutterCreaseInfo {
  float cosine = 1.0f;
  bool convex = false;
};

// The normals need not be of unit length, since the cosine is divided by both sizes. The sign of
// the convex test depends on the direction of edge, so a caller that reverses the edge turns
// ridges into valleys.
ClutterCreaseInfo ClutterCrease(const Vector3& n, const Vector3& other, const Vector3& edge) {
  ClutterCreaseInfo c;
  c.cosine = n.DotProduct(other) / (n.Size() * other.Size());
  c.convex = n.CrossProduct(other).DotProduct(edge) > 0.0f;
  return c;
}

// Takes the eight bits starting at shift and maps 0..255 to 0..1; a byte of 128 gives about 0.502.
float ClutterChannel(uint32_t packed, int shift) { return static_cast<float>((packed >> shift) & 0xFF) / 255.0f; }

}  // namespace

// ---- Instances

void GroundClutterInstance::InitColor(int32_t s, const Landscape*) {
  // The seed is kept and four bytes are drawn from seed + 5 to seed + 8. GenerateClutterSquare
  // uses + 3 for the rotation and + 4 for the scale, so these bytes stay independent of both. The
  // drawing takes bytes 0 to 2 for the wind and byte 3 for the visibility range.
  seed = s;
  for (int i = 0; i < 4; i++) {
    const long v = std::lrint(RandomFromSeed(ClutterSeedPlus(s, 5 + i)) * 255.0f);
    random[i] = static_cast<uint8_t>(std::clamp<long>(v, 0, 255));
  }
}

// Compares squared lengths: g of the new push, d of the bend already held. A longer push replaces
// the bend, a shorter one leaves the vector alone and can at most renew its time.
void GroundClutterInstance::ApplyPush(float px, float pz, float strength, int32_t now) {
  const float g = px * px + pz * pz;
  const float d = bendX * bendX + bendZ * bendZ;
  if (g >= d) {
    // The limit lies slightly below 9 because ClutterFastInvSqrt returns a little less than the
    // true value, so a bend cut to length 3 ends with a square just under 9. Such a bend counts as
    // full and keeps its direction.
    if (d < 8.955f && g > d) {
      if (g >= 9.0f) {
        // Cuts the push to length 3. For (4, 3) g is 25, s is about 0.6 and the bend becomes about
        // (2.4, 1.8). As g is at least 9 here, the reciprocal root never sees zero.
        const float s = 3.0f * ClutterFastInvSqrt(g);
        px *= s;
        pz *= s;
      }
      bendX = px;
      bendZ = pz;
    }
    // The time is renewed even when the vector is kept, so a lasting push of equal strength, or
    // one on a full bend, holds off the fading in AnimateClutterInstance.
    bendTime = now;
  } else if (strength >= 1.0f) {
    // A weaker push renews the time only at full contact; otherwise the earlier bend goes on
    // ageing.
    bendTime = now;
  }
}

// typeIndices and instances run in parallel, so both grow together and index i means the same type
// in each. The one caller appends an instance at once, which is why a listed type has at least one
// instance. Use the returned reference before the next call, which may grow the array.
AutoArray<GroundClutterInstance>& GroundClutterCacheItem::ArrayFor(int type) {
  for (int i = 0; i < typeIndices.Size(); i++) {
    if (typeIndices[i] == type) return instances[i];
  }
  typeIndices.Add(type);
  instances.Append();
  return instances.Last();
}

int GroundClutterCacheItem::InstanceCount() const {
  int n = 0;
  for (const auto& a : instances) n += a.Size();
  return n;
}

// ---- The cache

GroundClutterCache::GroundClutterCache() { RegisterFreeOnDemandMemory(this); }

GroundClutterCache::~GroundClutterCache() { Clear(); }

// Takes terrain square coordinates of the whole landscape, not of the grid. The result is null
// both outside the grid and for a square without an item, so callers test it instead of checking
// the range.
GroundClutterCacheItem* GroundClutterCache::GridItem(int x, int z) const {
  const int gx = x - gridX0, gz = z - gridZ0;
  if (gx < 0 || gz < 0 || gx >= gridW || gz >= gridH) return nullptr;
  return grid_[static_cast<size_t>(gz) * gridW + gx].GetRef();
}

// Puts an item in both reserve_ and keys_, which must hold the same items. Null is accepted
// because grid cells can be empty.
void GroundClutterCache::ToReserve(GroundClutterCacheItem* item) {
  if (!item) return;
  const int64_t key = Key(item->x, item->z);
  auto it = keys_.find(key);
  // Another item may already wait under this square. It leaves the reserve before its key is
  // erased, since the erase drops the reference keys_ holds on it.
  if (it != keys_.end() && it->second.GetRef() != item) {
    reserve_.Remove(it->second.GetRef());
    keys_.erase(it);
  }
  reserve_.Add(item, sizeof(GroundClutterCacheItem) + item->InstanceCount() * sizeof(GroundClutterInstance));
  keys_[key] = Ref<GroundClutterCacheItem>(item);
}

// The reverse of ToReserve: the item leaves both containers and the caller gets the reference. A
// null result means that the square has to be generated.
Ref<GroundClutterCacheItem> GroundClutterCache::TakeReserved(int x, int z) {
  auto it = keys_.find(Key(x, z));
  if (it == keys_.end()) return Ref<GroundClutterCacheItem>();
  // The local reference is taken before the erase, so the item outlives the loss of the one in
  // keys_.
  Ref<GroundClutterCacheItem> item = it->second;
  keys_.erase(it);
  reserve_.Remove(item.GetRef());
  return item;
}

// The item's coordinates are read after it has left the reserve, and erasing the key may drop its
// last other reference. The local reference keeps it alive until both steps are done.
void GroundClutterCache::ReleaseReserved(GroundClutterCacheItem* item) {
  Ref<GroundClutterCacheItem> keep(item);
  reserve_.Remove(item);
  keys_.erase(Key(item->x, item->z));
}

// Gives back one reserved item and returns its size, or 0 when the reserve is empty. Squares in
// the grid are not in the reserve and so cannot be taken from under the drawing.
size_t GroundClutterCache::FreeOneItem() {
  GroundClutterCacheItem* item = reserve_.First();
  if (!item) return 0;
  // The size is read first because the release may destroy the item.
  const size_t size = item->StoredSize();
  ReleaseReserved(item);
  return size;
}

// Empties the reserve before keys_, whose references keep the reserved items alive during the
// loop. With hasRect false the next Build starts anew, and with ready false DrawClutter returns at
// once until PrepareClutter has run again.
void GroundClutterCache::Clear() {
  grid_.clear();
  gridW = gridH = gridX0 = gridZ0 = 0;
  while (GroundClutterCacheItem* item = reserve_.First()) reserve_.Remove(item);
  keys_.clear();
  rx0 = rz0 = rx1 = rz1 = 0;
  hasRect = false;
  presentTypes.Clear();
  distance = 0.0f;
  ready = false;
}

namespace {

// The instances of terrain square (k, m) of land square (jx, jz).
void GenerateClutterSquare(Landscape& land, GroundClutterCache& cache, GroundClutterCacheItem& item, int jx, int jz,
                           TexMaterial& material, const LayerMaskCacheItem& mask, int texGen,
                           const AutoArray<Object*>& roadways) {
  const AutoArray<ClutterType>& types = land.GetClutterTypes();
  const int k = item.x, m = item.z;
  const int perLand = ClutterSquaresPerLand(land);
  // The position of the terrain square inside its land square, from 0 to perLand - 1; the clutter
  // cells are counted from the same corner.
  const int kx = k - jx * perLand, kz = m - jz * perLand;
  const float g = land.GetTerrainVertexSpacing();
  const float landGrid = land.GetLandGrid();
  const int n = ClutterCellsPerLand(land);
  if (n <= 0) return;
  // c is the edge of a clutter cell and r the number of cells along a terrain square. A land
  // square of 40 with n = 80 and g = 10 gives c = 0.5 and r = 20.
  const float c = landGrid / static_cast<float>(n);
  const float r = g / c;
  auto H = [&](int x, int z) { return land.GridHeight(x, z, nullptr); };
  // The square is split along the diagonal from (k + 1, m) to (k, m + 1): the first triangle holds
  // h00, h10 and h01, the second h11, h10 and h01.
  const float h00 = H(k, m), h10 = H(k + 1, m), h01 = H(k, m + 1), h11 = H(k + 1, m + 1);
  // The far vertex of the triangle across each outer edge, needed for the slope on the other side
  // of that edge.
  const float hL = H(k - 1, m + 1), hR = H(k + 2, m), hB = H(k + 1, m - 1), hT = H(k, m + 2);
  // The corner normals point up.
  const Vector3 n00 = -land.VertexNormal(k, m), n10 = -land.VertexNormal(k + 1, m);
  const Vector3 n01 = -land.VertexNormal(k, m + 1), n11 = -land.VertexNormal(k + 1, m + 1);
  // An upward normal from the two slopes, left unscaled because ClutterCrease divides by the
  // lengths.
  auto normal = [](float sx, float sz) { return Vector3(-sx, 1.0f, -sz); };
  const Vector3 first = normal((h10 - h00) / g, (h01 - h00) / g);
  const Vector3 second = normal((h11 - h01) / g, (h11 - h10) / g);
  // The four edge vectors run round the square in one sense, so the same sign means convex for
  // each. Ground that climbs at slope 1 up to the bottom edge and is flat beyond it gives a cosine
  // of 0.707 and a convex crease.
  const ClutterCreaseInfo bottom = ClutterCrease(first, normal((h10 - h00) / g, (h10 - hB) / g), Vector3(-g, 0.0f, 0.0f));
  const ClutterCreaseInfo left = ClutterCrease(first, normal((h01 - hL) / g, (h01 - h00) / g), Vector3(0.0f, 0.0f, g));
  const ClutterCreaseInfo top = ClutterCrease(second, normal((h11 - h01) / g, (hT - h01) / g), Vector3(g, 0.0f, 0.0f));
  const ClutterCreaseInfo right = ClutterCrease(second, normal((hR - h10) / g, (h11 - h10) / g), Vector3(0.0f, 0.0f, -g));
  const ClutterCreaseInfo diagonal = ClutterCrease(first, second, Vector3(g, 0.0f, -g));

  // The cell range is a little generous and the position test further down settles which square
  // owns a point. With r = 20 and kx = 1 the columns run from 20 to 40, though column 40 begins on
  // the far border.
  const int col0 = std::max(0, static_cast<int>(std::lrint(static_cast<float>(kx) * r - 0.5f)));
  const int col1 = std::min(n - 1, static_cast<int>(std::lrint(static_cast<float>(kx + 1) * r + 0.5f)));
  const int row0 = std::max(0, static_cast<int>(std::lrint(static_cast<float>(kz) * r - 0.5f)));
  const int row1 = std::min(n - 1, static_cast<int>(std::lrint(static_cast<float>(kz + 1) * r + 0.5f)));
  const Matrix4P& uv = material.GetTexGen(texGen).uvTransform;
  // The cast gives null when the material carries no custom data or data of another kind; each
  // cell is then skipped.
  auto* maps = dynamic_cast<GroundClutterPosMaps*>(material.GetCustomData());
  for (int cz = row0; cz <= row1; cz++) {
    for (int cx = col0; cx <= col1; cx++) {
      // The random values of an instance come from its cell within the land square alone, so a
      // square that is generated again gets the same scale, rotation and random bytes.
      const int32_t key = InterleaveBits(cx, cz);
      const Vector3 world(static_cast<float>(jx) * landGrid + (static_cast<float>(cx) + 0.5f) * c, 0.0f,
                          static_cast<float>(jz) * landGrid + (static_cast<float>(cz) + 0.5f) * c);
      const Vector3 t = uv.TransformPoint(world);
      const float u = t.x, v = t.y;
      // The layer is sampled at the centre of the cell, not at the shifted position, so the offset
      // from the map cannot change which layer's map is used.
      const int layer = mask.LayerAt(material, u, v);
      if (layer < 0 || layer >= 6 || !maps || maps->layers[layer].IsNull()) continue;
      GroundClutterPosMap& map = *maps->layers[layer];
      map.Generate();
      cache.posMaps.Touch(&map);
      // The map repeats over the land square by the remainder; with a width of 32, column 40 reads
      // map column 8.
      const int mc = cx % map.width, mr = cz % map.height;
      float x = (static_cast<float>(cx) + map.OffsetX(mc, mr)) * c - static_cast<float>(kx) * g;
      float z = (static_cast<float>(cz) + map.OffsetZ(mc, mr)) * c - static_cast<float>(kz) * g;
      // The range is half open: a point at x = g is refused here and accepted by the next square
      // as x = 0, so it is not planted twice. The negated form also refuses a NaN.
      if (!(x >= 0.0f && x < g && z >= 0.0f && z < g)) continue;
      const uint8_t typeByte = map.TypeAt(mc, mr);
      if (typeByte == kNoClutter || typeByte >= types.Size()) continue;
      const ClutterType& type = types[typeByte];
      const LODShape* model = type.model.GetRef();
      if (!model) continue;
      // A random value of 0.5 between a scaleMin of 0.6 and a scaleMax of 1.0 gives 0.8.
      const float scale = type.scaleMin + RandomFromSeed(ClutterSeedPlus(key, 4)) * (type.scaleMax - type.scaleMin);
      // The largest reach of the scaled model box along x or z, measured from the model's origin.
      // It serves as the distance kept from creases and as the radius handed to ClutterPush.
      const float rho =
          scale * std::max(std::max(model->Max().x, model->Max().z), std::max(-model->Min().x, -model->Min().z));
      // Keep instances away from sharp convex creases.
      const float q = rho > 0.0f ? std::min(1.0f - (0.1f / rho) * (0.1f / rho), 0.9659258f) : 0.9659258f;
      if (left.cosine < q && left.convex) x = std::max(x, rho);
      if (right.cosine < q && right.convex) x = std::min(x, g - rho);
      if (bottom.cosine < q && bottom.convex) z = std::max(z, rho);
      if (top.cosine < q && top.convex) z = std::min(z, g - rho);
      // delta is the signed distance from the diagonal, negative in the first triangle. A shift
      // along one axis changes it by only 0.707 of the shift, hence the factor 1.414. With g = 10,
      // x = 4, z = 5.5 and rho = 0.5, delta is -0.354, z drops by 0.207 and delta becomes -0.5.
      if (diagonal.cosine < 0.9659258f && diagonal.convex) {
        const float delta = (x + z - g) * 0.70710677f;
        if (std::fabs(delta) < rho) {
          const float move = (rho - std::fabs(delta)) * 1.4142135f;
          // The larger coordinate shrinks or the smaller one grows, so the point first moves away
          // from the outer edges of the square and not towards them.
          if (x < z) {
            if (delta <= 0.0f) {
              z -= move;
            } else {
              x += move;
            }
          } else if (delta <= 0.0f) {
            x -= move;
          } else {
            z += move;
          }
        }
      }
      float y, sx, sz;
      // The height comes after the shifts, on the triangle the final point lies in. The second
      // plane is written from h10 with h01 - h11 added: at x = z = g the sum reduces to h11, and
      // at x = g, z = 0 to h10.
      if (x + z <= g) {
        sx = (h10 - h00) / g;
        sz = (h01 - h00) / g;
        y = h00 + x * sx + z * sz;
      } else {
        sx = (h11 - h01) / g;
        sz = (h11 - h10) / g;
        y = h10 + x * sx + z * sz + h01 - h11;
      }
      const Vector3 P(static_cast<float>(k) * g + x, y, static_cast<float>(m) * g + z);
      if (!roadways.Empty()) {
        // A point off the roadways gives null and keeps its clutter; one on a roadway keeps it
        // only with a factor above 0. The test precedes ArrayFor, so a refused point leaves no
        // empty type entry behind.
        SurfaceInfo* road = land.RoadwaySurfaceAt(roadways, P);
        if (road && !(road->GetTerrainClutterFactor() > 0.0f)) continue;
      }
      GroundClutterInstance& inst = item.ArrayFor(typeByte).Append();
      inst = GroundClutterInstance();
      inst.position = P;
      inst.radius = rho;
      inst.InitColor(key, &land);
      inst.slopeX = sx;
      inst.slopeZ = sz;
      inst.scale = scale;
      // The ground colour under the instance relative to the type's reference colour.
      const int64_t packed = mask.ColorAt(u, v);
      // A negative value means that there is no ground colour here, and the instance keeps its
      // default colour.
      if (packed >= 0) {
        const uint32_t p = static_cast<uint32_t>(packed);
        const float ch[4] = {ClutterChannel(p, 16), ClutterChannel(p, 8), ClutterChannel(p, 0), ClutterChannel(p, 24)};
        float ref[4];
        // A configured surface colour allows a factor from 0.5 to 2. The average colour of the
        // model, used when none is configured, gets the wider range from 0.33 to 3. If level 0 is
        // not loaded, white stands in for it.
        float lo = 0.5f, hi = 2.0f;
        if (type.hasSurfaceColor) {
          ref[0] = type.surfaceColor.r;
          ref[1] = type.surfaceColor.g;
          ref[2] = type.surfaceColor.b;
          ref[3] = type.surfaceColor.a;
        } else {
          const Shape* level0 = model->GetLevelLocked(0);
          const uint32_t avg = level0 ? level0->Color() : 0xFFFFFFFFu;
          ref[0] = ClutterChannel(avg, 16);
          ref[1] = ClutterChannel(avg, 8);
          ref[2] = ClutterChannel(avg, 0);
          ref[3] = ClutterChannel(avg, 24);
          lo = 0.33f;
          hi = 3.0f;
        }
        for (int i = 0; i < 4; i++) {
          // A black reference channel would divide by zero: the factor is then 1.
          float f = ref[i] > 0.0f ? ch[i] / ref[i] : 1.0f;
          // The fourth channel is left unlimited. Ground of 0.6 over a reference of 0.2 gives 3,
          // cut to 2 with a configured colour.
          if (i < 3) f = std::clamp(f, lo, hi);
          inst.color[i] = f;
        }
      }
      const float fx = x / g, fz = z / g;
      // Bilinear weights that add up to 1, taken at the shifted position. The blend is not brought
      // back to unit length.
      inst.normal = n00 * ((1.0f - fx) * (1.0f - fz)) + n10 * (fx * (1.0f - fz)) + n01 * ((1.0f - fx) * fz) +
                    n11 * (fx * fz);
      Matrix3 rotation;
      rotation.SetRotationY(RandomFromSeed(ClutterSeedPlus(key, 3)) * 6.2831855f);
      // Instances too small for wind and bends get the slope here once: each axis gains height by
      // the slope at its x and z, so the base follows the ground while the stem stays upright.
      // Larger ones get it in AnimateClutterInstance, after their sway is known.
      if (scale <= type.windStart && scale <= type.bendStart) {
        for (int col = 0; col < 3; col++) {
          const float cxv = rotation.Get(0, col), czv = rotation.Get(2, col);
          rotation.Set(1, col, rotation.Get(1, col) + sx * cxv + sz * czv);
        }
      }
      inst.orientation = rotation * scale;
    }
  }
}

// Encloses the instances in a box and a sphere, by which the drawing culls the square as a whole.
// Types without an object are not drawn and do not count. If none is left, the box is set to zero
// and the sphere is not written.
void ClutterItemBounds(GroundClutterCacheItem& item, const AutoArray<ClutterType>& types) {
  Vector3 lo(3.4e38f, 3.4e38f, 3.4e38f), hi(-3.4e38f, -3.4e38f, -3.4e38f);
  bool any = false;
  for (int t = 0; t < item.typeIndices.Size(); t++) {
    const ClutterType& type = types[item.typeIndices[t]];
    if (type.object.IsNull()) continue;
    const float e = 1.3f * type.model->BoundingSphere();
    for (const GroundClutterInstance& inst : item.instances[t]) {
      lo = Vector3(std::min(lo.x, inst.position.x - e), std::min(lo.y, inst.position.y - e),
                   std::min(lo.z, inst.position.z - e));
      hi = Vector3(std::max(hi.x, inst.position.x + e), std::max(hi.y, inst.position.y + e),
                   std::max(hi.z, inst.position.z + e));
      any = true;
    }
  }
  if (!any) {
    item.boxMin = item.boxMax = Vector3(0.0f, 0.0f, 0.0f);
    return;
  }
  item.boxMin = lo;
  item.boxMax = hi;
  item.sphereCentre = (lo + hi) * 0.5f;
  item.sphereRadius = (hi - lo).Size() * 0.5f;
}

}  // namespace

// Takes inclusive land square bounds but stores rx1 and rz1 exclusive, hence the + 1 in the
// comparison. An unchanged rectangle returns at once, whatever d is, so the work is done only when
// the camera crosses a land square border or after an invalidation.
bool GroundClutterCache::Build(Landscape& land, int x0, int z0, int x1, int z1, float d) {
  if (hasRect && x0 == rx0 && z0 == rz0 && x1 + 1 == rx1 && z1 + 1 == rz1) return true;
  // The old squares enter the reserve before the grid is reset, since the reset drops the grid's
  // references. Those still wanted come back through TakeReserved: a 3 by 3 rectangle moved by one
  // land square keeps 6 of its 9.
  for (Ref<GroundClutterCacheItem>& item : grid_) ToReserve(item.GetRef());
  const int perLand = ClutterSquaresPerLand(land);
  gridX0 = x0 * perLand;
  gridZ0 = z0 * perLand;
  gridW = std::max(0, (x1 + 1 - x0) * perLand);
  gridH = std::max(0, (z1 + 1 - z0) * perLand);
  grid_.assign(static_cast<size_t>(gridW) * static_cast<size_t>(gridH), Ref<GroundClutterCacheItem>());
  const AutoArray<ClutterType>& types = land.GetClutterTypes();
  if (ClutterCellsPerLand(land) > 0 && !types.Empty()) {
    for (int jz = z0; jz <= z1; jz++) {
      for (int jx = x0; jx <= x1; jx++) {
        TexMaterial* material = land.SquareMaterial(jx, jz);
        if (!material) continue;
        bool maskReady = false;
        Ref<LayerMaskCacheItem> mask = land.GetLayerMaskCache().Get(material, true, maskReady);
        if (mask.IsNull()) continue;
        const int texGen = WorldPosTexGen(*material);
        if (texGen < 0) continue;
        // Gathered once per land square and shared by its terrain squares.
        AutoArray<Object*> roadways;
        land.CollectRoadwayObjects(jx, jz, roadways);
        for (int m = jz * perLand; m < (jz + 1) * perLand; m++) {
          for (int k = jx * perLand; k < (jx + 1) * perLand; k++) {
            Ref<GroundClutterCacheItem>& cell =
                grid_[static_cast<size_t>(m - gridZ0) * gridW + static_cast<size_t>(k - gridX0)];
            cell = TakeReserved(k, m);
            // A square from the reserve keeps its instances together with their bends.
            if (cell.NotNull()) continue;
            cell = new GroundClutterCacheItem;
            cell->x = k;
            cell->z = m;
            GenerateClutterSquare(land, *this, *cell, jx, jz, *material, *mask, texGen, roadways);
            ClutterItemBounds(*cell, types);
            // Trims the spare room left by appending, so the size ToReserve computes from the
            // instance count matches the memory held.
            for (auto& a : cell->instances) a.Realloc(a.Size());
            generated_++;
          }
        }
      }
    }
  }
  rx0 = x0;
  rz0 = z0;
  rx1 = x1 + 1;
  rz1 = z1 + 1;
  hasRect = true;
  const float g = land.GetTerrainVertexSpacing();
  const float ratio = d / g;
  // The reserve may hold about 16 (d / g)² squares: with d = 50 and g = 10, 25.5 rounds to 26 and
  // the limit is 416. The trimming follows the refill, so a square needed now is not thrown away
  // just before it is asked for.
  const long limit = 16 * std::lrint(ratio * ratio + 0.5f);
  while (limit < reserve_.ItemCount()) ReleaseReserved(reserve_.First());
  // Types found in the grid, without repeats and in ascending order. DrawClutter builds its levels
  // and buckets from this list, so their order does not depend on which square came first.
  presentTypes.Clear();
  for (const Ref<GroundClutterCacheItem>& item : grid_) {
    if (item.IsNull()) continue;
    for (int t : item->typeIndices) presentTypes.AddUnique(t);
  }
  std::sort(presentTypes.begin(), presentTypes.end());
  return true;
}

// If the square is in the grid, the whole grid goes to the reserve and the rectangle is forgotten,
// which makes the next Build put it together again. Only the named square is dropped, so it alone
// has to be regenerated.
void GroundClutterCache::InvalidateSquare(Landscape& land, int x, int z) {
  if (hasRect && x >= gridX0 && z >= gridZ0 && x < gridX0 + gridW && z < gridZ0 + gridH) {
    for (Ref<GroundClutterCacheItem>& item : grid_) ToReserve(item.GetRef());
    grid_.clear();
    gridW = gridH = 0;
    hasRect = false;
    rx0 = rz0 = rx1 = rz1 = 0;
  }
  // Done for squares outside the grid too, because an outdated item may be waiting in the reserve.
  auto it = keys_.find(Key(x, z));
  if (it != keys_.end()) ReleaseReserved(it->second.GetRef());
}

// Visits the terrain squares under the sphere's extent and pushes the instances within it. Squares
// in the reserve are not reached. This writes to instances, so it must be finished before the
// drawing jobs start reading them.
void GroundClutterCache::BendAround(Landscape& land, const Scene& scene, Entity* entity, const Vector3& c,
                                    float radius) {
  const AutoArray<ClutterType>& types = land.GetClutterTypes();
  const float inv = 1.0f / land.GetTerrainVertexSpacing();
  const int x0 = static_cast<int>(std::floor((c.x - radius) * inv)), x1 = static_cast<int>(std::floor((c.x + radius) * inv));
  const int z0 = static_cast<int>(std::floor((c.z - radius) * inv)), z1 = static_cast<int>(std::floor((c.z + radius) * inv));
  const int32_t now = GLandscapeSceneServices().TickCount(scene);
  for (int z = z0; z <= z1; z++) {
    for (int x = x0; x <= x1; x++) {
      GroundClutterCacheItem* item = GridItem(x, z);
      if (!item) continue;
      for (int t = 0; t < item->typeIndices.Size(); t++) {
        const ClutterType& type = types[item->typeIndices[t]];
        if (type.object.IsNull()) continue;
        for (GroundClutterInstance& inst : item->instances[t]) {
          // Instances at or below bendStart are drawn without bends, so pushing them would have no
          // effect.
          if (!(inst.scale > type.bendStart)) continue;
          const float dx = inst.position.x - c.x, dy = inst.position.y - c.y, dz = inst.position.z - c.z;
          if (dx * dx + dy * dy + dz * dz > radius * radius) continue;
          const float o2 = inst.bendX * inst.bendX + inst.bendZ * inst.bendZ;
          // The difference is taken in 64 bits because the two tick values may lie further apart
          // than 32 bits can hold. A bend whose squared length has reached 9 is left alone until
          // more than 9900 ticks have passed, well before the fading starts at 30000.
          const int64_t since = static_cast<int64_t>(now) - static_cast<int64_t>(inst.bendTime);
          if (!(o2 < 9.0f || since > 9900)) continue;
          float px = 0.0f, pz = 0.0f, contact = 0.0f;
          GLandscapeSceneServices().ClutterPush(scene, entity, inst, inst.radius, px, pz, contact);
          inst.ApplyPush(px, pz, contact, now);
        }
      }
    }
  }
}

// ---- The landscape's side

float Landscape::ClutterDistanceFor(const Scene& scene) const {
  const float t = GLandscapeSceneServices().TerrainGrid(scene);
  if (t >= 49.0f || t <= 0.0f) return 0.0f;
  // clutterDist x sqrt(12.5 / t): the reciprocal square root refined by one Newton step.
  float inv = 1.0f / std::sqrt(t);
  inv = inv * (1.5f - 0.5f * t * inv * inv);
  // 3.535534 is the square root of 12.5, so a grid of 12.5 gives clutterDist_ itself, 25 about
  // 0.71 of it and 3.125 twice as much.
  float d = clutterDist_ * 3.535534f * inv;
  const Vector3 camera = GLandscapeSceneServices().CameraPosition(scene);
  const Vector3 speed = GLandscapeSceneServices().CameraSpeed(scene);
  const float s = std::sqrt(speed.x * speed.x + speed.z * speed.z);
  const float e = camera.y - SurfaceY(camera.x, camera.z);
  // Full distance below a horizontal speed of 20, none above 75 and a straight line between: 47.5
  // gives 0.5.
  const float speedFactor = s < 20.0f ? 1.0f : (s > 75.0f ? 0.0f : 1.0f - (s - 20.0f) / 55.0f);
  // Measured against d before either factor is applied. A camera at a height of d gets 1 - 0.5 /
  // 0.7, about 0.29. The smaller factor is used, not the product, so speed and height do not add
  // up.
  const float heightFactor =
      e < 0.5f * d ? 1.0f : (e > 1.2f * d ? 0.0f : 1.0f - (e - 0.5f * d) / (0.7f * d));
  d *= std::min(speedFactor, heightFactor);
  return d > 0.0f ? d : 0.0f;
}

// Main thread set-up of a frame, to be run before DrawClutter. The order matters: the distance
// gives the rectangle, Build fills the grid and only then can entities bend what stands in it.
void Landscape::PrepareClutter(const Scene& scene) {
  ClutterState& state = Clutter();
  GroundClutterCache& cache = *state.cache;
  // Cleared first, so that each early return below leaves DrawClutter with nothing to draw.
  cache.ready = false;
  bool anyObject = false;
  for (const ClutterType& t : state.types) anyObject |= t.object.NotNull();
  if (!anyObject) return;
  state.layerMasks->NextFrame();
  cache.posMaps.NextFrame();
  const float d = ClutterDistanceFor(scene);
  if (d <= 0.0f) return;
  cache.distance = d;
  const float complexity = GLandscapeSceneServices().SceneComplexity(scene);
  // The number of leading model levels that DrawClutter skips: 3 below a complexity of 175000, 2
  // below 250000 and otherwise none.
  cache.levelBias = complexity < 175000.0f ? 3 : (complexity < 250000.0f ? 2 : 0);
  // The list is read by the drawing jobs, which let each of these entities change the wind at an
  // instance.
  cache.cameraEntities.Clear();
  GLandscapeSceneServices().CollectEntities(scene, d, cache.cameraEntities);
  int x0, z0, x1, z1;
  ClutterRectWithin(scene, d, landGrid_, landRange_, x0, z0, x1, z1);
  cache.ready = cache.Build(*this, x0, z0, x1, z1, d);
  AutoArray<Entity*> benders;
  GLandscapeSceneServices().CollectBendingEntities(scene, benders);
  for (Entity* entity : benders) {
    Vector3 centre;
    const float radius = GLandscapeSceneServices().BendRadius(scene, entity, d, centre);
    // A radius of 0 or less means that the entity bends nothing this frame.
    if (radius > 0.0f) cache.BendAround(*this, scene, entity, centre, radius);
  }
}

// Answers true when no clutter would be drawn. Otherwise the masks around the point come first and
// a missing one ends the check, so the squares are not built before those masks are ready.
bool Landscape::IsClutterReady(const Scene& scene, const Vector3& point, float radius) {
  if (GLandscapeSceneServices().TerrainGrid(scene) >= 49.0f) return true;
  const float d = ClutterDistanceFor(scene);
  if (d <= 0.0f) return true;
  ClutterState& state = Clutter();
  const int lx0 = std::clamp(static_cast<int>(std::floor((point.x - radius) * invLandGrid_)), 0, landRange_ - 1);
  const int lx1 = std::clamp(static_cast<int>(std::floor((point.x + radius) * invLandGrid_)), 0, landRange_ - 1);
  const int lz0 = std::clamp(static_cast<int>(std::floor((point.z - radius) * invLandGrid_)), 0, landRange_ - 1);
  const int lz1 = std::clamp(static_cast<int>(std::floor((point.z + radius) * invLandGrid_)), 0, landRange_ - 1);
  for (int z = lz0; z <= lz1; z++) {
    for (int x = lx0; x <= lx1; x++) {
      TexMaterial* material = SquareMaterial(x, z);
      if (!material) continue;
      bool ready = false;
      state.layerMasks->Get(material, false, ready);
      if (!ready) return false;
    }
  }
  int x0, z0, x1, z1;
  ClutterRectWithin(scene, d, landGrid_, landRange_, x0, z0, x1, z1);
  // Fills the grid for the camera's rectangle, because presentTypes, read next, is known only
  // after a build.
  state.cache->Build(*this, x0, z0, x1, z1, d);
  // The noise texture the world configuration made is the landscape's readiness texture: it
  // must be wholly loaded (asking queues it). Every present type is asked all the same.
  bool ready = noiseTexture_.IsNull() || noiseTexture_->RequestWhole(false);
  for (int t : state.cache->presentTypes) {
    LODShape* model = state.types[t].model.GetRef();
    if (!model || model->NLevels() <= 0) continue;
    if (!GLandscapeSceneServices().LevelReady(scene, model, 0)) ready = false;
  }
  return ready;
}

// Drops the terrain squares under the bounding circle of the object, so they are generated again.
// With a grid of 10, a position of 25 and a radius of 6, the range 19 to 31 covers squares 1 to 3.
// Without a shape the radius is 0 and only the square under the position is dropped.
void Landscape::InvalidateClutterAround(const Object& object) {
  const LODShape* model = object.GetShape();
  const float radius = object.Scale() * (model ? model->BoundingSphere() : 0.0f);
  const Vector3 p = object.Position();
  const float inv = invTerrainGrid_;
  const int x0 = static_cast<int>(std::floor((p.x - radius) * inv)), x1 = static_cast<int>(std::floor((p.x + radius) * inv));
  const int z0 = static_cast<int>(std::floor((p.z - radius) * inv)), z1 = static_cast<int>(std::floor((p.z + radius) * inv));
  GroundClutterCache& cache = *Clutter().cache;
  for (int z = z0; z <= z1; z++) {
    for (int x = x0; x <= x1; x++) cache.InvalidateSquare(*this, x, z);
  }
}

void Landscape::ClearClutterCache() { Clutter().cache->Clear(); }

// The instances were placed from the masks, so both go together; clearing the masks alone would
// leave squares planted from the old ones.
void Landscape::ClearClutterCaches() {
  ClearClutterCache();
  Clutter().layerMasks->Clear();
}
