/*
 * Serves fixed value-to-name tables and weighted effect lists as bare pointers to constant arrays,
 * so callers own nothing and must find the end by the closing record. An effect is chosen in two
 * steps: EffectList turns a kind into a list, then PickWeightedEffect walks that list with the
 * caller's number. A null list may be passed straight on to the pick, which logs and returns null.
 */
#include "sim/vehicles/vehicle_name_tables.hpp"

#include "core/diagnostics/app_frame_functions.hpp"

namespace {

// Globals of the unit: constructed in this order before main, destroyed in reverse at exit.
const ValueNameEntry kLandingModeNames[] = {
    {0, "NONE"}, {1, "LAND"}, {2, "GET IN"}, {3, "GET OUT"}, ValueNameEntry(),
};

const ValueNameEntry kSimpleCommandNames[] = {
    {0, "FORWARD"},     {1, "STOP"},     {2, "BACK"},      {3, "FAST"},     {4, "SLOW"},
    {5, "LEFT"},        {6, "RIGHT"},    {7, "FIRE"},      {8, "CEASE FIRE"}, {9, "KEY UP"},
    {10, "KEY DOWN"},   {11, "KEY SLOW"}, {12, "KEY FAST"}, {13, "KEY FIRE"}, {14, "MANUAL FIRE"},
    {15, "CANCEL MANUAL FIRE"}, ValueNameEntry(),
};

// Numbering is separate from the simple commands: "FORWARD" is 5 here but 0 there, so values can't
// be swapped between the tables.
const ValueNameEntry kVehicleMoveModeNames[] = {
    {0, "FORMATION"}, {1, "MOVE"}, {2, "BACK"}, {3, "STOP"}, {4, "SLOW"}, {5, "FORWARD"}, {6, "FAST"},
    ValueNameEntry(),
};

const ValueNameEntry kVehicleTurnModeNames[] = {
    {0, "NONE"}, {1, "LEFT"}, {2, "RIGHT"}, {3, "ABS"}, ValueNameEntry(),
};

const ValueNameEntry kMPEntityEventNames[] = {
    {0, "MPKilled"}, {1, "MPHit"}, {2, "MPRespawn"}, ValueNameEntry(),
};

const ValueNameEntry kSimulationListNames[] = {
    {0, "Near"}, {1, "Far"}, {2, "InvisNear"}, {3, "InvisFar"}, {4, "Default"}, ValueNameEntry(),
};

const ValueNameEntry kFireStateNames[] = {
    {0, "INIT"}, {1, "AIM"}, {2, "AIMED"}, {3, "DONE"}, ValueNameEntry(),
};

// The last weight is a catch-all, since 10 exceeds whatever remains of x below 1: 0.6 picks the
// third record, 0.9 the fourth.
constexpr WeightedEffect kArmorFragments[] = {
    {"FxExploArmor1", 0.25f}, {"FxExploArmor2", 0.25f}, {"FxExploArmor3", 0.25f}, {"FxExploArmor4", 10.0f},
    {nullptr, -1.0f},
};

constexpr WeightedEffect kCartridges[] = {{"FxCartridge", 10.0f}, {nullptr, -1.0f}};

}  // namespace

const ValueNameEntry* LandingModeNames() { return kLandingModeNames; }
const ValueNameEntry* SimpleCommandNames() { return kSimpleCommandNames; }
const ValueNameEntry* VehicleMoveModeNames() { return kVehicleMoveModeNames; }
const ValueNameEntry* VehicleTurnModeNames() { return kVehicleTurnModeNames; }
const ValueNameEntry* MPEntityEventNames() { return kMPEntityEventNames; }
const ValueNameEntry* SimulationListNames() { return kSimulationListNames; }
const ValueNameEntry* FireStateNames() { return kFireStateNames; }

const WeightedEffect* EffectList(int kind) {
  if (kind == kEffectArmorFragments) return kArmorFragments;
  if (kind == kEffectCartridge) return kCartridges;
  LogMessage("Bad effect kind");
  return nullptr;
}

const char* PickWeightedEffect(const WeightedEffect* list, float x) {
  for (const WeightedEffect* e = list; e && e->weight >= 0.0f; e++) {
    x -= e->weight;
    // The test is strict, so x = 0.25 leaves 0 after kArmorFragments' first record and picks the
    // second.
    if (x < 0.0f) return e->name;
  }
  LogMessage("No corresponding effect");
  return nullptr;
}
