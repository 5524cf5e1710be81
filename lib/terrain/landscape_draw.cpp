// The landscape's drawing of a frame: the per-frame capacities, the order of the terrain,
// object, shore and water passes, the front-to-back walk over the visible segments with its
// culling and level choice, one land drawing task per segment, the shore passes and the ground
// step of the depth pre-pass.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "app/startup_options.hpp"
#include "core/threads/micro_jobs.hpp"
#include "model/drawing/level_drawing.hpp"
#include "model/materials/tex_material.hpp"
#include "render_base/camera.hpp"
#include "render_base/engine.hpp"
#include "terrain/terrain_cache.hpp"
#include "terrain/land_cache.hpp"
#include "terrain/land_draw_task.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_scene_services.hpp"

namespace {

constexpr float kDepthRangeNear = 0.011f;
constexpr float kDepthRangeFar = 0.999f;
// The depth pre-pass covers at least this much ground (metres).
constexpr float kDepthPassDistanceMin = 100.0f;
constexpr float kDepthPassConstant = -10.0f;
// The ground clutter drawn by the terrain passes keeps its own distance.
constexpr float kNoClutterDistanceLimit = 1e10f;
constexpr float kWaterCell = 50.0f;
constexpr uint32_t kSegmentClipFlags = 63;
// The shore textures repeat every 50 m in world space.
constexpr float kShoreTexScale = 0.02f;

int FloorTo(int v, int step, int offset) {
  const int m = (v - offset) % step;
  return v - (m < 0 ? m + step : m);
}
int CeilTo(int v, int step, int offset) {
  const int low = FloorTo(v, step, offset);
  return low == v ? v : low + step;
}

bool IsEmptyRect(const LandCellRect& r) { return r.xMax <= r.xMin || r.zMax <= r.zMin; }

int SegmentsIn(const LandCellRect& r, int size) {
  if (IsEmptyRect(r) || size <= 0) return 0;
  return ((r.xMax - r.xMin) / size) * ((r.zMax - r.zMin) / size);
}

// The two frustum tests of a segment: the sphere against every plane, then the box against
// the planes the sphere crosses.
bool IsCulled(const Camera& camera, const Vector3& centre, float radius, const Vector3& minimum,
              const Vector3& maximum) {
  int crossed = 0;
  if (camera.IsSphereClipped(centre, radius, &crossed) != 0) return true;
  return crossed != 0 && camera.BoxOutsidePlanes(minimum, maximum, crossed) != 0;
}

// The cull of both segment loops by the segment's height bounds: outside the view, or farther
// than the drawing distance from the camera.
bool SegmentBoundsCulled(const Landscape& land, const Camera& camera, const Vector3& cameraPos, float drawDistance,
                         const LandCellRect& rect) {
  HeightBox box;
  land.SegmentBoundingBox(rect, box);
  const Vector3 minimum(box.xMin, box.yMin, box.zMin), maximum(box.xMax, box.yMax, box.zMax);
  const Vector3 centre = (minimum + maximum) * 0.5f;
  const float radius = (maximum - minimum).Size() * 0.5f;
  if (IsCulled(camera, centre, radius, minimum, maximum)) return true;
  const float reach = radius + drawDistance;
  return (cameraPos - centre).SquareSize() > reach * reach;
}

// The near value of the segment loops: the camera's near plane or its height above ground.
float NearValue(const Landscape& land, const Camera& camera) {
  const Vector3& p = camera.Position();
  return std::max(camera.Near(), p.y - land.SurfaceY(p.x, p.z, nullptr, nullptr));
}

// The sphere and box of a level's terrain shape placed at the segment.
struct LevelBounds {
  Vector3 centre;
  float radius = 0.0f;
  Vector3 minimum, maximum;
};
LevelBounds BoundsOf(const LandSegment& segment, const Shape& shape) {
  LevelBounds b;
  b.centre = segment.Centre() + shape.BCenter();
  b.radius = shape.BRadius();
  b.minimum = segment.Centre() + shape.Min();
  b.maximum = segment.Centre() + shape.Max();
  return b;
}

}  // namespace

