#include "core/math/random_generator.hpp"

#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

namespace {

// Independent restatement of the generator step in its alternative closed form
// (12345 - seed * 1043968403) AND 0x7FFFFFFF, in 64-bit arithmetic.
uint32_t ReferenceStep(uint32_t seed) {
  const int64_t v = 12345 - int64_t(seed) * 1043968403LL;
  return static_cast<uint32_t>(static_cast<uint64_t>(v) & 0x7FFFFFFFu);
}

TEST(RandomGenerator, FirstValuesFromSeedZeroMatchHandComputation) {
  RandomGenerator g(0);
  EXPECT_EQ(g.RandomValue(), 12345.0f / 2147483648.0f);
  EXPECT_EQ(g.GetSeed(), 12345u);
  // 12345 * 1103515245 + 12345 = 13622895711870; its low 31 bits are 1406932606.
  EXPECT_EQ(g.RandomValue(), static_cast<float>(1406932606.0 / 2147483648.0));
  EXPECT_EQ(g.GetSeed(), 1406932606u);
  // 1406932606 * 1103515245 + 12345 = 1552571579408590815; its low 31 bits are 654583775.
  EXPECT_EQ(g.RandomValue(), static_cast<float>(654583775.0 / 2147483648.0));
  EXPECT_EQ(g.GetSeed(), 654583775u);
}

TEST(RandomGenerator, SequenceMatchesReferenceForSeveralSeeds) {
  for (uint32_t seed : {1u, 42u, 3256u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    RandomGenerator g(seed);
    uint32_t ref = seed;
    for (int i = 0; i < 1000; ++i) {
      ref = ReferenceStep(ref);
      const float v = g.RandomValue();
      ASSERT_EQ(g.GetSeed(), ref) << "seed " << seed << " step " << i;
      ASSERT_GE(v, 0.0f);
      ASSERT_LT(v, 1.0f);
    }
  }
}

TEST(RandomGenerator, ValueStaysBelowOneForTheLargestSeeds) {
  // Find a seed whose successor is 0x7FFFFFFF: the step is a bijection on 31 bits, so search
  // with the inverse multiplier instead: seed = (target - 12345) * inv(1103515245) mod 2^31.
  const uint32_t target = 0x7FFFFFFFu;
  uint32_t inv = 1;  // Newton iteration for the inverse of an odd number mod 2^32
  for (int i = 0; i < 5; ++i) inv *= 2 - 1103515245u * inv;
  const uint32_t seed = ((target - 12345u) * inv) & 0x7FFFFFFFu;
  RandomGenerator g(seed);
  EXPECT_LT(g.RandomValue(), 1.0f);
  EXPECT_EQ(g.GetSeed(), target);
}

TEST(RandomGenerator, PlusMinusAndGaussStayInRange) {
  RandomGenerator g(7);
  for (int i = 0; i < 2000; ++i) {
    EXPECT_EQ(g.PlusMinus(1, 0), 1.0f);
    const float pm = g.PlusMinus(10, 2);
    EXPECT_GE(pm, 8.0f);
    EXPECT_LT(pm, 12.0f);
    const float gauss = g.Gauss(0, 5, 10);
    EXPECT_GE(gauss, 0.0f);
    EXPECT_LE(gauss, 10.0f);
  }
}

TEST(RandomGenerator, GaussUsesFourDraws) {
  RandomGenerator g(99), ref(99);
  float sum = 0;
  for (int i = 0; i < 4; ++i) sum += ref.RandomValue();
  const float x = sum * 0.25f;
  const float expected = x < 0.5f ? 2 + (5 - 2) * (2 * x) : 5 + (9 - 5) * (2 * x - 1);
  EXPECT_EQ(g.Gauss(2, 5, 9), expected);
  EXPECT_EQ(g.GetSeed(), ref.GetSeed());
}

// Independent restatement of the seed hash in 64-bit arithmetic with explicit sign handling.
float ReferenceFromSeed(int32_t seed) {
  auto wrap = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); };
  auto sar = [](int32_t v, int n) { return static_cast<int32_t>(std::floor(double(v) / double(1 << n))); };
  int32_t x = seed ^ 61 ^ sar(seed, 16);
  x = wrap(int64_t(x) * 9);
  x = x ^ sar(x, 4);
  x = wrap(int64_t(x) * 0x27D4EB2DLL);
  x = x ^ sar(x, 15);
  return static_cast<float>(x & 0x7FFF) / 32767.0f;
}

