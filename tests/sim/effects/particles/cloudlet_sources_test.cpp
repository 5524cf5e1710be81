#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qo_stream.hpp"
#include "core/math/random_generator.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity_services.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "sim/effects/particles/cloudlet_sources.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/support/bank_sprite_model.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// The camera as cloudlet sources see it: a settable view test, distance scale and wind.
class CloudletSourceServices : public EntityServices {
public:
  Vector3 WindAt(const Vector3&) const override { return wind; }
  bool IsWithinCameraView(const Vector3&) const override { return visible; }
  float EffectDistanceScale(const Vector3&) const override { return distanceScale; }
  Vector3 wind{0.0f, 0.0f, 0.0f};
  bool visible = true;
  float distanceScale = 0.0f;
};

// Keeps the cloudlets the sources put into the world.
class CloudletCollector : public DamageServices {
public:
  void AddVisualEffect(Entity* entity) override { cloudlets.Add(Ref<Entity>(entity)); }
  RefArray<Entity> cloudlets;
};

constexpr const char* kPuffModel = "cloudlet_sources_test\\puff.t3d";

// Every key the three loaders require, for a smoke class (dust classes add "sourceSize").
const char* const kSmokeKeys[] = {"interval",       "cloudletShape",  "cloudletDuration", "cloudletAnimPeriod",
                                  "cloudletSize",   "cloudletAlpha",  "cloudletGrowUp",   "cloudletFadeIn",
                                  "cloudletFadeOut", "cloudletAccY",  "cloudletMinYSpeed", "cloudletMaxYSpeed",
                                  "initT",          "deltaT",         "cloudletColor",    "density",
                                  "size",           "timeToLive",     "in",               "out",
                                  "initYSpeed"};

// A smoke class with every key, less `without`.
std::string SmokeClass(const std::string& name, const std::string& without) {
  const std::pair<const char*, const char*> values[] = {
      {"interval", "0.25"},        {"cloudletShape", "\"puff\""}, {"cloudletDuration", "1.5"},
      {"cloudletAnimPeriod", "2"}, {"cloudletSize", "0.75"},     {"cloudletAlpha", "0.5"},
      {"cloudletGrowUp", "0.4"},   {"cloudletFadeIn", "0.3"},    {"cloudletFadeOut", "1.25"},
      {"cloudletAccY", "-0.5"},    {"cloudletMinYSpeed", "-2"},  {"cloudletMaxYSpeed", "4"},
      {"initT", "7"},              {"deltaT", "3"},              {"cloudletColor[]", "{0.2, 0.4, 0.6, 0.8}"},
      {"density", "2"},            {"size", "1.25"},             {"timeToLive", "5"},
      {"in", "2"},                 {"out", "4"},                 {"initYSpeed", "1.75"}};
  std::string text = "class " + name + " {\n";
  for (const auto& [key, value] : values) {
    std::string bare(key);
    if (bare.size() > 2 && bare.compare(bare.size() - 2, 2, "[]") == 0) bare.resize(bare.size() - 2);
    if (bare == without) continue;
    text += std::string("  ") + key + " = " + value + ";\n";
  }
  text += "  class Table {\n    class T0 { maxT = 0; color[] = {1, 0, 0, 1}; };\n"
          "    class T1 { maxT = 2; color[] = {0, 0, 1, 1}; };\n  };\n};\n";
  return text;
}

