#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "config/files/param_file.hpp"
#include "core/io/qo_stream.hpp"
#include "core/math/random_generator.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity_services.hpp"
#include "model/lod_shape.hpp"
#include "model/materials/tex_material.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "render/textures/preloaded_textures.hpp"
#include "script/values/game_value.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/support/bank_sprite_model.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// The world as particles see it: a camera that sees everything (or nothing), a settable
// distance scale and wind, and the scripts started.
class ParticleServices : public EntityServices {
public:
  Vector3 WindAt(const Vector3&) const override { return wind; }
  bool IsWithinCameraView(const Vector3&) const override { return visible; }
  float EffectDistanceScale(const Vector3&) const override { return distanceScale; }
  void StartScriptFile(const char* name, const GameValue&, bool compiled) override {
    scripts.push_back(std::string(compiled ? "vm " : "script ") + name);
  }
  Vector3 wind{0.0f, 0.0f, 0.0f};
  bool visible = true;
  float distanceScale = 0.0f;
  std::vector<std::string> scripts;
};

// Collects the particles the sources drop.
class CollectingDamageServices : public DamageServices {
public:
  void AddVisualEffect(Entity* entity) override { effects.Add(Ref<Entity>(entity)); }
  RefArray<Entity> effects;
};

class ParticleTest : public ::testing::Test {
protected:
  void SetUp() override {
    previousServices_ = SetEntityServices(&services_);
    previousDamage_ = SetDamageServices(&damage_);
    seed_ = GRandGen.GetSeed();
    GRandGen.SetSeed(12345);
    CSRand(1);
    sprite_ = test_support::BankSpriteModel("particles_test\\puff.t3d", 1, 4);
  }
  void TearDown() override {
    SetDamageServices(previousDamage_);
    SetEntityServices(previousServices_);
    GRandGen.SetSeed(seed_);
    CSRand(1);
  }
  ParticleParams Params(float lifeTime) {
    ParticleParams p;
    p.shapeName = RStringCT("particles_test\\puff.t3d");
    p.shape = sprite_;
    p.type = new CParticleType();
    p.type->lifeTime = lifeTime;
    return p;
  }
  Ref<CParticle> Drop(const ParticleParams& p) {
    return new CParticle(p, ParticleInit::FromType(*p.type), 1.0f);
  }

  ParticleServices services_;
  CollectingDamageServices damage_;
  EntityServices* previousServices_ = nullptr;
  DamageServices* previousDamage_ = nullptr;
  uint32_t seed_ = 0;
  Ref<LODShape> sprite_;
  test_support::RecordingFrameFunctions log_;
};

// Gravity acts on the speed relative to the wind; buoyancy of volume / weight x 1.275 = 1
// cancels it; drag brings the relative speed towards zero, never past it.
TEST_F(ParticleTest, FallsWithGravityRelativeToTheWindAndFloatsWhenBuoyancyCancelsIt) {
  services_.wind = Vector3(3.0f, 0.0f, 0.0f);
  struct Case {
    float rubbing, weight, volume;
    float expectedVy;  // after 1 s in 10 steps
  };
  const Case cases[] = {{0.0f, 1.0f, 0.0f, -9.8066f}, {0.0f, 1.0f, 1.0f / 1.275f, 0.0f}, {0.0f, 2.0f, 2.0f / 1.275f, 0.0f}};
  for (const Case& c : cases) {
    ParticleParams p = Params(10.0f);
    p.type->rubbing = c.rubbing;
    p.type->weight = c.weight;
    p.type->volume = c.volume;
    p.type->moveVelocity = Vector3(3.0f, 0.0f, 0.0f);
    Ref<CParticle> particle = Drop(p);
    for (int i = 0; i < 10; i++) particle->Simulate(0.1f, 0);
    EXPECT_NEAR(particle->GetVelocity().y, c.expectedVy, 1e-4f) << c.weight << " " << c.volume;
    EXPECT_NEAR(particle->GetVelocity().x, 3.0f, 1e-5f);
  }
  // With drag a particle moving with the wind slows down only relative to it.
  ParticleParams p = Params(10.0f);
  p.type->rubbing = 1.0f;
  p.type->weight = 1.0f;
  p.type->volume = 1.0f / 1.275f;
  p.type->moveVelocity = Vector3(13.0f, 0.0f, 0.0f);
  Ref<CParticle> particle = Drop(p);
  for (int i = 0; i < 10; i++) particle->Simulate(0.1f, 0);
  EXPECT_GT(particle->GetVelocity().x, 3.0f);
  EXPECT_LT(particle->GetVelocity().x, 13.0f);
}

