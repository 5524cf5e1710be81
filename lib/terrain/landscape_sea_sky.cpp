// The landscape's sea drawing loop and its sky pass.

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/threads/micro_jobs.hpp"
#include "model/materials/tex_material.hpp"
#include "render_base/camera.hpp"
#include "render_base/engine.hpp"
#include "render_base/light_list.hpp"
#include "terrain/land_cache_water.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_scene_services.hpp"
#include "terrain/terrain_synth.hpp"
#include "terrain/water_segment.hpp"

namespace {

// The sky pass's camera range and the depth range of everything else.
constexpr float kSkyNear = 10.0f;
constexpr float kSkyFar = 7000.0f;
constexpr float kSceneDepthNear = 0.011f;
constexpr float kSceneDepthFar = 0.999f;
// The sea's level may rise this far above its highest surface before ground counts as dry.
constexpr float kDryMargin = 0.25f;

int SeaFloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// While the sea is drawn, a wave texture that is not loaded yet borrows its loaded partner
// (stages 4 and 5), so the water never samples a missing texture; the destructor puts both back.
class WaveTextureGuard {
public:
  explicit WaveTextureGuard(TexMaterial* material) : material_(material) {
    if (!material_) return;
    Texture* a = material_->GetStageTexture(4);
    Texture* b = material_->GetStageTexture(5);
    original_[0] = a;
    original_[1] = b;
    const bool aReady = a && a->HasLoadedMipmap();
    const bool bReady = b && b->HasLoadedMipmap();
    if (aReady && !bReady) Swap(5, a);
    else if (bReady && !aReady) Swap(4, b);
  }
  ~WaveTextureGuard() {
    if (!material_ || !swapped_) return;
    // SetStageTexture raises the material's last stage to the stage put back.
    material_->SetStageTexture(4, original_[0]);
    material_->SetStageTexture(5, original_[1]);
  }
  WaveTextureGuard(const WaveTextureGuard&) = delete;
  WaveTextureGuard& operator=(const WaveTextureGuard&) = delete;

private:
  void Swap(int stage, Texture* standIn) {
    material_->SetStageTexture(stage, standIn);
    swapped_ = true;
  }
  TexMaterial* material_;
  Ref<Texture> original_[2];
  bool swapped_ = false;
};

}  // namespace

