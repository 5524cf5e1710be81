#pragma once

// The experience units gain for what their groups achieve, kill and lose, and the lowest
// experience of each rank. The values come from CfgExperience (LoadExperienceConfig at
// start-up) and are 0 until it is loaded.

#include <cstddef>
#include <vector>

class ParamEntry;
class Object;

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
  // The minimum experience of each rank (index = rank).
  std::vector<float> ranks;
  // What a kill gives, by what was killed.
  float destroyEnemy = 0.0f;
  float destroyFriendly = 0.0f;
  float destroyCivilian = 0.0f;
  float destroyStatic = 0.0f;
  // A person whose experience is below this is a renegade.
  float renegadeLimit = 0.0f;

  // 0 below rank 0, the largest float past the last rank (6), else the rank's entry of
  // `ranks` (0 when the table is shorter).
  float MinExperienceOfRank(int rank) const;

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

// Fills a table from a CfgExperience class: `ranks`, the `destroyUnit` pairs (each name is an
// entry of the class holding {cost limit, factor}) and the ten single values; absent entries
// keep 0.
void LoadExperienceTable(const ParamEntry& cls, ExperienceTable& table);
// Loads the main configuration's CfgExperience into the table in force (once, at start-up).
void LoadExperienceConfig();
float MinExperienceOfRank(int rank);

// A person whose experience is below the renegade limit; a vehicle by the person of its
// effective commander (false without one).
bool IsRenegade(const Object* entity);
