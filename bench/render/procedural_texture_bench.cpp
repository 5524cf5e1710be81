// Procedural texture generation against a named peer on equal output:
//   PerlinTexture: a 512 x 512 AI88 level of Perlin noise (scales 8, 8; values 0..1) through the
//     Perlin texture source, against stb_perlin's stb_perlin_noise3 at the same texel centres
//     (z = 0, no wrapping) turned into the same bytes and texels in a plain loop.
// Throughput is counted in texels.

#include <benchmark/benchmark.h>

#define STB_PERLIN_IMPLEMENTATION
#include <stb/stb_perlin.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/textures/procedural_texture.hpp"

namespace {

constexpr int kSize = 512;
constexpr float kScale = 8.0f;

void BM_Ours_PerlinTexture(benchmark::State& state) {
  std::unique_ptr<ITextureSource> source(CreatePerlinTextureSource(kSize, kSize, 1, kScale, kScale, 0.0f, 1.0f));
  MipmapInfo levels[1];
  source->Init(levels, 1);
  levels[0].pitch = 2 * kSize;
  std::vector<uint16_t> out(kSize * kSize);
  for (auto _ : state) {
    source->GetMipmapData(out.data(), levels[0], 0, 0);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_Ours_PerlinTexture);

void BM_Peer_PerlinTexture(benchmark::State& state) {
  std::vector<uint16_t> out(kSize * kSize);
  const float low = 0.0f, high = 1.0f;
  for (auto _ : state) {
    for (int y = 0; y < kSize; y++) {
      const float v = kScale * (y + 0.5f) / kSize;
      uint16_t* row = &out[static_cast<size_t>(y) * kSize];
      for (int x = 0; x < kSize; x++) {
        const float n = stb_perlin_noise3(kScale * (x + 0.5f) / kSize, v, 0.0f, 0, 0, 0);
        const float value = 255.0f * (low + (n + 1.0f) / 2.0f * (high - low));
        const int b = value <= 0.0f ? 0 : value >= 255.0f ? 255 : static_cast<int>(std::nearbyint(value));
        row[x] = static_cast<uint16_t>(b << 8 | b);
      }
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_Peer_PerlinTexture);

}  // namespace
