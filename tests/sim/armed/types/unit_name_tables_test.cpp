// The name tables of the save kinds and game modes.

#include <gtest/gtest.h>

#include "sim/armed/types/unit_name_tables.hpp"

namespace {

// Checks the lookups both ways: names match in any case and several may share one value, as three
// do for 1; an unknown name gives kEnumValueNotFound, and number 8 gives an empty string.
TEST(UnitNameTables, NamesAreFoundWithoutCaseAndUnknownOnesGiveTheSmallestInt) {
  EXPECT_EQ(FindEnumValue(GameModeNames(), "training"), 1);
  EXPECT_EQ(FindEnumValue(GameModeNames(), "arcade"), 1);
  EXPECT_EQ(FindEnumValue(GameModeNames(), "NORMAL"), 1);
  EXPECT_EQ(FindEnumValue(GameModeNames(), "intro"), 2);
  EXPECT_EQ(FindEnumValue(GameModeNames(), "SINGLE"), kEnumValueNotFound);
  EXPECT_EQ(FindEnumValue(SaveTypeNames(), "usersave6"), 7);
  EXPECT_STREQ(FindEnumName(SaveTypeNames(), 8).CStr(), "");
  EXPECT_FLOAT_EQ(unit_time::kSixFifteen, 6.25f / 8760.0f);
}

}  // namespace
