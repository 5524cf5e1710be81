#include "world/frame/preload_region.hpp"

#include <algorithm>

#include "world/frame/frame_landscape.hpp"

CellRect CellRect::Intersect(const CellRect& o) const {
  CellRect r{std::max(x0, o.x0), std::max(z0, o.z0), std::min(x1, o.x1), std::min(z1, o.z1)};
  if (r.IsEmpty()) r = CellRect();
  return r;
}

void PreloadRegion::SetTarget(FrameLandscape& landscape, const CellRect& target) {
  if (target == target_) return;
  // Cells the scan had requested and kept but that were not yet part of done.
  for (int z = target_.z0; z < target_.z1; z++) {
    for (int x = target_.x0; x < target_.x1; x++) {
      if (!Passed(x, z)) continue;
      if (!done_.Contains(x, z)) landscape.ReleaseCell(x, z);
    }
  }
  target_ = target;
  for (int z = done_.z0; z < done_.z1; z++) {
    for (int x = done_.x0; x < done_.x1; x++) {
      if (!target_.Contains(x, z)) landscape.ReleaseCell(x, z);
    }
  }
  done_ = done_.Intersect(target_);
  cursorX_ = target_.x0;
  cursorZ_ = target_.z0;
}

void PreloadRegion::Advance() {
  if (++cursorX_ >= target_.x1) {
    cursorX_ = target_.x0;
    cursorZ_++;
  }
}

bool PreloadRegion::Step(FrameLandscape& landscape) {
  if (target_.Contains(cursorX_, cursorZ_)) {
    int cells = cellBudget_;
    int loads = loadBudget_;
    // The walk may run ahead of a cursor held by a cell that is still loading.
    int x = cursorX_;
    int z = cursorZ_;
    while (target_.Contains(x, z) && cells >= 1 && loads >= 1) {
      const bool atCursor = x == cursorX_ && z == cursorZ_;
      if (done_.Contains(x, z) || landscape.IsOffMap(x, z)) {
        if (atCursor) Advance();
      } else {
        const int answer = landscape.RequestCell(x, z, kPriority);
        if (answer != 0 && atCursor) {
          landscape.KeepCell(x, z);
          Advance();
        }
        cells--;
        if (answer != 1) loads--;
      }
      if (++x >= target_.x1) {
        x = target_.x0;
        z++;
      }
    }
  }
  if (!target_.Contains(cursorX_, cursorZ_)) {
    done_ = target_;
    return true;
  }
  return false;
}

bool PreloadRegion::IsCovered(const CellRect& rect) const {
  if (done_.Encloses(rect)) return true;
  if (!target_.Encloses(rect)) return false;
  // Within target and ending before the cursor's row (or on it, with the cursor past its end
  // column). This errs on the side of "not yet": a rectangle whose last row is the cursor's
  // row counts as covered only in the next row.
  return rect.z1 < cursorZ_ || (rect.z1 == cursorZ_ && cursorX_ >= rect.x1);
}
