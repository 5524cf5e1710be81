#pragma once

// Helpers shared by the core command handlers.

#include <cstdint>
#include <cstring>

// Rounds to the nearest integer, ties to even, by the single-precision trick (add 1.5 * 2^23,
// take the low 23 mantissa bits minus 2^22): exact below 4,194,304 in magnitude; anything
// else (huge values, infinities, NaN) lands inside [-4194304, 4194303].
inline int RoundIndex(float x) {
  volatile float f = x + 12582912.0f;
  const float g = f;
  uint32_t bits;
  std::memcpy(&bits, &g, sizeof(bits));
  return static_cast<int>(bits & 0x7FFFFF) - 0x400000;
}

// Limits of what one command may build, so that a short script cannot double a text or an
// array until memory runs out.
constexpr int kMaxScriptStringLength = 16 * 1024 * 1024;
constexpr int kMaxScriptArraySize = 1024 * 1024;
