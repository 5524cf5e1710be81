#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <cstring>
#include <string>

#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qo_stream.hpp"
#include "core/math/random_generator.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity_kinds.hpp"
#include "entity/entity_services.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/support/bank_sprite_model.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// Every required key of a cloudlet class.
std::string CloudletKeys() {
  return R"(
    particleShape = "effect_sets_test\puff"; animationName = ""; particleType = "Billboard";
    onTimerScript = ""; beforeDestroyScript = ""; angleVar = 0; sizeVar = 0;
    interval = 0.1; circleRadius = 0; circleVelocity[] = {0, 0, 0}; timerPeriod = 1; lifeTime = 1;
    moveVelocity[] = {0, 0, 0}; rotationVelocity = 0; weight = 1; volume = 0; rubbing = 0; angle = 0;
    animationSpeed[] = {1}; randomDirectionPeriod = 0; randomDirectionIntensity = 0; lifeTimeVar = 0;
    positionVar[] = {0, 0, 0}; moveVelocityVar[] = {0, 0, 0}; rotationVelocityVar = 0;
    colorVar[] = {0, 0, 0, 0}; randomDirectionPeriodVar = 0; randomDirectionIntensityVar = 0;
    )";
}

// A cloudlet class with every required key; `extra` adds keys or replaces the default life time
// and velocity.
std::string CloudletClass(const std::string& name, const std::string& extra) {
  std::string keys = CloudletKeys();
  for (const std::string key : {"lifeTime = 1;", "moveVelocity[] = {0, 0, 0};"}) {
    const std::string bare = key.substr(0, key.find_first_of(" ["));
    if (extra.find(bare + " ") != std::string::npos || extra.find(bare + "[") != std::string::npos) {
      keys.erase(keys.find(key), key.size());
    }
  }
  return "class " + name + " {" + keys + extra + " };\n";
}

const std::string kConfig = "class CfgCloudlets {\n" +
                            CloudletClass("Plain", R"(size[] = {1}; color[] = {{1, 1, 1, 1}};)") +
                            CloudletClass("Scaled", R"(size[] = {"intensity * 2", "intensity + 1"}; color[] = {{0.5, 0.5, 0.5}};)") +
                            CloudletClass("Flat", R"(size[] = {1}; color[] = {{1, 1}}; moveVelocity[] = {3, 4};)") +
                            CloudletClass("Unset", R"(size[] = {"1 +"}; color[] = {}; lifeTime = "surfNormalY * 2";)") +
                            CloudletClass("Flare", R"(size[] = {"1 + time"}; color[] = {{1, 1, 1, 1}}; lifeTime = "time * 2";)") +
                            R"(};
class ShortSmoke { class Puff { simulation = "particles"; type = "Plain"; intensity = 1; interval = 1; lifeTime = 2; position[] = {0, 1, 0}; }; class Other { simulation = "unknown"; }; };
class Instant { class Puff { simulation = "particles"; type = "Plain"; intensity = 1; interval = 1; lifeTime = 0; position[] = {0, 0, 0}; }; };
class Exhaust { class Smoke { simulation = "particles"; type = "Scaled"; }; };
class Rumble { class Boom { simulation = "sound"; type = "RumbleSfx"; intensity = 1; interval = 1; lifeTime = 0.5; }; };
class Engine { class Smoke { simulation = "particles"; type = "Scaled"; }; class Hum { simulation = "sound"; type = "HumSfx"; }; };
class CfgLights {
  class Flash { color[] = {"intensity", 0.5, 0}; ambient[] = {0.1, 0.1, 0.1, 1}; brightness = "intensity * 2"; };
  class Glow { position[] = {0, "speed", 0}; diffuse[] = {1, "speed", 0, 1}; ambient[] = {0, 0, 0}; brightness = "speed + 1"; };
};
class Blast { class Light { simulation = "light"; type = "Flash"; intensity = 3; interval = 1; lifeTime = 0.5; position[] = {0, 2, 0}; }; };
class Lamp { class Light { simulation = "light"; type = "Glow"; }; };
)";

