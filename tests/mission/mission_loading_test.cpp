/*
 * Loads missions through the game's loading entry points and checks what ends up in global state:
 * CurrentTemplate, the player side, the script context depth and the log. Each test writes a
 * mission file, and in some cases a parameters file, into a temporary folder that the fixture has
 * set as the campaign directory, then calls LoadMission, LoadMissionSection, LoadIntro or
 * CDPCreateOutro. Parameters have to be set before the load, because their variables are used
 * while the mission file is parsed and their Units and Added entries patch the template
 * afterwards. As the template is global, the fixture clears it around every test and loops clear
 * it between cases where old content could hide a failure.
 */
#include "mission/mission_loading.hpp"

#include <gtest/gtest.h>

#include <string>

#include "app/diagnostics/resource_paths.hpp"
#include "app/tools/game_flow.hpp"
#include "fake_mission_world.hpp"
#include "mission/arcade_template.hpp"
#include "mission/mission_state.hpp"
#include "script/evaluator/game_state.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

using mission_test::FakeMissionWorld;

// Several tests rely on details of this text. The version stands alone on the first line so that
// it can be cut off, ids 0 and 3 leave a gap that renumbering would close, and CORPORAL occurs
// once so that it can be replaced. Group 1 has a single leader with a text, an init and a playable
// slot, which shows what copies of it take over.
const char kMission[] = R"(version=11;
class Mission
{
	class Intel { briefingName="Loaded"; };
	class Groups
	{
		items=2;
		class Item0
		{
			side="WEST";
			class Vehicles
			{
				items=1;
				class Item0 { position[]={10,0,10}; id=0; side="WEST"; vehicle="Soldier"; player="PLAYER COMMANDER"; leader=1; };
			};
		};
		class Item1
		{
			side="EAST";
			class Vehicles
			{
				items=1;
				class Item0 { position[]={500,0,500}; id=3; side="EAST"; vehicle="Soldier"; rank="CORPORAL"; leader=1; text="boss"; init="x=1"; player="PLAY C"; };
			};
		};
	};
};
class Intro
{
	class Intel { };
	class Vehicles { items=1; class Item0 { position[]={1,0,1}; id=0; side="EMPTY"; vehicle="Car"; }; };
};
)";

// Points the global campaign and mission settings at a temporary folder and undoes this
// afterwards. WriteMission serves plain missions; UseParameters serves those with a parameters
// file, which are looked up in a different folder. A test uses the one that matches, or the loader
// finds no file.
class MissionLoadingTest : public ::testing::Test {
protected:
  // The members are already built when this body runs, so the folder exists and its path can be
  // used. The path gets a closing backslash because it is set as a directory prefix.
  MissionLoadingTest() {
    SetCampaignDirectory(false, RStringCT((dir_.Str() + "\\").c_str()), false);
    SetMission(RStringCT("island"), RStringCT("m1"), false);
    CurrentTemplate.Clear();
  }
  // Runs before the members are destroyed, so the state is reset while the fake world and the log
  // are still installed.
  ~MissionLoadingTest() override {
    ResetMissionState();
    CurrentTemplate.Clear();
  }
  void WriteMission(const std::string& text) { dir_.WriteFile("missions/m1.island/mission.sqm", text); }
  // Sets mission parameters naming a file in the test folder; the mission folder then has no world
  // suffix, so the mission is moved there too.
  void UseParameters(const std::string& text, const std::string& mission = kMission) {
    // The parameters file is named by its full path, while the mission is found through the
    // campaign directory and "missions\\".
    const std::string path = dir_.WriteFile("params.cfg", text).string();
    SetMission(RStringCT("island"), RStringCT("m1"), RStringCT("missions\\"), RStringCT(path.c_str()), RStringCT(),
               false);
    dir_.WriteFile("missions/m1/mission.sqm", mission);
  }

  FakeMissionWorld world_;
  test_support::RecordingFrameFunctions log_;
  test_support::TempDir dir_;
};

TEST_F(MissionLoadingTest, LoadsASectionAndSetsThePlayerSide) {
  WriteMission(kMission);
  // Starts on the other side from the player's group, so West can only come from the load.
  world_.SetPlayerSide(ASideEast);
  ASSERT_TRUE(LoadMission(false, true, false));
  EXPECT_EQ(CurrentTemplate.groups.Size(), 2);
  EXPECT_STREQ(CurrentTemplate.intel.briefingName.CStr(), "Loaded");
  EXPECT_EQ(world_.GetPlayerSide(), ASideWest);
  // The loader skips the checks: the file's ids stay.
  EXPECT_EQ(CurrentTemplate.groups[1].units[0].id, 3);
  // Back to a single context, so no context opened for the load is left on the evaluator's stack.
  EXPECT_EQ(GGameState().GetContextDepth(), 1);
}

