/*
 * Checks the conversion between float colours and 32-bit packed ones, in both directions, and the
 * brightness formula. Packing scales a channel by 255, rounds and clamps it; unpacking divides by
 * 255, and the round trip ties the two together.
 */
#include "core/math/color.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace {

TEST(Color, ColorToByteRoundsTiesToEvenAndClamps) {
  struct Case { float x; int expected; };
  const Case cases[] = {{1.2f, 255}, {-0.1f, 0}, {0.5f, 128} /* 127.5 */, {0.25f, 64} /* 63.75 */,
                        {1.0f, 255}, {0.0f, 0},  {0.002f, 1} /* 0.51 */,  {NAN, 0},
                        {INFINITY, 255}, {-INFINITY, 0}};
  for (const Case& c : cases) EXPECT_EQ(ColorToByte(c.x), c.expected) << c.x;
}

TEST(Color, PacksAsAlphaRedGreenBlue) {
  EXPECT_EQ(PackedColor(Color(1, 0, 0, 1)).Value(), 0xFFFF0000u);
  EXPECT_EQ(PackedColor(Color(0, 0, 1, 0)).Value(), 0x000000FFu);
  // Alpha -3 clamps to 00, red 63.75 rounds to 0x40, green 127.5 to 0x80, and blue 1.2 clamps to
  // FF.
  EXPECT_EQ(PackedColor(Color(0.25f, 0.5f, 1.2f, -3)).Value(), 0x004080FFu);
  const PackedColor p(0x12345678u);
  EXPECT_EQ(p.A8(), 0x12);
  EXPECT_EQ(p.R8(), 0x34);
  EXPECT_EQ(p.G8(), 0x56);
  EXPECT_EQ(p.B8(), 0x78);
  EXPECT_EQ(PackedColor(0x34, 0x56, 0x78, 0x12), p);
}

TEST(Color, UnpacksWithOneOver255) {
  const Color c = PackedColor(0x80FF8000u);
  EXPECT_EQ(c.r, 1.0f);
  EXPECT_FLOAT_EQ(c.g, 128.0f / 255.0f);
  EXPECT_EQ(c.b, 0.0f);
  EXPECT_FLOAT_EQ(c.a, 128.0f / 255.0f);
}

TEST(Color, EveryPackedValueSurvivesARoundTrip) {
  for (uint32_t v = 0; v < 256; ++v) {
    // The odd factors 7 and 13 permute the values modulo 256, so all four channels run through all
    // 256 byte values while differing from each other.
    const uint32_t word = v << 24 | (255 - v) << 16 | ((v * 7) & 255) << 8 | ((v * 13) & 255);
    const PackedColor packed(word);
    EXPECT_EQ(PackedColor(Color(packed)).Value(), word);
  }
}

TEST(Color, BrightnessWeightsChannelsAndIgnoresAlpha) {
  EXPECT_FLOAT_EQ(Color(1, 1, 1, 0).Brightness(), 1.0f);
  EXPECT_FLOAT_EQ(Color(1, 1, 1, 1).Brightness(), 1.0f);
  EXPECT_FLOAT_EQ(Color(0, 1, 0, 1).Brightness(), 0.587f);
  EXPECT_FLOAT_EQ(Color(0, 0, 1, 1).Brightness(), 0.114f);
}

}  // namespace