// ---- Rectangles

LandCellRect Landscape::VisibleSegmentRect(const Scene& scene, float distance) const {
  const LandCellRect r = GLandscapeSceneServices().VisibleGridRect(scene, distance, landGrid_);
  if (IsEmptyRect(r)) return LandCellRect{};
  const LandCache& cache = *cache_;
  const int s = cache.SegmentSize(), o = cache.SegmentOffset();
  return LandCellRect{FloorTo(r.xMin, s, 0), FloorTo(r.zMin, s, o), CeilTo(r.xMax, s, 0), CeilTo(r.zMax, s, o)};
}

void Landscape::PrepareSegmentPair(int x, int z, const Vector3& camera, float objectViewDistance) {
  cache_->GetSegmentPair(x, z, camera, objectViewDistance);
}

// ---- The frame

void Landscape::UpdateFrameTerrainCache(const Scene& scene) {
  if (!terrainSynth_) return;
  UpdateTerrainCache(VisibleSegmentRect(scene, GLandscapeSceneServices().FogEnd(scene)));
}

void Landscape::DrawTerrain(SceneDrawLists& lists, const LandCellRect& shadowArea, Scene& scene, float crossFadeStep,
                            int mode) {
  Engine* engine = engine_;
  if (!engine) return;
  LandscapeSceneServices& services = GLandscapeSceneServices();
  // 1. Nothing to draw and nothing recorded to replay.
  if (!engine->CanRender() && services.RecordingsEmpty(lists)) return;
  draws_++;
  // 2. and 3.
  engine->SetDepthRange(kDepthRangeNear, kDepthRangeFar);
  const float fogEnd = services.FogEnd(scene);
  const LandCellRect visible = VisibleSegmentRect(scene, fogEnd);
  const int w = cache_->WaterSegmentSize();
  LandCellRect water = services.VisibleGridRect(scene, fogEnd, kWaterCell);
  if (!IsEmptyRect(water)) {
    water = LandCellRect{FloorTo(water.xMin, w, 0), FloorTo(water.zMin, w, 0), CeilTo(water.xMax, w, 0),
                         CeilTo(water.zMax, w, 0)};
  } else {
    water = LandCellRect{};
  }
  // 4. A frame never evicts a segment it still draws.
  cache_->SetCapacities(services.DrawDistance(scene), SegmentsIn(visible, cache_->SegmentSize()), SegmentsIn(water, w));
  // 5.
  DrawTerrainPasses(lists, shadowArea, scene, visible, water, crossFadeStep, mode);
}

