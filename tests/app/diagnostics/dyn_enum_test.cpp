#include "config/strings/enum_names.hpp"

#include <gtest/gtest.h>

namespace {

// The dynamic enumeration's lookups as the shell uses them (names folded to lower case).
TEST(DynEnumLookups, FoldedNamesAndMissingValues) {
  DynEnum kinds;
  struct {
    const char* added;
    int value;
  } const adds[] = {{"Grass", 0}, {"SAND", 1}, {"grass", 0}, {"Rock", 2}, {"sand", 1}};
  for (const auto& a : adds) EXPECT_EQ(kinds.AddLowerCase(a.added), a.value) << a.added;
  struct {
    const char* name;
    int value;
  } const lookups[] = {{"GRASS", 0}, {"sand", 1}, {"rOCK", 2}, {"water", -1}, {"", -1}};
  for (const auto& l : lookups) EXPECT_EQ(kinds.GetValue(l.name), l.value) << l.name;
  kinds.Close();
  EXPECT_EQ(FindEnumValue(kinds.GetTable(), "ROCK"), 2);
  EXPECT_EQ(FindEnumValue(kinds.GetTable(), "water"), static_cast<int>(0x80000000u));
  EXPECT_TRUE(FindEnumName(kinds.GetTable(), 7).IsEmpty());
  EXPECT_STREQ(FindEnumName(kinds.GetTable(), 1).CStr(), "sand");
}

}  // namespace
