// Hit points of entities: the damage they show, the thresholds of SetHit, dependencies on
// "Total" and on other hit points, hits on components and near explosions, the destruction
// effects of a destroyed hit point and the hit-point classes of a type's configuration.

#include <gtest/gtest.h>

#include <string>

#include "../../config/config_test_support.hpp"
#include "core/math/random_generator.hpp"
#include "damage_test_support.hpp"
#include "model/shape.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

using damage_test::AsEffect;
using damage_test::RecordingFactory;
using damage_test::RecordingServices;
using damage_test::What;

// Counts the threshold hook.
class HitEntity : public Entity {
public:
  using Entity::Entity;
  void OnHitPointThreshold(int index, Object* source) override { thresholds.push_back(index); }
  std::vector<int> thresholds;
};

// A type with the hit points named, armour 2 each.
Ref<EntityType> TypeWith(std::initializer_list<const char*> names) {
  Ref<EntityType> type(new EntityType("Vehicle"));
  for (const char* name : names) {
    const int i = type->AddHitPoint(name, 2.0f, 0);
    type->HitPointAt(i).name = name;
  }
  return type;
}

struct ShownCase {
  float total;
  float hit;
  int index;
  float shown;
};

class HitPointDamageShown : public ::testing::TestWithParam<ShownCase> {};

TEST_P(HitPointDamageShown, RisesWithTheTotalFromFourFifths) {
  const ShownCase c = GetParam();
  Ref<HitEntity> e(new HitEntity(TypeWith({"engine"})));
  e->SetTotalDamage(c.total);
  e->SetHit(nullptr, 0, c.hit, false);
  EXPECT_NEAR(e->GetHitPointDamage(c.index), c.shown, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Cases, HitPointDamageShown,
                         ::testing::Values(ShownCase{0.9f, 0.2f, 0, 0.5f}, ShownCase{0.5f, 0.3f, 0, 0.3f},
                                           ShownCase{1.5f, 0.0f, 0, 1.0f}, ShownCase{0.0f, 0.7f, 0, 0.7f},
                                           ShownCase{0.9f, 0.7f, 0, 0.7f},
                                           // Outside the hit points: the share of the total alone.
                                           ShownCase{0.9f, 0.7f, -1, 0.5f}, ShownCase{0.9f, 0.7f, 5, 0.5f}));

struct ThresholdCase {
  float from;
  float to;
  int hooks;
  float stored;
};

class SetHitThresholds : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(SetHitThresholds, RunTheHookOnceWhenCrossed) {
  const ThresholdCase c = GetParam();
  Ref<HitEntity> e(new HitEntity(TypeWith({"engine"})));
  e->SetHit(nullptr, 0, c.from, false);
  e->SetHit(nullptr, 0, c.to, true);
  EXPECT_EQ(static_cast<int>(e->thresholds.size()), c.hooks);
  EXPECT_EQ(e->GetHitDamageRaw(0), c.stored);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetHitThresholds,
                         ::testing::Values(ThresholdCase{0.4f, 0.8f, 1, 0.8f}, ThresholdCase{0.4f, 0.6f, 1, 0.6f},
                                           ThresholdCase{0.55f, 0.65f, 0, 0.65f}, ThresholdCase{0.6f, 0.75f, 1, 0.75f},
                                           ThresholdCase{0.95f, 1.2f, 0, 1.0f}, ThresholdCase{0.8f, 0.2f, 0, 0.2f},
                                           // Landing on a threshold crosses it; starting on one does not.
                                           ThresholdCase{0.45f, 0.5f, 1, 0.5f}, ThresholdCase{0.65f, 0.7f, 1, 0.7f},
                                           ThresholdCase{0.5f, 0.6f, 0, 0.6f}, ThresholdCase{0.7f, 0.9f, 0, 0.9f}));

TEST(SetHit, AnIndexOutsideTheHitPointsChangesNothing) {
  Ref<HitEntity> e(new HitEntity(TypeWith({"engine"})));
  e->SetHit(nullptr, 1, 0.9f, true);
  e->SetHit(nullptr, -1, 0.9f, true);
  EXPECT_EQ(e->GetHitDamageRaw(0), 0.0f);
  EXPECT_EQ(e->GetHitDamageRaw(1), 0.0f);
  EXPECT_EQ(e->GetMaxHitDamage(), 0.0f);
  EXPECT_TRUE(e->thresholds.empty());
}

TEST(HitPointDependencies, FollowTheTotalAndTheNamedHitPoints) {
  Ref<EntityType> type = TypeWith({"engine", "hull", "wheel"});
  type->SetHitPointDepends(1, "Total");
  type->SetHitPointDepends(2, "engine * 0.5 + hull * 0.5");
  Ref<HitEntity> e(new HitEntity(type));
  DamageAccumulator damage;
  damage.total = 0.4f;
  damage.ResizeHits(1);
  damage.hits[0] = 0.8f;
  e->AddDamage(damage, nullptr, RStringCT());
  EXPECT_FLOAT_EQ(e->GetTotalDamage(), 0.4f);
  EXPECT_FLOAT_EQ(e->GetHitDamageRaw(0), 0.8f);
  EXPECT_FLOAT_EQ(e->GetHitDamageRaw(1), 0.4f);
  // The wheel sees the hull as raised just before it.
  EXPECT_FLOAT_EQ(e->GetHitDamageRaw(2), 0.6f);
  // A dependency never lowers a hit point.
  e->SetHit(nullptr, 1, 0.9f, false);
  e->UpdateDependentHits(nullptr);
  EXPECT_FLOAT_EQ(e->GetHitDamageRaw(1), 0.9f);
}

TEST(HitPointDependencies, AreCompiledOnceWhenTheTypeLoads) {
  const std::string text =
      "class Car { class HitPoints {"
      " class HitEngine { name=\"engine\"; armor=1; material=0; passThrough=1; };"
      " class HitHull { name=\"hull\"; armor=1; material=0; passThrough=1; depends=\"HitEngine +\"; };"
      " class HitWheel { name=\"wheel\"; armor=1; material=0; passThrough=1; depends=\"HitEngine max Total\"; }; }; };";
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, text), 0);
  test_support::RecordingFrameFunctions log;
  Ref<EntityType> type(new EntityType(file >> "Car"));
  type->Load(file >> "Car");
  type->AddShapeRef();
  ASSERT_EQ(type->HitPoints().Size(), 3);
  // The text that does not compile is reported by the script layer while the type loads ...
  const size_t reports = log.Reports().size() + log.Logs().size();
  EXPECT_GT(reports, 0u);
  EXPECT_EQ(type->HitPoints()[1].dependsExpression.GetSteps().Size(), 0);
  // ... and never again, however often the hit points follow one another; it never changes
  // its hit point, while the other follows the engine and the total.
  Ref<HitEntity> e(new HitEntity(type));
  e->SetDamage(0.3f);
  DamageAccumulator damage;
  damage.ResizeHits(1);
  damage.hits[0] = 0.4f;
  e->AddDamage(damage, nullptr, RStringCT());
  EXPECT_EQ(log.Reports().size() + log.Logs().size(), reports);
  EXPECT_FLOAT_EQ(e->GetHitDamageRaw(0), 0.7f);
  EXPECT_FLOAT_EQ(e->GetHitDamageRaw(1), 0.3f);
  EXPECT_FLOAT_EQ(e->GetHitDamageRaw(2), 0.7f);
  type->ReleaseShapeRef();
}

