#pragma once

// An LZO1X decoder that reads its input straight from a QIStream: the serialization stream
// does not store the compressed length, so the decoder must consume exactly the compressed
// bytes and leave the stream right after the end-of-stream marker.
//
// The LZO1X instruction stream (as written by the LZO library's LZO1X compressors):
//   first byte > 17       a literal run of (byte - 17) bytes to start with
//   0..15 (after a match) M1: 2-byte match, distance 1 + (t >> 2) + (next << 2)
//   0..15 (otherwise)     literal run of t + 3 bytes (t = 0: 15 + extension bytes, each 0 byte
//                         adding 255), followed by a 3-byte M1 at distance 0x801 + ... when the
//                         next code is below 16
//   16..31                M4: distance 0x4000 + ((t & 8) << 11) + (le16 >> 2), length
//                         (t & 7) + 2 (extended with 7); a distance part of 0 is the end marker
//   32..63                M3: distance 1 + (le16 >> 2), length (t & 31) + 2 (extended with 31)
//   64..255               M2: distance 1 + ((t >> 2) & 7) + (next << 3), length (t >> 5) + 1
// After each match, the low 2 bits of its last-but-one code byte give 0 to 3 literals that
// follow before the next code.
//
// Safety: the destination capacity bounds every write. Input that describes more output than
// the capacity, a match reaching before the start of the output, or input that ends before the
// marker is refused with a negative result; nothing is written past the capacity either way.

#include <cstdint>

class QIStream;

// The results, numbered as the LZO library numbers its errors.
enum Lzo1xResult : int {
  Lzo1xOK = 0,
  Lzo1xInputOverrun = -4,       // the input ended before the end marker
  Lzo1xOutputOverrun = -5,      // the input describes more output than the capacity
  Lzo1xLookbehindOverrun = -6,  // a match reaches before the first output byte
};

// Decodes one LZO1X stream from the input's position into `destination` (at most `capacity`
// bytes). `produced` gets the number of bytes written, also on failure. Lzo1xOK on success,
// with the input positioned right after the end marker.
int Lzo1xDecodeStream(QIStream& in, void* destination, uint32_t capacity, uint32_t& produced);

// The same decoder over a block in memory: `source` holds at most `sourceSize` bytes of the
// stream. `consumed` gets the bytes read up to and including the end marker. Faster than the
// stream form (runs are copied eight bytes at a time where both buffers have room for it); the
// same results and the same bounds: nothing is read past sourceSize or written past capacity.
int Lzo1xDecodeMemory(const void* source, uint32_t sourceSize, void* destination, uint32_t capacity,
                      uint32_t& consumed, uint32_t& produced);
