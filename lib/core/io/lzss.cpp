#include "core/io/lzss.hpp"

#include <algorithm>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"

namespace {

constexpr int kWindow = 4096;        // ring window size (N)
constexpr int kMaxMatch = 18;        // look-ahead and longest reference (F)
constexpr int kThreshold = 2;        // longest match still sent as literals
constexpr int kStart = kWindow - kMaxMatch;  // first write index r
constexpr int kNil = kWindow;        // "no node" in the search trees

// Steps over n output bytes with the ring window only (no destination, so no overflow check:
// a reference longer than the rest just ends the loop).
bool Skip(int n, QIStream& in) {
  if (n < 1) return true;
  uint8_t window[kWindow];
  std::memset(window, 0x20, sizeof(window));
  int r = kStart;
  uint32_t sum = 0;
  uint32_t flags = 0;  // bit 8 and up count the flag bits left
  int remaining = n;
  auto readFailed = [&in]() {
    if (in.fail() || in.eof()) {
      LogMessage("%s", "LZW: stream read failed");
      return true;
    }
    return false;
  };
  while (remaining > 0) {
    flags >>= 1;
    if ((flags & 0x100) == 0) {
      // At the end GetByte answers -1 and sets eof, which readFailed reports.
      const int c = in.GetByte();
      if (readFailed()) return false;
      flags = static_cast<uint32_t>(c) | 0xFF00;
    }
    if (flags & 1) {
      const int c = in.GetByte();
      if (readFailed()) return false;
      const uint8_t byte = static_cast<uint8_t>(c);
      window[r] = byte;
      r = (r + 1) & (kWindow - 1);
      sum += byte;
      remaining--;
    } else {
      const int b0 = in.GetByte();
      const int b1 = in.GetByte();
      if (readFailed()) return false;
      const int distance = b0 | ((b1 & 0xF0) << 4);
      const int length = (b1 & 0x0F) + kThreshold + 1;
      int from = r - distance;
      for (int k = 0; k < length; k++) {
        const uint8_t byte = window[(from + k) & (kWindow - 1)];
        window[r] = byte;
        r = (r + 1) & (kWindow - 1);
        sum += byte;
      }
      remaining -= length;
    }
  }
  const uint32_t stored = static_cast<uint32_t>(in.ReadInt32());
  if (in.fail() || in.eof()) {
    LogMessage("%s", "LZW: end of stream");
    return false;
  }
  if (stored != sum) {
    LogMessage("%s", "Checksum");
    return false;
  }
  return true;
}

// Copies a reference of `length` bytes (3 to 18) to out[at...], reading `back` bytes behind
// (1 to 4,096): the ring window always holds the last 4,096 output bytes, so its slot at
// r - d is the output byte `back` = (d ? d : 4,096) bytes ago, or a pre-filled space when the
// output is not that long yet. The caller has checked that the bytes fit.
inline void CopyReference(uint8_t* out, int at, int back, int length) {
  int k = 0;
  if (back > at) {
    // The part that lies before the first output byte reads the window's initial spaces.
    k = std::min(length, back - at);
    std::memset(out + at, 0x20, static_cast<size_t>(k));
  }
  if (back >= length) {
    std::memcpy(out + at + k, out + at + k - back, static_cast<size_t>(length - k));
  } else {
    // Overlapping: each byte may be one this reference produced.
    for (; k < length; k++) out[at + k] = out[at + k - back];
  }
}

// Decodes n bytes into `destination`. References copy from the output itself (the window
// never needs to exist); whole groups are read straight from the stream's window while it holds
// one and the output has room for it, item by item through GetByte otherwise. The checksum is
// summed over the output at the end, each byte as unsigned or, for `signedSum`, as a signed
// 8-bit value.
bool Decode(uint8_t* destination, int n, QIStream& in, bool signedSum) {
  if (n < 1) return true;
  // The largest group: a flag byte and 8 references, producing at most 8 x 18 bytes.
  constexpr uint32_t kMaxGroupBytes = 17;
  constexpr int kMaxGroupOutput = 8 * kMaxMatch;
  auto readFailed = [&in]() {
    if (in.fail() || in.eof()) {
      LogMessage("%s", "LZW: stream read failed");
      return true;
    }
    return false;
  };
  int out = 0;
  while (out < n) {
    // Fast path: a whole group whose bytes are in the window and whose output surely fits.
    uint32_t available = 0;
    const uint8_t* p = n - out >= kMaxGroupOutput && !in.fail() && !in.eof() ? in.PeekWindow(available) : nullptr;
    if (p && available >= kMaxGroupBytes) {
      const uint8_t* const begin = p;
      unsigned flags = *p++;
      for (int item = 0; item < 8; item++, flags >>= 1) {
        if (flags & 1) {
          destination[out++] = *p++;
        } else {
          const int distance = p[0] | ((p[1] & 0xF0) << 4);
          const int length = (p[1] & 0x0F) + kThreshold + 1;
          p += 2;
          CopyReference(destination, out, distance ? distance : kWindow, length);
          out += length;
        }
      }
      in.Skip(static_cast<uint32_t>(p - begin));
      continue;
    }
    // Slow path: one group item by item, with every check.
    const int flagByte = in.GetByte();
    if (readFailed()) return false;
    unsigned flags = static_cast<unsigned>(flagByte);
    for (int item = 0; item < 8 && out < n; item++, flags >>= 1) {
      if (flags & 1) {
        const int c = in.GetByte();
        if (readFailed()) return false;
        destination[out++] = static_cast<uint8_t>(c);
      } else {
        const int b0 = in.GetByte();
        const int b1 = in.GetByte();
        if (readFailed()) return false;
        const int distance = b0 | ((b1 & 0xF0) << 4);
        const int length = (b1 & 0x0F) + kThreshold + 1;
        if (length > n - out) {
          LogMessage("%s", "LZW overflow");
          return false;
        }
        CopyReference(destination, out, distance ? distance : kWindow, length);
        out += length;
      }
    }
  }
  const uint32_t stored = static_cast<uint32_t>(in.ReadInt32());
  if (in.fail() || in.eof()) {
    LogMessage("%s", "LZW: end of stream");
    return false;
  }
  uint32_t sum = 0;
  if (signedSum) {
    for (int i = 0; i < n; i++) sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(destination[i])));
  } else {
    for (int i = 0; i < n; i++) sum += destination[i];
  }
  if (stored != sum) {
    LogMessage("%s", "Checksum");
    return false;
  }
  return true;
}

