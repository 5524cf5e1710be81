#pragma once

// The compressed forms of message items: floats as one byte over a fixed range, integers as
// 7-bit groups (low group first, the top bit marking a further byte; signed values mapped to
// unsigned first: v >= 0 to 2v, v < 0 to 1 - 2v), and move names as their place in the
// animation-name table + 1, or 0 followed by the text and its terminating zero when the table
// does not hold them.
//
// Header-only, beside the formats. The name table is filled on the main thread while content
// loads; every machine of a session loads the same content, so the places agree.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "net/messages/network_message_format.hpp"

// The range of a one-byte float compression; false for any other compression.
inline bool CompressedFloatRange(int compression, float& low, float& high) {
  switch (compression) {
    case NCTFloat0To1: low = 0.0f, high = 1.0f; return true;
    case NCTFloat0To2: low = 0.0f, high = 2.0f; return true;
    case NCTFloatM1To1: low = -1.0f, high = 1.0f; return true;
    case NCTFloatAngle: low = -3.14159265f, high = 3.14159265f; return true;
    default: return false;
  }
}
// round((v - low) / (high - low) x 254), limited to 0..254 (a value that is no number gives 0).
inline uint8_t CompressFloatByte(float value, float low, float high) {
  const float scaled = (value - low) / (high - low) * 254.0f;
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 254.0f) return 254;
  // Rounded half away from zero, as lround does: the fraction of a float in 0..254 is exact.
  const int whole = static_cast<int>(scaled);
  return static_cast<uint8_t>(scaled - static_cast<float>(whole) >= 0.5f ? whole + 1 : whole);
}
inline float ExpandFloatByte(uint8_t byte, float low, float high) {
  return low + (high - low) * (static_cast<float>(byte) / 254.0f);
}
// CompressFloatByte of `count` values side by side (the same bytes, four at a time where the
// processor has the vector operations: the same divisions, rounding and limits per value).
inline void CompressFloatBytes(const float* values, size_t count, float low, float high, uint8_t* out) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128 vLow = _mm_set1_ps(low), vRange = _mm_set1_ps(high - low), vScale = _mm_set1_ps(254.0f);
  const __m128 vZero = _mm_setzero_ps(), vHalf = _mm_set1_ps(0.5f);
  for (; i + 4 <= count; i += 4) {
    const __m128 scaled = _mm_mul_ps(_mm_div_ps(_mm_sub_ps(_mm_loadu_ps(values + i), vLow), vRange), vScale);
    // maxps answers its second operand for a value that is no number: 0, as below.
    const __m128 limited = _mm_min_ps(_mm_max_ps(scaled, vZero), vScale);
    const __m128i whole = _mm_cvttps_epi32(limited);
    const __m128 up = _mm_cmpge_ps(_mm_sub_ps(limited, _mm_cvtepi32_ps(whole)), vHalf);
    alignas(16) int32_t rounded[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(rounded), _mm_sub_epi32(whole, _mm_castps_si128(up)));
    for (int k = 0; k < 4; k++) out[i + static_cast<size_t>(k)] = static_cast<uint8_t>(rounded[k]);
  }
#endif
  for (; i < count; i++) out[i] = CompressFloatByte(values[i], low, high);
}
// ExpandFloatByte of `count` bytes side by side (the same values).
inline void ExpandFloatBytes(const uint8_t* bytes, size_t count, float low, float high, float* out) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128 vLow = _mm_set1_ps(low), vRange = _mm_set1_ps(high - low), vSteps = _mm_set1_ps(254.0f);
  for (; i + 4 <= count; i += 4) {
    const __m128 b = _mm_cvtepi32_ps(_mm_setr_epi32(bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]));
    _mm_storeu_ps(out + i, _mm_add_ps(vLow, _mm_mul_ps(vRange, _mm_div_ps(b, vSteps))));
  }
#endif
  for (; i < count; i++) out[i] = ExpandFloatByte(bytes[i], low, high);
}

