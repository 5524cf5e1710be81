/*
 * Checks the plain lookups and string builders of the game flow, then that hosting, joining and
 * the outro can be called with no dialog open.
 */
#include "app/tools/game_flow.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(GameFlow, OutroSectionByEndCode) {
  struct Case {
    int32_t end;
    const char* name;
    const char* section;
  };
  const Case cases[] = {
      {EMContinue, "CONTINUE", "OutroLoose"}, {EMKilled, "KILLED", "OutroLoose"}, {EMLoser, "LOSER", "OutroLoose"},
      {EMEnd1, "END1", "OutroWin"},           {EMEnd6, "END6", "OutroWin"},       {9, nullptr, nullptr},
      {-1, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // EXPECT_STREQ accepts two null pointers as equal but tells null from an empty string, so
    // codes outside the table must give null.
    EXPECT_STREQ(EndModeName(c.end), c.name) << c.end;
    EXPECT_STREQ(OutroSectionFor(c.end), c.section) << c.end;
  }
}

TEST(GameFlow, SessionModListIsJoinedAndCutAt79Characters) {
  EXPECT_EQ(SessionModList({}), "");
  EXPECT_EQ(SessionModList({"RZ", "Radidirez"}), "RZ;Radidirez");
  const std::vector<std::string> many(10, "ModNumber");  // 10 * 9 + 9 separators = 99
  const std::string list = SessionModList(many);
  // Each name with its separator takes 10 characters, so 79 holds seven of them and the eighth
  // name without its separator.
  ASSERT_EQ(list.size(), 79u);
  EXPECT_EQ(list.substr(0, 20), "ModNumber;ModNumber;");
  EXPECT_EQ(SessionTemporaryFolderName(2302), "Tmp2302");
}

TEST(GameFlow, HostingAndJoiningWithoutACurrentDialogDoNothing) {
  CDPCreateServer();
  CDPCreateClient(RStringCT("127.0.0.1"), 2302, RStringCT("pw"));
  // The only one of the three calls whose result is checked; the two above just have to return.
  EXPECT_FALSE(CDPCreateOutro(nullptr, EMEnd1));
}

}  // namespace
