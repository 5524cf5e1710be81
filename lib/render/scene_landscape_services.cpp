// The scene's answers to the terrain's drawing (LandscapeSceneServices), installed by the first
// scene made; the scene and its lists are the ones the landscape's drawing hands through. The
// sea and the sky take the scene's camera, view distance, complexity and lights, the drawing
// pool and the sky's state from the sun-and-moon light; the view tests, the projection values
// and the sky and instanced drawing are the camera's and the engine's (the defaults). The
// ground clutter and the rain take the main light, the level-of-detail factor, the landscape
// shadow and the tick count as well.

#include <algorithm>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/entity.hpp"
#include "render/draw_jobs.hpp"
#include "render/draw_lists.hpp"
#include "render/scene.hpp"
#include "render/shadow_map.hpp"
#include "render/sun_moon_light.hpp"
#include "render/visible_grid.hpp"
#include "terrain/clutter.hpp"
#include "terrain/landscape_scene_services.hpp"

namespace {

bool RangeEmpty(const RecordedCommandRange& r) { return r.first >= r.end; }

class SceneLandscapeServices : public LandscapeSceneServices {
public:
  Camera* GetCamera(const Scene& scene) const override { return scene.GetCamera(); }
  float DrawDistance(const Scene& scene) const override { return scene.GetDrawDistance(); }
  float FogEnd(const Scene& scene) const override { return scene.GetFogEnd(); }
  float ObjectDrawDistance(const Scene& scene) const override { return scene.GetObjectDrawDistance(); }
  float DetailFadeDistance(const Scene& scene) const override {
    const SceneWorldLink* link = scene.GetWorldLink();
    return link ? link->DetailFadeDistance() : scene.GetDrawDistance();
  }
  float NearObjectDistance(const Scene& scene) const override { return scene.GetNearObjectDistance(); }
  float ViewDistance(const Scene& scene) const override { return scene.GetViewDistance(); }
  float TerrainGrid(const Scene& scene) const override { return scene.GetTerrainGrid(); }
  float SceneComplexity(const Scene& scene) const override { return scene.GetSceneComplexity(); }
  LandCellRect VisibleGridRect(const Scene& scene, float distance, float cellSize) const override {
    GridRect r;
    scene.VisibleGridRect(r, distance, cellSize);
    if (r.xMax < r.xMin || r.zMax < r.zMin) return LandCellRect{};
    return LandCellRect{r.xMin, r.zMin, r.xMax + 1, r.zMax + 1};
  }
  void GatherLights(const Scene& scene, const Vector3& centre, float radius, LightList& out) const override {
    scene.GatherLights(centre, radius, out);
  }
  float LandShadowValue(const Scene& scene, int x, int z) const override { return scene.LandShadowMapValue(x, z); }
  void SetLodCrossFadeStep(Scene& scene, float step) override { scene.SetLodCrossFadeStep(step); }
  void UpdateLandscapeShadowMap(Scene& scene, const LandCellRect& rect) override {
    ShadowMapRect r;
    if (rect.xMax > rect.xMin && rect.zMax > rect.zMin) {
      r.minX = rect.xMin;
      r.minZ = rect.zMin;
      r.maxX = rect.xMax - 1;
      r.maxZ = rect.zMax - 1;
    }
    scene.UpdateLandscapeShadowMap(r, false);
  }
  float ShadowCasterDepth(const Scene& scene, const SceneDrawLists& lists, int cascade) const override {
    return scene.NearestShadowCasterDepth(lists, cascade);
  }
  void DrawShadowCasters(Scene& scene, SceneDrawLists& lists, int cascade) override {
    scene.DrawShadowCasters(lists, cascade);
  }
  void SunMoonBrightness(const Scene& scene, float& brightness, float& visibility) const override {
    const SunMoonLight* light = scene.GetSunMoonLight();
    brightness = light ? 1.0f - light->GetDarkness() : 1.0f;
    visibility = light ? light->GetLightVisibility() : 0.0f;
  }
  LandscapeSkyState SkyState(const Scene& scene) const override {
    LandscapeSkyState sky;
    const SunMoonLight* light = scene.GetSunMoonLight();
    if (!light) return sky;
    sky.sunDirection = light->SkySunDirection();
    sky.moonDirection = light->MoonDirection();
    sky.starRotation = light->StarsRotation();
    sky.moonFrame.SetDirectionAndUp(light->MoonDirection(), light->MoonUp());
    sky.moonPhase = light->GetMoonPhase();
    sky.nightFactor = light->GetDarkness();
    return sky;
  }
  void DrawSurfaceObjects(Scene& scene, SceneDrawLists& lists) override { scene.DrawSurfaceObjects(lists); }
  void DrawNearOpaque(Scene& scene, SceneDrawLists& lists, int mode) override { scene.DrawNearOpaque(lists); }
  void DrawFarOpaque(Scene& scene, SceneDrawLists& lists, int mode) override { scene.DrawFarOpaque(lists); }
  void DrawAlphaObjects(Scene& scene, SceneDrawLists& lists) override { scene.DrawAlphaObjects(lists); }
  void RecordCommandBuffers(Scene& scene, SceneDrawLists& lists, bool withShadowVolumes, int mode) override {
    scene.RecordCommandBuffers(lists, withShadowVolumes, mode);
  }
  bool RecordingsEmpty(const SceneDrawLists& lists) const override {
    return RangeEmpty(lists.nearOpaqueRecording) && RangeEmpty(lists.landscapeRecording) &&
           lists.landscapeFirst >= lists.landscapeEnd;
  }
  const void* LandscapeRecording(const SceneDrawLists& lists) const override { return &lists.landscapeRecording; }
  // The ground clutter and the rain: the sun-and-moon light, the scene's level-of-detail
  // factor, its landscape shadow and the application's tick count.
  bool MainLight(const Scene& scene, float& strength, Vector3& towards) const override {
    const SunMoonLight* light = scene.GetSunMoonLight();
    if (!light) return LandscapeSceneServices::MainLight(scene, strength, towards);
    strength = light->GetDiffuse().Brightness();
    towards = -light->LightDirection();
    return true;
  }
  float LodFactor(const Scene& scene) const override { return scene.GetLODFactor(); }
  float LandShadowAt(const Scene& scene, const Vector3& position) const override { return scene.LandShadowAt(position); }
  int32_t TickCount(const Scene&) const override { return static_cast<int32_t>(AppTickCount()); }
  // The clutter's benders are the world's simulated entities; each answers its own bend radius
  // around the camera and its push on a plant.
  void CollectBendingEntities(const Scene& scene, AutoArray<Entity*>& out) const override {
    if (const SceneWorldLink* link = scene.GetWorldLink()) link->CollectBendingEntities(out);
  }
  float BendRadius(const Scene& scene, Entity* entity, float distance, Vector3& centre) const override {
    return entity ? entity->ClutterBendRadius(CameraPosition(scene), distance, centre) : 0.0f;
  }
  void ClutterPush(const Scene&, Entity* entity, const GroundClutterInstance& instance, float radius, float& px,
                   float& pz, float& contact) const override {
    px = pz = contact = 0.0f;
    if (entity) contact = entity->ClutterPush(instance.position, radius, px, pz);
  }

  bool ThreadedDrawing() const override { return ::ThreadedDrawing; }
  MicroJobManager* DrawJobPool() const override { return &::DrawJobPool(); }
};

}  // namespace

void InstallSceneLandscapeServices() {
  static SceneLandscapeServices services;
  SetLandscapeSceneServices(&services);
}
