#pragma once

// SceneLandscapeView: the scene as the landscape's sea, sky and cloud drawing sees it (the
// terrain library lies below the scene and reaches it only through LandscapeDrawScene): the
// scene's camera and view distance, its light query, the drawing pool of the object jobs, and
// the sky's state from the sun-and-moon light.
//
// Main thread; made for a frame's landscape drawing and dropped after it.

#include "terrain/landscape_draw_scene.hpp"

class Scene;

class SceneLandscapeView : public LandscapeDrawScene {
public:
  explicit SceneLandscapeView(Scene& scene) : scene_(scene) {}

  Camera& GetCamera() const override;
  float ViewDistance() const override;
  float SceneComplexity() const override;
  void CollectLights(LightList& lights, const Vector3& centre, float radius) const override;
  bool DrawJobsOnWorkers() const override;
  MicroJobManager* DrawJobPool() const override;
  LandscapeSkyState SkyState() const override;

private:
  Scene& scene_;
};
