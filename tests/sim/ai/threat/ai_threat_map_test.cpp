#include <gtest/gtest.h>

#include "core/threads/job_manager.hpp"
#include "sim/ai/threat/ai_threat_map.hpp"
#include "threat_map_fixture.hpp"

namespace {

using ai_test::DrainMap;
using ai_test::SmallTerrain;
using ai_test::ThreatEnemies;
using ai_test::ThreatSquares;
using ai_test::ThreatType;

int Byte0(const AIMap& map, int x, int z) { return map.GetCell(x, z) & 0xFF; }

// A 16 x 16 map of 10 m squares, driven on the test's thread (a pool without workers).
class ThreatMap : public ::testing::Test {
protected:
  ThreatMap() : terrain(16, 10.0f), map(&terrain, &noWorkers) {}

  void Add(AITargetInfo& info) {
    map.AddEvent(info, false);
    map.HandOver();
    map.ProcessAllEvents();
  }
  void Remove(AITargetInfo& info) {
    map.AddEvent(info, true);
    map.HandOver();
    map.ProcessAllEvents();
  }

  SmallTerrain terrain;
  JobManager noWorkers;
  AIMap map;
  ThreatEnemies enemies;
};

TEST_F(ThreatMap, AddAndItsRemoveCancelInTheHandOver) {
  ThreatType* type = enemies.Type(200.0f, 1000.0f);
  AITargetInfo& e = enemies.Enemy(type, 4, 4, 10.0f);
  map.AddEvent(e, false);
  map.AddEvent(e, true);
  map.HandOver();
  EXPECT_EQ(map.PendingCount(), 0);
  EXPECT_EQ(map.FinishedCount(), 2);
  EXPECT_EQ(DrainMap(map), 0);  // nothing was marked
  // A remove of another type does not cancel the add.
  ThreatType* other = enemies.Type(200.0f, 1000.0f);
  AITargetInfo& f = enemies.Enemy(type, 6, 6, 10.0f);
  map.AddEvent(f, false);
  AITargetInfo stranger = f;
  stranger.type = other;
  map.AddEvent(stranger, true);
  map.HandOver();
  EXPECT_EQ(map.PendingCount(), 2);
}

TEST_F(ThreatMap, RemoveMarksTheAddsSquaresWhateverTheViewDistanceBecame) {
  struct Case {
    const char* what;
    float atAdd, atRemove;
  };
  const Case cases[] = {{"same view distance", 1000.0f, 1000.0f},
                        {"view distance shrank", 1000.0f, 30.0f},
                        {"view distance grew", 30.0f, 1000.0f}};
  for (const Case& c : cases) {
    map.Reset();
    ThreatType* type = enemies.Type(2000.0f, 1000.0f);
    AITargetInfo& e = enemies.Enemy(type, 8, 8, 10.0f);
    map.SetViewDistance(c.atAdd);
    Add(e);
    DrainMap(map);
    const int threatened = ThreatSquares(map);
    EXPECT_GT(threatened, 0) << c.what;
    map.SetViewDistance(c.atRemove);
    Remove(e);
    DrainMap(map);
    EXPECT_EQ(ThreatSquares(map), 0) << c.what;
    EXPECT_EQ(map.ActiveCount(), 0) << c.what;
  }
}

TEST_F(ThreatMap, WeightFromDistanceAndVisibility) {
  struct Case {
    float visibility;
    int x;
    int byte0;
  };
  // Value 1000 x weight x 0.02: 20 at full weight. The enemy stands in square (0, 0) of 10 m.
  const Case cases[] = {
      {0.75f, 1, 20},  // 100 m²
      {0.75f, 2, 20},  // 400 m²: still full weight
      {0.75f, 5, 18},  // 2500 m²: 1 - 0.25 x 2100 / 6000 = 0.9125
      {0.75f, 8, 15},  // 6400 m²: the visibility
      {0.75f, 9, 15},  // beyond: the visibility
      {1.0f, 9, 20},
      {0.5f, 1, 0},    // not above 0.5: no threat at any distance
      {0.51f, 9, 10},
  };
  for (const Case& c : cases) {
    map.Reset();
    terrain.visibility = c.visibility;
    ThreatType* type = enemies.Type(500.0f, 1000.0f);
    Add(enemies.Enemy(type, 0, 0, 10.0f));
    DrainMap(map);
    EXPECT_EQ(Byte0(map, c.x, 0), c.byte0) << c.visibility << " " << c.x;
  }
}

TEST_F(ThreatMap, ForestKeepsPartOfTheThreat) {
  struct Case {
    int density, byte0;
  };
  const Case cases[] = {{0, 20}, {1, 14}, {2, 8}, {3, 2}};
  for (const Case& c : cases) {
    map.Reset();
    terrain.geography = [&c](int, int) { return c.density << 7 | 0x10; };
    ThreatType* type = enemies.Type(500.0f, 1000.0f);
    Add(enemies.Enemy(type, 3, 3, 10.0f));
    DrainMap(map);
    EXPECT_EQ(Byte0(map, 4, 3), c.byte0) << c.density;
  }
}

TEST_F(ThreatMap, ComponentsSaturateAndChangesAreMeasured) {
  ThreatType* type = enemies.Type(500.0f, 1e9f);
  Add(enemies.Enemy(type, 3, 3, 10.0f));
  map.RecomputeSquare(5, 3);
  EXPECT_EQ(map.GetCell(5, 3), 0xFFFFFF);
  ASSERT_EQ(map.Changed().Size(), 1);
  EXPECT_EQ(map.Changed()[0].x, 5);
  EXPECT_EQ(map.Changed()[0].z, 3);
  EXPECT_FLOAT_EQ(map.Changed()[0].amount, 38250.0f);
  // Recomputing to the same value reports no change.
  map.ClearChanged();
  map.RecomputeSquare(5, 3);
  EXPECT_EQ(map.Changed().Size(), 0);
}

// Every square within an enemy's reach of 45 m (10 m squares: dx² + dz² <= 20) is threatened,
// in every row as in the enemy's own, and none beyond; an enemy added while a row is being
// recomputed counts for that row's next square.
TEST_F(ThreatMap, ThreatCoversTheReachInEveryRow) {
  map.SetViewDistance(1000.0f);
  ThreatType* type = enemies.Type(45.0f, 1000.0f);
  Add(enemies.Enemy(type, 8, 8, 10.0f));
  DrainMap(map);
  const auto within = [](int x, int z, int ex, int ez) { return (x - ex) * (x - ex) + (z - ez) * (z - ez) <= 20; };
  for (int z = 0; z < map.Size(); z++) {
    for (int x = 0; x < map.Size(); x++) {
      EXPECT_EQ(Byte0(map, x, z) != 0, within(x, z, 8, 8)) << x << " " << z;
    }
  }
  map.RecomputeSquare(2, 12);
  EXPECT_EQ(Byte0(map, 2, 12), 0);
  Add(enemies.Enemy(type, 3, 14, 10.0f));
  map.RecomputeSquare(3, 12);
  EXPECT_EQ(Byte0(map, 3, 12), 20);
  DrainMap(map);
  for (int z = 0; z < map.Size(); z++) {
    for (int x = 0; x < map.Size(); x++) {
      EXPECT_EQ(Byte0(map, x, z) != 0, within(x, z, 8, 8) || within(x, z, 3, 14)) << x << " " << z;
    }
  }
}

TEST_F(ThreatMap, WeaponlessAndFastEnemiesThreatenNothing) {
  ThreatType* unarmed = enemies.Type(0.0f, 1000.0f);
  ThreatType* fast = enemies.Type(500.0f, 1000.0f);
  fast->maxSpeed = 151.0f;
  Add(enemies.Enemy(unarmed, 3, 3, 10.0f));
  EXPECT_EQ(DrainMap(map), 0);
  Add(enemies.Enemy(fast, 3, 3, 10.0f));
  DrainMap(map);
  EXPECT_EQ(ThreatSquares(map), 0);
}

// The limits of one run, on a 64 x 64 map.
TEST(ThreatMapRun, DoesAtMostEightEventsHundredSquaresAndSixteenRows) {
  SmallTerrain terrain(64, 10.0f);
  JobManager noWorkers;
  ThreatEnemies enemies;
  {
    AIMap map(&terrain, &noWorkers);
    map.Update(false);
    EXPECT_EQ(map.LastExamined(), 64 * 64);  // nothing dirty: every square once, none recomputed
    EXPECT_EQ(map.LastRecomputed(), 0);
  }
  {
    AIMap map(&terrain, &noWorkers);
    ThreatType* type = enemies.Type(300.0f, 1000.0f);
    for (int i = 0; i < 10; i++) map.AddEvent(enemies.Enemy(type, 30, 30, 10.0f), false);
    map.HandOver();
    map.Update(false);
    EXPECT_EQ(map.PendingCount(), 2);
    EXPECT_EQ(map.ActiveCount(), 8);
    EXPECT_EQ(map.LastRecomputed(), 100);
    // The next run goes on from the cursor and leaves nothing dirty in the end.
    EXPECT_GT(DrainMap(map), 0);
    EXPECT_EQ(map.ActiveCount(), 10);
  }
  {
    AIMap map(&terrain, &noWorkers);
    // Reach 4 m marks a cross of 5 squares: the rows next to each of 20 enemies 3 rows apart
    // (rows 1 to 60).
    ThreatType* type = enemies.Type(4.0f, 1000.0f);
    for (int i = 0; i < 20; i++) map.AddEvent(enemies.Enemy(type, 10, 3 * i + 2, 10.0f), false);
    map.HandOver();
    map.ProcessAllEvents();
    map.Update(false);
    EXPECT_EQ(map.LastRows(), 16);
    EXPECT_LT(map.LastRecomputed(), 100);
    EXPECT_EQ(map.RowCursor(), 17);  // rows 1 to 16 done
    EXPECT_FALSE(map.IsDirty(10, 16));
    EXPECT_TRUE(map.IsDirty(10, 17));
  }
}

}  // namespace
