#pragma once

// LandscapeDrawScene: what the landscape's sea, sky and cloud drawing asks of the scene that
// draws the frame. The scene lives above the terrain library, so it hands the landscape this
// view of itself; the defaults read the camera alone and draw objects straight through the
// engine, which is what a test scene or a scene without lights needs.
//
// Main thread, but for the camera values, which drawing jobs read while the main thread waits.

#include "core/math/color.hpp"
#include "core/math/matrix3.hpp"
#include "core/math/vector3.hpp"

class Camera;
class LightList;
class MicroJobManager;
class Object;
struct ObjectInstanceInfo;

// The sky's lighting for the frame: directions point from the body towards the scene.
struct LandscapeSkyState {
  Vector3 sunDirection{0.0f, -1.0f, 0.0f};
  Vector3 moonDirection{0.0f, 1.0f, 0.0f};
  Matrix3 starRotation = M3Identity;
  Matrix3 moonFrame = M3Identity;
  // The moon phase's section index of the moon model.
  int moonPhase = 0;
  float nightFactor = 0.0f;
  bool nightVision = false;
  bool thermalVision = false;
  // The scene's flare factor and the camera's two flare factors (the sun halo's intensity).
  float flareFactor = 1.0f;
  float cameraFlareFactors[2] = {1.0f, 1.0f};
};

class LandscapeDrawScene {
public:
  virtual ~LandscapeDrawScene() = default;

  // The frame's camera; the sky pass changes its clip range and puts it back.
  virtual Camera& GetCamera() const = 0;
  // The camera's near distance value: the least distance textures and water levels are chosen
  // for. Default: the camera's near plane.
  virtual float NearDistanceValue() const;
  // The camera's two projection values (default: its left and top extents).
  virtual void ProjectionValues(float& p, float& q) const;
  // The distance terrain and sea are drawn to (default: the camera's far plane).
  virtual float ViewDistance() const;
  // The camera's texture detail factor.
  virtual float TextureDetailFactor() const { return 1.0f; }
  // The scene complexity setting (faces a frame may draw); the water meshes' density follows it.
  virtual float SceneComplexity() const { return 300000.0f; }
  // Whether a sphere or an axis-aligned box lies wholly outside the view (default: the
  // camera's frustum with its own far plane).
  virtual bool SphereOutsideView(const Vector3& centre, float radius) const;
  virtual bool BoxOutsideView(const Vector3& minimum, const Vector3& maximum) const;
  // Collects the lights that touch the sphere into the list (default: none).
  virtual void CollectLights(LightList& lights, const Vector3& centre, float radius) const {}

  // Drawing jobs: whether they are queued on the drawing pool, and that pool (null: none).
  virtual bool DrawJobsOnWorkers() const { return false; }
  virtual MicroJobManager* DrawJobPool() const { return nullptr; }

  // The sky's lighting state for the frame.
  virtual LandscapeSkyState SkyState() const { return LandscapeSkyState(); }
  // Draws a sky object at its current transform, level 0, on the immediate context with the
  // sky flag set and the constant colour (its alpha the object's visibility); default: the
  // level straight through the engine.
  virtual void DrawSkyObject(Object& object, int clipFlags, const Color& colour);
  // Draws instances of an object's level 0 (default: straight through the engine).
  virtual void DrawObjectInstanced(Object& object, const ObjectInstanceInfo* instances, int count,
                                   float nearestDistance2, int clipFlags);
  // The cells of `cellSize` metres the view reaches within `range` metres: [x0, x1] x [z0, z1]
  // (default: the square around the camera).
  virtual void VisibleCellRect(float cellSize, float range, int& x0, int& z0, int& x1, int& z1) const;
};
