// Damage records and accumulators, the falloff, the rounding of destroy phases and the sizing of
// destruction effects.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/math/random_generator.hpp"
#include "entity/damage/damage_record.hpp"

namespace {

TEST(DamageRecord, RepairKeepsTheTotalBetweenZeroAndOne) {
  DamageRecord r;
  r.totalDamage = 3.0f;
  EXPECT_EQ(r.Repair(0.5f), 1.0f);
  EXPECT_EQ(r.Repair(0.9999995f), 0.0f);
  EXPECT_EQ(r.Repair(-0.25f), 0.25f);
}

TEST(DamageAccumulator, AddGrowsTheHitsAndNeverShrinks) {
  DamageAccumulator a;
  a.total = 0.5f;
  a.ResizeHits(1);
  // Values are binary fractions, so the sums are exact and can be compared with EXPECT_EQ.
  a.hits[0] = 0.25f;
  DamageAccumulator b;
  b.total = 0.25f;
  b.ResizeHits(3);
  b.hits[0] = 0.5f;
  b.hits[2] = 1.0f;
  a.Add(b);
  ASSERT_EQ(a.hits.Size(), 3);
  EXPECT_EQ(a.total, 0.75f);
  EXPECT_EQ(a.hits[0], 0.75f);
  // Neither side set this entry: slots gained by resizing start at zero.
  EXPECT_EQ(a.hits[1], 0.0f);
  EXPECT_EQ(a.hits[2], 1.0f);
  a.ResizeHits(1);
  EXPECT_EQ(a.hits.Size(), 3);
}

TEST(DamageFalloff, FullInsideThenInverseSquare) {
  EXPECT_EQ(DamageFalloff(2.0f, 2.0f), 1.0f);
  EXPECT_EQ(DamageFalloff(0.0f, 2.0f), 1.0f);
  // Beyond the limit the ratio of second to first argument is squared: (2 / 4)^2 = 0.25.
  EXPECT_EQ(DamageFalloff(4.0f, 2.0f), 0.25f);
}

struct RoundCase {
  float value;
  float rounded;
};

class RoundingTies : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundingTies, GoToTheEvenNeighbour) { EXPECT_EQ(RoundTiesToEven(GetParam().value), GetParam().rounded); }

// Rounding halves away from zero would fail at 0.5, 2.5 and 254.5; the last two cases are near
// ties that go to the nearest integer.
INSTANTIATE_TEST_SUITE_P(Ties, RoundingTies,
                         ::testing::Values(RoundCase{0.5f, 0.0f}, RoundCase{1.5f, 2.0f}, RoundCase{2.5f, 2.0f},
                                           RoundCase{127.5f, 128.0f}, RoundCase{254.5f, 254.0f},
                                           RoundCase{-1.5f, -2.0f}, RoundCase{0.49f, 0.0f}, RoundCase{0.51f, 1.0f}));

struct PhaseCase {
  float progress;
  int phase;
};

class DestroyPhases : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(DestroyPhases, AreTheRoundedShareOf255) {
  EXPECT_EQ(DestroyPhaseFromProgress(GetParam().progress), GetParam().phase);
}

// Half of 255 is 127.5, a tie that goes to 128. NaN counts as no progress, and huge values must be
// limited before the conversion to int, which is undefined out of range.
INSTANTIATE_TEST_SUITE_P(Progress, DestroyPhases,
                         ::testing::Values(PhaseCase{0.5f, 128}, PhaseCase{2.0f, 255}, PhaseCase{-1.0f, 0},
                                           PhaseCase{1.0f, 255}, PhaseCase{0.0f, 0},
                                           PhaseCase{std::numeric_limits<float>::quiet_NaN(), 0},
                                           PhaseCase{std::numeric_limits<float>::infinity(), 255},
                                           PhaseCase{1e30f, 255}));

// Restores the global generator's seed.
class EffectSizes : public ::testing::Test {
protected:
  void SetUp() override { saved_ = GRandGen.GetSeed(); }
  // Runs even when an ASSERT leaves the test body early, so later tests see the old seed.
  void TearDown() override { GRandGen.SetSeed(saved_); }

private:
  uint32_t saved_ = 0;
};

TEST_F(EffectSizes, APositiveAmountMakesFireAndSmoke) {
  GRandGen.SetSeed(77);
  RandomGenerator replay(77);
  // With a positive amount the duration factor is the first and only draw replayed.
  const float r = replay.RandomValue();
  // The size is limited to 10 and the amount to 1000.
  const DestructionEffectSize s = DestructionEffectSizes(5000.0f, 20.0f);
  // 0.3 x 10 for the size plus 0.005 x 1000 for the amount.
  EXPECT_FLOAT_EQ(s.fire, 3.0f + 5.0f);
  EXPECT_FLOAT_EQ(s.smoke, 6.0f + 5.0f);
  EXPECT_FLOAT_EQ(s.fireScaled, 0.03f * s.fire);
  EXPECT_FLOAT_EQ(s.smokeScaled, 0.03f * s.smoke);
  EXPECT_FLOAT_EQ(s.duration, (r + 0.5f) * (1.0f + 1.0f) * 60.0f);
}

TEST_F(EffectSizes, NoAmountDrawsOneAndANegativeDrawMakesNoFire) {
  // Over many seeds the drawn amount covers [-80, 20); every negative draw makes no fire.
  int negative = 0;
  for (uint32_t seed = 1; seed < 200; seed++) {
    GRandGen.SetSeed(seed);
    RandomGenerator replay(seed);
    // The order of draws matters: first the amount, then the duration factor.
    const float amount = 100.0f * replay.RandomValue() - 80.0f;
    const float r = replay.RandomValue();
    const DestructionEffectSize s = DestructionEffectSizes(0.0f, 2.0f);
    ASSERT_GE(amount, -80.0f);
    ASSERT_LT(amount, 20.0f);
    if (amount > 0.0f) {
      EXPECT_FLOAT_EQ(s.fire, 0.6f + 0.005f * amount);
      continue;
    }
    negative++;
    EXPECT_EQ(s.fire, 0.0f);
    EXPECT_EQ(s.fireScaled, 0.0f);
    // Without fire, smoke is 0.3 x size, here 0.3 x 2, half its usual size share, and the amount
    // adds nothing.
    EXPECT_FLOAT_EQ(s.smoke, 0.6f);
    EXPECT_FLOAT_EQ(s.duration, (r + 0.5f) * 0.2f * 60.0f);
  }
  // Guards against a loop that never reached the branch without fire.
  EXPECT_GT(negative, 0);
}

}  // namespace
