#pragma once

// Colours in two forms: Color, four floats for computation (lighting, fading, interface tints;
// values outside 0..1 are allowed while computing), and PackedColor, one 0xAARRGGBB word for
// vertices, textures and configuration values.

#include <cstdint>

class PackedColor;

struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;

  constexpr Color() = default;
  constexpr Color(float rr, float gg, float bb, float aa = 1.0f) : r(rr), g(gg), b(bb), a(aa) {}

  Color operator+(const Color& o) const { return Color(r + o.r, g + o.g, b + o.b, a + o.a); }
  Color operator-(const Color& o) const { return Color(r - o.r, g - o.g, b - o.b, a - o.a); }
  Color operator*(const Color& o) const { return Color(r * o.r, g * o.g, b * o.b, a * o.a); }
  Color operator*(float s) const { return Color(r * s, g * s, b * s, a * s); }
  bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }

  // Perceived brightness 0.299 r + 0.587 g + 0.114 b; alpha is ignored.
  float Brightness() const { return 0.299f * r + 0.587f * g + 0.114f * b; }
};

// x * 255 rounded to nearest (ties to even), clamped to 0..255; NaN gives 0.
uint8_t ColorToByte(float x);

class PackedColor {
public:
  constexpr PackedColor() = default;
  constexpr explicit PackedColor(uint32_t argb) : _value(argb) {}
  constexpr PackedColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
      : _value(uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b)) {}
  explicit PackedColor(const Color& c);

  uint32_t Value() const { return _value; }
  uint8_t A8() const { return uint8_t(_value >> 24); }
  uint8_t R8() const { return uint8_t(_value >> 16); }
  uint8_t G8() const { return uint8_t(_value >> 8); }
  uint8_t B8() const { return uint8_t(_value); }

  // Each channel times 1/255.
  operator Color() const;

  bool operator==(const PackedColor& o) const { return _value == o._value; }
  bool operator!=(const PackedColor& o) const { return _value != o._value; }

private:
  uint32_t _value = 0;
};
