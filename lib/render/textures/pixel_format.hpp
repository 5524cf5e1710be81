#pragma once

// Pixel formats as the texture sources and the renderer see them, and the record of one
// mipmap level that a source and its texture share.
//
// The PixelFormat values are fixed (texture files and header files store them); the enum
// itself lives with the abstract texture (render/texture.hpp).

#include <cstdint>

#include "render_base/texture.hpp"

// The texture kinds that quality limits and filtering depend on (0 to 14; see
// ClassifyTextureName for the name suffixes that give them).
using TextureType = int;

// One mipmap level. A new record is all zero but destination ARGB1555 and offset -1.
struct MipmapInfo {
  int16_t width = 0;   // texels, 0 when unknown
  int16_t height = 0;  // texels, 0 when unknown
  // Bytes between the starts of two texel rows of the destination buffer; a DXT block row
  // spans four texel rows, so it is 4 x pitch bytes.
  int16_t pitch = 0;
  PixelFormat sourceFormat = PixelFormat::P8;             // what the source holds
  PixelFormat destinationFormat = PixelFormat::ARGB1555;  // what the caller wants in its buffer
  int32_t offset = -1;  // file offset of the level's header, -1 when none
};

inline bool IsDxtFormat(PixelFormat format) {
  return format >= PixelFormat::DXT1 && format <= PixelFormat::DXT5;
}

// The format a texture is set up in when its source names none: P8 (code 0) stands for
// "unspecified" there and becomes ARGB1555; every other format stays.
inline PixelFormat DefaultPixelFormat(PixelFormat format) {
  return format == PixelFormat::P8 ? PixelFormat::ARGB1555 : format;
}

// The size of a level's data in bytes: 4 w h for ARGB8888, w h / 2 for DXT1, w h for DXT2 to
// DXT5, 2 w h for the rest (P8 and Unknown included).
int PixelFormatLevelSize(PixelFormat format, int width, int height);
// Short names for messages: "P8", "88", "o565", "1555", "4444", "8888", "DXT1" to "DXT5", and
// "xxxx" for any other value.
const char* PixelFormatName(PixelFormat format);

// The bytes of a destination buffer that a level record describes: pitch x height for the
// uncompressed formats, pitch x 4 per block row (rows rounded up to whole blocks) for DXT. The
// level decoders never write beyond it. 0 for a record without a positive size and pitch.
int64_t MipmapDestinationSize(const MipmapInfo& level);
// The bytes a destination row of `width` texels takes in `format` (for DXT: a block row, which
// spans four texel rows, divided by four). 0 for P8 and Unknown.
int PixelFormatRowBytes(PixelFormat format, int width);
