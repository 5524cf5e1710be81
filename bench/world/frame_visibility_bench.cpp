// Time per frame of the world's visibility collection and of its horizon buffer over 10,000
// synthetic landscape objects on rolling terrain (one occluder in every tenth cell). The
// camera looks across the object field from its edge, as a player on the ground would.
// There is no peer: these are our own per-frame figures, in time per iteration (one frame).

#include <benchmark/benchmark.h>

#include <cfloat>
#include <memory>

#include "d3d9/engine_dummy.hpp"
#include "terrain/landscape.hpp"
#include "tests/world/frame/synthetic_frame_landscape.hpp"
#include "world/frame/view_distances.hpp"
#include "world/frame/world_frame_state.hpp"
#include "world/world.hpp"

namespace {

constexpr int kObjects = 10000;

Matrix4P Eye() {
  Matrix4P eye;
  eye.SetDirectionAndUp(Vector3(0.3f, -0.05f, 1.0f), Vector3(0, 1, 0));
  eye.SetPosition(Vector3(1610, 30, 1000));
  return eye;
}

void BM_Ours_CollectVisibleObjects(benchmark::State& state) {
  EngineDummy engine;
  auto world = std::make_unique<World>(&engine, false);
  TheWorld = world.get();
  Landscape landscape(&engine, world.get());
  TheScene->SetLandscape(&landscape);
  world_test::SyntheticFrameLandscape land(64, 50.0f, kObjects, 32, 16);
  world->SetFrameLandscape(&land);
  GViewDistances = ViewDistances();
  Camera& camera = world->Frame().camera;
  camera.SetTransform(Eye());
  camera.SetPerspective(0.07f, 1500, 0.7f, 0.5f, 100, 70, 1500);
  camera.UpdateProjection(nullptr);
  int queued = 0;
  for (auto _ : state) {
    world->CollectVisibleObjects(nullptr, false, FLT_MAX);
    queued = world->GetScene().DrawList().Size();
    world->GetScene().ReleaseCameraLists();
  }
  state.counters["queued"] = queued;
  world->SetFrameLandscape(nullptr);
  world.reset();
  TheWorld = nullptr;
}
BENCHMARK(BM_Ours_CollectVisibleObjects)->Unit(benchmark::kMicrosecond);

// The horizon buffer alone: 40 bands of 250 object tests each, every band followed by a
// 64-point terrain profile and one occluder box.
void BM_Ours_HorizonBuffer(benchmark::State& state) {
  world_test::SyntheticFrameLandscape land(64, 50.0f, kObjects, 32, 16);
  std::unique_ptr<FrameCellObject[]> objects(new FrameCellObject[kObjects]);
  int n = 0;
  for (int z = 0; z < 64 && n < kObjects; z++) {
    for (int x = 0; x < 64 && n < kObjects; x++) {
      const FrameCellObjects* cell = land.CellObjects(x, z, false);
      for (int i = 0; cell && i < cell->count && n < kObjects; i++) objects[n++] = cell->objects[i];
    }
  }
  static const Vector3 kBox[8] = {Vector3(-6, 0, -6), Vector3(6, 0, -6), Vector3(6, 0, 6), Vector3(-6, 0, 6),
                                  Vector3(-6, 9, -6), Vector3(6, 9, -6), Vector3(6, 9, 6), Vector3(-6, 9, 6)};
  static const int32_t kEdges[24] = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4, 0, 4, 1, 5, 2, 6, 3, 7};
  const Matrix4P eye = Eye();
  HorizonBuffer horizon;
  int hidden = 0;
  for (auto _ : state) {
    horizon.Reset(eye.Direction(), eye.Position(), 0.84f);
    hidden = 0;
    for (int band = 0; band < 40; band++) {
      for (int i = band * 250; i < (band + 1) * 250 && i < n; i++) {
        const FrameCellObject& o = objects[i];
        hidden += horizon.IsObjectHidden(o.object, o.transform, o.boxMin, o.boxMax) ? 1 : 0;
      }
      Vector3 profile[64];
      const float z = 1000.0f + 25.0f * static_cast<float>(band + 1);
      for (int p = 0; p < 64; p++) {
        const float x = 1610.0f - 800.0f + 25.0f * static_cast<float>(p);
        profile[p] = horizon.ToCamera(Vector3(x, world_test::SyntheticFrameLandscape::Height(x, z), z));
      }
      horizon.AddPolyline(profile, 64);
      const Matrix4P box(M3Identity, Vector3(1610.0f + 10.0f * static_cast<float>(band % 7 - 3), 0.0f, z));
      horizon.AddModelEdges(&objects[band], box, kBox, 8, kEdges, 12);
      horizon.Finish();
    }
    benchmark::DoNotOptimize(hidden);
  }
  state.counters["hidden"] = hidden;
}
BENCHMARK(BM_Ours_HorizonBuffer)->Unit(benchmark::kMicrosecond);

}  // namespace