// The last flag accepts an empty section and the first one waives the need for a player. The
// emptiness test comes first: with the last flag false an empty section fails even when no player
// is asked for.
TEST_F(MissionLoadingTest, EmptyOrPlayerlessSectionsFollowTheFlags) {
  WriteMission(kMission);
  // The intro holds only an empty vehicle: empty, so it fails without the playability check.
  EXPECT_FALSE(LoadIntro(true));
  EXPECT_FALSE(log_.AnyContains("STR_MSG_NO_PLAYER"));
  // The vehicle was in the file but is not in the template, so a rejected section leaves nothing
  // behind.
  EXPECT_EQ(CurrentTemplate.emptyVehicles.Size(), 0);
  // Accepted as empty, it meets the playability check, which wants a player.
  EXPECT_FALSE(LoadMissionSection(RStringCT("Intro"), false, true, true));
  EXPECT_TRUE(log_.AnyContains("STR_MSG_NO_PLAYER"));
  EXPECT_TRUE(LoadMissionSection(RStringCT("Intro"), true, true, true));
  EXPECT_EQ(CurrentTemplate.emptyVehicles.Size(), 1);
  // The file has no OutroWin at all, and an absent section is treated like an empty one.
  EXPECT_TRUE(LoadMissionSection(RStringCT("OutroWin"), true, true, true));
  EXPECT_FALSE(LoadMissionSection(RStringCT("OutroWin"), true, true, false));
}

TEST_F(MissionLoadingTest, MissingOrVersionlessFilesLoadNothingAndMalformedOnesFail) {
  // Finding no file is an ordinary outcome: the result is false, but no warning is raised.
  EXPECT_FALSE(LoadMission(false, true, false));  // no file at all
  EXPECT_TRUE(log_.Warnings().empty());
  // Drops the version line. The sections are then not read, so the mission counts as empty and
  // loads once empty ones are accepted.
  WriteMission(std::string(kMission).substr(std::string(kMission).find('\n') + 1));
  EXPECT_FALSE(LoadMission(false, true, false));
  EXPECT_TRUE(log_.Warnings().empty());
  EXPECT_TRUE(LoadMission(true, true, true));

  // A file that cannot be parsed fails even with the flags that accept an empty mission without a
  // player, which sets it apart from a missing version.
  WriteMission("version=11; class Mission { class Intel { ");
  CurrentTemplate.intel.briefingName = "before";
  EXPECT_FALSE(LoadMission(true, true, true));
  EXPECT_EQ(CurrentTemplate.groups.Size(), 0);
  EXPECT_EQ(GGameState().GetContextDepth(), 1);
}

// The flags let an empty, playerless mission through, so the load returns true even though the
// section is broken. The warning is then the only sign of trouble.
TEST_F(MissionLoadingTest, BrokenSectionsWarnAndTheLoadGoesOn) {
  WriteMission("version=11;\nclass Mission { class Intel {}; class Groups { items=1; }; };\n");
  EXPECT_TRUE(LoadMission(true, true, true));
  EXPECT_TRUE(log_.AnyContains("Cannot load mission"));
  // Cleared so that the next message has to come from the second load.
  log_.Clear();
  WriteMission("version=11;\nclass Mission { addOns[]={\"noSuchAddon\"}; };\n");
  EXPECT_TRUE(LoadMission(true, true, true));
  EXPECT_TRUE(log_.AnyContains("noSuchAddon"));
}

