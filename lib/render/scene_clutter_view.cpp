/*
 * Answers the ground clutter's questions about the frame by forwarding each to the scene, its
 * camera or its sun-and-moon light. The camera pointer is taken once at construction, while light
 * and settings are read from the scene at every call. Missing camera or light gives a fallback
 * instead of a failure.
 */
#include "render/scene_clutter_view.hpp"

#include "core/diagnostics/app_frame_functions.hpp"
#include "render/draw_jobs.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "render_base/camera.hpp"
#include "render_base/light_list.hpp"
#include "terrain/clutter.hpp"

namespace {

class SceneClutterView : public ClutterScene {
public:
  explicit SceneClutterView(const Scene& scene) : scene_(scene), camera_(scene.GetCamera()) {}

  Vector3 CameraPosition() const override { return camera_ ? camera_->Position() : ClutterScene::CameraPosition(); }
  Vector3 CameraDirection() const override {
    return camera_ ? camera_->Transform().Direction() : ClutterScene::CameraDirection();
  }
  Vector3 CameraSpeed() const override { return camera_ ? camera_->Speed() : ClutterScene::CameraSpeed(); }
  // Scales x / z to the screen's -1 to 1 range; the fallback 1 puts the edge at x = z, a 90 degree
  // view.
  float ProjectionScaleX() const override { return camera_ ? camera_->InvLeft() : 1.0f; }
  float ProjectionScaleY() const override { return camera_ ? camera_->InvTop() : 1.0f; }
  // Gives 2 for a sphere the camera reports clipped, 1 for one that only crosses, else 0; without
  // a camera nothing is rejected.
  int SphereInFrustum(const Vector3& centre, float radius) const override {
    if (!camera_) return 0;
    int crossed = 0;
    if (camera_->IsSphereClipped(centre, radius, &crossed) != 0) return 2;
    return crossed != 0 ? 1 : 0;
  }
  bool HasLights() const override { return scene_.GetSunMoonLight() != nullptr; }
  float MainLightStrength() const override {
    const SunMoonLight* light = scene_.GetSunMoonLight();
    return light ? light->GetDiffuse().Brightness() : 0.0f;
  }
  Vector3 MainLightDirection() const override {
    const SunMoonLight* light = scene_.GetSunMoonLight();
    // Negated to point towards the light.
    return light ? -light->LightDirection() : ClutterScene::MainLightDirection();
  }
  float LodFactor() const override { return scene_.GetLODFactor(); }
  float Complexity() const override { return scene_.GetSceneComplexity(); }
  float TerrainShadowFactor(const Vector3& position) const override { return scene_.LandShadowAt(position); }
  float TerrainGridSetting() const override { return scene_.GetTerrainGrid(); }
  int32_t TimeMs() const override { return static_cast<int32_t>(AppTickCount()); }
  MicroJobManager* JobPool() const override { return ThreadedDrawing ? &DrawJobPool() : nullptr; }

private:
  // Held by reference, so the scene must outlive this view.
  const Scene& scene_;
  const Camera* camera_;
};

}  // namespace

std::unique_ptr<ClutterScene> MakeSceneClutterView(const Scene& scene) {
  return std::make_unique<SceneClutterView>(scene);
}
