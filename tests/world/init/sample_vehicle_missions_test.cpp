// The sample vehicles on the sample island as their test missions start them, stepped in the
// world's frames: the helicopter flown forward from its flying start by the player's keys, the
// boat at the waterline from its first frame.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cfloat>
#include <string>

#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/vehicles/helicopter/helicopter.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace {

// The helicopter keys of the player's pilot: the keys the test holds.
class HeldHeliKeys : public HeliPilotInput {
public:
  explicit HeldHeliKeys(World& world) : world_(world) {}
  bool ControlsDriver(const Entity& driver) const override { return world_.GetPlayerPerson() == &driver; }
  HeliKeys Keys() override { return keys; }
  HeliKeys keys;

private:
  World& world_;
};

class SampleVehicleMissions : public SampleIslandFrames {
protected:
  // The island, the sample content and the test mission of that folder in the content's
  // "missions" sources.
  void StartOnIsland(const char* folder) {
    ASSERT_FALSE(GFileBankList()
                     .OpenBankWithPrefix((std::string(SIM_CONTENT_DIR) + "/dta/samples").c_str(), "samples")
                     .IsEmpty());
    ASSERT_FALSE(
        GFileBankList().OpenBankWithPrefix((std::string(SIM_CONTENT_DIR) + "/dta/island").c_str(), "island").IsEmpty());
    ASSERT_NO_FATAL_FAILURE(ReadConfig());
    world_->SwitchLandscape("SampleIsland");
    ArcadeTemplate mission;
    MissionFileSections sections;
    sections.mission = &mission;
    const std::string path = std::string(SIM_CONTENT_SOURCE_DIR) + "/missions/" + folder + "/mission.sqm";
    ASSERT_EQ(LoadMissionFile(path.c_str(), sections, true), LSOK) << path;
    ASSERT_TRUE(world_->InitMission(World::kModeSingle, mission));
    world_->CreateMainDisplay();
  }
  Transport* PlayersVehicle() {
    AIGroup* group = world_->GetCenter(World::kSideWest)->GetGroup(0);
    AIUnit* leader = group ? group->GetMainSubgroup()->GetLeader() : nullptr;
    return leader ? dynamic_cast<Transport*>(leader->GetVehicle()) : nullptr;
  }
  void Frame() {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.02f, draw, uiDraw);
  }
};

// "HeliForward" from the hover of the flying start, as a player flies it: held with the hover
// autopilot on (the key asks 10.5 m/s), or without it tapped for half a second (the cyclic
// tips the nose, the helicopter keeps the attitude). Either way it gathers more than 10 m/s
// within 10 s and flies on upright for half a minute, undamaged, more than 200 m.
TEST_F(SampleVehicleMissions, TheForwardKeyFliesTheHelicopterForwardFromItsHover) {
  const struct {
    bool hover;
    int keyFrames;
  } cases[] = {{true, 1500}, {false, 25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hover ? "hover autopilot, key held" : "key tapped");
    ASSERT_NO_FATAL_FAILURE(StartOnIsland("heliflight.SampleIsland"));
    auto* heli = dynamic_cast<HelicopterAuto*>(PlayersVehicle());
    ASSERT_NE(heli, nullptr);
    HeldHeliKeys keys(*world_);
    HeliPilotInput* const previous = SetHeliPilotInput(&keys);
    heli->hoveringAutopilot = c.hover;
    // A second hands off in the hover.
    for (int i = 0; i < 50; i++) Frame();
    const Vector3 start = heli->Position();
    EXPECT_LT(heli->Speed().SizeXZ(), 2.0f);
    float speedAt10 = 0.0f, lowestUp = 1.0f, lowest = FLT_MAX;
    for (int i = 1; i <= 1500; i++) {
      keys.keys.forward = i <= c.keyFrames ? 1.0f : 0.0f;
      Frame();
      lowestUp = std::min(lowestUp, heli->CurrentState().Orientation().Up().y);
      const Vector3& p = heli->Position();
      lowest = std::min(lowest, p.y - TheLandscape->SurfaceYAboveWater(p.x, p.z));
      if (i == 500) speedAt10 = heli->Speed().SizeXZ();
    }
    SetHeliPilotInput(previous);
    EXPECT_GT(speedAt10, 10.0f);
    EXPECT_GT(lowestUp, 0.7f);
    EXPECT_GT(lowest, 20.0f);
    EXPECT_EQ(heli->GetTotalDamage(), 0.0f);
    EXPECT_GT((heli->Position() - start).SizeXZ(), 200.0f);
    std::printf("%s: %.1f m/s after 10 s, %.1f m/s after 30 s, up.y at least %.3f, at least %.1f m up\n",
                c.hover ? "hover autopilot" : "tapped", speedAt10, heli->Speed().SizeXZ(), lowestUp, lowest);
  }
}

}  // namespace
}  // namespace world_init_test