// Group indexes count from zero, so U0 changes the East group. U1 names index 2, which does not
// exist yet: Units entries are applied before the Added ones, and A1 creates that group only
// later.
TEST_F(MissionLoadingTest, ParametersBecomeVariablesAndPatchTheMission) {
  UseParameters(R"(weather=0.25; weatherForecast=0.5; fog=0.125; fogForecast=0;
year=2010; month=7; day=4; hour=12; minute=5;
class Positions { start[]={10,20,30}; };
class Params { difficulty=3; };
class Units
{
	class U0 { group=1; type="Tank"; count=3; };
	class U1 { group=2; type="Tank"; count=1; };
};
class Added
{
	class A0 { side="EMPTY"; type="Jeep"; position[]={1,2,3}; angle=90; count=7; };
	class A1 { side="EAST"; type="Heli"; position[]={4,5,6}; count=2;
		class Waypoints { class W0 { position[]={7,8,9}; type="SAD"; behaviour="COMBAT"; formation="WEDGE"; }; }; };
};
)");
  ASSERT_TRUE(LoadMission(false, true, false));
  const ArcadeTemplate& t = CurrentTemplate;
  // Group 1 grew to three tanks: copies one rank below the leader, never below private.
  ASSERT_EQ(t.groups[1].units.Size(), 3);
  // The last copy is checked as well, so the new type reaches every added tank and not just the
  // first.
  EXPECT_STREQ(t.groups[1].units[2].vehicle.CStr(), "Tank");
  EXPECT_EQ(t.groups[1].units[1].rank, RankPrivate);
  EXPECT_FLOAT_EQ(t.groups[1].units[1].skill, 0.2f);
  EXPECT_STREQ(t.groups[1].units[1].text.CStr(), "");
  EXPECT_EQ(t.groups[1].units[1].player, APPlayableCDG);
  EXPECT_FALSE(t.groups[1].units[1].leader);
  // Id 3 left the counter at 4, so the two copies take 4 and 5. Their text is empty, which keeps
  // the leader's "boss" from naming several units.
  EXPECT_EQ(t.groups[1].units[1].id, 4);
  EXPECT_EQ(t.groups[1].units[2].id, 5);
  EXPECT_TRUE(log_.AnyContains("Error: wrong group index 2 in"));
  // One empty vehicle of side UNKNOWN whatever its count; a new EAST group of two with a waypoint.
  ASSERT_EQ(t.emptyVehicles.Size(), 1);
  // The entry says EMPTY, but the vehicle made from it is stored with side UNKNOWN.
  EXPECT_EQ(t.emptyVehicles[0].side, ASideUnknown);
  EXPECT_EQ(t.emptyVehicles[0].azimut, 90.0f);
  ASSERT_EQ(t.groups.Size(), 3);
  EXPECT_EQ(t.groups[2].units.Size(), 2);
  EXPECT_TRUE(t.groups[2].units[0].leader);
  EXPECT_EQ(t.groups[2].units[1].special, ASpFlying);
  ASSERT_EQ(t.groups[2].waypoints.Size(), 1);
  EXPECT_EQ(t.groups[2].waypoints[0].type, ACSEEKANDDESTROY);
  EXPECT_EQ(t.groups[2].waypoints[0].combat, CMCombat);
  EXPECT_EQ(t.groups[2].waypoints[0].formation, FormWedge);
  // W0 has no key for the combat mode, so it stays at no change.
  EXPECT_EQ(t.groups[2].waypoints[0].combatMode, SemaphoreNoChange);
}

// start[]={10,20,30} gives _start_Y its second element, so the fog is 20 / 100 = 0.2; the first or
// third element would give 0.1 or 0.3. __EVAL runs during parsing, so the variable has to exist by
// then.
TEST_F(MissionLoadingTest, ParameterVariablesAreSeenByTheMissionFile) {
  // The mission file reads a variable the parameters set while it is parsed.
  UseParameters("weather=0; weatherForecast=0; fog=0; fogForecast=0; year=1; month=1; day=1; hour=1; minute=1;\n"
                "class Positions { start[]={10,20,30}; };\n",
                "version=11;\nclass Mission { class Intel { startFog=__EVAL(_start_Y / 100); }; };\n");
  // The name is given in lower case while the file says Mission, so the lookup ignores case.
  ASSERT_TRUE(LoadMissionSection(RStringCT("mission"), true, true, true));
  EXPECT_FLOAT_EQ(CurrentTemplate.intel.fog, 0.2f);
}

TEST_F(MissionLoadingTest, ViewDistanceOfTheParametersDefaultsTo900) {
  const struct {
    const char* entry;
    float fog;  // the mission file's startFog = _viewDistance / 1000
  } cases[] = {{"", 0.9f}, {"viewDistance=500;", 0.5f}};
  for (const auto& c : cases) {
    UseParameters(std::string("weather=0; weatherForecast=0; fog=0; fogForecast=0; year=1; month=1; day=1; hour=1; "
                              "minute=1;") +
                      c.entry,
                  "version=11;\nclass Mission { class Intel { startFog=__EVAL(_viewDistance / 1000); }; };\n");
    ASSERT_TRUE(LoadMissionSection(RStringCT("mission"), true, true, true)) << c.entry;
    EXPECT_FLOAT_EQ(CurrentTemplate.intel.fog, c.fog) << c.entry;
  }
}

// The parameters that every patch test needs before its own entries.
const char kParameterHead[] =
    "weather=0; weatherForecast=0; fog=0; fogForecast=0; year=1; month=1; day=1; hour=1; minute=1;\n";