class CloudletSourceTest : public ::testing::Test {
protected:
  void SetUp() override {
    previousServices_ = SetEntityServices(&services_);
    previousDamage_ = SetDamageServices(&collector_);
    seed_ = GRandGen.GetSeed();
    GRandGen.SetSeed(4321);
    puff_ = test_support::BankSpriteModel(kPuffModel);
    MainConfig().Clear();
    const std::string config = "class CfgCloudletShapes { puff = \"cloudlet_sources_test\\puff\"; };\n"
                               "class CfgCloudlets {\n" +
                               SmokeClass("Full", "") + "};\n";
    ASSERT_EQ(config_test::ParseText(MainConfig(), config), 0);
    ClearCloudletTypeBank();
  }
  void TearDown() override {
    ClearCloudletTypeBank();
    MainConfig().Clear();
    SetDamageServices(previousDamage_);
    SetEntityServices(previousServices_);
    GRandGen.SetSeed(seed_);
  }
  // The cloudlets a weapon cloud source drops at `density` over `seconds` in steps of dt, and
  // the time of the last step that dropped one.
  int RunClouds(WeaponCloudsSource& source, float density, float seconds, float dt, float* lastAt = nullptr) {
    const int before = collector_.cloudlets.Size();
    float t = 0.0f;
    for (int i = 0; t < seconds - 1e-4f; i++) {
      const int n = collector_.cloudlets.Size();
      source.Simulate(Vector3(0, 1, 0), Vector3(0, 0, 0), density, dt);
      t += dt;
      if (lastAt && collector_.cloudlets.Size() > n) *lastAt = t;
    }
    return collector_.cloudlets.Size() - before;
  }

  CloudletSourceServices services_;
  CloudletCollector collector_;
  EntityServices* previousServices_ = nullptr;
  DamageServices* previousDamage_ = nullptr;
  uint32_t seed_ = 0;
  // Keeps the bank's note about the made-up model out of the output.
  test_support::RecordingFrameFunctions quiet_;
  Ref<LODShape> puff_;
};

// in 1, timeToLive 2, out 3: over after 6 s; the strength rises over the first second, holds,
// and falls linearly over the last three.
TEST_F(CloudletSourceTest, ASmokeSourceRisesHoldsFallsAndEndsAfterItsThreePhases) {
  SmokeSource smoke;
  smoke.SetIn(1.0f);
  smoke.timeToLive = 2.0f;
  smoke.SetOut(3.0f);
  const float dt = 0.125f;
  float t = 0.0f;
  float at05 = -1.0f, at2 = -1.0f, at45 = -1.0f;
  while (!smoke.Simulate(Vector3(0, 0, 0), Vector3(0, 0, 0), dt) && t < 20.0f) {
    t += dt;
    if (std::fabs(t - 0.5f) < 1e-3f) at05 = smoke.inOutDensity;
    if (std::fabs(t - 2.0f) < 1e-3f) at2 = smoke.inOutDensity;
    if (std::fabs(t - 4.5f) < 1e-3f) at45 = smoke.inOutDensity;
  }
  EXPECT_EQ(t, 6.0f);
  EXPECT_EQ(at05, 0.5f);
  EXPECT_EQ(at2, 1.0f);
  EXPECT_EQ(at45, 0.5f);
}

TEST_F(CloudletSourceTest, SmokeSizeSetsTheSpreadTheRiseAndCapsTheCloudlets) {
  SmokeSource smoke;
  smoke.SetSize(4.0f);
  EXPECT_EQ(smoke.sourceSize, 4.0f);
  EXPECT_EQ(smoke.speed.y, 9.5f);
  EXPECT_EQ(smoke.cloudletSize, 1.5f);
  EXPECT_EQ(smoke.size, 1.5f);
  smoke.SetSize(0.5f);
  EXPECT_EQ(smoke.cloudletSize, 0.5f);
  smoke.SetDensity(2.0f);
  EXPECT_FLOAT_EQ(smoke.interval, 0.15f);
  smoke.SetDensity(0.0f);
  EXPECT_FLOAT_EQ(smoke.interval, 0.15f);
}

