// Heights on coarser grids, the segment builder's vertex normals and the per-segment height
// table: what the terrain's drawing segments, the clutter and the water read of the terrain.

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/materials/tex_material.hpp"
#include "terrain/land_cache.hpp"
#include "terrain/land_segment.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_world_link.hpp"

namespace {

constexpr float kMaxFloat = std::numeric_limits<float>::max();
// The cells of one segment's land-shadow grid (land squares) the terrain's vertex program takes.
constexpr int kMaxDrawnSegmentCells = 143;

// A non-negative remainder, also of negative values.
int PositiveMod(int a, int b) {
  const int m = a % b;
  return m < 0 ? m + b : m;
}

}  // namespace

void Landscape::VertexLevelHeights(float out[3], int col, int row, int lowest) const {
  const int m = std::clamp(lowest, 0, 2);
  const int next = std::max(m, 1);
  if (m == 0) out[0] = heights_.Height(col, row);
  for (int i = next; i <= 2; i++) {
    const int e = 1 << i;
    const float u = static_cast<float>(col & (e - 1)) / static_cast<float>(e);
    const float w = static_cast<float>(row & (e - 1)) / static_cast<float>(e);
    float h00, h01, h10, h11;
    CornerHeightsAtStep(col & -e, row & -e, e, e, h00, h01, h10, h11);
    out[i] = terrain_cells::TriangleY(h00, h10, h01, h11, u, w);
  }
  for (int j = 0; j < m; j++) out[j] = out[m];
}

Vector3 Landscape::VertexNormal(int col, int row) const {
  Vector3 n(heights_.Height(col + 1, row) - heights_.Height(col - 1, row), -heights_.GridSize(),
            heights_.Height(col, row + 1) - heights_.Height(col, row - 1));
  const float size2 = n.SquareSize();
  if (size2 > std::numeric_limits<float>::min()) n = n * (1.0f / std::sqrt(size2));
  return n;
}

void Landscape::FlushSegmentAt(int x, int z) {
  if (cache_) cache_->FlushSegmentAt(x, z);
}

void Landscape::SetSegmentLayout(int size, int offset) {
  segmentSize_ = size > 0 ? size : 1;
  segmentOffset_ = offset;
  // The cache draws in the same pattern, with the levels its size allows.
  if (cache_) {
    const int levels = segmentSize_ % 4 == 0 ? 3 : segmentSize_ % 2 == 0 ? 2 : 1;
    cache_->SetLayout(segmentSize_, segmentOffset_, levels, cache_->WaterSegmentSize(), cache_->MergedMaterials());
  }
}

void Landscape::MaterialTiles(int& size, int& offset) const {
  size = 1;
  offset = 0;
  TexMaterial* first = SquareMaterial(0, 0);
  if (!first || !InLandGrid(0, 0)) return;
  const PixelShaderID ps = first->GetPixelShaderID();
  if (ps != PSTerrainX && (ps < PSTerrain1 || ps > PSTerrain15)) return;
  // The run of squares down column 0 whose materials share the first stage's texture.
  auto run = [&](int z0) {
    TexMaterial* start = z0 < landRange_ ? SquareMaterial(0, z0) : nullptr;
    if (!start) return 0;
    Texture* texture = start->GetStageTexture(0);
    int n = 0;
    for (int z = z0; z < landRange_; z++) {
      TexMaterial* m = SquareMaterial(0, z);
      if (!m || m->GetStageTexture(0) != texture) break;
      n++;
    }
    return n;
  };
  const int r1 = run(0);
  const int r2 = run(r1);
  size = std::max({r1, r2, 1});
  offset = r1 % size;
}