void Landscape::DrawTerrainPasses(SceneDrawLists& lists, const LandCellRect& shadowArea, Scene& scene,
                                  const LandCellRect& visible, const LandCellRect& water, float crossFadeStep,
                                  int mode) {
  Engine& engine = *engine_;
  LandscapeSceneServices& services = GLandscapeSceneServices();
  const bool terrain = !GStartupOptions.NoLand;
  // 1. The frame's level cross-fade step, then the landscape shadow map of what is drawn.
  services.SetLodCrossFadeStep(scene, crossFadeStep);
  services.UpdateLandscapeShadowMap(scene, visible);
  // 2. The post effects follow the light.
  if (!engine.GetNightVision()) {
    float brightness = 1.0f, visibility = 0.0f;
    services.SunMoonBrightness(scene, brightness, visibility);
    engine.SetPostEffectIntensity((1.0f - brightness) * visibility);
  }
  engine.FlushPrimitives();
  // 3. The ground, then the objects on it.
  if (terrain) {
    engine.SetShadowReceiving(-1, true);
    // The clutter recorded in the depth step is replayed; without a recording it is drawn now.
    if (!engine.CopyCommandBuffer(services.LandscapeRecording(lists), true)) DrawClutter(scene, kNoClutterDistanceLimit);
    engine.SetShadowReceiving(-1, false);
    DrawGroundSegments(visible, shadowArea, scene, false, false);
    engine.SetShadowReceiving(-1, true);
    services.DrawSurfaceObjects(scene, lists);
    engine.SetShadowReceiving(-1, false);
  }
  // 4. The opaque objects around the sky.
  services.DrawNearOpaque(scene, lists, mode);
  DrawSky(scene);
  services.DrawFarOpaque(scene, lists, mode);
  // 5. The engine keeps a copy of the frame so far.
  engine.FlushPrimitives();
  engine.GetFreeRenderTarget();
  // 6. The shore over the ground, then the sea.
  if (terrain) {
    engine.SetShadowReceiving(-1, true);
    DrawSegmentPass(visible, scene, 4);
    DrawSegmentPass(visible, scene, 2);
    DrawWater(water, scene);
    engine.SetShadowReceiving(-1, false);
    // The falling rain, and the ground clutter once more when configured so.
    DrawRain(scene);
    if (clutterExtraPass_) DrawClutter(scene, kNoClutterDistanceLimit);
  }
  // 7. The transparent objects last.
  engine.UpdateSkyInterpolation();
  engine.FlushPrimitives();
  services.DrawAlphaObjects(scene, lists);
  engine.FlushPrimitives();
}

void Landscape::DrawGroundSegments(const LandCellRect& rect, const LandCellRect& shadowArea, Scene& scene, bool flag,
                                   bool depthPass) {
  Engine* engine = engine_;
  LandscapeSceneServices& services = GLandscapeSceneServices();
  const Camera* camera = services.GetCamera(scene);
  // 1. An empty rectangle starts no command buffers.
  if (!engine || !camera || IsEmptyRect(rect)) return;
  MicroJobManager* pool = services.DrawJobPool();
  const bool threaded = services.DrawJobsOnWorkers();
  // 2.
  if (!threaded) engine->StartCommandBuffers(0, 0);
  const Vector3 cameraPos = camera->Position();
  const float h = NearValue(*this, *camera);
  const float drawDistance = services.DrawDistance(scene);
  const bool bounds = segmentHeights_.Width() > 0 && segmentHeights_.Height() > 0;
  const int size = cache_->SegmentSize();
  AutoArray<SegmentOrigin> walk;
  const Vector3 direction = camera->Transform().Direction();
  SegmentWalk(rect, size, direction.x, direction.z, walk);
  std::vector<std::unique_ptr<LandDrawTask>> tasks;
  for (const SegmentOrigin& o : walk) {
    const LandCellRect r{o.x, o.z, o.x + size, o.z + size};
    // 3. The segment's height bounds cull before anything is built.
    if (bounds && SegmentBoundsCulled(*this, *camera, cameraPos, drawDistance, r)) continue;
    // 4. The level drawn at this distance.
    const float d = DistanceToCellRect(cameraPos, h, r);
    const int level = cache_->LevelDrawn(d);
    Ref<LandSegment> segment = cache_->GetSegment(r, level);
    if (segment.IsNull()) continue;
    // 5. The level's own bounds.
    const LevelBounds b = BoundsOf(*segment, *segment->Level(level).terrainShape);
    if (IsCulled(*camera, b.centre, b.radius, b.minimum, b.maximum)) continue;
    // 6.
    const float distance = std::max({d, h, (cameraPos - b.centre).Size() - b.radius});
    // 7. One task per segment, numbered in walk order.
    if (threaded) {
      tasks.push_back(std::make_unique<LandDrawTask>(static_cast<int>(tasks.size()), *this, *segment, o.x, o.z,
                                                     shadowArea, scene, depthPass, level, cameraPos, distance,
                                                     b.centre, b.radius));
    } else {
      LandDrawTask task(-1, *this, *segment, o.x, o.z, shadowArea, scene, depthPass, level, cameraPos, distance,
                        b.centre, b.radius);
      task.Run(nullptr, -1);
    }
  }
  // 8. The queued tasks run on the pool, each into its own command buffer.
  if (threaded) {
    if (!tasks.empty()) {
      std::vector<IMicroJob*> jobs;
      jobs.reserve(tasks.size());
      for (const std::unique_ptr<LandDrawTask>& t : tasks) jobs.push_back(t.get());
      engine->StartCommandBuffers(std::min(pool->ThreadCount() + 1, kMaxMicroJobParticipants),
                                  static_cast<int>(jobs.size()));
      pool->ProcessMicroJobs(nullptr, 0, jobs.data(), static_cast<int>(jobs.size()));
      engine->EndCommandBuffers();
    }
  } else {
    engine->EndCommandBuffers();
  }
  const float fade = services.DetailFadeDistance(scene);
  engine->SetFadeDistances(-1, fade, fade);
}

