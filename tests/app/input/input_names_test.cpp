// The start-up name tables of the input set-up: lookups both ways, in value order, ended by the
// empty entry.

#include <gtest/gtest.h>

#include "app/input/input_names.hpp"

namespace {

TEST(InputNames, JoystickModesAndControllerKinds) {
  struct Case {
    const ValueNameEntry* table;
    const char* names[3];
  } cases[] = {{GetJoystickModeNames(), {"Custom", "Scheme", "Disable"}},
               {GetControllerKindNames(), {"Gamepad", "Joystick", "Wheel"}}};
  for (const Case& c : cases) {
    for (int v = 0; v < 3; v++) {
      EXPECT_EQ(c.table[v].value, v);
      EXPECT_STREQ(FindEnumName(c.table, v).CStr(), c.names[v]);
      EXPECT_EQ(FindEnumValue(c.table, c.names[v]), v);
    }
    EXPECT_EQ(c.table[3].value, -1);
    EXPECT_TRUE(c.table[3].name.IsEmpty());
  }
  EXPECT_EQ(FindEnumValue(GetControllerKindNames(), "wheel"), 2);  // without case
  EXPECT_EQ(FindEnumValue(GetJoystickModeNames(), "Off"), kEnumValueNotFound);
}

}  // namespace
