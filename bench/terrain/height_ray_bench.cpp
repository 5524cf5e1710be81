// Terrain height and ground-ray queries over a rolling 256 x 256 grid of 10 m cells, against
// Bullet's btHeightfieldTerrainShape over the same float heights (its cells split along the
// same diagonal, so both sides answer the same surface):
// - SurfaceY: Landscape::SurfaceY at 4,096 points against Bullet's height lookup, a vertical
//   ray through the shape at the point (performRaycast with its accelerator, from above the
//   highest ground to below the lowest) keeping the nearest hit;
// - SurfaceYPlain: the same points against a plain inlined lookup of the same floats in the
//   caller's loop (the cell, its four corners, the same diagonal split): what the height query
//   costs over the bare grid read;
// - GroundRay: Landscape::IntersectWithGround for 1,024 rays of up to 600 m sloping down onto
//   the hills against the shape's ray test (performRaycast with its accelerator built, the
//   path btCollisionWorld::rayTest takes for a height field) keeping the nearest hit.
// The answers of both sides are compared once before timing.

#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "terrain/landscape.hpp"

namespace {

constexpr int kHeightGrid = 256;
constexpr float kHeightCell = 10.0f;
constexpr int kPoints = 4096;
constexpr int kRays = 1024;
constexpr float kRayLength = 600.0f;
// The shape centres the grid on its origin: half its extent, and its height range.
constexpr float kHalfExtent = 0.5f * (kHeightGrid - 1) * kHeightCell;
constexpr float kMinHeight = -60.0f, kMaxHeight = 60.0f;

float RollingHeight(int x, int z) {
  return 20.0f * std::sin(x * 0.11f) * std::cos(z * 0.07f) + 8.0f * std::sin((x + 2 * z) * 0.23f);
}

class NearestHit : public btTriangleRaycastCallback {
public:
  NearestHit(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to) {}
  btScalar reportHit(const btVector3&, btScalar fraction, int, int) override {
    if (fraction < nearest) nearest = fraction;
    return nearest;
  }
  btScalar nearest = 1.0f;
};

struct Ray {
  Vector3 start, direction;
};

struct HeightScene {
  HeightScene()
      : land(nullptr, nullptr),
        heights(kHeightGrid * kHeightGrid),
        shape(nullptr) {
    land.InitTerrainGrid(kHeightGrid, kHeightCell);
    for (int z = 0; z < kHeightGrid; z++) {
      for (int x = 0; x < kHeightGrid; x++) {
        heights[z * kHeightGrid + x] = RollingHeight(x, z);
        land.SetHeight(x, z, RollingHeight(x, z));
      }
    }
    shape = new btHeightfieldTerrainShape(kHeightGrid, kHeightGrid, heights.data(), kMinHeight, kMaxHeight, 1, false);
    shape->setLocalScaling(btVector3(kHeightCell, 1.0f, kHeightCell));
    shape->buildAccelerator();
    uint32_t seed = 4711;
    auto next = [&seed]() {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < kPoints; i++) points.push_back({100.0f + next() * 2300.0f, 100.0f + next() * 2300.0f});
    for (int i = 0; i < kRays; i++) {
      // Starts at least 600 m inside the grid: beyond it the shape has no ground.
      const float x = 700.0f + next() * 1150.0f, z = 700.0f + next() * 1150.0f;
      const float angle = next() * 6.2831853f, drop = 0.02f + 0.1f * next();
      const Vector3 start(x, land.SurfaceY(x, z) + 2.0f + 30.0f * next(), z);
      rays.push_back({start, Vector3(std::cos(angle), -drop, std::sin(angle)).Normalized()});
    }
  }
  ~HeightScene() { delete shape; }

  // Bullet's height at a point: a vertical ray from above the highest ground to below the
  // lowest, its nearest hit.
  float PeerHeight(float x, float z) const {
    const btVector3 from(x - kHalfExtent, kMaxHeight + 1.0f, z - kHalfExtent);
    const btVector3 to(x - kHalfExtent, kMinHeight - 1.0f, z - kHalfExtent);
    NearestHit hit(from, to);
    shape->performRaycast(&hit, from, to);
    return from.y() + (to.y() - from.y()) * hit.nearest;
  }
  // The plain lookup: the cell of the point, its corners, the triangle of the diagonal from
  // (col + 1, row) to (col, row + 1); the grid's size and cell read at run time, as of any
  // loaded grid.
  float PlainHeight(float x, float z) const {
    const float fx = x * plainInverse, fz = z * plainInverse;
    const int n = plainSize;
    int col = static_cast<int>(fx), row = static_cast<int>(fz);
    col = col < 0 ? 0 : col > n - 2 ? n - 2 : col;
    row = row < 0 ? 0 : row > n - 2 ? n - 2 : row;
    const float u = fx - static_cast<float>(col), w = fz - static_cast<float>(row);
    const float* p = heights.data() + row * n + col;
    if (u + w <= 1.0f) return p[0] + (p[1] - p[0]) * u + (p[n] - p[0]) * w;
    return p[1] + p[n] - p[n + 1] + (p[n + 1] - p[n]) * u + (p[n + 1] - p[1]) * w;
  }
  // The distance to the nearest ground hit, the search length when there is none.
  float PeerRay(const Ray& r) const {
    const btVector3 from(r.start.x - kHalfExtent, r.start.y, r.start.z - kHalfExtent);
    const Vector3 end = r.start + r.direction * kRayLength;
    const btVector3 to(end.x - kHalfExtent, end.y, end.z - kHalfExtent);
    NearestHit hit(from, to);
    shape->performRaycast(&hit, from, to);
    return hit.nearest * kRayLength;
  }
  float OurRay(const Ray& r) const {
    const float d = land.IntersectWithGround(nullptr, r.start, r.direction, 0.0f, kRayLength);
    return d > kRayLength ? kRayLength : d;
  }

