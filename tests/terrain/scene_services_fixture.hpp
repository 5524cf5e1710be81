#pragma once

// Services for the landscape's drawing that a test installs over a scene of its own: the
// scene's camera is the test's, everything else the defaults unless a test overrides it. The
// services installed before are put back when the fixture goes.

#include "render/scene.hpp"
#include "render_base/camera.hpp"
#include "terrain/landscape_scene_services.hpp"

class TestSceneServices : public LandscapeSceneServices {
public:
  TestSceneServices() : before_(&GLandscapeSceneServices()) { SetLandscapeSceneServices(this); }
  ~TestSceneServices() override { SetLandscapeSceneServices(before_); }
  TestSceneServices(const TestSceneServices&) = delete;
  TestSceneServices& operator=(const TestSceneServices&) = delete;

  Camera* GetCamera(const Scene&) const override { return &camera; }

  mutable Camera camera;

private:
  // Found before the scene below installs the scene's own services.
  LandscapeSceneServices* before_;

public:
  // The scene handed to the landscape's drawing.
  Scene frame{nullptr};
};