class EntitySees : public EntityServices {
public:
  bool IsWithinCameraView(const Vector3&) const override { return true; }
};

class EffectSetDamage : public DamageServices {
public:
  void AddVisualEffect(Entity* entity) override { effects.Add(Ref<Entity>(entity)); }
  RefArray<Entity> effects;
};

class EffectSetsTest : public ::testing::Test {
protected:
  void SetUp() override {
    MainConfig().Clear();
    ASSERT_EQ(config_test::ParseText(MainConfig(), kConfig.c_str()), 0);
    ClearEffectTypeBanks();
    previousServices_ = SetEntityServices(&services_);
    previousDamage_ = SetDamageServices(&damage_);
    test_support::BankSpriteModel("effect_sets_test\\puff.t3d");
    owner_ = new Entity(type_);
  }
  void TearDown() override {
    SetDamageServices(previousDamage_);
    SetEntityServices(previousServices_);
    ClearEffectTypeBanks();
    MainConfig().Clear();
  }
  CParticleSourceBase Init(const char* cloudlet, float intensity) {
    CParticleSourceBase source;
    EffectVariables v(0, 0.0f);
    v.SetValue(0, intensity);
    FindParticleSourceType(cloudlet, 0)->InitSource(source, v.Values(), v.Count());
    return source;
  }

  test_support::RecordingFrameFunctions log_;
  EntitySees services_;
  EffectSetDamage damage_;
  EntityServices* previousServices_ = nullptr;
  DamageServices* previousDamage_ = nullptr;
  Ref<EntityType> type_ = new EntityPlainType("owner");
  Ref<Entity> owner_;
};

// One "particles" entry of life 2 s emits for 2 s, from its offset on the owner; the set is
// finished in the step after. Unknown simulations are skipped.
TEST_F(EffectSetsTest, AOneShotSetEmitsForItsEntrysLifeThenFinishes) {
  owner_->SetPosition(Vector3(10.0f, 0.0f, 20.0f));
  EffectsSource set;
  set.Init(RStringCT("ShortSmoke"), owner_.GetRef(), EffectVariables(0, 0.0f), 1, 1, 1, 1, 1);
  ASSERT_EQ(set.ParticleSourceCount(), 1);
  // Steps of 1/8 s: alive while its time left is above 0, finished in the step that ends it.
  int steps = 0;
  while (!set.Simulate(0.125f, 0) && steps < 100) steps++;
  EXPECT_EQ(steps, 15);
  // An interval of 0.1 s over the 15 steps that emitted: about 19 particles.
  EXPECT_NEAR(damage_.effects.Size(), 19, 1);
  const CParticle* first = DynCast<CParticle>(damage_.effects[0].GetRef());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetParticlePosition(), Vector3(10.0f, 1.0f, 20.0f));

  // Entries of life 0, or a gone owner, finish at once; so does a missing class.
  EffectsSource instant;
  instant.Init(RStringCT("Instant"), owner_.GetRef(), EffectVariables(0, 0.0f), 1, 1, 1, 1, 1);
  EXPECT_TRUE(instant.Simulate(0.1f, 0));
  EffectsSource missing;
  missing.Init(RStringCT("NoSuchEffect"), owner_.GetRef(), EffectVariables(0, 0.0f), 1, 1, 1, 1, 1);
  EXPECT_EQ(missing.ParticleSourceCount(), 0);
  EXPECT_TRUE(missing.Simulate(0.1f, 0));
}

