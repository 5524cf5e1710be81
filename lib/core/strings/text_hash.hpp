#pragma once

// The program's text hash, h = h * 33 + byte over the unsigned bytes (32-bit wrap-around,
// starting at 0), optionally with A to Z folded to a to z first. The hash tables and the
// string pools use it; bucket placement, and so saved bucket orders, depend on its value.
//
// Eight bytes are taken a step: for the bytes b0 .. b7 of a word,
//   h * 33^8 + b0 * 33^7 + b1 * 33^6 + ... + b7
// is the same value, and the weighted sum of the word is formed inside one 64-bit register
// (pairs, then quads, then the two halves), so the dependent chain is one multiply-add per word.
// A word of m < 8 bytes is weighted as if it had eight (its missing bytes zero) and then
// divided by 33^(8 - m): 33 is odd, so its powers have inverses modulo 2^32.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace text_hash {

constexpr uint32_t Pow33(int k) {
  uint32_t p = 1;
  for (int i = 0; i < k; i++) p *= 33u;
  return p;
}
// The inverse of an odd a modulo 2^32 (Newton's iteration, each step doubling the good bits).
constexpr uint32_t InverseOdd(uint32_t a) {
  uint32_t x = a;  // good to 3 bits for odd a
  for (int i = 0; i < 4; i++) x *= 2u - a * x;
  return x;
}
struct Powers {
  uint32_t pow[9];
  uint32_t inv[9];
};
constexpr Powers MakePowers() {
  Powers t{};
  for (int k = 0; k <= 8; k++) {
    t.pow[k] = Pow33(k);
    t.inv[k] = InverseOdd(Pow33(k));
  }
  return t;
}
inline constexpr Powers kPowers = MakePowers();
static_assert(kPowers.pow[3] * kPowers.inv[3] == 1u);

// The per-byte rule, for the bytes the word steps do not cover.
template <bool kFold>
inline uint32_t FoldByte(uint32_t c) {
  if constexpr (kFold) return (c - 'A' < 26u) ? c + ('a' - 'A') : c;
  return c;
}

// A to Z folded in every byte of a word; bytes from 0x80 up are left alone.
inline uint64_t FoldWord(uint64_t w) {
  constexpr uint64_t k01 = 0x0101010101010101ull;
  const uint64_t low7 = w & (0x7F * k01);
  const uint64_t atLeastA = low7 + (0x80 - 'A') * k01;  // top bit set where the byte is >= 'A'
  const uint64_t aboveZ = low7 + (0x80 - 'Z' - 1) * k01;  // top bit set where the byte is > 'Z'
  const uint64_t capital = atLeastA & ~aboveZ & ~w & (0x80 * k01);
  return w | (capital >> 2);  // 0x80 >> 2 is 'a' - 'A'
}

// b0 * 33^7 + b1 * 33^6 + ... + b7 for the bytes of w, b0 the lowest (modulo 2^32).
inline uint32_t WeightedWord(uint64_t w) {
  constexpr uint64_t kBytes = 0x00FF00FF00FF00FFull;
  constexpr uint64_t kHalves = 0x0000FFFF0000FFFFull;
  // 16-bit lanes b(2k) * 33 + b(2k+1), at most 8670.
  const uint64_t pairs = (w & kBytes) * 33u + ((w >> 8) & kBytes);
  // 32-bit lanes p(2j) * 33^2 + p(2j+1), below 2^24.
  const uint64_t quads = (pairs & kHalves) * Pow33(2) + ((pairs >> 16) & kHalves);
  return static_cast<uint32_t>(quads) * Pow33(4) + static_cast<uint32_t>(quads >> 32);
}

// The top bit of each byte of w that is zero, and maybe of bytes above one (never below it).
inline uint64_t ZeroBytes(uint64_t w) {
  constexpr uint64_t k01 = 0x0101010101010101ull;
  return (w - k01) & ~w & (0x80 * k01);
}

// The hash over `length` bytes (any bytes, NUL included); reads only those bytes.
template <bool kFold>
inline uint32_t HashBytes(const char* text, size_t length) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  uint32_t h = 0;
  if constexpr (std::endian::native == std::endian::little) {
    if (length >= 8) {
      size_t i = 0;
      for (; i + 8 <= length; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if constexpr (kFold) w = FoldWord(w);
        h = h * Pow33(8) + WeightedWord(w);
      }
      const size_t rest = length - i;
      if (rest == 0) return h;
      // The last eight bytes, of which the top `rest` are new.
      uint64_t w;
      std::memcpy(&w, p + length - 8, 8);
      w >>= 8 * (8 - rest);
      if constexpr (kFold) w = FoldWord(w);
      return h * kPowers.pow[rest] + WeightedWord(w) * kPowers.inv[8 - rest];
    }
  }
  for (size_t i = 0; i < length; i++) h = h * 33u + FoldByte<kFold>(p[i]);
  return h;
}

// The aligned word at p, read as a plain load (no library call the address checker would see).
#if defined(__clang__) || defined(__GNUC__)
using AliasWord = uint64_t __attribute__((may_alias));
__attribute__((no_sanitize("address"))) inline uint64_t LoadAligned(const unsigned char* p) {
  return *reinterpret_cast<const AliasWord*>(p);
}
#else
inline uint64_t LoadAligned(const unsigned char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
#endif

// The hash of a NUL-terminated text, and its length. Reads whole aligned words: a word that
// holds a byte of the text lies in that byte's page, so the bytes read past the NUL are never
// outside mapped memory, and their values are masked off (not seen by the address checker,
// which would take them for a read past the string).
template <bool kFold>
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize("address")))
#endif
inline uint32_t HashTerminated(const char* text, size_t* lengthOut = nullptr) {
  if constexpr (std::endian::native == std::endian::little && sizeof(void*) == 8) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(text);
    const size_t skip = address & 7;
    const unsigned char* q = reinterpret_cast<const unsigned char*>(address - skip);
    uint64_t w = LoadAligned(q);
    w >>= 8 * skip;  // the text's first 8 - skip bytes, zeros above them
    const size_t have = 8 - skip;
    uint64_t zeros = ZeroBytes(w);
    const size_t first = zeros ? static_cast<size_t>(std::countr_zero(zeros)) / 8 : 8;
    if (first < have) {
      if (lengthOut) *lengthOut = first;
      w &= (uint64_t(1) << (8 * first)) - 1;
      if constexpr (kFold) w = FoldWord(w);
      return WeightedWord(w) * kPowers.inv[8 - first];
    }
    if constexpr (kFold) w = FoldWord(w);
    uint32_t h = WeightedWord(w) * kPowers.inv[skip];
    size_t length = have;
    for (;;) {
      q += 8;
      w = LoadAligned(q);
      zeros = ZeroBytes(w);
      if (zeros) {
        const size_t m = static_cast<size_t>(std::countr_zero(zeros)) / 8;
        if (lengthOut) *lengthOut = length + m;
        w &= (uint64_t(1) << (8 * m)) - 1;
        if constexpr (kFold) w = FoldWord(w);
        return h * kPowers.pow[m] + WeightedWord(w) * kPowers.inv[8 - m];
      }
      if constexpr (kFold) w = FoldWord(w);
      h = h * Pow33(8) + WeightedWord(w);
      length += 8;
    }
  } else {
    const size_t length = std::strlen(text);
    if (lengthOut) *lengthOut = length;
    return HashBytes<kFold>(text, length);
  }
}

}  // namespace text_hash
