// Drawing jobs on several threads record into the device engine's worker contexts and their
// recordings land in the slots reserved for their job numbers, whichever thread ran them and
// in whatever order they finished. No device is needed: the slots are read before the replay.
// Also built with the thread sanitizer (tests/tsan).

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "d3d9/engdd9.hpp"
#include "d3d9/engine_dd9_host.hpp"

namespace {

class ThreadedHost : public EngineDD9Host {
public:
  int ProcessorCount() override { return 4; }
  bool SceneMicroJobsEnabled() override { return true; }
  bool ObjectLightsForEveryPass() override { return true; }
  int ThreadedRenderingSetting() override { return 1; }
};

TEST(EngineRecordingThreads, JobsLandInTheSlotsOfTheirJobNumbers) {
  ThreadedHost host;
  SetEngineDD9Host(&host);
  {
    EngineDD9 engine;
    constexpr int kJobs = 200;
    for (int batch = 0; batch < 5; ++batch) {
      const int32_t base = engine.GetCommandRing().Written();
      engine.StartCommandBuffers(4, kJobs);
      std::atomic<int> next{0};
      std::vector<std::thread> workers;
      for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
          for (int j = next.fetch_add(1); j < kJobs; j = next.fetch_add(1)) {
            const int c = engine.PrepareCommandBuffer(j, t);
            engine.SetRenderStateCached(c, 23, static_cast<uint32_t>(1000 * batch + j));
            const float values[8] = {static_cast<float>(j), 0, 0, 0, 1, 1, 1, 1};
            engine.SetVertexShaderConstantsF(c, 10, values, 2);
            engine.SubmitCommandBuffer(c, j, nullptr);
          }
        });
      }
      for (std::thread& w : workers) w.join();
      engine.EndCommandBuffers();
      ASSERT_EQ(engine.RecordingMode(), 1);
      const RenderCommandRing& ring = engine.GetCommandRing();
      ASSERT_GE(ring.Written(), base + kJobs);
      for (int j = 0; j < kJobs; ++j) {
        const RenderCBToPlay& slot = ring.Slot(base + j);
        ASSERT_GE(slot.length, 12) << j;
        const auto* w = reinterpret_cast<const uint32_t*>(slot.data);
        // The first command of every job: its own render state value.
        EXPECT_EQ(w[0], 4u);
        EXPECT_EQ(w[1], 23u);
        EXPECT_EQ(w[2], static_cast<uint32_t>(1000 * batch + j)) << j;
      }
      // Replayed (by the main thread in setting 1) and released; recording stops.
      engine.Flush();
      EXPECT_EQ(engine.RecordingMode(), 0);
      EXPECT_EQ(ring.Released(), ring.Written());
    }
  }
  SetEngineDD9Host(nullptr);
}

}  // namespace
