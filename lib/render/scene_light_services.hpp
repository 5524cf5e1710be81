#pragma once

// SceneLightServices: what a light's flare drawing asks of the scene, answered by the scene
// that exists (its sun and moon light, its camera, its draw queue). The scene installs it while
// it lives, like its object drawing services.
//
// Main thread.

#include "render_base/light.hpp"

class Scene;

class SceneLightServices : public LightDrawServices {
public:
  explicit SceneLightServices(Scene& scene) : scene_(scene) {}

  float LightVisibility() const override;
  Vector3 CameraPosition() const override;
  Ref<RefCount> CreateGlowObject() override;
  void QueueGlow(RefCount* glow, const Matrix4P& frame, const Color& color, float size) override;
  // A point light's flare sprite and a reflector's flare become the scene's light flare and
  // light cone objects of this frame (the reflector's flare offset scales its cone).
  void DrawFlareSprite(RefCount* flareShape, const Color& color, const Matrix4P& frame, float size) override;
  void DrawReflectorFlare(RefCount* flareShape, const Vector3& position, const Vector3& direction,
                          const Color& color, const Vector3& offset) override;
  // Through the scene's landscape (nothing without one).
  void DrawPointFlare(const Vector3& position, float size, const Color& color) override;

private:
  Scene& scene_;
};