int Landscape::UpdateSegmentSize(bool force) {
  if (!outsideMaterial_) outsideMaterial_ = Ref<TexMaterial>(SquareMaterial(0, 0));
  int tiles = 1, tileOffset = 0;
  MaterialTiles(tiles, tileOffset);
  const int perLand = 1 << std::max(terrainRangeLog_ - landRangeLog_, 0);
  const float view = worldLink_ ? worldLink_->ViewDistance() : 900.0f;
  SegmentLayout layout = ChooseSegmentSize(perLand, invLandGrid_, view, tiles, tileOffset);
  // The terrain drawing hands a segment's land-shadow values to the engine in at most
  // kMaxDrawnSegmentCells cells: a larger segment (12 squares a side: 144) would lose its last
  // cells. The largest size that keeps three levels and fits (8) stands in.
  if (layout.segmentSize * layout.segmentSize > kMaxDrawnSegmentCells) {
    layout.segmentSize = 8;
    layout.segmentOffset = PositiveMod(tileOffset, 8);
    layout.segmentLevels = 3;
    layout.mergedMaterials = tiles % 8 == 0;
  }
  const int oldSize = segmentSize_, oldOffset = segmentOffset_;
  segmentSize_ = layout.segmentSize;
  segmentOffset_ = layout.segmentOffset;
  if (cache_) {
    // Water segments of 8 cells beyond a 3,000 m view distance, else of 4: a new size drops
    // the water segments and meshes, and the water cells are measured again at the new size.
    const int oldWaterSize = cache_->WaterSegmentSize();
    cache_->SetLayout(segmentSize_, segmentOffset_, layout.segmentLevels, layout.waterSegmentSize,
                      layout.mergedMaterials);
    cache_->SetCapacities(view);
    if (cache_->WaterSegmentSize() != oldWaterSize) RebuildWaterCells(false);
  }
  // Without tiled terrain materials, or with the layout as it was and no force, the height
  // bounds stay as they are (none after a world configuration: nothing is culled by them).
  if (tiles < 2 || (segmentSize_ == oldSize && segmentOffset_ == oldOffset && !force)) {
    return cache_ ? cache_->WaterCapacity() : 0;
  }
  // One merged material per segment block when the material tiles hold whole segments.
  if (cache_) {
    if (cache_->MergedMaterials()) {
      cache_->BuildSimpleTerrainMaterials(*this);
    } else {
      cache_->simpleTerrain = SimpleTerrainMaterials();
    }
  }
  BuildSegmentHeightBounds();
  return segmentHeights_.Width() * segmentHeights_.Height();
}

void Landscape::BuildSegmentHeightBounds() {
  const int range = heights_.Size();
  const int k = 1 << std::max(terrainRangeLog_ - landRangeLog_, 0);
  const int v = segmentSize_ * k;
  // Segments are shifted along z by the offset; the first row starts at vertex -shift.
  const int shift = PositiveMod(-(k * segmentOffset_), v);
  const int columns = (range + v - 1) / v;
  const int rows = (range + shift + v - 1) / v;
  segmentHeights_.Resize(columns, rows);
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < columns; c++) {
      SegmentHeightTable::Entry entry{kMaxFloat, -kMaxFloat};
      const int x0 = c * v, z0 = r * v - shift;
      for (int z = z0; z <= z0 + v; z++) {
        for (int x = x0; x <= x0 + v; x++) {
          const float h = heights_.Height(x, z);
          entry.minimum = std::min(entry.minimum, h);
          entry.maximum = std::max(entry.maximum, h);
        }
      }
      segmentHeights_.At(c, r) = entry;
    }
  }
}

void Landscape::SegmentBoundingBox(const LandCellRect& rect, HeightBox& box) const {
  const int s = segmentSize_;
  const int column = rect.xMin / s;
  const int row = (rect.zMin + PositiveMod(-segmentOffset_, s)) / s;
  float minimum = kMaxFloat, maximum = -kMaxFloat;
  if (segmentHeights_.Inside(column, row)) {
    minimum = std::min(segmentHeights_.At(column, row).minimum, kMaxFloat);
    maximum = std::max(segmentHeights_.At(column, row).maximum, -kMaxFloat);
  }
  const int k = 1 << std::max(terrainRangeLog_ - landRangeLog_, 0);
  const int range = heights_.Size();
  const bool leaves = rect.xMin * k < 0 || rect.zMin * k < 0 || rect.xMax * k >= range || rect.zMax * k >= range;
  if (leaves && segmentHeights_.Width() > 0 && segmentHeights_.Height() > 0) {
    // Beyond the grid the terrain continues at its edge heights: the nearest entry stands in.
    const SegmentHeightTable::Entry& edge = segmentHeights_.At(std::clamp(column, 0, segmentHeights_.Width() - 1),
                                                               std::clamp(row, 0, segmentHeights_.Height() - 1));
    minimum = std::min(minimum, edge.minimum);
    maximum = std::max(maximum, edge.maximum);
  }
  const float grid = static_cast<float>(k) * heights_.GridSize();
  box.xMin = static_cast<float>(rect.xMin) * grid;
  box.yMin = minimum - 2.0f;
  box.zMin = static_cast<float>(rect.zMin) * grid;
  box.xMax = static_cast<float>(rect.xMax) * grid;
  box.yMax = maximum;
  box.zMax = static_cast<float>(rect.zMax) * grid;
}

float Landscape::DistanceToCellRect(const Vector3& point, float minimum, const LandCellRect& rect) const {
  const float x0 = static_cast<float>(rect.xMin) * landGrid_, x1 = static_cast<float>(rect.xMax) * landGrid_;
  const float z0 = static_cast<float>(rect.zMin) * landGrid_, z1 = static_cast<float>(rect.zMax) * landGrid_;
  const float dx = point.x < x0 ? x0 - point.x : point.x > x1 ? point.x - x1 : 0.0f;
  const float dz = point.z < z0 ? z0 - point.z : point.z > z1 ? point.z - z1 : 0.0f;
  const float d = dx == 0.0f && dz == 0.0f ? 0.0f : std::sqrt(dx * dx + dz * dz);
  return std::max(minimum, d);
}