inline void WriteUnsignedGroups(std::vector<uint8_t>& out, uint32_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<uint8_t>(value));
}
// Reads at `pos`, which moves past the groups; false when the bytes end first or the value
// takes more than 32 bits.
inline bool ReadUnsignedGroups(const uint8_t* data, size_t size, size_t& pos, uint32_t& value) {
  value = 0;
  for (int shift = 0; shift < 35; shift += 7) {
    if (pos >= size) return false;
    const uint8_t byte = data[pos++];
    if (shift == 28 && (byte & 0x70) != 0) return false;
    value |= static_cast<uint32_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}
inline uint32_t SignedToGroups(int32_t value) {
  const int64_t v = value;
  return static_cast<uint32_t>(v >= 0 ? 2 * v : 1 - 2 * v);
}
inline int32_t GroupsToSigned(uint32_t coded) {
  const int64_t c = coded;
  return static_cast<int32_t>((c & 1) == 0 ? c / 2 : (1 - c) / 2);
}

// The animation names both ends of a session know by place.
class AnimationNameTable {
public:
  static AnimationNameTable& Instance() {
    static AnimationNameTable table;
    return table;
  }
  // The place of the name (compared without case), or -1. A small table is searched in order;
  // a larger one (a soldier type adds every move of its graph) by the name folded to lower case.
  int Find(const char* name) const {
    if (names_.size() > kScanLimit) return FindIndexed(name);
    return FindInOrder(name);
  }
  // Adds the name unless the table holds it; its place.
  int Add(const char* name) {
    const int at = Find(name);
    if (at >= 0) return at;
    names_.emplace_back(name);
    shared_.emplace_back(name);
    const int place = static_cast<int>(names_.size()) - 1;
    std::string key(name);
    for (char& c : key) c = Lower(c);
    // The first of two names that differ only in case keeps the key, as the search in order finds it.
    index_.emplace(std::move(key), place);
    return place;
  }
  // The name at the place, or null outside the table.
  const char* At(uint32_t place) const { return place < names_.size() ? names_[place].c_str() : nullptr; }
  // The same name as a shared string (a decoded record takes it without a copy), or null.
  const RStringCT* SharedAt(uint32_t place) const { return place < shared_.size() ? &shared_[place] : nullptr; }
  int Size() const { return static_cast<int>(names_.size()); }
  void Clear() {
    names_.clear();
    shared_.clear();
    index_.clear();
  }

private:
  // Tables up to this many names are searched in order; names from this length on always are.
  static constexpr size_t kScanLimit = 16;
  static constexpr size_t kMaxIndexedName = 256;
  static char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
  int FindInOrder(const char* name) const {
    for (size_t i = 0; i < names_.size(); i++) {
      if (SameName(names_[i].c_str(), name)) return static_cast<int>(i);
    }
    return -1;
  }
  [[gnu::noinline]] int FindIndexed(const char* name) const {
    char folded[kMaxIndexedName];
    size_t n = 0;
    for (; n < sizeof(folded) && name[n] != 0; n++) folded[n] = Lower(name[n]);
    if (n == 0 || n == sizeof(folded)) return FindInOrder(name);
    const auto it = index_.find(std::string_view(folded, n));
    return it == index_.end() ? -1 : it->second;
  }
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  static bool SameName(const char* a, const char* b) {
    for (;; a++, b++) {
      const int ca = *a >= 'A' && *a <= 'Z' ? *a + ('a' - 'A') : *a;
      const int cb = *b >= 'A' && *b <= 'Z' ? *b + ('a' - 'A') : *b;
      if (ca != cb) return false;
      if (ca == 0) return true;
    }
  }
  std::vector<std::string> names_;
  std::vector<RStringCT> shared_;
  // Every name folded to lower case, with its place.
  std::unordered_map<std::string, int, NameHash, std::equal_to<>> index_;
};