// Tables are read by direct index from the normalised age: [1, 3] gives 2 at half life, one
// entry is constant, an empty size table is 1 and an empty colour table transparent black.
TEST_F(ParticleTest, TablesInterpolateOverTheNormalisedAge) {
  AutoArray<float> two;
  two.Add(1.0f);
  two.Add(3.0f);
  AutoArray<float> one;
  one.Add(4.0f);
  const AutoArray<float> none;
  EXPECT_FLOAT_EQ(ParticleTableValue(two, 0.5f, 1.0f), 2.0f);
  EXPECT_FLOAT_EQ(ParticleTableValue(two, 0.0f, 1.0f), 1.0f);
  EXPECT_FLOAT_EQ(ParticleTableValue(two, 1.0f, 1.0f), 3.0f);
  EXPECT_FLOAT_EQ(ParticleTableValue(one, 0.7f, 1.0f), 4.0f);
  EXPECT_FLOAT_EQ(ParticleTableValue(none, 0.7f, 1.0f), 1.0f);
  const AutoArray<Color> noColors;
  EXPECT_EQ(ParticleTableColor(noColors, 0.3f).a, 0.0f);

  // The particle itself: a 2 s life, sized 2 once half of it has passed (the table is read
  // with the age before the step).
  ParticleParams p = Params(2.0f);
  p.type->size = two;
  Ref<CParticle> particle = Drop(p);
  for (int i = 0; i < 11; i++) particle->Simulate(0.1f, 0);
  EXPECT_NEAR(particle->GetCurrentSize(), 2.0f, 1e-5f);
  EXPECT_NEAR(particle->Transform().Orientation().Aside().Size(), 2.0f, 1e-4f);
}

// The particle's matrix is D * O * Rz(spin) * transpose(D), times its size: O the random start
// orientation Rz(c) Ry(b) Rx(a) and D the frame of the random spin axis, all drawn from the
// 15-bit generator in that order. Rebuilt here from the same draws, at rest and after spinning
// an eighth of a turn.
TEST_F(ParticleTest, ItsMatrixIsTheRandomOrientationTurnedAboutTheSpinAxis) {
  const auto expected = [](float turns) {
    CSRand(7);
    const auto draw = [] { return static_cast<float>(CRand()) / 32767.0f; };
    const float twoPi = 6.28318530717958647692f;
    const float a = draw() * twoPi, b = draw() * twoPi, c = draw() * twoPi;
    Vector3 v;
    v.x = draw();
    v.y = draw();
    v.z = draw();
    Matrix3 d;
    d.SetDirectionAndUp(v, v.CrossProduct(Vector3(1.0f, 0.0f, 0.0f)));
    Matrix3 back;
    back.SetTranspose(d);
    return d * (Matrix3::RotationZ(c) * Matrix3::RotationY(b) * Matrix3::RotationX(a)) *
           Matrix3::RotationZ(turns * twoPi) * back * 2.0f;
  };
  const auto expectNear = [](const Matrix3& got, const Matrix3& want, const char* when) {
    for (int col = 0; col < 3; col++) {
      for (int row = 0; row < 3; row++) EXPECT_NEAR(got.Column(col)[row], want.Column(col)[row], 1e-5f) << when;
    }
  };
  ParticleParams p = Params(10.0f);
  p.type->size.Add(2.0f);
  p.type->rotationVelocity = 0.25f;
  CSRand(7);
  Ref<CParticle> particle = Drop(p);
  expectNear(particle->Transform().Orientation(), expected(0.0f), "at rest");
  // No rubbing: the spin keeps its speed; 0.5 s at a quarter turn a second.
  particle->Simulate(0.5f, 0);
  expectNear(particle->Transform().Orientation(), expected(0.125f), "after an eighth of a turn");
}

