// The dedicated server's mission start: the steps it asks of the world, in their order, for a
// mission folder of its cycle.

#include "session/dedicated_server.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mission/arcade_template.hpp"
#include "mission/mission_state.hpp"
#include "mission/mission_world_functions.hpp"
#include "app/shared/file_bank_list.hpp"
#include "core/files/file_bank.hpp"
#include "platform/os/folders.hpp"
#include "session/server_utilities.hpp"
#include "tests/app/bank_fixture.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

// A world that records what the server asks of it, as "Name:argument"; installed for its
// lifetime.
class RecordingWorld : public MissionWorldFunctions {
public:
  RecordingWorld() : previous_(SetMissionWorldFunctions(this)) {}
  ~RecordingWorld() override { SetMissionWorldFunctions(previous_); }
  RecordingWorld(const RecordingWorld&) = delete;
  RecordingWorld& operator=(const RecordingWorld&) = delete;

  RStringCT GetWorldName() const override { return RStringCT("island"); }
  void ActivateAddons(const AutoArray<RStringCT>& addOns, const RStringCT& worldName) override {
    calls.push_back(std::string("ActivateAddons:") + worldName.CStr());
  }
  void SwitchLandscape(const RStringCT& worldName) override {
    calls.push_back(std::string("SwitchLandscape:") + worldName.CStr());
  }
  bool PrepareNetworkGame() override {
    calls.push_back("PrepareNetworkGame:");
    return true;
  }
  void ApplyIntel(const ArcadeIntel& intel) override { calls.push_back("ApplyIntel:" + std::to_string(intel.year)); }
  void SetPlayerRoles(const std::vector<MissionPlayerRole>& roles) override {
    calls.push_back("SetPlayerRoles:" + std::to_string(roles.size()));
  }
  bool InitMission(int mode, const ArcadeTemplate& mission) override {
    calls.push_back("InitMission:" + std::to_string(mode) + "/" + std::to_string(mission.groups.Size()));
    return initSucceeds;
  }

  std::vector<std::string> calls;
  bool initSucceeds = true;

private:
  MissionWorldFunctions* previous_;
};

constexpr const char* kMission = R"(version=11;
class Mission
{
	class Intel { year=1987; };
	class Groups
	{
		items=1;
		class Item0
		{
			side="WEST";
			class Vehicles
			{
				items=1;
				class Item0 { position[]={10,0,10}; id=0; side="WEST"; vehicle="Soldier"; player="PLAY CDG"; leader=1; };
			};
		};
	};
};
)";

class DedicatedServerMission : public ::testing::Test {
protected:
  DedicatedServerMission() {
    SetCampaignDirectory(false, RStringCT((dir_.Str() + "\\").c_str()), false);
    dir_.WriteFile("mpmissions/patrol.island/mission.sqm", kMission);
    CurrentTemplate.Clear();
  }
  ~DedicatedServerMission() override {
    ResetMissionState();
    CurrentTemplate.Clear();
  }

  RecordingWorld world_;
  test_support::RecordingFrameFunctions log_;
  test_support::TempDir dir_;
};

// The island switch resets the world to a single-player state; the network game is prepared on
// the new island, before the mission's add-ons, intel and build.
TEST_F(DedicatedServerMission, TheWorldSwitchesIslandThenPreparesTheNetworkGameBeforeBuildingTheMission) {
  ASSERT_TRUE(StartServerMission("patrol.island"));
  const std::vector<std::string> expected = {"SwitchLandscape:island", "PrepareNetworkGame:", "ActivateAddons:island",
                                             "ApplyIntel:1987", "SetPlayerRoles:0", "InitMission:0/1"};
  EXPECT_EQ(world_.calls, expected);

  world_.calls.clear();
  world_.initSucceeds = false;
  EXPECT_FALSE(StartServerMission("patrol.island"));
  EXPECT_EQ(world_.calls, expected);
}

// The world is the part after the last dot; the mission's own name may hold dots.
TEST_F(DedicatedServerMission, AMissionNameWithDotsTakesTheWorldAfterTheLastDot) {
  dir_.WriteFile("mpmissions/night.patrol.island/mission.sqm", kMission);
  std::vector<MissionPlayerRole> roles(2);
  roles[1].player = 5;
  ASSERT_TRUE(LoadServerMission("night.patrol.island"));
  EXPECT_STREQ(GetCurrentWorldName().CStr(), "island");
  EXPECT_STREQ(GetCurrentMissionName().CStr(), "night.patrol");
  ASSERT_TRUE(StartLoadedServerMission("night.patrol.island", roles));
  EXPECT_EQ(world_.calls.back(), "InitMission:0/1");
  EXPECT_EQ(world_.calls[world_.calls.size() - 2], "SetPlayerRoles:2");
}

TEST_F(DedicatedServerMission, AMissingOrRefusedFolderAsksNothingOfTheWorld) {
  for (const char* name : {"absent.island", "noisland", "..\\patrol.island"}) {
    world_.calls.clear();
    EXPECT_FALSE(StartServerMission(name)) << name;
    EXPECT_TRUE(world_.calls.empty()) << name;
  }
}

// A mission packed as "mpmissions\\patrol.island.tbo" in the data root: the server opens it as
// the current mission bank and builds the mission from the bank's copy.
class PackedServerMission : public ::testing::Test {
protected:
  void SetUp() override {
    oldFolder_ = platform::CurrentFolder();
    ASSERT_TRUE(platform::SetCurrentFolder(dir_.Str()));
    oldBanksActive_ = BanksActive;
    BanksActive = true;
    dir_.WriteFile("mpmissions/patrol.island.tbo", bank_fixture::Bank({{"mission.sqm", kMission}}));
    CurrentTemplate.Clear();
  }
  void TearDown() override {
    SetCurrentMission(RStringCT(), RStringCT());
    BanksActive = oldBanksActive_;
    ResetMissionState();
    CurrentTemplate.Clear();
    platform::SetCurrentFolder(oldFolder_);
  }

  RecordingWorld world_;
  test_support::RecordingFrameFunctions log_;
  test_support::TempDir dir_;
  std::string oldFolder_;
  bool oldBanksActive_ = false;
};

TEST_F(PackedServerMission, OpensTheBankAsTheCurrentMission) {
  ASSERT_TRUE(StartServerMission("patrol.island"));
  EXPECT_STREQ(CurrentMission().CStr(), "patrol");
  EXPECT_NE(FindBankByPrefix("mpmissions\\__cur_mp.island\\"), nullptr);
  const std::vector<std::string> reports = log_.Reports();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports[0], "Mission bank mpmissions\\patrol.island opened under mpmissions\\__cur_mp.island\\");
  EXPECT_EQ(world_.calls.back(), "InitMission:0/1");  // the bank's one group
}

}  // namespace
