// The placement table and the placement a type reads from its class.

#include "entity/names/entity_names.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../../config/config_test_support.hpp"
#include "config/files/param_file.hpp"
#include "entity/entity_type.hpp"

namespace {

// Besides the lookup that ignores case, the table is read backwards: a value gives back the
// spelling stored in the table, "Slope", however the name was typed.
TEST(EntityPlacementNames, NamesAreFoundWithoutCaseAndOthersAreNot) {
  // The argument matters only for its type, which picks the placement table; its value plays no
  // part.
  const ValueNameEntry* table = GetEnumNames(EntityPlacement());
  const struct {
    const char* name;
    int value;
  } cases[] = {
      {"vertical", EntityPlacementVertical}, {"VERTICAL", EntityPlacementVertical},
      {"Vertical", EntityPlacementVertical}, {"default", EntityPlacementDefault},
      {"sLoPe", EntityPlacementSlope},       {"upright", kEnumValueNotFound},
      // The terminator's empty name ends the scan: its -1 is never an answer.
      {"", kEnumValueNotFound},
  };
  for (const auto& c : cases) EXPECT_EQ(FindEnumValue(table, c.name), c.value) << c.name;
  EXPECT_STREQ(FindEnumName(table, EntityPlacementSlope).CStr(), "Slope");
}

TEST(EntityPlacementNames, ATypeReadsItsPlacementByNameAndDefaultsOtherwise) {
  const struct {
    const char* key;
    int placement;
  } cases[] = {{"placement = \"VERTICAL\";", PlacementVertical},
               {"placement = \"slope\";", PlacementSlope},
               {"placement = \"sideways\";", PlacementDefault},
               {"", PlacementDefault}};
  for (const auto& c : cases) {
    // A fresh file for each case keeps one parsed Box from reaching the next.
    ParamFile file;
    // The empty key parses as a Box class without any placement entry, so a missing entry and an
    // unknown name like "sideways" are both shown to give the default.
    ASSERT_EQ(config_test::ParseText(file, std::string("class Box { ") + c.key + " };"), 0);
    Ref<EntityType> type(new EntityType(file >> "Box"));
    // The placement is read from the class by this call, so it has to come before GetPlacement.
    type->Load(file >> "Box");
    EXPECT_EQ(type->GetPlacement(), c.placement) << c.key;
  }
}

}  // namespace
