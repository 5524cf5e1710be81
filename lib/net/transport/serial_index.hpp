#pragma once

// Channel serials (1 .. 0xFFFFFFFF) as BitMask indices: mapped in order onto the signed range,
// so that a set spans serials on either side of 2^31.

#include <cstdint>

inline int SerialIndex(uint32_t serial) { return static_cast<int>(serial ^ 0x80000000u); }
inline uint32_t SerialOfIndex(int index) { return static_cast<uint32_t>(index) ^ 0x80000000u; }
