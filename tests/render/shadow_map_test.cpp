// The landscape shadow map: a new rectangle is covered at once (old cells copied, new ones
// sampled, subsampled with a bilinear fill when there are many), then refined by its job at
// most 200 cells a step; a cancelled step resumes where it stopped. Also built for the thread
// sanitizer: the main thread reads values while the job writes them.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "core/threads/job_manager.hpp"
#include "render/shadow_map.hpp"
#include "terrain/landscape.hpp"

namespace {

constexpr float kCell = 10.0f;

// 64 x 64 cells of 10 m with a 60 m wall along x = 300 m. Heights read on a job thread can be
// held at the n-th read until the job is asked to stop.
class WallLandscape : public Landscape {
public:
  WallLandscape() : Landscape(nullptr, nullptr), main_(std::this_thread::get_id()) {
    Init(64, 64, 64, 64, kCell);
    InitTerrainGrid(64, kCell);
    for (int z = 0; z < 65; z++) {
      for (int x = 28; x <= 32; x++) SetHeight(x, z, 60.0f);
    }
  }
  float SurfaceY(float x, float z, float* dX, float* dZ) const override {
    if (std::this_thread::get_id() != main_) {
      const int n = ++jobReads_;
      const Job* gated = gateJob_.load();
      if (gated && n == gateAt_) {
        reached_ = true;
        while (!gated->IsRequested()) std::this_thread::yield();
      }
    }
    return Landscape::SurfaceY(x, z, dX, dZ);
  }
  // Holds the job's `at`-th height read from now on.
  void Gate(const Job* job, int at) {
    jobReads_ = 0;
    gateAt_ = at;
    reached_ = false;
    gateJob_ = job;
  }
  void Ungate() { gateJob_ = nullptr; }
  bool Reached() const { return reached_; }

private:
  std::thread::id main_;
  mutable std::atomic<int> jobReads_{0};
  std::atomic<int> gateAt_{0};
  mutable std::atomic<bool> reached_{false};
  std::atomic<const Job*> gateJob_{nullptr};
};

// A low sun in the east (the light travels toward -x): the cells west of the wall (x < 28)
// lie in its shadow.
LandscapeShadowMap::Frame FrameFor(const Landscape& land, const Vector3& camera) {
  LandscapeShadowMap::Frame frame;
  frame.landscape = &land;
  frame.camera = camera;
  frame.fogEnd = 100.0f;
  frame.sunDirection = Vector3(-0.9f, -0.3f, 0.0f).Normalized();
  frame.drawDistance = 400.0f;
  frame.segmentCells = 8;
  return frame;
}

// Waits (without a clock) until the job is neither queued nor running, reading values on the
// way as the drawing jobs would.
void WaitIdle(const LandscapeShadowMap& map) {
  float sink = 0.0f;
  for (;;) {
    const int state = map.GetState();
    if (state != Job::StateQueued && state != Job::StateRunning) break;
    sink += map.Value(10, 10) + map.ValueAt(12.5f, 3.25f);
    std::this_thread::yield();
  }
  EXPECT_TRUE(std::isfinite(sink));
}

// A job that holds the pool's only worker until released.
class BlockerJob : public Job {
public:
  bool Run() override {
    started = true;
    while (!release) std::this_thread::yield();
    return true;
  }
  std::atomic<bool> started{false};
  std::atomic<bool> release{false};
};

TEST(LandscapeShadowMap, RectangleChangeCopiesKeptCellsAndSamplesOnlyTheNewStrip) {
  WallLandscape land;
  JobManager noThreads;
  LandscapeShadowMap map(noThreads);
  ASSERT_TRUE(map.IsEmpty());
  // The camera rectangle of (320, 320) with a 100 m fog end: [21.5 .. 42.5] rounded, aligned
  // outward to 8 cells.
  map.Update(ShadowMapRect{30, 30, 33, 33}, false, FrameFor(land, Vector3(320, 0, 320)));
  const ShadowMapRect first = map.Rect();
  EXPECT_EQ(first.minX, 16);
  EXPECT_EQ(first.minZ, 16);
  EXPECT_EQ(first.maxX, 48);
  EXPECT_EQ(first.maxZ, 48);
  EXPECT_EQ(map.SampleCount(), first.Area());
  // Behind the wall (sun from +x) the ground is shadowed, in front of it lit.
  EXPECT_GT(map.Value(26, 30), 0.0f);
  EXPECT_LE(map.Value(40, 30), 0.0f);
  float kept[33][33];
  for (int z = 16; z <= 48; z++) {
    for (int x = 16; x <= 48; x++) kept[z - 16][x - 16] = map.Value(x, z);
  }
  // Asking for a strip east of it grows the rectangle by those columns only.
  const int64_t before = map.SampleCount();
  map.Update(ShadowMapRect{40, 20, 52, 40}, false, FrameFor(land, Vector3(320, 0, 320)));
  EXPECT_EQ(map.Rect().maxX, 52);
  EXPECT_EQ(map.Rect().minX, 16);
  EXPECT_EQ(map.SampleCount() - before, 4 * 33);
  for (int z = 16; z <= 48; z++) {
    for (int x = 16; x <= 48; x++) ASSERT_EQ(map.Value(x, z), kept[z - 16][x - 16]) << x << "," << z;
  }
  // Outside the rectangle the nearest cell answers; an empty map answers 0.
  EXPECT_EQ(map.Value(-100, 30), map.Value(16, 30));
  EXPECT_EQ(map.ValueAt(1e30f, std::nanf("")), map.Value(52, 16));
  EXPECT_FLOAT_EQ(map.ValueAt(20.0f, 30.5f), 0.5f * (map.Value(20, 30) + map.Value(20, 31)));
  map.Reset();
  EXPECT_TRUE(map.IsEmpty());
  EXPECT_EQ(map.Value(30, 30), 0.0f);
  EXPECT_EQ(map.CurrentX(), -1);
  EXPECT_EQ(map.CurrentZ(), -1);
}

TEST(LandscapeShadowMap, ManyNewCellsWithThreadsAreSubsampledAtMultiplesOfTheStep) {
  WallLandscape land;
  JobManager jobs;
  ASSERT_EQ(jobs.CreateThreads(1), 1);
  // The only worker is held, so the map's job stays queued while the cover is read.
  BlockerJob blocker;
  jobs.Submit(&blocker, 0);
  while (!blocker.started) std::this_thread::yield();
  LandscapeShadowMap map(jobs);
  // An empty map's first cover is forced: every cell sampled.
  map.Update(ShadowMapRect{200, 200, 207, 207}, false, FrameFor(land, Vector3(2040, 0, 2040)));
  EXPECT_EQ(map.SampleCount(), map.Rect().Area());
  EXPECT_EQ(map.GetState(), Job::StateQueued);
  map.Withdraw();
  // 100 x 100 new cells with L = 200: the step is round(sqrt(50) + 0.5) = 8, so only the cells
  // at multiples of 8 (13 x 13 of them) are sampled.
  const int64_t before = map.SampleCount();
  map.Update(ShadowMapRect{0, 0, 99, 99}, false, FrameFor(land, Vector3(500, 0, 500)));
  const ShadowMapRect r = map.Rect();
  ASSERT_EQ(r.minX, 0);
  ASSERT_EQ(r.minZ, 0);
  ASSERT_EQ(r.maxX, 99);
  ASSERT_EQ(r.maxZ, 99);
  EXPECT_EQ(map.SampleCount() - before, 13 * 13);
  EXPECT_EQ(map.GetState(), Job::StateQueued);
  EXPECT_EQ(map.RowsToRefine(), 100);
  // A cell between samples is the bilinear blend of the four around it; past the last
  // multiple the corners are clamped to it.
  const float fx = 3.0f / 8.0f, fz = 5.0f / 8.0f;
  const float expected = map.Value(24, 16) * (1 - fx) * (1 - fz) + map.Value(32, 16) * fx * (1 - fz) +
                         map.Value(24, 24) * (1 - fx) * fz + map.Value(32, 24) * fx * fz;
  EXPECT_NE(map.Value(24, 16), map.Value(32, 16));
  EXPECT_NEAR(map.Value(27, 21), expected, 1e-4f);
  EXPECT_EQ(map.Value(98, 97), map.Value(96, 96));
  blocker.release = true;
  WaitIdle(map);
  jobs.Stop();
}

TEST(LandscapeShadowMap, JobRefinesAtMost200CellsAStepAndResumesAfterACancel) {
  WallLandscape land;
  LandscapeShadowMap::Frame frame = FrameFor(land, Vector3(320, 0, 320));
  // The camera rectangle [0, 64] both ways: 65 cells a row.
  frame.fogEnd = 300.0f;
  const ShadowMapRect wanted{20, 20, 40, 40};
  // The reference: the same rectangle sampled in full on this thread.
  JobManager noThreads;
  LandscapeShadowMap reference(noThreads);
  reference.Update(wanted, true, frame);
  ASSERT_EQ(reference.Width(), 65);

  JobManager jobs;
  ASSERT_EQ(jobs.CreateThreads(2), 2);
  LandscapeShadowMap map(jobs);
  // Made non-empty far away first, so the cover of the wanted rectangle is coarse (step 5).
  map.Update(ShadowMapRect{200, 200, 207, 207}, false, FrameFor(land, Vector3(2040, 0, 2040)));
  map.Withdraw();
  int64_t samples = map.SampleCount();
  map.Update(wanted, false, frame);
  ASSERT_EQ(map.Rect().minX, reference.Rect().minX);
  ASSERT_EQ(map.Rect().maxZ, reference.Rect().maxZ);
  // One step refines at most 200 cells, so the rows from the fifth on keep their coarse fill.
  int coarse = 0;
  for (int z = 10; z <= 64; z++) {
    for (int x = 0; x <= 64; x++) coarse += map.Value(x, z) != reference.Value(x, z) ? 1 : 0;
  }
  EXPECT_GT(coarse, 0);
  WaitIdle(map);
  EXPECT_EQ(map.GetState(), Job::StateFinished);
  // The cover sampled the 13 x 13 cells at multiples of 5; the job's step then min(65 x 5, 200)
  // cells from the first cell: rows 0 to 2 and 5 cells of row 3.
  EXPECT_EQ(map.SampleCount() - samples, 13 * 13 + 200);
  EXPECT_EQ(map.CurrentX(), 5);
  EXPECT_EQ(map.CurrentZ(), 3);
  EXPECT_EQ(map.RowsToRefine(), 61);
  samples = map.SampleCount();

  // A covered rectangle resubmits the job each frame.
  for (int step = 0; step < 3; step++) {
    map.Update(wanted, false, frame);
    WaitIdle(map);
    EXPECT_EQ(map.SampleCount() - samples, 200);
    samples = map.SampleCount();
  }
  EXPECT_EQ(map.CurrentX(), 20);
  EXPECT_EQ(map.CurrentZ(), 12);

  // Cancelled in the middle of a step: each sample reads its corner through the virtual form
  // (its ray's points inline), so the job's third read lies in its third cell. That cell is
  // stored and the cursor stays on it.
  const int countdown = map.Countdown();
  land.Gate(&map, 3);
  map.Update(wanted, false, frame);
  while (!land.Reached()) std::this_thread::yield();
  // While the job runs an update does nothing (not even the countdown moves).
  map.Update(wanted, false, frame);
  EXPECT_EQ(map.Countdown(), countdown - 1);
  map.Withdraw();
  land.Ungate();
  EXPECT_EQ(map.GetState(), Job::StateCancelled);
  EXPECT_EQ(map.SampleCount() - samples, 3);
  EXPECT_EQ(map.CurrentX(), 22);
  EXPECT_EQ(map.CurrentZ(), 12);
  samples = map.SampleCount();

  // Resumed: the next step starts again at that cell, and the steps go on until every cell is
  // refined.
  map.Update(wanted, false, frame);
  WaitIdle(map);
  EXPECT_EQ(map.SampleCount() - samples, 200);
  EXPECT_EQ(map.CurrentX(), 27);
  EXPECT_EQ(map.CurrentZ(), 15);
  samples = map.SampleCount();
  for (int step = 0; step < 30; step++) {
    map.Update(wanted, false, frame);
    WaitIdle(map);
    ASSERT_EQ(map.GetState(), Job::StateFinished);
    EXPECT_LE(map.SampleCount() - samples, 200);
    samples = map.SampleCount();
  }
  EXPECT_EQ(map.RowsToRefine(), 0);
  for (int z = 0; z <= 64; z++) {
    for (int x = 0; x <= 64; x++) ASSERT_EQ(map.Value(x, z), reference.Value(x, z)) << x << "," << z;
  }
  jobs.Stop();
}

TEST(LandscapeShadowMap, WithoutThreadsOneRowIsSampledAgainEvery40Frames) {
  WallLandscape land;
  JobManager noThreads;
  LandscapeShadowMap map(noThreads);
  const LandscapeShadowMap::Frame frame = FrameFor(land, Vector3(320, 0, 320));
  const ShadowMapRect wanted{30, 30, 33, 33};
  map.Update(wanted, false, frame);
  const int64_t covered = map.SampleCount();
  EXPECT_EQ(map.Countdown(), 39);
  for (int i = 0; i < 38; i++) map.Update(wanted, false, frame);
  EXPECT_EQ(map.SampleCount(), covered);
  map.Update(wanted, false, frame);
  EXPECT_EQ(map.SampleCount(), covered + map.Width());
  EXPECT_EQ(map.Countdown(), LandscapeShadowMap::kRowCountdown);
  EXPECT_EQ(map.CurrentZ(), map.Rect().minZ + 1);
}

TEST(LandscapeShadowMap, SunAtOrBelowTheHorizonCastsFromJustAboveIt) {
  WallLandscape land;
  JobManager noThreads;
  LandscapeShadowMap map(noThreads);
  LandscapeShadowMap::Frame frame = FrameFor(land, Vector3(320, 0, 320));
  frame.sunDirection = Vector3(-1.0f, 0.5f, 0.0f).Normalized();
  map.Update(ShadowMapRect{30, 30, 33, 33}, false, frame);
  const Vector3 sun = map.SunDirection();
  EXPECT_NEAR(sun.Size(), 1.0f, 1e-5f);
  // (-1, 0.5) normalised, its height replaced by -0.1: the ratio 0.1 / (1 / sqrt(1.25)).
  EXPECT_NEAR(sun.y / sun.x, 0.1f / 0.8944272f, 1e-5f);
}

}  // namespace
