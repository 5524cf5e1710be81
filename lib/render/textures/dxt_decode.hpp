#pragma once

// DXT block decoding for devices without DXT support, and for reading single texels.
//
// A colour block is 8 bytes: colour 0 and colour 1 (RGB565), then 32 bits of 2-bit indices,
// texel (x, y) at bits 2x + 8y. The in-between colours are made per channel in the 5- and
// 6-bit space: for DXT1 with colour 0 <= colour 1 the three-colour mode (c2 = c0 + (c1 - c0) / 2
// by arithmetic shift; index 3 is c2 with alpha 0), else c2 = c0 + t(c1 - c0) and
// c3 = c1 - t(c1 - c0) with t(d) = d / 3 truncated toward zero (a table, not a division).
// DXT2 and DXT3 put 8 bytes of explicit alpha before the colour block (a 16-bit word per
// texel row, 4 bits a texel); DXT4 and DXT5 8 bytes of interpolated alpha (alpha 0, alpha 1,
// 48 bits of 3-bit indices; the in-between values divide in single precision as
// n x (1/7) - 0.5, or n x 0.2 - 0.5, rounded half to even).
//
// The converters write width x height texels in rows of exactly `width` texels; the blocks are
// (width + 3) / 4 per block row and (height + 3) / 4 block rows, tightly packed. Re-entrant.

#include <cstdint>

#include "render/textures/pixel_format.hpp"

// The bytes of one block: 8 for DXT1, 16 for DXT2 to DXT5.
inline int DxtBlockBytes(PixelFormat format) { return format == PixelFormat::DXT1 ? 8 : 16; }
// The bytes of the blocks that cover width x height texels.
int64_t DxtBlocksSize(PixelFormat format, int width, int height);

void ConvertDxt1ToArgb1555(uint16_t* dst, const void* blocks, int width, int height);
// DXT2 and DXT3.
void ConvertDxt3ToArgb4444(uint16_t* dst, const void* blocks, int width, int height);
// DXT4 and DXT5.
void ConvertDxt5ToArgb4444(uint16_t* dst, const void* blocks, int width, int height);

// Texel (x, y) (0 to 3 each) of one block as 0xAARRGGBB, colour channels widened from 5 and
// 6 bits by (v x 8424) >> 10 and (v x 8290) >> 11, alpha nibbles x 17.
uint32_t DecodeDxtTexel(PixelFormat format, const uint8_t* block, int x, int y);

// The eight alpha values of a DXT4/DXT5 alpha block's end points.
void DxtAlphaPalette(int alpha0, int alpha1, uint8_t out[8]);
