// The sample mission's AI soldiers get generated identities once the world runs its postponed
// events, and a restart of the mission gives each the same name, face, glasses and voice.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/diagnostics/app_state.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_entry.hpp"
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
          identities.push_back(std::string(side == World::kSideWest ? "west|" : "east|") + info.name.CStr() + "|" +
                               info.face.CStr() + "|" + info.glasses.CStr() + "|" + info.speaker.CStr() + "|" +
                               unit->GetSpeaker().CStr());
        }
      }
    }
    return identities;
  }
  bool savedDedicated_ = false;
  bool configRead_ = false;
};

// The names of one side's names class.
std::vector<std::string> NamesOf(const char* names, const char* list) {
  std::vector<std::string> out;
  const ParamEntryPtr cls = MainConfig() >> "CfgWorlds" >> "GenericNames" >> names >> list;
  for (int i = 0; !cls->IsError() && i < cls->GetEntryCount(); i++) out.push_back(cls->GetEntry(i)->GetValue().CStr());
  return out;
}

bool Among(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Each side's soldiers have the side's own names, faces and voice: the first soldiers of the
// two sides, whose identities come from the same draw of their centres' counters, are not the
// same man.
TEST_F(MissionIdentities, EverySoldierIsNamedByHisSideAndARestartNamesThemAlike) {
  const std::vector<std::string> first = StartAndCollect();
  ASSERT_GE(first.size(), 2u);
  std::string firstWest, firstEast;
  for (const std::string& identity : first) {
    const bool west = identity.rfind("west|", 0) == 0;
    std::string& firstOfSide = west ? firstWest : firstEast;
    if (firstOfSide.empty()) firstOfSide = identity.substr(5);
    // A first and last name of the side's names, its face and its voice.
    const std::string name = identity.substr(5, identity.find('|', 5) - 5);
    const size_t space = name.find(' ');
    ASSERT_NE(space, std::string::npos) << identity;
    const char* names = west ? "SampleMen" : "SampleEastMen";
    EXPECT_TRUE(Among(NamesOf(names, "FirstNames"), name.substr(0, space))) << identity;
    EXPECT_TRUE(Among(NamesOf(names, "LastNames"), name.substr(space + 1))) << identity;
    EXPECT_NE(identity.find(west ? "|SampleFaceA|" : "|SampleFaceB|"), std::string::npos) << identity;
    EXPECT_NE(identity.find(west ? "|SampleVoiceA|SampleVoiceA" : "|SampleVoiceB|SampleVoiceB"), std::string::npos)
        << identity;
  }
  ASSERT_FALSE(firstWest.empty());
  ASSERT_FALSE(firstEast.empty());
  EXPECT_NE(firstWest, firstEast);
  EXPECT_NE(first[0], first[1]) << "the counter moves on between soldiers";
  EXPECT_EQ(StartAndCollect(), first);
}

}  // namespace
}  // namespace world_init_test