// Values are expressions over the variables; vectors of the wrong count are zero, colours of
// three get alpha 1 and of two white.
TEST_F(EffectSetsTest, ExpressionsFollowTheVariablesAndWrongShapesFallBack) {
  const CParticleSourceBase scaled = Init("Scaled", 3.0f);
  ASSERT_EQ(scaled.params.type->size.Size(), 2);
  EXPECT_EQ(scaled.params.type->size[0], 6.0f);
  EXPECT_EQ(scaled.params.type->size[1], 4.0f);
  ASSERT_EQ(scaled.params.type->color.Size(), 1);
  EXPECT_EQ(scaled.params.type->color[0].a, 1.0f);
  EXPECT_EQ(scaled.params.type->color[0].r, 0.5f);

  const CParticleSourceBase flat = Init("Flat", 1.0f);
  EXPECT_EQ(flat.params.type->moveVelocity, Vector3(0.0f, 0.0f, 0.0f));
  ASSERT_EQ(flat.params.type->color.Size(), 1);
  EXPECT_EQ(flat.params.type->color[0].r, 1.0f);
  EXPECT_EQ(flat.params.type->color[0].a, 1.0f);
  EXPECT_TRUE(log_.AnyContains("Error during compilation of element 0 of")) << ::testing::PrintToString(log_.Logs());
  EXPECT_TRUE(log_.AnyContains("moveVelocity")) << ::testing::PrintToString(log_.Logs());
  // The fallbacks are constants: they evaluate without a complaint.
  EXPECT_FALSE(log_.AnyContains("_moveVelocity")) << ::testing::PrintToString(log_.Logs());
  EXPECT_FALSE(log_.AnyContains("_color")) << ::testing::PrintToString(log_.Logs());
}

// A variable the owner never set holds the NaN marker: the value that reads it is reported and
// keeps the NaN; a text that does not compile is reported and leaves 0.
TEST_F(EffectSetsTest, AnUnsetVariableLeavesItsNaNAndABadTextLeavesZero) {
  CParticleSourceBase source;
  EffectVariables v(0, EffectNaNMarker());
  FindParticleSourceType("Unset", 0)->InitSource(source, v.Values(), v.Count());
  EXPECT_TRUE(std::isnan(source.params.type->lifeTime));
  EXPECT_TRUE(log_.AnyContains("Error during evaluation of expression _lifeTime in Unset")) << ::testing::PrintToString(log_.Logs()) << ::testing::PrintToString(log_.Reports());
  ASSERT_EQ(source.params.type->size.Size(), 1);
  EXPECT_EQ(source.params.type->size[0], 0.0f);
  EXPECT_TRUE(log_.AnyContains("Error during compilation of element 0 of"));
  uint32_t bits = 0;
  const float marker = EffectNaNMarker();
  std::memcpy(&bits, &marker, sizeof bits);
  EXPECT_EQ(bits, 0x7FC87F88u);
}

// A sound entry plays its dynamic sound at the owner for its life and is released after; a
// continuous set keeps its sounds.
TEST_F(EffectSetsTest, SoundEntriesPlayForTheirLife) {
  EffectsSource set;
  set.Init(RStringCT("Rumble"), owner_.GetRef(), EffectVariables(0, 0.0f), 1, 1, 1, 1, 1);
  ASSERT_EQ(set.SoundCount(), 1);
  EXPECT_NE(set.GetSound(0), nullptr);
  EXPECT_FALSE(set.Simulate(0.25f, 0));
  EXPECT_NE(set.GetSound(0), nullptr);
  EXPECT_TRUE(set.Simulate(0.25f, 0));
  EXPECT_EQ(set.GetSound(0), nullptr);

  DynamicEffects engine;
  engine.Init(MainConfig() >> "Engine", owner_.GetRef(), 0);
  EXPECT_EQ(engine.ParticleSourceCount(), 1);
  EXPECT_EQ(engine.SoundCount(), 1);
}

