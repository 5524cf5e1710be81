#include "terrain/landscape.hpp"

#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/entity.hpp"

Landscape* TheLandscape = nullptr;

namespace {

// The environment field's levels kept for cells outside the grid: sea and meadow.
constexpr uint8_t kOffGridEnvironment = 0x33;
constexpr uint16_t kOffGridGeography = 0x63;
constexpr uint16_t kGeographyForest = 8;

// A point in cells around which four cells blend: the lower cell and the weights of the upper.
struct CellBlend {
  int x, z;
  float fx, fz;
};

// A grid coordinate that converts to int safely: scripts may ask about any position, NaN and
// far-off values included; beyond the grid every position reads the edge cells anyway.
float SafeGridCoordinate(float g) {
  if (std::isnan(g)) return 0.0f;
  return std::clamp(g, -1.0e9f, 1.0e9f);
}

CellBlend BlendAt(float x, float z, float invCell) {
  const float gx = SafeGridCoordinate(x * invCell - 0.5f);
  const float gz = SafeGridCoordinate(z * invCell - 0.5f);
  const float ix = std::floor(gx);
  const float iz = std::floor(gz);
  return {static_cast<int>(ix), static_cast<int>(iz), gx - ix, gz - iz};
}

template <class Value>
float Bilinear(const CellBlend& b, Value value) {
  const float v00 = value(b.x, b.z);
  const float v10 = value(b.x + 1, b.z);
  const float v01 = value(b.x, b.z + 1);
  const float v11 = value(b.x + 1, b.z + 1);
  const float low = v00 + (v10 - v00) * b.fx;
  const float high = v01 + (v11 - v01) * b.fx;
  return low + (high - low) * b.fz;
}

}  // namespace

void Landscape::RegisterEntity(Entity* entity) {
  registered_++;
  if (entity) objects_.emplace_back(entity);
}

void Landscape::UnregisterEntity(Entity* entity) {
  registered_--;
  for (size_t i = 0; i < objects_.size(); i++) {
    if (objects_[i].GetLink() == entity) {
      objects_.erase(objects_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
}

Object* Landscape::NearestObject(const Vector3& position, float radius, ObjectFilter filter) const {
  Object* best = nullptr;
  float best2 = radius * radius;
  for (const OLinkObject& link : objects_) {
    Object* object = link.GetLink();
    if (!object || (filter && !filter(*object))) continue;
    const float d2 = (object->Position() - position).SquareSize();
    if (d2 <= best2) {
      best2 = d2;
      best = object;
    }
  }
  return best;
}

void Landscape::InitTerrainGrid(int size, float cellSize) {
  // Sizes come from the caller's world description: refused beyond a grid of 4096 x 4096.
  if (size < 0 || size > 4096 || !(cellSize > 0.0f)) {
    ReportMessage("Bad terrain grid %d x %g", size, static_cast<double>(cellSize));
    return;
  }
  gridSize_ = size;
  cellSize_ = cellSize;
  invCellSize_ = 1.0f / cellSize;
  const size_t cells = static_cast<size_t>(size) * static_cast<size_t>(size);
  heights_.assign(cells, 0.0f);
  environment_.assign(cells, 0);
  geography_.assign(cells, 0);
}

int Landscape::CellIndex(int x, int z) const {
  if (x < 0 || z < 0 || x >= gridSize_ || z >= gridSize_) return -1;
  return z * gridSize_ + x;
}

void Landscape::SetHeight(int x, int z, float height) {
  const int i = CellIndex(x, z);
  if (i >= 0) heights_[static_cast<size_t>(i)] = height;
}

void Landscape::SetEnvironment(int x, int z, uint8_t field) {
  const int i = CellIndex(x, z);
  if (i >= 0) environment_[static_cast<size_t>(i)] = field;
}

void Landscape::SetGeography(int x, int z, uint16_t flags) {
  const int i = CellIndex(x, z);
  if (i >= 0) geography_[static_cast<size_t>(i)] = flags;
}

uint8_t Landscape::GetEnvironment(int x, int z) const {
  if (gridSize_ == 0) return 0;
  const int i = CellIndex(x, z);
  if (i >= 0) return environment_[static_cast<size_t>(i)];
  const int cx = std::clamp(x, 0, gridSize_ - 1);
  const int cz = std::clamp(z, 0, gridSize_ - 1);
  return environment_[static_cast<size_t>(CellIndex(cx, cz))] & kOffGridEnvironment;
}

uint16_t Landscape::GetGeography(int x, int z) const {
  if (gridSize_ == 0) return 0;
  const int i = CellIndex(x, z);
  if (i >= 0) return geography_[static_cast<size_t>(i)];
  const int cx = std::clamp(x, 0, gridSize_ - 1);
  const int cz = std::clamp(z, 0, gridSize_ - 1);
  return geography_[static_cast<size_t>(CellIndex(cx, cz))] & kOffGridGeography;
}

float Landscape::SurfaceY(float x, float z) const {
  if (gridSize_ == 0) return 0.0f;
  const float gx = SafeGridCoordinate(x * invCellSize_);
  const float gz = SafeGridCoordinate(z * invCellSize_);
  const float ix = std::floor(gx);
  const float iz = std::floor(gz);
  const CellBlend b{static_cast<int>(ix), static_cast<int>(iz), gx - ix, gz - iz};
  return Bilinear(b, [this](int cx, int cz) {
    cx = std::clamp(cx, 0, gridSize_ - 1);
    cz = std::clamp(cz, 0, gridSize_ - 1);
    return heights_[static_cast<size_t>(CellIndex(cx, cz))];
  });
}

float Landscape::GetEnvironmentValue(float x, float z, int type) const {
  if (type < 0 || type > 3) {
    ReportMessage("Bad EnvType");
    return 0.0f;
  }
  const int shift = type * 2;
  return Bilinear(BlendAt(x, z, invCellSize_),
                  [this, shift](int cx, int cz) { return static_cast<float>((GetEnvironment(cx, cz) >> shift) & 3) / 3.0f; });
}

float Landscape::GetForestValue(float x, float z) const {
  return Bilinear(BlendAt(x, z, invCellSize_),
                  [this](int cx, int cz) { return (GetGeography(cx, cz) & kGeographyForest) ? 1.0f : 0.0f; });
}
