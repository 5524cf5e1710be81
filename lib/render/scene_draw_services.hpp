#pragma once

// SceneDrawServices: what object drawing asks of the scene, answered by the scene that exists:
// its camera (position, world-to-camera transform), the landscape's heights, level choice
// with the scene's detail factor, and proxies queued into the scene's draw queue. The scene
// installs it while it lives (Scene's constructor and destructor), so an object's draw always
// talks to the current scene.
//
// Main thread (the drawing jobs only read the camera).

#include "entity/drawing/draw_services.hpp"

class Scene;

class SceneDrawServices : public ObjectDrawServices {
public:
  explicit SceneDrawServices(Scene& scene) : scene_(scene) {}

  Vector3 CameraPosition() const override;
  Matrix4P WorldToCamera() const override;
  const Camera* GetCamera() const override;
  const TerrainHeights* GetTerrain() const override;
  int ProxyLevel(const LODShape* shape, float distance2, float scale) const override;
  void QueueProxy(Object* proxy, const Matrix4P& transform, int level, Object* parent) override;
  void QueueCrewProxy(Object* proxy, const Matrix4P& transform, int level, Object* parent, bool castsShadow) override;
  LODShape* ArrowModel() const override;
  void DrawObjectThisFrame(Object* object) override;
  // The lights of the object's light-grid cell (Scene::SelectLightsForObject).
  void SelectLights(LightList& lights, const Object* object, int level, const Vector3& position) override;
  // The constant colour last set (white until one is), kept for the point-lit levels.
  // The main light's scale of the calling thread's draws (Scene::SetMainLightScale).
  float SetMainLightScale(float scale) override;
  void SetConstantColor(const Color& color) override { constantColor_ = color; }
  Color ConstantColor() const override { return constantColor_; }

private:
  Scene& scene_;
  Color constantColor_{1.0f, 1.0f, 1.0f, 1.0f};
};
