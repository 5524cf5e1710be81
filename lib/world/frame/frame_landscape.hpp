#pragma once

// FrameLandscape: what the world's frame preparation asks of the landscape: the object grid and
// its cells' object lists, the cell requests of the preload region, heights of terrain and
// water, and the landscape's preload and readiness queries.
//
// The landscape itself does not derive from this (it sits below the world); the world reaches
// it through LandscapeFrameAdaptor, installed by default over TheLandscape. Tests replace it
// with a landscape of their own through World::SetFrameLandscape and put the default back.
//
// Main thread only. The object lists a cell query returns stay valid until the next request.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"

class Landscape;
class Object;

// An occluder model: its vertices and its edges as pairs of vertex indices.
struct FrameOccluderModel {
  const Vector3* vertices = nullptr;
  int32_t vertexCount = 0;
  const int32_t* edges = nullptr;
  int32_t edgeCount = 0;
};

// One static object of a cell's list.
struct FrameCellObject {
  // Flag bit: drawn only together with its cell's visibility.
  static constexpr uint32_t kDrawnWithCell = 4;

  Object* object = nullptr;
  Matrix4P transform;
  // The object-space bounding box.
  Vector3 boxMin;
  Vector3 boxMax;
  uint32_t flags = 0;
  // A fixed level of detail (0 or more), or -1 when the scene chooses.
  int32_t level = -1;
  uint8_t drawable = 1;
  // The object's type is an occluder (with this model) or forbids batching into runs.
  const FrameOccluderModel* occluder = nullptr;
  uint8_t forbidBatch = 0;
  // The object's index in its cell's object list (FrameCellObjects::listObjects); -1 for one
  // that is in no list (an entity filed in the cell).
  int32_t listIndex = -1;
};

// A level group: the objects up to end (exclusive) are worth drawing within the squared limit.
struct FrameLevelGroup {
  int32_t end = 0;
  float limit2 = 0.0f;
};

// The object list of one cell.
struct FrameCellObjects {
  Vector3 sphereCentre;
  float sphereRadius = 0.0f;
  int32_t count = 0;
  int32_t neverDrawn = 0;
  float largestSize = 0.0f;
  const FrameCellObject* objects = nullptr;
  const FrameLevelGroup* groups = nullptr;
  int32_t groupCount = 0;
  // The landscape's own object list of the cell, whose runs of identical objects the scene may
  // draw as one group (null when the cell hands over none), its object array and its
  // reference point.
  const void* list = nullptr;
  const Ref<Object>* listObjects = nullptr;
  Vector3 referencePoint;
  bool HasDrawable() const { return count > neverDrawn; }
};

// An entry of the landscape's always-present list.
struct FrameAlwaysPresent {
  Object* object = nullptr;
  uint8_t alwaysVisible = 0;
  // Game time (ms) after which the entry expires; 0 for none.
  int32_t expiry = 0;
};

class FrameLandscape {
public:
  virtual ~FrameLandscape() = default;

  // The object grid: gridSize cells of cellSize metres per side.
  virtual int GridSize() const = 0;
  virtual float CellSize() const = 0;
  // Coordinates with bits outside the mask are off the map.
  virtual int32_t GridMask() const = 0;
  bool IsOffMap(int x, int z) const { return ((x | z) & ~GridMask()) != 0; }

  virtual float SurfaceY(float x, float z) const = 0;
  // The water surface height at (x, z); far below the terrain where there is no water.
  virtual float WaterSurfaceY(float x, float z) const = 0;
  // The terrain height at a cell corner, for the horizon profiles.
  virtual float CornerHeight(int x, int z) const = 0;

  // Requests the objects of a cell: 0 while not loaded, 1 when loaded, another non-zero value
  // when the request was accepted.
  virtual int RequestCell(int x, int z, float priority) = 0;
  virtual void KeepCell(int x, int z) = 0;
  virtual void ReleaseCell(int x, int z) = 0;
  // The objects of a cell (light: the reduced loading mode of far cells); null when none.
  virtual const FrameCellObjects* CellObjects(int x, int z, bool light) = 0;
  // The frame's run of CellObjects calls begins and ends; nothing moves in between, so a
  // landscape that files its entities into cells by their positions may do it once for the run.
  virtual void BeginCellQueries() {}
  virtual void EndCellQueries() {}

  virtual int AlwaysPresentCount() const = 0;
  virtual FrameAlwaysPresent AlwaysPresent(int i) const = 0;
  // The landscape's own terrain view distance (metres).
  virtual float TerrainViewDistance() const = 0;

  // Nothing pending to load.
  virtual bool IsLoadIdle() const = 0;
  // Preloads the objects within radius of a position with a time budget and a quality factor;
  // exclude is an object whose own model is not waited for. True when all is loaded.
  virtual bool PreloadAround(const Vector3& position, float radius, float budget, float quality,
                             const Object* exclude) = 0;
  // Rebuilds the terrain grid after a change of the view settings; with refresh also the
  // loaded area around the scene camera.
  virtual void RebuildTerrainGrid(bool refresh) = 0;
};

// The default frame landscape over the landscape of the scene: its object grid, whose cells
// hand over their static objects (as one level group per shape group of the cell's list) and
// after them the registered entities filed in the cell; every cell counts as loaded, there is
// no water and nothing pending. Without a landscape, or over one without terrain (a grid of one
// cell): a flat, empty grid of 256 cells of 50 m. The preload around a position is the
// landscape's own.
class LandscapeFrameAdaptor : public FrameLandscape {
public:
  static constexpr int kGridSize = 256;
  static constexpr float kCellSize = 50.0f;

  explicit LandscapeFrameAdaptor(Landscape* landscape) : landscape_(landscape) {}
  void SetLandscape(Landscape* landscape) {
    landscape_ = landscape;
    filed_ = false;
  }
  Landscape* GetLandscape() const { return landscape_; }

  int GridSize() const override;
  float CellSize() const override;
  int32_t GridMask() const override;
  float SurfaceY(float x, float z) const override;
  float WaterSurfaceY(float x, float z) const override { return -1e6f; }
  float CornerHeight(int x, int z) const override { return SurfaceY(x * CellSize(), z * CellSize()); }
  int RequestCell(int x, int z, float priority) override { return 1; }
  void KeepCell(int x, int z) override {}
  void ReleaseCell(int x, int z) override {}
  const FrameCellObjects* CellObjects(int x, int z, bool light) override;
  // The registered entities are filed once at the start of a run of cell queries, not at each.
  void BeginCellQueries() override;
  void EndCellQueries() override { filed_ = false; }
  int AlwaysPresentCount() const override { return 0; }
  FrameAlwaysPresent AlwaysPresent(int i) const override { return FrameAlwaysPresent(); }
  float TerrainViewDistance() const override { return 1200.0f; }
  bool IsLoadIdle() const override { return true; }
  // The landscape's standing preload request (true without a landscape).
  bool PreloadAround(const Vector3& position, float radius, float budget, float quality,
                     const Object* exclude) override;
  void RebuildTerrainGrid(bool refresh) override {}

private:
  bool HasOwnGrid() const;

  Landscape* landscape_;
  // Within a run of cell queries, the entities filed at its start.
  bool filed_ = false;
  FrameCellObjects empty_;
  // The last cell handed over (valid until the next query).
  FrameCellObjects cell_;
  AutoArray<FrameCellObject> objects_;
  AutoArray<FrameLevelGroup> groups_;
};
