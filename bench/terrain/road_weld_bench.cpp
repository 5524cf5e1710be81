// RoadWeld: the road pieces of a land segment merged into one mesh with coinciding vertices
// welded. 2 parallel roads of 40 pieces each over a 200 m segment (a busy segment: the mesh
// reserves 350 vertices for an ordinary one); a piece is a strip 6 m wide
// and 5 m long of 2 x 11 vertices (20 triangles), placed end to end so that each piece's last
// row lies on the next one's first. Ours: MergeRoad of every piece into one mesh through the
// segment's vertex tree (weld within 0.1 m² and matching attributes). The peer: meshoptimizer's
// vertex remap and remapped vertex buffer on the same pieces' vertices, transformed and
// concatenated (exact byte equality), which finds the same shared rows. meshoptimizer allocates
// through malloc (meshopt_setAllocator).

#include <benchmark/benchmark.h>

#include <meshoptimizer.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/math/matrix4p.hpp"
#include "model/shape.hpp"
#include "support/peer_alloc.hpp"
#include "terrain/roads/road_mesh_merge.hpp"
#include "terrain/roads/road_vertex_tree.hpp"

namespace {

constexpr int kRoads = 2;
constexpr int kPieces = 40;
constexpr int kRows = 11;
constexpr float kLength = 5.0f;

Ref<Shape> Piece() {
  Ref<Shape> level = new Shape;
  level->Data().uv[0].SetRange(0.0f, 0.0f, 1.0f, 1.0f);
  for (int r = 0; r < kRows; r++) {
    for (int s = 0; s < 2; s++) {
      const float t = float(r) / float(kRows - 1);
      // v runs 0 - 0.5 - 0 so that the end rows of neighbouring pieces are equal.
      level->AddVertex(Vector3(s ? 3.0f : -3.0f, 0.0f, t * kLength), Vector3(0, 1, 0), 0, float(s), 0.5f - std::fabs(t - 0.5f));
    }
  }
  ShapeSection section;
  section.beg = 0;
  for (int r = 0; r + 1 < kRows; r++) {
    const int a = 2 * r;
    level->Faces().Add({a, a + 2, a + 3});
    level->Faces().Add({a, a + 3, a + 1});
  }
  section.end = level->Faces().Bytes();
  level->Sections().Add(section);
  return level;
}

Matrix4P PlaceOf(int road, int piece) {
  return Matrix4P(M3Identity, Vector3(-100.0f + 20.0f * float(road) + 5.0f, 0.0f, -100.0f + kLength * float(piece)));
}

void BM_Ours_RoadWeld(benchmark::State& state) {
  const Ref<Shape> piece = Piece();
  int vertices = 0;
  for (auto _ : state) {
    Ref<Shape> mesh = new Shape;
    mesh->Data().uv[0].SetRange(0.0f, 0.0f, 1.0f, 1.0f);
    RoadVertexTree tree(-200.0f, -200.0f, 400.0f);
    for (int r = 0; r < kRoads; r++) {
      for (int p = 0; p < kPieces; p++) MergeRoad(*mesh, *piece, PlaceOf(r, p), tree);
    }
    vertices = mesh->NVertices();
    benchmark::DoNotOptimize(mesh.GetRef());
  }
  state.counters["vertices"] = vertices;
  state.SetItemsProcessed(state.iterations() * kRoads * kPieces * 2 * kRows);
}
BENCHMARK(BM_Ours_RoadWeld)->Unit(benchmark::kMicrosecond);

struct StreamVertex {
  float pos[3];
  float normal[3];
  float uv[2];
};

void* PeerAllocate(size_t bytes) {
  void* p = std::malloc(bytes);
  if (!p) std::abort();
  return p;
}

void BM_Peer_RoadWeld(benchmark::State& state) {
  meshopt_setAllocator(PeerAllocate, std::free);
  const Ref<Shape> piece = Piece();
  size_t vertices = 0;
  for (auto _ : state) {
    // The transform of every piece's vertices is part of the work on both sides.
    PeerVector<StreamVertex> stream;
    stream.reserve(size_t(kRoads) * kPieces * 2 * kRows);
    for (int r = 0; r < kRoads; r++) {
      for (int p = 0; p < kPieces; p++) {
        const Matrix4P place = PlaceOf(r, p);
        for (int i = 0; i < piece->NVertices(); i++) {
          const Vector3 q = place.TransformPoint(piece->Pos(i));
          const Vector3 n = place.Rotate(piece->Norm(i));
          stream.push_back(StreamVertex{{q.x, q.y, q.z}, {n.x, n.y, n.z}, {piece->U(i), piece->V(i)}});
        }
      }
    }
    PeerVector<unsigned int> remap(stream.size());
    vertices = meshopt_generateVertexRemap(remap.data(), nullptr, stream.size(), stream.data(), stream.size(),
                                           sizeof(StreamVertex));
    PeerVector<StreamVertex> table(vertices);
    meshopt_remapVertexBuffer(table.data(), stream.data(), stream.size(), sizeof(StreamVertex), remap.data());
    benchmark::DoNotOptimize(table.data());
  }
  state.counters["vertices"] = static_cast<double>(vertices);
  state.SetItemsProcessed(state.iterations() * kRoads * kPieces * 2 * kRows);
}
BENCHMARK(BM_Peer_RoadWeld)->Unit(benchmark::kMicrosecond);

}  // namespace
