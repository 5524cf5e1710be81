#pragma once

// What object drawing needs of the scene above it: the camera, the lights selected for a draw,
// the constant colour, level choice for proxies and their queueing, the on-surface shape cache,
// the terrain, and the debug switches of drawing. The scene installs its own implementation
// while it exists; the base (installed by default) has a camera at the origin looking along +z,
// selects no lights, chooses no proxy levels, queues nothing, gives each level itself as its
// on-surface shape and has no terrain.
//
// Drawing thread; the base keeps no state.

#include <cstdint>

#include "core/math/color.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"

class Camera;
class LightList;
class LODShape;
class Object;
class Shape;
class TerrainHeights;

class ObjectDrawServices {
public:
  virtual ~ObjectDrawServices() = default;

  // The scene camera's position, its world-to-camera transform, and the camera itself (null
  // without a scene: the software path then draws nothing).
  virtual Vector3 CameraPosition() const { return Vector3(); }
  virtual Matrix4P WorldToCamera() const { return M4Identity; }
  virtual const Camera* GetCamera() const { return nullptr; }
  // The terrain under the scene (null when none is loaded).
  virtual const TerrainHeights* GetTerrain() const { return nullptr; }
  // Selects the lights for an object's level (or an instance at a position) into the list.
  virtual void SelectLights(LightList& lights, const Object* object, int level, const Vector3& position) {}
  // The constant colour of the following draws, and that colour as last set: the colour
  // point-lit levels drawn in software glow in (the base keeps none and answers white).
  virtual void SetConstantColor(const Color& color) {}
  virtual Color ConstantColor() const { return Color(1.0f, 1.0f, 1.0f, 1.0f); }
  // The scene's level for a model at a squared distance and a transform scale; 127 for none.
  virtual int ProxyLevel(const LODShape* shape, float distance2, float scale) const { return 127; }
  // Queues a proxy object for drawing with its transform and level, owned by the parent.
  virtual void QueueProxy(Object* proxy, const Matrix4P& transform, int level, Object* parent) {}
  // Queues a crew member seated on a proxy of his vehicle, as QueueProxy does; without
  // `castsShadow` he stays out of the shadow passes (where his vehicle lets him cast none).
  virtual void QueueCrewProxy(Object* proxy, const Matrix4P& transform, int level, Object* parent, bool castsShadow) {
    QueueProxy(proxy, transform, level, parent);
  }
  // The scene's arrow model of diagnostic markers (null without one), and an object drawn in
  // the current frame only (the scene holds it for the frame; the base drops it).
  virtual LODShape* ArrowModel() const { return nullptr; }
  virtual void DrawObjectThisFrame(Object* object) {}
  // The shape an on-surface level is drawn with for an object (its terrain-conformed copy).
  virtual Shape* SurfaceShape(const Object* object, LODShape* shape, int level, Shape* source) { return source; }
  // Lighting of sprites and of levels drawn in software: the main light's ambient and diffuse colours and its intensity, the sum
  // of the active point lights at a position, and the fog value (0 clear .. 255 fogged) for a
  // squared distance to the camera. The base: a white main light, no point lights, no fog.
  virtual Color MainLightAmbient() const { return Color(1.0f, 1.0f, 1.0f, 1.0f); }
  virtual Color MainLightDiffuse() const { return Color(1.0f, 1.0f, 1.0f, 1.0f); }
  virtual float MainLightIntensity() const { return 1.0f; }
  // The direction the main light travels (world space; the base shines straight down).
  virtual Vector3 MainLightDirection() const { return Vector3(0.0f, -1.0f, 0.0f); }
  // Scales the main light's colours for the draws that follow on this thread, until set again;
  // the scale before (the base has no main light to scale and answers 1).
  virtual float SetMainLightScale(float scale) { return 1.0f; }
  virtual Color PointLightsAt(const Vector3& position) const { return Color(0.0f, 0.0f, 0.0f, 0.0f); }
  virtual int FogValue(float distance2) const { return 0; }
  // Debug switches: hit marks drawn whatever the draw parameters say, and the material
  // factors forced to 1 (index 0..2).
  virtual bool HitMarkDebug() const { return false; }
  virtual bool MaterialFactorOverride(int index) const { return false; }
};

namespace object_draw_services_detail {
extern ObjectDrawServices* gInstalled;
}  // namespace object_draw_services_detail

// Never null.
inline ObjectDrawServices& GObjectDrawServices() { return *object_draw_services_detail::gInstalled; }
// Installs the services (null restores the base); the previous ones.
ObjectDrawServices* SetObjectDrawServices(ObjectDrawServices* services);
