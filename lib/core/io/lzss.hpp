#pragma once

// The system's own LZSS format: compressed files in banks and the LZSS blocks of the
// serialization stream.
//
// Layout (nothing at all for 0 input bytes): a 4,096-byte ring window, every byte 0x20 at
// first, written at r = 4,078 on. Groups follow, each a flag byte and up to 8 items, flag bits
// least significant first: bit 1 = one literal byte; bit 0 = a reference of two bytes b0, b1,
// distance d = b0 | ((b1 & 0xF0) << 4), length (b1 & 0x0F) + 3, whose bytes are copied one by
// one from window position (r - d + k) mod 4,096 (a reference may overlap what it produces).
// Unused flag bits of the last group are 0. After the data: the 32-bit little-endian sum of all
// output bytes (unsigned, mod 2^32). The output length is not stored: the reader knows it.
//
// Decoding never writes more than the length it is given: a reference that would produce more
// is refused ("LZW overflow"). Failures are logged through LogMessage and answered with false.

#include <cstdint>

class QIStream;
class QOStream;

// Produces exactly n bytes into `destination`; true on success. n < 1 reads nothing.
bool LzssDecode(void* destination, int n, QIStream& in);
// The same for the texture files' levels, whose checksum adds every output byte as a signed
// 8-bit value (into a 32-bit sum).
bool LzssDecodeSignedSum(void* destination, int n, QIStream& in);
// Decodes n bytes into the window only, to step over a compressed block.
bool LzssSkip(int n, QIStream& in);
// Compresses everything from the input's position to its end; writes nothing for no input.
void LzssEncode(QOStream& out, QIStream& in);
void LzssEncodeMemory(QOStream& out, const void* data, uint32_t n);
