// The command ring, its arena and the main-thread task ring across threads: jobs on several
// threads fill the slots reserved for them while the replaying thread plays what the main
// thread published, in slot order; tasks queued from many threads run on the main thread or,
// on a full ring, are deleted, and none is lost. Also built with the thread sanitizer
// (tests/tsan).

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "d3d9/command_buffer.hpp"
#include "d3d9/render_thread.hpp"
#include "platform/gpu/device.hpp"
#include "render_base/main_thread_task.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// Slots hold a run of words naming the job; the ring plays them into `played`.
class TestRing final : public WorkerThread<RenderCBToPlay, 8192, 3> {
public:
  ~TestRing() override { StopThread(); }
  std::vector<uint32_t> played;  // replaying thread only, read once drained

protected:
  void Play(RenderCBToPlay& slot) override {
    const auto* w = reinterpret_cast<const uint32_t*>(slot.data);
    for (int i = 0; i < slot.length / 4; ++i) played.push_back(w[i]);
  }
  void Release(RenderCBToPlay& slot) override {
    Arena().FreeBlock(const_cast<uint8_t*>(slot.data));
    Arena().GiveBack(static_cast<uint32_t>(slot.arenaBytes));
    slot.data = nullptr;
    slot.length = slot.arenaBytes = 0;
  }
};

void FillJobSlot(TestRing& ring, int32_t slotIndex, uint32_t job, int words) {
  RenderCBToPlay& slot = ring.Slot(slotIndex);
  auto* data = ring.Arena().Allocate(static_cast<uint32_t>(words) * 4);
  for (int i = 0; i < words; ++i) reinterpret_cast<uint32_t*>(data)[i] = job;
  slot.data = data;
  slot.length = words * 4;
  slot.arenaBytes = 0;
}

// Batches of jobs recorded by four threads in any order land in job order; the arena wraps
// many times over (every batch's bytes given back by its closing slot).
TEST(CommandRing, JobsRecordedOnThreadsReplayInJobOrder) {
  TestRing ring;
  ASSERT_TRUE(ring.StartThread("Render", 2));
  constexpr int kJobs = 64;
  constexpr int kBatches = 60;
  // 64 jobs x 700 words x 4 bytes: about 180 KB a batch, the arena wraps about once per 46.
  constexpr int kWords = 700;
  uint32_t expectedNext = 0;
  for (int batch = 0; batch < kBatches; ++batch) {
    ring.WaitForSpace(kJobs + 1, false, 4);
    const int32_t base = ring.Written();
    std::vector<std::thread> workers;
    std::atomic<int> nextJob{0};
    for (int t = 0; t < 4; ++t) {
      workers.emplace_back([&] {
        for (int job = nextJob.fetch_add(1); job < kJobs; job = nextJob.fetch_add(1))
          FillJobSlot(ring, base + job, static_cast<uint32_t>(batch * kJobs + job), kWords);
      });
    }
    for (std::thread& t : workers) t.join();
    // The closing slot counts the batch's arena bytes.
    RenderCBToPlay& close = ring.Slot(base + kJobs);
    close.data = nullptr;
    close.length = 0;
    close.arenaBytes = static_cast<int32_t>(ring.Arena().TakeSinceMark());
    ring.Publish(base + kJobs + 1);
    ring.SetReleaseLimit(ring.Written());
    ring.Wake(true);
    expectedNext += kJobs;
  }
  ring.WaitForSpace(TestRing::kSlots, false, 4);
  ASSERT_TRUE(ring.Drained());
  ASSERT_EQ(ring.played.size(), static_cast<size_t>(kBatches) * kJobs * kWords);
  for (size_t i = 0; i < ring.played.size(); i += kWords) ASSERT_EQ(ring.played[i], i / kWords) << i;
  EXPECT_EQ(expectedNext, static_cast<uint32_t>(kBatches * kJobs));
  // Everything taken was given back: the whole arena is free again.
  EXPECT_EQ(ring.Arena().Limit() - ring.Arena().Position(), CommandArena::kSize);
}

