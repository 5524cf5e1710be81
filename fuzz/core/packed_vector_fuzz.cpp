// Decodes arbitrary 32-bit codes as packed directions and positions, and packs arbitrary
// floats. Whatever the bits, decoding gives finite components (or the no-position marker), a
// direction code whose fields lie within the clamps packs back to itself, and packing never
// fails on values that are no number or infinite.

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/math/packed_vector.hpp"

namespace {

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

int Ext(uint32_t v, int bits) {
  const int value = static_cast<int>(v & ((1u << bits) - 1));
  return value >= (1 << (bits - 1)) ? value - (1 << bits) : value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (size_t at = 0; at + 4 <= size; at += 4) {
    uint32_t code;
    std::memcpy(&code, data + at, 4);
    Vector3 d;
    UnpackDirection(code, d);
    if (!Finite(d)) __builtin_trap();
    const bool inside = Ext(code, 11) >= -1023 && Ext(code >> 11, 11) >= -1023 && Ext(code >> 22, 10) >= -511;
    if (inside && PackDirection(d) != code) __builtin_trap();
    Vector3 p;
    UnpackPosition(code, p);
    if (code == kNoPositionCode) {
      if (p.x != -FLT_MAX) __builtin_trap();
    } else if (!Finite(p)) {
      __builtin_trap();
    }
  }
  for (size_t at = 0; at + 12 <= size; at += 12) {
    Vector3 v;
    std::memcpy(&v.x, data + at, 4);
    std::memcpy(&v.y, data + at + 4, 4);
    std::memcpy(&v.z, data + at + 8, 4);
    Vector3 back;
    UnpackDirection(PackDirection(v), back);
    if (!Finite(back)) __builtin_trap();
    const uint32_t code = PackPosition(v);
    if ((code == kNoPositionCode) != (v.x == -FLT_MAX)) __builtin_trap();
  }
  return 0;
}
