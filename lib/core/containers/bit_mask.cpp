/*
 * Each operation works on one array of 32-bit words and the bounds _base and _end, which stay
 * exactly 32 * _count indices apart. Set and the setting form of SetRange first go through Extend,
 * which allocates the larger array and fills it before releasing the old one; Clear, Get and the
 * searches work within the current window and never allocate. Compact moves words and bounds
 * together, so every set bit keeps its index. Storage goes through the virtual AllocWords and
 * FreeWords, which BitMaskMTS overrides as a pair.
 */
#include "core/containers/bit_mask.hpp"

#include <bit>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/memory/mem_functions.hpp"

namespace {

// Word requests at or above this are refused: 2^30 words would overflow a 32-bit byte size.
constexpr int kMaxWords = 1 << 30;

// Masking rounds toward minus infinity, which division would not do for negative indices: 37 gives
// 32 and -5 gives -32.
inline int64_t FloorTo32(int64_t v) { return v & ~int64_t(31); }

}  // namespace

// Virtual calls made during this constructor resolve to BitMask's own AllocWords and FreeWords,
// even when a derived object is being built.
BitMask::BitMask(const BitMask& other) : RefCount(other) { CopyFrom(other); }

BitMask& BitMask::operator=(const BitMask& other) {
  // The reference count stays with the object.
  if (this != &other) CopyFrom(other);
  return *this;
}

BitMask::~BitMask() {
  // A derived mask has freed its words already with its own allocator.
  FreeWords(_words);
}

void BitMask::CopyFrom(const BitMask& other) {
  uint32_t* words = AllocWords(other._count);
  // A null result is a refusal only if words were asked for; copying an empty mask also gets null
  // and must go on to empty this one.
  if (other._count > 0 && !words) return;  // refused: keep the old contents
  FreeWords(_words);
  _words = words;
  if (other._count > 0) std::memcpy(_words, other._words, sizeof(uint32_t) * size_t(other._count));
  _count = other._count;
  _base = other._base;
  _end = other._end;
}

// Does no clearing itself, so every caller must fill all n words.
uint32_t* BitMask::AllocWords(int n) {
  if (n <= 0) return nullptr;
  if (n >= kMaxWords) {
    LogMessage("BitMask: %d words refused", n);
    return nullptr;
  }
  return static_cast<uint32_t*>(GMemFunctions->New(sizeof(uint32_t) * size_t(n)));
}

void BitMask::FreeWords(uint32_t*& words) {
  if (words) GMemFunctions->Delete(words);
  words = nullptr;
}

void BitMask::Reset() {
  FreeWords(_words);
  _count = 0;
  _base = 0;
  _end = 0;
}

bool BitMask::Extend(int i) {
  if (_count == 0) {
    uint32_t* words = AllocWords(1);
    if (!words) return false;
    FreeWords(_words);
    _words = words;
    _words[0] = 0;
    _count = 1;
    _base = int(FloorTo32(i));
    _end = int64_t(_base) + 32;
    return true;
  }
  if (i < _base) {
    // Number of words to add below, rounded up: with _base 64 and i 10, (54 + 31) / 32 = 2, and
    // the window then starts at 0.
    const int64_t k = (int64_t(_base) - i + 31) / 32;
    const int64_t newCount = _count + k;
    if (newCount >= kMaxWords) {
      LogMessage("BitMask: %lld words refused", static_cast<long long>(newCount));
      return false;
    }
    uint32_t* words = AllocWords(int(newCount));
    if (!words) return false;
    std::memset(words, 0, sizeof(uint32_t) * size_t(k));
    // The old words move up by k while _base drops by 32 * k, so their bits keep their indices and
    // _end stays put.
    std::memcpy(words + k, _words, sizeof(uint32_t) * size_t(_count));
    FreeWords(_words);
    _words = words;
    _count = int(newCount);
    _base = int(int64_t(_base) - 32 * k);
    return true;
  }
  if (i >= _end) {
    // Total words needed counted from _base, not the number to add: with _base 0 and i 100 this is
    // 4, so _end becomes 128.
    const int64_t need = (int64_t(i) - _base) / 32 + 1;
    if (need >= kMaxWords) {
      LogMessage("BitMask: %lld words refused", static_cast<long long>(need));
      return false;
    }
    uint32_t* words = AllocWords(int(need));
    if (!words) return false;
    std::memcpy(words, _words, sizeof(uint32_t) * size_t(_count));
    std::memset(words + _count, 0, sizeof(uint32_t) * size_t(need - _count));
    FreeWords(_words);
    _words = words;
    _count = int(need);
    _end = int64_t(_base) + 32 * need;
  }
  return true;
}

void BitMask::Set(int i) {
  if (!Extend(i)) return;
  // The difference is taken in 64 bits because a window reaching from negative to large positive
  // indices can exceed an int. With _base -32, index 5 has offset 37: word 1, bit 5.
  const int64_t off = int64_t(i) - _base;
  _words[off >> 5] |= 1u << (off & 31);
}

void BitMask::Clear(int i) {
  if (i < _base || i >= _end) return;
  const int64_t off = int64_t(i) - _base;
  _words[off >> 5] &= ~(1u << (off & 31));
}

bool BitMask::Get(int i) const {
  if (i < _base || i >= _end) return false;
  const int64_t off = int64_t(i) - _base;
  return (_words[off >> 5] >> (off & 31)) & 1u;
}

