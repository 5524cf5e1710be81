/*
 * Does the size arithmetic that buffers and level checks rest on, and names formats for messages.
 * PixelFormatRowBytes gives the smallest pitch for a width, and MipmapDestinationSize turns a
 * level's actual pitch into a byte count.
 */
#include "render/textures/pixel_format.hpp"

int PixelFormatLevelSize(PixelFormat format, int width, int height) {
  switch (format) {
    case PixelFormat::ARGB8888:
      return 4 * width * height;
    case PixelFormat::DXT1:
      return width * height / 2;
    case PixelFormat::DXT2:
    case PixelFormat::DXT3:
    case PixelFormat::DXT4:
    case PixelFormat::DXT5:
      return width * height;
    default:
      return 2 * width * height;
  }
}

// The names are string literals, so callers may keep the pointer and must not free it.
const char* PixelFormatName(PixelFormat format) {
  switch (format) {
    case PixelFormat::P8: return "P8";
    case PixelFormat::AI88: return "88";
    case PixelFormat::RGB565: return "o565";
    case PixelFormat::ARGB1555: return "1555";
    case PixelFormat::ARGB4444: return "4444";
    case PixelFormat::ARGB8888: return "8888";
    case PixelFormat::DXT1: return "DXT1";
    case PixelFormat::DXT2: return "DXT2";
    case PixelFormat::DXT3: return "DXT3";
    case PixelFormat::DXT4: return "DXT4";
    case PixelFormat::DXT5: return "DXT5";
    default: return "xxxx";
  }
}

int PixelFormatRowBytes(PixelFormat format, int width) {
  switch (format) {
    case PixelFormat::AI88:
    case PixelFormat::RGB565:
    case PixelFormat::ARGB1555:
    case PixelFormat::ARGB4444:
      return 2 * width;
    case PixelFormat::ARGB8888:
      return 4 * width;
    case PixelFormat::DXT1:
      // The first division rounds up to whole blocks, the last spreads a block row over its four
      // texel rows: width 5 gives 2 blocks, 16 bytes, so 4.
      return (width + 3) / 4 * 8 / 4;
    case PixelFormat::DXT2:
    case PixelFormat::DXT3:
    case PixelFormat::DXT4:
    case PixelFormat::DXT5:
      return (width + 3) / 4 * 16 / 4;
    default:
      return 0;
  }
}

int64_t MipmapDestinationSize(const MipmapInfo& level) {
  if (level.width <= 0 || level.height <= 0 || level.pitch <= 0) return 0;
  const int64_t pitch = level.pitch;
  // A DXT1 level of 2 x 2 with pitch 2 counts as 4 rows, so 8 bytes: one whole block.
  if (IsDxtFormat(level.destinationFormat)) return (level.height + 3) / 4 * 4 * pitch;
  return pitch * level.height;
}
