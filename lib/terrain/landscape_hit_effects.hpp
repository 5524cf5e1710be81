#pragma once

// What one hit of a projectile or an explosion leaves on the landscape (Landscape::HitEffects,
// terrain/landscape_hit_effects.cpp): the explosion, the crater on the ground or on the hit
// object, the hit sound of the surface, debris, the recent-hit record and the alert of the units
// within earshot. The entities, sounds and units belong to the subsystems above the landscape;
// it hands each of them over through the installed LandscapeHitLink.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/containers/auto_array.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"

class Object;
class EntityAI;

// The values of an ammunition type that the hit effects read.
struct HitSoundEntry {
  RStringCT name;
  float volume = 1.0f;
  float frequency = 1.0f;
  float distance = 100.0f;
  float probability = 1.0f;
};
struct HitAmmo {
  float hit = 0.0f;
  float indirectHit = 0.0f;
  float indirectHitRange = 0.0f;
  float explosive = 0.0f;
  float visibleFire = 0.0f;
  float whistleDist = 0.0f;
  float whistleOnFire = 0.0f;
  RStringCT explosionEffects;
  RStringCT craterEffects;
  // "HitEffects": surface name and effects class.
  std::vector<std::pair<RStringCT, RStringCT>> hitEffects;
  // The sixteen arrays by impact type ("hitDefault" .. "hitMetalplate").
  std::vector<HitSoundEntry> hitSounds[16];
  // The "HitEffects" class for the surface, empty when none.
  RStringCT HitEffectsFor(const RStringCT& surface) const;
};

// The impact type of an impact name: its index among "hitDefault" .. "hitMetalplate", 0 for
// an unknown or empty name.
int ImpactTypeIndex(const char* impact);

// One impact: `first` is the shot's velocity on arrival and `third` the velocity it keeps
// (zero when it stops).
struct HitInfo {
  HitInfo(const HitAmmo* ammo, const Vector3& position, const Vector3& first, const Vector3& normal,
          const Vector3& third);
  const Vector3& InSpeed() const { return first; }
  const Vector3& OutSpeed() const { return third; }
  float hit = 0.0f;
  float indirectHit = 0.0f;
  float indirectHitRange = 0.0f;
  float explosive = 0.0f;
  const HitAmmo* ammo = nullptr;
  Vector3 position;
  Vector3 first;
  Vector3 normal;
  Vector3 third;
  // The mass of the shot that pushes the object it hits (0: no push).
  float shotMass = 0.0f;
};

class Entity;

// What a blast reads of the world around it: the fraction (0..1) of a sphere visible from a
// point, along lines that pass the two ignored objects.
class BlastExposure {
public:
  virtual ~BlastExposure() = default;
  virtual float Fraction(const Vector3& from, const Vector3& centre, float radius, const Object* ignore1,
                         const Object* ignore2) const = 0;
};

// The damage of one hit (Landscape::ExplosionDamage without the grid walk and the effects):
// the direct hit on hitObject, then the blast on each candidate within 4 x the hit range plus
// its radius. Each candidate entry is considered (hitObject once however often it is listed).
// Pushes entities (never more
// than 15 m/s outwards). Returns whether an enemy of the owner's side was damaged (the link's
// answer).
bool ApplyExplosionDamage(Object* owner, Entity* shot, const HitInfo& info, Object* hitObject, float energy,
                          const AutoArray<Object*>& candidates, const BlastExposure& exposure);

// One crater: on the ground (transform in world space) or on an object (position and normal in
// its model space).
struct CraterRequest {
  bool onObject = false;
  Object* object = nullptr;
  RStringCT effects;
  float effectScale = 0.0f;
  float lifetime = 0.0f;
  float size = 0.0f;
  float fade = 0.0f;
  Matrix4P transform;
  Vector3 modelPosition;
  Vector3 normal;
  int32_t id = 0;
};

class LandscapeHitLink {
public:
  virtual ~LandscapeHitLink() = default;
  virtual void CreateExplosion(const RStringCT& effects, EntityAI* shooter, float intensity, const Vector3& position) {}
  virtual void CreateCrater(const CraterRequest& crater) {}
  // Played once with the world's obstruction, its start delayed by its distance.
  virtual void PlayHitSound(const HitSoundEntry& sound, const Vector3& position, float distance) {}
  // A hit mark of `size` on the hit component of an object with an id, at a point of its model
  // space (the link moves the point with the component's bone).
  virtual void AddHitMark(Object& object, int component, const Vector3& modelPosition, float size) {}
  virtual void AddRecentHit(const Vector3& position, const HitAmmo* ammo) {}
  virtual void SpawnDebris(const Vector3& position, const Vector3& velocity, float heading, float dive,
                           bool vehicleHit) {}
  // The units near the hit that are not of the shooter's side learn of him (the AI's side).
  virtual void AlertNearbyEnemies(int kind, EntityAI* shooter, const Vector3& position, float radius, bool loud,
                                  bool withoutPosition) {}
  // The "HitPart" records of a blast at `position` on an armed entity with such handlers: one per
  // component of each named selection of its fire geometry whose centre lies within `reach`.
  virtual void RaiseBlastHitParts(Object& object, Entity* shot, Object* owner, const Vector3& position,
                                  float reach) {}
  // The vehicles within `radius` of the hit other than the shooter hear the explosion.
  virtual void NotifyNearExplosion(EntityAI* shooter, const Vector3& position, float radius, float hit) {}
  // Whether the shooter's commanding unit belongs to a group with a centre.
  virtual bool ShooterHasCentre(EntityAI* shooter) const { return false; }
  // The owner of a shot as the shooter the effects name (null when it is not an armed entity).
  virtual EntityAI* ShooterOf(Object* owner) const { return nullptr; }
  // Whether the object belongs to a side that is an enemy of the owner's side.
  virtual bool IsEnemyOfOwner(Object* owner, const Object& object) const { return false; }
  virtual Vector3 ListenerPosition() const { return Vector3(0.0f, 0.0f, 0.0f); }
  virtual int BloodOption() const { return 1; }
  virtual bool IsMan(const Object& object) const { return false; }
  virtual bool IsVehicle(const Object& object) const { return false; }
  // Whether the object's shape has the component, and the impact name and surface name of its
  // material (empty when the component's material has no surface).
  virtual bool ComponentSurface(const Object& object, int component, RStringCT& impact, RStringCT& surface) const {
    return false;
  }
  // The crater shape's bounding centre.
  virtual Vector3 CraterCentre() const { return Vector3(0.0f, 0.0f, 0.0f); }
  // The world's view distance as last set, and the terrain's.
  virtual float WorldViewDistance() const { return 900.0f; }
  virtual float TerrainViewDistance() const { return 900.0f; }
};

// The link every landscape uses (a default that hands nothing on until the world installs its
// own; null puts the default back).
void SetLandscapeHitLink(LandscapeHitLink* link);
LandscapeHitLink& GetLandscapeHitLink();