void BitMask::SetRange(int first, int n, bool value) {
  if (n <= 0) return;
  int64_t from = first;
  int64_t to = int64_t(first) + n;  // one past the last index
  // Indices past INT_MAX are cut off, which also keeps to - 1 within int for Extend below.
  if (to > int64_t(INT_MAX) + 1) to = int64_t(INT_MAX) + 1;
  if (value) {
    // Extending to both ends covers everything between, since the window is contiguous.
    if (!Extend(first) || !Extend(int(to - 1))) return;
  } else {
    if (from < _base) from = _base;
    if (to > _end) to = _end;
    if (from >= to) return;
  }
  const uint32_t fill = value ? 0xFFFFFFFFu : 0u;
  auto writeBit = [this, value](int64_t index) {
    const int64_t off = index - _base;
    if (value) _words[off >> 5] |= 1u << (off & 31);
    else _words[off >> 5] &= ~(1u << (off & 31));
  };
  int64_t index = from;
  // From 64 bits up, at least one whole word remains after aligning. With _base 0, the range 5 to
  // 99 writes bits 5 to 31, fills words 1 and 2, then writes 96 to 99.
  if (to - from >= 64) {
    // Bits up to a word boundary, whole words, then the rest.
    for (; (index - _base) & 31; ++index) writeBit(index);
    for (; to - index >= 32; index += 32) _words[(index - _base) >> 5] = fill;
  }
  for (; index < to; ++index) writeBit(index);
}

int BitMask::Count() const {
  int n = 0;
  for (int w = 0; w < _count; ++w) n += std::popcount(_words[w]);
  return n;
}

// Takes 64 bits so that NextSet(INT_MAX) can pass 2^31 without overflow.
int BitMask::NextSetFrom(int64_t from) const {
  if (_count == 0 || from >= _end) return INT_MAX;
  if (from < _base) from = _base;
  int64_t off = from - _base;
  int w = int(off >> 5);
  // Hides the bits below the start in the first word only; later words are examined whole.
  uint32_t bits = _words[w] & (0xFFFFFFFFu << (off & 31));
  for (;;) {
    if (bits) return int(int64_t(_base) + 32 * int64_t(w) + std::countr_zero(bits));
    if (++w >= _count) return INT_MAX;
    bits = _words[w];
  }
}

int BitMask::NextSet(int i) const { return NextSetFrom(int64_t(i) + 1); }

int BitMask::FirstSet() const {
  if (_count == 0) return INT_MAX;
  return NextSetFrom(_base);
}

int BitMask::LastSet() const {
  for (int w = _count - 1; w >= 0; --w)
    if (_words[w]) return int(int64_t(_base) + 32 * int64_t(w) + 31 - std::countl_zero(_words[w]));
  return INT_MAX;
}

void BitMask::Compact(bool front, int newBase) {
  const int64_t size = int64_t(_count) * 32;
  if (front) {
    const int first = FirstSet();
    if (first != INT_MAX) {
      // With _base 0, four words and first set bit 70, c is 64: two words drop out and the window
      // becomes 64 to 191.
      const int64_t c = FloorTo32(int64_t(first) - _base);
      if (c < 32) return;
      const int shift = int(c / 32);
      // Source and destination overlap, hence memmove. The words overwritten or left behind at the
      // bottom held no set bits, so clearing the vacated top loses nothing.
      std::memmove(_words, _words + shift, sizeof(uint32_t) * size_t(_count - shift));
      std::memset(_words + (_count - shift), 0, sizeof(uint32_t) * size_t(shift));
      _base = int(int64_t(_base) + c);
      _end += c;
    } else if (newBase != INT_MAX) {
      _base = int(FloorTo32(newBase));
      _end = int64_t(_base) + size;
    }
  } else {
    const int last = LastSet();
    if (last != INT_MAX) {
      // With a window of 0 to 127 and last set bit 10, d is 96, so the window becomes -96 to 31.
      int64_t d = FloorTo32(_end - 1 - last);
      // The window must still start at a representable index.
      if (d > int64_t(_base) - INT_MIN) d = int64_t(_base) - INT_MIN;
      if (d < 32) return;
      const int shift = int(d / 32);
      std::memmove(_words + shift, _words, sizeof(uint32_t) * size_t(_count - shift));
      std::memset(_words, 0, sizeof(uint32_t) * size_t(shift));
      _base = int(int64_t(_base) - d);
      _end -= d;
    } else if (newBase != INT_MAX) {
      // With newBase 50 and two words, end is 64 and the window starts at 0.
      const int64_t end = FloorTo32(int64_t(newBase) + 31);
      // The window must still start at a representable index.
      const int64_t base = end - size < INT_MIN ? FloorTo32(INT_MIN) : end - size;
      _base = int(base);
      _end = base + size;
    }
  }
}

// Assigning in the body, when the object is already a BitMaskMTS, makes the virtual calls reach
// its own allocator. The BitMask copy constructor would take words from GMemFunctions that this
// class would then hand to GMemFunctionsSafe.
BitMaskMTS::BitMaskMTS(const BitMaskMTS& other) : BitMask() { BitMask::operator=(other); }

BitMaskMTS::~BitMaskMTS() {
  // The base destructor would free through the base allocator; free through ours while this
  // object is still a BitMaskMTS.
  Reset();
}

uint32_t* BitMaskMTS::AllocWords(int n) {
  if (n <= 0) return nullptr;
  if (n >= kMaxWords) {
    LogMessage("BitMask: %d words refused", n);
    return nullptr;
  }
  return static_cast<uint32_t*>(GMemFunctionsSafe->New(sizeof(uint32_t) * size_t(n)));
}

// Must stay matched with AllocWords above: words go back to the allocator they came from.
void BitMaskMTS::FreeWords(uint32_t*& words) {
  if (words) GMemFunctionsSafe->Delete(words);
  words = nullptr;
}
