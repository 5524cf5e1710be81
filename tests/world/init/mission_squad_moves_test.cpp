// The sample mission's west squad in a dedicated server's frames: its leader walks towards the
// group's first waypoint and the rifleman keeps to his formation place beside him, both
// steered by the AI units the world installs for its soldiers.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ai/ai_center.hpp"
#include "ai/ai_group.hpp"
#include "ai/ai_subgroup.hpp"
#include "ai/ai_unit.hpp"
#include "armed/ammo_type.hpp"
#include "armed/entity_ai.hpp"
#include "armed/magazine_type.hpp"
#include "armed/weapon_types.hpp"
#include "app/diagnostics/app_state.hpp"
#include "app/shared/file_bank_list.hpp"
#include "armed/vehicle_type_bank.hpp"
#include "core/files/file_bank.hpp"
#include "config/main/main_config.hpp"
#include "mission/arcade_template.hpp"
#include "model/animation/animation_rt_bank.hpp"
#include "mission/mission_file.hpp"
#include "tests/world/init/init_fixture.hpp"

namespace world_init_test {
namespace {

class MissionSquadMoves : public InitTest {
protected:
  void SetUp() override {
    InitTest::SetUp();
    world_->ClearAndReset();
    // The frames are a dedicated server's: nothing is drawn, the groups think all the same.
    savedDedicated_ = IsDedicatedServer();
    SetDedicatedServer(true);
    // Animations read before the bank was mounted would stand in for it.
    AnimationRTBank::Clear();
    // The sample move graph's animations, as the program mounts them.
    savedBanksActive_ = BanksActive;
    BanksActive = true;
    ASSERT_FALSE(GFileBankList().OpenBankWithPrefix((std::string(SIM_CONTENT_DIR) + "/dta/moves").c_str(), "moves").IsEmpty());
  }
  void TearDown() override {
    world_.reset();
    VehicleTypes().Clear();
    GFileBankList().RemoveBanksByPrefix("moves");
    BanksActive = savedBanksActive_;
    AnimationRTBank::Clear();
    SetDedicatedServer(savedDedicated_);
    InitTest::TearDown();
  }
  bool savedBanksActive_ = false;
  bool savedDedicated_ = false;
};

// The sample mission loaded into a single-player world.
void StartSample(World& world) {
  MainConfig().Clear();
  ASSERT_EQ(MainConfig().ParseReportingErrors((std::string(SIM_CONTENT_SOURCE_DIR) + "/dta/bin/config.cpp").c_str()), 0);
  ArcadeTemplate mission;
  MissionFileSections sections;
  sections.mission = &mission;
  ASSERT_EQ(LoadMissionFile((std::string(SIM_CONTENT_SOURCE_DIR) + "/mpmissions/sample.SampleIsland/mission.sqm").c_str(), sections, true), LSOK);
  ASSERT_TRUE(world.InitMission(World::kModeSingle, mission));
}

float Flat(const Vector3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

TEST_F(MissionSquadMoves, TheLeaderWalksToTheWaypointAndTheRiflemanKeepsHisPlace) {
  ASSERT_NO_FATAL_FAILURE(StartSample(*world_));
  AIGroup* squad = world_->GetCenter(World::kSideWest)->GetGroup(0);
  ASSERT_GE(squad->WaypointCount(), 1);
  const Vector3 waypoint = squad->GetWaypoint(0).position;
  AIUnit* leader = squad->GetMainSubgroup()->GetLeader();
  ASSERT_NE(leader, nullptr);
  AIUnit* rifleman = nullptr;
  for (int i = 0; i < squad->UnitSlotCount(); i++) {
    auto* u = dynamic_cast<AIUnit*>(squad->GetUnit(i));
    if (u && u != leader) rifleman = u;
  }
  ASSERT_NE(rifleman, nullptr);
  Entity* lead = leader->GetPerson();
  Entity* other = rifleman->GetPerson();
  const float startGap = Flat(waypoint - lead->Position());
  const Vector3 otherStart = other->Position();

  world_->CreateMainDisplay();
  auto frame = [&] {
    bool draw = false, uiDraw = false;  // a server's frame: nothing drawn
    world_->Simulate(0.1f, draw, uiDraw);
  };
  int frames = 0;
  for (; frames < 2000 && Flat(waypoint - lead->Position()) > 1.0f; frames++) {
    frame();
    // Half-way the rifleman is with the squad, not where he started.
    if (Flat(waypoint - lead->Position()) < 0.5f * startGap) {
      EXPECT_LT(Flat(rifleman->ComputeFormationPosition(0.0f, true) - other->Position()), 8.0f);
    }
  }
  ASSERT_LT(frames, 2000) << "the leader stopped " << Flat(waypoint - lead->Position()) << " m short";
  for (int i = 0; i < 100; i++) frame();
  // The leader stands at the waypoint; the rifleman stands at his place beside him.
  EXPECT_LT(Flat(waypoint - lead->Position()), 1.0f);
  EXPECT_GT(Flat(other->Position() - otherStart), startGap - 20.0f);
  EXPECT_LT(Flat(rifleman->ComputeFormationPosition(0.0f, true) - other->Position()), 2.0f);
  EXPECT_LT(Flat(other->Speed()), 0.1f);
}

// The sample soldier's own equipment: the rifle at its second zeroing step, hand grenades slow
// enough to be thrown, and a satchel charge that is laid as a time bomb.
TEST_F(MissionSquadMoves, TheSampleSoldierCarriesARifleHandGrenadesAndACharge) {
  ASSERT_NO_FATAL_FAILURE(StartSample(*world_));
  auto* soldier = dynamic_cast<EntityAIFull*>(world_->GetCenter(World::kSideWest)->GetGroup(0)->GetMainSubgroup()->GetLeader()->GetPerson());
  ASSERT_NE(soldier, nullptr);
  const MagazineSlot* rifle = nullptr;
  const MagazineSlot* grenade = nullptr;
  const MagazineSlot* charge = nullptr;
  for (const MagazineSlot& slot : soldier->GetWeapons().magazineSlots) {
    const RStringCT& name = slot.weapon->GetName();
    if (name == RStringCT("SampleRifle") && !rifle) rifle = &slot;
    if (name == RStringCT("SampleThrow")) grenade = &slot;
    if (name == RStringCT("SamplePut")) charge = &slot;
  }
  ASSERT_TRUE(rifle && grenade && charge);
  EXPECT_EQ(rifle->discreteDistanceIndex, 1);
  ASSERT_TRUE(grenade->magazine && charge->magazine);
  const MagazineType* thrown = grenade->magazine->GetType();
  EXPECT_LT(thrown->initSpeed, 30.0f);
  EXPECT_FLOAT_EQ(thrown->initSpeed, 25.0f);
  EXPECT_EQ(thrown->ammo->simulation, AmmoShotShell);
  EXPECT_EQ(charge->magazine->GetType()->ammo->simulation, AmmoShotTimeBomb);
  EXPECT_FLOAT_EQ(charge->magazine->GetType()->ammo->indirectHitRange, 10.0f);
}

}  // namespace
}  // namespace world_init_test