TEST(HitPointDamage, AComponentHitGoesToTheHitPointThatOwnsIt) {
  Ref<EntityType> type = TypeWith({"engine", "hull"});
  type->HitPointAt(1).convexComponents = AutoArray<int>();
  type->HitPointAt(1).convexComponents.Add(3);
  type->HitPointAt(1).convexComponents.Add(7);
  type->HitPointAt(1).passThrough = 0.25f;
  Ref<HitEntity> e(new HitEntity(type));
  DamageAccumulator damage;
  EXPECT_EQ(e->DamageHitPoint(damage, 7, 1.0f), 0.25f);
  ASSERT_EQ(damage.hits.Size(), 2);
  EXPECT_EQ(damage.hits[1], 0.5f);
  // No hit point owns component 5; negative components are no hits.
  DamageAccumulator none;
  EXPECT_EQ(e->DamageHitPoint(none, 5, 1.0f), 1.0f);
  EXPECT_EQ(e->DamageHitPoint(none, -1, 1.0f), 1.0f);
  EXPECT_EQ(none.hits.Size(), 0);
  // Too little damage is not worth an entry: after the inverse armour of 0.5, up to 0.0001.
  EXPECT_EQ(e->DamageHitPoint(none, 3, 0.0002f), 0.25f);
  EXPECT_EQ(none.hits.Size(), 0);
  EXPECT_EQ(e->DamageHitPoint(none, 3, 0.0004f), 0.25f);
  ASSERT_EQ(none.hits.Size(), 2);
  EXPECT_EQ(none.hits[1], 0.0002f);
}