void Landscape::DrawWater(const LandCellRect& area, Scene& scene) {
  LandscapeSceneServices& services = GLandscapeSceneServices();
  const Camera* view = services.GetCamera(scene);
  if (!engine_ || !view) return;
  MicroJobManager* pool = services.DrawJobPool();
  const bool jobs = services.DrawJobsOnWorkers();
  if (!jobs) engine_->StartCommandBuffers(0, 0);
  WaveTextureGuard seaGuard(seaMaterial_.GetRef());
  WaveTextureGuard shoreGuard(shoreMaterial_.GetRef());

  waterComplexity_ = services.SceneComplexity(scene);
  LandCacheWater& water = WaterCache();
  const int h = std::max(water.waterSegmentSize, 1);
  // The cells are measured again after the ground or the segment size changed.
  if (waterCells_.empty() || waterCellsSize_ != WaterCellsPerSide()) RebuildWaterCells(false);
  const float l = kWaterCellSize * static_cast<float>(h);
  const float r = std::sqrt(2.0f * (l * 0.5f) * (l * 0.5f) + 0.25f);
  const float seaLevel = SeaLevel();
  engine_->SetSeaParams(seaLevel, -0.5f, -3.0f, -1.0f, -8.0f, h + 1, static_cast<float>(h + 1), 50.0f);

  const float highest = MaxSeaSurfaceY() + kDryMargin;
  const Camera& camera = *view;
  const Vector3 eye = camera.Position();
  float p = 1.0f, q = 1.0f;
  services.ProjectionValues(scene, p, q);
  const float viewDistance = services.ViewDistance(scene);
  const float landMetres = static_cast<float>(landRange_) * landGrid_;
  const TerrainSynth* synth = terrainSynth_.get();

  std::vector<std::unique_ptr<WaterDrawTask>> tasks;
  // Segments lie on a lattice of h cells, so a segment is the same whatever the area.
  const int xStart = SeaFloorDiv(area.xMin, h) * h;
  const int zStart = SeaFloorDiv(area.zMin, h) * h;
  for (int x = xStart; x < area.xMax; x += h) {
    for (int z = zStart; z < area.zMax; z += h) {
      const float x0 = static_cast<float>(x) * kWaterCellSize, x1 = x0 + l;
      const float z0 = static_cast<float>(z) * kWaterCellSize, z1 = z0 + l;
      const bool whollyOutside = x1 <= 0.0f || z1 <= 0.0f || x0 >= landMetres || z0 >= landMetres;
      const bool whollyInside = x0 >= 0.0f && z0 >= 0.0f && x1 <= landMetres && z1 <= landMetres;
      float lowest = std::numeric_limits<float>::max();
      if (!(synth && whollyOutside)) lowest = WaterCellLowestGround(SeaFloorDiv(x, h), SeaFloorDiv(z, h));
      if (synth && !whollyInside) {
        const float synthLowest =
            synth->MinHeight(static_cast<int>(std::floor(x0 * heights_.InverseGridSize())), static_cast<int>(std::floor(z0 * heights_.InverseGridSize())),
                             static_cast<int>(std::ceil(x1 * heights_.InverseGridSize())), static_cast<int>(std::ceil(z1 * heights_.InverseGridSize())));
        lowest = std::min(lowest, synthLowest);
      }
      if (!(highest >= lowest)) continue;

      const LandCellRect cell{x, z, x + h, z + h};
      Ref<WaterSegment> segment = water.GetWaterSegment(*this, cell);
      if (segment.IsNull()) continue;
      const Vector3 c((x0 + x1) * 0.5f, 0.0f, (z0 + z1) * 0.5f);
      const float toCamera = (eye - c).Size();
      if (toCamera > viewDistance + r) continue;
      if (services.SphereOutsideView(scene, c, r)) continue;
      const Vector3 boxMin(c.x - l * 0.5f, seaLevel - 0.5f, c.z - l * 0.5f);
      const Vector3 boxMax(c.x + l * 0.5f, seaLevel + 0.5f, c.z + l * 0.5f);
      if (services.BoxOutsideView(scene, boxMin, boxMax)) continue;

      const float d = toCamera - r;
      const int level = WaterLevelOfDetail(d, l, p, q, camera.Near());
      BuildWaterMesh(level);
      LightList lights;
      services.GatherLights(scene, c, std::max(d, 0.0f), lights);
      if (jobs) {
        const int slot = static_cast<int>(tasks.size());
        tasks.push_back(std::make_unique<WaterDrawTask>(slot, *this, segment.GetRef(), scene, c, x, z, level, d, lights));
      } else {
        // Drawn at once on the main context: no worker, no reserved slot.
        WaterDrawTask task(-1, *this, segment.GetRef(), scene, c, x, z, level, d, lights);
        task.Run(nullptr, -1);
      }
    }
  }

  if (jobs) {
    if (!tasks.empty()) {
      const int workers = std::min(pool->ThreadCount() + 1, kMaxMicroJobParticipants);
      engine_->StartCommandBuffers(workers, static_cast<int>(tasks.size()));
      std::vector<IMicroJob*> pointers;
      pointers.reserve(tasks.size());
      for (const std::unique_ptr<WaterDrawTask>& task : tasks) pointers.push_back(task.get());
      pool->ProcessMicroJobs(nullptr, 0, pointers.data(), static_cast<int>(pointers.size()));
      engine_->EndCommandBuffers();
    }
    tasks.clear();
  } else {
    engine_->EndCommandBuffers();
  }
}

void Landscape::DrawSky(Scene& scene) {
  Camera* view = GLandscapeSceneServices().GetCamera(scene);
  if (!engine_ || !view) return;
  Camera& camera = *view;
  const float nearClip = camera.Near(), farClip = camera.Far();
  const float auxA = camera.AuxA(), auxB = camera.AuxB(), auxC = camera.AuxC();
  camera.SetClipRange(kSkyNear, kSkyFar, auxA, auxB, auxC);
  engine_->SetDepthRange(1.0f, 1.0f);
  DrawSkyObjects(scene, !engine_->IsCheapMode());
  // The clouds in front of the sky (drawn at a fifth of their distance, inside the pass's
  // range) and behind everything else.
  DrawClouds(scene);
  engine_->FlushPrimitives();
  camera.SetClipRange(nearClip, farClip, auxA, auxB, auxC);
  engine_->SetDepthRange(kSceneDepthNear, kSceneDepthFar);
}
