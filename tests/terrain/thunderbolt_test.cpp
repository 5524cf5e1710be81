// The thunderbolt: its flash light in the odd quarters of its life, the flicker, one sound, and
// its end at age 1, and a bolt dropped early: its light leaves the scene, and a world link gone
// before it is not touched.

#include <gtest/gtest.h>

#include <memory>

#include "config/main/sound_pars.hpp"
#include "entity/entity_kinds.hpp"
#include "entity/entity_type.hpp"
#include "render_base/light.hpp"
#include "terrain/thunderbolt.hpp"
#include "tests/terrain/weather_fixture.hpp"

namespace {

SoundPars Thunder() {
  SoundPars s;
  s.name = "thunder_near";
  s.vol = 2.0f;
  s.freq = 1.0f;
  s.distance = 1000.0f;
  return s;
}

TEST(ThunderBolt, FlickerIsATriangleWaveWithThreePeaks) {
  const struct {
    float age, flicker;
  } cases[] = {{0.0f, 0.0f}, {1.0f / 6, 1.0f}, {1.0f / 3, 0.0f}, {0.5f, 1.0f}, {2.0f / 3, 0.0f}, {5.0f / 6, 1.0f},
               {1.0f / 12, 0.5f}};
  for (const auto& c : cases) EXPECT_NEAR(ThunderBolt::Flicker(c.age), c.flicker, 1e-5f) << c.age;
}

TEST(ThunderBolt, LightsInItsSecondQuarterPlaysOnceAndEndsAtAgeOne) {
  weather_test::TestLink link;
  Ref<ThunderBolt> bolt(new ThunderBolt(nullptr, 5.0f, Thunder(), &link));
  bolt->SetPosition(Vector3(300.0f, 10.0f, 0.0f));
  EXPECT_EQ(bolt->GetLifetime(), 5.0f);
  // Steps of 0.1 s age it by 0.3: 0, 0.3, 0.6, 0.9, then 1.2 ends it.
  bolt->Simulate(0.1f, 0);
  EXPECT_EQ(bolt->GetLight(), nullptr);  // age 0 is in the first quarter
  ASSERT_EQ(link.sounds.size(), 1u);
  EXPECT_EQ(link.sounds[0].name, "thunder_near");
  EXPECT_EQ(link.sounds[0].position.x, 300.0f);
  EXPECT_EQ(link.sounds[0].volume, 2.0f);
  EXPECT_GE(link.sounds[0].frequency, 0.95f);
  EXPECT_LT(link.sounds[0].frequency, 1.05f);
  EXPECT_FLOAT_EQ(bolt->GetAge(), 0.3f);

  bolt->Simulate(0.1f, 0);  // age 0.3: the light comes
  LightPoint* light = bolt->GetLight();
  ASSERT_NE(light, nullptr);
  ASSERT_EQ(link.lights.Size(), 1);
  EXPECT_FLOAT_EQ(light->GetRange(), 1000.0f * 50.0f);  // brightness 1000
  EXPECT_EQ(light->GetPosition().x, 300.0f);
  // m = 0.3: u = 0.7 x flicker(0.3) + 0.15, w = u x (1 - 0.3).
  const float w = (0.7f * ThunderBolt::Flicker(0.3f) + 0.15f) * 0.7f;
  EXPECT_FLOAT_EQ(light->GetColor().b, 2.0f * w);
  EXPECT_FLOAT_EQ(light->GetAmbient().r, 0.5f * w);

  bolt->Simulate(0.1f, 0);  // age 0.6
  EXPECT_FALSE(bolt->IsDeleted());
  bolt->Simulate(0.1f, 0);  // age 0.9 reaches 1.2
  EXPECT_TRUE(bolt->IsDeleted());
  EXPECT_EQ(link.lights.Size(), 0);  // the light left the scene
  EXPECT_EQ(bolt->GetLight(), nullptr);
  EXPECT_EQ(link.sounds.size(), 1u);
}

TEST(ThunderBolt, ALongFrameGivesNoLightAndAStillFrameNeverAges) {
  weather_test::TestLink link;
  Ref<ThunderBolt> quick(new ThunderBolt(nullptr, 5.0f, Thunder(), &link));
  quick->Simulate(1.0f / 3.0f, 0);
  EXPECT_TRUE(quick->IsDeleted());
  EXPECT_EQ(link.lights.Size(), 0);
  EXPECT_EQ(link.sounds.size(), 1u);

  link.sounds.clear();
  Ref<ThunderBolt> still(new ThunderBolt(nullptr, 5.0f, Thunder(), &link));
  for (int i = 0; i < 5; i++) still->Simulate(0.0f, 0);
  EXPECT_EQ(still->GetAge(), 0.0f);
  EXPECT_FALSE(still->IsDeleted());
  EXPECT_EQ(still->GetLight(), nullptr);
  EXPECT_EQ(link.sounds.size(), 1u);
}

// Every bolt has the bank's "#thunderbolt" type, an internal type; no type is made up outside
// the bank.
TEST(ThunderBolt, TheTypeIsTheBanksThunderbolt) {
  weather_test::TestLink link;
  Ref<ThunderBolt> a(new ThunderBolt(nullptr, 5.0f, Thunder(), &link));
  Ref<ThunderBolt> b(new ThunderBolt(nullptr, 5.0f, Thunder(), &link));
  const Ref<EntityType> banked = VehicleTypes().New("#thunderbolt");
  ASSERT_NE(a->GetEntityType(), nullptr);
  EXPECT_EQ(a->GetEntityType(), banked.GetRef());
  EXPECT_EQ(b->GetEntityType(), banked.GetRef());
  EXPECT_NE(dynamic_cast<EntityInternalType*>(a->GetEntityType()), nullptr);
  const EntityTypeFinder bank = SetEntityTypeFinder(nullptr);
  Ref<ThunderBolt> unbanked(new ThunderBolt(nullptr, 5.0f, Thunder(), &link));
  SetEntityTypeFinder(bank);
  EXPECT_EQ(unbanked->GetEntityType(), nullptr);
}

TEST(ThunderBolt, ABoltDroppedWhileLitTakesItsLightAlongAndOutlivesItsWorldLink) {
  weather_test::TestLink link;
  {
    Ref<ThunderBolt> bolt(new ThunderBolt(nullptr, 5.0f, Thunder(), &link));
    bolt->Simulate(0.1f, 0);
    bolt->Simulate(0.1f, 0);  // age 0.3: lit
    ASSERT_EQ(link.lights.Size(), 1);
  }
  EXPECT_EQ(link.lights.Size(), 0);

  // The link goes first (the world is torn down before its entity lists): the bolt, lit or
  // not, neither removes its light through it nor plays through it.
  auto gone = std::make_unique<weather_test::TestLink>();
  Ref<ThunderBolt> lit(new ThunderBolt(nullptr, 5.0f, Thunder(), gone.get()));
  Ref<ThunderBolt> dark(new ThunderBolt(nullptr, 5.0f, Thunder(), gone.get()));
  lit->Simulate(0.1f, 0);
  lit->Simulate(0.1f, 0);
  ASSERT_NE(lit->GetLight(), nullptr);
  gone.reset();  // from here on a read of the link is a use after free
  dark->Simulate(0.1f, 0);
  lit->Simulate(0.1f, 0);
  lit->Simulate(0.1f, 0);
  EXPECT_TRUE(lit->IsDeleted());
  lit = Ref<ThunderBolt>();
  dark = Ref<ThunderBolt>();
}

}  // namespace
