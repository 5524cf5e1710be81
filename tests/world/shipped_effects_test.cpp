// The sample content's ammunition and the landscape's impacts name effect classes the content
// defines: every explosive round's explosion and crater sets, and the small, big and water impact
// sets, emit particles of loaded cloudlet classes drawn with a core model, evaluated without a
// report; the explosion's light has a brightness.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/main/main_config.hpp"
#include "entity/effect_params/effect_variables.hpp"
#include "sim/effects/effect_sets.hpp"
#include "sim/effects/particles/particle_source.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

namespace fs = std::filesystem;

class ShippedEffects : public ::testing::Test {
protected:
  void SetUp() override {
    MainConfig().Clear();
    ClearEffectTypeBanks();
    // The program's read: preprocessed, with the files the configuration includes.
    const std::string config = (fs::path(SIM_CONTENT_SOURCE_DIR) / "dta" / "bin" / "config.cpp").string();
    ASSERT_EQ(MainConfig().Parse(config.c_str()), 0);
    ASSERT_TRUE((MainConfig() >> "CfgAmmo").NotNull());
  }
  void TearDown() override {
    ClearEffectTypeBanks();
    MainConfig().Clear();
  }

  // The checks of one effect class, with the lines its evaluation reported.
  void ExpectPlays(const std::string& effects, bool withLight) {
    SCOPED_TRACE(effects);
    test_support::RecordingFrameFunctions log;
    const Ref<EffectsSourceType> type = FindEffectsSourceType(effects.c_str());
    ASSERT_GT(type->particles.Size(), 0);
    EffectVariables variables(0, 0.0f);
    variables.SetValue(0, 1.0f);  // intensity
    for (const EffectEntry& entry : type->particles) {
      SCOPED_TRACE(entry.type.CStr());
      EXPECT_GT(entry.lifeTime, 0.0f);
      CParticleSourceBase source;
      FindParticleSourceType(entry.type.CStr(), 0)->InitSource(source, variables.Values(), variables.Count());
      EXPECT_GT(source.interval, 0.0f);
      ASSERT_TRUE(source.params.type);
      EXPECT_GT(source.params.type->lifeTime, 0.0f);
      EXPECT_GT(source.params.type->size.Size(), 0);
      EXPECT_GT(source.params.type->color.Size(), 0);
      // "samples\core\<name>.t3d" is built from content/models/core/<name>.txt.
      std::string shape = source.params.shapeName.CStr();
      ASSERT_EQ(shape.rfind("samples\\core\\", 0), 0u) << shape;
      shape = shape.substr(13, shape.size() - 13 - 4) + ".txt";
      EXPECT_TRUE(fs::exists(fs::path(SIM_CONTENT_SOURCE_DIR) / "models" / "core" / shape)) << shape;
    }
    if (withLight) {
      ASSERT_GT(type->lights.Size(), 0);
      const Ref<LightEffectType> light = FindLightEffectType(type->lights[0].type.CStr(), 0, false);
      float brightness = 0.0f;
      EXPECT_TRUE(light->brightness.Evaluate(brightness, variables.Values(), variables.Count()));
      EXPECT_GT(brightness, 0.0f);
    }
    EXPECT_TRUE(log.Logs().empty()) << log.Logs().front();
    EXPECT_TRUE(log.Reports().empty()) << log.Reports().front();
  }
};

TEST_F(ShippedEffects, ExplosiveRoundsExplodeAndLeaveCratersWithEffects) {
  const ParamEntryPtr ammo = MainConfig() >> "CfgAmmo";
  int explosive = 0;
  for (int i = 0; i < ammo->GetEntryCount(); i++) {
    const ParamEntryPtr round = ammo->GetEntry(i);
    if (!round->IsClass() || (round >> "explosive")->GetInt() == 0) continue;
    SCOPED_TRACE(round->GetName().CStr());
    explosive++;
    ExpectPlays((round >> "explosionEffects")->GetValue().CStr(), true);
    ExpectPlays((round >> "craterEffects")->GetValue().CStr(), false);
  }
  EXPECT_GT(explosive, 0);
}

TEST_F(ShippedEffects, TheLandscapesImpactSetsEmitParticles) {
  for (const char* effects : {"ImpactEffectsSmall", "ImpactEffectsBig", "ImpactEffectsWater"}) ExpectPlays(effects, false);
}

// Smoke grenades and decoys name the smoke they give off ("effectsSmoke"), and it plays.
TEST_F(ShippedEffects, SmokeGrenadesAndDecoysSmoke) {
  const ParamEntryPtr ammo = MainConfig() >> "CfgAmmo";
  int smoking = 0;
  for (int i = 0; i < ammo->GetEntryCount(); i++) {
    const ParamEntryPtr round = ammo->GetEntry(i);
    if (!round->IsClass()) continue;
    const std::string simulation = (round >> "simulation")->GetValue().CStr();
    if (simulation != "shotSmoke" && simulation != "shotCM") continue;
    SCOPED_TRACE(round->GetName().CStr());
    smoking++;
    ExpectPlays((round >> "effectsSmoke")->GetValue().CStr(), false);
  }
  EXPECT_GE(smoking, 2);
}

// The marker shell's targets are infrared markers of the three sides, each with its light.
TEST_F(ShippedEffects, TheMarkerShellsTargetClassesAreInfraredMarkers) {
  for (const char* name : {"NVG_TargetE", "NVG_TargetW", "NVG_TargetC"}) {
    SCOPED_TRACE(name);
    const ParamEntryPtr cls = MainConfig() >> "CfgVehicles" >> name;
    ASSERT_TRUE(cls.NotNull());
    EXPECT_STREQ((cls >> "simulation")->GetValue().CStr(), "nvmarker");
    EXPECT_GT((cls >> "NVGMarker" >> "brightness")->GetFloat(), 0.0f);
  }
}

}  // namespace
