#include "render/textures/dxt_decode.hpp"

#include <cmath>
#include <cstring>

namespace {

// t(d) = d / 3 truncated toward zero for d = -64..63, at index d + 64.
struct ThirdsTable {
  int8_t entry[128];
  constexpr ThirdsTable() : entry{} {
    for (int i = 0; i < 128; i++) entry[i] = static_cast<int8_t>((i - 64) / 3);
  }
};
constexpr ThirdsTable kThirds;

inline int Third(int d) { return kThirds.entry[d + 64]; }

inline uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// The four colours of a colour block as RGB565, and whether index 3 is transparent.
struct ColourPalette {
  uint16_t colour[4];
  bool transparent3;
};

inline uint16_t Pack565(int r, int g, int b) { return static_cast<uint16_t>((r << 11) | (g << 5) | b); }

ColourPalette MakeColourPalette(const uint8_t* block, bool dxt1) {
  ColourPalette p;
  const uint16_t c0 = Load16(block);
  const uint16_t c1 = Load16(block + 2);
  const int r0 = c0 >> 11, g0 = (c0 >> 5) & 63, b0 = c0 & 31;
  const int r1 = c1 >> 11, g1 = (c1 >> 5) & 63, b1 = c1 & 31;
  p.colour[0] = c0;
  p.colour[1] = c1;
  if (dxt1 && c0 <= c1) {
    const uint16_t c2 = Pack565(r0 + ((r1 - r0) >> 1), g0 + ((g1 - g0) >> 1), b0 + ((b1 - b0) >> 1));
    p.colour[2] = c2;
    p.colour[3] = c2;
    p.transparent3 = true;
  } else {
    const int tr = Third(r1 - r0), tg = Third(g1 - g0), tb = Third(b1 - b0);
    p.colour[2] = Pack565(r0 + tr, g0 + tg, b0 + tb);
    p.colour[3] = Pack565(r1 - tr, g1 - tg, b1 - tb);
    p.transparent3 = false;
  }
  return p;
}

inline uint16_t To1555(uint16_t c) { return static_cast<uint16_t>(((c >> 1) & 0x7FE0) | (c & 0x1F)); }
// The colour bits of ARGB4444: the top 4 bits of red, green and blue.
inline uint16_t To444(uint16_t c) {
  return static_cast<uint16_t>(((c >> 4) & 0x0F00) | ((c >> 3) & 0x00F0) | ((c >> 1) & 0x000F));
}

inline int RoundHalfEven(float v) { return static_cast<int>(std::lrintf(v)); }

// Copies a decoded 4 x 4 block to its place, clipped to the level.
inline void StoreBlock(uint16_t* dst, const uint16_t texels[16], int width, int height, int bx, int by) {
  const int w = width - bx * 4 < 4 ? width - bx * 4 : 4;
  const int h = height - by * 4 < 4 ? height - by * 4 : 4;
  uint16_t* row = dst + static_cast<int64_t>(by) * 4 * width + bx * 4;
  for (int y = 0; y < h; y++, row += width) std::memcpy(row, texels + 4 * y, static_cast<size_t>(w) * 2);
}

void DecodeDxt1Block1555(const uint8_t* block, uint16_t out[16]) {
  const ColourPalette p = MakeColourPalette(block, true);
  uint16_t table[4];
  for (int i = 0; i < 4; i++) table[i] = static_cast<uint16_t>(To1555(p.colour[i]) | 0x8000);
  if (p.transparent3) table[3] &= 0x7FFF;
  uint32_t indices = Load32(block + 4);
  for (int i = 0; i < 16; i++, indices >>= 2) out[i] = table[indices & 3];
}

void DecodeDxt3Block4444(const uint8_t* block, uint16_t out[16]) {
  const ColourPalette p = MakeColourPalette(block + 8, false);
  uint16_t table[4];
  for (int i = 0; i < 4; i++) table[i] = To444(p.colour[i]);
  uint32_t indices = Load32(block + 12);
  for (int y = 0; y < 4; y++) {
    uint32_t alpha = Load16(block + 2 * y);
    for (int x = 0; x < 4; x++, indices >>= 2, alpha >>= 4)
      out[4 * y + x] = static_cast<uint16_t>(table[indices & 3] | ((alpha & 15) << 12));
  }
}

inline uint64_t Load48(const uint8_t* p) {
  return static_cast<uint64_t>(Load32(p)) | (static_cast<uint64_t>(Load16(p + 4)) << 32);
}

void DecodeDxt5Block4444(const uint8_t* block, uint16_t out[16]) {
  uint8_t alphas[8];
  DxtAlphaPalette(block[0], block[1], alphas);
  uint16_t alphaBits[8];
  for (int i = 0; i < 8; i++) alphaBits[i] = static_cast<uint16_t>((alphas[i] >> 4) << 12);
  const ColourPalette p = MakeColourPalette(block + 8, false);
  uint16_t table[4];
  for (int i = 0; i < 4; i++) table[i] = To444(p.colour[i]);
  uint32_t indices = Load32(block + 12);
  uint64_t alphaIndices = Load48(block + 2);
  for (int i = 0; i < 16; i++, indices >>= 2, alphaIndices >>= 3)
    out[i] = static_cast<uint16_t>(table[indices & 3] | alphaBits[alphaIndices & 7]);
}

template <void (*DecodeBlock)(const uint8_t*, uint16_t*)>
void ConvertBlocks(uint16_t* dst, const void* blocks, int width, int height, int blockBytes) {
  if (width <= 0 || height <= 0) return;
  const uint8_t* src = static_cast<const uint8_t*>(blocks);
  const int blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
  uint16_t texels[16];
  for (int by = 0; by < blocksY; by++) {
    for (int bx = 0; bx < blocksX; bx++, src += blockBytes) {
      DecodeBlock(src, texels);
      StoreBlock(dst, texels, width, height, bx, by);
    }
  }
}

inline uint32_t Widen565(uint16_t c) {
  const uint32_t r = ((c >> 11) * 8424u) >> 10;
  const uint32_t g = (((c >> 5) & 63) * 8290u) >> 11;
  const uint32_t b = ((c & 31) * 8424u) >> 10;
  return (r << 16) | (g << 8) | b;
}

}  // namespace