// A lifetime that is not a number (an effect set's expression over a variable never set) ends
// the particle on its first step, as a lifetime of 0 does.
TEST_F(ParticleTest, ALifetimeThatIsNotANumberEndsOnTheFirstStep) {
  for (const float lifeTime : {0.0f, std::nanf("")}) {
    ParticleParams p = Params(lifeTime);
    p.type->beforeDestroyScript = RStringCT("gone.sqs");
    Ref<CParticle> particle = Drop(p);
    particle->Simulate(0.02f, 0);
    EXPECT_TRUE(particle->IsDeleted()) << lifeTime;
  }
  EXPECT_EQ(services_.scripts, (std::vector<std::string>{"script gone.sqs", "script gone.sqs"}));
}

// An animation-speed table starting at 1000 without looping shows the last frame at once; a
// looping phase keeps only its fraction.
TEST_F(ParticleTest, AnimationPhaseStartsAtTheEndOrWraps) {
  ParticleParams p = Params(5.0f);
  p.loop = false;
  p.type->animationSpeed.Add(1000.0f);
  EXPECT_EQ(Drop(p)->GetAnimationPhase(), 1.0f);
  p.loop = true;
  p.type->animationSpeed.Clear();
  p.type->animationSpeed.Add(3.0f);
  Ref<CParticle> looping = Drop(p);
  EXPECT_EQ(looping->GetAnimationPhase(), 0.0f);
  looping->Simulate(0.5f, 0);
  EXPECT_NEAR(looping->GetAnimationPhase(), 0.5f, 1e-5f);
}

// The on-timer script runs each time the age passes a multiple of the period; a period below
// 1 ms warns and never runs it; the before-destroy script runs once, as a compiled script for
// the ".sqf" extension in any case.
TEST_F(ParticleTest, ScriptsRunOnTheTimerAndBeforeTheParticleDies) {
  ParticleParams p = Params(1.0f);
  p.type->timerPeriod = 0.25f;
  p.type->onTimerScript = RStringCT("tick.sqs");
  p.type->beforeDestroyScript = RStringCT("Gone.SQF");
  Ref<CParticle> particle = Drop(p);
  for (int i = 0; i < 12 && !particle->IsDeleted(); i++) particle->Simulate(0.1f, 0);
  EXPECT_TRUE(particle->IsDeleted());
  EXPECT_EQ(services_.scripts, (std::vector<std::string>{"script tick.sqs", "script tick.sqs", "script tick.sqs", "vm Gone.SQF"}));

  services_.scripts.clear();
  ParticleParams quick = Params(1.0f);
  quick.type->timerPeriod = 0.0f;
  quick.type->onTimerScript = RStringCT("tick.sqs");
  quick.type->beforeDestroyScript = RStringCT("gone");
  Ref<CParticle> fast = Drop(quick);
  fast->Simulate(0.1f, 0);
  EXPECT_TRUE(log_.AnyContains("Warning: Script tick.sqs not executed, param 'timePeriod' value is to small(0.0000)"));
  for (int i = 0; i < 11 && !fast->IsDeleted(); i++) fast->Simulate(0.1f, 0);
  EXPECT_EQ(services_.scripts, (std::vector<std::string>{"script gone"}));
}

// A billboard model must be a sprite: two levels are refused with their line.
TEST_F(ParticleTest, ATwoLevelModelIsRefusedAsASprite) {
  test_support::BankSpriteModel("particles_test\\two_levels.t3d", 2, 4);
  Ref<LODShape> shape;
  EXPECT_FALSE(LoadParticleShape(RStringCT("particles_test\\two_levels.t3d"), true, shape));
  EXPECT_TRUE(log_.AnyContains(
      "Error: Model particles_test\\two_levels.t3d cannot be used as a sprite - it has not just one LOD level"));
  EXPECT_TRUE(LoadParticleShape(RStringCT("particles_test\\two_levels.t3d"), false, shape));
}