// A light entry makes a point light from its "CfgLights" class evaluated once with the entry's
// variables, carried at its offset on the owner and released when its time is over.
TEST_F(EffectSetsTest, OneShotLightsLiveTheirTimeAtTheirOffset) {
  owner_->SetPosition(Vector3(10.0f, 0.0f, 20.0f));
  EffectsSource set;
  set.Init(RStringCT("Blast"), owner_.GetRef(), EffectVariables(0, 0.0f), 1, 1, 1, 1, 1);
  ASSERT_EQ(set.LightCount(), 1);
  const LightPoint* light = set.GetLight(0);
  ASSERT_NE(light, nullptr);
  Color diffuse;
  light->GetDiffuse(diffuse);
  EXPECT_EQ(diffuse.r, 3.0f);  // "intensity": the entry's 3 times the factor 1
  EXPECT_EQ(diffuse.g, 0.5f);
  EXPECT_EQ(diffuse.a, 1.0f);
  EXPECT_EQ(light->GetRange(), 6.0f * 50.0f);  // brightness intensity * 2
  EXPECT_EQ(light->GetFrame().Position(), Vector3(10.0f, 2.0f, 20.0f));
  owner_->SetPosition(Vector3(12.0f, 0.0f, 20.0f));
  EXPECT_FALSE(set.Simulate(0.25f, 0));
  EXPECT_EQ(set.GetLight(0)->GetFrame().Position(), Vector3(12.0f, 2.0f, 20.0f));
  EXPECT_TRUE(set.Simulate(0.25f, 0));
  EXPECT_EQ(set.GetLight(0), nullptr);
}

// A continuous set's light follows the owner's values every frame and is on only while the
// set is active.
TEST_F(EffectSetsTest, ContinuousLightsFollowTheValuesAndSwitchWithTheSet) {
  DynamicEffects set;
  set.Init(MainConfig() >> "Lamp", owner_.GetRef(), 5);
  ASSERT_EQ(set.LightCount(), 1);
  EXPECT_FALSE(set.GetLight(0)->IsOn());
  float values[5] = {0.25f, 0.0f, 0.0f, 0.0f, 0.0f};  // speed
  set.Simulate(0.1f, 0, values, 5, true);
  const LightPoint* light = set.GetLight(0);
  EXPECT_TRUE(light->IsOn());
  Color diffuse;
  light->GetDiffuse(diffuse);
  EXPECT_EQ(diffuse.g, 0.25f);
  EXPECT_EQ(light->GetRange(), 1.25f * 50.0f);
  EXPECT_EQ(light->GetFrame().Position(), Vector3(0.0f, 0.25f, 0.0f));
  values[0] = 0.5f;
  set.Simulate(0.1f, 0, values, 5, false);
  EXPECT_FALSE(light->IsOn());
  EXPECT_EQ(light->GetFrame().Position(), Vector3(0.0f, 0.5f, 0.0f));
}

// A one-shot set saves its sounds by name with their time left; the load makes them again.
TEST_F(EffectSetsTest, SavedSoundsComeBackByName) {
  EffectsSource set;
  set.Init(RStringCT("Rumble"), owner_.GetRef(), EffectVariables(0, 0.0f), 1, 1, 1, 1, 1);
  set.Simulate(0.125f, 0);
  class Saved : public SerializeClass {
  public:
    explicit Saved(EffectsSource& s) : source(s) {}
    LSError Serialize(ParamArchive& ar) override { return source.Serialize(ar); }
    EffectsSource& source;
  } saved(set);
  ParamArchiveSave save(1);
  ASSERT_EQ(save.Serialize("Set", saved, 1), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  const std::string text(out.str(), out.pcount());
  EXPECT_NE(text.find("sound=\"RumbleSfx\""), std::string::npos) << text;

  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, text.c_str()), 0);
  EffectsSource loaded;
  for (auto pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
    ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> "Set"));
    ar.SetArVersion(1);
    ar.SetPass(pass);
    ASSERT_EQ(loaded.Serialize(ar), LSOK);
  }
  ASSERT_EQ(loaded.SoundCount(), 1);
  EXPECT_NE(loaded.GetSound(0), nullptr);
  EXPECT_EQ(loaded.SoundTimeToLive(0), 0.375f);
}

