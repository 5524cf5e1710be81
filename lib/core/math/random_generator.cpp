/*
 * Computes repeatable pseudo-random numbers in two ways. The hashes keep no state: RandomFromSeeds
 * passes the result of Mix3 to RandomFromSeed. CRand instead steps a per-thread seed, which CSRand
 * replaces.
 */
#include "core/math/random_generator.hpp"

#include "core/diagnostics/app_frame_functions.hpp"

RandomGenerator::RandomGenerator() : _seed(AppTickCount() + 3256u) {}

RandomGenerator GRandGen;

namespace {

// Signed arithmetic with two's-complement wrap-around, without undefined overflow.
inline int32_t Sub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t Mul(int32_t a, uint32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * b); }
inline int32_t Shl(int32_t a, int n) { return static_cast<int32_t>(static_cast<uint32_t>(a) << n); }

thread_local uint32_t tCRandSeed = 1;

}  // namespace

float RandomFromSeed(int32_t seed) {
  int32_t x = seed ^ 61 ^ (seed >> 16);
  x = Mul(x, 9);
  x = x ^ (x >> 4);
  x = Mul(x, 0x27D4EB2Du);
  x = x ^ (x >> 15);
  // The mask also drops the sign bit, so a negative x still gives 0..32767 and a result within
  // 0..1.
  return static_cast<float>(x & 0x7FFF) / 32767.0f;
}

int32_t Mix3(int32_t a, int32_t b, int32_t c) {
  a = Sub(Sub(a, b), c) ^ (b >> 13);
  c = Sub(Sub(c, a), b) ^ Shl(a, 8);
  b = Sub(Sub(b, a), c) ^ (c >> 13);
  a = Sub(Sub(a, b), c) ^ (b >> 12);
  c = Sub(Sub(c, a), b) ^ Shl(a, 16);
  b = Sub(Sub(b, a), c) ^ (c >> 5);
  a = Sub(Sub(a, b), c) ^ (b >> 3);
  c = Sub(Sub(c, a), b) ^ Shl(a, 10);
  b = Sub(Sub(b, a), c) ^ (c >> 15);
  return b;
}

float RandomFromSeeds(int32_t a, int32_t b, int32_t c) { return RandomFromSeed(Mix3(a, b, c)); }

int InterleaveBits(int x, int z) {
  int key = 0;
  for (int bit = 0; bit < 6; ++bit) {
    // For x = 3 and z = 1, x sets bits 11 and 9 and z sets bit 10: 2048 + 512 + 1024 = 3584.
    key |= ((x >> bit) & 1) << (11 - 2 * bit);
    key |= ((z >> bit) & 1) << (10 - 2 * bit);
  }
  return key;
}

int CRand() {
  // With seed 1 the first step gives 2745024, and 2745024 >> 16 = 41 is returned.
  tCRandSeed = tCRandSeed * 214013u + 2531011u;
  return static_cast<int>((tCRandSeed >> 16) & 0x7FFF);
}

void CSRand(uint32_t seed) { tCRandSeed = seed; }
