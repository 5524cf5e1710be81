#pragma once

// What a flying shot asks of the world around it: the terrain and sea along its step, the
// objects its step crosses (CollisionInfo records), the damage of a hit, the suppression of the
// units near its path and the random draws of ricochets and penetrations. The default answers
// from the current landscape; tests install their own.
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "entity/damage/damage_record.hpp"

class Entity;
class Object;
class RandomGenerator;
class SurfaceInfo;
class Texture;
struct HitInfo;
struct CraterRequest;

// One crossing of a step's segment with an object's fire geometry.
struct CollisionInfo {
  const Texture* texture = nullptr;
  const SurfaceInfo* surface = nullptr;
  // Where the segment enters the face.
  Vector3 position;
  // Across the component along the segment; its length is the material depth crossed.
  Vector3 crossing;
  // The surface normal at the entry (not normalised).
  Vector3 normal;
  Ref<Object> object;
  // The object owning the hit one (a vehicle owning a proxy), may be null.
  Ref<Object> parent;
  // Fraction of the segment (0..1) at the entry.
  float t = 0.0f;
  int component = -1;
  // A thin surface: its thickness applies; capped: the thickness only caps the depth.
  bool thin = false;
  bool thicknessCapped = false;
  // Whether the hit object stands alone (then it, not its parent, is credited with the hit).
  bool standsAlone = false;

  // The surface's bullet penetration resistance; 0 without object or surface.
  float Resistance() const;
  // The surface's thickness (m); -1 without object, surface or configured value.
  float Thickness() const;
  // The object's deflection factor (1 by default, 0 for soldiers); 0 without object.
  float DeflectionFactor() const;
  // The entity credited with the hit.
  Object* HitEntity() const;
};

// The per-component damage of what one step crosses, collected for one object and owner at a
// time: a result for another object or owner first applies what was collected; Flush (or the
// end of the step's accumulator) applies the rest. A result without damage is dropped.
class CrossedDamage {
public:
  CrossedDamage() = default;
  CrossedDamage(const CrossedDamage&) = delete;
  CrossedDamage& operator=(const CrossedDamage&) = delete;
  ~CrossedDamage() { Flush(); }
  void Add(Object& object, Object* owner, const RStringCT& ammo, const DamageAccumulator& result);
  void Flush();

private:
  Ref<Object> object_;
  Ref<Object> owner_;
  RStringCT ammo_;
  DamageAccumulator damage_;
};

class ShotWorld {
public:
  virtual ~ShotWorld() = default;
  virtual RandomGenerator& Random() const;
  // The distance along the unit direction from `from` to the first terrain or sea contact;
  // above `length` when there is none within it.
  virtual float GroundDistance(const Vector3& from, const Vector3& direction, float length) const;
  virtual Vector3 GroundNormal(const Vector3& at) const;
  // The records of the objects whose fire geometry the segment crosses, but the shot and its
  // parent, in the visual state at `age`: one per convex component crossed, with its face
  // texture, surface, entry normal and the depth crossed.
  virtual void ObjectsAlongSegment(AutoArray<CollisionInfo>& out, float age, const Vector3& from,
                                   const Vector3& to, const Object* shot, const Object* parent) const;
  // The core texture "textureBlack": faces that bullets pass through (null before the core
  // textures are loaded).
  virtual const Texture* BlackTexture() const;
  // The damage of a step crossing a component: `hit` on the hit point that owns the component
  // (an object without hit points takes none), added to the step's accumulator for the object
  // and owner with the ammunition's class name.
  virtual void DamageCrossed(CrossedDamage& damage, const CollisionInfo& record, Object* owner, float hit,
                             const RStringCT& ammo) const;
  // The damage and effects of a hit (Landscape::ExplosionDamage).
  virtual void ExplosionDamage(Object* owner, Entity* shot, Object* hitEntity, const HitInfo& info,
                               Object* hitObject, int component, float energy, float explosionFactor) const;
  // Whether a point lies in water: the water surface, less 5 cm, above the highest walkable
  // surface found from 0.5 m above it.
  virtual bool InWater(const Vector3& point) const;
  // A ground crater of a shell that flies on (given the landscape's next object id).
  virtual void CreateCrater(CraterRequest& crater) const;
  // A piece of a bullet's path from `from` to `to`, with the suppressing `length` it had left,
  // for the suppression of the units near it (the landscape's suppression cache).
  virtual void AddSuppressShot(Entity* parent, float hit, float length, const Vector3& from,
                               const Vector3& to) const;
  // Whether an entity of the world's vehicle list within `radius` of the point passes the test
  // (mines look for heavy ones).
  using VehicleTest = bool (*)(const Object& vehicle, const void* context);
  // A marker target of the vehicle class, standing upright at the point and added to the
  // world; null when the class makes no entity.
  virtual Ref<Object> CreateMarkerTarget(const char* className, const Vector3& at) const;
  virtual bool AnyVehicleNear(const Vector3& at, float radius, VehicleTest test, const void* context) const;
};

// Never null: the landscape's answers until another is installed.
ShotWorld& GShotWorld();
// Installs the world (null restores the default); the previous one.
ShotWorld* SetShotWorld(ShotWorld* world);
