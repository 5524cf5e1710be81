// The landscape's object grid, its surface readers (cell corners, ground layer, surfaces, the
// sea) and the roadway height under a point.

#include <algorithm>
#include <cmath>

#include "model/animation_context.hpp"
#include "render_base/texture.hpp"
#include "model/geometry/polygon_clip.hpp"
#include "model/geometry/roadway_faces.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_caches.hpp"

namespace {

// A world coordinate in cells that converts to int safely (NaN and far-off values included):
// the nearest integer of (coordinate in cells - 0.5), ties to even, clamped into the grid.
int CellCoordinate(float world, float invCell, int size) {
  // A cell's centre is a whole number here and rounding picks the nearest centre: with 50 m cells,
  // 130 gives 2.6 - 0.5 = 2.1, so cell 2. A point exactly on an edge goes to the even neighbour:
  // both 100 (1.5) and 150 (2.5) land in cell 2.
  float g = world * invCell - 0.5f;
  if (std::isnan(g)) g = 0.0f;
  // Clamping comes before the cast, since converting an out-of-range float to int is undefined.
  // The size must be at least 1, or the bounds cross.
  g = std::clamp(std::nearbyint(g), 0.0f, static_cast<float>(size - 1));
  return static_cast<int>(g);
}

// What readers of a cell without a list walk: nothing.
const ObjectListFull& EmptyObjectList() {
  static const ObjectListFull empty;
  return empty;
}

}  // namespace

// Reading never creates a list, unlike ListFor; all cells without one share a single empty list.
const ObjectListFull& Landscape::CellAt(int x, int z) const {
  const ObjectListFull* list = ListSlot(x, z);
  return list ? *list : EmptyObjectList();
}

// Const, yet it fills the slot on first use. The grid owns the new list until ClearObjectGrid
// deletes it.
ObjectListFull& Landscape::ListFor(int x, int z) const {
  ObjectListFull* list = ListSlot(x, z);
  if (!list) {
    const float centreX = (static_cast<float>(x) + 0.5f) * landGrid_;
    const float centreZ = (static_cast<float>(z) + 0.5f) * landGrid_;
    list = new ObjectListFull(x, z, landGrid_, SurfaceY(centreX, centreZ));
    objectGrid_.Set(x, z, list);
  }
  return *list;
}

void Landscape::ClearObjectGrid() {
  ForEachList([this](ObjectListFull* list, int, int) {
    // Uncached while the list still exists; the slots are nulled after the loop so that none keeps
    // a deleted pointer.
    UncacheObjectList(list);
    delete list;
  });
  objectGrid_.Fill(nullptr);
}

void Landscape::ObjectCellOf(const Vector3& position, int& x, int& z) const {
  const int n = GetObjectGridSize();
  x = CellCoordinate(position.x, invLandGrid_, n);
  z = CellCoordinate(position.z, invLandGrid_, n);
}

const ObjectListFull* Landscape::GetObjectCell(int x, int z) const {
  const int n = GetObjectGridSize();
  if (x < 0 || z < 0 || x >= n || z >= n) return nullptr;
  // Brings moving objects to their current cells before the lookup. GetFiledObjectCell skips this,
  // so a loop over many cells can file them once beforehand, as ExplosionDamage does.
  RefileMovingObjects();
  return ListSlot(x, z);
}

const ObjectListFull* Landscape::GetFiledObjectCell(int x, int z) const {
  const int n = GetObjectGridSize();
  if (x < 0 || z < 0 || x >= n || z >= n) return nullptr;
  return ListSlot(x, z);
}

void Landscape::GetObjectGridRange(const Vector3& min, const Vector3& max, float radius, int& x0, int& z0, int& x1,
                                   int& z1) const {
  // Objects are filed by position alone, so one reaching into the range may sit in a cell outside
  // it; the margin widens the search. With 50 m cells, radius 10 around 100 spans 65 to 135, cells
  // 1 to 2.
  const float r = std::max(radius + 25.0f, 0.0f);
  const int n = GetObjectGridSize();
  x0 = CellCoordinate(std::min(min.x, max.x) - r, invLandGrid_, n);
  z0 = CellCoordinate(std::min(min.z, max.z) - r, invLandGrid_, n);
  x1 = CellCoordinate(std::max(min.x, max.x) + r, invLandGrid_, n);
  z1 = CellCoordinate(std::max(min.z, max.z) + r, invLandGrid_, n);
}