// The countermeasure's set 8 has the one variable "time".
TEST_F(EffectSetsTest, TheTimeSetNamesItsOneVariable) {
  CParticleSourceBase source;
  EffectVariables v(8, 0.0f);
  ASSERT_EQ(v.Count(), 1);
  v.SetValue(0, 4.0f);
  FindParticleSourceType("Flare", 8)->InitSource(source, v.Values(), v.Count());
  EXPECT_EQ(source.params.type->lifeTime, 8.0f);
  ASSERT_EQ(source.params.type->size.Size(), 1);
  EXPECT_EQ(source.params.type->size[0], 5.0f);
  EXPECT_FALSE(log_.AnyContains("Error during"));
}

// A continuous set evaluates every frame: the sizes follow the owner's current values; switched
// off it emits nothing.
TEST_F(EffectSetsTest, AContinuousSetFollowsTheOwnersValuesAndStopsWhenInactive) {
  DynamicEffects set;
  set.Init(MainConfig() >> "Exhaust", owner_.GetRef(), 0);
  ASSERT_EQ(set.ParticleSourceCount(), 1);
  float values[16] = {};
  values[0] = 5.0f;
  set.Simulate(0.1f, 0, values, 16, false);
  EXPECT_EQ(damage_.effects.Size(), 0);
  set.Simulate(0.1f, 0, values, 16, true);
  ASSERT_GT(damage_.effects.Size(), 0);
  // The tables are evaluated at the start; the per-frame values are those of the source.
  EXPECT_EQ(set.GetParticleSource(0).interval, 0.1f);
}

// Craters and explosions play their effect classes: an explosion whose entries all live 0 s
// deletes itself on its first step; a crater keeps its decal after its effects are over.
TEST_F(EffectSetsTest, CratersAndExplosionsPlayTheirEffects) {
  Ref<EntityType> type = new EntityPlainType("explosion");
  Ref<Explosion> explosion = new Explosion(type);
  explosion->SetEffect(RStringCT("Instant"), nullptr, 1.0f);
  explosion->Simulate(0.2f, 0);
  EXPECT_TRUE(explosion->IsDeleted());

  Ref<Explosion> lasting = new Explosion(type);
  lasting->SetEffect(RStringCT("ShortSmoke"), nullptr, 1.0f);
  lasting->Simulate(0.2f, 0);
  EXPECT_FALSE(lasting->IsDeleted());
  lasting->Simulate(0.2f, 3);
  EXPECT_TRUE(lasting->IsDeleted());

  Ref<Crater> crater = new Crater(type, RStringCT("ShortSmoke"), 1.0f, 20.0f, 1.0f);
  EXPECT_EQ(crater->GetEffects().ParticleSourceCount(), 1);
  for (int i = 0; i < 50; i++) crater->Simulate(0.1f, 0);
  EXPECT_FALSE(crater->IsDeleted());
  EXPECT_GT(damage_.effects.Size(), 0);
}

}  // namespace

