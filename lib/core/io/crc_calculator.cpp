/*
 * Computes a 32-bit CRC, highest bit first, one table lookup per byte. CRC starts from all ones
 * and inverts the result.
 */
#include "core/io/crc_calculator.hpp"

namespace {
constexpr uint32_t kPolynomial = 0x04C11DB7u;
}

CRCCalculator::CRCCalculator() {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i << 24;
    for (int bit = 0; bit < 8; bit++) c = (c & 0x80000000u) ? (c << 1) ^ kPolynomial : c << 1;
    table_[i] = c;
  }
}

uint32_t CRCCalculator::CRC(const void* data, int n) const { return ~Continue(0xFFFFFFFFu, data, n); }

// Takes and returns the uninverted register, so data can be fed in consecutive pieces; with n at
// 0, c comes back unchanged.
uint32_t CRCCalculator::Continue(uint32_t c, const void* data, int n) const {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (int i = 0; i < n; i++) c = (c << 8) ^ table_[(c >> 24) ^ p[i]];
  return c;
}
