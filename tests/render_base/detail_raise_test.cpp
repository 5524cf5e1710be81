// Also built under ThreadSanitizer (tests/tsan) beside the texture requests that call the
// routine: keep its includes to the standard library, GoogleTest and the routine itself.

#include "render_base/detail_raise.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 6;

// Runs body(thread index) on kThreads threads that start together.
template <class Body>
void RunTogether(Body body) {
  std::atomic<int> waiting{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&, t] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      body(t);
    });
  }
  for (std::thread& th : threads) th.join();
}

}  // namespace

TEST(RaiseDetailAtomic, RaisesOnlyAboveTheValueAndSaturatesWithoutADenominator) {
  struct Case {
    float start, numerator, denominator;
    bool raised;
    float result;
  };
  const Case cases[] = {
      {2.0f, 2.0f, 1.0f, false, 2.0f},          // equal is not above
      {2.0f, 6.0f, 2.0f, true, 3.0f},           // the quotient
      {2.0f, 1.0f, 0.0f, true, FLT_MAX},        // a denominator of 0 asks for the largest float
      {2.0f, 0.0f, 0.0f, false, 2.0f},          // ... while the numerator is above 0 x value
      {2.0f, -1.0f, 0.0f, false, 2.0f},
      {2.0f, 0.0f, -1.0f, true, FLT_MAX},       // a negative denominator: 0 is above -1 x 2
      {2.0f, -3.0f, -1.0f, false, 2.0f},        // -3 is not
      {FLT_MAX, 1.0f, 0.0f, false, FLT_MAX},    // already the largest: nothing changes
  };
  for (const Case& c : cases) {
    std::atomic<float> value{c.start};
    EXPECT_EQ(RaiseDetailAtomic(value, c.numerator, c.denominator), c.raised) << c.numerator << "/" << c.denominator;
    EXPECT_EQ(value.load(), c.result);
  }
}

TEST(RaiseDetailAtomic, OneOfManyThreadsRaisingTheSameValueSucceeds) {
  for (int round = 0; round < 50; round++) {
    std::atomic<float> value{0.0f};
    std::atomic<int> raised{0};
    RunTogether([&](int) {
      if (RaiseDetailAtomic(value, 5.0f, 1.0f)) raised.fetch_add(1);
    });
    EXPECT_EQ(raised.load(), 1);
    EXPECT_EQ(value.load(), 5.0f);
  }
}

TEST(RaiseDetailAtomic, ConcurrentRaisesKeepTheLargestRequest) {
  std::atomic<float> value{0.0f};
  std::atomic<int> raised{0};
  RunTogether([&](int t) {
    // Interleaved requests: thread t asks for t + 1, t + 1 + kThreads, ...
    for (int k = t + 1; k <= 600; k += kThreads) {
      if (RaiseDetailAtomic(value, static_cast<float>(k), 1.0f)) raised.fetch_add(1);
    }
  });
  EXPECT_EQ(value.load(), 600.0f);
  EXPECT_GE(raised.load(), 1);
  EXPECT_LE(raised.load(), 600);
}
