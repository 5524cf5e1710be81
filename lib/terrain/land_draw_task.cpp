// The land drawing task and the drawing of one segment level.

#include "terrain/land_draw_task.hpp"

#include <algorithm>

#include "render_base/camera.hpp"
#include "render_base/engine.hpp"
#include "terrain/land_cache.hpp"
#include "terrain/landscape_scene_services.hpp"
#include "model/drawing/level_drawing.hpp"

namespace {

constexpr uint32_t kTaskClipFlags = 63;
// The road fade starts at a fifth of the object view distance, but never before 400 m.
constexpr float kRoadFadeShare = 0.2f;
constexpr float kRoadFadeStartMin = 400.0f;

// A segment's ground and roads are filled once and drawn section by section, each with its own
// material: a static buffer (a dynamic one is rebuilt at every draw and drawn in one go).
constexpr int kSegmentBufferKind = 3;

// The terrain shape marked used this frame: its buffer made or touched here.
void MarkTaskShapeUsed(Shape& shape) {
  if (shape.NVertices() > 0) shape.CreateVertexBuffer(kSegmentBufferKind, nullptr, 0);
}

void DrawTaskSections(Shape& shape, int context, const Matrix4P& transform, const Matrix4P& worldToCamera,
                      const LightList& lights, float distance2, int begin, int end) {
  LevelDrawArgs args;
  args.context = context;
  args.transform = transform;
  args.cameraTransform = worldToCamera * transform;
  args.clipFlags = kTaskClipFlags;
  args.lights = &lights;
  args.distance2 = distance2;
  args.sectionBegin = begin;
  args.sectionEnd = end;
  shape.Draw(args);
}

}  // namespace

Landscape::LandDrawTask::LandDrawTask(int taskIndex, Landscape& landscape, LandSegment& segment, int x, int z,
                                      const LandCellRect& shadowArea, const Scene& scene, bool depthPass, int level,
                                      const Vector3& cameraPos, float distance, const Vector3& centre, float radius)
    : taskIndex_(taskIndex),
      landscape_(landscape),
      segment_(&segment),
      x_(x),
      z_(z),
      shadowArea_(shadowArea),
      scene_(scene),
      depthPass_(depthPass),
      level_(std::clamp(level, 0, LandSegment::kLevels - 1)),
      cameraPos_(cameraPos),
      distance_(distance),
      lights_(&localLights_) {
  LandscapeSceneServices& services = GLandscapeSceneServices();
  if (!depthPass_) services.GatherLights(scene_, centre, radius, localLights_);
  LandSegmentLevel& l = segment_->Level(level_);
  const float distance2 = distance_ * distance_;
  MarkTaskShapeUsed(*l.terrainShape);
  l.terrainShape->RequestTextures(distance2, nullptr, 0, false);
  if (!depthPass_) {
    landscape_.GetLandCache().EnsureSegmentRoads(*segment_, level_, distance_, services.ObjectDrawDistance(scene_));
    MarkTaskShapeUsed(*l.roadShape);
    l.roadShape->RequestTextures(distance2, nullptr, 0, false);
  }
}

Landscape::LandDrawTask::~LandDrawTask() { localLights_.Clear(); }

void Landscape::LandDrawTask::Run(IMicroJobContext*, int worker) {
  Engine* engine = landscape_.GetEngine();
  context_ = engine ? engine->PrepareCommandBuffer(taskIndex_, worker) : -1;
  landscape_.DrawSegment(context_, *segment_, x_, z_, shadowArea_, scene_, depthPass_, level_, cameraPos_, distance_,
                         *lights_);
  if (engine) engine->SubmitCommandBuffer(context_, taskIndex_, "");
}

void Landscape::DrawSegment(int context, LandSegment& segment, int x, int z, const LandCellRect& shadowArea,
                            const Scene& scene, bool depthPass, int level, const Vector3& camera, float distance,
                            const LightList& lights) {
  Engine* engine = engine_;
  LandscapeSceneServices& services = GLandscapeSceneServices();
  const Camera* view = services.GetCamera(scene);
  if (!engine || !view) return;
  LandSegmentLevel& l = segment.Level(std::clamp(level, 0, LandSegment::kLevels - 1));
  Shape& shape = *l.terrainShape;
  // 1. The segment's vertices are relative to its centre.
  Matrix4P transform;
  transform.SetTranslation(segment.Centre());
  const Matrix4P& worldToCamera = view->GetInvTransform();
  // 2. Drawn at once: the buffer is made or touched on this (the main) thread.
  if (context < 0) MarkTaskShapeUsed(shape);
  // 3. A level without faces draws nothing.
  if (shape.NFaces() == 0) return;
  const float distance2 = distance * distance;
  if (!depthPass) {
    // The segment's terrain textures for this distance: per square for a near segment of
    // several sections, else the whole shape's.
    RequestTerrainTextures(segment, distance, camera, level, services.TextureDetailFactor(scene),
                           services.DetailFadeDistance(scene));
  }
  // 4. The landscape shadow at the segment's grid corners.
  const int side = GetLandCache().SegmentSize() + 1;
  AutoArray<float> shadow;
  shadow.Resize(side * side);
  for (int j = 0; j < side; j++) {
    for (int i = 0; i < side; i++) shadow[j * side + i] = services.LandShadowValue(scene, x + i, z + j);
  }
  engine->SetLandShadowGrid(context, shadow.Data(), side, side, landGrid_);
  // 5. The buffer, the modulation and the detail fade of the world configuration.
  engine->RefreshVertexBuffer(shape);
  engine->SetDrawModulation(context, Color(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, true);
  engine->SetFadeDistances(context, fullDetailDist_, noDetailDist_);
  // 6. Far segments and the depth pass take the simple sections when the level has any.
  const float objectDistance = services.ObjectDrawDistance(scene);
  const bool simple = (distance > objectDistance || depthPass) && !l.simpleSections.IsEmpty();
  const SegmentSectionRange& range = simple ? l.simpleSections : l.terrainSections;
  // 7. and 8. Shadows are received inside the shadow area.
  const bool receives = x >= shadowArea.xMin && x < shadowArea.xMax && z >= shadowArea.zMin && z < shadowArea.zMax;
  if (!depthPass) engine->SetShadowReceiving(context, receives);
  if (!range.IsEmpty()) {
    DrawTaskSections(shape, context, transform, worldToCamera, lights, distance2, range.begin, range.end);
  }
  if (!depthPass) engine->SetShadowReceiving(context, false);
  // 9. The roads, nearer than the object view distance.
  if (depthPass || distance >= objectDistance) return;
  if (context < 0) GetLandCache().EnsureSegmentRoads(segment, level, distance, objectDistance);
  Shape& roads = *l.roadShape;
  if (roads.NSections() == 0 || roads.NFaces() == 0) return;
  engine->RefreshVertexBuffer(roads);
  engine->SetFadeDistances(context, std::max(kRoadFadeShare * objectDistance, kRoadFadeStartMin), objectDistance);
  if (segment.RoadTextures().Textures().Size() > 0) {
    RequestSegmentTextures(segment.RoadTextures(), segment.Rect(), camera, 0.0f, services.TextureDetailFactor(scene));
  } else {
    roads.RequestTextures(distance2, nullptr, 0, false);
  }
  engine->SetShadowReceiving(context, receives);
  DrawTaskSections(roads, context, transform, worldToCamera, lights, distance2, 0, -1);
  engine->SetShadowReceiving(context, false);
}
