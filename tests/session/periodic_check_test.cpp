// The server's randomised check timers and the removal of one pending signature request.

#include "session/periodic_check.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "core/math/random_generator.hpp"
#include "session/network_server.hpp"

namespace {

// Restores the shared generator's seed and reseeds the C library's generator.
struct SeedGuard {
  SeedGuard() : seed(GRandGen.GetSeed()) {}
  ~SeedGuard() {
    GRandGen.SetSeed(seed);
    std::srand(1);
  }
  uint32_t seed;
};

TEST(PeriodicCheck, DueOnceTheTimePassesThenRandomOnlyWhenEnabled) {
  SeedGuard guard;
  GRandGen.SetSeed(1234);
  const float r = GRandGen.RandomValue();
  GRandGen.SetSeed(1234);

  PeriodicCheckItem item;
  item.nextTime = 5000;
  // Not passed yet (equal is not passed), disabled: nothing.
  EXPECT_EQ(StepPeriodicCheck(item, 5000), kCheckNone);
  EXPECT_EQ(item.nextTime, 5000u);
  EXPECT_EQ(StepPeriodicCheck(item, 5001), kCheckDue);
  EXPECT_EQ(item.nextTime, 5001u + 80000u + static_cast<uint32_t>(std::lround(80000.0f * r)));

  // Enabled, before the time: about one answer in four is a random check, the rest nothing.
  item.enabled = true;
  std::srand(7);
  std::set<int> seen;
  int randomChecks = 0;
  for (int i = 0; i < 400; i++) {
    const int answer = StepPeriodicCheck(item, 5002);
    seen.insert(answer);
    randomChecks += answer == kCheckRandom;
  }
  EXPECT_EQ(seen, (std::set<int>{kCheckNone, kCheckRandom}));
  EXPECT_GT(randomChecks, 50);
  EXPECT_LT(randomChecks, 150);

  // A clock that wrapped past the next time still finds it passed.
  item.nextTime = 0xFFFFFF00u;
  EXPECT_EQ(StepPeriodicCheck(item, 0x10u), kCheckDue);
}

TEST(PeriodicCheck, TimedCallbackRunsOnceItsTimeHasPassed) {
  int calls = 0;
  TimedCallbackItem item{0, [&] { calls++; }};
  EXPECT_FALSE(RunTimedCallback(item, 100));  // not scheduled
  item.time = 200;
  EXPECT_FALSE(RunTimedCallback(item, 200));
  EXPECT_TRUE(RunTimedCallback(item, 201));
  EXPECT_EQ(calls, 1);
}

TEST(SignatureChecks, RemovingARequestByIdentifierTellsWhetherOneWasFound) {
  SignatureChecks checks;
  checks.indices = {{3, 10}, {5, 20}, {3, 30}};
  EXPECT_TRUE(checks.RemoveIndex(3));
  ASSERT_EQ(checks.indices.size(), 2u);
  EXPECT_EQ(checks.indices[0].index, 5);
  EXPECT_EQ(checks.indices[1].deadline, 30u);
  EXPECT_FALSE(checks.RemoveIndex(4));
  EXPECT_EQ(checks.indices.size(), 2u);
}

}  // namespace
