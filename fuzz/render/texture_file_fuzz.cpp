// Feeds arbitrary bytes to the texture file reader as a ".taa" and as a ".tac" file: the header
// pass, then every level it found decoded into a destination of exactly the record's size, in
// the source format and in the converted formats, so the address sanitizer sees any write past
// it. The first byte chooses the destination pitch slack (0 to 3 extra texels). Levels up to
// 256 x 256 texels are always decoded; levels up to 1024 x 1024 (the build-time seeds reach
// that size) when the input holds at least a byte per 64 texels, so that a few bytes claiming a
// large level do not make every run slow (the decoders' bounds do not depend on the size);
// larger levels only have their headers read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/files/file_buffer.hpp"
#include "core/io/qi_stream.hpp"
#include "render/textures/texture_file.hpp"

namespace {

class MemorySource : public TextureSourcePacBase {
public:
  MemorySource(const uint8_t* data, size_t size, const char* name) : data_(data), size_(size) { SetName(RStringCT(name)); }
  QIStream* OpenStream() override {
    if (size_ == 0) return nullptr;
    return new QIStrStream(data_, static_cast<uint32_t>(size_));
  }

private:
  const uint8_t* data_;
  size_t size_;
};

void Run(const uint8_t* data, size_t size, const char* name, int slack) {
  MemorySource source(data, size, name);
  MipmapInfo levels[16];
  if (!source.Init(levels, 16)) return;
  for (int i = 0; i < source.GetMipmapCount(); i++) {
    const int64_t texels = int64_t(levels[i].width) * levels[i].height;
    if (texels > 1024 * 1024 || (texels > 256 * 256 && int64_t(size) < texels / 64)) continue;
    const PixelFormat src = levels[i].sourceFormat;
    const PixelFormat targets[] = {src, PixelFormat::ARGB1555, PixelFormat::ARGB4444, PixelFormat::ARGB8888, PixelFormat::RGB565};
    for (PixelFormat dst : targets) {
      MipmapInfo level = levels[i];
      level.destinationFormat = dst;
      const int row = PixelFormatRowBytes(dst == PixelFormat::P8 ? PixelFormat::RGB565 : dst, level.width + slack);
      if (row <= 0 || row > 32767) continue;
      level.pitch = static_cast<int16_t>(row);
      std::vector<uint8_t> out(static_cast<size_t>(MipmapDestinationSize(level)));
      source.GetMipmapData(out.data(), level, i, 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int slack = data[0] & 3;
  Run(data + 1, size - 1, "fuzz.taa", slack);
  Run(data + 1, size - 1, "fuzz.tac", slack);
  return 0;
}
