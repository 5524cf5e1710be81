#pragma once

// The experience units gain for what their groups achieve. Least form: the mission results;
// the values come from the experience configuration and are 0 until it is loaded.

#include <vector>

struct ExperienceTable {
  float missionCompleted = 0.0f;
  float missionFailed = 0.0f;
  // What the units of a subgroup gain when their command completed or failed.
  float commandCompleted = 0.0f;
  float commandFailed = 0.0f;
  // What the group leader gains (usually a loss) when one of his units is destroyed, times the
  // factor of the unit's vehicle cost: the (cost limit, factor) points of the table, in order.
  float destroyYourUnit = 0.0f;
  struct CostPoint {
    float limit;
    float factor;
  };
  std::vector<CostPoint> destroyUnit;

  // The factor of the first point whose limit is at least the cost; every cost past the
  // second-to-last limit takes the last point's factor. 0 without points.
  float CostFactor(float cost) const {
    if (destroyUnit.empty()) return 0.0f;
    for (size_t i = 0; i + 1 < destroyUnit.size(); i++) {
      if (destroyUnit[i].limit >= cost) return destroyUnit[i].factor;
    }
    return destroyUnit.back().factor;
  }
};

// The table in force (main thread).
ExperienceTable& GExperienceTable();
