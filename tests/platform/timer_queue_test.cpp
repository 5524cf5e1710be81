/*
 * Checks how often timers fire and when a deletion takes effect, using callbacks that count, sleep
 * or delete their own timer. Callbacks run on a thread other than the test's and reach the test
 * only through the context pointer. That context is a local of the test, so the timer has to be
 * deleted before the local goes out of scope.
 */
#include "platform/os/timer_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/eventually.hpp"
#include "tests/platform/os_log_capture.hpp"

namespace {

using platform::TimerQueue;

using test_support::Eventually;

void Count(void* context) {
  ++*static_cast<std::atomic<int>*>(context);
}

TEST(TimerQueue, PeriodicTimerFiresUntilDeleted) {
  TimerQueue queue;
  std::atomic<int> fired{0};
  const uint32_t timer = queue.CreateTimer(&Count, &fired, 1, 2);
  ASSERT_NE(timer, 0u);
  ASSERT_TRUE(Eventually([&] { return fired.load() >= 3; }));
  ASSERT_TRUE(queue.DeleteTimer(timer));
  // No callback is running any more once DeleteTimer has returned, so this count is final and can
  // be compared after the sleep.
  const int afterDelete = fired.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(fired.load(), afterDelete);
  EXPECT_EQ(queue.TimerCount(), 0u);
}

TEST(TimerQueue, OneShotTimerFiresOnce) {
  TimerQueue queue;
  std::atomic<int> fired{0};
  const uint32_t timer = queue.CreateTimer(&Count, &fired, 0, 0);
  ASSERT_TRUE(Eventually([&] { return fired.load() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(fired.load(), 1);
  // A one-shot timer that has fired still counts, and keeps its id, until it is deleted.
  EXPECT_EQ(queue.TimerCount(), 1u);
  EXPECT_TRUE(queue.DeleteTimer(timer));
}

struct SelfDeleting {
  TimerQueue* queue;
  std::atomic<uint32_t> id{0};
  std::atomic<int> fired{0};
  std::atomic<bool> deleted{false};
};

void DeleteSelf(void* context) {
  auto* self = static_cast<SelfDeleting*>(context);
  while (self->id.load() == 0) std::this_thread::yield();  // CreateTimer has not returned yet
  ++self->fired;
  // Called from inside the very callback that a delete from another thread would wait for, so here
  // it has to return without that wait.
  self->deleted = self->queue->DeleteTimer(self->id);
}

TEST(TimerQueue, CallbackMayDeleteItsOwnTimer) {
  TimerQueue queue;
  SelfDeleting self;
  self.queue = &queue;
  // With a period of 1 the timer would fire many times during the sleep below; a count of 1 shows
  // that the deletion took hold.
  self.id = queue.CreateTimer(&DeleteSelf, &self, 0, 1);
  ASSERT_TRUE(Eventually([&] { return self.deleted.load(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(self.fired.load(), 1);
  EXPECT_EQ(queue.TimerCount(), 0u);
}

struct Slow {
  std::atomic<bool> entered{false};
  std::atomic<bool> left{false};
};

void SlowCallback(void* context) {
  auto* slow = static_cast<Slow*>(context);
  slow->entered = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  slow->left = true;
}

TEST(TimerQueue, DeleteWaitsForTheRunningCallback) {
  TimerQueue queue;
  Slow slow;
  const uint32_t timer = queue.CreateTimer(&SlowCallback, &slow, 0, 0);
  ASSERT_TRUE(Eventually([&] { return slow.entered.load(); }));
  // The callback has been entered but sleeps for 30 ms before setting left, so a delete that
  // returned early would find left still false.
  ASSERT_TRUE(queue.DeleteTimer(timer));
  EXPECT_TRUE(slow.left.load());
}

TEST(TimerQueue, RefusesMissingCallbackAndUnknownTimers) {
  TimerQueue queue;
  test_support::OsLogCapture log;
  // 0 is never a valid timer id; it reports that no timer was created.
  EXPECT_EQ(queue.CreateTimer(nullptr, nullptr, 0, 0), 0u);
  EXPECT_FALSE(queue.DeleteTimer(12345));
  EXPECT_EQ(log.Lines().size(), 2u);
}

}  // namespace