namespace {

uint32_t Bits(float f) {
  uint32_t b = 0;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

EffectExpression CompileOverSet0(const char* text) {
  EffectExpression e;
  e.compiled = e.expression.Compile(text, EffectVariables::InputNames(0), EffectVariables::InputCount(0));
  return e;
}

}  // namespace

// The per-frame forms give, bit for bit, what the expression's own evaluator gives, with the
// same answer, over ordinary, signed-zero, huge, infinite, not-a-number and too few inputs; the
// shapes the forms know are recognised as such.
TEST(EffectValueFormTest, FastFormsGiveWhatTheGeneralEvaluatorGives) {
  test_support::RecordingFrameFunctions log;
  struct Case {
    const char* text;
    EffectValueForm::Kind kind;
  };
  const Case cases[] = {
      {"2.5", EffectValueForm::kConstant},
      {"1 + 2 * 3", EffectValueForm::kConstant},
      {"interval", EffectValueForm::kInput},
      {"intensity * 2", EffectValueForm::kLinear},
      {"0.8 * intensity", EffectValueForm::kLinear},
      {"intensity + 0.5", EffectValueForm::kLinear},
      {"0.5 + interval", EffectValueForm::kLinear},
      {"intensity - 0.25", EffectValueForm::kLinear},
      {"1 + intensity * 2", EffectValueForm::kLinear},
      {"intensity * 2 + 1", EffectValueForm::kLinear},
      {"intensity * 3 - 0.1", EffectValueForm::kLinear},
      {"2 * interval + 1", EffectValueForm::kLinear},
      {"2 * interval - 7", EffectValueForm::kLinear},
      {"1 + 2 * interval", EffectValueForm::kLinear},
      {"0.05 / (intensity + 0.1)", EffectValueForm::kReciprocal},
      {"0.05 / (0.1 + intensity)", EffectValueForm::kReciprocal},
      {"0.5 - intensity", EffectValueForm::kGeneral},
      {"intensity / 4", EffectValueForm::kGeneral},
      {"intensity * interval", EffectValueForm::kGeneral},
      {"(intensity + 1) * 2", EffectValueForm::kGeneral},
      {"intensity factor [0, 2]", EffectValueForm::kGeneral},
      {"1 +", EffectValueForm::kFailed},
  };
  float denormal = 0.0f;
  const uint32_t denormalBits = 0x00000123u;
  std::memcpy(&denormal, &denormalBits, sizeof denormal);
  const float inputs[] = {0.0f, -0.0f, 0.3f, -1.7f, 1e30f, -3e38f, 3.4e38f, denormal,
                          INFINITY, -INFINITY, EffectNaNMarker()};
  for (const Case& c : cases) {
    const EffectExpression e = CompileOverSet0(c.text);
    const EffectValueForm form = EffectValueForm::Of(e);
    EXPECT_EQ(form.kind, c.kind) << c.text;
    for (float x : inputs) {
      for (float y : {1.5f, -0.0f, EffectNaNMarker()}) {
        float values[2] = {x, y};
        for (int count : {2, 1, 0}) {
          float general = -1.0f, fast = -2.0f;
          const bool generalOk = e.Evaluate(general, values, count);
          const bool fastOk = form.Evaluate(fast, values, count);
          EXPECT_EQ(fastOk, generalOk) << c.text << " over " << x << ", " << y << " (" << count << ")";
          EXPECT_EQ(Bits(fast), Bits(general)) << c.text << " over " << x << ", " << y << " (" << count << ")";
        }
      }
    }
  }
}

// The per-frame update writes what evaluating every value with the frame's variables gives,
// whatever the variables the source was made with, and the extras' expressions; a value that
// is not finite is reported once by its name, as long as it stays so.
TEST_F(EffectSetsTest, ThePerFrameUpdateGivesWhatTheFullEvaluationGives) {
  ParamFile file;
  // Every required key, most of them over the variables.
  const std::string busy = R"cfg(class Busy {
    particleShape = "effect_sets_test\puff"; animationName = ""; particleType = "Billboard";
    onTimerScript = ""; beforeDestroyScript = ""; angleVar = 0; sizeVar = 0;
    interval = "0.05 / (intensity + 0.1)"; circleRadius = "interval * 2"; circleVelocity[] = {"intensity", 0, "1 - interval"};
    timerPeriod = "interval + 1"; lifeTime = "1 + intensity * 2"; moveVelocity[] = {"interval * 0.5", "1 + interval", 3};
    rotationVelocity = "intensity / 3"; weight = "2 * interval + 1"; volume = "0.8 * intensity"; rubbing = "intensity - 0.25";
    angle = "intensity * interval"; size[] = {1}; color[] = {{1, 1, 1, 1}}; animationSpeed[] = {1};
    randomDirectionPeriod = "0.1 * interval"; randomDirectionIntensity = "0.2 * intensity"; lifeTimeVar = 0;
    positionVar[] = {"interval * 0.1", 0, "interval * 0.1"}; moveVelocityVar[] = {0, 0, 0}; rotationVelocityVar = 0;
    colorVar[] = {0, "intensity", 0, 0}; randomDirectionPeriodVar = 0; randomDirectionIntensityVar = 0;
    position[] = {0, "0.5 + interval", 0}; sizeCoef = "0.5 + interval"; colorCoef[] = {2, 1, 1, "intensity"};
    animationSpeedCoef = 3; };
  )cfg";
  ASSERT_EQ(config_test::ParseText(file, busy), 0);
  const ParticleSourceType type(file.FindEntry("Busy"), 0);
  EffectVariables first(0, 0.0f);
  first.SetValue(0, 0.25f);
  first.SetValue(1, 4.0f);
  CParticleSourceBase source;
  type.InitSource(source, first.Values(), first.Count());
  for (const float intensity : {0.5f, -0.3f, 7.0f}) {
    EffectVariables now(0, 0.0f);
    now.SetValue(0, intensity);
    now.SetValue(1, 1.5f);
    type.UpdateSource(source, now.Values(), now.Count());
    CParticleSourceBase expected;
    type.InitSource(expected, now.Values(), now.Count());
    const CParticleType& t = *source.params.type;
    const CParticleType& u = *expected.params.type;
    const float got[] = {source.interval, source.circleRadius, source.circleVelocity.x, source.circleVelocity.z,
                         t.timerPeriod, t.lifeTime, t.moveVelocity.x, t.moveVelocity.y, t.moveVelocity.z,
                         t.rotationVelocity, t.weight, t.volume, t.rubbing, t.angle, t.randomDirectionPeriod,
                         t.randomDirectionIntensity, source.random.positionVar.x, source.random.positionVar.z,
                         source.random.colorVar.g};
    const float want[] = {expected.interval, expected.circleRadius, expected.circleVelocity.x, expected.circleVelocity.z,
                          u.timerPeriod, u.lifeTime, u.moveVelocity.x, u.moveVelocity.y, u.moveVelocity.z,
                          u.rotationVelocity, u.weight, u.volume, u.rubbing, u.angle, u.randomDirectionPeriod,
                          u.randomDirectionIntensity, expected.random.positionVar.x, expected.random.positionVar.z,
                          expected.random.colorVar.g};
    for (size_t i = 0; i < std::size(got); i++) EXPECT_EQ(Bits(got[i]), Bits(want[i])) << "value " << i << " at " << intensity;
    EXPECT_EQ(t.position.y, 0.5f + 1.5f);
    EXPECT_EQ(t.sizeCoef, 0.5f + 1.5f);
    EXPECT_EQ(t.colorCoef.r, 2.0f);
    EXPECT_EQ(t.colorCoef.a, intensity);
    EXPECT_EQ(t.animationSpeedCoef, 3.0f);
  }
  EXPECT_TRUE(log_.Logs().empty()) << ::testing::PrintToString(log_.Logs());

  // A value that overflows alone, among the linear ones, is reported alone.
  EffectVariables huge(0, 0.0f);
  huge.SetValue(0, 3e38f);
  huge.SetValue(1, 0.5f);
  type.UpdateSource(source, huge.Values(), huge.Count());
  EXPECT_TRUE(std::isinf(source.params.type->lifeTime));
  EXPECT_TRUE(log_.AnyContains("Error during evaluation of expression _lifeTime")) << ::testing::PrintToString(log_.Logs());
  EXPECT_EQ(log_.Logs().size(), 1u) << ::testing::PrintToString(log_.Logs());
  log_.Clear();

  // The NaN marker in "interval": the values over it are reported without the class, each once.
  EffectVariables unset(0, 0.0f);
  unset.SetValue(1, EffectNaNMarker());
  type.UpdateSource(source, unset.Values(), unset.Count());
  EXPECT_TRUE(std::isnan(source.params.type->moveVelocity.y));
  int lines = 0;
  for (const std::string& line : log_.Logs()) {
    if (line.find("Error during evaluation of expression _") != std::string::npos) lines++;
  }
  // circleRadius, circleVelocity, timerPeriod, moveVelocity, weight, angle,
  // randomDirectionPeriod, positionVar, position, sizeCoef.
  EXPECT_EQ(lines, 10) << ::testing::PrintToString(log_.Logs());
  EXPECT_TRUE(log_.AnyContains("Error during evaluation of expression _moveVelocity"));
  EXPECT_FALSE(log_.AnyContains("_moveVelocity in")) << ::testing::PrintToString(log_.Logs());
  EXPECT_FALSE(log_.AnyContains("_lifeTime")) << ::testing::PrintToString(log_.Logs());
  // Too few variables: every value that reads one is reported, the constants stay.
  type.UpdateSource(source, unset.Values(), 0);
  EXPECT_TRUE(log_.AnyContains("Error during evaluation of expression _lifeTime"));
  EXPECT_EQ(source.params.type->animationSpeedCoef, 3.0f);
}