// Far cloudlets come d * d times rarer (d capped at 3 for smoke) and d times larger; out of
// the camera's view nothing is made but the phases go on.
TEST_F(CloudletSourceTest, ASmokeSourceThinsOutWithDistanceAndStopsOutOfView) {
  struct Case {
    float distanceScale;
    bool visible;
    int expected;  // cloudlets in 9 s at an interval of 0.5 s, the first at once
  };
  const Case cases[] = {{0.0f, true, 19}, {2.0f, true, 5}, {10.0f, true, 3}, {1.0f, false, 0}};
  for (const Case& c : cases) {
    services_.distanceScale = c.distanceScale;
    services_.visible = c.visible;
    SmokeSource smoke;
    smoke.shape = puff_;
    smoke.interval = 0.5f;
    smoke.density = 1.0f;
    smoke.size = 1.0f;
    smoke.timeToLive = 100.0f;
    const int before = collector_.cloudlets.Size();
    for (int i = 0; i < 72; i++) smoke.Simulate(Vector3(0, 0, 0), Vector3(0, 0, 0), 0.125f);
    EXPECT_EQ(collector_.cloudlets.Size() - before, c.expected) << c.distanceScale;
    EXPECT_EQ(smoke.timeToLive, 91.0f);
    if (c.expected > 0) {
      // d times the source's cloudlet size, fully grown.
      const float d = std::clamp(c.distanceScale, 1.0f, 3.0f);
      Entity& last = *collector_.cloudlets[collector_.cloudlets.Size() - 1];
      for (int i = 0; i < 20; i++) last.Simulate(0.1f, 0);
      EXPECT_NEAR(last.Scale(), smoke.cloudletSize * d, 1e-4f) << c.distanceScale;
    }
  }
}

// A source whose wait between cloudlets is 0 makes one a step instead of looping for ever; a
// source without a shape keeps its timing and makes none.
TEST_F(CloudletSourceTest, ASmokeSourceWithoutIntervalOrShapeStaysBounded) {
  SmokeSource smoke;
  smoke.shape = puff_;
  smoke.interval = 0.0f;
  smoke.timeToLive = 10.0f;
  for (int i = 0; i < 5; i++) smoke.Simulate(Vector3(0, 0, 0), Vector3(0, 0, 0), 0.1f);
  EXPECT_EQ(collector_.cloudlets.Size(), 5);

  SmokeSource bare;
  bare.interval = 0.5f;
  bare.timeToLive = 10.0f;
  for (int i = 0; i < 5; i++) bare.Simulate(Vector3(0, 0, 0), Vector3(0, 0, 0), 0.125f);
  EXPECT_EQ(collector_.cloudlets.Size(), 5);
  EXPECT_EQ(bare.nextTime, 0.375f);
}

// Started for 0.5 s a weapon cloud emits for 0.5 s and then stops; its muzzle light lasts
// three times as long and, without flicker, peaks at intensity squared half-way through.
TEST_F(CloudletSourceTest, AWeaponFireEmitsForItsTimeAndItsLightPeaksHalfWay) {
  WeaponFireSource fire(0.05f);
  fire.shape = puff_;
  fire.Start(0.5f, 2.0f, false);
  EXPECT_TRUE(fire.IsActive());
  const float dt = 0.05f;
  float t = 0.0f, lastCloud = -1.0f, peakAt = -1.0f, peak = -1.0f, litUntil = -1.0f;
  for (int i = 0; i < 60; i++) {
    const int n = collector_.cloudlets.Size();
    fire.Simulate(Vector3(0, 1, 0), Vector3(0, 0, 0), 1.0f, dt);
    t += dt;
    if (collector_.cloudlets.Size() > n) lastCloud = t;
    if (fire.light.light) litUntil = t;
    if (fire.light.Brightness() > peak) {
      peak = fire.light.Brightness();
      peakAt = t;
    }
  }
  EXPECT_NEAR(lastCloud, 0.5f, dt + 1e-4f);
  EXPECT_NEAR(litUntil, 1.5f, dt + 1e-4f);
  EXPECT_NEAR(peakAt, 0.75f, dt + 1e-4f);
  EXPECT_NEAR(peak, 4.0f, 0.3f);
  EXPECT_FALSE(fire.IsActive());
  EXPECT_EQ(fire.light.light, nullptr);
}