// A model whose level 1 is the hit-points level with one selection of the points given.
Ref<LODShape> ModelWithHitPoints(std::initializer_list<Vector3> points, float radius = 4.0f) {
  Ref<LODShape> model(new LODShape("data\\car.p3d", 1000.0f, "engine", radius));
  model->AddShape(new Shape, 1.0f);
  Shape* level = new Shape;
  AutoArray<int16_t> indices;
  for (const Vector3& p : points) indices.Add(static_cast<int16_t>(level->AddVertex(p, Vector3(0, 1, 0), 0, 0, 0)));
  level->AddNamedSel(NamedSelection("hull", IndexSelection(indices.Data(), indices.Size()), IndexSelection()));
  model->AddShape(level, 5e15f);
  model->ScanSpecialLevels();
  model->SetBoundingSphere(radius);
  return model;
}

TEST(HitPointDamage, NearAnExplosionANegativeRadiusIsAQuarter) {
  Ref<EntityType> type = TypeWith({"hull"});
  type->HitPointAt(0).selection = 0;
  type->HitPointAt(0).passThrough = 0.0f;
  type->HitPointAt(0).minimalHit = 0.001f;
  Ref<LODShape> model = ModelWithHitPoints({Vector3(0, 0, 0), Vector3(1, 0, 0)});
  ASSERT_EQ(model->FindHitpoints(), 1);
  Ref<HitEntity> e(new HitEntity(type, model));
  // Radius -4 becomes -1: the points 3.5 and 2.5 m away are outside it and the falloff takes
  // the fourth power of the distance.
  const float f = (1.0f / (12.25f * 12.25f) + 1.0f / (9.25f * 9.25f) + 1.0f / (6.25f * 6.25f)) / 3.0f;
  DamageAccumulator damage;
  const float pass = e->DamageHitPointsNear(damage, Vector3(3.5f, 0, 0), 1.0f, -4.0f);
  ASSERT_EQ(damage.hits.Size(), 1);
  EXPECT_NEAR(damage.hits[0], 0.5f * f, 1e-6f);
  EXPECT_LT(pass, 1.0f);
  // A hit of exactly the minimal hit is recorded.
  type->HitPointAt(0).minimalHit = damage.hits[0];
  DamageAccumulator atMinimum;
  EXPECT_EQ(e->DamageHitPointsNear(atMinimum, Vector3(3.5f, 0, 0), 1.0f, -4.0f), pass);
  ASSERT_EQ(atMinimum.hits.Size(), 1);
  EXPECT_EQ(atMinimum.hits[0], damage.hits[0]);
  // Below the minimal hit nothing is recorded, but the hit point still shields.
  type->HitPointAt(0).minimalHit = 0.05f;
  DamageAccumulator dropped;
  EXPECT_EQ(e->DamageHitPointsNear(dropped, Vector3(3.5f, 0, 0), 1.0f, -4.0f), pass);
  EXPECT_EQ(dropped.hits.Size(), 0);
  // Without a hit-points level nothing is shielded.
  Ref<HitEntity> plain(new HitEntity(type));
  EXPECT_EQ(plain->DamageHitPointsNear(dropped, Vector3(), 1.0f, 2.0f), 1.0f);
}

// A hit point of a single point still has a size for its shielding: 0.05 x the geometry size,
// half the horizontal diagonal of the geometry level's box (here 6 x 8 m: 5 m, so 0.25 m, not
// 0.05 x the 4 m bounding radius).
TEST(HitPointDamage, APointHitPointShieldsByAShareOfTheGeometrySize) {
  Ref<EntityType> type = TypeWith({"hull"});
  type->HitPointAt(0).selection = 0;
  type->HitPointAt(0).passThrough = 0.0f;
  Ref<LODShape> model = ModelWithHitPoints({Vector3(0, 0, 0)});
  Shape* geometry = new Shape;
  geometry->AddVertex(Vector3(-3, 0, -4), Vector3(0, 1, 0), 0, 0, 0);
  geometry->AddVertex(Vector3(3, 1, 4), Vector3(0, 1, 0), 0, 0, 0);
  geometry->RecalculateBounds();
  model->AddShape(geometry, 1e13f);
  model->ScanSpecialLevels();
  model->SetBoundingSphere(4.0f);
  ASSERT_NE(model->GeometryLevel(), nullptr);
  ASSERT_GE(model->FindHitpoints(), 0);
  Ref<HitEntity> e(new HitEntity(type, model));
  EXPECT_FLOAT_EQ(e->GetGeometrySize(), 5.0f);
  // At the point with radius 1: every falloff is 1, q = 0.25^3 x 0.059683103, pass = 1 - q.
  DamageAccumulator damage;
  const float q = 0.25f * 0.25f * 0.25f * 0.059683103f;
  EXPECT_NEAR(e->DamageHitPointsNear(damage, Vector3(0, 0, 0), 1.0f, 1.0f), type->GetInvStructuralArmor() * (1.0f - q),
              1e-7f);
  ASSERT_EQ(damage.hits.Size(), 1);
  EXPECT_FLOAT_EQ(damage.hits[0], 0.5f);
}