// A sprite's one section draws with the built-in sprite material.
TEST_F(ParticleTest, ASpriteDrawsWithTheBuiltInSpriteMaterial) {
  ASSERT_EQ(PreloadedMaterials().Size(), 0);
  PreloadMaterials();
  Ref<LODShape> shape;
  EXPECT_TRUE(LoadParticleShape(RStringCT("particles_test\\puff.t3d"), true, shape));
  TexMaterial* material = shape->GetLevelLocked(0)->Sections()[0].material.GetRef();
  EXPECT_EQ(material, GetPreloadedMaterial(1));
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->GetPixelShaderID(0), PSSprite);
  ReleasePreloaded();
}

// ---- Sources

class ParticleSourceTest : public ParticleTest {
protected:
  void SetUp() override {
    ParticleTest::SetUp();
    source_.params = Params(100.0f);
    source_.interval = 0.05f;
  }
  int EmitFor(float seconds, float step) {
    const int before = damage_.effects.Size();
    const int steps = static_cast<int>(std::lround(seconds / step));
    for (int i = 0; i < steps; i++) source_.Emit(nullptr, step);
    return damage_.effects.Size() - before;
  }
  CParticleSourceBase source_;
};

// Near the camera an interval of 0.05 s emits 20 particles a second; at distance scale 2 it
// waits four times as long and makes particles twice as large.
TEST_F(ParticleSourceTest, EmissionRateAndSizeFollowTheDistanceScale) {
  EXPECT_NEAR(EmitFor(10.0f, 0.01f), 200, 1);
  const float far = 2.0f / 0.3f;
  services_.distanceScale = far;
  damage_.effects.Clear();
  EXPECT_NEAR(EmitFor(10.0f, 0.01f), 50, 1);
  CParticle* particle = DynCast<CParticle>(damage_.effects[0].GetRef());
  ASSERT_NE(particle, nullptr);
  EXPECT_EQ(particle->GetScaleFactor(), 2.0f);
}

// Out of the camera's view distance a source makes nothing and its countdown stands still.
TEST_F(ParticleSourceTest, AFarSourceEmitsNothingAndKeepsItsCountdown) {
  source_.nextTime = 0.3f;
  services_.visible = false;
  EXPECT_EQ(EmitFor(1.0f, 0.1f), 0);
  EXPECT_EQ(source_.nextTime, 0.3f);
  EXPECT_FALSE(source_.started);
  services_.visible = true;
  EXPECT_EQ(EmitFor(0.375f, 0.375f), 2);
  EXPECT_TRUE(source_.started);
}

// Size varies by a factor: sizeVar 0 gives exactly 1, ln 2 factors between 0.5 and 2.
TEST_F(ParticleSourceTest, SizeVariationIsAFactor) {
  EmitFor(0.5f, 0.05f);
  for (int i = 0; i < damage_.effects.Size(); i++) {
    EXPECT_EQ(DynCast<CParticle>(damage_.effects[i].GetRef())->GetCurrentSize(), 1.0f);
  }
  damage_.effects.Clear();
  source_.random.sizeVar = std::log(2.0f);
  EmitFor(5.0f, 0.05f);
  ASSERT_EQ(damage_.effects.Size(), 100);
  float smallest = 10.0f, largest = 0.0f;
  for (int i = 0; i < damage_.effects.Size(); i++) {
    const float s = DynCast<CParticle>(damage_.effects[i].GetRef())->GetCurrentSize();
    smallest = std::min(smallest, s);
    largest = std::max(largest, s);
  }
  EXPECT_GE(smallest, 0.5f - 1e-5f);
  EXPECT_LE(largest, 2.0f + 1e-5f);
  EXPECT_LT(smallest, 0.7f);
  EXPECT_GT(largest, 1.4f);
}

// A circle of radius 2 on the surface puts every particle on the ground, 2 m from the source.
TEST_F(ParticleSourceTest, ACircleOnTheSurfacePlacesParticlesOnTheGround) {
  source_.params.type->position = Vector3(10.0f, 5.0f, 20.0f);
  source_.params.onSurface = true;
  source_.circleRadius = 2.0f;
  EmitFor(0.5f, 0.05f);
  ASSERT_GT(damage_.effects.Size(), 0);
  const float ground = GDamageServices().SurfaceY(10.0f, 20.0f);
  for (int i = 0; i < damage_.effects.Size(); i++) {
    const Vector3 p = DynCast<CParticle>(damage_.effects[i].GetRef())->GetParticlePosition();
    EXPECT_NEAR(p.y, ground, 1e-4f);
    EXPECT_NEAR(std::hypot(p.x - 10.0f, p.z - 20.0f), 2.0f, 1e-4f);
  }
}

