#pragma once

// The terrain units' constant tables, built before the entry point and released at exit: the
// model-class names that classify landscape objects, the street-lamp state names, the time
// constants, the distance rings of the search for objects near a point, the road distance
// constant and the sine table of the ground clutter.
//
// Read-only after start-up: any thread.

#include "config/strings/enum_names.hpp"
#include "core/strings/rstring_pool.hpp"

namespace terrain_tables {

// An hour as a fraction of a 365-day year, and its minute and second.
inline constexpr float kOneHour = 1.0f / 8760.0f;
inline constexpr float kOneMinute = kOneHour / 60.0f;
inline constexpr float kOneSecond = kOneMinute / 60.0f;

// The model classes the world-file loader compares a static object's class with, in this order.
enum WorldFileClass { kWfHouse, kWfChurch, kWfTower, kWfVehicle, kWfBushSoft, kWfBushHard, kWfTreeSoft, kWfTreeHard };
inline constexpr int kWorldFileClasses = 8;
const RStringPooled* WorldFileClassNames();
// The model classes of the landscape objects created by class, in this order.
enum LandscapeObjectClass {
  kLoForest,
  kLoRoad,
  kLoStreetLamp,
  kLoHouse,
  kLoVehicle,
  kLoChurch,
  kLoTower,
  kLoTreeHard,
  kLoTreeSoft,
  kLoBushHard,
  kLoBushSoft
};
inline constexpr int kLandscapeObjectClasses = 11;
const RStringPooled* LandscapeObjectClassNames();
const RStringPooled& ForestClassName();

// Street-lamp states: 0 "OFF", 1 "ON", 2 "AUTO", ended by {-1}.
const ValueNameEntry* StreetLampStateNames();

// Distance rings: ring i has the squared radius (10 x 2^(i/2))^2 = 100 x 2^i.
inline constexpr int kDistanceRings = 20;
float DistanceRing2(int ring);
// The ring of a squared distance: the first whose squared radius is not below it (clamped to
// the table), found with ln 100 and 1 / ln 2 as the table keeps them.
int DistanceRingOf(float distance2);
// ln 1200, the road and street-lamp code's constant.
float RoadDistanceConstant();

// Entry i = sin(i x 2 pi / 256).
inline constexpr int kSineTableSize = 256;
float SineTable(int i);
// The whole table, for loops that index it themselves (the ground clutter's wind).
const float* SineTableData();

}  // namespace terrain_tables
