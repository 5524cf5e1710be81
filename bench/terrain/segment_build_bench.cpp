// Building a level-0 land segment of 12 x 12 landscape squares of 50 m on a terrain grid of
// 12.5 m (4 x 4 vertex steps a square: 49 x 49 grid vertices and 384 skirt vertices). Ours: the
// landscape's segment builder (positions, coarser-level heights, grass detail, normals,
// tangent pairs, texture coordinates, faces per square with their material sections, skirts,
// shore faces). The peer is the bare floor of such a mesh: a plain loop over the same heights
// writing position and normalised normal per vertex and two 16-bit triangles per step. Both
// count grid vertices.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "terrain/land_segment.hpp"
#include "terrain/landscape.hpp"

namespace {

constexpr int kLand = 64;
constexpr int kTerrain = 256;
constexpr int kSquares = 12;
constexpr int kColumns = kSquares * 4 + 1;
constexpr int kVertices = kColumns * kColumns;

float BenchHeight(int x, int z) {
  return 20.0f * std::sin(static_cast<float>(x) * 0.05f) * std::cos(static_cast<float>(z) * 0.07f) - 1.0f;
}

void BM_Ours_SegmentBuild(benchmark::State& state) {
  Landscape land(nullptr, nullptr);
  land.Init(kLand, kLand, kTerrain, kTerrain, 50.0f);
  land.ResetAfterInit();
  land.SetSegmentLayout(kSquares, 0);
  for (int z = 0; z < kTerrain; z++) {
    for (int x = 0; x < kTerrain; x++) land.SetHeight(x, z, BenchHeight(x, z));
  }
  const LandCellRect rect{24, 24, 24 + kSquares, 24 + kSquares};
  for (auto _ : state) {
    Ref<LandSegment> segment = land.BuildSegment(rect, nullptr, 0);
    benchmark::DoNotOptimize(segment.GetRef());
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_Ours_SegmentBuild)->Unit(benchmark::kMicrosecond);

void BM_Peer_SegmentBuild(benchmark::State& state) {
  std::vector<float> heights(static_cast<size_t>(kTerrain) * kTerrain);
  for (int z = 0; z < kTerrain; z++) {
    for (int x = 0; x < kTerrain; x++) heights[static_cast<size_t>(z) * kTerrain + x] = BenchHeight(x, z);
  }
  auto h = [&](int x, int z) { return heights[static_cast<size_t>(z) * kTerrain + x]; };
  const int x0 = 24 * 4, z0 = 24 * 4;
  for (auto _ : state) {
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    vertices.reserve(static_cast<size_t>(kVertices) * 6);
    indices.reserve(static_cast<size_t>(kColumns - 1) * (kColumns - 1) * 6);
    for (int j = 0; j < kColumns; j++) {
      for (int i = 0; i < kColumns; i++) {
        const int x = x0 + i, z = z0 + j;
        float nx = h(x + 1, z) - h(x - 1, z), ny = -12.5f, nz = h(x, z + 1) - h(x, z - 1);
        const float inv = 1.0f / std::sqrt(nx * nx + ny * ny + nz * nz);
        nx *= inv;
        ny *= inv;
        nz *= inv;
        vertices.insert(vertices.end(), {static_cast<float>(i) * 12.5f, h(x, z), static_cast<float>(j) * 12.5f,
                                         nx, ny, nz});
      }
    }
    for (int j = 0; j + 1 < kColumns; j++) {
      for (int i = 0; i + 1 < kColumns; i++) {
        const auto p = static_cast<uint16_t>(j * kColumns + i), o = static_cast<uint16_t>(p + kColumns);
        indices.insert(indices.end(), {static_cast<uint16_t>(p + 1), p, o, static_cast<uint16_t>(p + 1), o,
                                       static_cast<uint16_t>(o + 1)});
      }
    }
    benchmark::DoNotOptimize(vertices.data());
    benchmark::DoNotOptimize(indices.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_Peer_SegmentBuild)->Unit(benchmark::kMicrosecond);

}  // namespace
