/*
 * Checks PacketCrc32 against one fixed value, against a slow bitwise reference over many lengths
 * and start offsets, and against itself when a buffer is passed in two pieces. An initial value of
 * 0 begins a new sum.
 */
#include "core/io/packet_crc.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Bit-at-a-time reference from the definition of the reflected CRC-32.
uint32_t BitwiseCrc(const unsigned char* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; i++) {
    c ^= p[i];
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return ~c;
}

TEST(PacketCrc, CheckValueAndEmpty) {
  EXPECT_EQ(PacketCrc32(0, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(PacketCrc32(0, "", 0), 0u);
}

TEST(PacketCrc, MatchesBitwiseAtEveryLengthAndAlignmentAndContinues) {
  std::vector<unsigned char> bytes(100);
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<unsigned char>(i * 37 + 11);
  for (size_t start = 0; start < 8; start++) {
    for (size_t n = 0; start + n <= bytes.size(); n++) {
      ASSERT_EQ(PacketCrc32(0, bytes.data() + start, n), BitwiseCrc(bytes.data() + start, n)) << start << "," << n;
    }
  }
  // The first result is passed in as the start value of the next call: 13 bytes and then 87 must
  // give the same sum as 100 bytes at once.
  const uint32_t head = PacketCrc32(0, bytes.data(), 13);
  EXPECT_EQ(PacketCrc32(head, bytes.data() + 13, 87), PacketCrc32(0, bytes.data(), 100));
}

}  // namespace
