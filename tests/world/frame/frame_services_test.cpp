#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "tests/world/world_fixture.hpp"
#include "render/sun_moon_light.hpp"
#include "world/frame/loading_stage_timer.hpp"

namespace world_test {
namespace {

class MeasuringEngine : public EngineDummy {
public:
  float GetMeasuredEyeAccommodation() const override { return measured; }
  void ResetEyeAccommodation() override {
    measured = -1.0f;
    adaptationResets++;
  }
  void OnWorldTimeReset() override { resets++; }
  float measured = -1.0f;
  int resets = 0;
  int adaptationResets = 0;
};

// An engine that draws: what its 3-D part is drawn with is kept when the part closes, as the
// renderer's post-processing reads it then (the interface later sets its own vision state).
class DrawingMeasuringEngine : public MeasuringEngine {
public:
  bool HasNoDevice() const override { return false; }
  void FinishDraw3D(float frameTime) override {
    drawnAccommodation = GetEyeAccommodation();
    drawnFlag = GetVisionFlag();
    drawnAccomGreen = GetAccomColor().g;
    draws++;
  }
  float drawnAccommodation = 0.0f, drawnAccomGreen = 0.0f;
  uint8_t drawnFlag = 255;
  int draws = 0;
};

TEST(WorldFrameServices, EyeAccommodationComesFromApertureEngineOrLight) {
  test_support::RecordingFrameFunctions log;
  MeasuringEngine engine;
  const Clock clock = GClock;
  const uint32_t seed = GRandGen.GetSeed();
  {
    World world(&engine, false);
    struct Case {
      float aperture, measured, expected;
      bool reset;
    } cases[] = {
        {2.5f, 0.5f, 2.5f, true},      // the script aperture wins
        {-1.0f, 0.5f, 0.5f, false},    // the engine's measurement
        {-1.0f, 9.0f, 4.0f, false},    // limited above
        {0.0f, 0.0001f, 0.0003f, false},  // limited below; aperture 0 is automatic
        {-1.0f, -1.0f, -1.0f, false},  // no measurement: the scene's light (filled in below)
    };
    const float fromLight = EyeAccommodationFromLight(world.GetScene());
    EXPECT_NE(fromLight, 1.0f) << "the scene's light gives an accommodation of its own";
    cases[4].expected = fromLight;
    for (const Case& c : cases) {
      world.SetAperture(c.aperture);
      engine.measured = c.measured;
      EXPECT_FLOAT_EQ(world.UpdateEyeAccommodation(), c.expected) << c.aperture << " " << c.measured;
      EXPECT_FLOAT_EQ(world.GetEyeAccommodation(), c.expected);
      EXPECT_EQ(world.EyeAdaptationReset(), c.reset);
    }
    world.ResetFrameTiming();
    EXPECT_EQ(engine.resets, 1);
  }
  GClock = clock;
  GRandGen.SetSeed(seed);
}

// The accommodation loop over frames: each drawn frame the world takes the engine's measurement
// (or the scene's light while there is none, or the script's aperture) and hands it back to the
// engine with the vision state, which the engine's accommodated colour follows.
TEST(WorldFrameServices, EachDrawnFrameHandsTheEngineTheAccommodationItMeasured) {
  test_support::RecordingFrameFunctions log;
  DrawingMeasuringEngine engine;
  const Clock clock = GClock;
  const uint32_t seed = GRandGen.GetSeed();
  {
    // The viewer's world always shows its scene.
    World world(&engine, true);
    ASSERT_TRUE(world.SceneVisible());
    const float fromLight = EyeAccommodationFromLight(world.GetScene());
    struct Step {
      float measured, aperture;
      bool skipTime;
      float expected;
      uint8_t flag;
    } steps[] = {
        {-1.0f, -1.0f, false, fromLight, 0},  // nothing measured yet: the scene's light
        {0.5f, -1.0f, false, 0.5f, 0},        // the engine's measurement comes back
        {9.0f, -1.0f, false, 4.0f, 0},        // limited
        {0.5f, 2.5f, false, 2.5f, 1},         // the script's aperture, flagged as custom
        {0.7f, -1.0f, true, fromLight, 0},    // a jump of the clock forgets the measurement
    };
    for (const Step& step : steps) {
      engine.measured = step.measured;
      world.SetAperture(step.aperture);
      if (step.skipTime) world.OnTimeSkipped(3600.0f);
      bool draw = true, ui = true;
      world.Simulate(0.05f, draw, ui);
      // The sun moves on a little between the frames.
      EXPECT_NEAR(world.GetEyeAccommodation(), step.expected, 1e-4) << step.measured << " " << step.aperture;
      EXPECT_NEAR(engine.drawnAccommodation, step.expected, 1e-4);
      EXPECT_EQ(engine.drawnFlag, step.flag);
      EXPECT_NEAR(engine.drawnAccomGreen, step.expected * engine.GetBrightnessFactor(), 1e-4);
    }
    EXPECT_EQ(engine.draws, 5);
    EXPECT_EQ(engine.adaptationResets, 1);
  }
  GClock = clock;
  GRandGen.SetSeed(seed);
}

class Downwash : public TestEntity {
public:
  bool AffectWind(const Vector3& position, Vector3& wind) const override {
    if (position.Distance(Position()) > 10.0f) return false;
    wind = wind + Vector3(0.0f, -5.0f, 0.0f);
    return true;
  }
};

TEST_F(WorldTest, WindSourcesChangeTheLandscapeWindInListOrder) {
  Ref<Downwash> near(new Downwash()), far(new Downwash());
  far->SetPosition(Vector3(100.0f, 0.0f, 0.0f));
  const Entity* sources[] = {near.GetRef(), far.GetRef(), near.GetRef()};
  const Vector3 wind = world_->GetWind(Vector3(1.0f, 0.0f, 0.0f), sources, 3);
  EXPECT_FLOAT_EQ(wind.y, -10.0f);
  EXPECT_FLOAT_EQ(world_->GetWind(Vector3(50.0f, 0.0f, 0.0f), sources, 3).y, 0.0f);
}

// An AI entity with chosen importance ratings.
class RatedEntity : public Entity {
public:
  RatedEntity(EntityType* type, float r0, float r1, float r2) : Entity(type), ratings_{r0, r1, r2} {}
  float GetImportanceRating(int which) const override { return which >= 0 && which < 3 ? ratings_[which] : 0.0f; }

private:
  float ratings_[3];
};

TEST_F(WorldTest, ImportanceScoreWeighsKindRatingsAndTheScriptName) {
  Ref<EntityType> tank(new EntityType("TankTest")), soldier(new EntityType("SoldierTest"));
  tank->SetAIType(true);
  soldier->SetAIType(true);
  Ref<EntityType> heavyTank(new EntityType("HeavyTankTest", tank));
  heavyTank->SetAIType(true);
  world_->SetImportanceType(tank);
  struct Case {
    EntityType* type;
    float r0, r1, r2;
    const char* name;
    float score;
  } cases[] = {
      {soldier, 0, 0, 0, "", 4},                 // the base
      {soldier, 1, 2, 3, "", 4 + 5 + 2 + 3},      // 5 x first, second, third
      {heavyTank, 0, 0, 0, "", 6},              // of the preloaded kind
      {soldier, 0, 0, 0, "leader", 4 + 5},      // a name counts 5 ...
      {soldier, 0, 0, 7, "leader", 4 + 7},      // ... unless the third rating is larger
      {soldier, 0, 0, 2, "leader", 4 + 5},
  };
  for (const Case& c : cases) {
    Ref<RatedEntity> e(new RatedEntity(c.type, c.r0, c.r1, c.r2));
    e->SetVarName(c.name);
    EXPECT_FLOAT_EQ(world_->GetEntityImportance(e), c.score) << c.type->GetName().CStr() << " " << c.name;
  }
  // Objects that are no AI entities score 2.
  Ref<RatedEntity> plain(new RatedEntity(new EntityType("CrateTest"), 9, 9, 9));
  EXPECT_FLOAT_EQ(world_->GetEntityImportance(plain), 2.0f);
  EXPECT_FLOAT_EQ(world_->GetEntityImportance(nullptr), 2.0f);
}

TEST(LoadingStageTimers, DisplayWindowAndStageReports) {
  const DisplayTimer timer(1000u, 2.5f, true);
  EXPECT_EQ(timer.startTick, 1000u);
  EXPECT_EQ(timer.endTick, 3500u);
  EXPECT_EQ(timer.value1, 0);
  EXPECT_EQ(timer.value2, 0);
  EXPECT_TRUE(timer.flag);
  EXPECT_EQ(DisplayTimer(0xFFFFFF00u, 1.0f, false).endTick, 0xFFFFFF00u + 1000u);  // wraps
  EXPECT_EQ(DisplayTimer(500u, -1.0f, false).endTick, 500u);
  EXPECT_EQ(DisplayTimer(500u, std::nanf(""), false).endTick, 500u);

  LoadingStageTimer stages(0xFFFFFC18u);  // 1 s before the tick count wraps
  std::vector<std::pair<int, float>> reports;
  auto record = [&](int stage, float seconds) { reports.emplace_back(stage, seconds); };
  EXPECT_TRUE(stages.Report(3, 500u, record));
  stages.SetDisplay(3);
  EXPECT_FALSE(stages.Report(3, 600u, record));  // its display is set
  EXPECT_FALSE(stages.Report(8, 600u, record));  // no such stage
  EXPECT_FALSE(stages.Report(-1, 600u, record));
  EXPECT_TRUE(stages.Report(7, 0xFFFFFC18u, record));
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].first, 3);
  EXPECT_FLOAT_EQ(reports[0].second, 1.5f);
  EXPECT_EQ(reports[1].first, 7);
  EXPECT_FLOAT_EQ(reports[1].second, 0.0f);
}

}  // namespace
}  // namespace world_test