// An entry that cannot be used is skipped as a whole: the load still succeeds and the group keeps
// its original unit, recognised by id 3 and the text "boss". The files are named relative to the
// mission folder, which is why they are written to missions/m1.
TEST_F(MissionLoadingTest, UnitsEntriesThatCannotBeReadKeepTheGroupAsLoaded) {
  dir_.WriteFile("missions/m1/broken.cfg", "class U0 { id=");
  dir_.WriteFile("missions/m1/nounits.cfg", "version=11;\n");
  struct Case {
    const char* what;
    const char* entry;
  } cases[] = {
      {"missing file", "group=1; file=\"missing.cfg\";"},
      {"unparsable file", "group=1; file=\"broken.cfg\";"},
      {"file without unit classes", "group=1; file=\"nounits.cfg\";"},
      {"type without count", "group=1; type=\"Tank\";"},
  };
  for (const Case& c : cases) {
    // The template outlives each pass, so without this a unit from the previous case could satisfy
    // the checks.
    CurrentTemplate.Clear();
    UseParameters(std::string(kParameterHead) + "class Units { class U0 { " + c.entry + " }; };\n");
    ASSERT_TRUE(LoadMission(false, true, false)) << c.what;
    const ArcadeGroupInfo& group = CurrentTemplate.groups[1];
    ASSERT_EQ(group.units.Size(), 1) << c.what;
    EXPECT_EQ(group.units[0].id, 3) << c.what;
    EXPECT_STREQ(group.units[0].text.CStr(), "boss") << c.what;
  }
  EXPECT_TRUE(log_.AnyContains("Error: no count in"));
}

TEST_F(MissionLoadingTest, AUnitsFileReplacesTheGroupAndRaisesTheIdCounter) {
  // Values at the file's root are not units; the counter (4 after the mission's id 3) follows id 7
  // and then hands 8 to the unit without an id.
  dir_.WriteFile("missions/m1/units.cfg",
                 "version=11;\n"
                 "class U0 { position[]={1,0,1}; id=7; side=\"EAST\"; vehicle=\"Tank\"; };\n"
                 "class U1 { position[]={2,0,2}; id=-1; side=\"EAST\"; vehicle=\"Truck\"; };\n");
  UseParameters(std::string(kParameterHead) + "class Units { class U0 { group=1; file=\"units.cfg\"; }; };\n");
  ASSERT_TRUE(LoadMission(false, true, false));
  const ArcadeGroupInfo& group = CurrentTemplate.groups[1];
  // The group had one unit and the file has two, so a size of 2 means replaced; appending would
  // give 3.
  ASSERT_EQ(group.units.Size(), 2);
  EXPECT_STREQ(group.units[0].vehicle.CStr(), "Tank");
  EXPECT_EQ(group.units[0].id, 7);
  EXPECT_EQ(group.units[1].id, 8);
  EXPECT_EQ(CurrentTemplate.nextVehicleId, 9);
}

// A0 names a group that yields no units, and its waypoint alone must not create one. A1 asks for a
// negative count, which makes nothing. Either would otherwise leave a group without units in the
// template.
TEST_F(MissionLoadingTest, AddedEntriesThatMakeNoUnitAddNoGroup) {
  UseParameters(std::string(kParameterHead) + R"(class Added
{
	class A0 { side="WEST"; type="Group.West.None.None.Nothing"; position[]={0,0,0}; count=1;
		class Waypoints { class W0 { position[]={1,0,1}; }; }; };
	class A1 { side="WEST"; type="Tank"; position[]={0,0,0}; count=-3; };
	class A2 { side="WEST"; type="Tank"; position[]={0,0,0}; count=1; };
};
)");
  ASSERT_TRUE(LoadMission(false, true, false));
  // Only A2 made a group; none of the template's groups is empty.
  ASSERT_EQ(CurrentTemplate.groups.Size(), 3);
  for (const ArcadeGroupInfo& group : CurrentTemplate.groups) EXPECT_GT(group.units.Size(), 0);
  EXPECT_STREQ(CurrentTemplate.groups[2].units[0].vehicle.CStr(), "Tank");
  EXPECT_TRUE(log_.AnyContains("adds no units"));
}