TEST(RandomGenerator, RandomFromSeedMatchesKnownAnswersAndTheReference) {
  // Low 15 bits of the 32-bit integer hash (seed ^ 61 ^ seed >> 16, * 9, ^ >> 4, * 0x27D4EB2D,
  // ^ >> 15; shifts arithmetic), worked out apart from this code in arbitrary-precision
  // arithmetic reduced to 32 bits after every step. 61 and -1 cancel the first step's xor.
  struct KnownAnswer {
    int32_t seed;
    int low15;
  };
  const KnownAnswer answers[] = {{0, 18794},      {1, 11421},          {-1, 18794},
                                 {61, 0},         {12345, 27667},      {-987654321, 27254},
                                 {INT32_MAX, 4518}, {INT32_MIN, 4518}};
  for (const KnownAnswer& a : answers) {
    const float v = RandomFromSeed(a.seed);
    EXPECT_EQ(v, static_cast<float>(a.low15) / 32767.0f) << a.seed;
    EXPECT_EQ(v, ReferenceFromSeed(a.seed)) << a.seed;
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
  // Hand computation for seed 0: x = 61; * 9 = 549; ^ (549 >> 4 = 34) = 519;
  // 519 * 0x27D4EB2D wraps to 0xC0A8C83B (negative); ^ (x >> 15, arithmetic 0xFFFF8151)
  // = 0x3F57496A; & 0x7FFF = 0x496A = 18794.
  EXPECT_EQ(RandomFromSeed(0), 18794.0f / 32767.0f);
}

TEST(RandomGenerator, Mix3MatchesKnownAnswers) {
  // Worked out apart from this code: the published nine-line mix of the Jenkins hash applied
  // to (a, c, b), shifts arithmetic, every step reduced to 32 bits; the answer is its third
  // value. All-zero input stays zero; the last row holds the hash's golden-ratio constant.
  struct KnownAnswer {
    int32_t a, b, c;
    int32_t mixed;
  };
  const KnownAnswer answers[] = {
      {0, 0, 0, 0},
      {1, 2, 3, -201291378},
      {-1, 7, INT32_MIN, -457218047},
      {123456, -654321, 0x27D4EB2D, 1652774129},
      {-1640531527, -1640531527, 0, 22305942},
  };
  for (const KnownAnswer& t : answers) {
    EXPECT_EQ(Mix3(t.a, t.b, t.c), t.mixed) << t.a << ", " << t.b << ", " << t.c;
  }
}

TEST(RandomGenerator, InterleaveBitsPutsXBitZeroOnTop) {
  EXPECT_EQ(InterleaveBits(1, 0), 0x800);
  EXPECT_EQ(InterleaveBits(0, 1), 0x400);
  EXPECT_EQ(InterleaveBits(32, 0), 0x002);
  EXPECT_EQ(InterleaveBits(0, 32), 0x001);
  EXPECT_EQ(InterleaveBits(63, 63), 0xFFF);
  EXPECT_EQ(InterleaveBits(64, 64 + 1), 0x400);  // bits above 5 ignored
}

TEST(RandomGenerator, CRandFollowsTheDocumentedSequence) {
  CSRand(1);
  // seed 1: 1 * 214013 + 2531011 = 2745024 -> (>> 16) & 0x7FFF = 41
  EXPECT_EQ(CRand(), 41);
  // The next step, wrapped at 32 bits.
  const uint32_t s2 = 2745024u * 214013u + 2531011u;
  EXPECT_EQ(CRand(), int((s2 >> 16) & 0x7FFF));
  CSRand(12345);
  uint32_t s = 12345;
  for (int i = 0; i < 100; ++i) {
    s = s * 214013u + 2531011u;
    const int v = CRand();
    ASSERT_EQ(v, int((s >> 16) & 0x7FFF));
    ASSERT_LE(v, 32767);
  }
}

}  // namespace
