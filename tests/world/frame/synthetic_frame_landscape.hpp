/*
 * The constructor builds the whole world once and the overrides then only report it, so
 * requesting, keeping or releasing a cell changes nothing. Objects are first dealt into temporary
 * lists, one per cell of the square, and the lists that fall inside the grid are then moved into
 * cells_. Terrain queries and object placement share Height(), so objects stand on the surface
 * that SurfaceY() reports. Entries and lists hold raw pointers to occluder_ and into cells_, so a
 * built landscape must not be copied.
 */
#pragma once

// A synthetic frame landscape for tests and benchmarks: a grid of cells with rolling terrain,
// a given number of static objects spread over a square of cells around a centre, one upright
// occluder (a box model) in every tenth cell and one free object after the level groups in
// every cell. Every object has the same small box model, so the scene takes it. All cells are
// loaded. Deterministic: the same arguments give the same world.

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "entity/object.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "world/frame/frame_landscape.hpp"

namespace world_test {

class SyntheticFrameLandscape : public FrameLandscape {
public:
  // objects spread over (2 * halfSide)^2 cells around cell (centre, centre).
  SyntheticFrameLandscape(int gridSize, float cellSize, int objects, int centre, int halfSide)
      : gridSize_(gridSize), cellSize_(cellSize), cells_(static_cast<size_t>(gridSize * gridSize)) {
    // Static because occluder_ keeps pointers to these arrays after the constructor returns.
    static const Vector3 kBox[8] = {Vector3(-6, 0, -6), Vector3(6, 0, -6), Vector3(6, 0, 6), Vector3(-6, 0, 6),
                                    Vector3(-6, 9, -6), Vector3(6, 9, -6), Vector3(6, 9, 6), Vector3(-6, 9, 6)};
    // Corner indices in pairs: four bottom edges, four top edges, then the four uprights, 12 in
    // all.
    static const int32_t kEdges[24] = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4, 0, 4, 1, 5, 2, 6, 3, 7};
    occluder_.vertices = kBox;
    occluder_.vertexCount = 8;
    occluder_.edges = kEdges;
    occluder_.edgeCount = 12;
    // halfSide must be at least 1 when there are objects, since cellCount is a divisor below.
    const int side = 2 * halfSide;
    const int cellCount = side * side;
    model_ = new LODShape("synthetic", 1000.0f);
    Ref<Shape> level = new Shape;
    // One triangle is enough: its corners span the full box from (-2, 0, -2) to (2, 4, 2) that the
    // model and the cell entries use.
    level->AddVertex(Vector3(-2, 0, -2), Vector3(0, 1, 0), 0, 0, 0);
    level->AddVertex(Vector3(2, 4, 2), Vector3(0, 1, 0), 0, 0, 0);
    level->AddVertex(Vector3(2, 0, 2), Vector3(0, 1, 0), 0, 0, 0);
    level->Faces().Add({0, 1, 2});
    level->RecalculateBounds();
    model_->AddShape(level.GetRef(), 1.0f);
    model_->SetBox(Vector3(-2, 0, -2), Vector3(2, 4, 2));
    model_->CalculateBoundingSphere(true);
    objects_.reserve(static_cast<size_t>(objects));
    for (int i = 0; i < objects; i++) objects_.push_back(new Object(model_.GetRef(), 1, ObjectId(), true));
    objectCount_ = objects;
    uint32_t seed = 12345;
    // Unsigned overflow wraps, so the sequence is repeatable. The shift leaves 24 bits, which a
    // float holds exactly, giving values from 0 up to but not including 1.
    auto next = [&seed]() {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    std::vector<std::vector<FrameCellObject>> lists(static_cast<size_t>(cellCount));
    for (int i = 0; i < objects; i++) {
      // Objects go round the cells in turn. With halfSide 2, side is 4 and cellCount 16, so object
      // 18 gets c = 2: x = centre, z = centre - 2, as that cell's second object.
      const int c = i % cellCount;
      const int x = centre - halfSide + c % side;
      const int z = centre - halfSide + c / side;
      FrameCellObject o;
      o.object = objects_[static_cast<size_t>(i)].GetRef();
      const float px = (static_cast<float>(x) + next()) * cellSize;
      const float pz = (static_cast<float>(z) + next()) * cellSize;
      o.transform = Matrix4P(M3Identity, Vector3(px, Height(px, pz), pz));
      o.object->SetPosition(o.transform.Position());
      o.boxMin = Vector3(-2, 0, -2);
      o.boxMax = Vector3(2, 4, 2);
      // The first object of every tenth cell is an occluder; the last one is a free object.
      o.occluder = (c % 10 == 0 && lists[static_cast<size_t>(c)].empty()) ? &occluder_ : nullptr;
      // Must follow the empty() test above, or no cell would get an occluder.
      lists[static_cast<size_t>(c)].push_back(o);
    }
    for (int c = 0; c < cellCount; c++) {
      const int x = centre - halfSide + c % side;
      const int z = centre - halfSide + c / side;
      // Cells of the square beyond the grid edge are dropped; their objects still count in
      // ObjectCount().
      if (x < 0 || z < 0 || x >= gridSize || z >= gridSize) continue;
      Cell& cell = cells_[static_cast<size_t>(z * gridSize + x)];
      cell.objects = std::move(lists[static_cast<size_t>(c)]);
      const int n = static_cast<int>(cell.objects.size());
      // With 5 objects the group takes 4 and the last is free; a lone object stays in the group,
      // so that cell has no free one.
      cell.groups[0] = FrameLevelGroup{n > 1 ? n - 1 : n, 1e12f};
      cell.list.count = n;
      // Taken after the move; adding to cell.objects later could leave this pointer dangling.
      cell.list.objects = cell.objects.data();
      cell.list.groups = cell.groups;
      cell.list.groupCount = 1;
      cell.list.largestSize = 12.0f;
      const float cx = (static_cast<float>(x) + 0.5f) * cellSize, cz = (static_cast<float>(z) + 0.5f) * cellSize;
      cell.list.sphereCentre = Vector3(cx, Height(cx, cz) + 5.0f, cz);
      // Half a cell's diagonal is about 0.707 of its side, so 0.75 reaches past the corners
      // horizontally.
      cell.list.sphereRadius = cellSize * 0.75f;
    }
  }

