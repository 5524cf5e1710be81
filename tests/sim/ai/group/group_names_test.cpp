// Group names from the worlds' name format: distinct names, the mixed-radix choice by group id,
// "%%", and renaming to a taken name.

#include <gtest/gtest.h>

#include <string>

#include "config/archive/param_archive.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group/group_names.hpp"
#include "tests/config/config_test_support.hpp"

namespace {

// Letters A .. Z (26 entries) and colours of 4 entries, each with its shown name.
std::string WorldsConfig() {
  // Each letter's class name differs from its shown name: 'B' yields class B with name "Blfa". The
  // tests can thus tell the chosen entry from the text it puts into a group name.
  std::string letters;
  for (char c = 'A'; c <= 'Z'; c++) {
    letters += std::string("class ") + c + " { name=\"" + c + "lfa\"; };";
  }
  return "class CfgWorlds { groupNameFormat=\"%Letter 100%% %Colour\";"
         "  class Letter {" +
         letters +
         "  };"
         "  class Colour { class Red { name=\"Red\"; }; class Green { name=\"Green\"; };"
         "    class Blue { name=\"Blue\"; }; class Black { name=\"Black\"; }; };"
         "};";
}

// The main config and the group name format are global, so each test sets up both and clears both
// afterwards.
class GroupNames : public ::testing::Test {
protected:
  void SetUp() override {
    MainConfig().Clear();
    ASSERT_EQ(config_test::ParseText(MainConfig(), WorldsConfig()), 0);
    // Takes no argument, so the config text has to be parsed before this call.
    LoadGlobalGroupNameFormat();
  }
  void TearDown() override {
    MainConfig().Clear();
    GGroupNameFormat().Clear();
  }
};

TEST_F(GroupNames, IdsChooseTheTokensEntriesInMixedRadixTheLastFastest) {
  const GroupNameFormat& format = GGroupNameFormat();
  // "%%" does not count as a token; only Letter and Colour do, giving 26 * 4 = 104 names.
  ASSERT_EQ(format.TokenCount(), 2);
  EXPECT_EQ(format.DistinctNames(), 104);
  std::vector<std::string> parts;
  struct Case {
    int id;
    const char* first;
    const char* last;
  };
  // Ids start at 1 and the colour changes fastest: id 5 gives 5 - 1 = 4, so letter 4 / 4 = 1 (B)
  // and colour 4 % 4 = 0 (Red). Id 104 gives 103 = 25 * 4 + 3, the last entry of both. The parts
  // are class names, not shown names.
  for (const Case& c : {Case{1, "A", "Red"}, Case{2, "A", "Green"}, Case{5, "B", "Red"}, Case{104, "Z", "Black"}}) {
    ASSERT_TRUE(format.PartsFromId(c.id, parts)) << c.id;
    EXPECT_EQ(parts[0], c.first) << c.id;
    EXPECT_EQ(parts[1], c.last) << c.id;
  }
  EXPECT_FALSE(format.PartsFromId(0, parts));
  EXPECT_FALSE(format.PartsFromId(105, parts));
}

TEST_F(GroupNames, CentresNameTheirGroupsAndARenameToATakenNameSwapsThem) {
  Ref<AICenter> center(new AICenter(TWest, 1));
  Ref<AIGroup> first(new AIGroup());
  Ref<AIGroup> second(new AIGroup());
  center->AddGroup(first.GetRef());
  center->AddGroup(second.GetRef());
  // "%%" stays a single "%"; the tokens take their entries' shown names.
  EXPECT_EQ(first->GetName(), "Alfa 100% Red");
  EXPECT_EQ(second->GetName(), "Alfa 100% Green");
  // An id beyond the names leaves the name as it was.
  Ref<AIGroup> far(new AIGroup());
  center->AddGroup(far.GetRef(), 200);
  EXPECT_EQ(far->GetName(), "");

  // The name belongs to the first group, which gets the second's old name in exchange, so the two
  // stay distinct.
  second->SetNameParts(first->GetNameFormat(), first->GetNameParts());
  EXPECT_EQ(second->GetName(), "Alfa 100% Red");
  EXPECT_EQ(first->GetName(), "Alfa 100% Green");
  // The stored parts move along with the composed name.
  EXPECT_EQ(first->GetNameParts()[1], "Green");
}

TEST_F(GroupNames, TheSaveKeepsARenamedGroupsNameAndNamesAnUnnamedOneFromItsId) {
  Ref<AICenter> center(new AICenter(TWest, 1));
  Ref<AIGroup> first(new AIGroup()), second(new AIGroup());
  center->AddGroup(first.GetRef());
  center->AddGroup(second.GetRef());
  second->SetNameParts(first->GetNameFormat(), first->GetNameParts());  // the two swap
  ParamArchiveSave save(6);
  ASSERT_EQ(center->Serialize(save), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  std::string text(out.str(), out.pcount());
  EXPECT_NE(text.find("nameFormat=\"%Letter 100%% %Colour\""), std::string::npos) << text;
  // The first group's name keys taken out: it is named from its id again.
  const size_t at = text.find("nameFormat");
  // The cut ends at the first "class groupIcons" after the key, so the second group's name keys
  // stay in the text.
  text.erase(at, text.find("class groupIcons", at) - at);

  Ref<AICenter> loaded(new AICenter(TEast, 1));
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad load;
  ASSERT_TRUE(load.LoadStream(in));
  // The centre is read twice from the same archive, the first pass before the second.
  for (auto pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
    load.SetPass(pass);
    ASSERT_EQ(loaded->Serialize(load), LSOK);
  }
  ASSERT_EQ(loaded->GroupCount(), 2);
  // Before saving, the swap had made this group Green. Without its keys it gets the name of id 1,
  // Red, while the second group keeps its saved Red, so after this load both bear the same name.
  EXPECT_EQ(loaded->GetGroup(0)->GetName(), "Alfa 100% Red");
  EXPECT_EQ(loaded->GetGroup(1)->GetName(), "Alfa 100% Red");
}

}  // namespace
