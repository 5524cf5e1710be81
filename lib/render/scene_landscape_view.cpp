/*
 * Answers the landscape drawing's questions by passing them on to the held scene or to the global
 * draw job functions, keeping no state of its own.
 */
#include "render/scene_landscape_view.hpp"

#include "render/draw_jobs.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "render_base/camera.hpp"
#include "render_base/light_list.hpp"

Camera& SceneLandscapeView::GetCamera() const { return *scene_.GetCamera(); }

float SceneLandscapeView::ViewDistance() const { return scene_.GetViewDistance(); }

float SceneLandscapeView::SceneComplexity() const { return scene_.GetSceneComplexity(); }

// GatherLights empties the list first, so lights put in it before this call are lost.
void SceneLandscapeView::CollectLights(LightList& lights, const Vector3& centre, float radius) const {
  scene_.GatherLights(centre, radius, lights);
}

// The leading :: reaches the global function; without it the name would find this member and
// recurse.
bool SceneLandscapeView::DrawJobsOnWorkers() const { return ::DrawJobsOnWorkers(); }

MicroJobManager* SceneLandscapeView::DrawJobPool() const { return &::DrawJobPool(); }

LandscapeSkyState SceneLandscapeView::SkyState() const {
  LandscapeSkyState sky;
  const SunMoonLight* light = scene_.GetSunMoonLight();
  // Without a sun and moon light the sky keeps its default values.
  if (!light) return sky;
  sky.sunDirection = light->SkySunDirection();
  sky.moonDirection = light->MoonDirection();
  sky.starRotation = light->StarsRotation();
  sky.moonFrame.SetDirectionAndUp(light->MoonDirection(), light->MoonUp());
  sky.nightFactor = light->GetDarkness();
  return sky;
}
