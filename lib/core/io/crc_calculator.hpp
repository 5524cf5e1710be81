#pragma once

// CRC-32 over the polynomial 0x04C11DB7, processed most significant bit first, starting from
// 0xFFFFFFFF and inverted at the end (the variant bzip2 uses). File and message checks use it.

#include <cstdint>

class CRCCalculator {
public:
  CRCCalculator();

  // The checksum of n bytes (n <= 0 gives the checksum of nothing, 0).
  uint32_t CRC(const void* data, int n) const;
  // The running register after n more bytes (start at 0xFFFFFFFF; the checksum is its
  // complement), for data read in blocks.
  uint32_t Continue(uint32_t reg, const void* data, int n) const;

private:
  uint32_t table_[256];
};
