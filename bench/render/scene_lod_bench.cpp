// The scene's per-frame object work against named peers on equal input:
//   LodQueue10k, LodQueue50k: one frame of object queueing and level-of-detail choice
//     (QueueObjectForDraw for every object, then AllocateLodBudget over a fresh grouping set) for
//     10,000 and 50,000 objects of 20 models spread over 1.5 km.
//   LodScale50k: the 50,000-object frame against five 10,000-object frames (the same objects in
//     five scenes): the ratio shows how the cost grows; linear cost gives 1.
//   LightGridNight: at night, 32 visible point lights and 10,000 objects: the light grid built
//     and each object's lights taken from its cell, against the brute-force loop that gathers
//     every object's lights over every light.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "d3d9/engine_dummy.hpp"
#include "entity/object.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "render/lod/draw_group_set.hpp"
#include "render/lod/sort_object.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "render_base/light.hpp"
#include "render_base/light_list.hpp"

namespace {

// The no-device engine with a screen of 1280 x 720.
class ScreenEngine : public EngineDummy {
public:
  int GetWidth() const override { return 1280; }
  int GetHeight() const override { return 720; }
};

Ref<LODShape> Model(int index) {
  Ref<LODShape> model = new LODShape("bench.p3d", 1000.0f);
  const float half = 1.0f + static_cast<float>(index % 5);
  int faces = 2000 + 300 * index;
  for (int l = 0; l < 4; l++, faces /= 4) {
    Ref<Shape> level = new Shape;
    level->AddVertex(Vector3(-half, -half, -half), Vector3(0, 1, 0), 0, 0, 0);
    level->AddVertex(Vector3(half, half, half), Vector3(0, 1, 0), 0, 0, 0);
    level->AddVertex(Vector3(half, -half, half), Vector3(0, 1, 0), 0, 0, 0);
    for (int i = 0; i < faces; i++) level->Faces().Add({0, 1, 2});
    level->RecalculateBounds();
    model->AddShape(level, static_cast<float>(1 << l));
  }
  model->SetBox(Vector3(-half, -half, -half), Vector3(half, half, half));
  model->CalculateBoundingSphere(true);
  return model;
}

// A scene with its objects, placed by a fixed generator.
struct Frame {
  explicit Frame(int count, uint32_t seed = 1) : scene(&engine) {
    previous = TheEngine;
    TheEngine = &engine;
    scene.GetCamera()->SetTransform(M4Identity);
    scene.SetShadowQuality(0);
    for (int i = 0; i < 20; i++) models.push_back(Model(i));
    uint32_t x = seed;
    for (int i = 0; i < count; i++) {
      x = x * 1664525u + 1013904223u;
      const float px = static_cast<float>(static_cast<int>(x >> 8) % 3000 - 1500) * 0.5f;
      x = x * 1664525u + 1013904223u;
      const float pz = static_cast<float>((x >> 8) % 1500) + 2.0f;
      objects.push_back(new Object(models[i % 20], 1, ObjectId(), true));
      objects.back()->SetPosition(Vector3(px, 0, pz));
      PositionRecord r;
      r.transform = Matrix4P(M3Identity, Vector3(px, 0, pz));
      places.push_back(r);
    }
  }
  ~Frame() {
    scene.ClearFrameData();
    TheEngine = previous;
  }
  void Run() {
    scene.BeginDrawFrame();
    for (size_t i = 0; i < objects.size(); i++) {
      const Vector3& p = places[i].transform.Position();
      scene.QueueObjectForDraw(objects[i], nullptr, -1, -1, 0, p.SquareSize(), places[i], objects[i]);
    }
    DrawGroupSet set;
    scene.AllocateLodBudget(set);
    benchmark::DoNotOptimize(scene.GetLODFactor());
  }

  ScreenEngine engine;
  Engine* previous;
  Scene scene;
  std::vector<Ref<LODShape>> models;
  std::vector<Ref<Object>> objects;
  std::vector<PositionRecord> places;
};

void BM_Ours_LodQueue10k(benchmark::State& state) {
  Frame frame(10000);
  for (auto _ : state) frame.Run();
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Ours_LodQueue10k)->Unit(benchmark::kMillisecond);

void BM_Ours_LodQueue50k(benchmark::State& state) {
  Frame frame(50000);
  for (auto _ : state) frame.Run();
  state.SetItemsProcessed(state.iterations() * 50000);
}
BENCHMARK(BM_Ours_LodQueue50k)->Unit(benchmark::kMillisecond);

void BM_Ours_LodScale50k(benchmark::State& state) {
  Frame frame(50000);
  for (auto _ : state) frame.Run();
}
BENCHMARK(BM_Ours_LodScale50k)->Unit(benchmark::kMillisecond);

void BM_Peer_LodScale50k(benchmark::State& state) {
  std::vector<std::unique_ptr<Frame>> frames;
  for (uint32_t k = 0; k < 5; k++) frames.push_back(std::make_unique<Frame>(10000, k + 1));
  for (auto _ : state) {
    for (auto& f : frames) f->Run();
  }
  // Each frame restores the engine installed before it: the last made goes first, so the
  // engine left installed is the one found at the start (not a destroyed frame's).
  while (!frames.empty()) frames.pop_back();
}
BENCHMARK(BM_Peer_LodScale50k)->Unit(benchmark::kMillisecond);

// A night scene with 32 lamps of a town and 10,000 objects around them.
struct NightFrame : Frame {
  NightFrame() : Frame(10000) {
    scene.SetSunMoonLight(new SunMoonLight());
    scene.GetSunMoonLight()->Recalculate(1985, 0.5f, 0.0f);
    uint32_t x = 7;
    for (int i = 0; i < 32; i++) {
      x = x * 1664525u + 1013904223u;
      const float px = static_cast<float>(static_cast<int>(x >> 8) % 1200 - 600);
      x = x * 1664525u + 1013904223u;
      const float pz = static_cast<float>((x >> 8) % 1200);
      lamps.push_back(new LightPoint(Color(1, 0.9f, 0.7f, 1), Color(0.1f, 0.1f, 0.1f, 1)));
      lamps.back()->SetBrightness(1.0f + static_cast<float>(i % 4));
      lamps.back()->SetPosition(Vector3(px, 5, pz));
      scene.AddLight(lamps.back());
    }
    scene.UpdateVisiblePointLights();
  }
  std::vector<Ref<LightPoint>> lamps;
};

void BM_Ours_LightGridNight(benchmark::State& state) {
  NightFrame night;
  LightList scratch;
  for (auto _ : state) {
    night.scene.BuildLightGrid();
    int total = 0;
    for (size_t i = 0; i < night.objects.size(); i++) {
      total += night.scene
                   .SelectLightsForObject(night.places[i].transform.Position(), night.objects[i], 0, scratch)
                   .Size();
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_Ours_LightGridNight)->Unit(benchmark::kMillisecond);

void BM_Peer_LightGridNight(benchmark::State& state) {
  NightFrame night;
  LightList lights;
  const float radius = night.scene.GetLightCellRadius();
  for (auto _ : state) {
    int total = 0;
    for (size_t i = 0; i < night.objects.size(); i++) {
      night.scene.GatherLights(night.places[i].transform.Position(), radius, lights);
      total += lights.Size();
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_Peer_LightGridNight)->Unit(benchmark::kMillisecond);

}  // namespace
