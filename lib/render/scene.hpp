#pragma once

// Scene: what one frame draws. Least form: the current camera, the landscape it is drawn over
// (null until an island is loaded), the sky texture names and the level-of-detail factor. The
// render front grows it into the scene with its object lists, lights and shadows.
//
// Main thread only. The world embeds one scene for its lifetime.

#include <memory>

#include "core/strings/rstring.hpp"
#include "model/lod_shape.hpp"
#include "world/camera/camera.hpp"

class Engine;
class Landscape;

// The level index that means "no level of detail chosen".
constexpr int kNoLevel = 127;

class Scene {
public:
  Scene() : camera_(std::make_unique<Camera>()) {}
  ~Scene() = default;
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // Takes the engine, a landscape (may be null) and the sky and reflected sky texture names.
  void Init(Engine* engine, Landscape* landscape, const char* skyTexture, const char* skyTextureR) {
    engine_ = engine;
    landscape_ = landscape;
    skyTexture_ = skyTexture;
    skyTextureR_ = skyTextureR;
  }

  Engine* GetEngine() const { return engine_; }
  Landscape* GetLandscape() const { return landscape_; }
  void SetLandscape(Landscape* landscape) { landscape_ = landscape; }
  Camera* GetCamera() const { return camera_.get(); }
  const RStringCT& GetSkyTexture() const { return skyTexture_; }
  const RStringCT& GetSkyTextureR() const { return skyTextureR_; }

  float GetLODFactor() const { return lodFactor_; }
  void SetLODFactor(float factor) { lodFactor_ = factor; }
  // The shape's level for the squared distance to the camera and the screen area, chosen with
  // the scene's detail factor; kNoLevel when the shape has no level ready (or there is none).
  int ShapeLevelFromDistance2(const LODShape* shape, float distance2, float area) const {
    const int level = shape ? shape->FindLevelByDistance2(distance2, area, lodFactor_) : -1;
    return level < 0 ? kNoLevel : level;
  }
  // Releases the camera-dependent object lists (none are kept here).
  void ReleaseCameraLists() {}

private:
  std::unique_ptr<Camera> camera_;
  Engine* engine_ = nullptr;
  Landscape* landscape_ = nullptr;
  RStringCT skyTexture_;
  RStringCT skyTextureR_;
  float lodFactor_ = 1.0f;
};
