// VertexMerge: the corners of a level's faces turned into its vertex table, equal vertices
// shared, as a level is built from face records: our merging vertex add (position tolerance
// 1e-4, normal tolerance 0.01, exact packed texture coordinates, with the merge index on)
// against meshoptimizer's vertex remap with the remapped vertex buffer (exact byte equality),
// on the same corner stream: a 128 x 128 grid of quads on a wavy surface, two triangles per
// quad, 98,304 corners of 16,641 distinct vertices. meshoptimizer allocates its temporary tables
// through malloc (meshopt_setAllocator), not through our global operator new, and its output
// arrays come from malloc too.

#include <benchmark/benchmark.h>

#include <meshoptimizer.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "model/shape.hpp"
#include "support/peer_alloc.hpp"

namespace {

constexpr int kGrid = 128;

struct CornerVertex {
  float pos[3];
  float normal[3];
  float uv[2];
};

std::vector<CornerVertex> MakeCorners() {
  const auto vertexAt = [](int i, int j) {
    CornerVertex v;
    const float x = static_cast<float>(i) * 0.05f, z = static_cast<float>(j) * 0.05f;
    v.pos[0] = x;
    v.pos[1] = 0.2f * std::sin(x * 3.0f) * std::cos(z * 2.0f);
    v.pos[2] = z;
    Vector3 n(-0.6f * std::cos(x * 3.0f) * std::cos(z * 2.0f), 1.0f, 0.4f * std::sin(x * 3.0f) * std::sin(z * 2.0f));
    n.Normalize();
    v.normal[0] = n.x;
    v.normal[1] = n.y;
    v.normal[2] = n.z;
    v.uv[0] = static_cast<float>(i) / kGrid;
    v.uv[1] = static_cast<float>(j) / kGrid;
    return v;
  };
  std::vector<CornerVertex> corners;
  for (int i = 0; i < kGrid; i++) {
    for (int j = 0; j < kGrid; j++) {
      const int quad[6][2] = {{0, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 1}, {1, 0}};
      for (const auto& q : quad) corners.push_back(vertexAt(i + q[0], j + q[1]));
    }
  }
  return corners;
}

constexpr int kDistinct = (kGrid + 1) * (kGrid + 1);

void BM_Ours_VertexMerge(benchmark::State& state) {
  const std::vector<CornerVertex> corners = MakeCorners();
  std::vector<int> remap(corners.size());
  int vertices = 0;
  for (auto _ : state) {
    Ref<Shape> level = new Shape;
    level->Data().uv[0].SetRange(0, 0, 1, 1);
    level->Data().positions.Reserve(kDistinct);
    level->BeginVertexMerging();
    for (size_t i = 0; i < corners.size(); i++) {
      const CornerVertex& c = corners[i];
      remap[i] = level->AddVertexMerged(Vector3(c.pos[0], c.pos[1], c.pos[2]),
                                        Vector3(c.normal[0], c.normal[1], c.normal[2]), 0, c.uv[0], c.uv[1], nullptr,
                                        -1, 1e-4f, 0.01f);
    }
    level->EndVertexMerging();
    vertices = level->NVertices();
    benchmark::DoNotOptimize(remap.data());
  }
  if (vertices != kDistinct) state.SkipWithError("unexpected vertex count");
  state.counters["vertices"] = vertices;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(corners.size()));
}
BENCHMARK(BM_Ours_VertexMerge)->Unit(benchmark::kMicrosecond);

void* PeerAllocate(size_t bytes) {
  void* p = std::malloc(bytes);
  if (!p) std::abort();
  return p;
}

void BM_Peer_VertexMerge(benchmark::State& state) {
  meshopt_setAllocator(PeerAllocate, std::free);
  const std::vector<CornerVertex> corners = MakeCorners();
  PeerVector<unsigned int> remap(corners.size());
  size_t vertices = 0;
  for (auto _ : state) {
    vertices = meshopt_generateVertexRemap(remap.data(), nullptr, corners.size(), corners.data(), corners.size(),
                                           sizeof(CornerVertex));
    PeerVector<CornerVertex> table(vertices);
    meshopt_remapVertexBuffer(table.data(), corners.data(), corners.size(), sizeof(CornerVertex), remap.data());
    benchmark::DoNotOptimize(table.data());
  }
  if (vertices != kDistinct) state.SkipWithError("unexpected vertex count");
  state.counters["vertices"] = static_cast<double>(vertices);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(corners.size()));
}
BENCHMARK(BM_Peer_VertexMerge)->Unit(benchmark::kMicrosecond);

}  // namespace
