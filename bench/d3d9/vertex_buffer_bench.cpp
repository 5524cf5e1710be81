// ShapeToVertexBuffer: the levels of two models turned into the bytes of their vertex buffers
// and index lists, as the fill ops write them into locked memory: a 128 x 128 grid of quads on
// a wavy surface with tangents (normal-mapped format, 28 bytes a vertex) and the same grid
// with skin records (skinned format, 28 bytes). The yardstick is meshoptimizer's vertex cache
// optimisation of the same triangle lists (meshopt_optimizeVertexCache), a common per-vertex
// pass of mesh preparation; both are counted in vertices per second. meshoptimizer allocates
// its temporary tables through malloc (meshopt_setAllocator).

#include <benchmark/benchmark.h>

#include <meshoptimizer.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "d3d9/vertex_fill_ops.hpp"
#include "d3d9/vertex_formats.hpp"
#include "model/shape.hpp"

namespace {

constexpr int kGrid = 128;
constexpr int kVertices = (kGrid + 1) * (kGrid + 1);

// The grid level: quads (a, b, c, d) in one section; skinned levels carry two bones a vertex.
Ref<Shape> MakeLevel(bool skinned) {
  Ref<Shape> level = new Shape;
  level->Data().uv[0].SetRange(0, 0, 1, 1);
  for (int i = 0; i <= kGrid; i++) {
    for (int j = 0; j <= kGrid; j++) {
      const float x = static_cast<float>(i) * 0.05f, z = static_cast<float>(j) * 0.05f;
      Vector3 n(-0.6f * std::cos(x * 3.0f) * std::cos(z * 2.0f), 1.0f, 0.4f * std::sin(x * 3.0f) * std::sin(z * 2.0f));
      n.Normalize();
      level->AddVertex(Vector3(x, 0.2f * std::sin(x * 3.0f) * std::cos(z * 2.0f), z), n, 0,
                       static_cast<float>(i) / kGrid, static_cast<float>(j) / kGrid);
    }
  }
  VertexTableData& d = level->Data();
  for (int v = 0; v < kVertices; v++) {
    d.tangents.Add(PackedNormal(Vector3(1, 0, 0)));
    d.tangents.Add(PackedNormal(Vector3(0, 0, 1)));
    if (skinned) {
      VertexBoneWeights w;
      w.Add(VertexBoneWeights::MakeEntry(v % 7, 200));
      w.Add(VertexBoneWeights::MakeEntry(v % 5, 55));
      d.boneWeights.Add(w);
    }
  }
  FaceData& faces = level->Faces();
  for (int i = 0; i < kGrid; i++) {
    for (int j = 0; j < kGrid; j++) {
      const int a = i * (kGrid + 1) + j;
      faces.Add({a, a + 1, a + kGrid + 2, a + kGrid + 1});
    }
  }
  ShapeSection s;
  s.end = faces.Bytes();
  level->Sections().Add(s);
  return level;
}

struct Converted {
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indices;
};

void Convert(const Shape& level, VertexDecl kind, Converted& out) {
  const int n = level.NVertices();
  const DeclVariant variant = kind == VDNormal ? DVPlain : DVSkinned;
  out.vertices.resize(static_cast<size_t>(n) * VertexFormatSize(kind == VDNormal ? VDNormal : VDBasic, variant));
  ConvertVertices(*level.GetData(), n, kind, variant, 1, out.vertices.data());
  AutoArray<int> ends;
  SectionEndOffsets(level, ends);
  const int count = CountIndices(*level.GetFaces(), ends, 1, n);
  out.indices.resize(static_cast<size_t>(count));
  FillIndices(*level.GetFaces(), ends, 1, n, out.indices.data(), count);
}

void BM_Ours_ShapeToVertexBuffer(benchmark::State& state) {
  Ref<Shape> levels[2] = {MakeLevel(false), MakeLevel(true)};
  const VertexDecl kinds[2] = {VDNormal, VDSkinned};
  Converted out[2];
  for (auto _ : state) {
    for (int k = 0; k < 2; k++) {
      Convert(*levels[k], kinds[k], out[k]);
      benchmark::DoNotOptimize(out[k].vertices.data());
      benchmark::DoNotOptimize(out[k].indices.data());
    }
  }
  if (out[0].indices.size() != 6u * kGrid * kGrid) state.SkipWithError("unexpected index count");
  state.SetItemsProcessed(state.iterations() * 2 * kVertices);
}
BENCHMARK(BM_Ours_ShapeToVertexBuffer)->Unit(benchmark::kMillisecond);

void* PeerAllocate(size_t bytes) { return std::malloc(bytes); }

void BM_Peer_MeshoptVertexCache(benchmark::State& state) {
  meshopt_setAllocator(PeerAllocate, std::free);
  // The same two triangle lists (the skinned level has the same faces).
  Ref<Shape> levels[2] = {MakeLevel(false), MakeLevel(true)};
  std::vector<unsigned int> lists[2];
  for (int k = 0; k < 2; k++) {
    Converted c;
    Convert(*levels[k], k == 0 ? VDNormal : VDSkinned, c);
    lists[k].assign(c.indices.begin(), c.indices.end());
  }
  std::vector<unsigned int> optimised(lists[0].size());
  for (auto _ : state) {
    for (int k = 0; k < 2; k++) {
      meshopt_optimizeVertexCache(optimised.data(), lists[k].data(), lists[k].size(), kVertices);
      benchmark::DoNotOptimize(optimised.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * 2 * kVertices);
}
BENCHMARK(BM_Peer_MeshoptVertexCache)->Unit(benchmark::kMillisecond);

}  // namespace