class SavedSource : public SerializeClass {
public:
  explicit SavedSource(CParticleSourceBase& s) : source(s) {}
  LSError Serialize(ParamArchive& ar) override { return source.Serialize(ar); }
  CParticleSourceBase& source;
};

std::string SaveSource(CParticleSourceBase& source) {
  SavedSource saved(source);
  ParamArchiveSave save(1);
  EXPECT_EQ(save.Serialize("Source", saved, 1), LSOK);
  QOStrStream out;
  EXPECT_TRUE(save.SaveToStream(out));
  return std::string(out.str(), out.pcount());
}

LSError LoadSource(CParticleSourceBase& source, const std::string& text) {
  ParamFile file;
  EXPECT_EQ(config_test::ParseText(file, text), 0);
  ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> "Source"));
  ar.SetArVersion(1);
  return source.Serialize(ar);
}

// A saved source keeps the angle variation under "angleVar", the particle angle under "angle",
// and the size and colour variations under their older names "sizeCoef" and "colorCoef".
TEST_F(ParticleSourceTest, ASaveKeepsTheAngleAndItsVariationApart) {
  source_.params.type->angle = 0.25f;
  source_.params.type->size.Add(2.0f);
  source_.random.angleVar = 0.75f;
  source_.random.sizeVar = 0.5f;
  source_.random.colorVar = Color(0.1f, 0.2f, 0.3f, 0.4f);
  const std::string text = SaveSource(source_);
  EXPECT_NE(text.find("angleVar=0.75"), std::string::npos) << text;
  EXPECT_NE(text.find("angle=0.25"), std::string::npos) << text;
  EXPECT_NE(text.find("sizeCoef=0.5"), std::string::npos) << text;

  CParticleSourceBase loaded;
  ASSERT_EQ(LoadSource(loaded, text), LSOK);
  ASSERT_NE(loaded.params.type, nullptr);
  EXPECT_EQ(loaded.params.type->angle, 0.25f);
  EXPECT_EQ(loaded.random.angleVar, 0.75f);
  EXPECT_EQ(loaded.random.sizeVar, 0.5f);
  EXPECT_FLOAT_EQ(loaded.random.colorVar.b, 0.3f);
  EXPECT_EQ(loaded.params.type->size.Size(), 1);
  EXPECT_EQ(loaded.interval, 0.05f);
  EXPECT_EQ(std::string(loaded.params.shapeName.CStr()), "particles_test\\puff.t3d");

  // Without a type nothing of the type is written, and a load clears the one it had.
  CParticleSourceBase empty;
  const std::string bare = SaveSource(empty);
  EXPECT_EQ(bare.find("lifeTime="), std::string::npos) << bare;
  ASSERT_EQ(LoadSource(loaded, bare), LSOK);
  EXPECT_EQ(loaded.params.type, nullptr);
}

}  // namespace