// A value the per-frame update works out on its own (a linear value with too few others for a
// block, a reciprocal, an input) that is not finite is reported, and only it.
TEST_F(EffectSetsTest, APerFrameValueOutsideTheBlocksThatIsNotFiniteIsReported) {
  struct Case {
    const char* lifeTime;
    const char* interval;
    const char* circleRadius;
    float intensity;
    const char* reported;
  };
  const Case cases[] = {
      {"1 + intensity * 2", "1", "0", 3e38f, "_lifeTime"},
      {"1", "0.05 / (intensity + 0.1)", "0", -0.1f, "_interval"},
      {"1", "1", "intensity", std::numeric_limits<float>::infinity(), "_circleRadius"},
  };
  for (const Case& c : cases) {
    ParamFile file;
    const std::string text = std::string(R"cfg(class Lone {
      particleShape = "effect_sets_test\puff"; animationName = ""; particleType = "Billboard";
      onTimerScript = ""; beforeDestroyScript = ""; angleVar = 0; sizeVar = 0;
      interval = ")cfg") + c.interval + R"cfg("; circleRadius = ")cfg" + c.circleRadius + R"cfg(";
      circleVelocity[] = {0, 0, 0}; timerPeriod = 1; lifeTime = ")cfg" + c.lifeTime + R"cfg(";
      moveVelocity[] = {0, 0, 0}; rotationVelocity = 1; weight = 1; volume = 1; rubbing = 0; angle = 0;
      size[] = {1}; color[] = {{1, 1, 1, 1}}; animationSpeed[] = {1};
      randomDirectionPeriod = 0; randomDirectionIntensity = 0; lifeTimeVar = 0;
      positionVar[] = {0, 0, 0}; moveVelocityVar[] = {0, 0, 0}; rotationVelocityVar = 0;
      colorVar[] = {0, 0, 0, 0}; randomDirectionPeriodVar = 0; randomDirectionIntensityVar = 0; };
    )cfg";
    ASSERT_EQ(config_test::ParseText(file, text), 0);
    const ParticleSourceType type(file.FindEntry("Lone"), 0);
    EffectVariables vars(0, 0.0f);
    CParticleSourceBase source;
    type.InitSource(source, vars.Values(), vars.Count());
    log_.Clear();
    vars.SetValue(0, 0.5f);
    type.UpdateSource(source, vars.Values(), vars.Count());
    EXPECT_TRUE(log_.Logs().empty()) << c.reported << ": " << ::testing::PrintToString(log_.Logs());
    vars.SetValue(0, c.intensity);
    type.UpdateSource(source, vars.Values(), vars.Count());
    EXPECT_TRUE(log_.AnyContains(std::string("Error during evaluation of expression ") + c.reported))
        << ::testing::PrintToString(log_.Logs());
    EXPECT_EQ(log_.Logs().size(), 1u) << ::testing::PrintToString(log_.Logs());
    log_.Clear();
  }
}
