// The score table drawn on the recording engine: its call log against the golden one, a row of
// zeros showing only its place and name, the side table's presence and order, and the style read
// again after Clear.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "config/main/main_config.hpp"
#include "d3d9/engine_recording.hpp"
#include "sim/ai/stats/ai_stats.hpp"
#include "stats_world_scope.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/config/config_test_support.hpp"

namespace {

const char* const kTableConfig =
    "class CfgInGameUI { class MPTable {"
    "  font = \"TableFont\"; size = 0.03; shadow = 1;"
    "  color[] = {1, 1, 1, 1}; colorSelected[] = {1, 1, 0, 0.5}; colorTitleBg[] = {0, 0, 0, 1};"
    "  colorWest[] = {0, 0, 1, 1}; colorEast[] = {1, 0, 0, 1}; colorCiv[] = {1, 0, 1, 1}; colorRes[] = {0, 1, 0, 1};"
    "  class Columns {"
    "    class Place { width = 0.05; doubleLine = 0; colorBg[] = {0, 0, 0, 0.5}; };"
    "    class Name { width = 0.25; doubleLine = 1; colorBg[] = {0, 0, 0, 0.25}; };"
    "    class Infantry { width = 0.05; colorBg[] = {0, 0, 0, 0.5}; };"
    "    class Soft { width = 0.05; colorBg[] = {0, 0, 0, 0.5}; };"
    "    class Armour { width = 0.05; colorBg[] = {0, 0, 0, 0.5}; };"
    "    class Air { width = 0.05; colorBg[] = {0, 0, 0, 0.5}; };"
    "    class Deaths { width = 0.05; colorBg[] = {0, 0, 0, 0.5}; };"
    "    class Total { width = 0.1; doubleLine = 1; colorBg[] = {0, 0, 0, 0.5}; };"
    "  };"
    "}; };";

Ref<AIStatsMPRow> SideRow(const char* name, int dpid, int side, int infantry, int armour, int deaths) {
  Ref<AIStatsMPRow> row(new AIStatsMPRow());
  row->name = RStringCT(name);
  row->dpid = dpid;
  row->side = side;
  row->killsInfantry = infantry;
  row->killsArmor = armour;
  row->killed = deaths;
  row->UpdateTotal();
  return row;
}

class MPTableTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(config_test::ParseText(MainConfig(), kTableConfig), 0);
    AIStatsWorld world;
    world.playerId = [] { return 7; };
    scope_ = std::make_unique<StatsWorldScope>(std::move(world));
    mission_.Clear();
    mission_.LoadMPTableStyle();
    engine_.SetCharacterWidth(0.5f);
  }
  void TearDown() override { MainConfig().Clear(); }

  test_support::RecordingFrameFunctions log_;
  config_test::StubLocalizer texts_;
  std::unique_ptr<StatsWorldScope> scope_;
  AIStatsMission mission_;
  EngineRecording engine_;
};

std::vector<std::string> ReadGolden(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

}  // namespace

TEST_F(MPTableTest, TheTableOfTwoSidesMatchesTheGoldenCallLog) {
  // The local player (id 7, west), an east player and an AI row of zeros.
  mission_.Rows().Add(SideRow("Anna", 7, 1, 2, 0, 1));
  mission_.Rows().Add(SideRow("Bert", 8, 0, 0, 1, 0));
  mission_.Rows().Add(SideRow("Rifleman", 1, 1, 0, 0, 0));
  mission_.SortTable();
  mission_.DrawMPTable(engine_, 0.5f);
  const std::vector<std::string>& calls = engine_.Calls();
  const std::string path = std::string(AI_GOLDEN_DIR) + "/mp_table.txt";
  if (std::getenv("SIM_UPDATE_GOLDENS")) {
    std::ofstream out(path);
    out << "# The score table of three rows on two sides, drawn at alpha 0.5 on an 800 x 600 surface\n";
    for (const std::string& line : calls) out << line << "\n";
  }
  const std::vector<std::string> golden = ReadGolden(path);
  ASSERT_EQ(calls.size(), golden.size()) << ::testing::PrintToString(calls);
  for (size_t i = 0; i < calls.size(); i++) EXPECT_EQ(calls[i], golden[i]) << i;
}

TEST_F(MPTableTest, ZerosStayBlankAndOneSideDrawsNoSideTable) {
  mission_.Rows().Add(SideRow("Rifleman", 1, 1, 0, 0, 0));
  mission_.SortTable();
  mission_.DrawMPTable(engine_, 1.0f);
  int texts = 0, lines = 0;
  for (const std::string& call : engine_.Calls()) {
    texts += call.rfind("drawText", 0) == 0 || call.rfind("text ", 0) == 0 ? 1 : 0;
    lines += call.rfind("line2D", 0) == 0 ? 1 : 0;
  }
  // The place and the name; three horizontal lines (top, under the title, under the row), the
  // left edge and the eight column edges, two of them double.
  EXPECT_EQ(texts, 2);
  EXPECT_EQ(lines, 3 + 1 + 8 + 2);
  // Clear lets the next draw read the columns again.
  EXPECT_TRUE(mission_.Style().loaded);
  mission_.Clear();
  EXPECT_FALSE(mission_.Style().loaded);
  EXPECT_FLOAT_EQ(mission_.Style().size, 0.03f);
}

TEST_F(MPTableTest, TheSideTableListsEastAboveGuerrillas) {
  mission_.Rows().Add(SideRow("Gus", 9, 2, 1, 0, 0));
  mission_.Rows().Add(SideRow("Bert", 8, 0, 0, 0, 0));
  mission_.SortTable();
  mission_.DrawMPTable(engine_, 1.0f);
  std::vector<std::string> sideNames;
  for (const std::string& call : engine_.Calls()) {
    if (call.rfind("text ", 0) != 0) continue;
    const std::string name = call.substr(call.find('|') + 1);
    if (name != "Gus" && name != "Bert") sideNames.push_back(name);
  }
  ASSERT_EQ(sideNames.size(), 2u);
  EXPECT_NE(sideNames[0].find("EAST"), std::string::npos) << sideNames[0];
  EXPECT_NE(sideNames[1].find("GUERRILA"), std::string::npos) << sideNames[1];
}
