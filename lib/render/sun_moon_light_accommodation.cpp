// The main light's eye accommodation for the scene's camera.

#include "core/containers/auto_array.hpp"
#include "entity/eye_accommodation.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "render_base/camera.hpp"
#include "terrain/landscape.hpp"
#include "terrain/object_segment_query.hpp"

namespace {

// The sun's sight from the camera: the terrain, then the objects with a model, within the view
// distance towards the sun.
class SceneSunSight : public SunSightTest {
public:
  // The scene is held by reference, so this object must not outlive it; EyeAccommodation keeps it
  // on the stack for one call.
  SceneSunSight(const Scene& scene, const Vector3& towardSun, float queryRadius)
      : scene_(scene), towardSun_(towardSun), radius_(queryRadius) {}
  bool SunInSight() const override {
    const Landscape* landscape = scene_.GetLandscape();
    const Camera* camera = scene_.GetCamera();
    const float distance = scene_.GetViewDistance();
    // With nothing to test against, the sun counts as seen.
    if (!landscape || !camera || distance <= 0.0f) return true;
    const Vector3& from = camera->Position();
    Vector3 hit;
    // The ray reaches a tenth past the view distance, but only a nearer hit blocks: at 1000, a hit
    // at 1050 does not.
    if (landscape->IntersectWithGround(&hit, from, towardSun_, 0.0f, distance * 1.1f) < distance) return false;
    const SceneWorldLink* link = scene_.GetWorldLink();
    const Object* cameraObject = link ? link->CameraObject() : nullptr;
    // Without a camera object the object query is skipped and the terrain's answer stands.
    if (!cameraObject) return true;
    AutoArray<SegmentHit> objects;
    landscape->ObjectsAlongSegment(0.0f, objects, cameraObject, from, from + towardSun_ * distance, radius_, 0, 0);
    for (const SegmentHit& h : objects) {
      if (h.object && h.object->GetShape()) return false;
    }
    return true;
  }

private:
  const Scene& scene_;
  Vector3 towardSun_;
  float radius_;
};

}  // namespace

float SunMoonLight::EyeAccommodation(const Scene& scene, float queryRadius, const Vector3& direction, float,
                                     float heightScale, bool sunVisible) const {
  // The ambient colour stands in for the sky when the scene has no landscape.
  Color sky = GetAmbient();
  if (const Landscape* landscape = scene.GetLandscape()) {
    Color second;
    landscape->GetSkyLighting(sky, second, -SkySunDirection().y);
  }
  // The light direction points away from its source, so the sight line takes its negative.
  const SceneSunSight sight(scene, -LightDirection(), queryRadius);
  return MainLightEyeAccommodation(LightDirection(), GetDiffuse(), GetAmbient(), sky, direction, heightScale,
                                   sunVisible, &sight);
}

float EyeAccommodationFromLight(const Scene& scene) {
  const SunMoonLight* light = scene.GetSunMoonLight();
  const Camera* camera = scene.GetCamera();
  if (!light || !camera) return 1.0f;
  const Vector3 forward = camera->Transform().Direction();
  // A zero-length forward vector cannot be normalised, so the look falls back to north.
  const Vector3 look = forward.SquareSize() > 0.0f ? forward.Normalized() : Vector3(0.0f, 0.0f, 1.0f);
  // Passing false for sunVisible leaves the question to the sight test, here with an unwidened
  // segment.
  return light->EyeAccommodation(scene, 0.0f, look, 0.0f, 1.0f, false);
}
