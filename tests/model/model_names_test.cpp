/*
 * Checks the name tables in both directions, the pooled texts, and the destruction kind chosen
 * from a text, a flag and a mass.
 */
#include "model/model_names.hpp"

#include <gtest/gtest.h>

#include "config/archive/param_archive.hpp"

namespace {

TEST(ModelNamesTest, TablesAndDestructionKinds) {
  EXPECT_EQ(FindEnumValue(GetSideNames(), "AMBIENT LIFE"), 9);
  EXPECT_STREQ(FindEnumName(GetSideNames(), 1).CStr(), "WEST");
  EXPECT_EQ(FindEnumValue(GetAnimSourceAddressNames(), "mirror"), 2);
  EXPECT_EQ(FindEnumValue(GetSpecialLevelKindNames(), "Visual"), 12);
  EXPECT_STREQ(FindEnumName(GetSpecialLevelKindNames(), 6).CStr(), "ViewCommanderGeometryLevel");
  EXPECT_TRUE(GetModelClassTexts().house == RStringPooled("house"));
  EXPECT_TRUE(GetPlacementTexts().slopeLandContact == RStringPooled("slopelandcontact"));

  struct Case {
    const char* text;
    bool named;
    float mass;
    int kind;
  };
  // For "church" the mass decides: 500 gives 3 and 20000 gives 1. With the flag false even "wreck"
  // gives 0, and a null text is accepted.
  const Case cases[] = {{"wreck", true, 0, 7}, {"tent", true, 50000, 4}, {"church", true, 500, 3},
                        {"church", true, 20000, 1}, {"wreck", false, 0, 0}, {nullptr, true, 10000, 1}};
  for (const Case& c : cases) EXPECT_EQ(DestructionTypeFromText(c.text, c.named, c.mass), c.kind);
  // The unit is a 365-day year, as 8760 hours are 365 days.
  EXPECT_FLOAT_EQ(kOneSecond * 3600 * 8760, 1.0f);
}

}  // namespace
