#include "core/io/lzo_decoder.hpp"

#include <cstring>

#include "core/io/qi_stream.hpp"

namespace {

// An extended length stops growing here, far below where adding the last byte and the base
// could wrap.
constexpr uint32_t kMaxExtendedLength = 0xFFFFFFFFu - 1024u;

}  // namespace

// The decoder follows the shape of the format: a literal-run loop with a match loop inside,
// entered at the labels the first byte and the trailing-literal bits choose. Every variable is
// declared before the first jump.
int Lzo1xDecodeStream(QIStream& in, void* destination, uint32_t capacity, uint32_t& produced) {
  uint8_t* const out = static_cast<uint8_t*>(destination);
  uint8_t* op = out;
  uint8_t* const opEnd = out + capacity;
  uint32_t t = 0;      // current code or run length
  uint32_t dist = 0;   // match distance
  uint32_t len = 0;    // match length
  uint32_t low = 0;    // trailing literal count of the last match
  int c = 0;
  int c2 = 0;
  int result = Lzo1xOK;

#define LZO_GET(var)                 \
  do {                               \
    var = in.GetByte();              \
    if (var < 0) {                   \
      result = Lzo1xInputOverrun;    \
      goto done;                     \
    }                                \
  } while (0)
#define LZO_NEED_OP(n)                                            \
  do {                                                            \
    if (static_cast<uint64_t>(opEnd - op) < (uint64_t)(n)) {      \
      result = Lzo1xOutputOverrun;                                \
      goto done;                                                  \
    }                                                             \
  } while (0)
// Reads an extended length: each 0 byte adds 255, the first other byte adds itself + base.
// A literal run or a near match longer than the room left can only overrun, so `early` stops
// its zero run at once; a far match's length is read to the end, as its distance may still make
// it the end marker (which ends the stream whatever its length). Lengths near 2^32 stop anyway.
#define LZO_EXTEND(var, base, early)                                 \
  do {                                                               \
    for (;;) {                                                       \
      LZO_GET(c);                                                    \
      if (c != 0) break;                                             \
      var += 255;                                                    \
      if (early) LZO_NEED_OP(var);                                   \
      if (var > kMaxExtendedLength) {                                \
        result = Lzo1xOutputOverrun;                                 \
        goto done;                                                   \
      }                                                              \
    }                                                                \
    var += (base) + static_cast<uint32_t>(c);                        \
  } while (0)
#define LZO_COPY_LITERALS(n)                                  \
  do {                                                        \
    LZO_NEED_OP(n);                                           \
    if (in.Read(op, (n)) != (n)) {                            \
      result = Lzo1xInputOverrun;                             \
      goto done;                                              \
    }                                                         \
    op += (n);                                                \
  } while (0)

  LZO_GET(c);
  if (c > 17) {
    t = static_cast<uint32_t>(c) - 17;
    if (t < 4) goto match_next;
    LZO_COPY_LITERALS(t);
    goto first_literal_run;
  }
  t = static_cast<uint32_t>(c);
  goto have_code;

  for (;;) {
    LZO_GET(c);
    t = static_cast<uint32_t>(c);
  have_code:
    if (t >= 16) goto match;
    // A literal run.
    if (t == 0) LZO_EXTEND(t, 15u, true);
    t += 3;
    LZO_COPY_LITERALS(t);
  first_literal_run:
    LZO_GET(c);
    t = static_cast<uint32_t>(c);
    if (t >= 16) goto match;
    // A 3-byte match right after a literal run, beyond the M2 range.
    LZO_GET(c2);
    dist = 1 + 0x0800 + (t >> 2) + (static_cast<uint32_t>(c2) << 2);
    len = 3;
    low = t & 3;
    goto copy_match;

    for (;;) {
    match:
      if (t >= 64) {
        LZO_GET(c2);
        dist = 1 + ((t >> 2) & 7) + (static_cast<uint32_t>(c2) << 3);
        len = (t >> 5) + 1;
        low = t & 3;
      } else if (t >= 32) {
        len = t & 31;
        if (len == 0) LZO_EXTEND(len, 31u, true);
        len += 2;
        LZO_GET(c);
        LZO_GET(c2);
        dist = 1 + ((static_cast<uint32_t>(c) | (static_cast<uint32_t>(c2) << 8)) >> 2);
        low = static_cast<uint32_t>(c) & 3;
      } else if (t >= 16) {
        const uint32_t high = (t & 8) << 11;
        len = t & 7;
        if (len == 0) LZO_EXTEND(len, 7u, false);
        len += 2;
        LZO_GET(c);
        LZO_GET(c2);
        dist = high + ((static_cast<uint32_t>(c) | (static_cast<uint32_t>(c2) << 8)) >> 2);
        if (dist == 0) goto done;  // the end-of-stream marker
        dist += 0x4000;
        low = static_cast<uint32_t>(c) & 3;
      } else {
        // A 2-byte match after a match.
        LZO_GET(c2);
        dist = 1 + (t >> 2) + (static_cast<uint32_t>(c2) << 2);
        len = 2;
        low = t & 3;
      }
    copy_match:
      if (dist > static_cast<uint64_t>(op - out)) {
        result = Lzo1xLookbehindOverrun;
        goto done;
      }
      LZO_NEED_OP(len);
      if (dist >= len) {
        std::memcpy(op, op - dist, len);
        op += len;
      } else {
        // Overlapping: each byte may be one this match just produced.
        const uint8_t* from = op - dist;
        for (uint32_t k = 0; k < len; k++) op[k] = from[k];
        op += len;
      }
      t = low;
      if (t == 0) break;
    match_next:
      // 1 to 3 literals before the next code.
      LZO_NEED_OP(t);
      for (uint32_t k = 0; k < t; k++) {
        LZO_GET(c);
        *op++ = static_cast<uint8_t>(c);
      }
      LZO_GET(c);
      t = static_cast<uint32_t>(c);
    }
  }

done:
  produced = static_cast<uint32_t>(op - out);
  return result;

#undef LZO_GET
#undef LZO_NEED_OP
#undef LZO_EXTEND
#undef LZO_COPY_LITERALS
}

