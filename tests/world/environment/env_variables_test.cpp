// The ten environment values measured on a small terrain grid: the cell fields blended around a
// point, cells beyond the grid's edge, heights, weather and dead bodies nearby.

#include "world/environment/env_variables.hpp"

#include <gtest/gtest.h>

#include "../world_fixture.hpp"
#include "sim/soldier/person.hpp"

namespace {

enum Var { kRain, kNight, kMeadow, kTrees, kHills, kHouses, kWindy, kForest, kDeadBody, kSea };

// A 4 x 4 grid of 50 m cells:
// - cell (0, 0): every environment level 3, forest;
// - cell (2, 2): trees 3, forest; cell (3, 3): meadow 1, houses 2;
// - heights 100, 280 and 500 at the grid points (1, 3), (2, 3) and (3, 3).
class EnvVariablesTest : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    landscape_->InitTerrainGrid(4, 50.0f);
    landscape_->SetEnvironment(0, 0, 0xFF);
    landscape_->SetGeography(0, 0, 8 | 0x63);
    landscape_->SetEnvironment(2, 2, 3 << 2);
    landscape_->SetGeography(2, 2, 8);
    landscape_->SetEnvironment(3, 3, (1 << 4) | (2 << 6));
    landscape_->SetHeight(1, 3, 100.0f);
    landscape_->SetHeight(2, 3, 280.0f);
    landscape_->SetHeight(3, 3, 500.0f);
  }
  static float Measure(int var, float x, float z) { return EnvVariableFunctions[var](Vector3(x, 0.0f, z)); }
};

