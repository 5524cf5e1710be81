#include "render/textures/dxt_decode.hpp"

#include <gtest/gtest.h>
#include <squish.h>

#include <cstdlib>
#include <vector>

#include "render/textures/pixel_conversion.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

std::vector<uint8_t> RandomBlocks(int n, int blockBytes, uint32_t seed) {
  std::vector<uint8_t> b(static_cast<size_t>(n * blockBytes));
  for (uint8_t& v : b) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<uint8_t>(seed >> 24);
  }
  return b;
}

MipmapInfo DxtLevel(PixelFormat format, int w, int h, int pitch) {
  MipmapInfo m;
  m.width = static_cast<int16_t>(w);
  m.height = static_cast<int16_t>(h);
  m.pitch = static_cast<int16_t>(pitch);
  m.destinationFormat = format;
  return m;
}

TEST(DxtDecode, EdgeCasesOfTheBlockRules) {
  // DXT1 with colour 0 == colour 1: indices 0 to 2 that colour, index 3 transparent.
  const uint8_t dxt1[8] = {0x1F, 0xF8, 0x1F, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4};  // indices 0,1,2,3
  uint16_t out[16];
  ConvertDxt1ToArgb1555(out, dxt1, 4, 4);
  const uint16_t c = 0x8000 | ((0xF81F >> 1) & 0x7FE0) | 0x1F;
  EXPECT_EQ(out[0], c);
  EXPECT_EQ(out[1], c);
  EXPECT_EQ(out[2], c);
  EXPECT_EQ(out[3], c & 0x7FFF);
  EXPECT_EQ(DecodeDxtTexel(PixelFormat::DXT1, dxt1, 3, 0), 0x00FF00FFu);
  // DXT5 alpha 255 / 0: index 2 is 219 (13 in ARGB4444).
  uint8_t dxt5[16] = {255, 0, 2};  // texel 0 index 2
  EXPECT_EQ(DecodeDxtTexel(PixelFormat::DXT5, dxt5, 0, 0) >> 24, 219u);
  ConvertDxt5ToArgb4444(out, dxt5, 4, 4);
  EXPECT_EQ(out[0] >> 12, 13);
  // Four-colour mode: thirds truncated toward zero in the 5- and 6-bit space.
  const uint8_t four[8] = {0x00, 0xF8, 0x00, 0x00, 0x02, 0, 0, 0};  // red 31 -> 0, texel 0 index 2
  EXPECT_EQ((DecodeDxtTexel(PixelFormat::DXT1, four, 0, 0) >> 16) & 0xFF, (21u * 8424) >> 10);
}

TEST(DxtDecode, AgreesWithLibsquish) {
  // libsquish interpolates in 8 bits, we in 5 and 6 bits: end points agree exactly, the
  // in-between colours within one step of 5 (ARGB1555) or 4 (ARGB4444) bits.
  struct Case {
    PixelFormat format;
    int flags;
    int bytes;
  } cases[] = {{PixelFormat::DXT1, squish::kDxt1, 8}, {PixelFormat::DXT3, squish::kDxt3, 16}, {PixelFormat::DXT5, squish::kDxt5, 16}};
  for (const Case& c : cases) {
    const int w = 64, h = 32;
    const std::vector<uint8_t> blocks = RandomBlocks(w * h / 16, c.bytes, 77);
    std::vector<uint8_t> rgba(static_cast<size_t>(w * h * 4));
    squish::DecompressImage(rgba.data(), w, h, blocks.data(), c.flags);
    std::vector<uint16_t> ours(static_cast<size_t>(w * h));
    if (c.format == PixelFormat::DXT1) ConvertDxt1ToArgb1555(ours.data(), blocks.data(), w, h);
    if (c.format == PixelFormat::DXT3) ConvertDxt3ToArgb4444(ours.data(), blocks.data(), w, h);
    if (c.format == PixelFormat::DXT5) ConvertDxt5ToArgb4444(ours.data(), blocks.data(), w, h);
    for (int i = 0; i < w * h; i++) {
      const uint8_t* s = &rgba[static_cast<size_t>(4 * i)];
      const uint16_t o = ours[static_cast<size_t>(i)];
      const int bits = c.format == PixelFormat::DXT1 ? 5 : 4;
      const int mask = (1 << bits) - 1;
      const int oursRgb[3] = {c.format == PixelFormat::DXT1 ? (o >> 10) & 31 : (o >> 8) & 15, c.format == PixelFormat::DXT1 ? (o >> 5) & 31 : (o >> 4) & 15, o & mask};
      const bool transparent = c.format == PixelFormat::DXT1 && !(o & 0x8000);
      if (c.format == PixelFormat::DXT1) {
        EXPECT_EQ(transparent, s[3] == 0) << i;
      }
      if (transparent) continue;  // libsquish's transparent texel is black, ours the middle colour
      for (int k = 0; k < 3; k++) EXPECT_LE(std::abs(oursRgb[k] - (s[k] >> (8 - bits))), 1) << i << " " << k;
      if (c.format == PixelFormat::DXT3) {
        EXPECT_EQ(o >> 12, s[3] >> 4) << i;
      }
    }
  }
}

