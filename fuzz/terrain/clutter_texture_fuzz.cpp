// The clutter's decoding of a layer-mask or colour-map level: the first bytes pick the pixel
// format, width, height and row pitch, the rest is the level's data. Whatever the bytes, a level
// is taken only when its rows fit the data, and every texel read then stays inside it; the
// layer weights of every texel add up to 1 under a full layer mask.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/tools/engine_helpers.hpp"
#include "terrain/clutter.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const PixelFormat format = static_cast<PixelFormat>(data[0] % 12);
  const int width = 1 + data[1] % 64;
  const int height = 1 + data[2] % 64;
  const int pitch = data[3] | (data[4] & 0x3) << 8;
  const uint8_t* bytes = data + 6;
  const size_t count = size - 6;
  DecodedTexture texture;
  if (!texture.Assign(bytes, count, width, height, pitch, format)) {
    if (texture.Loaded() || texture.TexelAt(0.5f, 0.5f) != -1) std::abort();
    return 0;
  }
  const float probes[] = {-1.0f, 0.0f, 0.25f, 0.5f, 0.999f, 1.0f, 7.0f, NAN};
  for (float u : probes) {
    for (float v : probes) {
      const int64_t texel = texture.TexelAt(u, v);
      if (texel < 0 || texel > 0xFFFFFFFFll) std::abort();
      float w[6];
      TerrainLayerWeights(static_cast<uint32_t>(texel), 63, w);
      float sum = 0.0f;
      for (float x : w) sum += x;
      if (std::fabs(sum - 1.0f) > 1e-4f) std::abort();
    }
  }
  return 0;
}
