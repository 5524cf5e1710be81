// The sample mission's AI soldiers get generated identities once the world runs its postponed
// events, and a restart of the mission gives each the same name, face, glasses and voice.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/diagnostics/app_state.hpp"
#include "config/main/main_config.hpp"
#include "mission/arcade_template.hpp"
#include "mission/mission_file.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/soldier/person.hpp"
#include "tests/world/init/init_fixture.hpp"

namespace world_init_test {
namespace {

class MissionIdentities : public InitTest {
protected:
  void SetUp() override {
    InitTest::SetUp();
    savedDedicated_ = IsDedicatedServer();
    SetDedicatedServer(true);
  }
  void TearDown() override {
    world_.reset();
    VehicleTypes().Clear();
    SetDedicatedServer(savedDedicated_);
    InitTest::TearDown();
  }
  // The sample mission started afresh: each soldier's name, face, glasses and speaker. The
  // configuration is read once (the types made from it keep pointing into it).
  std::vector<std::string> StartAndCollect() {
    world_->ClearAndReset();
    if (!configRead_) {
      MainConfig().Clear();
      EXPECT_EQ(MainConfig().ParseReportingErrors((std::string(SIM_CONTENT_SOURCE_DIR) + "/dta/bin/config.cpp").c_str()), 0);
      configRead_ = true;
    }
    ArcadeTemplate mission;
    MissionFileSections sections;
    sections.mission = &mission;
    EXPECT_EQ(LoadMissionFile((std::string(SIM_CONTENT_SOURCE_DIR) + "/mpmissions/sample.SampleIsland/mission.sqm").c_str(),
                              sections, true),
              LSOK);
    EXPECT_TRUE(world_->InitMission(World::kModeSingle, mission));
    world_->ProcessPostponedEvents();
    std::vector<std::string> identities;
    for (int side : {World::kSideWest, World::kSideEast}) {
      AICenter* center = world_->GetCenter(side);
      for (int g = 0; center && g < center->GroupCount(); g++) {
        AIGroup* group = center->GetGroup(g);
        for (int i = 0; group && i < group->UnitSlotCount(); i++) {
          AIBrain* unit = group->GetUnit(i);
          const auto* person = unit ? dynamic_cast<const Person*>(unit->GetPerson()) : nullptr;
          if (!person) continue;
          const AIUnitInfo& info = person->GetInfo();
          identities.push_back(std::string(info.name.CStr()) + "|" + info.face.CStr() + "|" + info.glasses.CStr() + "|" +
                               info.speaker.CStr() + "|" + unit->GetSpeaker().CStr());
        }
      }
    }
    return identities;
  }
  bool savedDedicated_ = false;
  bool configRead_ = false;
};

TEST_F(MissionIdentities, EverySoldierIsNamedAndARestartNamesThemAlike) {
  const std::vector<std::string> first = StartAndCollect();
  ASSERT_GE(first.size(), 2u);
  for (const std::string& identity : first) {
    // A first and last name of the sample names, a sample face and the sample voice.
    EXPECT_NE(identity.find(' '), std::string::npos) << identity;
    EXPECT_NE(identity.find("|SampleFace"), std::string::npos) << identity;
    EXPECT_NE(identity.find("|SampleVoiceA|SampleVoiceA"), std::string::npos) << identity;
  }
  EXPECT_NE(first[0], first[1]) << "the counter moves on between soldiers";
  EXPECT_EQ(StartAndCollect(), first);
}

}  // namespace
}  // namespace world_init_test
