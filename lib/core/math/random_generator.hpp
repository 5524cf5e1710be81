#pragma once

// Random numbers of the simulation.
//
// RandomGenerator is a small linear congruential generator whose sequence is part of saved
// games and of network determinism: seed' = (seed * 1103515245 + 12345) mod 2^31. Its values
// must never change. One global instance exists (GRandGen); instances have no lock and are used
// by one thread at a time.
//
// The stateless hashes turn a seed or a grid position into a repeatable value, so placement of
// terrain decoration and similar gives the same result on every run.
//
// CRand is the "C library" generator of the particle and cookie code, whose formulas divide by
// 32767: values 0..32767 from seed' = seed * 214013 + 2531011, value = (seed' >> 16) & 0x7FFF.
// Seed rule: every thread starts with seed 1 (as the C runtime does) until CSRand changes the
// calling thread's seed; the state is per thread, so no lock is needed.

#include <cstdint>

class RandomGenerator {
public:
  // Seeded from AppTickCount() + 3256, so two runs differ.
  RandomGenerator();
  // The seed is stored unchanged; the sequence repeats for the same seed.
  explicit RandomGenerator(uint32_t seed) : _seed(seed) {}

  uint32_t GetSeed() const { return _seed; }
  void SetSeed(uint32_t seed) { _seed = seed; }

  // The next value in [0, 1): seed * 2^-31 after the step.
  float RandomValue() {
    _seed = (_seed * 1103515245u + 12345u) & 0x7FFFFFFFu;
    const float v = static_cast<float>(_seed) * (1.0f / 2147483648.0f);
    // The 64 largest seeds round up to 1.0 in single precision; they give the largest float
    // below 1 so that the result stays inside [0, 1) and can index a table of n entries.
    return v < 1.0f ? v : 0.99999994f;
  }
  // Uniform in [a - b, a + b).
  float PlusMinus(float a, float b) { return a + b * (2.0f * RandomValue() - 1.0f); }
  // Between min and max, bell-shaped around mid (the mean of four draws, mapped piecewise).
  float Gauss(float min, float mid, float max) {
    float sum = RandomValue();
    sum += RandomValue();
    sum += RandomValue();
    sum += RandomValue();
    const float x = sum * 0.25f;
    if (x < 0.5f) return min + (mid - min) * (2.0f * x);
    return mid + (max - mid) * (2.0f * x - 1.0f);
  }

private:
  uint32_t _seed;
};

// The global generator, built before the entry point runs. Main thread.
extern RandomGenerator GRandGen;

// Integer hash of a seed mapped to [0, 1] (both ends included): the low 15 bits divided by
// 32767 in single precision (a true division, which differs from multiplying by the rounded
// reciprocal for some inputs; placement of terrain decoration depends on it bit for bit).
float RandomFromSeed(int32_t seed);

// The mixing step of the Jenkins hash with the second and third arguments exchanged; returns
// the final b. Right shifts are arithmetic, arithmetic wraps at 32 bits.
int32_t Mix3(int32_t a, int32_t b, int32_t c);
// RandomFromSeed of the three seeds mixed (Mix3): the same on every machine.
float RandomFromSeeds(int32_t a, int32_t b, int32_t c);

// 12-bit key from the low six bits of x and z, interleaved from the top: bit 0 of x is bit 11,
// bit 0 of z bit 10, ..., bit 5 of x bit 1, bit 5 of z bit 0. Higher bits are ignored.
int InterleaveBits(int x, int z);

// The next value 0..32767 of the calling thread's C-library-style generator.
int CRand();
// Sets the calling thread's CRand seed.
void CSRand(uint32_t seed);