// The first seed from 1 with which the global generator's first draw makes the random
// destruction amount (100 x draw - 80) positive, or not, and that draw and the next.
struct SeedDraw {
  uint32_t seed;
  float amount, r;
};
SeedDraw SeedWithAmount(bool positive) {
  for (uint32_t seed = 1;; seed++) {
    RandomGenerator g(seed);
    const float amount = 100.0f * g.RandomValue() - 80.0f;
    if ((amount > 0.0f) == positive) return SeedDraw{seed, amount, g.RandomValue()};
  }
}

TEST(HitPointDestruction, MakesEffectsSizedByTheHitPoint) {
  const uint32_t saved = GRandGen.GetSeed();
  for (bool positive : {false, true}) {
    SCOPED_TRACE(positive);
    RecordingServices services;
    RecordingFactory factory;
    Ref<EntityType> type = TypeWith({"hull"});
    type->HitPointAt(0).selection = 0;
    DestructionEffectRecord record;
    record.simulation = "particles";
    type->HitPointAt(0).destructionEffects.Add(record);
    // The selection spans 0.2 m: its half extent counts as 0.5 m.
    Ref<LODShape> model = ModelWithHitPoints({Vector3(1, 2, 3), Vector3(1.2f, 2, 3)});
    Ref<HitEntity> e(new HitEntity(type, model));
    e->SetPosition(Vector3(50, 0, 50));
    // A destruction amount of 0 draws a random one from the global generator.
    const SeedDraw draw = SeedWithAmount(positive);
    GRandGen.SetSeed(draw.seed);
    e->SetHit(nullptr, 0, 1.0f, true);
    ASSERT_EQ(services.added.Size(), 1);
    Entity* effects = services.added[0];
    EXPECT_EQ(What(effects), "effects");
    EXPECT_EQ(e->GetHitEffect(0), effects);
    EXPECT_TRUE(AsEffect(effects)->started);
    EXPECT_TRUE(AsEffect(effects)->hasExtra);
    EXPECT_NEAR(AsEffect(effects)->extra.x, 1.1f, 1e-6f);
    if (positive) {
      // Fire 0.3 x 0.5 m + 0.005 x amount, smoke 0.6 x 0.5 m + 0.005 x amount.
      EXPECT_FLOAT_EQ(AsEffect(effects)->fire, 0.15f + 0.005f * draw.amount);
      EXPECT_FLOAT_EQ(AsEffect(effects)->smoke, 0.3f + 0.005f * draw.amount);
      EXPECT_FLOAT_EQ(AsEffect(effects)->lifeTime, (draw.r + 0.5f) * (0.05f + 0.001f * draw.amount) * 60.0f);
    } else {
      // No fire; the smoke is 0.3 x 0.5 m.
      EXPECT_EQ(AsEffect(effects)->fire, 0.0f);
      EXPECT_FLOAT_EQ(AsEffect(effects)->smoke, 0.15f);
      EXPECT_FLOAT_EQ(AsEffect(effects)->lifeTime, (draw.r + 0.5f) * 0.05f * 60.0f);
    }
    EXPECT_TRUE(effects->Position() == Vector3(50, 0, 50));
    // Destroyed already, it makes no second effect.
    e->SetHit(nullptr, 0, 1.0f, true);
    EXPECT_EQ(services.added.Size(), 1);
    // Resetting deletes the hit effect.
    e->ResetStatus();
    EXPECT_TRUE(effects->IsDeleted());
    EXPECT_EQ(e->GetHitEffect(0), nullptr);
  }
  GRandGen.SetSeed(saved);
}

TEST(HitPointDestruction, NeedsAHitPointsLevelBeyondLevelZero) {
  RecordingServices services;
  RecordingFactory factory;
  Ref<EntityType> type = TypeWith({"hull"});
  type->HitPointAt(0).selection = 0;
  type->HitPointAt(0).destructionEffects.Add(DestructionEffectRecord());
  Ref<HitEntity> e(new HitEntity(type));
  e->SetHit(nullptr, 0, 1.0f, true);
  EXPECT_EQ(services.added.Size(), 0);
  EXPECT_EQ(e->GetHitDamageRaw(0), 1.0f);
}

