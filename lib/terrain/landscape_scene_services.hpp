#pragma once

// LandscapeSceneServices: what the terrain's drawing (ground, shore, sea, sky, clouds, ground
// clutter and rain) asks of the drawing scene above it. The scene and its pass lists are handed through the landscape's
// drawing as they are; every question about them goes through the installed services, which
// the scene installs when it is made (render/scene_landscape_services.cpp). The default answers
// for a program without a scene: no camera (nothing is drawn), the scene's starting distances,
// no lights, no shadow map, no passes and no threaded drawing. The view tests, the projection
// values and the sky and instanced drawing default to what the camera and the engine give, so
// services that only supply a camera draw the sea and the sky.
//
// Main thread, except the camera, light and shadow queries and the clutter's frustum, wind,
// level and instanced-drawing calls, which the land, water and clutter drawing tasks make while
// the main thread waits for them.

#include "core/containers/auto_array.hpp"
#include "core/math/color.hpp"
#include "core/math/matrix3.hpp"
#include "core/math/vector3.hpp"
#include "terrain/land_segments.hpp"

#include <cstdint>

class Camera;
struct ClutterDrawRecord;
class Engine;
class Entity;
struct GroundClutterInstance;
class LODShape;
class LightList;
class MicroJobManager;
class Object;
struct ObjectInstanceInfo;
class Scene;
struct SceneDrawLists;

// The sky's lighting for the frame: directions point from the body towards the scene.
struct LandscapeSkyState {
  Vector3 sunDirection{0.0f, -1.0f, 0.0f};
  Vector3 moonDirection{0.0f, 1.0f, 0.0f};
  Matrix3 starRotation = M3Identity;
  Matrix3 moonFrame = M3Identity;
  // The moon phase (0.5 full .. 1 new): picks the frame of the moon sections' animated texture.
  float moonPhase = 0.0f;
  float nightFactor = 0.0f;
  bool nightVision = false;
  bool thermalVision = false;
  // The scene's flare factor and the camera's two flare factors (the sun halo's intensity).
  float flareFactor = 1.0f;
  float cameraFlareFactors[2] = {1.0f, 1.0f};
};

class LandscapeSceneServices {
public:
  virtual ~LandscapeSceneServices() = default;

  // ---- The view
  // The frame's camera (null: nothing is drawn); the sky pass changes its clip range and puts
  // it back.
  virtual Camera* GetCamera(const Scene& scene) const { return nullptr; }
  // The farthest drawn distance, the fog's end, the object drawing distance, the distance of
  // the detail fade (below it the terrain also requests its second texture pass), the near
  // object range and the view distance the terrain and the sea are drawn to (metres).
  virtual float DrawDistance(const Scene& scene) const { return 900.0f; }
  virtual float FogEnd(const Scene& scene) const { return 900.0f; }
  virtual float ObjectDrawDistance(const Scene& scene) const { return 900.0f; }
  virtual float DetailFadeDistance(const Scene& scene) const { return 900.0f; }
  virtual float NearObjectDistance(const Scene& scene) const { return 100.0f; }
  virtual float ViewDistance(const Scene& scene) const { return 900.0f; }
  // The terrain grid the view settings ask for (metres).
  virtual float TerrainGrid(const Scene& scene) const { return 12.5f; }
  // The cells of `cellSize` metres that the view reaches within `distance`, upper bounds
  // exclusive; empty when the view covers no ground. Default: the square of cells around the
  // camera (empty without one).
  virtual LandCellRect VisibleGridRect(const Scene& scene, float distance, float cellSize) const;
  // The camera's near distance value: the least distance textures and water levels are chosen
  // for. Default: the camera's near plane.
  virtual float NearDistanceValue(const Scene& scene) const;
  // The camera's two projection values (default: its left and top extents).
  virtual void ProjectionValues(const Scene& scene, float& p, float& q) const;
  // The camera's texture detail factor (texture requests scale their densities by it).
  virtual float TextureDetailFactor(const Scene& scene) const { return 1.0f; }
  // The scene complexity setting (faces a frame may draw); the water meshes' density follows it.
  virtual float SceneComplexity(const Scene& scene) const { return 300000.0f; }
  // Whether a sphere or an axis-aligned box lies wholly outside the view (default: the
  // camera's frustum with its own far plane; everything without a camera).
  virtual bool SphereOutsideView(const Scene& scene, const Vector3& centre, float radius) const;
  virtual bool BoxOutsideView(const Scene& scene, const Vector3& minimum, const Vector3& maximum) const;

