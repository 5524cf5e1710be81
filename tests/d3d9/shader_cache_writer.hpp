#pragma once

// Shader cache files written by the test from the format's description (not by the renderer's
// writer): a header, then records.

#include <cstdint>
#include <string>
#include <vector>

namespace shader_cache_testing {

inline void PutInt32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char(uint8_t(v >> (8 * i)));
}

// The id text with its NUL, one (size, CRC) pair per file, then 0x0902, 41, 55 AA 55 AA, 0.
// Each file's pair is -1, -1 unless given.
inline std::string CacheHeader(size_t files, const std::vector<std::pair<int32_t, uint32_t>>& measured = {}) {
  std::string out("QXShaderCache-id: 0004", 23);
  for (size_t i = 0; i < files; ++i) {
    const auto pair = i < measured.size() ? measured[i] : std::pair<int32_t, uint32_t>(-1, 0xFFFFFFFFu);
    PutInt32(out, uint32_t(pair.first));
    PutInt32(out, pair.second);
  }
  PutInt32(out, 0x0902);
  PutInt32(out, 41);
  out += "\x55\xAA\x55\xAA";
  PutInt32(out, 0);
  return out;
}

inline std::string CacheRecord(const std::string& entry, const std::string& profile, const std::string& code) {
  std::string out = std::string("D3DXCompileShader") + '\0' + entry + '\0' + profile + '\0';
  out += "\x11\x22\x22\x11";
  PutInt32(out, uint32_t(code.size()));
  out += code;
  out += std::string("\x00\xAA\xAA\x00", 4);
  return out;
}

// CRC-32 with the polynomial 0x04C11DB7 most significant bit first, started at 0xFFFFFFFF and
// complemented (bit by bit, without a table).
inline uint32_t Crc32Bzip2(const std::string& bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= uint32_t(b) << 24;
    for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
  }
  return ~c;
}

}  // namespace shader_cache_testing
