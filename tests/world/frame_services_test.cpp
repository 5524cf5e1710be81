/*
 * Checks how the world picks its eye accommodation from a script aperture, an engine measurement
 * or the scene's light, and how entities in a list change the wind at a point.
 */
#include <gtest/gtest.h>

#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

class MeasuringEngine : public EngineDummy {
public:
  float MeasuredEyeAdaptation() const override { return measured; }
  void ResetFrameTimer() override { resets++; }
  float measured = -1.0f;
  int resets = 0;
};

TEST(WorldFrameServices, EyeAccommodationComesFromApertureEngineOrLight) {
  test_support::RecordingFrameFunctions log;
  MeasuringEngine engine;
  // The clock and the random seed are global, so they are saved here and put back after the inner
  // scope has destroyed the world.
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
        {-1.0f, -1.0f, 1.0f, false},   // no measurement: the scene's light
    };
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

class Downwash : public TestEntity {
public:
  // Adds to the wind passed in rather than replacing it, so several sources accumulate; beyond 10
  // m it leaves the wind untouched and returns false.
  bool AffectWind(const Vector3& position, Vector3& wind) const override {
    if (position.Distance(Position()) > 10.0f) return false;
    wind = wind + Vector3(0.0f, -5.0f, 0.0f);
    return true;
  }
};

TEST_F(WorldTest, WindSourcesChangeTheLandscapeWindInListOrder) {
  Ref<Downwash> near(new Downwash()), far(new Downwash());
  far->SetPosition(Vector3(100.0f, 0.0f, 0.0f));
  // near is listed twice and counts twice: at x = 1 it adds -5 two times, giving -10, while far is
  // 99 m away and adds nothing. At x = 50 both are 50 m away, so y stays 0.
  const Entity* sources[] = {near.GetRef(), far.GetRef(), near.GetRef()};
  const Vector3 wind = world_->GetWind(Vector3(1.0f, 0.0f, 0.0f), sources, 3);
  EXPECT_FLOAT_EQ(wind.y, -10.0f);
  EXPECT_FLOAT_EQ(world_->GetWind(Vector3(50.0f, 0.0f, 0.0f), sources, 3).y, 0.0f);
}

}  // namespace
}  // namespace world_test