TEST_F(EnvVariablesTest, GridValuesAtChosenPositions) {
  struct Case {
    const char* where;
    float x, z;
    int var;
    float expected;
  };
  const Case cases[] = {
      // Centre of cell (0, 0): that cell alone.
      {"centre 0,0", 25, 25, kSea, 1.0f},
      {"centre 0,0", 25, 25, kTrees, 1.0f},
      {"centre 0,0", 25, 25, kMeadow, 1.0f},
      {"centre 0,0", 25, 25, kHouses, 1.0f},
      {"centre 0,0", 25, 25, kForest, 1.0f},
      // Half-way to the empty cell (1, 0), and the corner shared with three empty cells.
      {"edge 0,0 | 1,0", 50, 25, kSea, 0.5f},
      {"corner of 0,0", 50, 50, kTrees, 0.25f},
      {"corner of 0,0", 50, 50, kForest, 0.25f},
      // Trees level 3 at a cell's centre read 1; levels read level / 3.
      {"centre 2,2", 125, 125, kTrees, 1.0f},
      {"centre 2,2", 125, 125, kSea, 0.0f},
      {"centre 3,3", 175, 175, kMeadow, 1.0f / 3.0f},
      {"centre 3,3", 175, 175, kHouses, 2.0f / 3.0f},
      // Beyond the grid the nearest edge cell counts with its sea and meadow levels only, and
      // without the forest flag.
      {"off grid -x-z", -100, -100, kSea, 1.0f},
      {"off grid -x-z", -100, -100, kMeadow, 1.0f},
      {"off grid -x-z", -100, -100, kTrees, 0.0f},
      {"off grid -x-z", -100, -100, kHouses, 0.0f},
      {"off grid -x-z", -100, -100, kForest, 0.0f},
      {"off grid +x+z", 900, 900, kMeadow, 1.0f / 3.0f},
      {"off grid +x+z", 900, 900, kHouses, 0.0f},
      // Hills from the terrain height: below 160 m 0, above 400 m 1, linear between.
      {"height 100", 50, 150, kHills, 0.0f},
      {"height 280", 100, 150, kHills, 0.5f},
      {"height 500", 150, 150, kHills, 1.0f},
      {"off grid beyond 500", 400, 400, kHills, 1.0f},
      {"flat", 25, 25, kHills, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(Measure(c.var, c.x, c.z), c.expected, 1e-5f) << c.where << " " << EnvVariableNames[c.var];
  }
}

TEST_F(EnvVariablesTest, WeatherValues) {
  EXPECT_EQ(Measure(kRain, 0, 0), 0.0f);
  // Rain needs an overcast above 0.6; a change over no time is reached within one step.
  landscape_->SetOvercast(1.0f, 1);
  landscape_->SetRain(0.3f, 0.0f);
  landscape_->SimulateWeather(0.01f);
  EXPECT_FLOAT_EQ(Measure(kRain, 500, 500), 0.3f);  // the position is not used

  const struct {
    Vector3 wind;
    float windy;
  } winds[] = {{{0, 0, 0}, 0.0f}, {{6, 0, 8}, 0.5f}, {{0, 20, 0}, 1.0f}, {{30, 0, 0}, 1.0f}};
  for (const auto& w : winds) {
    // A forced wind; the smooth wind the measurement reads has reached it after a long step.
    landscape_->SetWind(w.wind);
    landscape_->SimulateWeather(100.0f);
    EXPECT_NEAR(Measure(kWindy, 0, 0), w.windy, 2e-3f) << w.wind.x << "," << w.wind.y << "," << w.wind.z;
  }
  landscape_->SetWind(Vector3());
}

TEST_F(EnvVariablesTest, DeadBodyNearby) {
  struct Case {
    const char* what;
    int lifeState;  // -1: no unit
    float distance;
    float expected;
  };
  const Case cases[] = {
      {"dead 4 m", AIBrain::kLifeDead, 4.0f, 0.6f},
      {"no unit 5 m", -1, 5.0f, 0.5f},
      {"respawning 2 m", 2, 2.0f, 0.8f},
      {"unconscious 4 m", AIBrain::kLifeUnconscious, 4.0f, 0.0f},
      {"asleep 1 m", AIBrain::kLifeAsleep, 1.0f, 0.0f},
      {"alive 1 m", AIBrain::kLifeAlive, 1.0f, 0.0f},
      {"dead 11 m", AIBrain::kLifeDead, 11.0f, 0.0f},
  };
  for (const Case& c : cases) {
    Ref<Person> person(new Person());
    Ref<AIBrain> brain(new AIBrain(person.GetRef()));
    if (c.lifeState >= 0) {
      brain->SetLifeState(c.lifeState);
      person->SetBrain(brain.GetRef());
    }
    // Placed 3 m up: the distance that counts is the horizontal one.
    person->SetPosition(Vector3(100.0f + c.distance, 3.0f, 100.0f));
    landscape_->RegisterEntity(person.GetRef());
    EXPECT_NEAR(Measure(kDeadBody, 100, 100), c.expected, 1e-5f) << c.what;
    landscape_->UnregisterEntity(person.GetRef());
  }
  // A plain entity is no body; the nearest body counts.
  Ref<world_test::TestEntity> thing = Make();
  thing->SetPosition(Vector3(100, 0, 100));
  Ref<Person> far(new Person()), near(new Person());
  far->SetPosition(Vector3(108, 0, 100));
  near->SetPosition(Vector3(97, 0, 100));
  for (Entity* e : {static_cast<Entity*>(thing.GetRef()), static_cast<Entity*>(far.GetRef()),
                    static_cast<Entity*>(near.GetRef())}) {
    landscape_->RegisterEntity(e);
  }
  EXPECT_NEAR(Measure(kDeadBody, 100, 100), 0.7f, 1e-5f);
  near.Free();  // a destroyed body drops out of the search
  EXPECT_NEAR(Measure(kDeadBody, 100, 100), 0.2f, 1e-5f);
}

TEST_F(EnvVariablesTest, UnknownEnvironmentTypeReadsZero) {
  test_support::RecordingFrameFunctions log;
  EXPECT_EQ(landscape_->GetEnvironmentValue(25, 25, 4), 0.0f);
  EXPECT_EQ(landscape_->GetEnvironmentValue(25, 25, -1), 0.0f);
  EXPECT_EQ(log.Reports(), (std::vector<std::string>{"Bad EnvType", "Bad EnvType"}));
}

}  // namespace
