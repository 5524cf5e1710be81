#pragma once

// AmmoType: the configuration type of everything a weapon releases (bullets, shells, missiles,
// bombs and mines, smoke and flare shots, designators, counter-measures, marker lights); one per
// class of "CfgAmmo", made, cached and shared by the vehicle-type bank. Load reads the keys in a
// fixed order after the entity type's own; a key without a default is read through the required
// lookup (reported when missing, read as 0, false or empty).
//
// Main thread only.

#include <cfloat>

#include "core/containers/auto_array.hpp"
#include "core/math/color.hpp"
#include "entity/entity_type.hpp"
#include "sim/armed/sound_lists.hpp"

class EntityAIType;
class LODShapeWithShadow;

// The shot kind of an ammunition ("simulation").
enum AmmoSimulation : int {
  AmmoNone = 0,
  AmmoShotShell = 1,
  AmmoShotMissile = 2,  // also "shotRocket"
  AmmoShotBullet = 4,
  AmmoShotSpread = 5,
  AmmoShotIlluminating = 6,
  AmmoShotSmoke = 7,
  AmmoShotTimeBomb = 8,
  AmmoShotPipeBomb = 9,
  AmmoShotMine = 10,
  AmmoShotStroke = 11,
  AmmoLaserDesignate = 12,
  AmmoShotCM = 13,
  AmmoShotNVGMarker = 14,
};

// Camera shake on an event of the ammunition; all zero and not defined until read.
struct CamShakePars {
  bool defined = false;
  float power = 0.0f, duration = 0.0f, frequency = 0.0f, distance = 0.0f, minSpeed = 0.0f;
};

class AmmoType : public EntityType {
  SIM_CLASS_TOKEN(AmmoType, EntityType)
  explicit AmmoType(const char* name, EntityType* base = nullptr);
  explicit AmmoType(const ParamEntryPtr& cls);
  ~AmmoType() override;
  bool IsAbstract() const override { return false; }
  int TypeSize() const override { return static_cast<int>(sizeof(AmmoType)); }
  void Load(const ParamEntryPtr& cls, const char* shapeName = nullptr) override;
  // While the model is in use the type also holds the ejected case's type ("cartridge", its
  // model loaded) and the proxy model ("proxyShape"); both go when the model goes.
  void InitShape() override;
  void DeinitShape() override;

  float hit = 0.0f, indirectHit = 0.0f, indirectHitRange = 0.0f;
  float maxControlRange = 0.0f, maneuvrability = 0.0f, trackOversteer = 0.0f, trackLead = 0.0f;
  // Seconds a shell stays unseen and silent after it is fired ("initTime").
  float initTime = 0.0f;
  float thrustTime = 0.0f, thrust = 0.0f;
  // 0 for artillery ammunition.
  float sideAirFriction = 0.0f;
  // FLT_MAX for a value not above 0.
  float explosionTime = 0.0f;
  float fuseDistance = 0.0f, cost = 0.0f, maxSpeed = 0.0f, simulationStep = 0.0f;
  bool irLock = false, laserLock = false, nvLock = false, artilleryLock = false, airLock = false, manualControl = false;
  float explosive = 0.0f, caliber = 0.0f;
  // The sine of the "deflecting" angle when it is above 0.
  float deflecting = 0.0f;
  float deflectionSlowDown = 0.8f;
  // FLT_MAX for a negative value.
  float timeToLive = 0.0f;
  float airFriction = -0.0005f, coefGravity = 1.0f;
  // "typicalSpeed" squared.
  float typicalSpeedSq = 0.0f;
  int weaponLockSystem = 0;
  float cmImmunity = 0.0f;
  // An object the ammunition refers to; every load clears it.
  Ref<Object> object;
  AmmoSimulation simulation = AmmoNone;
  // Held between InitShape and DeinitShape only (null otherwise).
  Ref<EntityAIType> cartridgeType;
  Ref<LODShapeWithShadow> proxyShape;
  PackedColor tracerColor, tracerColorR;
  float audibleFire = 0.0f, visibleFire = 0.0f, visibleFireTime = 0.0f;
  // The hit sounds per surface kind, in the order of kHitSoundKeys.
  static constexpr int kHitSoundCount = 16;
  static const char* const kHitSoundKeys[kHitSoundCount];
  SoundProbabList hitSounds[kHitSoundCount];
  // The sounds of a bullet passing close by ("bulletFly", when the class has it).
  SoundProbabList bulletFly;
  SoundPars soundFly, soundEngine;
  // The cracks of a shot faster than sound, heard near its line of flight and far from it
  // ({name, volume, frequency, distance}; an empty name plays nothing).
  SoundPars supersonicCrackNear;
  SoundPars supersonicCrackFar;
  RStringCT defaultMagazine, explosionEffects, craterEffects;
  struct HitEffect {
    RStringCT surface, effect;
  };
  AutoArray<HitEffect> hitEffects;
  RStringCT effectsMissile, effectsSmoke;
  float tracerScale = 1.0f;
  // The seconds after which a bullet's tracer shows (negative: never), and after which it ends.
  float tracerStartTime = -1.0f;
  float tracerEndTime = 4.0f;
  bool nvgOnly = false;
  float whistleDist = 0.0f;
  int whistleOnFire = 0;
  CamShakePars camShakeExplode, camShakeFire, camShakePlayerFire, camShakeHit;

  // The "HitEffects" effect of the surface (without case); "ImpactEffectsSmall" when none.
  RStringCT GetHitEffect(const char* surface) const;
  // The fly-by sound x falls on in the weighted list (x usually in [0, 1)).
  const SoundPars& GetBulletFlySound(float x) const { return SelectSound(bulletFly, x); }
  // The same for the shot code; null when the list is empty.
  const SoundPars* PickBulletFlySound(float x) const { return bulletFly.Size() ? &GetBulletFlySound(x) : nullptr; }

  // The kind the text names (without case); -1 for a text not in the table.
  static int SimulationByName(const char* text);
};
