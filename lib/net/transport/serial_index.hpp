#pragma once

// Channel serials run 1 .. 0xFFFFFFFF and then start again at 1 (0 is never a serial), a cycle
// of 2^32 - 1. The sending side keeps them as they are on the wire and maps them in order
// onto the signed range as BitMask indices, so that a set spans serials on either side of
// 2^31. The receiving side counts them on without end (extended serials, the first is 1):
// a wire serial is read as the extended serial nearest to the newest one received, so a
// sender whose serials wrap (or one that forces them there) is still understood.

#include <cstdint>

inline int SerialIndex(uint32_t serial) { return static_cast<int>(serial ^ 0x80000000u); }
inline uint32_t SerialOfIndex(int index) { return static_cast<uint32_t>(index) ^ 0x80000000u; }

constexpr uint64_t kSerialCycle = 0xFFFFFFFFull;

// The wire serial of an extended serial (>= 1).
inline uint32_t WireSerial(uint64_t extended) { return static_cast<uint32_t>((extended - 1) % kSerialCycle + 1); }

// The wire serial k places before `serial` (1 .. 0xFFFFFFFF), across the wrap.
inline uint32_t SerialBefore(uint32_t serial, uint32_t k) {
  return static_cast<uint32_t>((uint64_t(serial) - 1 + kSerialCycle - k % kSerialCycle) % kSerialCycle + 1);
}

// The extended serial of wire serial `serial` (not 0) nearest to `reference` (>= 1): at most
// half a cycle either way. Zero or below for a serial that would lie before the first one.
inline int64_t UnwrapSerial(uint32_t serial, uint64_t reference) {
  const int64_t p = int64_t(serial) - 1;
  const int64_t r = int64_t((reference - 1) % kSerialCycle);
  int64_t d = p - r;
  constexpr int64_t half = int64_t(kSerialCycle / 2);
  if (d > half) d -= int64_t(kSerialCycle);
  else if (d < -half) d += int64_t(kSerialCycle);
  return int64_t(reference) + d;
}
