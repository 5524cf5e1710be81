// The fire-mission markers of the shipped content: the fighting commands' default services make
// each side's class in the world, with its "Init" run, on the side its users fire at, and know
// it as the mission's own marker to remove.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../world_fixture.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "sim/ai/command/ai_command_fire.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"

namespace {

class FireMissionMarker : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    MainConfig().Clear();
    const std::string config =
        (std::filesystem::path(SIM_CONTENT_SOURCE_DIR) / "dta" / "bin" / "config.cpp").string();
    ASSERT_EQ(MainConfig().Parse(config.c_str()), 0);
  }
  // The world goes before the types its entities use, and the types before the configuration
  // they were read from.
  void TearDown() override {
    WorldTest::TearDown();
    VehicleTypes().Clear();
    MainConfig().Clear();
  }
};

TEST_F(FireMissionMarker, EachSidesShippedMarkerIsMadeInTheWorldAsTheMissionsOwn) {
  struct Case {
    const char* name;
    int side;
  };
  for (const Case& c : {Case{"ArtilleryTargetW", 0}, Case{"ArtilleryTargetE", 1}, Case{"ArtilleryTarget", 5}}) {
    SCOPED_TRACE(c.name);
    const int vehicles = world_->GetVehicles().Size();
    EntityAI* marker = GCommandFireServices().CreateFireMissionMarker(c.name, Vector3(100, 0, 200));
    ASSERT_NE(marker, nullptr);
    EXPECT_STREQ(marker->GetEntityType()->GetName().CStr(), c.name);
    EXPECT_EQ(marker->Position(), Vector3(100, 0, 200));
    EXPECT_EQ(marker->GetTrueSide(), c.side);
    EXPECT_EQ(world_->GetVehicles().Size(), vehicles + 1);
    EXPECT_TRUE(GCommandFireServices().IsFireMissionMarker(*marker));
  }
  EXPECT_EQ(GCommandFireServices().CreateFireMissionMarker("NoSuchMarker", Vector3(0, 0, 0)), nullptr);
}

}  // namespace