// libsquish divides the DXT5 alpha in-between values without rounding (floor(m / 7) and
// floor(m / 5), m the weighted sum of the end points); ours adds the rounding term 3 (or 2)
// and divides in single precision as n x (1/7) - 0.5 rounded half to even. So every value is
// libsquish's or one more, and exactly these inputs differ, counted over all end points and
// indices: 78,894 of the 7-value mode and 39,320 of the 5-value mode. Among them:
//   (255, 0) index 2: 219 against 218; (1, 0) index 2: 1 against 0;
//   (0, 4) index 2: 1 against 0; (5, 4) index 2: 5 against 4.
// Ties of n / 7 fall to the even neighbour or, where the single-precision product lies above
// the tie, upward: (1, 0) index 4 gives 0 (n = 7), (0, 3) index 2 gives 0 (n = 5), (255, 0)
// index 2 gives 219 (n = 1533), all three as libsquish.
TEST(DxtDecode, Dxt5AlphaAgainstLibsquish) {
  int differ7 = 0, differ5 = 0;
  for (int a0 = 0; a0 < 256; a0++) {
    for (int a1 = 0; a1 < 256; a1++) {
      for (int index = 2; index < 8; index++) {
        uint8_t block[16] = {static_cast<uint8_t>(a0), static_cast<uint8_t>(a1), static_cast<uint8_t>(index)};
        uint8_t rgba[64];
        squish::Decompress(rgba, block, squish::kDxt5);
        const int ours = static_cast<int>(DecodeDxtTexel(PixelFormat::DXT5, block, 0, 0) >> 24);
        const int theirs = rgba[3];
        ASSERT_TRUE(ours == theirs || ours == theirs + 1) << a0 << " " << a1 << " " << index;
        if (ours != theirs) (a0 > a1 ? differ7 : differ5)++;
      }
    }
  }
  EXPECT_EQ(differ7, 78894);
  EXPECT_EQ(differ5, 39320);
  auto alpha = [](int a0, int a1, int index) {
    uint8_t block[16] = {static_cast<uint8_t>(a0), static_cast<uint8_t>(a1), static_cast<uint8_t>(index)};
    return static_cast<int>(DecodeDxtTexel(PixelFormat::DXT5, block, 0, 0) >> 24);
  };
  EXPECT_EQ(alpha(255, 0, 2), 219);
  EXPECT_EQ(alpha(1, 0, 2), 1);
  EXPECT_EQ(alpha(0, 4, 2), 1);
  EXPECT_EQ(alpha(5, 4, 2), 5);
  EXPECT_EQ(alpha(0, 3, 2), 0);
  EXPECT_EQ(alpha(1, 0, 4), 0);
  EXPECT_EQ(alpha(0, 0, 7), 255);
}