void Landscape::DrawSegmentPass(const LandCellRect& rect, Scene& scene, int pass) {
  Engine* engine = engine_;
  LandscapeSceneServices& services = GLandscapeSceneServices();
  const Camera* camera = services.GetCamera(scene);
  // 1. Nothing in thermal vision.
  if (!engine || !camera || engine->GetThermalVision() || IsEmptyRect(rect)) return;
  const Vector3 cameraPos = camera->Position();
  const float h = NearValue(*this, *camera);
  const float drawDistance = services.DrawDistance(scene);
  const bool bounds = segmentHeights_.Width() > 0 && segmentHeights_.Height() > 0;
  const int size = cache_->SegmentSize();
  TexMaterial* material = pass == 2 ? shoreMaterial_.GetRef() : pass == 3 ? shoreFoamMaterial_.GetRef() : nullptr;
  AutoArray<SegmentOrigin> walk;
  const Vector3 direction = camera->Transform().Direction();
  SegmentWalk(rect, size, direction.x, direction.z, walk);
  LightList lights;
  for (const SegmentOrigin& o : walk) {
    const LandCellRect r{o.x, o.z, o.x + size, o.z + size};
    // 2. Culled and chosen as the ground segments are.
    if (bounds && SegmentBoundsCulled(*this, *camera, cameraPos, drawDistance, r)) continue;
    const float d = DistanceToCellRect(cameraPos, h, r);
    const int level = cache_->LevelDrawn(d);
    Ref<LandSegment> segment = cache_->GetSegment(r, level);
    if (segment.IsNull()) continue;
    LandSegmentLevel& l = segment->Level(level);
    // 3. Only levels with sections of the pass.
    const SegmentSectionRange& range =
        pass == 2 ? l.shoreSections : pass == 3 ? l.shoreFoamSections : l.shoreWetSections;
    if (range.IsEmpty()) continue;
    Shape& shape = *l.terrainShape;
    const LevelBounds b = BoundsOf(*segment, shape);
    if (IsCulled(*camera, b.centre, b.radius, b.minimum, b.maximum)) continue;
    // 4. The shore material repeats every 50 m across segments.
    if (material) {
      for (int g = 1; g <= 3; g++) material->TexGenRef(g).uvSource = UVTexShoreAnim;
      const Vector3& c = segment->Centre();
      const float u = kShoreTexScale * c.z, v = kShoreTexScale * c.x;
      Matrix3 scale(Vector3(kShoreTexScale, 0.0f, 0.0f), Vector3(0.0f, kShoreTexScale, 0.0f),
                    Vector3(0.0f, 0.0f, 1.0f));
      material->TexGenRef(1).uvTransform = Matrix4P(scale, Vector3(u - std::floor(u), v - std::floor(v), 0.0f));
      engine->ResetContextBones(-1);
    }
    // 5. Drawn at once on the main context.
    engine->SetDrawModulation(-1, Color(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, true);
    if (!shape.HasVertexBuffer()) continue;
    engine->RefreshVertexBuffer(shape);
    lights.Clear();
    services.GatherLights(scene, b.centre, b.radius, lights);
    const float sort = std::max(h, (cameraPos - b.centre).Size() - b.radius);
    LevelDrawArgs args;
    args.context = -1;
    args.transform.SetTranslation(segment->Centre());
    args.cameraTransform = camera->GetInvTransform() * args.transform;
    args.clipFlags = kSegmentClipFlags;
    args.lights = &lights;
    args.distance2 = sort * sort;
    args.sectionMaterial = material;
    args.sectionBegin = range.begin;
    args.sectionEnd = range.end;
    shape.Draw(args);
  }
}

void Landscape::DrawTerrainDepth(LandCellRect& out, Scene& scene, SceneDrawLists& lists, bool flag) {
  Engine* engine = engine_;
  if (!engine) return;
  LandscapeSceneServices& services = GLandscapeSceneServices();
  // 1. The ground near the camera.
  const float d = std::max(services.NearObjectDistance(scene), kDepthPassDistanceMin);
  const LandCellRect rect = VisibleSegmentRect(scene, d);
  out = rect;
  // 2.
  engine->SetDepthRange(kDepthRangeNear, kDepthRangeFar);
  engine->BeginScene(flag);
  engine->SetShadowReceiving(-1, true);
  engine->SetDepthRange(kDepthRangeNear, kDepthRangeFar);
  engine->SetPassConstant(kDepthPassConstant);
  // 3.
  const int fsaa = engine->GetFSAA();
  const bool record = !(flag && fsaa > 0);
  // 4. The ground's depth, and the clutter's recording when the engine takes one.
  if (!GStartupOptions.NoLand) {
    DrawGroundSegments(rect, rect, scene, false, true);
    const void* recording = services.LandscapeRecording(lists);
    if (engine->BeginCommandBuffer(recording, record)) {
      DrawClutter(scene, kNoClutterDistanceLimit);
      engine->EndCommandBuffer(recording);
    }
  }
  // 5. The frame-independent passes.
  const bool withShadowVolumes = fsaa > 0 ? !flag : true;
  services.RecordCommandBuffers(scene, lists, withShadowVolumes, record ? 1 : 0);
  // 6.
  engine->SetShadowReceiving(-1, false);
  engine->EndScene(flag);
}

void Landscape::PrepareShadowMaps(Scene& scene, SceneDrawLists& lists, int flags) {
  Engine* engine = engine_;
  if (!engine || engine->GetThermalVision()) return;
  if (!engine->ShadowBuffersEnabled()) {
    engine->ResetShadowMaps();
    return;
  }
  LandscapeSceneServices& services = GLandscapeSceneServices();
  const float d = services.ShadowDistance(scene);
  // Cascade i spans splits[i] .. splits[i + 1]; the farthest is drawn first.
  const float splits[5] = {0.0f, d / 27.0f, d / 9.0f, d / 3.0f, d};
  for (int i = 3; i >= 0; i--) {
    engine->BeginShadowCascade(services.ShadowCasterDepth(scene, lists, i), i, splits[i + 1]);
    services.DrawShadowCasters(scene, lists, i);
    engine->EndShadowCascade(splits[i], splits[i + 1], i);
  }
}

void Landscape::SetShadowPassRange(const Scene& scene, int context, int pass, float shadowRange,
                                   float shadowDistance) {
  // The clutter of the frame is prepared here, on the main thread, before any pass draws or
  // records it.
  if (!GClutterPreparationOff) PrepareClutter(scene);
  if (engine_ && engine_->ShadowBuffersEnabled()) engine_->PrepareShadowCascade(shadowRange, pass, shadowDistance);
}
