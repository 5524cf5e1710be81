#pragma once

// LandscapeSceneServices: what the terrain's drawing asks of the drawing scene above it. The
// scene and its pass lists are handed through the landscape's drawing as they are; every
// question about them goes through the installed services, which the scene installs when it is
// made (render/scene_landscape_services.cpp). The default answers for a program without a
// scene: no camera (nothing is drawn), the scene's starting distances, no lights, no shadow
// map, no passes and no threaded drawing.
//
// Main thread, except the light and shadow queries, which the land drawing tasks make while
// the main thread waits for them.

#include "terrain/land_segments.hpp"

class Camera;
class LightList;
class MicroJobManager;
class Scene;
struct SceneDrawLists;
class Vector3;

class LandscapeSceneServices {
public:
  virtual ~LandscapeSceneServices() = default;

  // ---- The view
  virtual const Camera* GetCamera(const Scene& scene) const { return nullptr; }
  // The farthest drawn distance, the fog's end, the object drawing distance, the distance of
  // the detail fade, the near object range and the view distance (metres).
  virtual float DrawDistance(const Scene& scene) const { return 900.0f; }
  virtual float FogEnd(const Scene& scene) const { return 900.0f; }
  virtual float ObjectDrawDistance(const Scene& scene) const { return 900.0f; }
  virtual float DetailFadeDistance(const Scene& scene) const { return 900.0f; }
  virtual float NearObjectDistance(const Scene& scene) const { return 100.0f; }
  virtual float ViewDistance(const Scene& scene) const { return 900.0f; }
  // The terrain grid the view settings ask for (metres).
  virtual float TerrainGrid(const Scene& scene) const { return 12.5f; }
  // The cells of `cellSize` metres that the view reaches within `distance`, upper bounds
  // exclusive; empty when the view covers no ground.
  virtual LandCellRect VisibleGridRect(const Scene& scene, float distance, float cellSize) const {
    return LandCellRect{};
  }

  // ---- Lights and shadows
  // The visible point lights that touch the sphere, best first.
  virtual void GatherLights(const Scene& scene, const Vector3& centre, float radius, LightList& out) const {}
  // The landscape shadow value of a land grid corner (clamped to the map; 0 without one).
  virtual float LandShadowValue(const Scene& scene, int x, int z) const { return 0.0f; }
  // Covers the rectangle of land cells (upper bounds exclusive) with the landscape shadow map.
  virtual void UpdateLandscapeShadowMap(Scene& scene, const LandCellRect& rect) {}
  // The sun-and-moon light's brightness factor and visibility.
  virtual void SunMoonBrightness(const Scene& scene, float& brightness, float& visibility) const {
    brightness = 1.0f;
    visibility = 0.0f;
  }
  virtual void SetLodCrossFadeStep(Scene& scene, float step) {}

  // ---- The scene's passes and its recorded command ranges
  virtual void DrawSurfaceObjects(Scene& scene, SceneDrawLists& lists) {}
  virtual void DrawNearOpaque(Scene& scene, SceneDrawLists& lists, int mode) {}
  virtual void DrawFarOpaque(Scene& scene, SceneDrawLists& lists, int mode) {}
  virtual void DrawAlphaObjects(Scene& scene, SceneDrawLists& lists) {}
  virtual void RecordCommandBuffers(Scene& scene, SceneDrawLists& lists, bool withShadowVolumes, int mode) {}
  // Whether the near opaque and landscape recordings and the landscape's further command pair
  // are all empty.
  virtual bool RecordingsEmpty(const SceneDrawLists& lists) const { return true; }
  // The lists' landscape recording (handed to the engine's command-buffer calls).
  virtual const void* LandscapeRecording(const SceneDrawLists& lists) const { return nullptr; }

  // ---- Drawing tasks
  // Whether drawing runs on the drawing worker pool, and that pool (null: none).
  virtual bool ThreadedDrawing() const { return false; }
  virtual MicroJobManager* DrawJobPool() const { return nullptr; }
};

// The installed services (the defaults above until a scene installs its own).
LandscapeSceneServices& GLandscapeSceneServices();
// Installs services (null: the defaults); the previous ones.
LandscapeSceneServices* SetLandscapeSceneServices(LandscapeSceneServices* services);