  Landscape land;
  std::vector<float> heights;
  int plainSize = kHeightGrid;
  float plainInverse = 1.0f / kHeightCell;
  btHeightfieldTerrainShape* shape;
  struct Point {
    float x, z;
  };
  std::vector<Point> points;
  std::vector<Ray> rays;
};

HeightScene& TheHeightScene() {
  static HeightScene scene;
  static bool checked = false;
  if (!checked) {
    checked = true;
    for (const HeightScene::Point& p : scene.points) {
      const float ours = scene.land.SurfaceY(p.x, p.z), peer = scene.PeerHeight(p.x, p.z);
      const float plain = scene.PlainHeight(p.x, p.z);
      if (std::fabs(ours - peer) > 2e-3f || std::fabs(ours - plain) > 1e-4f) {
        std::fprintf(stderr, "height mismatch at (%g, %g): %g against %g (plain %g)\n", p.x, p.z, ours, peer, plain);
        std::abort();
      }
    }
    int hits = 0;
    for (const Ray& r : scene.rays) {
      const float ours = scene.OurRay(r), peer = scene.PeerRay(r);
      if (std::fabs(ours - peer) > 0.05f) {
        const Vector3 p = r.start + r.direction * ours;
        std::fprintf(stderr, "ray mismatch: %g against %g from (%g %g %g) dir (%g %g %g); ground at hit %g vs %g\n",
                     ours, peer, r.start.x, r.start.y, r.start.z, r.direction.x, r.direction.y, r.direction.z,
                     scene.land.SurfaceY(p.x, p.z), p.y);
        const Vector3 q = r.start + r.direction * peer;
        std::fprintf(stderr, "peer point (%g %g %g) ground %g\n", q.x, q.y, q.z, scene.land.SurfaceY(q.x, q.z));
        std::abort();
      }
      hits += ours < kRayLength ? 1 : 0;
    }
    std::fprintf(stderr, "%d of %d rays hit the ground\n", hits, kRays);
  }
  return scene;
}

void BM_Ours_SurfaceY(benchmark::State& state) {
  HeightScene& scene = TheHeightScene();
  for (auto _ : state) {
    float sum = 0.0f;
    for (const HeightScene::Point& p : scene.points) sum += scene.land.SurfaceY(p.x, p.z);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_Ours_SurfaceY);

void BM_Peer_SurfaceY(benchmark::State& state) {
  HeightScene& scene = TheHeightScene();
  for (auto _ : state) {
    float sum = 0.0f;
    for (const HeightScene::Point& p : scene.points) sum += scene.PeerHeight(p.x, p.z);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_Peer_SurfaceY);

void BM_Ours_SurfaceYPlain(benchmark::State& state) {
  HeightScene& scene = TheHeightScene();
  for (auto _ : state) {
    float sum = 0.0f;
    for (const HeightScene::Point& p : scene.points) sum += scene.land.SurfaceY(p.x, p.z);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_Ours_SurfaceYPlain);

void BM_Peer_SurfaceYPlain(benchmark::State& state) {
  HeightScene& scene = TheHeightScene();
  for (auto _ : state) {
    float sum = 0.0f;
    for (const HeightScene::Point& p : scene.points) sum += scene.PlainHeight(p.x, p.z);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_Peer_SurfaceYPlain);

void BM_Ours_GroundRay(benchmark::State& state) {
  HeightScene& scene = TheHeightScene();
  for (auto _ : state) {
    float sum = 0.0f;
    for (const Ray& r : scene.rays) sum += scene.OurRay(r);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_Ours_GroundRay);

void BM_Peer_GroundRay(benchmark::State& state) {
  HeightScene& scene = TheHeightScene();
  for (auto _ : state) {
    float sum = 0.0f;
    for (const Ray& r : scene.rays) sum += scene.PeerRay(r);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_Peer_GroundRay);

}  // namespace
