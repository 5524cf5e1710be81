// A drifting light effect: carried by the wind against its drag, lifted near the ground, placed
// by its ambient-life area, and removed once it falls through the ground.

#include <gtest/gtest.h>

#include "core/math/random_generator.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/i_amb_life_area.hpp"
#include "sim/effects/things/thing_effect_light.hpp"
#include "thing_test_support.hpp"

namespace {

constexpr float kStep = 0.2f;
const char* const kFirefly =
    "timetolive = 5; submerged = 0.1; submergeSpeed = 0.5; gravityFactor = 0.1;\n"
    "airFriction2[] = {0, 0, 0}; airFriction1[] = {2, 2, 2}; airFriction0[] = {0, 0, 0};\n"
    "minHeight = 1; avgHeight = 2; maxHeight = 3;\n";

class Area : public IAmbLifeArea {
public:
  void Fill(const Object*) override {}
  void OnEntityRemoved(const Entity*) override {}
  bool IsInside(const Entity*, const Object*) const override { return true; }
  float RemovalWeight(const Entity*, const Object*) const override { return 0.0f; }
  void Simulate(const Object*, float) override {}
  const RStringCT& GetName() const override { return name_; }
  LSError SerializeName(ParamArchive&) override { return LSOK; }

private:
  RStringCT name_;
};

class LightEffect : public ::testing::Test {
protected:
  void SetUp() override {
    type = thing_test::LoadType("Firefly", kFirefly, thing_test::Body(0.01f, Vector3(), 0.05f));
    light = new ThingEffectLight(type.GetRef());
  }
  void TearDown() override {
    light.Free();
    type.Free();
    GDamageServices().ReleaseHeld();
    MainConfig().Clear();
  }
  void PlaceAt(const Vector3& p) {
    Matrix4P t = M4Identity;
    t.SetPosition(p);
    light->SetTransform(t);
  }
  void Run(float seconds) {
    for (float t = 0.0f; t < seconds && !light->IsDeleted(); t += kStep) light->SimulateStep(kStep, 0);
  }

  thing_test::Weather weather;
  Ref<ThingType> type;
  Ref<ThingEffectLight> light;
};

TEST_F(LightEffect, TakesItsTypesValuesAndTouchesNothing) {
  EXPECT_FLOAT_EQ(light->GetSimulationStep(), 0.2f);
  EXPECT_EQ(light->GetInterpolationSpanA(), 0.0f);
  EXPECT_EQ(light->GetLandContact(), 0);
  EXPECT_EQ(light->GetObjectContact(), 0);
  EXPECT_FLOAT_EQ(light->GetTimeToLive(), 5.0f);
  EXPECT_FLOAT_EQ(light->GetSinkDepth(), 0.1f);
  EXPECT_TRUE(type->hasAirFriction);
  EXPECT_EQ(light->GetLightIntensity(), 0.0f);
  light->SetLightOn(true);
  EXPECT_EQ(light->GetLightIntensity(), 1.0f);
  EXPECT_EQ(CastThingEffectLight(light.GetRef()), light.GetRef());
  Ref<Entity> plain(new Entity(type.GetRef()));
  EXPECT_EQ(CastThingEffectLight(plain.GetRef()), nullptr);
}

TEST_F(LightEffect, DriftsWithTheWindAndSinksSlowly) {
  weather.wind = Vector3(4, 0, 0);
  PlaceAt(Vector3(0, 50, 0));
  Run(2.0f);
  // The drag pulls the light up to the wind's speed: 4 (1 - e^(-2 t)) m/s.
  EXPECT_NEAR(light->Speed().x, 4.0f, 0.2f);
  EXPECT_GT(light->Position().x, 4.0f);
  // A tenth of gravity against the same drag: it falls at most 0.49 m/s.
  EXPECT_LT(light->Speed().y, 0.0f);
  EXPECT_GT(light->Speed().y, -0.6f);
  EXPECT_GT(light->Position().y, 48.5f);
  EXPECT_NEAR(light->GetTimeToLive(), 3.0f, 0.01f);
  EXPECT_NEAR(light->GetSinkDepth(), 0.1f + 1.0f, 0.01f);
}

TEST_F(LightEffect, TheAirRisesNearTheGround) {
  weather.wind = Vector3(4, 0, 0);
  PlaceAt(Vector3(0, 0.2f, 0));  // 0.2 m up: the full updraft of 0.3 |w|
  light->SimulateStep(kStep, 0);
  EXPECT_GT(light->Speed().y, 0.0f);
}

TEST_F(LightEffect, FallingThroughTheGroundRemovesIt) {
  PlaceAt(Vector3(0, 0.3f, 0));
  light->SetSpeed(Vector3(0, -5, 0));
  Run(1.0f);
  EXPECT_TRUE(light->IsDeleted());
}

TEST_F(LightEffect, AnAreaPlacesItInItsHeightBandAndKeepsItAboveTheGround) {
  weather.wind = Vector3(2, 0, 0);
  GRandGen.SetSeed(7);
  PlaceAt(Vector3(5, 0, 5));
  Ref<Area> area(new Area());
  light->SetAmbientController(area.GetRef());
  EXPECT_EQ(light->GetAmbientArea(), area.GetRef());
  EXPECT_GE(light->Position().y, 1.0f);
  EXPECT_LE(light->Position().y, 3.0f);
  // The wind's speed and 10-30 % of it on every axis.
  EXPECT_GT(light->Speed().x, 2.2f - 1e-4f);
  EXPECT_LT(light->Speed().x, 2.6f + 1e-4f);
  EXPECT_GT(light->Speed().y, 0.2f - 1e-4f);
  EXPECT_NEAR(light->Orientation().Up().Size(), 1.0f, 1e-5f);

  light->SetSpeed(Vector3(0, -10, 0));
  Run(1.0f);
  EXPECT_FALSE(light->IsDeleted());
  // Held at its radius above the terrain, on the ground.
  EXPECT_NEAR(light->Position().y, 0.05f, 0.6f);
  EXPECT_GE(light->Position().y, 0.05f - 1e-4f);
}

}  // namespace
