#pragma once

// The reflected CRC-32 of packets (polynomial 0xEDB88320, start and final value all ones,
// "123456789" gives 0xCBF43926), sixteen bytes per step over slice tables built once. The
// network transport checks every datagram with it. Files use CRCCalculator, another CRC.

#include <cstddef>
#include <cstdint>

// The checksum of n bytes continued from `crc` (0 for a fresh checksum; a previous result to
// go on over more bytes).
uint32_t PacketCrc32(uint32_t crc, const void* data, size_t n);