// The binary-tree match finder over the ring window (with an 17-byte mirror after its end so
// that strings starting near the end compare without wrapping).
class LzssTrees {
public:
  LzssTrees() {
    for (int i = kWindow + 1; i <= kWindow + 256; i++) right_[i] = kNil;
    for (int i = 0; i < kWindow; i++) parent_[i] = kNil;
  }

  uint8_t text[kWindow + kMaxMatch - 1];
  int matchPosition = 0;
  int matchLength = 0;

  // Inserts the string at r and finds the longest earlier match (the first one of a length
  // is kept; the search stops at kMaxMatch).
  void Insert(int r) {
    int cmp = 1;
    const uint8_t* key = &text[r];
    int p = kWindow + 1 + key[0];
    right_[r] = left_[r] = kNil;
    matchLength = 0;
    for (;;) {
      if (cmp >= 0) {
        if (right_[p] != kNil) {
          p = right_[p];
        } else {
          right_[p] = r;
          parent_[r] = p;
          return;
        }
      } else {
        if (left_[p] != kNil) {
          p = left_[p];
        } else {
          left_[p] = r;
          parent_[r] = p;
          return;
        }
      }
      int i = 1;
      for (; i < kMaxMatch; i++) {
        cmp = key[i] - text[p + i];
        if (cmp != 0) break;
      }
      if (i > matchLength) {
        matchPosition = p;
        matchLength = i;
        if (i >= kMaxMatch) break;
      }
    }
    // Full-length match: r replaces p in the tree.
    parent_[r] = parent_[p];
    left_[r] = left_[p];
    right_[r] = right_[p];
    parent_[left_[p]] = r;
    parent_[right_[p]] = r;
    if (right_[parent_[p]] == p)
      right_[parent_[p]] = r;
    else
      left_[parent_[p]] = r;
    parent_[p] = kNil;
  }