TEST_F(CloudletSourceTest, AFlickeringMuzzleLightStaysBetweenSixAndTenTenthsOfItsIntensity) {
  WeaponLightSource light;
  light.Start(1.0f, 2.0f, true);
  for (int i = 0; i < 20; i++) {
    light.Simulate(Vector3(0, 0, 0), 0.1f);
    EXPECT_GE(light.Brightness(), 1.2f - 1e-4f);
    EXPECT_LE(light.Brightness(), 2.0f + 1e-4f);
  }
}

// Below a density of 0.01 a weapon cloud makes nothing; an inactive one makes nothing either.
// Each cloud is pushed away from the muzzle, upwards or level, never down.
TEST_F(CloudletSourceTest, WeaponCloudsNeedDensityAndAStart) {
  WeaponCloudsSource clouds(puff_.GetRef(), 0.05f);
  EXPECT_EQ(RunClouds(clouds, 1.0f, 0.5f, 0.05f), 0);
  clouds.SetTimeToLive(0.5f);
  EXPECT_EQ(RunClouds(clouds, 0.005f, 0.5f, 0.05f), 0);
  clouds.SetTimeToLive(0.5f);
  clouds.nextTime = 0.0f;
  EXPECT_GT(RunClouds(clouds, 1.0f, 0.5f, 0.05f), 5);
  for (int i = 0; i < collector_.cloudlets.Size(); i++) {
    const Entity& cloud = *collector_.cloudlets[i];
    const Vector3 away = cloud.Position() - Vector3(0, 1, 0);
    EXPECT_GE(cloud.Speed().y, 0.0f);
    EXPECT_GE(cloud.Speed().x * away.x, 0.0f);
  }
}

// A cloudlet carries the source's look: its fades, its alpha, the speed of the source plus
// the owner's, and the colour through 8 bits a channel.
TEST_F(CloudletSourceTest, ACloudletTakesTheSourcesLook) {
  CloudletSource source(0.1f, puff_.GetRef());
  source.cloudletAlpha = 0.25f;
  source.cloudletSpeed = Vector3(1, 0, 0);
  source.cloudletColor = Color(0.5f, 1.2f, -0.1f, 1.0f);
  Ref<Cloudlet> cloudlet = source.CreateCloudlet(Vector3(3, 4, 5), Vector3(0, 2, 0), 2.0f);
  ASSERT_NE(cloudlet, nullptr);
  EXPECT_EQ(cloudlet->Position(), Vector3(3, 4, 5));
  EXPECT_EQ(cloudlet->Speed(), Vector3(1, 2, 0));
  EXPECT_EQ(cloudlet->GetAlpha(), 0.25f);
  EXPECT_EQ(cloudlet->GetShape(), puff_.GetRef());
  // Fading in over 0.5 s from nothing.
  cloudlet->Simulate(0.25f, 0);
  EXPECT_NEAR(cloudlet->GetFadeValue(), 0.0f, 1e-5f);
  cloudlet->Simulate(0.25f, 0);
  EXPECT_NEAR(cloudlet->GetFadeValue(), 0.5f, 1e-5f);
  EXPECT_NEAR(cloudlet->GetConstantColor().r, 128.0f / 255.0f, 1e-6f);
  EXPECT_EQ(cloudlet->GetConstantColor().g, 1.0f);
  EXPECT_EQ(cloudlet->GetConstantColor().b, 0.0f);

  CloudletSource bare(0.1f, nullptr);
  EXPECT_EQ(bare.CreateCloudlet(Vector3(0, 0, 0), Vector3(0, 0, 0), 1.0f), nullptr);
}

