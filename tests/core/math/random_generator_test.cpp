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
  const uint64_t second = (12345ull * 1103515245ull + 12345ull) & 0x7FFFFFFFull;
  EXPECT_EQ(second, 1406932606ull);
  EXPECT_EQ(g.RandomValue(), static_cast<float>(1406932606.0 / 2147483648.0));
  EXPECT_EQ(g.GetSeed(), 1406932606u);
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

TEST(RandomGenerator, RandomFromSeedIsRepeatableAndInUnitRange) {
  for (int32_t seed : {0, 1, -1, 61, 12345, -987654321, INT32_MAX, INT32_MIN}) {
    const float v = RandomFromSeed(seed);
    EXPECT_EQ(v, RandomFromSeed(seed));
    EXPECT_EQ(v, ReferenceFromSeed(seed)) << seed;
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
  // Hand computation for seed 0: x = 61; * 9 = 549; ^ (549 >> 4 = 34) = 519;
  // 519 * 0x27D4EB2D wraps to 0xC0A8C83B (negative); ^ (x >> 15, arithmetic 0xFFFF8151)
  // = 0x3F57496A; & 0x7FFF = 0x496A = 18794.
  EXPECT_EQ(RandomFromSeed(0), 18794.0f / 32767.0f);
}

int32_t ReferenceMix3(int32_t a, int32_t b, int32_t c) {
  uint32_t ua = a, ub = b, uc = c;
  auto sar = [](uint32_t v, int n) { return static_cast<uint32_t>(static_cast<int32_t>(v) >> n); };
  ua -= ub; ua -= uc; ua ^= sar(ub, 13);
  uc -= ua; uc -= ub; uc ^= ua << 8;
  ub -= ua; ub -= uc; ub ^= sar(uc, 13);
  ua -= ub; ua -= uc; ua ^= sar(ub, 12);
  uc -= ua; uc -= ub; uc ^= ua << 16;
  ub -= ua; ub -= uc; ub ^= sar(uc, 5);
  ua -= ub; ua -= uc; ua ^= sar(ub, 3);
  uc -= ua; uc -= ub; uc ^= ua << 10;
  ub -= ua; ub -= uc; ub ^= sar(uc, 15);
  return static_cast<int32_t>(ub);
}

TEST(RandomGenerator, Mix3MatchesReference) {
  const int32_t triples[][3] = {{0, 0, 0}, {1, 2, 3}, {-1, 7, INT32_MIN}, {123456, -654321, 0x27D4EB2D}};
  for (const auto& t : triples) EXPECT_EQ(Mix3(t[0], t[1], t[2]), ReferenceMix3(t[0], t[1], t[2]));
  // All zero inputs: every step leaves zero.
  EXPECT_EQ(Mix3(0, 0, 0), 0);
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
