#pragma once

// Writes texture files and texture header files byte by byte from their layout, apart from the
// reader: LZSS streams as literal groups (and hand-made references), LZO1X blocks through
// liblzo2, DXT blocks as given.

#include <lzo/lzo1x.h>

#include <cstdint>
#include <string>
#include <vector>

namespace texture_fixture {

using Bytes = std::vector<uint8_t>;

inline void U8(Bytes& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
inline void U16(Bytes& b, uint32_t v) {
  U8(b, v);
  U8(b, v >> 8);
}
inline void U24(Bytes& b, uint32_t v) {
  U16(b, v);
  U8(b, v >> 16);
}
inline void U32(Bytes& b, uint32_t v) {
  U16(b, v);
  U16(b, v >> 16);
}
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline void Text(Bytes& b, const char* s) {
  while (*s) U8(b, static_cast<uint8_t>(*s++));
}

// A tag as stored: "GGAT", the name as given (already reversed), length, payload.
inline void Tag(Bytes& b, const char* storedName, uint32_t length, const Bytes& payload) {
  Text(b, "GGAT");
  Text(b, storedName);
  U32(b, length);
  Append(b, payload);
}
inline Bytes Word(uint32_t v) {
  Bytes b;
  U32(b, v);
  return b;
}
// Palette entries 0x00RRGGBB, stored blue, green, red.
inline void Palette(Bytes& b, const std::vector<uint32_t>& colours) {
  U16(b, static_cast<uint32_t>(colours.size()));
  for (uint32_t c : colours) {
    U8(b, c);
    U8(b, c >> 8);
    U8(b, c >> 16);
  }
}

// The sliding-window code with literals only, and its checksum (signed byte sum).
inline Bytes LzssLiterals(const Bytes& data) {
  Bytes out;
  int32_t sum = 0;
  for (size_t i = 0; i < data.size(); i += 8) {
    const size_t n = data.size() - i < 8 ? data.size() - i : 8;
    U8(out, (1u << n) - 1);
    for (size_t k = 0; k < n; k++) {
      U8(out, data[i + k]);
      sum += static_cast<int8_t>(data[i + k]);
    }
  }
  U32(out, static_cast<uint32_t>(sum));
  return out;
}

inline Bytes Lzo(const Bytes& data) {
  lzo_init();
  Bytes out(data.size() + data.size() / 16 + 64 + 3);
  std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
  lzo_uint n = out.size();
  lzo1x_1_compress(data.data(), data.size(), out.data(), &n, work.data());
  out.resize(n);
  return out;
}

// A level: header (width with the given flag bits, height, uint24 size) and data.
inline void Level(Bytes& b, uint32_t rawWidth, uint32_t height, const Bytes& data) {
  U16(b, rawWidth);
  U16(b, height);
  U24(b, static_cast<uint32_t>(data.size()));
  Append(b, data);
}
inline void EndOfLevels(Bytes& b) {
  U16(b, 0);
  U16(b, 0);
}

// P8 run-length code: runs of one index as (0x80 | n - 1, index), other texels as literal
// groups (n - 1, indices).
inline Bytes P8RunLength(const Bytes& indices) {
  Bytes out;
  size_t i = 0;
  while (i < indices.size()) {
    size_t run = 1;
    while (i + run < indices.size() && run < 128 && indices[i + run] == indices[i]) run++;
    if (run >= 2) {
      U8(out, 0x80 | (run - 1));
      U8(out, indices[i]);
      i += run;
    } else {
      U8(out, 0);
      U8(out, indices[i]);
      i++;
    }
  }
  return out;
}

}  // namespace texture_fixture
