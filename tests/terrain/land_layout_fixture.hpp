#pragma once

// A new landscape lays its segments out for the default view distance (900 m): water segments of
// 4 cells, the caches sized for that distance. Tests written for water segments of 8 cells (the
// layout of a view beyond 3,000 m) and the caches at their floor take that layout here.

#include "terrain/land_cache.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_world_link.hpp"

namespace land_layout_test {

class FarViewLink : public LandscapeWorldLink {
public:
  float ViewDistance() const override { return 3500.0f; }
};

inline void UseEightCellWaterSegments(Landscape& land) {
  static const FarViewLink far;
  const LandscapeWorldLink& previous = land.GetWorldLink();
  land.SetWorldLink(&far);
  land.UpdateSegmentSize(false);
  land.SetWorldLink(&previous);
  land.GetLandCache().SetCapacities(0.0f, 0, 0);
}

}  // namespace land_layout_test
