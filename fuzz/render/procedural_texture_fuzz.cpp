// Feeds arbitrary bytes as a procedural texture name to the procedural factory: the name is
// checked, the source created and asked for its answers, and every level that is small enough
// to fuzz quickly is computed in the source's own format, in AI88, ARGB8888 and ARGB4444, into
// buffers of exactly the level's size.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/textures/procedural_texture.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);  // cut at the first NUL
  TextureSourceProcFactory& factory = TextureSourceProcFactory::Instance();
  factory.Check(name.c_str());
  factory.GetTextureType(name.c_str());
  factory.GetMaxFilter(name.c_str());
  MipmapInfo levels[16];
  std::unique_ptr<ITextureSource> source(factory.Create(name.c_str(), levels, 16));
  if (!source) return 0;
  source->GetAverageColor();
  source->IsAlpha();
  const PixelFormat formats[] = {source->GetFormat(), PixelFormat::AI88, PixelFormat::ARGB8888, PixelFormat::ARGB4444};
  for (int i = 0; i < source->GetMipmapCount(); i++) {
    MipmapInfo level = levels[i];
    if (static_cast<int64_t>(level.width) * level.height > 256 * 256) continue;
    for (PixelFormat format : formats) {
      level.destinationFormat = format;
      level.pitch = static_cast<int16_t>(format == PixelFormat::ARGB8888 ? 4 * level.width : 2 * level.width);
      std::vector<uint8_t> buffer(static_cast<size_t>(level.pitch) * level.height);
      source->GetMipmapData(buffer.data(), level, i, 0);
    }
  }
  return 0;
}
