// Deferred buffer handles and the background queue across threads: readers that wait for a
// pending handle, the setter that completes it, and the event that goes back to its pool once
// per handle, whoever leaves last. Also built with the thread sanitizer (tests/tsan).

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/threads/event_pool.hpp"
#include "d3d9/background_queue.hpp"
#include "d3d9/vertex_buffer.hpp"

namespace {

TEST(DeferredBuffer, WaitingReadersWakeAndTheEventReturnsOnce) {
  EventPool& pool = VertexEventPool();
  int settled = -1;
  for (int round = 0; round < 200; round++) {
    Ref<DeferredVertexBuffer> handle = new DeferredVertexBuffer(pool);
    EXPECT_FALSE(handle->IsReady());
    std::atomic<int> woken{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; r++) {
      readers.emplace_back([&] {
        EXPECT_EQ(handle->Get(), nullptr);
        woken.fetch_add(1);
      });
    }
    if (round % 2) std::this_thread::yield();
    handle->Set(nullptr);
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(woken.load(), 3);
    EXPECT_TRUE(handle->IsReady());
    EXPECT_EQ(handle->Get(), nullptr);
    handle.Free();
    // One event in use per round: the pool holds the same number after every round.
    if (settled < 0) settled = pool.CachedCount();
    ASSERT_EQ(pool.CachedCount(), settled) << round;
  }
}

class CountOp : public VirtDelegate0 {
public:
  explicit CountOp(std::atomic<int>& next, std::vector<int>& order, int id) : next_(next), order_(order), id_(id) {}
  void operator()() override {
    order_.push_back(id_);
    next_.fetch_add(1);
  }

private:
  std::atomic<int>& next_;
  std::vector<int>& order_;
  int id_;
};

TEST(BackgroundQueueThreads, ProducersOnTwoThreadsKeepTheirOwnOrder) {
  BackgroundQueue queue;
  ASSERT_TRUE(queue.StartThread());
  std::atomic<int> ran{0};
  std::vector<int> order;
  auto produce = [&](int base) {
    for (int i = 0; i < 500; i++) queue.PushOp(new CountOp(ran, order, base + i));
  };
  std::thread a(produce, 0), b(produce, 1000);
  a.join();
  b.join();
  platform::Event fence(true, false);
  queue.PushFence(&fence);
  ASSERT_EQ(platform::Wait(fence, platform::INFINITE), platform::WaitResult::Signalled);
  queue.StopThread();
  ASSERT_EQ(ran.load(), 1000);
  int lastA = -1, lastB = 999;
  for (int id : order) {
    if (id < 1000) {
      EXPECT_GT(id, lastA);
      lastA = id;
    } else {
      EXPECT_GT(id, lastB);
      lastB = id;
    }
  }
}

}  // namespace
