// Line-of-sight queries over a rolling 256 x 256 terrain of 10 m cells without objects or
// smoke: Landscape::Visibility against a reference Amanatides-Woo walk over the same cells,
// written here from the textbook form, that runs the same per-cell test (the rise of the two
// triangles of a cell above the lowered line at the cell's ends and its diagonal crossing) and
// stops at the same threshold. Ours also runs its object pass over the (empty) object cells
// along the line. Both sides answer the same 1,024 segments of 50 to 600 m, about four in five
// of them blocked by the hills; the answers are compared once before timing.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "terrain/landscape.hpp"

namespace {

constexpr int kGrid = 256;
constexpr float kCell = 10.0f;
constexpr float kEye = 1.5f;
constexpr int kQueries = 1024;

float HillHeight(int x, int z) {
  return 20.0f * std::sin(x * 0.11f) * std::cos(z * 0.07f) + 8.0f * std::sin((x + 2 * z) * 0.23f);
}

struct Segment {
  Vector3 from, to;
};

struct Scene {
  Scene() : land(nullptr, nullptr) {
    land.InitTerrainGrid(kGrid, kCell);
    heights.resize(kGrid * kGrid);
    for (int z = 0; z < kGrid; z++) {
      for (int x = 0; x < kGrid; x++) {
        heights[z * kGrid + x] = HillHeight(x, z);
        land.SetHeight(x, z, HillHeight(x, z));
      }
    }
    // A fixed linear congruential sequence: the same segments on every run.
    uint32_t seed = 12345;
    auto next = [&seed]() {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < kQueries; i++) {
      const float x = 200.0f + next() * 2000.0f, z = 200.0f + next() * 2000.0f;
      const float length = 50.0f + next() * 550.0f, angle = next() * 6.2831853f;
      const float x2 = x + length * std::cos(angle), z2 = z + length * std::sin(angle);
      segments.push_back({Vector3(x, land.SurfaceY(x, z) + 1.7f, z), Vector3(x2, land.SurfaceY(x2, z2) + 1.7f, z2)});
    }
  }
  float Height(int x, int z) const {
    x = std::clamp(x, 0, kGrid - 1);
    z = std::clamp(z, 0, kGrid - 1);
    return heights[z * kGrid + x];
  }
  Landscape land;
  std::vector<float> heights;
  std::vector<Segment> segments;
};

const Scene& TheScene() {
  static const Scene scene;
  return scene;
}

// The surface of cell (col, row) at its local coordinates.
float Surface(const Scene& s, int col, int row, float u, float v) {
  const float a = s.Height(col, row), b = s.Height(col, row + 1), c = s.Height(col + 1, row), d = s.Height(col + 1, row + 1);
  if (u + v <= 1.0f) return a + (b - a) * v + (c - a) * u;
  return (b + c - d) + (d - b) * u + (d - c) * v;
}

// The reference: the largest rise of the terrain above the lowered line, walked cell by cell.
float ReferenceVisibility(const Scene& s, const Vector3& from, const Vector3& to, float eye) {
  const Vector3 seg = to - from;
  const float length = seg.Size();
  if (!(length > 0.0f)) return 1.0f;
  const Vector3 d = seg * (1.0f / length);
  const Vector3 p(from.x, from.y - eye, from.z);
  const float threshold = 2.0f * eye / length;
  const float inv = 1.0f / kCell;
  int col = static_cast<int>(std::floor(p.x * inv)), row = static_cast<int>(std::floor(p.z * inv));
  const int stepX = d.x > 0 ? 1 : -1, stepZ = d.z > 0 ? 1 : -1;
  const float inf = std::numeric_limits<float>::infinity();
  float tMaxX = d.x != 0 ? ((col + (stepX > 0)) * kCell - p.x) / d.x : inf;
  float tMaxZ = d.z != 0 ? ((row + (stepZ > 0)) * kCell - p.z) / d.z : inf;
  const float tDeltaX = d.x != 0 ? kCell / std::fabs(d.x) : inf, tDeltaZ = d.z != 0 ? kCell / std::fabs(d.z) : inf;
  float t = 0.0f, rise = 0.0f;
  const int limit = static_cast<int>(std::lrint(15.0f * 200.0f * inv));
  for (int n = 0; n < limit; n++) {
    const float t1 = std::min(std::min(tMaxX, tMaxZ), length);
    auto at = [&](float tt) {
      const Vector3 q = p + d * tt;
      return Surface(s, col, row, q.x * inv - col, q.z * inv - row) - q.y;
    };
    const Vector3 q0 = p + d * t, q1 = p + d * t1;
    const float highest = std::max(std::max(s.Height(col, row), s.Height(col, row + 1)),
                                   std::max(s.Height(col + 1, row), s.Height(col + 1, row + 1)));
    if (highest >= std::min(q0.y, q1.y)) {
      float r = std::max(t > 0 ? at(t) / t : 0.0f, t1 > 0 ? at(t1) / t1 : 0.0f);
      const bool lower0 = q0.x * inv - col + q0.z * inv - row <= 1.0f, lower1 = q1.x * inv - col + q1.z * inv - row <= 1.0f;
      if (lower0 != lower1 && d.x + d.z != 0.0f) {
        const float tc = (kCell - p.x - p.z + kCell * row + kCell * col) / (d.x + d.z);
        r = std::max(r, tc > 0 ? at(tc) / tc : 0.0f);
      }
      rise = std::max(rise, r);
      if (rise > 0.0f && rise >= threshold) return 0.0f;
    }
    if (t1 >= length) break;
    if (tMaxX < tMaxZ) {
      col += stepX;
      t = tMaxX;
      tMaxX += tDeltaX;
    } else {
      row += stepZ;
      t = tMaxZ;
      tMaxZ += tDeltaZ;
    }
  }
  const float factor = 1.0f - rise * length / (2.0f * eye);
  return factor < 0.001f ? factor : std::clamp(factor, 0.0f, 1.0f);
}

void CheckAgreement() {
  static bool checked = false;
  if (checked) return;
  checked = true;
  const Scene& s = TheScene();
  int blocked = 0;
  for (const Segment& g : s.segments) {
    const float ours = s.land.Visibility(g.from, g.to, kEye, nullptr, nullptr, 0, false);
    const float peer = ReferenceVisibility(s, g.from, g.to, kEye);
    if (std::fabs(ours - peer) > 1e-4f) {
      std::fprintf(stderr, "visibility differs: %g against %g\n", ours, peer);
      std::abort();
    }
    blocked += ours == 0.0f;
  }
  std::fprintf(stderr, "%d of %d segments blocked\n", blocked, kQueries);
}

void BM_Ours_Visibility(benchmark::State& state) {
  CheckAgreement();
  const Scene& s = TheScene();
  for (auto _ : state) {
    float sum = 0.0f;
    for (const Segment& g : s.segments) sum += s.land.Visibility(g.from, g.to, kEye, nullptr, nullptr, 0, false);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_Ours_Visibility);

void BM_Peer_Visibility(benchmark::State& state) {
  CheckAgreement();
  const Scene& s = TheScene();
  for (auto _ : state) {
    float sum = 0.0f;
    for (const Segment& g : s.segments) sum += ReferenceVisibility(s, g.from, g.to, kEye);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_Peer_Visibility);

}  // namespace