int64_t DxtBlocksSize(PixelFormat format, int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  return static_cast<int64_t>((width + 3) / 4) * ((height + 3) / 4) * DxtBlockBytes(format);
}

void DxtAlphaPalette(int a0, int a1, uint8_t out[8]) {
  out[0] = static_cast<uint8_t>(a0);
  out[1] = static_cast<uint8_t>(a1);
  if (a0 > a1) {
    for (int i = 1; i <= 6; i++) {
      const float n = static_cast<float>((7 - i) * a0 + i * a1 + 3);
      out[1 + i] = static_cast<uint8_t>(RoundHalfEven(n * (1.0f / 7.0f) - 0.5f));
    }
  } else {
    for (int i = 1; i <= 4; i++) {
      const float n = static_cast<float>((5 - i) * a0 + i * a1 + 2);
      out[1 + i] = static_cast<uint8_t>(RoundHalfEven(n * 0.2f - 0.5f));
    }
    out[6] = 0;
    out[7] = 255;
  }
}

void ConvertDxt1ToArgb1555(uint16_t* dst, const void* blocks, int width, int height) {
  ConvertBlocks<DecodeDxt1Block1555>(dst, blocks, width, height, 8);
}

void ConvertDxt3ToArgb4444(uint16_t* dst, const void* blocks, int width, int height) {
  ConvertBlocks<DecodeDxt3Block4444>(dst, blocks, width, height, 16);
}

void ConvertDxt5ToArgb4444(uint16_t* dst, const void* blocks, int width, int height) {
  ConvertBlocks<DecodeDxt5Block4444>(dst, blocks, width, height, 16);
}

uint32_t DecodeDxtTexel(PixelFormat format, const uint8_t* block, int x, int y) {
  const int texel = (x & 3) + 4 * (y & 3);
  uint32_t alpha = 255;
  const uint8_t* colourBlock = block;
  if (format == PixelFormat::DXT2 || format == PixelFormat::DXT3) {
    alpha = ((Load16(block + 2 * (y & 3)) >> (4 * (x & 3))) & 15) * 17;
    colourBlock = block + 8;
  } else if (format == PixelFormat::DXT4 || format == PixelFormat::DXT5) {
    uint8_t alphas[8];
    DxtAlphaPalette(block[0], block[1], alphas);
    alpha = alphas[(Load48(block + 2) >> (3 * texel)) & 7];
    colourBlock = block + 8;
  }
  const ColourPalette p = MakeColourPalette(colourBlock, format == PixelFormat::DXT1);
  const uint32_t index = (Load32(colourBlock + 4) >> (2 * texel)) & 3;
  if (index == 3 && p.transparent3) alpha = 0;
  return (alpha << 24) | Widen565(p.colour[index]);
}
