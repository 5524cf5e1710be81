/*
 * Runs the same corners through AddVertexMerged twice, once by plain scan and once with the index
 * that BeginVertexMerging sets up, and demands the same vertex number for every corner and the
 * same vertex count. The scan thus serves as the reference for the index.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "model/shape.hpp"

namespace {

// Corners on a coarse lattice with jitter around the tolerance, a few normals, UVs and clip
// flags: many near-equal vertices, some within and some just outside the tolerances.
struct Corner {
  Vector3 pos;
  Vector3 normal;
  float u, v;
  uint32_t clip;
  int point;
};

std::vector<Corner> MakeCorners(unsigned seed, int count) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> lattice(0, 7), pick(0, 3);
  std::uniform_real_distribution<float> jitter(-2e-4f, 2e-4f);
  const Vector3 normals[4] = {{0, 1, 0}, {0, 0.999f, 0.0447f}, {1, 0, 0}, {0, 1, 0.02f}};
  std::vector<Corner> out;
  for (int i = 0; i < count; i++) {
    Corner c;
    const int x = lattice(rng), y = lattice(rng), z = lattice(rng);
    c.pos = Vector3(x * 0.01f + jitter(rng), y * 0.01f, z * 0.01f + (pick(rng) == 0 ? jitter(rng) : 0.0f));
    c.normal = normals[pick(rng)].Normalized();
    c.u = pick(rng) == 0 ? 0.5f : 0.25f;
    c.v = 0.5f;
    c.clip = pick(rng) == 0 ? 0x100u : 0u;
    // Numbers the lattice point without its jitter, so near-equal corners share a point: x = 1, y
    // = 2, z = 3 gives (1 * 8 + 2) * 8 + 3 = 83.
    c.point = (x * 8 + y) * 8 + z;
    out.push_back(c);
  }
  return out;
}

std::vector<int> Merge(const std::vector<Corner>& corners, bool withMap, bool indexed, int& vertices) {
  Ref<Shape> level = new Shape;
  level->Data().uv[0].SetRange(0, 0, 1, 1);
  if (indexed) level->BeginVertexMerging();
  std::vector<int> out;
  for (const Corner& c : corners) {
    out.push_back(level->AddVertexMerged(c.pos, c.normal, c.clip, c.u, c.v,
                                         withMap ? &level->VertexToPointMap() : nullptr, c.point, 1e-4f, 0.01f));
  }
  // Called in both modes, so it has to accept a level on which merging was not begun.
  level->EndVertexMerging();
  vertices = level->NVertices();
  return out;
}

TEST(VertexMerging, IndexAnswersAsTheScan) {
  for (unsigned seed = 1; seed <= 4; seed++) {
    // One vector feeds both runs, so the comparison does not depend on the exact random values.
    const std::vector<Corner> corners = MakeCorners(seed, 3000);
    for (bool withMap : {false, true}) {
      int scanned = 0, indexed = 0;
      const std::vector<int> a = Merge(corners, withMap, false, scanned);
      const std::vector<int> b = Merge(corners, withMap, true, indexed);
      EXPECT_EQ(a, b) << "seed " << seed << (withMap ? " with map" : "");
      EXPECT_EQ(scanned, indexed);
      // Something was merged, something was not.
      EXPECT_LT(scanned, 3000);
      EXPECT_GT(scanned, 100);
    }
  }
}

}  // namespace
