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

struct HitInfo {
  HitInfo(const HitAmmo* ammo, const Vector3& position, const Vector3& first, const Vector3& normal,
          const Vector3& third);
  float hit = 0.0f;
  float indirectHit = 0.0f;
  float indirectHitRange = 0.0f;
  float explosive = 0.0f;
  const HitAmmo* ammo = nullptr;
  Vector3 position;
  Vector3 first;
  Vector3 normal;
  Vector3 third;
};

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
  // The vehicles within `radius` of the hit other than the shooter hear the explosion.
  virtual void NotifyNearExplosion(EntityAI* shooter, const Vector3& position, float radius, float hit) {}
  // Whether the shooter's commanding unit belongs to a group with a centre.
  virtual bool ShooterHasCentre(EntityAI* shooter) const { return false; }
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
