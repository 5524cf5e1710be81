// Things in the world: the effect factory files cartridges among the world's vehicles and light
// effects among its per-frame effects, and the world's entity pass moves both (the light with
// the wind the world reports).

#include <gtest/gtest.h>

#include "config/main/main_config.hpp"
#include "entity/entity_services.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "sim/effects/objects/street_lamp.hpp"
#include "sim/effects/things/thing_effect.hpp"
#include "sim/effects/things/thing_effect_light.hpp"
#include "tests/sim/effects/things/thing_test_support.hpp"
#include "world/time/clock.hpp"
#include "world/time/world_times.hpp"
#include "world_fixture.hpp"

namespace {

class WorldThings : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    VehicleTypes().Clear();
    MainConfig().Clear();
    ASSERT_EQ(config_test::ParseText(MainConfig(), thing_test::kEffectClasses), 0);
  }
  void TearDown() override {
    WorldTest::TearDown();
    VehicleTypes().Clear();
    MainConfig().Clear();
  }
};

TEST_F(WorldThings, EffectsJoinTheWorldsListsAndAreStepped) {
  landscape_->SetWind(Vector3(3, 0, 0));
  landscape_->SimulateWeather(10.0f);  // the smooth wind reaches the forced one
  Matrix4P at = M4Identity;
  at.SetPosition(Vector3(100, 30, 100));
  Ref<Entity> cartridge(CreateThingEffect(kThingEffectCartridge, at, Vector3(0, 0, 2)));
  Ref<Entity> spark(CreateThingEffect(kThingEffectArmor, at, Vector3()));
  ASSERT_NE(cartridge.GetRef(), nullptr);
  ASSERT_NE(spark.GetRef(), nullptr);
  // The distributed entity list is Animals.
  bool distributed = false;
  world_->GetAnimals().ForEach([&](Entity* e) { distributed |= e == cartridge.GetRef(); });
  EXPECT_TRUE(distributed);
  EXPECT_FALSE(world_->IsInVehicleList(cartridge.GetRef()));
  ASSERT_EQ(world_->GetTransients().Size(), 1);
  EXPECT_EQ(world_->GetTransients()[0].GetRef(), spark.GetRef());
  for (int i = 0; i < 20; i++) world_->SimulateEntities(0.1f);
  // The cartridge's type has no model: it moves along its speed (nothing to collide with).
  EXPECT_GT(cartridge->Position().z, 101.0f);
  // The spark is stepped with every frame.
  EXPECT_NEAR(DynCast<ThingEffectLight>(spark.GetRef())->GetTimeToLive(), 3.0f, 1e-3f);
  // Light effects drift with the landscape's wind.
  EXPECT_TRUE(GEntityServices().WindAt(Vector3(5, 0, 5)) == Vector3(3, 0, 0));
}

// The world's entity services answer the game time, which the world's steps advance.
TEST_F(WorldThings, EntitiesSeeTheGameTime) {
  const WorldTimes times = GWorldTimes;
  GWorldTimes.gameTime = 20500;
  EXPECT_EQ(GEntityServices().SimulationTimeMs(), 20500);
  GWorldTimes = times;
}

// An automatic lamp of the world goes by the world's clock: dark at noon, lit late at night.
TEST_F(WorldThings, AutomaticStreetLampsFollowTheWorldsClock) {
  const Clock clock = GClock;
  Ref<StreetLampType> type(new StreetLampType("lamp"));
  Ref<StreetLamp> lamp(new StreetLamp(nullptr, type.GetRef(), ObjectId()));
  lamp->SetPosition(Vector3(500, 10, 300));
  ASSERT_TRUE(GClock.SetTime(0.0f, 12.0f * Clock::kOneHour, 2000));
  EXPECT_NEAR(GEntityServices().TimeOfDay(), 0.5f, 1e-4f);
  lamp->SwitchLight(StreetLamp::kLightAuto);
  EXPECT_FALSE(lamp->IsLit());
  ASSERT_TRUE(GClock.SetTime(0.0f, 22.0f * Clock::kOneHour, 2000));
  lamp->SwitchLight(StreetLamp::kLightAuto);
  EXPECT_TRUE(lamp->IsLit());
  lamp->SwitchLight(StreetLamp::kLightOff);
  GClock = clock;
}

}  // namespace
