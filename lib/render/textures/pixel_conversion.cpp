/*
 * Translates between colours and stored texels, one way for filling a level and the other for
 * reading it back. FillMipmapWithColor gets its 16-bit texel, or the colour of its DXT1 blocks,
 * from ConvertColorToPixel; GetMipmapPixel undoes the same bit layouts, so a change to one layout
 * must be made in both. Filling steps uncompressed rows by the level's pitch, whereas reading
 * steps by its width. The functions keep no state between calls.
 */
#include "render/textures/pixel_conversion.hpp"

#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "render/textures/dxt_decode.hpp"

namespace {

// DXT1 index words by the alpha's top nibble: rows 0-1, rows 2-3 (index 0 the colour, 3
// transparent).
constexpr uint16_t kDitherWords[16][2] = {
    {0xFFFF, 0xFFFF}, {0x3FFF, 0xFFFF}, {0x3FFF, 0xF3FF}, {0x33FF, 0xF3FF}, {0x33FF, 0x33FF}, {0x33FF, 0x33FF},
    {0x33CC, 0x33CC}, {0x33CC, 0x33CC}, {0x33CC, 0x33CC}, {0x33CC, 0x33CC}, {0x3300, 0x3300}, {0x3300, 0x3300},
    {0x3300, 0x3300}, {0x3300, 0x3300}, {0x0000, 0x0000}, {0x0000, 0x0000},
};

// Writes the low byte first whatever the machine's byte order, and byte by byte, so p needs no
// alignment.
inline void Store16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

uint16_t ConvertColorToPixel(PixelFormat format, PackedColor c) {
  const uint32_t a = c.A8(), r = c.R8(), g = c.G8(), b = c.B8();
  switch (format) {
    case PixelFormat::AI88:
      // The weights add up to 4, so the intensity is at most 1020 / 4 = 255 and cannot spill into
      // the alpha byte.
      return static_cast<uint16_t>((a << 8) | ((r + 2 * g + b) / 4));
    case PixelFormat::RGB565:
      return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    case PixelFormat::ARGB1555:
      // Alpha keeps its top bit alone: 127 becomes transparent, 128 opaque.
      return static_cast<uint16_t>(((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
    case PixelFormat::ARGB4444:
      return static_cast<uint16_t>(((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
    default:
      LogMessage("%s", "Unknown format");
      return 0;
  }
}

bool FillMipmapWithColor(const MipmapInfo& level, void* dst, PackedColor c) {
  uint8_t* out = static_cast<uint8_t*>(dst);
  const int width = level.width, height = level.height;
  switch (level.destinationFormat) {
    case PixelFormat::AI88:
    case PixelFormat::RGB565:
    case PixelFormat::ARGB1555:
    case PixelFormat::ARGB4444:
    case PixelFormat::ARGB8888: {
      const bool wide = level.destinationFormat == PixelFormat::ARGB8888;
      // Checked before the first write, so a level that is refused leaves the buffer untouched.
      if (width <= 0 || height <= 0 || level.pitch < PixelFormatRowBytes(level.destinationFormat, width)) return false;
      // A 32-bit level skips the conversion, which would log an unknown format; its texels are
      // written from the colour's own value below.
      const uint16_t texel = wide ? 0 : ConvertColorToPixel(level.destinationFormat, c);
      for (int y = 0; y < height; y++) {
        uint8_t* row = out + static_cast<int64_t>(y) * level.pitch;
        for (int x = 0; x < width; x++) {
          if (wide) {
            const uint32_t v = c.Value();
            Store16(row + 4 * x, static_cast<uint16_t>(v));
            Store16(row + 4 * x + 2, static_cast<uint16_t>(v >> 16));
          } else {
            Store16(row + 2 * x, texel);
          }
        }
      }
      return true;
    }
    case PixelFormat::DXT1: {
      // The blocks follow each other; the level's pitch must hold them (DXT1: 2 bytes a texel
      // column per texel row).
      if (width <= 0 || height <= 0 || level.pitch < PixelFormatRowBytes(PixelFormat::DXT1, width)) return false;
      const uint16_t colour = ConvertColorToPixel(PixelFormat::RGB565, c);
      // Alpha 128 selects row 8, 0x33CC twice. Its low byte 0xCC gives texel row 0 the indices 0,
      // 3, 0, 3 and its high byte 0x33 gives row 1 the indices 3, 0, 3, 0: a checkerboard with
      // half the texels transparent.
      const uint16_t* words = kDitherWords[c.A8() >> 4];
      const int blocks = (width / 4) * (height / 4);
      for (int i = 0; i < blocks; i++, out += 8) {
        // Two equal end colours put a DXT1 block in its three-colour mode, the one where index 3
        // means transparent; the dither words depend on that.
        Store16(out, colour);
        Store16(out + 2, colour);
        Store16(out + 4, words[0]);
        Store16(out + 6, words[1]);
      }
      return true;
    }
    default:
      LogMessage("%s", "Unsupported fill format");
      return false;
  }
}

PackedColor GetMipmapPixel(const MipmapInfo& level, const void* data, int x, int y) {
  const uint8_t* in = static_cast<const uint8_t*>(data);
  const PixelFormat format = level.destinationFormat;
  // x and y must lie inside the level, since the offset follows from them directly.
  const int64_t index = static_cast<int64_t>(y) * level.width + x;
  // A lambda, so that the two bytes are read just for the 16-bit formats; for others this offset
  // would be wrong.
  auto texel16 = [&]() { return static_cast<uint32_t>(in[2 * index] | (in[2 * index + 1] << 8)); };
  switch (format) {
    case PixelFormat::P8:
      LogMessage("%s", "Unsupported format palette 8");
      return PackedColor(0);
    case PixelFormat::AI88: {
      const uint32_t v = texel16(), i = v & 0xFF;
      return PackedColor(((v >> 8) << 24) | (i << 16) | (i << 8) | i);
    }
    case PixelFormat::RGB565: {
      const uint32_t v = texel16();
      // The dropped low bits come back as zeros, so white reads as 248, 252, 248. The format has
      // no alpha and reads as opaque.
      return PackedColor(0xFF000000u | (((v >> 11) << 3) << 16) | ((((v >> 5) & 63) << 2) << 8) | ((v & 31) << 3));
    }
    case PixelFormat::ARGB1555: {
      const uint32_t v = texel16();
      const uint32_t a = (v & 0x8000) ? 255u : 0u;
      return PackedColor((a << 24) | ((((v >> 10) & 31) << 3) << 16) | ((((v >> 5) & 31) << 3) << 8) | ((v & 31) << 3));
    }
    case PixelFormat::ARGB4444: {
      const uint32_t v = texel16();
      // Multiplying by 17 repeats the nibble in both halves of the byte, so 15 becomes 255 and 8
      // becomes 136.
      return PackedColor((((v >> 12) & 15) * 17 << 24) | (((v >> 8) & 15) * 17 << 16) | (((v >> 4) & 15) * 17 << 8) |
                         ((v & 15) * 17));
    }
    case PixelFormat::ARGB8888: {
      const uint8_t* p = in + 4 * index;
      return PackedColor(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
    }
    case PixelFormat::DXT1:
    case PixelFormat::DXT2:
    case PixelFormat::DXT3:
    case PixelFormat::DXT4:
    case PixelFormat::DXT5: {
      // Blocks are stored row by row: in a level 16 texels wide, texel (9, 5) is in block 4 x 1 +
      // 2 = 6.
      const int64_t block = static_cast<int64_t>(level.width / 4) * (y / 4) + x / 4;
      return PackedColor(DecodeDxtTexel(format, in + block * DxtBlockBytes(format), x, y));
    }
    default:
      LogMessage("%s", "Bad texture format in GetPixel");
      return PackedColor(0);
  }
}