void Landscape::AddObject(Object* object) {
  if (!object) return;
  int x, z;
  ObjectCellOf(object->Position(), x, z);
  // A landscape id names the object's cell; the position decides for any other id.
  const ObjectId id = object->GetObjectId();
  const int n = GetObjectGridSize();
  if (id.IsStatic() && id.CellColumn() < n && id.CellRow() < n) {
    x = id.CellColumn();
    z = id.CellRow();
  }
  // The list and the clutter hook get the same cell, which may differ from the one under the
  // object's position.
  ListFor(x, z).Add(object, false);
  staticCount_++;
  OnClutterObjectAdded(*object, x, z);
}

float Landscape::GetGroundLayer(int x, int z) const {
  const int i = CellIndex(x, z);
  // Stored in hundredths: a byte of 25 reads as 0.25, and 2.55 is the maximum. Cells outside read
  // as 0.
  return i < 0 ? 0.0f : static_cast<float>(groundLayer_[static_cast<size_t>(i)]) * 0.01f;
}

void Landscape::SetGroundLayer(int x, int z, uint8_t value) {
  const int i = CellIndex(x, z);
  if (i >= 0) groundLayer_[static_cast<size_t>(i)] = value;
}

void Landscape::SetCellSurface(int x, int z, SurfaceInfo* surface) {
  const int i = CellIndex(x, z);
  if (i >= 0) surfaces_[static_cast<size_t>(i)] = surface;
}

SurfaceInfo* Landscape::GetSurface(float x, float z) const {
  // Looked up on the height grid, not the object grid. A surface set for the cell wins over that
  // of the ground texture.
  const int cx = CellCoordinate(x, heights_.InverseGridSize(), heights_.Size());
  const int cz = CellCoordinate(z, heights_.InverseGridSize(), heights_.Size());
  const int i = CellIndex(cx, cz);
  if (SurfaceInfo* set = i >= 0 ? surfaces_[static_cast<size_t>(i)].GetRef() : nullptr) return set;
  Texture* texture = nullptr;
  SurfaceYWithGradient(x, z, nullptr, nullptr, &texture);
  return texture ? texture->GetSurfaceInfo() : nullptr;
}

float Landscape::GetWaveHeight(float x, float z) const {
  // Also keeps a zero wave length out of the division below when there are no waves.
  if (waveAmplitude_ == 0.0f) return seaLevel_;
  // A fixed pattern of crests running diagonally over the sea.
  const float kTwoPi = 6.2831853f;
  return seaLevel_ + waveAmplitude_ * std::sin((x + z) * (kTwoPi / waveLength_));
}

bool Landscape::IsWaterSurface(const SurfaceInfo* surface) const {
  if (!surface) return false;
  if (surface == seaSurface_.GetRef()) return true;
  for (const SurfaceInfo* s : waterSurfaces_) {
    if (s == surface) return true;
  }
  return false;
}

void Landscape::MarkWaterSurface(SurfaceInfo* surface) {
  // The test covers the sea surface and earlier marks, so neither is added twice.
  if (surface && !IsWaterSurface(surface)) waterSurfaces_.Add(surface);
}

// Blends the flag bit 8 of the four surrounding cells by distance to their centres: at u = 2.25, v
// = 4 with only cell (3, 4) flagged, the share is 0.25.
float Landscape::GeographyShare(const Vector3& point) const {
  const float u = point.x * invLandGrid_ - 0.5f;
  const float v = point.z * invLandGrid_ - 0.5f;
  if (std::isnan(u) || std::isnan(v)) return 0.0f;
  // The limit keeps the int casts and the + 1 below in range, but not inside the map, so
  // GetGeography must accept outside cells.
  const float fi = std::floor(std::clamp(u, -1.0e9f, 1.0e9f));
  const float fj = std::floor(std::clamp(v, -1.0e9f, 1.0e9f));
  const float fu = std::clamp(u, -1.0e9f, 1.0e9f) - fi;
  const float fv = std::clamp(v, -1.0e9f, 1.0e9f) - fj;
  const int i = static_cast<int>(fi), j = static_cast<int>(fj);
  auto f = [this](int x, int z) { return (GetGeography(x, z) & 8) ? 1.0f : 0.0f; };
  return (1 - fu) * (1 - fv) * f(i, j) + (1 - fu) * fv * f(i, j + 1) + fu * (1 - fv) * f(i + 1, j) +
         fu * fv * f(i + 1, j + 1);
}

