/*
 * Computes the packet checksum by table lookup. The first call builds the tables in a
 * function-local static, which C++ initialises once even when callers race; later calls only read
 * them. Whole 16-byte blocks use all the tables together, the last 0 to 15 bytes only t[0].
 */
#include "core/io/packet_crc.hpp"

#include <bit>
#include <cstring>

namespace {

struct PacketCrcTables {
  uint32_t t[16][256];
  PacketCrcTables() {
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i;
      for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; i++) {
      // t[s][i] is the effect of byte i followed by s zero bytes. The step looks up t[0] at
      // arbitrary indexes, so t[0] must be complete first.
      for (int s = 1; s < 16; s++) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    }
  }
};

const PacketCrcTables& Tables() {
  static const PacketCrcTables tables;
  return tables;
}

// A little-endian word: the first byte in the low bits.
uint32_t Load(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

}  // namespace

uint32_t PacketCrc32(uint32_t crc, const void* data, size_t n) {
  const auto& t = Tables().t;
  const auto* p = static_cast<const unsigned char*>(data);
  // Undoes the final inversion of an earlier result, so calls can be chained; with n = 0, crc
  // comes back unchanged.
  uint32_t c = ~crc;
  // Sixteen bytes per step, each through its own table.
  while (n >= 16) {
    const uint32_t a = c ^ Load(p), b = Load(p + 4), d = Load(p + 8), e = Load(p + 12);
    // The block's first byte has 15 bytes after it and so uses t[15]; the last has none and uses
    // t[0].
    c = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^ t[11][b & 0xFF] ^
        t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^ t[7][d & 0xFF] ^ t[6][(d >> 8) & 0xFF] ^
        t[5][(d >> 16) & 0xFF] ^ t[4][d >> 24] ^ t[3][e & 0xFF] ^ t[2][(e >> 8) & 0xFF] ^ t[1][(e >> 16) & 0xFF] ^
        t[0][e >> 24];
    p += 16;
    n -= 16;
  }
  while (n--) c = (c >> 8) ^ t[0][(c ^ *p++) & 0xFF];
  return ~c;
}