namespace {

// Two identical sets of spinning, kicked particles with size and colour tables (each particle
// draws random numbers at construction and in its steps).
struct ParticlePair {
  std::vector<Ref<CParticle>> one, batch;
};

ParticlePair MakePair(const ParticleParams& p, int n) {
  ParticlePair pair;
  for (std::vector<Ref<CParticle>>* set : {&pair.one, &pair.batch}) {
    CSRand(99);
    for (int i = 0; i < n; i++) {
      ParticleInit init = ParticleInit::FromType(*p.type);
      init.position = Vector3(float(i), 2.0f, 0.5f * float(i));
      init.rotationVelocity = 0.1f * float(i % 5);
      init.sizeFactor = 1.0f + 0.25f * float(i % 3);
      set->push_back(new CParticle(p, init, 1.5f));
    }
  }
  return pair;
}

bool SameBits(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

}  // namespace

// The world's batch step, with the visual update left for drawing, ends where stepping each
// particle on its own does: the same random draws in the same order, and once drawing brings
// the frame up to date, the same transform, scale, colour, size, phase and angle, bit for bit,
// however many steps ran in between.
TEST_F(ParticleTest, TheBatchStepWithTheVisualUpdateAtDrawingGivesWhatSteppingEachGives) {
  services_.wind = Vector3(1.0f, 0.0f, -0.5f);
  ParticleParams p = Params(3.0f);
  p.type->rubbing = 0.3f;
  p.type->weight = 1.0f;
  p.type->volume = 0.6f;
  p.type->randomDirectionPeriod = 0.05f;
  p.type->randomDirectionIntensity = 0.4f;
  p.type->sizeCoef = 1.5f;
  p.type->colorCoef = Color(1.0f, 0.8f, 0.9f, 1.2f);
  for (float s : {1.0f, 3.0f, 2.0f}) p.type->size.Add(s);
  p.type->color.Add(Color(1.0f, 0.5f, 0.25f, 1.0f));
  p.type->color.Add(Color(0.2f, 0.4f, 0.6f, 0.5f));
  p.type->animationSpeed.Add(2.0f);
  constexpr int kCount = 24;
  ParticlePair pair = MakePair(p, kCount);
  std::vector<CParticle*> list;
  for (const Ref<CParticle>& q : pair.batch) list.push_back(q.GetRef());

  const int drawnEvery[] = {1, 3, 2, 5};
  int step = 0;
  for (const int every : drawnEvery) {
    for (int k = 0; k < every; k++, step++) {
      CSRand(1000 + step);
      for (const Ref<CParticle>& q : pair.one) q->Simulate(0.04f, 0);
      const int afterOne = CRand();
      CSRand(1000 + step);
      CParticle::SimulateParticles(list.data(), kCount, 0.04f);
      EXPECT_EQ(CRand(), afterOne) << "step " << step;
    }
    for (int i = 0; i < kCount; i++) {
      CParticle& a = *pair.one[i];
      CParticle& b = *pair.batch[i];
      EXPECT_TRUE(b.IsVisualStale());
      // What the step itself keeps reads the same before drawing.
      EXPECT_TRUE(SameBits(&a.GetParticlePosition(), &b.GetParticlePosition(), sizeof(Vector3))) << i;
      EXPECT_TRUE(SameBits(&a.GetVelocity(), &b.GetVelocity(), sizeof(Vector3))) << i;
      const float sizes[2] = {a.GetCurrentSize(), b.GetCurrentSize()};
      const float phases[2] = {a.GetAnimationPhase(), b.GetAnimationPhase()};
      const float angles[2] = {a.GetSpriteAngle(), b.GetSpriteAngle()};
      EXPECT_TRUE(SameBits(&sizes[0], &sizes[1], sizeof(float))) << i;
      EXPECT_TRUE(SameBits(&phases[0], &phases[1], sizeof(float))) << i;
      EXPECT_TRUE(SameBits(&angles[0], &angles[1], sizeof(float))) << i;
      b.UpdateVisual();
      EXPECT_FALSE(b.IsVisualStale());
      EXPECT_TRUE(SameBits(&a.Transform(), &b.Transform(), sizeof(Matrix4P))) << "particle " << i << " step " << step;
      const float scales[2] = {a.GetVisualState()->Scale(), b.GetVisualState()->Scale()};
      EXPECT_TRUE(SameBits(&scales[0], &scales[1], sizeof(float))) << i;
      const Color colors[2] = {a.GetConstantColor(), b.GetConstantColor()};
      EXPECT_TRUE(SameBits(&colors[0], &colors[1], sizeof(Color))) << i;
    }
  }
  // The lifetime of 3 s ends for all of them in the same step.
  for (int k = 0; k < 200 && !pair.one[0]->IsDeleted(); k++) {
    for (const Ref<CParticle>& q : pair.one) q->Simulate(0.04f, 0);
    CParticle::SimulateParticles(list.data(), kCount, 0.04f);
    for (int i = 0; i < kCount; i++) ASSERT_EQ(pair.one[i]->IsDeleted(), pair.batch[i]->IsDeleted()) << i;
  }
  EXPECT_TRUE(pair.batch[0]->IsDeleted());
}
