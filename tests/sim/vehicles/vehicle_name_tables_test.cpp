// The vehicle units' name tables and the weighted effect pick.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/vehicles/vehicle_name_tables.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace vehicle_name_tables_test {

// Checks the name tables by reading each one whole, then by looking up single names and values,
// and checks how a number picks one record from a weighted list. NamesInOrder turns a table into a
// plain list, so one comparison catches a missing, extra, renamed or moved entry. The failing
// picks are judged by their null result and by the message left in the log.
std::vector<std::string> NamesInOrder(const ValueNameEntry* table) {
  std::vector<std::string> names;
  // An entry with an empty name ends the table; without one this walk would run past the array.
  for (int i = 0; table[i].name.CStr()[0]; i++) {
    // Entry i must hold value i. A mismatch is reported but the walk goes on, so the full list is
    // still compared.
    EXPECT_EQ(table[i].value, i) << table[i].name.CStr();
    names.push_back(table[i].name.CStr());
  }
  return names;
}

TEST(VehicleNameTables, EachTableHoldsItsNamesInValueOrder) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(NamesInOrder(LandingModeNames()), (Names{"NONE", "LAND", "GET IN", "GET OUT"}));
  EXPECT_EQ(NamesInOrder(SimpleCommandNames()),
            (Names{"FORWARD", "STOP", "BACK", "FAST", "SLOW", "LEFT", "RIGHT", "FIRE", "CEASE FIRE", "KEY UP",
                   "KEY DOWN", "KEY SLOW", "KEY FAST", "KEY FIRE", "MANUAL FIRE", "CANCEL MANUAL FIRE"}));
  EXPECT_EQ(NamesInOrder(VehicleMoveModeNames()),
            (Names{"FORMATION", "MOVE", "BACK", "STOP", "SLOW", "FORWARD", "FAST"}));
  EXPECT_EQ(NamesInOrder(VehicleTurnModeNames()), (Names{"NONE", "LEFT", "RIGHT", "ABS"}));
  EXPECT_EQ(NamesInOrder(MPEntityEventNames()), (Names{"MPKilled", "MPHit", "MPRespawn"}));
  EXPECT_EQ(NamesInOrder(SimulationListNames()), (Names{"Near", "Far", "InvisNear", "InvisFar", "Default"}));
  EXPECT_EQ(NamesInOrder(FireStateNames()), (Names{"INIT", "AIM", "AIMED", "DONE"}));
  EXPECT_EQ(NamesInOrder(TargetStateNames()), (Names{"DESTROYED", "ALIVE", "ENEMYEMPTY", "ENEMY", "COMBAT"}));
  // Saved by name and read back without case; a value outside prints nothing.
  EXPECT_STREQ(FindEnumName(SimpleCommandNames(), 13).CStr(), "KEY FIRE");
  EXPECT_EQ(FindEnumValue(SimpleCommandNames(), "cease fire"), 8);
  // The five entries take values 0 to 4, so 5 is the first one outside.
  EXPECT_STREQ(FindEnumName(SimulationListNames(), 5).CStr(), "");
}

TEST(VehicleNameTables, TheWeightedPickTakesTheFirstRecordThatLeavesXBelowZero) {
  test_support::RecordingFrameFunctions log;
  const WeightedEffect* armour = EffectList(kEffectArmorFragments);
  const struct {
    float x;
    const char* pick;
  } cases[] = {{0.0f, "FxExploArmor1"}, {0.2499f, "FxExploArmor1"}, {0.25f, "FxExploArmor2"},
               {0.5f, "FxExploArmor3"}, {0.75f, "FxExploArmor4"}, {0.999f, "FxExploArmor4"}};
  // Each record's weight is taken from x in turn: 0.5 goes to 0.25, then 0, then below zero at the
  // third record. Reaching exactly zero is not enough, which is why 0.25 already picks the second.
  for (const auto& c : cases) EXPECT_STREQ(PickWeightedEffect(armour, c.x), c.pick) << c.x;
  EXPECT_STREQ(PickWeightedEffect(EffectList(kEffectCartridge), 0.9f), "FxCartridge");
  // 11 is more than all the weights together, so no record brings it below zero.
  EXPECT_EQ(PickWeightedEffect(armour, 11.0f), nullptr);
  EXPECT_TRUE(log.AnyContains("No corresponding effect"));
  EXPECT_EQ(EffectList(2), nullptr);
  EXPECT_TRUE(log.AnyContains("Bad effect kind"));
}

}  // namespace vehicle_name_tables_test
