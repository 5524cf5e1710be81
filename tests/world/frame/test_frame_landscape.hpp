/*
 * Tests set the public fields to choose what the landscape answers, run the code under test, then
 * read the recorded calls back. Answers don't depend on earlier calls: keeping or releasing a cell
 * is noted but doesn't alter what RequestCell() or CellObjects() returns. Terrain is flat, with
 * one height for each kind of query.
 */
#pragma once

// A frame landscape for the tests: a small grid whose cells answer requests from a table (1
// loaded unless told otherwise), which records every request, keep and release, and which holds
// object lists the test fills.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "world/frame/frame_landscape.hpp"

namespace world_test {

class TestFrameLandscape : public FrameLandscape {
public:
  explicit TestFrameLandscape(int gridSize = 16, float cellSize = 50.0f) : gridSize_(gridSize), cellSize_(cellSize) {}

  int GridSize() const override { return gridSize_; }
  float CellSize() const override { return cellSize_; }
  // A mask of 0 means not set, so SetMask(0) brings back the grid size less one.
  int32_t GridMask() const override { return mask_ ? mask_ : gridSize_ - 1; }
  void SetMask(int32_t mask) { mask_ = mask; }
  float SurfaceY(float x, float z) const override { return surface; }
  float WaterSurfaceY(float x, float z) const override { return water; }
  float CornerHeight(int x, int z) const override { return corner; }

  int RequestCell(int x, int z, float priority) override {
    // Recorded before the lookup, in call order and with repeats, whatever the answer.
    requests.push_back({x, z});
    auto it = answers.find({x, z});
    return it == answers.end() ? defaultAnswer : it->second;
  }
  void KeepCell(int x, int z) override { kept.push_back({x, z}); }
  void ReleaseCell(int x, int z) override { released.push_back({x, z}); }
  // A cell without an entry yields the shared empty list, never null, even outside the grid. Both
  // cases count as a query, and light makes no difference.
  const FrameCellObjects* CellObjects(int x, int z, bool light) override {
    cellQueries++;
    auto it = cells.find({x, z});
    return it == cells.end() ? &empty_ : &it->second;
  }
  int AlwaysPresentCount() const override { return static_cast<int>(always.size()); }
  FrameAlwaysPresent AlwaysPresent(int i) const override { return always[static_cast<size_t>(i)]; }
  float TerrainViewDistance() const override { return 1000.0f; }
  bool IsLoadIdle() const override { return idle; }
  bool PreloadAround(const Vector3& position, float radius, float budget, float quality,
                     const Object* exclude) override {
    // Budgets and radii grow together, so the same index in both belongs to one call.
    preloadBudgets.push_back(budget);
    preloadRadii.push_back(radius);
    return preloadDone;
  }
  void RebuildTerrainGrid(bool refresh) override { rebuilds++; }

  // Clears only the cell calls; the preload records, the counters and the configured answers stay.
  void ClearRecord() {
    requests.clear();
    kept.clear();
    released.clear();
  }

  using Cell = std::pair<int, int>;
  std::vector<Cell> requests, kept, released;
  std::map<Cell, int> answers;
  int defaultAnswer = 1;
  std::map<Cell, FrameCellObjects> cells;
  std::vector<FrameAlwaysPresent> always;
  float surface = 0.0f;
  float water = -1000.0f;
  float corner = 0.0f;
  bool idle = true;
  bool preloadDone = true;
  std::vector<float> preloadBudgets, preloadRadii;
  int rebuilds = 0;
  int cellQueries = 0;

private:
  int gridSize_;
  float cellSize_;
  int32_t mask_ = 0;
  FrameCellObjects empty_;
};

// Installs a frame landscape on the world for a test's lifetime and puts the default back.
template <class W>
class FrameLandscapeScope {
public:
  FrameLandscapeScope(W& world, FrameLandscape* landscape) : world_(world) { world_.SetFrameLandscape(landscape); }
  // Sets null rather than the previous landscape, so an inner scope doesn't restore an outer one.
  // Declare the landscape before the scope, so that it is still alive here.
  ~FrameLandscapeScope() { world_.SetFrameLandscape(nullptr); }

private:
  W& world_;
};

}  // namespace world_test
