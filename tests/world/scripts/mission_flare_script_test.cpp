// The flare mission of the sample content as the client plays it from its bank: the mission's
// init script fires a flare, and the lit flare's "onFlare.sqs", queued for the next script
// pass, runs there in the mission's variable space; and, on their own, scripts queued to run
// later, which the pass reads before their first run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "../../app/bank_fixture.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/files/file_bank.hpp"
#include "mission/mission_state.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/sequential/script.hpp"
#include "script/values/game_value.hpp"
#include "script/vm/script_vm.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/shots/special_shells.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/world/world_fixture.hpp"
#include "world/init/bank_mission.hpp"

namespace world_mission_flare_test {

class MissionFlareScript : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    banksActive_ = BanksActive;
    ASSERT_EQ(MountedBanks().Size(), 0);
    // The mission's bank under its own prefix, as start-up mounts a mission bank given as the
    // file argument.
    ASSERT_TRUE(MountBank((std::string(SIM_CONTENT_DIR) + "/missions/flares.SampleIsland").c_str(),
                          "flares.SampleIsland")
                    .NotNull());
    BanksActive = true;
  }
  void TearDown() override {
    SetMission(RStringCT(), RStringCT(), RStringCT(), false);
    // The flare holds its type, and the type its class.
    world_.reset();
    VehicleTypes().Clear();
    MainConfig().Clear();
    UnmountAllBanks();
    BanksActive = banksActive_;
    WorldTest::TearDown();
  }
  // The mission namespace's variable (kept under its name in lower case); nil when it is not set.
  GameValue MissionVariable(std::string name) const {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    GameValue value;
    if (!world_->GetMissionNamespace()->VarGet(name.c_str(), value)) return GameValue();
    return value;
  }

  test_support::TempDir dir_;

private:
  bool banksActive_ = false;
};

TEST_F(MissionFlareScript, TheMissionsFlareLightsAndRunsItsOnFlareScript) {
  ASSERT_EQ(MainConfig().ParseReportingErrors((std::string(SIM_CONTENT_SOURCE_DIR) + "/dta/bin/config.cpp").c_str()), 0);
  ASSERT_TRUE(SetCampaignDirectory(false, RStringCT(), false));
  ASSERT_TRUE(SetMission(RStringCT("SampleIsland"), RStringCT("flares"), RStringCT(), false));
  RunSingleMissionInitScripts();
  GameValue flare;
  ASSERT_TRUE(world_->GetMissionNamespace()->VarGet("flare1", flare));
  Ref<Flare> shell(DynCast<Flare>(GetObjectFromValue(flare)));
  ASSERT_NE(shell, nullptr) << "the init script made no flare";

  // The world's steps as the client takes them: the entities, then the script pass.
  for (int step = 0; step < 50 && MissionVariable("flareColor").IsNil(); step++) {
    world_->SimulateEntities(0.1f);
    world_->SimulateScripts(0.1f, 1.0f);
  }
  EXPECT_TRUE(shell->IsLit());
  const GameValue color = MissionVariable("flareColor");
  ASSERT_FALSE(color.IsNil()) << "the lit flare's onFlare.sqs did not run";
  // The flare class's light colour, the script's first argument.
  ASSERT_EQ(color.GetArray().Size(), 3);
  EXPECT_FLOAT_EQ(color.GetArray()[0].GetScalar(), 1.0f);
  EXPECT_FLOAT_EQ(color.GetArray()[1].GetScalar(), 0.9f);
  EXPECT_FLOAT_EQ(color.GetArray()[2].GetScalar(), 0.6f);
}

// Fired upward, the mission's flare rises, lights, sinks slowly once burning and goes out when it
// reaches the ground: it leaves the world's shots, and the script's variable holds a dark shell.
TEST_F(MissionFlareScript, TheMissionsFlareComesDownAndGoesOut) {
  ASSERT_EQ(MainConfig().ParseReportingErrors((std::string(SIM_CONTENT_SOURCE_DIR) + "/dta/bin/config.cpp").c_str()), 0);
  ASSERT_TRUE(SetCampaignDirectory(false, RStringCT(), false));
  ASSERT_TRUE(SetMission(RStringCT("SampleIsland"), RStringCT("flares"), RStringCT(), false));
  RunSingleMissionInitScripts();
  GameValue flare;
  ASSERT_TRUE(world_->GetMissionNamespace()->VarGet("flare1", flare));
  Ref<Flare> shell(DynCast<Flare>(GetObjectFromValue(flare)));
  ASSERT_NE(shell, nullptr) << "the init script made no flare";
  ASSERT_GE(world_->GetFastVehicles().Find(shell.GetRef()), 0);
  const float start = shell->Position().y;
  shell->SetSpeed(Vector3(0.0f, 20.0f, 0.0f));

  float highest = start;
  float burningFall = 0.0f;
  bool lit = false;
  int step = 0;
  for (; step < 400 && world_->GetFastVehicles().Find(shell.GetRef()) >= 0; step++) {
    world_->SimulateEntities(0.1f);
    highest = std::max(highest, shell->Position().y);
    lit = lit || shell->IsLit();
    // Eight seconds after launch the burning flare has long reached its slow sinking speed.
    if (step == 80) burningFall = shell->Speed().y;
  }
  EXPECT_GT(highest, start + 10.0f);
  EXPECT_TRUE(lit);
  EXPECT_LT(burningFall, -5.0f);
  EXPECT_GT(burningFall, -8.0f);
  EXPECT_LT(step, 400) << "the flare never left the world's shots";
  EXPECT_LT(shell->Position().y, 1.0f) << "the flare went before it came down";
  EXPECT_FALSE(shell->IsLit());
}

// Added without running at once, a sequential script and a VM each read their file in the next
// pass and run there; a script made empty, for a save or a stream, is read from no file and
// stays listed.
TEST_F(MissionFlareScript, ScriptsAddedToRunLaterAreLoadedByTheNextPass) {
  const std::string bank = dir_.WriteFile("later.tbo", bank_fixture::Bank({{"set.sqs", "laterScript = _this select 0\n"},
                                                                           {"set.sqf", "laterVM = _this select 0;\n"}}))
                               .string();
  ASSERT_TRUE(MountBank(bank.substr(0, bank.size() - 4).c_str(), "later").NotNull());
  GameDataNamespace* ns = world_->GetMissionNamespace();
  GameArrayType argument;
  argument.Add(GameValue(0.5f));
  Ref<Script> script(new Script("later\\set.sqs", GameValue(argument), ns));
  Ref<Script> empty(new Script(ns));
  world_->AddScript(script, false);
  world_->AddScript(empty, false);
  world_->AddScriptVM(new ScriptVM("later\\set.sqf", GameValue(argument), ns), false);
  EXPECT_TRUE(MissionVariable("laterScript").IsNil());
  EXPECT_TRUE(MissionVariable("laterVM").IsNil());
  world_->SimulateScripts(0.1f, 1.0f);
  EXPECT_TRUE(script->IsFinished());
  EXPECT_FLOAT_EQ(MissionVariable("laterVM").GetScalar(), 0.5f);
  EXPECT_FALSE(empty->IsLoaded());
  EXPECT_EQ(world_->GetScriptIndex(empty), 0);
}

}  // namespace world_mission_flare_test
