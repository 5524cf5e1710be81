// The soldier module's enum name tables, as configuration, saves and scripts read them.

#include <gtest/gtest.h>

#include "sim/soldier/face/soldier_names.hpp"

namespace {

TEST(SoldierNames, ActionsPosturesAndCoverByValueAndName) {
  EXPECT_STREQ(FindEnumName(GetManActionNames(), 0).CStr(), "Stop");
  EXPECT_STREQ(FindEnumName(GetManActionNames(), 52).CStr(), "Default");
  EXPECT_STREQ(FindEnumName(GetManActionNames(), 84).CStr(), "GetOver");
  EXPECT_EQ(FindEnumValue(GetManActionNames(), "Surrender"), 83);
  // The name is given all in lower case, so the lookup has to find 67 whichever way the table
  // capitalises it.
  EXPECT_EQ(FindEnumValue(GetManActionNames(), "ladderofftop"), 67);
  // 85 comes right after GetOver (84) and has no name; the result must be an empty string, as
  // EXPECT_STREQ tells null from empty.
  EXPECT_STREQ(FindEnumName(GetManActionNames(), 85).CStr(), "");
  EXPECT_EQ(FindEnumValue(GetManPosNames(), "Swimming"), 11);
  EXPECT_EQ(FindEnumValue(GetManPosNames(), "Stand"), 10);
  EXPECT_STREQ(FindEnumName(GetManPosNames(), 14).CStr(), "BinocStand");
  EXPECT_STREQ(FindEnumName(GetCoverTypeNames(), 9).CStr(), "Wall");
  EXPECT_STREQ(FindEnumName(GetCoverStateNames(), 3).CStr(), "MovingOut");
  EXPECT_STREQ(FindEnumName(GetCoverStateNames(), 4).CStr(), "");
  EXPECT_EQ(FindEnumValue(GetCoverClearanceNames(), "Normal"), 1);
  // Every value has its own name, in value order.
  for (int i = 0; i < ManActN; i++) EXPECT_EQ(GetManActionNames()[i].value, i);
  // Row index must equal value: were row 10 (Stand) dropped, Swimming's 11 would sit there and
  // fail.
  for (int i = 0; i < ManPosN; i++) EXPECT_EQ(GetManPosNames()[i].value, i);
}

}  // namespace
