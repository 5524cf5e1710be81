// Feeds arbitrary bytes to the JPEG texture source as a whole file: the header pass, then every
// level it found decoded into a destination of exactly the record's size, in both formats the
// source writes, so the address sanitizer sees any write past it. Images up to 1024 x 1024 are
// decoded (the build-time seeds reach that size); larger ones only have their headers read.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/textures/texture_jpeg.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TextureSourceJPEG source("fuzz.jpg");
  MipmapInfo levels[16];
  if (!source.InitFromBytes(data, size, levels, 16)) return 0;
  if (source.ImageWidth() > 1024 || source.ImageHeight() > 1024) return 0;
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
