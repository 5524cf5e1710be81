// A soldier's hidden value and light level as the world installs them: the landscape's covering
// cells hide him, open ground does not; the AI's target sensing reads both of him.

#include <gtest/gtest.h>

#include <functional>

#include "../world_fixture.hpp"
#include "sim/ai/targets/line_of_sight.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/effects/soldier_caches.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

class SoldierCover : public world_test::WorldTest {};

TEST_F(SoldierCover, CoveringCellsOfTheLandscapeHideASoldier) {
  ASSERT_GT(landscape_->GetLandRange(), 4);
  Ref<Man> open(new Man(nullptr));
  open->SetPosition(Vector3(125.0f, 0.0f, 125.0f));
  EXPECT_FLOAT_EQ(open->GetHiddenValue(10.0f), 1.0f);
  EXPECT_FLOAT_EQ(open->GetHiddenValue(500.0f), 1.0f);
  EXPECT_FLOAT_EQ(open->GetLightLevel(), 0.0f);  // no lights in the scene

  // Forest cells (geography bit 3) all around a second soldier; the first keeps his cached
  // values while he stands still.
  for (int z = 0; z < landscape_->GetLandRange(); z++) {
    for (int x = 0; x < landscape_->GetLandRange(); x++) landscape_->SetGeography(x, z, 1u << 3);
  }
  Ref<Man> hidden(new Man(nullptr));
  hidden->SetPosition(Vector3(125.0f, 0.0f, 125.0f));
  EXPECT_FLOAT_EQ(hidden->GetHiddenValue(10.0f), 1.0f - 0.7f);
  EXPECT_FLOAT_EQ(hidden->GetHiddenValue(500.0f), 1.0f - 0.9f);
  EXPECT_FLOAT_EQ(open->GetHiddenValue(10.0f), 1.0f);
}

// What the AI reads of a soldier in the forest with nothing near him: the concealment falls from
// 0.3 within 50 m along a line to 0.1 from 300 m on. Other cell flags give no cover.
TEST_F(SoldierCover, ConcealmentInTheForestByViewingDistance) {
  for (int z = 0; z < landscape_->GetLandRange(); z++) {
    for (int x = 0; x < landscape_->GetLandRange(); x++) {
      landscape_->SetEnvironment(x, z, 0xff);
      landscape_->SetGeography(x, z, 0xffff & ~(1u << 3));
    }
  }
  Ref<Man> soldier(new Man(nullptr));
  soldier->SetPosition(Vector3(125.0f, 0.0f, 125.0f));
  EntityAI& seen = *soldier;
  EXPECT_FLOAT_EQ(seen.GetConcealment(100.0f), 1.0f);

  for (int z = 0; z < landscape_->GetLandRange(); z++) {
    for (int x = 0; x < landscape_->GetLandRange(); x++) landscape_->SetGeography(x, z, 1u << 3);
  }
  Ref<Man> hidden(new Man(nullptr));
  hidden->SetPosition(Vector3(125.0f, 0.0f, 125.0f));
  EntityAI& covered = *hidden;
  const struct {
    float distance, concealment;
  } kCases[] = {{0.0f, 0.3f}, {50.0f, 0.3f}, {175.0f, 0.2f}, {300.0f, 0.1f}, {1000.0f, 0.1f}};
  for (const auto& c : kCases) EXPECT_NEAR(covered.GetConcealment(c.distance), c.concealment, 1e-6f) << c.distance;
}

// A soldier in the scene however his model stands.
class ShownMan : public Man {
public:
  ShownMan() : Man(nullptr) {}
  bool IsPresentInScene() const override { return true; }
};

// Light from the scene's lamps falls only east of x = 1000.
class LampsInTheEast : public SoldierCacheSource {
public:
  float LightAt(const Vector3& position) const override { return position.x > 1000.0f ? 1.0f : 0.0f; }
};

// An observer looking north from (800, 0, 100) at soldiers straight ahead, in a clear line of
// sight and daylight that he cannot hear through.
class SoldierSensing : public SoldierCover {
protected:
  void SetUp() override {
    SoldierCover::SetUp();
    savedLos_ = SetLineOfSightFunction([](const EntityAI&, const EntityAI&, float) {
      LineOfSight los;
      los.hearing = 0.0f;
      return los;
    });
    observerType_ = new EntityAIType("observer");
    observer_ = new EntityAIFull(observerType_.GetRef());
    observer_->SetPosition(Vector3(800.0f, 0.0f, 100.0f));
    context_.sensor = observer_.GetRef();
  }
  void TearDown() override {
    SetLineOfSightFunction(std::move(savedLos_));
    SoldierCover::TearDown();
  }
  // The knowledge one look gives of a soldier at the place.
  Ref<TargetNormal> Look(Man& soldier, float darkness) {
    context_.darkness = darkness;
    Ref<TargetNormal> knowledge(new TargetNormal(&soldier));
    knowledge->UpdateFromSensor(nullptr, (soldier.Position() - observer_->Position()).SquareSize(), context_, 0.0f);
    return knowledge;
  }
  void Forest() {
    for (int z = 0; z < landscape_->GetLandRange(); z++) {
      for (int x = 0; x < landscape_->GetLandRange(); x++) landscape_->SetGeography(x, z, 1u << 3);
    }
  }

  LineOfSightFunction savedLos_;
  Ref<EntityAIType> observerType_;
  Ref<EntityAIFull> observer_;
  SensorContext context_;
};

// In the open he is spotted at 30 m and at 200 m; in the forest, seen through only that part of
// it that his concealment leaves (0.65 near, 0.18 at 200 m), he is spotted at neither.
TEST_F(SoldierSensing, ASoldierInTheForestIsNotSpottedWhereOneInTheOpenIs) {
  for (const float distance : {30.0f, 200.0f}) {
    Ref<ShownMan> open(new ShownMan());
    open->SetPosition(Vector3(800.0f, 0.0f, 100.0f + distance));
    EXPECT_TRUE(Look(*open, 0.0f)->isKnown) << distance;
  }
  Forest();
  for (const float distance : {30.0f, 200.0f}) {
    Ref<ShownMan> hidden(new ShownMan());
    hidden->SetPosition(Vector3(800.0f, 0.0f, 100.0f + distance));
    EXPECT_FALSE(Look(*hidden, 0.0f)->isKnown) << distance;
  }
}

// At night (darkness 0.9) one standing in the dark is made out a tenth as well as one under the
// lamps; by day both alike.
TEST_F(SoldierSensing, ASoldierInTheDarkIsMadeOutLessThanOneInTheLight) {
  LampsInTheEast lamps;
  const SoldierCacheSource* previous = SetSoldierCacheSource(&lamps);
  observer_->SetPosition(Vector3(1000.0f, 0.0f, 100.0f));
  Ref<ShownMan> dark(new ShownMan()), lit(new ShownMan());
  dark->SetPosition(Vector3(990.0f, 0.0f, 200.0f));
  lit->SetPosition(Vector3(1010.0f, 0.0f, 200.0f));
  const Ref<TargetNormal> seenDark = Look(*dark, 0.9f), seenLit = Look(*lit, 0.9f);
  ASSERT_TRUE(seenDark->isKnown);
  ASSERT_TRUE(seenLit->isKnown);
  EXPECT_NEAR(seenLit->accuracy, 3.0f, 1e-4f);
  EXPECT_NEAR(seenDark->accuracy, 0.3f, 1e-4f);
  EXPECT_NEAR(Look(*dark, 0.0f)->accuracy, Look(*lit, 0.0f)->accuracy, 1e-4f);
  SetSoldierCacheSource(previous);
}

}  // namespace