TEST(HitPointDamage, HitPointsNotBoundToTheModelTakeOnlyWholeHits) {
  RecordingServices services;
  RecordingFactory factory;
  // Loaded from configuration, the hit point knows its selection's name but neither its place
  // in the model's hit-points level nor its geometry components.
  const std::string text =
      "class Car { class HitPoints { class HitHull { name=\"hull\"; armor=1; material=0; passThrough=0.5;"
      " class DestructionEffects { class Smoke { simulation=\"particles\"; type=\"s\"; position=\"\";"
      " intensity=1; interval=1; lifeTime=1; }; }; }; }; };";
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, text), 0);
  Ref<EntityType> type(new EntityType(file >> "Car"));
  type->Load(file >> "Car");
  type->AddShapeRef();
  ASSERT_EQ(type->HitPoints().Size(), 1);
  ASSERT_EQ(type->HitPoints()[0].selection, -1);
  ASSERT_EQ(type->HitPoints()[0].convexComponents.Size(), 0);
  Ref<HitEntity> e(new HitEntity(type, ModelWithHitPoints({Vector3(0, 0, 0), Vector3(1, 0, 0)})));
  DamageAccumulator damage;
  EXPECT_EQ(e->DamageHitPoint(damage, 0, 1.0f), 1.0f);
  EXPECT_EQ(e->DamageHitPointsNear(damage, Vector3(0.5f, 0, 0), 1.0f, 2.0f), type->GetInvStructuralArmor());
  EXPECT_EQ(damage.hits.Size(), 0);
  // Destroyed, it has no points to size effects by: none are made.
  e->SetHit(nullptr, 0, 1.0f, true);
  EXPECT_EQ(e->GetHitDamageRaw(0), 1.0f);
  EXPECT_EQ(services.added.Size(), 0);
  EXPECT_EQ(e->GetHitEffect(0), nullptr);
  type->ReleaseShapeRef();
}

TEST(HitPointRepair, LowersTheHitsToTheTotal) {
  Ref<HitEntity> e(new HitEntity(TypeWith({"engine", "hull"})));
  e->SetDamage(0.8f);
  EXPECT_EQ(e->GetHitDamageRaw(0), 0.8f);
  EXPECT_EQ(e->GetHitDamageRaw(1), 0.8f);
  e->SetHit(nullptr, 1, 0.2f, false);
  e->Repair(0.5f);
  EXPECT_NEAR(e->GetHitDamageRaw(0), 0.3f, 1e-6f);
  EXPECT_EQ(e->GetHitDamageRaw(1), 0.2f);
}

TEST(HitPointClasses, MissingKeysAreReportedAndTheTypeStillLoads) {
  const std::string text =
      "class Car { class HitPoints { class HitEngine { name=\"engine\"; }; "
      "class HitHull { name=\"hull\"; armor=4; material=1; passThrough=0.5; depends=\"Total\";"
      " class DestructionEffects { bad = 2; }; }; stray = 1; }; };";
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, text), 0);
  test_support::RecordingFrameFunctions log;
  Ref<EntityType> type(new EntityType(file >> "Car"));
  type->Load(file >> "Car");
  type->AddShapeRef();
  ASSERT_EQ(type->HitPoints().Size(), 2);
  EXPECT_TRUE(log.AnyContains("armor"));
  EXPECT_TRUE(log.AnyContains("passThrough"));
  EXPECT_EQ(type->FindHitPoint("hithull"), 1);
  EXPECT_EQ(type->HitPoints()[1].armor, 4.0f);
  EXPECT_EQ(type->HitPoints()[1].passThrough, 0.5f);
  // The hit point without armour takes no damage rather than dividing by zero.
  EXPECT_EQ(type->HitPoints()[0].invArmor, 0.0f);
  EXPECT_EQ(type->FindHitPoint("wheel"), -1);
  // Members that are no classes are reported and skipped.
  EXPECT_TRUE(log.AnyContains("Hit point test.cpp/Car/HitPoints.stray is not a class"));
  EXPECT_TRUE(log.AnyContains("Destruction effect test.cpp/Car/HitPoints/HitHull/DestructionEffects.bad is not a class"));
  EXPECT_EQ(type->HitPoints()[1].destructionEffects.Size(), 0);
  type->ReleaseShapeRef();
}

}  // namespace
