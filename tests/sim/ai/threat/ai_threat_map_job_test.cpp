// The threat map as a job of a worker pool: the main thread queues events, hands them over,
// submits, reads the cells and cancels while a worker runs the updates. Also built under the
// thread sanitizer (tests/tsan).

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/threads/job_manager.hpp"
#include "sim/ai/threat/ai_threat_map.hpp"
#include "threat_map_fixture.hpp"

namespace {

using ai_test::SmallTerrain;
using ai_test::ThreatEnemies;
using ai_test::ThreatSquares;
using ai_test::ThreatType;

void WaitIdle(const AIMap& map) {
  while (map.IsBusy()) std::this_thread::yield();
}

bool AnyDirty(const AIMap& map) {
  for (int z = 0; z < map.Size(); z++) {
    for (int x = 0; x < map.Size(); x++) {
      if (map.IsDirty(x, z)) return true;
    }
  }
  return false;
}

TEST(ThreatMapJob, MainThreadHandsOverSubmitsCancelsAndReadsWhileAWorkerUpdates) {
  JobManager jobs;
  ASSERT_GT(jobs.CreateThreads(2), 0);
  SmallTerrain terrain(32, 10.0f);
  ThreatEnemies enemies;
  ThreatType* type = enemies.Type(60.0f, 1000.0f);
  AIMap map(&terrain, &jobs);
  ASSERT_EQ(map.WorkerCount(), 2);

  std::vector<AITargetInfo*> added;
  int reads = 0;
  for (int round = 0; round < 300; round++) {
    // Events are queued whatever the job does; only the hand-over waits for it to be idle.
    if (round % 3 != 2 || added.empty()) {
      AITargetInfo& e = enemies.Enemy(type, (round * 7) % 32, (round * 13) % 32, 10.0f);
      map.AddEvent(e, false);
      added.push_back(&e);
    } else {
      map.AddEvent(*added.front(), true);
      added.erase(added.begin());
    }
    reads += map.GetCell(round % 32, (round / 32) % 32) != 0 ? 1 : 0;
    if (!map.IsBusy()) {
      map.HandOver();
      map.ClearChanged();
      map.FreeFinished();
      map.SetViewDistance(round % 2 ? 40.0f : 1000.0f);
      map.Submit();
    }
  }
  // The rest leave; the job runs until nothing is left to do.
  for (AITargetInfo* e : added) map.AddEvent(*e, true);
  for (int run = 0; run < 100000; run++) {
    WaitIdle(map);
    map.HandOver();
    map.ClearChanged();
    map.FreeFinished();
    if (map.PendingCount() == 0 && !AnyDirty(map)) break;
    map.Submit();
  }
  EXPECT_EQ(map.ActiveCount(), 0);
  EXPECT_EQ(ThreatSquares(map), 0);

  // A cancel while the job is queued or running returns once it no longer runs.
  for (int i = 0; i < 50; i++) map.AddEvent(enemies.Enemy(type, i % 32, (i * 3) % 32, 10.0f), false);
  map.HandOver();
  map.Submit();
  map.Cancel();
  EXPECT_FALSE(map.IsBusy());
  EXPECT_EQ(map.PendingCount(), 0);
  EXPECT_EQ(map.ActiveCount(), 0);
  (void)reads;
  jobs.Stop();
}

}  // namespace
