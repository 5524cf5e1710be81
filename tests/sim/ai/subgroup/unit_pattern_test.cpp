// The unit hash and the clock-driven pattern index that desynchronise the units' manoeuvres.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core/math/random_generator.hpp"
#include "entity/entity_services.hpp"
#include "sim/ai/subgroup/unit_pattern.hpp"
#include "sim/ai/units/ai_brain.hpp"

namespace {

class ClockAt : public EntityServices {
public:
  ClockAt() : previous_(SetEntityServices(this)) {}
  ~ClockAt() override { SetEntityServices(previous_); }
  int64_t SimulationTimeMs() const override { return ms; }
  int64_t ms = 0;

private:
  EntityServices* previous_;
};

TEST(UnitPattern, TheHashOfAUnitAndOfANameFollowTheirFormulas) {
  AIBrain unit;
  unit.SetId(3);
  EXPECT_EQ(UnitHashValue(&unit), 3 * 25689);  // no group: the id alone
  EXPECT_EQ(UnitHashValue(static_cast<const AIBrain*>(nullptr)), 0);
  EXPECT_EQ(UnitHashValue("ab"), 97 * 33 + 98);
  EXPECT_EQ(UnitHashValue(""), 0);
}

TEST(UnitPattern, TheIndexHoldsForAPeriodAndItsPhaseRunsWithTheClock) {
  ClockAt clock;
  const int32_t hash = 12345;
  const double r = RandomFromSeed(hash);
  // The start of a period of this unit: v = (t + r n p) / p is a whole number there.
  const double start = (std::ceil(r * 10.0) - r * 10.0) * 10.0 + 10.0;
  float phase = -1.0f;
  clock.ms = static_cast<int64_t>(start * 1000.0) + 100;
  const int first = UnitPatternIndex(hash, 10, 10.0f, phase);
  EXPECT_GE(first, 0);
  EXPECT_LT(first, 10);
  EXPECT_NEAR(phase, 0.01f, 0.002f);
  clock.ms += 9000;
  EXPECT_EQ(UnitPatternIndex(hash, 10, 10.0f, phase), first);
  EXPECT_NEAR(phase, 0.91f, 0.002f);
  // Over many periods every index of four turns up.
  std::set<int> seen;
  for (int i = 0; i < 200; i++) {
    clock.ms = static_cast<int64_t>(i) * 6000;
    seen.insert(UnitPatternIndex(hash, 4, 6.0f, phase));
  }
  EXPECT_EQ(seen.size(), 4u);
}

}  // namespace
