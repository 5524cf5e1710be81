/*
 * Drives the mission-selection functions against a fake world and reads the outcome back through
 * the current-mission getters. The selection lives outside the fixture, so it would carry over
 * from one test to the next if the destructor did not reset it. Where a test mixes accepted and
 * refused input, it reads the getters again at the end to show that a refusal leaves the last
 * accepted selection in place.
 */
#include "mission/mission_state.hpp"

#include <gtest/gtest.h>

#include "app/diagnostics/resource_paths.hpp"
#include "config/files/param_file.hpp"
#include "fake_mission_world.hpp"
#include "mission/mission_selection.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

using mission_test::FakeMissionWorld;

class MissionStateTest : public ::testing::Test {
protected:
  ~MissionStateTest() override { ResetMissionState(); }
  FakeMissionWorld world_;
  test_support::RecordingFrameFunctions log_;
};

TEST_F(MissionStateTest, DirectoryEntriesSplitIntoFolderMissionAndWorld) {
  ParamFile cls;
  cls.Add("directory", "missions\\m1.island");
  ASSERT_TRUE(SetMissionFromDirectory(cls));
  EXPECT_STREQ(GetMissionSubdirectory().CStr(), "missions\\");
  EXPECT_STREQ(GetCurrentMissionName().CStr(), "m1");
  EXPECT_STREQ(GetCurrentWorldName().CStr(), "island");
  EXPECT_STREQ(GetMissionDirectory().CStr(), "missions\\m1.island\\");
  EXPECT_EQ(world_.resets, 1);

  // The first entry has no folder before the name, the second no dot to part mission from world.
  for (const char* bad : {"m1.island", "missions\\m1"}) {
    ParamFile other;
    other.Add("directory", bad);
    EXPECT_FALSE(SetMissionFromDirectory(other)) << bad;
  }
  EXPECT_STREQ(GetCurrentMissionName().CStr(), "m1");
}

TEST_F(MissionStateTest, NamesThatLeaveTheDataFoldersAreRefused) {
  ASSERT_TRUE(SetMission(RStringCT("island"), RStringCT("m1"), false));
  EXPECT_FALSE(SetMission(RStringCT("island"), RStringCT("..\\..\\etc"), false));
  // The world name is checked as well as the mission name: here only the world holds a drive.
  EXPECT_FALSE(SetMission(RStringCT("c:"), RStringCT("m2"), false));
  EXPECT_FALSE(SetMission(RStringCT("island"), RStringCT("\\abs"), false));
  EXPECT_FALSE(SetCampaign(RStringCT("..")));
  EXPECT_TRUE(log_.AnyContains("Invalid path (only relative paths supported)"));
  EXPECT_STREQ(GetCurrentMissionName().CStr(), "m1");
}

TEST_F(MissionStateTest, EmptyNamesLoadNothingButStillReset) {
  ASSERT_TRUE(SetMission(RStringCT("island"), RStringCT(""), true));
  EXPECT_STREQ(GetMissionDirectory().CStr(), "");
  EXPECT_EQ(MissionDescription().GetEntryCount(), 0);
  ASSERT_TRUE(SetCampaign(RStringCT("")));
  EXPECT_STREQ(GetCampaignBaseDirectory().CStr(), "");
  // One reset for the empty mission and one for the empty campaign.
  EXPECT_EQ(world_.resets, 2);
}

TEST_F(MissionStateTest, FolderNamesSelectAMission) {
  ASSERT_TRUE(SelectMission(RStringCT("m1.island")));
  EXPECT_STREQ(GetCurrentMissionName().CStr(), "m1");
  EXPECT_STREQ(GetCurrentWorldName().CStr(), "island");
  EXPECT_STREQ(GetMissionSubdirectory().CStr(), "missions\\");
  ASSERT_TRUE(SelectMission(RStringCT("m2.desert.tbo"), RStringCT("mpmissions\\")));
  // Only the second dotted part becomes the world; the trailing "tbo" is dropped.
  EXPECT_STREQ(GetCurrentWorldName().CStr(), "desert");
  EXPECT_STREQ(GetMissionSubdirectory().CStr(), "mpmissions\\");
  EXPECT_FALSE(SelectMission(RStringCT("nodot")));
  // This name does have a dot, so its 302 characters are what is left to refuse.
  EXPECT_FALSE(SelectMission(RStringCT(std::string(300, 'a').append(".x").c_str())));
  EXPECT_STREQ(GetCurrentMissionName().CStr(), "m2");
}

TEST_F(MissionStateTest, FilePathsSelectTheMissionAndItsCampaign) {
  ASSERT_TRUE(SelectMissionFromPath(RStringCT("Users\\Bob\\Campaigns\\First\\Missions\\M1.Island\\mission.sqm")));
  // The path comes back in lower case, and the campaign is all that precedes the missions folder.
  EXPECT_STREQ(GetCampaignBaseDirectory().CStr(), "users\\bob\\campaigns\\first\\");
  EXPECT_STREQ(GetMissionSubdirectory().CStr(), "missions\\");
  EXPECT_STREQ(GetCurrentMissionName().CStr(), "m1");
  EXPECT_STREQ(GetCurrentWorldName().CStr(), "island");

  ASSERT_TRUE(SelectMissionFromPath(RStringCT("mymissions\\m2.desert\\save.fps")));
  // Without a campaigns folder the base directory is emptied, not kept from the selection above.
  EXPECT_STREQ(GetCampaignBaseDirectory().CStr(), "");
  EXPECT_STREQ(GetMissionSubdirectory().CStr(), "mymissions\\");
  EXPECT_STREQ(GetCurrentMissionName().CStr(), "m2");

  for (const char* bad : {"mission.sqm", "folder\\mission.sqm", "campaigns\\c1.x\\f"}) {
    EXPECT_FALSE(SelectMissionFromPath(RStringCT(bad))) << bad;
  }
  EXPECT_STREQ(GetCurrentMissionName().CStr(), "m2");
}

}  // namespace