  // ---- Lights and shadows
  // The visible point lights that touch the sphere, best first.
  virtual void GatherLights(const Scene& scene, const Vector3& centre, float radius, LightList& out) const {}
  // The landscape shadow value of a land grid corner (clamped to the map; 0 without one).
  virtual float LandShadowValue(const Scene& scene, int x, int z) const { return 0.0f; }
  // Covers the rectangle of land cells (upper bounds exclusive) with the landscape shadow map.
  virtual void UpdateLandscapeShadowMap(Scene& scene, const LandCellRect& rect) {}
  // The shadow distance the cascades of a frame split (metres); the depth of the nearest shadow
  // caster of a cascade in the lists (the engine's shadow range for it); draws the casters of
  // a cascade into its shadow map.
  virtual float ShadowDistance(const Scene& scene) const { return NearObjectDistance(scene); }
  virtual float ShadowCasterDepth(const Scene& scene, const SceneDrawLists& lists, int cascade) const {
    return 0.0f;
  }
  virtual void DrawShadowCasters(Scene& scene, SceneDrawLists& lists, int cascade) {}
  // The sun-and-moon light's brightness factor and visibility.
  virtual void SunMoonBrightness(const Scene& scene, float& brightness, float& visibility) const {
    brightness = 1.0f;
    visibility = 0.0f;
  }
  virtual void SetLodCrossFadeStep(Scene& scene, float step) {}
  // The sky's lighting state for the frame.
  virtual LandscapeSkyState SkyState(const Scene& scene) const { return LandscapeSkyState(); }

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

  // ---- Sky objects and clouds
  // Draws a sky object at its current transform, level 0, on the immediate context with the
  // constant colour (its alpha the object's visibility); default: the level straight through
  // the engine.
  virtual void DrawSkyObject(Scene& scene, Object& object, int clipFlags, const Color& colour);
  // Draws instances of an object's level 0 (default: straight through the engine).
  virtual void DrawObjectInstanced(Scene& scene, Object& object, const ObjectInstanceInfo* instances, int count,
                                   float nearestDistance2, int clipFlags);

  // ---- Ground clutter and rain
  // The camera's position, view direction and speed (without a camera: the origin, +z, still).
  Vector3 CameraPosition(const Scene& scene) const;
  Vector3 CameraDirection(const Scene& scene) const;
  Vector3 CameraSpeed(const Scene& scene) const;
  // 0 when a sphere lies wholly inside the view, 1 partly, 2 wholly outside (default: the
  // camera's frustum; outside without a camera).
  virtual int SphereClip(const Scene& scene, const Vector3& centre, float radius) const;
  // The scene's main light: false without one; else its strength and the direction towards it.
  virtual bool MainLight(const Scene& scene, float& strength, Vector3& towards) const {
    strength = 0.0f;
    towards = Vector3(0.0f, 1.0f, 0.0f);
    return false;
  }
  // The shape detail setting and the scene's level-of-detail factor.
  virtual float ShapeDetail(const Scene& scene) const { return 0.2f; }
  virtual float LodFactor(const Scene& scene) const { return 1.0f; }
  // The landscape shadow's light factor at a world position (1: lit).
  virtual float LandShadowAt(const Scene& scene, const Vector3& position) const { return 1.0f; }
  // The application's tick count (milliseconds) the clutter's and the rain's motion follow.
  virtual int32_t TickCount(const Scene& scene) const { return 0; }
  // The entities within the distance of the camera (wind sources), and every entity of the
  // world that may bend clutter.
  virtual void CollectEntities(const Scene& scene, float distance, AutoArray<Entity*>& out) const {}
  virtual void CollectBendingEntities(const Scene& scene, AutoArray<Entity*>& out) const {}
  // The entity's bending radius around the camera within the distance and its centre (0: none).
  virtual float BendRadius(const Scene& scene, Entity* entity, float distance, Vector3& centre) const { return 0.0f; }
  // The entity's push on a clutter instance and its contact value.
  virtual void ClutterPush(const Scene& scene, Entity* entity, const GroundClutterInstance& instance, float radius,
                           float& px, float& pz, float& contact) const {}
  // What an entity makes of the wind at a position.
  virtual Vector3 ModifyWind(const Scene& scene, Entity* entity, const Vector3& position, const Vector3& wind) const {
    return wind;
  }
  // Whether a model level's textures are ready for drawing, and the request for a level
  // (urgency 3) to the streaming.
  virtual bool LevelReady(const Scene& scene, LODShape* model, int level) const { return true; }
  virtual void RequestLevel(const Scene& scene, LODShape* model, int level) const {}
  // One instanced batch of clutter records of a proxy's level in an engine command-buffer
  // context (-1: the immediate one; a drawing task's own otherwise, so it may run on a worker).
  // Default: the records converted and handed to the engine's instanced drawing.
  virtual void DrawClutterInstances(const Scene& scene, Engine* engine, int context, Object* proxy, int level,
                                    const ClutterDrawRecord* records, int count, float distance2) const;

  // ---- Drawing tasks
  // Whether drawing runs on the drawing worker pool, and that pool (null: none).
  virtual bool ThreadedDrawing() const { return false; }
  virtual MicroJobManager* DrawJobPool() const { return nullptr; }
  // Whether drawing tasks are queued: threaded drawing is on and the pool has threads.
  bool DrawJobsOnWorkers() const;
};

// The installed services (the defaults above until a scene installs its own).
LandscapeSceneServices& GLandscapeSceneServices();
// Installs services (null: the defaults); the previous ones.
LandscapeSceneServices* SetLandscapeSceneServices(LandscapeSceneServices* services);
