#include <gtest/gtest.h>

#include <cmath>

#include "core/math/random_generator.hpp"
#include "environment_fixture.hpp"
#include "../../script/script_test_support.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "world/environment/world_environment_script.hpp"

namespace {

using environment_test::EnvironmentTest;

class SelectBestPlacesTest : public EnvironmentTest {
protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    // Trees grow to the east (x), meadows to the north (z).
    land_->env = [](float x, float z, int type) {
      if (type == 1) return x / 1000.0f;
      if (type == 2) return z / 1000.0f;
      return 0.0f;
    };
  }
};

TEST_F(SelectBestPlacesTest, SamplesTheDiscAndSortsByValueLargestFirst) {
  GRandGen.SetSeed(77);
  AutoArray<World::BestPlace> places;
  const Vector3 c(500, 20, 500);
  ASSERT_TRUE(world_->SelectBestPlaces(places, c, 50, "trees - meadow", 10));
  // (2R/p)^2 = 100 draws, of which those inside the circle stay (about pi/4 of them).
  EXPECT_GT(places.Size(), 60);
  EXPECT_LE(places.Size(), 100);
  for (int i = 0; i < places.Size(); i++) {
    const World::BestPlace& p = places[i];
    EXPECT_LT((p.x - c.x) * (p.x - c.x) + (p.z - c.z) * (p.z - c.z), 2500.0f);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_NEAR(p.value, (p.x - p.z) / 1000.0f, 1e-5f);
    if (i > 0) {
      EXPECT_GE(places[i - 1].value, p.value);
    }
  }
  // The same seed draws the same places.
  AutoArray<World::BestPlace> again;
  GRandGen.SetSeed(77);
  ASSERT_TRUE(world_->SelectBestPlaces(again, c, 50, "trees - meadow", 10));
  ASSERT_EQ(again.Size(), places.Size());
  EXPECT_EQ(again[0].x, places[0].x);
}

TEST_F(SelectBestPlacesTest, RefusesBadArgumentsAndMayDrawNothing) {
  AutoArray<World::BestPlace> places;
  EXPECT_FALSE(world_->SelectBestPlaces(places, Vector3(), 0, "trees", 1));
  EXPECT_FALSE(world_->SelectBestPlaces(places, Vector3(), 10, "trees", 0));
  EXPECT_FALSE(world_->SelectBestPlaces(places, Vector3(), 10, "trees", std::nanf("")));
  EXPECT_FALSE(world_->SelectBestPlaces(places, Vector3(), 10, "trees +", 1));
  EXPECT_TRUE(log_.AnyContains("Bad expression in selectBestPlaces"));
  // Precision above twice the radius: (2R/p)^2 = 0.16 rounds to no draw at all.
  EXPECT_TRUE(world_->SelectBestPlaces(places, Vector3(), 10, "trees", 50));
  EXPECT_EQ(places.Size(), 0);
}

TEST_F(SelectBestPlacesTest, HugeSampleCountsAreCapped) {
  AutoArray<World::BestPlace> places;
  ASSERT_TRUE(world_->SelectBestPlaces(places, Vector3(), 1e9f, "1", 1e-3f));
  EXPECT_LE(places.Size(), kMaxBestPlaceSamples);
  EXPECT_TRUE(log_.AnyContains("selectBestPlaces:"));
}

TEST_F(SelectBestPlacesTest, ScriptCommandReturnsPositionValuePairs) {
  GameState& state = GGameState();
  GameVarSpace vars;
  Ref<GameDataNamespace> ns(new GameDataNamespace(nullptr, "", false));
  state.BeginContext(&vars);
  auto run = [&](const char* text) {
    state.SetError(EvalOK);
    return state.EvaluateMultiple(text, EvalOptions(), ns.GetRef());
  };
  GRandGen.SetSeed(3);
  const GameValue v = run("selectBestPlaces [[500, 500], 50, \"trees\", 10, 3]");
  EXPECT_EQ(state.GetErrorCode(), EvalOK);
  const GameArrayType& a = v.GetArrayConst();
  ASSERT_EQ(a.Size(), 3);
  float previous = 2.0f;
  for (int i = 0; i < 3; i++) {
    const GameArrayType& pair = a[i].GetArrayConst();
    ASSERT_EQ(pair.Size(), 2);
    const GameArrayType& xz = pair[0].GetArrayConst();
    ASSERT_EQ(xz.Size(), 2);
    EXPECT_NEAR(pair[1].GetScalar(), xz[0].GetScalar() / 1000.0f, 1e-5f);
    EXPECT_LE(pair[1].GetScalar(), previous);
    previous = pair[1].GetScalar();
  }
  // A count of 0 and a refused call both give an empty array.
  EXPECT_EQ(run("selectBestPlaces [[500, 500], 50, \"trees\", 10, 0]").GetArrayConst().Size(), 0);
  EXPECT_EQ(run("selectBestPlaces [[500, 500], -1, \"trees\", 10, 5]").GetArrayConst().Size(), 0);
  // A wrong argument count is a script error.
  run("selectBestPlaces [[500, 500], 50]");
  EXPECT_NE(state.GetErrorCode(), EvalOK);
  state.SetError(EvalOK);
  state.EndContext();
  vars.Clear();
}

TEST_F(SelectBestPlacesTest, EnvironmentVariablesMeasureTheLandscape) {
  land_->rain = 0.25f;
  land_->forest = 0.75f;
  AutoArray<int32_t> all;
  for (int i = 0; i < kEnvVariableCount; i++) all.Add(i);
  float values[kEnvVariableCount];
  for (float& v : values) v = -1.0f;
  MeasureEnvVariables(all, Vector3(300, 0, 600), values);
  EXPECT_EQ(values[0], 0.25f);              // Rain
  EXPECT_EQ(values[1], 0.0f);               // Night: the scene has no lights
  EXPECT_FLOAT_EQ(values[2], 0.6f);         // Meadow
  EXPECT_FLOAT_EQ(values[3], 0.3f);         // Trees
  EXPECT_EQ(values[4], 0.0f);               // Hills: the flat landscape lies below 160 m
  EXPECT_EQ(values[6], 0.0f);               // Windy: calm
  EXPECT_EQ(values[7], 0.75f);              // Forest
  EXPECT_EQ(values[9], 0.0f);               // Sea
  // Only the listed inputs are measured; others keep their values.
  float some[kEnvVariableCount];
  for (float& v : some) v = -1.0f;
  AutoArray<int32_t> one;
  one.Add(7);
  one.Add(42);  // out of range: skipped
  MeasureEnvVariables(one, Vector3(), some);
  EXPECT_EQ(some[7], 0.75f);
  EXPECT_EQ(some[0], -1.0f);
}

}  // namespace
