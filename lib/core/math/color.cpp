#include "core/math/color.hpp"

#include <cmath>

uint8_t ColorToByte(float x) {
  const float v = x * 255.0f;
  // Clamping before the rounding gives the same bytes as rounding first, without the undefined
  // conversion of huge values; the negated test sends NaN to 0.
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(std::lrintf(v));
}

PackedColor::PackedColor(const Color& c)
    : PackedColor(ColorToByte(c.r), ColorToByte(c.g), ColorToByte(c.b), ColorToByte(c.a)) {}

PackedColor::operator Color() const {
  constexpr float kInv255 = 0.003921569f;
  return Color(R8() * kInv255, G8() * kInv255, B8() * kInv255, A8() * kInv255);
}
