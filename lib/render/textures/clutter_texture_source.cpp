#include "render/textures/clutter_texture_source.hpp"

#include <atomic>
#include <cstring>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"

namespace {

int ClutterSourceSide(int cells) {
  int p = 1;
  while (p < 3 * cells) p <<= 1;
  return p;
}

int ClutterSourceMips(int w, int h) {
  int tw, th, mips;
  PosMapTextureSize(w, h, tw, th, mips);
  return mips;
}

std::atomic<bool> gClutterSourceWarned{false};

}  // namespace

GroundClutterTextureSource::GroundClutterTextureSource(GroundClutterPosMap& map, PosMapCache& cache,
                                                       const AutoArray<ClutterType>& types)
    : TextureSourceSimple(PixelFormat::ARGB8888, ClutterSourceSide(map.width), ClutterSourceSide(map.height),
                          ClutterSourceMips(map.width, map.height)) {
  map.Generate();
  cache.Touch(&map);
  copy_.width = map.width;
  copy_.height = map.height;
  copy_.seed = map.seed;
  copy_.types = map.types;
  copy_.offsets = map.offsets;
  copy_.generated = true;
  TallClutterTypes(types, tall_);
}

bool GroundClutterTextureSource::GetMipmapData(void* dst, const MipmapInfo& level, int, int) {
  if (!gClutterSourceWarned.exchange(true)) {
    LogMessage("GroundClutterTextureSource::GetMipmapData not thread safe - fix before using again");
  }
  const int bytes = level.destinationFormat == PixelFormat::ARGB8888 ? 4 : level.destinationFormat == PixelFormat::AI88 ? 2 : 0;
  if (bytes == 0 || !dst || level.width <= 0 || level.height <= 0 || copy_.width <= 0 || copy_.height <= 0) return false;
  const int w = level.width, h = level.height;
  std::vector<uint8_t> packed(static_cast<size_t>(w) * h * bytes);
  copy_.FillTexture(w, h, bytes, packed.data(), tall_);
  const int pitch = level.pitch > 0 ? level.pitch : w * bytes;
  for (int y = 0; y < h; y++) {
    std::memcpy(static_cast<uint8_t*>(dst) + static_cast<size_t>(y) * pitch, packed.data() + static_cast<size_t>(y) * w * bytes,
                static_cast<size_t>(w) * bytes);
  }
  return true;
}
