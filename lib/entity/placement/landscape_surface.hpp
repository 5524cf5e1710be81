#pragma once

// LandscapeSurface: what the object and entity code reads of the landscape above it: the
// terrain height with its gradient, the height of the terrain or of the roadway faces of
// objects under a position, and the contact queries that simulation steps run on a body (its
// ground contacts with the terrain, the sea and roadways, and its collisions with the objects
// of the grid). The landscape (lib/terrain) implements it and installs itself when it is made;
// the default installed here is flat ground at height 0 for placement (which works before any
// landscape exists) and gives no contacts: without a landscape nothing is simulated on it.
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"
#include "entity/placement/contact_records.hpp"

class Object;
class ObjectVisualState;

class LandscapeSurface {
public:
  virtual ~LandscapeSurface() = default;
  // Terrain height at (x, z) in metres and, when asked, its gradients dy/dx and dy/dz.
  virtual float SurfaceY(float x, float z, float* dX, float* dZ) const;
  // The height of the terrain or of the highest roadway face of an object under the position
  // (no higher than a small step above it), with the gradient of the surface found.
  virtual float RoadSurfaceY(const Vector3& position, float* dX, float* dZ) const;

  // Which contact level a ground-contact query prefers when the caller may choose.
  enum ContactLevelHint { kHintGeometry = 0, kHintLandContact = 1 };
  // The contacts of a body's contact level in the given visual state with the surface
  // (heightOffset raises the surfaces; stepHeight > 0 reads roads and lets roadways replace
  // terrain contacts up to half of it); the vertex count of the level used, 0 without a model,
  // for a level index below 0 and when the level is not loaded ("!withShape"). The default
  // gives none (0).
  virtual int GroundContact(AutoArray<GroundContactPoint>& contacts, Object* entity, const ObjectVisualState& state,
                            float heightOffset, float stepHeight, int levelHint, bool useLandContact) const {
    return 0;
  }
  // The contacts of an object's geometry in the given visual state with the objects of the
  // grid cells it sweeps (moving ones only with ignoreStatic); touchedStatic, when given, tells
  // whether a static object was touched. The default has no objects.
  virtual void ObjectCollision(AutoArray<CollisionContact>& contacts, Object* object, const ObjectVisualState& state,
                               bool ignoreStatic, bool* touchedStatic) const {
    if (touchedStatic) *touchedStatic = false;
  }
  // The height of the object's walkable faces (its roadway) at a world point, relative to the
  // point: the highest one from 0.3 m under the point to 2 m over it; -100 when there is none
  // there or the object has no roadway. The default has no objects.
  virtual float ObjectRoadwayOver(Object* object, const Vector3& point) const { return -100.0f; }
  // The distance (m) along the unit direction from the origin to the terrain or the sea, at
  // most `length` (nothing hit: length). The flat default is ground at height 0.
  virtual float GroundOrSeaDistance(const Vector3& origin, const Vector3& direction, float length) const;
  // Appends the objects filed in the cells that the segment, widened by the radius, crosses
  // (not `ignore`). The default has no objects.
  virtual void ObjectsAlongSegment(AutoArray<Object*>& out, const Vector3& from, const Vector3& to, float radius,
                                   const Object* ignore) const {}
  // Shrinks the box (in the frame given) to the space that the geometry of the objects around
  // (not `ignore`) leaves free; the margin is the depth beyond which an object in front only
  // cuts the box's far side. The default has no objects.
  virtual void ClipFreeBox(Vector3& boxMin, Vector3& boxMax, const Matrix4P& frame, const Object* ignore,
                           float margin) const {}
  // The road state at a position, the tolerance widening the roads: 0 off road, 1 on a road,
  // 2 on a road of the second kind (a bridge). The default has no roads (0).
  virtual int RoadStateAt(const Vector3& position, float tolerance) const { return 0; }
  // A point of the road network near the target, preferably at least `leastAhead` metres ahead
  // of `front` towards it (RoadNet::FindRoadPointNear); false when no road is near. The default
  // has no roads.
  virtual bool FindRoadPointNear(Vector3& point, const Vector3& target, const Vector3& front, float leastAhead,
                                 float width, float length, bool onFoot) const {
    return false;
  }
  // The size of a land cell in metres (the default's one cell is 50 m).
  virtual float LandGrid() const { return 50.0f; }
};

// The installed surface (never null).
const LandscapeSurface& GLandscapeSurface();
// Whether a landscape installed its surface (the flat default is no landscape).
bool LandscapeInstalled();
// Installs a surface (null restores the flat default); the previous one.
const LandscapeSurface* SetLandscapeSurface(const LandscapeSurface* surface);