namespace {

// Copies n bytes forward, 8 at a time while `slack` allows writing up to 7 bytes past the end
// (they lie inside the destination and are written again by what follows).
inline void CopyForward(uint8_t* op, const uint8_t* from, uint32_t n, bool slack) {
  if (slack) {
    uint32_t k = 0;
    do {
      std::memcpy(op + k, from + k, 8);
      k += 8;
    } while (k < n);
  } else {
    std::memcpy(op, from, n);
  }
}

}  // namespace

int Lzo1xDecodeMemory(const void* source, uint32_t sourceSize, void* destination, uint32_t capacity,
                      uint32_t& consumed, uint32_t& produced) {
  const uint8_t* ip = static_cast<const uint8_t*>(source);
  const uint8_t* const ipStart = ip;
  const uint8_t* const ipEnd = ip + sourceSize;
  uint8_t* const out = static_cast<uint8_t*>(destination);
  uint8_t* op = out;
  uint8_t* const opEnd = out + capacity;
  uint32_t t = 0, dist = 0, len = 0, low = 0;
  int result = Lzo1xOK;

#define LZO_NEED_IP(n)                                        \
  do {                                                        \
    if (static_cast<uint64_t>(ipEnd - ip) < (uint64_t)(n)) {  \
      result = Lzo1xInputOverrun;                             \
      goto done;                                              \
    }                                                         \
  } while (0)
#define LZO_NEED_OP(n)                                        \
  do {                                                        \
    if (static_cast<uint64_t>(opEnd - op) < (uint64_t)(n)) {  \
      result = Lzo1xOutputOverrun;                            \
      goto done;                                              \
    }                                                         \
  } while (0)
#define LZO_EXTEND(var, base, early)                   \
  do {                                                 \
    for (;;) {                                         \
      LZO_NEED_IP(1);                                  \
      if (*ip != 0) break;                             \
      ip++;                                            \
      var += 255;                                      \
      if (early) LZO_NEED_OP(var);                     \
      if (var > kMaxExtendedLength) {                  \
        result = Lzo1xOutputOverrun;                   \
        goto done;                                     \
      }                                                \
    }                                                  \
    var += (base) + static_cast<uint32_t>(*ip++);      \
  } while (0)
#define LZO_COPY_LITERALS(n)                                                                          \
  do {                                                                                                \
    LZO_NEED_OP(n);                                                                                   \
    LZO_NEED_IP(n);                                                                                   \
    CopyForward(op, ip, (n), static_cast<uint64_t>(opEnd - op) >= (n) + 8u && static_cast<uint64_t>(ipEnd - ip) >= (n) + 8u); \
    op += (n);                                                                                        \
    ip += (n);                                                                                        \
  } while (0)

  LZO_NEED_IP(1);
  if (*ip > 17) {
    t = static_cast<uint32_t>(*ip++) - 17;
    if (t < 4) goto match_next;
    LZO_COPY_LITERALS(t);
    goto first_literal_run;
  }

  for (;;) {
    LZO_NEED_IP(1);
    t = *ip++;
    if (t >= 16) goto match;
    if (t == 0) LZO_EXTEND(t, 15u, true);
    t += 3;
    LZO_COPY_LITERALS(t);
  first_literal_run:
    LZO_NEED_IP(1);
    t = *ip++;
    if (t >= 16) goto match;
    LZO_NEED_IP(1);
    dist = 1 + 0x0800 + (t >> 2) + (static_cast<uint32_t>(*ip++) << 2);
    len = 3;
    low = t & 3;
    goto copy_match;

    for (;;) {
    match:
      if (t >= 64) {
        LZO_NEED_IP(1);
        dist = 1 + ((t >> 2) & 7) + (static_cast<uint32_t>(*ip++) << 3);
        len = (t >> 5) + 1;
        low = t & 3;
      } else if (t >= 32) {
        len = t & 31;
        if (len == 0) LZO_EXTEND(len, 31u, true);
        len += 2;
        LZO_NEED_IP(2);
        dist = 1 + ((static_cast<uint32_t>(ip[0]) | (static_cast<uint32_t>(ip[1]) << 8)) >> 2);
        low = ip[0] & 3u;
        ip += 2;
      } else if (t >= 16) {
        const uint32_t high = (t & 8) << 11;
        len = t & 7;
        if (len == 0) LZO_EXTEND(len, 7u, false);
        len += 2;
        LZO_NEED_IP(2);
        dist = high + ((static_cast<uint32_t>(ip[0]) | (static_cast<uint32_t>(ip[1]) << 8)) >> 2);
        low = ip[0] & 3u;
        ip += 2;
        if (dist == 0) goto done;  // the end-of-stream marker
        dist += 0x4000;
      } else {
        LZO_NEED_IP(1);
        dist = 1 + (t >> 2) + (static_cast<uint32_t>(*ip++) << 2);
        len = 2;
        low = t & 3;
      }
    copy_match:
      if (dist > static_cast<uint64_t>(op - out)) {
        result = Lzo1xLookbehindOverrun;
        goto done;
      }
      LZO_NEED_OP(len);
      if (dist >= 8 && static_cast<uint64_t>(opEnd - op) >= len + 8u) {
        // Eight-byte steps never read what they write when the distance is at least 8.
        CopyForward(op, op - dist, len, true);
        op += len;
      } else if (dist == 1 && len >= 4) {
        std::memset(op, op[-1], len);
        op += len;
      } else {
        const uint8_t* from = op - dist;
        for (uint32_t k = 0; k < len; k++) op[k] = from[k];
        op += len;
      }
      t = low;
      if (t == 0) break;
    match_next:
      LZO_NEED_OP(t);
      LZO_NEED_IP(t + 1);
      if (opEnd - op >= 4 && ipEnd - ip >= 4) {
        // 1 to 3 literals: four bytes copied, the extra ones written again later.
        std::memcpy(op, ip, 4);
        op += t;
        ip += t;
      } else {
        for (uint32_t k = 0; k < t; k++) *op++ = *ip++;
      }
      t = *ip++;
    }
  }

done:
  consumed = static_cast<uint32_t>(ip - ipStart);
  produced = static_cast<uint32_t>(op - out);
  return result;

#undef LZO_NEED_IP
#undef LZO_NEED_OP
#undef LZO_EXTEND
#undef LZO_COPY_LITERALS
}