TEST(PixelConversion, ColoursFillsAndTexels) {
  test_support::RecordingFrameFunctions log;
  const PackedColor c(0x80FF8040u);
  EXPECT_EQ(ConvertColorToPixel(PixelFormat::AI88, c), (128 << 8) | 143);
  EXPECT_EQ(ConvertColorToPixel(PixelFormat::RGB565, c), (31 << 11) | (32 << 5) | 8);
  EXPECT_EQ(ConvertColorToPixel(PixelFormat::ARGB1555, c), 0x8000 | (31 << 10) | (16 << 5) | 8);
  EXPECT_EQ(ConvertColorToPixel(PixelFormat::ARGB4444, c), 0x8F84);
  EXPECT_EQ(ConvertColorToPixel(PixelFormat::DXT1, c), 0);
  EXPECT_TRUE(log.AnyContains("Unknown format"));

  // DXT1 fill of 0x80FF0000: the 50 % dither words.
  MipmapInfo dxt = DxtLevel(PixelFormat::DXT1, 8, 4, 4);
  std::vector<uint8_t> blocks(static_cast<size_t>(MipmapDestinationSize(dxt)));
  ASSERT_TRUE(FillMipmapWithColor(dxt, blocks.data(), PackedColor(0x80FF0000u)));
  for (int b = 0; b < 2; b++) {
    const uint8_t* p = &blocks[static_cast<size_t>(8 * b)];
    EXPECT_EQ(p[0] | (p[1] << 8), 0xF800);
    EXPECT_EQ(p[2] | (p[3] << 8), 0xF800);
    EXPECT_EQ(p[4] | (p[5] << 8), 0x33CC);
    EXPECT_EQ(p[6] | (p[7] << 8), 0x33CC);
  }
  // A pitched 16-bit fill leaves the padding.
  MipmapInfo argb = DxtLevel(PixelFormat::ARGB4444, 2, 2, 6);
  std::vector<uint8_t> texels(12, 0xCD);
  ASSERT_TRUE(FillMipmapWithColor(argb, texels.data(), c));
  EXPECT_EQ(texels[4], 0xCD);
  EXPECT_EQ(texels[6] | (texels[7] << 8), 0x8F84);
  EXPECT_FALSE(FillMipmapWithColor(DxtLevel(PixelFormat::DXT5, 4, 4, 4), blocks.data(), c));
  EXPECT_TRUE(log.AnyContains("Unsupported fill format"));

  // Reading texels back.
  const uint8_t rgb565[2] = {0x1F, 0xF8};
  EXPECT_EQ(GetMipmapPixel(DxtLevel(PixelFormat::RGB565, 1, 1, 2), rgb565, 0, 0).Value(), 0xFFF800F8u);
  const uint8_t a4444[2] = {0x84, 0x8F};
  EXPECT_EQ(GetMipmapPixel(DxtLevel(PixelFormat::ARGB4444, 1, 1, 2), a4444, 0, 0).Value(), 0x88FF8844u);
  EXPECT_EQ(GetMipmapPixel(DxtLevel(PixelFormat::DXT1, 8, 4, 4), blocks.data(), 4, 1).Value(), 0x00FF0000u);
  EXPECT_EQ(GetMipmapPixel(DxtLevel(PixelFormat::DXT1, 8, 4, 4), blocks.data(), 5, 1).Value(), 0xFFFF0000u);
  EXPECT_EQ(GetMipmapPixel(DxtLevel(PixelFormat::P8, 1, 1, 2), rgb565, 0, 0).Value(), 0u);
  EXPECT_TRUE(log.AnyContains("Unsupported format palette 8"));
  EXPECT_EQ(GetMipmapPixel(DxtLevel(PixelFormat::Unknown, 1, 1, 2), rgb565, 0, 0).Value(), 0u);
  EXPECT_TRUE(log.AnyContains("Bad texture format in GetPixel"));
}

}  // namespace