  void Remove(int p) {
    if (parent_[p] == kNil) return;
    int q;
    if (right_[p] == kNil) {
      q = left_[p];
    } else if (left_[p] == kNil) {
      q = right_[p];
    } else {
      q = left_[p];
      if (right_[q] != kNil) {
        do {
          q = right_[q];
        } while (right_[q] != kNil);
        right_[parent_[q]] = left_[q];
        parent_[left_[q]] = parent_[q];
        left_[q] = left_[p];
        parent_[left_[p]] = q;
      }
      right_[q] = right_[p];
      parent_[right_[p]] = q;
    }
    parent_[q] = parent_[p];
    if (right_[parent_[p]] == p)
      right_[parent_[p]] = q;
    else
      left_[parent_[p]] = q;
    parent_[p] = kNil;
  }

private:
  // Node kNil (index kWindow) is a scratch slot: writes to it are harmless.
  int left_[kWindow + 1];
  int right_[kWindow + 257];
  int parent_[kWindow + 1];
};

}  // namespace

bool LzssDecode(void* destination, int n, QIStream& in) {
  return Decode(static_cast<uint8_t*>(destination), n, in, false);
}

bool LzssDecodeSignedSum(void* destination, int n, QIStream& in) {
  return Decode(static_cast<uint8_t*>(destination), n, in, true);
}

bool LzssSkip(int n, QIStream& in) { return Skip(n, in); }

void LzssEncode(QOStream& out, QIStream& in) {
  int c = in.GetByte();
  if (c < 0) return;
  // About 50 KiB of trees: on the heap, not the stack.
  LzssTrees* trees = new LzssTrees();
  uint8_t* text = trees->text;
  uint32_t sum = 0;
  uint8_t group[17];
  group[0] = 0;
  int groupLength = 1;
  uint8_t mask = 1;
  int s = 0;
  int r = kStart;
  // Deterministic output: the look-ahead beyond short inputs and the mirror start as zeros.
  std::memset(text, 0, sizeof(trees->text));
  std::memset(text, 0x20, r);
  int len = 0;
  for (; len < kMaxMatch && c >= 0; len++) {
    text[r + len] = static_cast<uint8_t>(c);
    sum += static_cast<uint8_t>(c);
    if (len + 1 < kMaxMatch) c = in.GetByte();
  }
  for (int i = 1; i <= kMaxMatch; i++) trees->Insert(r - i);
  trees->Insert(r);
  do {
    if (trees->matchLength > len) trees->matchLength = len;
    if (trees->matchLength <= kThreshold) {
      trees->matchLength = 1;
      group[0] |= mask;
      group[groupLength++] = text[r];
    } else {
      const int d = (r - trees->matchPosition) & (kWindow - 1);
      group[groupLength++] = static_cast<uint8_t>(d & 0xFF);
      group[groupLength++] =
          static_cast<uint8_t>(((d >> 4) & 0xF0) | (trees->matchLength - (kThreshold + 1)));
    }
    mask = static_cast<uint8_t>(mask << 1);
    if (mask == 0) {
      out.Write(group, groupLength);
      group[0] = 0;
      groupLength = 1;
      mask = 1;
    }
    const int lastMatch = trees->matchLength;
    int i = 0;
    for (; i < lastMatch; i++) {
      c = in.GetByte();
      if (c < 0) break;
      trees->Remove(s);
      text[s] = static_cast<uint8_t>(c);
      if (s < kMaxMatch - 1) text[s + kWindow] = static_cast<uint8_t>(c);
      sum += static_cast<uint8_t>(c);
      s = (s + 1) & (kWindow - 1);
      r = (r + 1) & (kWindow - 1);
      trees->Insert(r);
    }
    while (i++ < lastMatch) {
      trees->Remove(s);
      s = (s + 1) & (kWindow - 1);
      r = (r + 1) & (kWindow - 1);
      if (--len) trees->Insert(r);
    }
  } while (len > 0);
  if (groupLength > 1) out.Write(group, groupLength);
  uint8_t checksum[4] = {static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8),
                         static_cast<uint8_t>(sum >> 16), static_cast<uint8_t>(sum >> 24)};
  out.Write(checksum, 4);
  delete trees;
}

void LzssEncodeMemory(QOStream& out, const void* data, uint32_t n) {
  QIStrStream in(data, n);
  LzssEncode(out, in);
}
