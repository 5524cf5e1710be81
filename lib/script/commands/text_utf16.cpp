/*
 * Converts text between UTF-8 and UTF-16 and maps single UTF-16 units between upper and lower
 * case. The decoder checks each sequence before AppendCodePoint turns it into one unit or a
 * surrogate pair, and the encoder joins such pairs again. Both append to the output, so a caller
 * wanting only the new text passes an empty string. The two case functions search the same three
 * constant tables in opposite directions. Nothing here keeps state between calls.
 */
#include "script/commands/text_utf16.hpp"

#include <cstdint>

namespace {
constexpr char16_t kReplacement = 0xFFFD;

// Expects a checked code point: at most 0x10FFFF and no surrogate. For 0x1F600, subtracting
// 0x10000 leaves 0xF600, whose top bits 0x3D and low ten bits 0x200 give the pair D83D DE00.
void AppendCodePoint(uint32_t cp, std::u16string& out) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<char16_t>(cp);
  }
}
}  // namespace

void Utf8ToUtf16(const char* text, size_t length, std::u16string& out) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < length) {
    const unsigned char b = s[i];
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      i++;
      continue;
    }
    int extra = 0;
    uint32_t cp = 0;
    uint32_t minimum = 0;
    // C0 and C1 are left out because they could only start overlong forms of ASCII, and lead bytes
    // above F4 because they would pass 0x10FFFF.
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1;
      cp = b & 0x1F;
      minimum = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2;
      cp = b & 0x0F;
      minimum = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3;
      cp = b & 0x07;
      minimum = 0x10000;
    } else {
      out += kReplacement;
      i++;
      continue;
    }
    size_t j = 1;
    for (; j <= static_cast<size_t>(extra); j++) {
      // The byte that breaks a sequence is not consumed, so it is decoded afresh: E2 82 41 gives
      // one replacement and then "A".
      if (i + j >= length || (s[i + j] & 0xC0) != 0x80) break;
      cp = (cp << 6) | (s[i + j] & 0x3F);
    }
    if (j <= static_cast<size_t>(extra)) {
      // Truncated sequence: one replacement for the bytes read so far.
      out += kReplacement;
      i += j;
      continue;
    }
    i += j;
    // The minimum catches overlong forms: E0 80 AF yields 0x2F, below 0x800, so its three bytes
    // become one replacement.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out += kReplacement;
    } else {
      AppendCodePoint(cp, out);
    }
  }
}

void Utf16ToUtf8(const char16_t* units, size_t count, std::string& out) {
  for (size_t i = 0; i < count; i++) {
    uint32_t cp = units[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // Reverses AppendCodePoint: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra
      // increment skips the low unit just used.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      i++;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
}

namespace {

// A range of letters whose lower-case form is a fixed distance away.
struct OffsetRange {
  char16_t first, last;  // upper-case units
  int16_t delta;         // lower = upper + delta
};
// Ranges of alternating pairs: upper at the even (or odd) position, lower right after it.
struct PairRange {
  char16_t first, last;  // first upper, last lower
};

constexpr OffsetRange kOffsets[] = {
    {0x0041, 0x005A, 32},  {0x00C0, 0x00D6, 32},  {0x00D8, 0x00DE, 32},  {0x0388, 0x038A, 37},
    {0x038E, 0x038F, 63},  {0x0391, 0x03A1, 32},  {0x03A3, 0x03AB, 32},  {0x0400, 0x040F, 80},
    {0x0410, 0x042F, 32},  {0x0531, 0x0556, 48},  {0xFF21, 0xFF3A, 32},
};
constexpr PairRange kPairs[] = {
    {0x0100, 0x012F}, {0x0132, 0x0137}, {0x0139, 0x0148}, {0x014A, 0x0177}, {0x0179, 0x017E},
    {0x0460, 0x0481}, {0x048A, 0x04BF}, {0x04C1, 0x04CE}, {0x04D0, 0x052F}, {0x1E00, 0x1E95},
    {0x1EA0, 0x1EFF},
};
// Single pairs that fit no range.
constexpr struct {
  char16_t upper, lower;
} kSingles[] = {
    {0x0178, 0x00FF}, {0x0386, 0x03AC}, {0x038C, 0x03CC},
};

}  // namespace

char16_t ToLowerUnit(char16_t c) {
  for (const OffsetRange& r : kOffsets) {
    if (c >= r.first && c <= r.last) return static_cast<char16_t>(c + r.delta);
  }
  for (const PairRange& p : kPairs) {
    // Parity is counted from the start of the range, not from zero, so ranges with an odd start
    // work too: 0x0139 maps to 0x013A.
    if (c >= p.first && c <= p.last) return ((c - p.first) % 2 == 0) ? static_cast<char16_t>(c + 1) : c;
  }
  for (const auto& s : kSingles) {
    if (c == s.upper) return s.lower;
  }
  return c;
}

char16_t ToUpperUnit(char16_t c) {
  // Needs its own case because the offset ranges skip it. Lowering 0x03A3 gives 0x03C3, so this
  // mapping does not reverse.
  if (c == 0x03C2) return 0x03A3;  // final sigma
  for (const OffsetRange& r : kOffsets) {
    if (c >= r.first + r.delta && c <= r.last + r.delta) return static_cast<char16_t>(c - r.delta);
  }
  for (const PairRange& p : kPairs) {
    if (c >= p.first && c <= p.last) return ((c - p.first) % 2 == 1) ? static_cast<char16_t>(c - 1) : c;
  }
  for (const auto& s : kSingles) {
    if (c == s.lower) return s.upper;
  }
  return c;
}
