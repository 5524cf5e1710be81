#pragma once

// PreloadRegion: the rectangle of landscape cells around the camera whose objects the world
// keeps loaded. A scan step requests a few cells of the target per frame (bounded by a cell
// budget and a load budget); cells that leave the target are released at once, the cells that
// stay are kept.
//
// Main thread only.

#include <cstdint>

class FrameLandscape;

// Cells x0 <= x < x1, z0 <= z < z1 (ends exclusive).
struct CellRect {
  int32_t x0 = 0;
  int32_t z0 = 0;
  int32_t x1 = 0;
  int32_t z1 = 0;

  bool operator==(const CellRect& o) const { return x0 == o.x0 && z0 == o.z0 && x1 == o.x1 && z1 == o.z1; }
  bool operator!=(const CellRect& o) const { return !(*this == o); }
  bool IsEmpty() const { return x0 >= x1 || z0 >= z1; }
  bool Contains(int x, int z) const { return x >= x0 && x < x1 && z >= z0 && z < z1; }
  // True when o lies wholly inside (an empty o lies inside anything).
  bool Encloses(const CellRect& o) const {
    return o.IsEmpty() || (o.x0 >= x0 && o.x1 <= x1 && o.z0 >= z0 && o.z1 <= z1);
  }
  CellRect Intersect(const CellRect& o) const;
};

class PreloadRegion {
public:
  // The priority of the region's cell requests.
  static constexpr float kPriority = 100.0f;

  PreloadRegion(int cellBudget, int loadBudget) : cellBudget_(cellBudget), loadBudget_(loadBudget) {}

  // Changes the target, releasing what leaves it; nothing when it is unchanged.
  void SetTarget(FrameLandscape& landscape, const CellRect& target);
  // One scan step from the cursor; true when the whole target is done.
  bool Step(FrameLandscape& landscape);
  bool IsComplete() const { return !target_.Contains(cursorX_, cursorZ_); }
  bool IsCovered(const CellRect& rect) const;

  const CellRect& Done() const { return done_; }
  const CellRect& Target() const { return target_; }
  int CursorX() const { return cursorX_; }
  int CursorZ() const { return cursorZ_; }
  int CellBudget() const { return cellBudget_; }
  int LoadBudget() const { return loadBudget_; }

private:
  // True when the cursor had already passed (x, z) of the target.
  bool Passed(int x, int z) const { return z < cursorZ_ || (z == cursorZ_ && x < cursorX_); }
  void Advance();

  int32_t cellBudget_;
  int32_t loadBudget_;
  CellRect done_;
  CellRect target_;
  int32_t cursorX_ = 0;
  int32_t cursorZ_ = 0;
};
