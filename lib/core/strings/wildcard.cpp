#include "core/strings/wildcard.hpp"

#include <cstdint>
#include <cstring>

#include "core/containers/auto_array.hpp"

namespace {

inline unsigned char Fold(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Pattern without '*': one walk.
bool MatchNoStar(const unsigned char* t, const unsigned char* p) {
  for (; *p; t++, p++) {
    if (!*t) return false;
    if (*p != '?' && Fold(*t) != Fold(*p)) return false;
  }
  return *t == 0;
}

}  // namespace

// The matcher walks text and pattern together; at a '*' facing a differing character it tries
// the rest of the pattern against every suffix of the text. Done by recursion that costs
// exponential time on patterns such as "a*a*a*...b"; here the same answers come from a table
// of M(i, j) = "text from i matches pattern from j", filled from the ends of both texts:
//   M(n, j)  = every pattern character from j on is '*'
//   M(i, m)  = false                                            (i < n)
//   M(i, j)  = M(i + 1, j + 1)  when p[j] is '?' or equals t[i] folded
//            = M(i, j + 1) or M(i + 1, j + 1) or ... or M(n, j + 1)
//                               when p[j] is '*' (and t[i] is not '*')
//            = false            otherwise
// The "or" over all suffixes is kept as a running column S(i, j) = M(i, j) or S(i + 1, j).
bool WildcardMatch(const char* text, const char* pattern) {
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern);
  if (!std::strchr(pattern, '*')) return MatchNoStar(t, p);

  const size_t n = std::strlen(text);
  const size_t m = std::strlen(pattern);
  const size_t width = m + 1;
  if (width > static_cast<size_t>(AutoArray<uint8_t>::kMaxCapacity / 4)) return false;

  AutoArray<uint8_t, MemAllocLocal<uint8_t, 1024>> rows;
  rows.Resize(static_cast<int>(4 * width));
  uint8_t* next = rows.Data();      // M(i + 1, *)
  uint8_t* nextAny = next + width;  // S(i + 1, *)
  uint8_t* cur = nextAny + width;   // M(i, *)
  uint8_t* curAny = cur + width;    // S(i, *)

  // Row n: only a run of '*' up to the pattern's end matches the empty rest.
  next[m] = 1;
  for (size_t j = m; j-- > 0;) next[j] = (p[j] == '*') && next[j + 1];
  for (size_t j = 0; j <= m; j++) nextAny[j] = next[j];

  for (size_t i = n; i-- > 0;) {
    const unsigned char c = t[i];
    cur[m] = 0;
    curAny[m] = nextAny[m];
    for (size_t j = m; j-- > 0;) {
      const unsigned char pc = p[j];
      uint8_t match;
      if (pc == '?' || Fold(c) == Fold(pc)) {
        match = next[j + 1];
      } else if (pc == '*') {
        match = curAny[j + 1];
      } else {
        match = 0;
      }
      cur[j] = match;
      curAny[j] = match | nextAny[j];
    }
    uint8_t* swap = next;
    next = cur;
    cur = swap;
    swap = nextAny;
    nextAny = curAny;
    curAny = swap;
  }
  return next[0] != 0;
}