// A copy ranks one step below its source but never below private: COLONEL gives major, CORPORAL
// gives private. PRIVATE, UNDEFINED and an unknown name have no valid step down, so they end at
// private too.
TEST_F(MissionLoadingTest, CopiesOfAUnitOfAnyRankStayAtOrAbovePrivate) {
  struct Case {
    const char* rank;
    int copyRank;
  } cases[] = {{"CORPORAL", RankPrivate}, {"PRIVATE", RankPrivate}, {"UNDEFINED", RankPrivate},
               {"NoSuchRank", RankPrivate}, {"COLONEL", RankMajor}};
  for (const Case& c : cases) {
    CurrentTemplate.Clear();
    // Overwrites the 8 letters of CORPORAL with the rank of this case. The position is found in
    // one copy of the text and used in another, which works because both are equal.
    const std::string mission = std::string(kMission).replace(std::string(kMission).find("CORPORAL"), 8, c.rank);
    UseParameters(std::string(kParameterHead) + "class Units { class U0 { group=1; type=\"Tank\"; count=2; }; };\n",
                  mission);
    ASSERT_TRUE(LoadMission(false, true, false)) << c.rank;
    ASSERT_EQ(CurrentTemplate.groups[1].units.Size(), 2) << c.rank;
    EXPECT_EQ(CurrentTemplate.groups[1].units[1].rank, c.copyRank) << c.rank;
    // The skill follows the copy's own rank and not that of the unit it was made from.
    EXPECT_FLOAT_EQ(CurrentTemplate.groups[1].units[1].skill, SkillFromRank(c.copyRank)) << c.rank;
  }
}

// Continue, killed and loser lead to OutroLoose, the numbered ends to OutroWin. The player's text
// differs between the two sections, so it tells which one was loaded.
TEST_F(MissionLoadingTest, TheOutroEntryLoadsTheSectionOfTheEndMode) {
  WriteMission(std::string(kMission) +
               "class OutroWin { class Intel {}; class Groups { items=1; class Item0 { side=\"WEST\"; class Vehicles { items=1;\n"
               "  class Item0 { position[]={1,0,1}; id=0; side=\"WEST\"; vehicle=\"Soldier\"; player=\"PLAYER COMMANDER\"; "
               "text=\"winner\"; }; }; }; }; };\n"
               "class OutroLoose { class Intel {}; class Groups { items=1; class Item0 { side=\"EAST\"; class Vehicles { items=1;\n"
               "  class Item0 { position[]={1,0,1}; id=0; side=\"EAST\"; vehicle=\"Soldier\"; player=\"PLAYER COMMANDER\"; "
               "text=\"loser\"; }; }; }; }; };\n");
  struct Case {
    EndMode end;
    const char* player;
  } cases[] = {{EMContinue, "loser"}, {EMKilled, "loser"}, {EMLoser, "loser"}, {EMEnd1, "winner"}, {EMEnd6, "winner"}};
  for (const Case& c : cases) {
    CurrentTemplate.Clear();
    // The section loads; without the world's steps the outro is not initialised, so false.
    EXPECT_FALSE(CDPCreateOutro(nullptr, c.end)) << c.end;
    // Stops here if there is no player, since the next line reads through the pointer.
    ASSERT_NE(CurrentTemplate.FindPlayer(), nullptr) << c.end;
    EXPECT_STREQ(CurrentTemplate.FindPlayer()->text.CStr(), c.player) << c.end;
  }
  // A mission without outros plays none: the template stays empty.
  WriteMission(kMission);
  EXPECT_FALSE(CDPCreateOutro(nullptr, EMEnd1));
  EXPECT_TRUE(CurrentTemplate.IsEmpty());
  // A value outside the named end modes is refused as well.
  EXPECT_FALSE(CDPCreateOutro(nullptr, static_cast<EndMode>(9)));
}

// Two limits apply. Each count of 5000 is cut to 1024, and the total stops at 16384 = 16 * 1024,
// so the first sixteen entries make full groups and the last four make none.
TEST_F(MissionLoadingTest, AParametersFileMakesABoundedNumberOfUnits) {
  // Twenty entries of the largest count ask for 20480 units; the patch makes 16384 and skips the rest.
  std::string added = "class Added {\n";
  for (int i = 0; i < 20; i++) {
    added += "class A" + std::to_string(i) + " { side=\"WEST\"; type=\"Tank\"; position[]={0,0,0}; count=5000; };\n";
  }
  UseParameters(std::string(kParameterHead) + added + "};\n");
  ASSERT_TRUE(LoadMission(false, true, false));
  int units = 0;
  // Starts at 2 to leave out the mission's own two groups, whose units do not use up the limit.
  for (int g = 2; g < CurrentTemplate.groups.Size(); g++) units += CurrentTemplate.groups[g].units.Size();
  EXPECT_EQ(CurrentTemplate.groups.Size(), 2 + 16);
  EXPECT_EQ(units, 16384);
  EXPECT_TRUE(log_.AnyContains("count 5000 cut to 1024"));
  EXPECT_TRUE(log_.AnyContains("more than 16384 units in the parameters"));
}

}  // namespace