// Quit with published slots: the thread plays them before it ends.
TEST(CommandRing, QuitReplaysWhatWasPublished) {
  TestRing ring;
  ASSERT_TRUE(ring.StartThread("Render", 2));
  for (int i = 0; i < 10; ++i) FillJobSlot(ring, i, static_cast<uint32_t>(i), 1);
  ring.Publish(10);
  ring.Wake(false);  // pending only: the quit delivers it
  ring.StopThread();
  EXPECT_EQ(ring.played, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_TRUE(ring.Drained());
}

// Setting 1: the thread never plays, the main thread does while it waits for room.
TEST(CommandRing, MainThreadReplaysWhenTheThreadDoesNot) {
  TestRing ring;
  ring.SetThreadReplays(false);
  ASSERT_TRUE(ring.StartThread("Render", 2));
  FillJobSlot(ring, 0, 7, 2);
  ring.Publish(1);
  ring.SetReleaseLimit(1);
  ring.Wake(true);
  ring.WaitForSpace(TestRing::kSlots, true, 1);
  EXPECT_EQ(ring.played, (std::vector<uint32_t>{7, 7}));
  ring.StopThread();
  EXPECT_EQ(ring.played.size(), 2u);
}

TEST(CommandArena, BlocksWrapAndComeFromTheHeapPastTheLimit) {
  CommandArena arena;
  uint8_t* a = arena.Allocate(CommandArena::kSize - 100);
  ASSERT_TRUE(arena.Contains(a));
  // Nothing was given back: a block past the limit comes from the heap.
  uint8_t* b = arena.Allocate(200);
  EXPECT_FALSE(arena.Contains(b));
  arena.FreeBlock(b);
  arena.GiveBack(arena.TakeSinceMark());
  // A block that would cross the end leaves the tail and starts near the ring's beginning.
  uint8_t* c = arena.Allocate(200);
  ASSERT_TRUE(arena.Contains(c));
  EXPECT_LT(c - a, 1024);
  // Larger than the ring: heap.
  uint8_t* big = arena.Allocate(CommandArena::kSize + 4);
  EXPECT_FALSE(arena.Contains(big));
  arena.FreeBlock(big);
  EXPECT_EQ(arena.Allocate(0), nullptr);
}

struct CountingTask final : MainThreadTask {
  CountingTask(std::atomic<int>& ran, std::atomic<int>& gone) : ran_(ran), gone_(gone) {}
  ~CountingTask() override { gone_.fetch_add(1); }
  void Run(Engine&) override { ran_.fetch_add(1); }
  std::atomic<int>& ran_;
  std::atomic<int>& gone_;
};

// The tasks here never touch the engine they are given.
Engine& NoEngine() { return *reinterpret_cast<Engine*>(alignof(std::max_align_t)); }

TEST(MainThreadTaskRing, The257thPendingTaskIsDeletedWithoutRunning) {
  std::atomic<int> ran{0}, gone{0};
  MainThreadTaskRing ring;
  for (int i = 0; i < 257; ++i) ring.Queue(new CountingTask(ran, gone));
  EXPECT_EQ(gone.load(), 1) << "the 257th went at once";
  EXPECT_EQ(ring.Pending(), 256);
  EXPECT_EQ(ring.RunAll(NoEngine()), 256);
  EXPECT_EQ(ran.load(), 256);
  EXPECT_EQ(gone.load(), 257);
  EXPECT_EQ(ring.Pending(), 0);
  ring.Queue(nullptr);
  EXPECT_EQ(ring.Pending(), 0);
}

// Producers on four threads while the main thread runs the tasks: every task runs or is
// deleted at once on a full ring, none is lost or run twice.
TEST(MainThreadTaskRing, TasksFromManyThreadsRunOnceOrAreDropped) {
  std::atomic<int> ran{0}, gone{0};
  MainThreadTaskRing ring;
  std::atomic<int> producing{4};
  std::vector<std::thread> producers;
  constexpr int kEach = 3000;
  for (int t = 0; t < 4; ++t) {
    producers.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) ring.Queue(new CountingTask(ran, gone));
      producing.fetch_sub(1);
    });
  }
  while (producing.load() > 0) ring.RunAll(NoEngine());
  for (std::thread& t : producers) t.join();
  ring.RunAll(NoEngine());
  EXPECT_EQ(gone.load(), 4 * kEach);
  EXPECT_GT(ran.load(), 0);
  EXPECT_EQ(ring.Pending(), 0);
}

// A device object whose last release waits until the test lets it go.
class SlowObject final : public platform::gpu::Unknown {
public:
  SlowObject(std::atomic<int>& entered, std::atomic<bool>& go) : entered_(entered), go_(go) {}
  ~SlowObject() override {
    entered_.fetch_add(1);
    while (!go_.load()) std::this_thread::yield();
  }

private:
  std::atomic<int>& entered_;
  std::atomic<bool>& go_;
};

// A release entered while another runs is reported, and waits: the lists are never emptied by
// two threads at once.
TEST(DeferredReleases, ASecondReleaseAtOnceIsReportedAndWaits) {
  test_support::RecordingFrameFunctions messages;
  std::atomic<int> entered{0};
  std::atomic<bool> go{false};
  DeferredReleases lists;
  lists.AddResource(new SlowObject(entered, go));
  std::thread first([&] { lists.ReleaseAll("BGReleaseResourcesAndTextures"); });
  while (entered.load() == 0) std::this_thread::yield();
  std::atomic<bool> secondDone{false};
  std::thread second([&] {
    lists.ReleaseAll("BGReleaseResourcesAndTextures");
    secondDone.store(true);
  });
  while (!messages.AnyContains("MT safety broken in BGReleaseResourcesAndTextures")) std::this_thread::yield();
  EXPECT_FALSE(secondDone.load());
  go.store(true);
  first.join();
  second.join();
  EXPECT_EQ(entered.load(), 1);
  EXPECT_EQ(lists.Resources(), 0);
}

}  // namespace
