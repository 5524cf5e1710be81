// Feeds arbitrary bytes to the JPEG texture source as a whole file: the header pass, then every
// level it found decoded into a destination of exactly the record's size, in both formats the
// source writes, so the address sanitizer sees any write past it. Images above 256 x 256 texels
// are refused here (a decode at full scale would make every run slow; the bounds of the copy
// do not depend on the size).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/textures/texture_jpeg.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TextureSourceJPEG source("fuzz.jpg");
  MipmapInfo levels[16];
  if (!source.InitFromBytes(data, size, levels, 16)) return 0;
  if (source.ImageWidth() > 256 || source.ImageHeight() > 256) return 0;
  for (int i = 0; i < source.GetMipmapCount(); i++) {
    for (PixelFormat format : {PixelFormat::ARGB1555, PixelFormat::RGB565}) {
      MipmapInfo level = levels[i];
      level.destinationFormat = format;
      level.pitch = static_cast<int16_t>(level.width * 2);
      std::vector<uint8_t> dst(static_cast<size_t>(level.pitch) * static_cast<size_t>(level.height));
      source.GetMipmapData(dst.data(), level, i, 0);
    }
  }
  return 0;
}