// The loader reads every key; the shape's short name goes through "CfgCloudletShapes"; the
// class itself is the colour type.
TEST_F(CloudletSourceTest, TheSmokeLoaderReadsEveryKeyAndResolvesTheShape) {
  test_support::RecordingFrameFunctions log;
  SmokeSource smoke;
  smoke.Load(MainConfig() >> "CfgCloudlets" >> "Full");
  EXPECT_EQ(smoke.interval, 0.25f);
  ASSERT_NE(smoke.shape, nullptr);
  EXPECT_EQ(smoke.shape.GetRef(), puff_.GetRef());
  EXPECT_EQ(smoke.cloudletDuration, 1.5f);
  EXPECT_EQ(smoke.cloudletAnimPeriod, 2.0f);
  EXPECT_EQ(smoke.cloudletSize, 0.75f);
  EXPECT_EQ(smoke.size, 0.75f);
  EXPECT_EQ(smoke.sourceSize, 1.25f);
  EXPECT_EQ(smoke.cloudletAlpha, 0.5f);
  EXPECT_EQ(smoke.cloudletMinYSpeed, -2.0f);
  EXPECT_EQ(smoke.cloudletMaxYSpeed, 4.0f);
  EXPECT_EQ(smoke.initT, 7.0f);
  EXPECT_EQ(smoke.deltaT, 3.0f);
  EXPECT_EQ(smoke.cloudletColor.b, 0.6f);
  EXPECT_EQ(smoke.density, 2.0f);
  EXPECT_EQ(smoke.timeToLive, 5.0f);
  EXPECT_EQ(smoke.inTime, 2.0f);
  EXPECT_EQ(smoke.inCoef, 0.5f);
  EXPECT_EQ(smoke.outCoef, 0.25f);
  EXPECT_EQ(smoke.speed.y, 1.75f);
  ASSERT_NE(smoke.colorType, nullptr);
  EXPECT_EQ(std::string(smoke.colorType->GetName().CStr()), "CfgCloudlets/Full");
  EXPECT_EQ(smoke.colorType->GetTable()->GetColor(1.0f).b, 0.5f);
  EXPECT_FALSE(log.AnyContains("No entry"));
}

// A class lacking any one key gets the reader's report naming it and an empty value.
// Sources made without a class, and a full name that names none, share the bank's type of no
// class; once the bank is cleared they share its new one.
TEST_F(CloudletSourceTest, SourcesWithoutAClassShareTheBanksTypeOfNoClass) {
  SmokeSource smoke;
  DustSource dust(0.1f, nullptr);
  ASSERT_NE(smoke.colorType, nullptr);
  EXPECT_TRUE(smoke.colorType->GetName().IsEmpty());
  EXPECT_EQ(dust.colorType.GetRef(), smoke.colorType.GetRef());
  EXPECT_EQ(FindCloudletType("CfgCloudlets/Missing").GetRef(), smoke.colorType.GetRef());
  ClearCloudletTypeBank();
  const Ref<CloudletType> fresh = FindCloudletType(ParamEntryPtr());
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh.GetRef(), smoke.colorType.GetRef());
  EXPECT_EQ(FindCloudletType("CfgCloudlets/Missing").GetRef(), fresh.GetRef());
  EXPECT_EQ(SmokeSource().colorType.GetRef(), fresh.GetRef());
}

TEST_F(CloudletSourceTest, EveryLoaderKeyIsRequired) {
  for (const char* key : kSmokeKeys) {
    ParamFile file;
    ASSERT_EQ(config_test::ParseText(file, SmokeClass("Partial", key)), 0);
    test_support::RecordingFrameFunctions log;
    SmokeSource smoke;
    smoke.Load(file >> "Partial");
    EXPECT_TRUE(log.AnyContains((std::string("Partial.") + key).c_str())) << key;
    EXPECT_TRUE(log.AnyContains("No entry")) << key;
  }
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, SmokeClass("Dust", "")), 0);
  test_support::RecordingFrameFunctions log;
  DustSource dust(0.1f, nullptr);
  dust.Load(file >> "Dust");
  EXPECT_TRUE(log.AnyContains("Dust.sourceSize"));
  EXPECT_EQ(dust.sourceSize, 0.0f);
  EXPECT_EQ(dust.size, 1.25f);
}