  static float Height(float x, float z) { return 20.0f * std::sin(x * 0.004f) * std::cos(z * 0.003f); }

  int GridSize() const override { return gridSize_; }
  float CellSize() const override { return cellSize_; }
  // Has no gaps in its bits only when the grid size is a power of two: 16 gives 15.
  int32_t GridMask() const override { return gridSize_ - 1; }
  float SurfaceY(float x, float z) const override { return Height(x, z); }
  float WaterSurfaceY(float x, float z) const override { return -1e6f; }
  float CornerHeight(int x, int z) const override {
    return Height(static_cast<float>(x) * cellSize_, static_cast<float>(z) * cellSize_);
  }
  int RequestCell(int x, int z, float priority) override { return 1; }
  void KeepCell(int x, int z) override {}
  void ReleaseCell(int x, int z) override {}
  const FrameCellObjects* CellObjects(int x, int z, bool light) override {
    if (x < 0 || z < 0 || x >= gridSize_ || z >= gridSize_) return nullptr;
    return &cells_[static_cast<size_t>(z * gridSize_ + x)].list;
  }
  int AlwaysPresentCount() const override { return 0; }
  FrameAlwaysPresent AlwaysPresent(int i) const override { return FrameAlwaysPresent(); }
  float TerrainViewDistance() const override { return 1500.0f; }
  bool IsLoadIdle() const override { return true; }
  bool PreloadAround(const Vector3&, float, float, float, const Object*) override { return true; }
  void RebuildTerrainGrid(bool refresh) override {}

  int ObjectCount() const { return objectCount_; }

private:
  struct Cell {
    std::vector<FrameCellObject> objects;
    FrameLevelGroup groups[1];
    FrameCellObjects list;
  };
  int gridSize_;
  float cellSize_;
  std::vector<Cell> cells_;
  Ref<LODShape> model_;
  std::vector<Ref<Object>> objects_;
  int objectCount_ = 0;
  FrameOccluderModel occluder_;
};

}  // namespace world_test