class SavedCloudletSource : public SerializeClass {
public:
  explicit SavedCloudletSource(SerializeClass& s) : source(s) {}
  LSError Serialize(ParamArchive& ar) override { return source.Serialize(ar); }
  SerializeClass& source;
};

std::string SaveCloudletSource(SerializeClass& source) {
  SavedCloudletSource saved(source);
  ParamArchiveSave save(1);
  EXPECT_EQ(save.Serialize("Source", saved, 1), LSOK);
  QOStrStream out;
  EXPECT_TRUE(save.SaveToStream(out));
  return std::string(out.str(), out.pcount());
}

LSError LoadCloudletSource(SerializeClass& source, const std::string& text) {
  ParamFile file;
  EXPECT_EQ(config_test::ParseText(file, text), 0);
  ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> "Source"));
  ar.SetArVersion(1);
  return source.Serialize(ar);
}

// The colour table's start and speed are saved as "cloudletInitT" and "cloudletDeltaT" (not the
// configuration's names); the model, the colour type and the phase coefficients come back.
TEST_F(CloudletSourceTest, ASavedSmokeSourceComesBackWithItsModelTypeAndPhases) {
  SmokeSource smoke;
  smoke.Load(MainConfig() >> "CfgCloudlets" >> "Full");
  smoke.Simulate(Vector3(0, 0, 0), Vector3(0, 0, 0), 0.5f);
  const std::string text = SaveCloudletSource(smoke);
  EXPECT_NE(text.find("cloudletInitT=7"), std::string::npos) << text;
  EXPECT_NE(text.find("cloudletDeltaT=3"), std::string::npos) << text;
  // Every "initT" written is the save's own name.
  for (size_t at = text.find("initT="); at != std::string::npos; at = text.find("initT=", at + 1)) {
    EXPECT_TRUE(at >= 8 && text.compare(at - 8, 8, "cloudlet") == 0) << text;
  }
  EXPECT_NE(text.find("config=\"CfgCloudlets/Full\""), std::string::npos) << text;

  SmokeSource loaded;
  ASSERT_EQ(LoadCloudletSource(loaded, text), LSOK);
  EXPECT_EQ(loaded.initT, 7.0f);
  EXPECT_EQ(loaded.deltaT, 3.0f);
  EXPECT_EQ(loaded.shape.GetRef(), puff_.GetRef());
  EXPECT_EQ(loaded.colorType.GetRef(), smoke.colorType.GetRef());
  EXPECT_EQ(loaded.inTime, 1.5f);
  // The same strength next step as the source saved.
  smoke.Simulate(Vector3(0, 0, 0), Vector3(0, 0, 0), 0.5f);
  loaded.Simulate(Vector3(0, 0, 0), Vector3(0, 0, 0), 0.5f);
  EXPECT_EQ(loaded.inOutDensity, smoke.inOutDensity);
  EXPECT_EQ(loaded.inOutDensity, 0.5f);
}

TEST_F(CloudletSourceTest, ASavedWeaponFireKeepsItsCloudsAndLightTimes) {
  WeaponFireSource fire(0.05f);
  fire.Start(0.5f, 2.0f, false);
  fire.maxGeneralize = 2.0f;
  const std::string text = SaveCloudletSource(fire);
  WeaponFireSource loaded(0.1f);
  ASSERT_EQ(LoadCloudletSource(loaded, text), LSOK);
  EXPECT_EQ(loaded.timeToLive, 0.5f);
  EXPECT_EQ(loaded.maxGeneralize, 2.0f);
  EXPECT_EQ(loaded.interval, 0.05f);
  EXPECT_EQ(loaded.light.timeToLight, 1.5f);
  EXPECT_EQ(loaded.light.lightIntensity, 2.0f);
  EXPECT_FLOAT_EQ(loaded.light.invTotalTimeToLight, 1.0f / 1.5f);
}

}  // namespace
