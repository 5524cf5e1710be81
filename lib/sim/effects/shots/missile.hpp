#pragma once

// Missile: the self-propelled shot (unguided rockets and guided missiles). It waits out its
// start delay, burns its motor for the thrust time and then coasts, as a rigid body stepped
// through the entity's force integration. While its lock holds it steers at its target, or at
// the point its firing unit keeps setting (manual control); a lock once lost stays lost. It
// explodes on the first solid object or the ground along its step, beside a target it passed
// after losing the lock, or when its life ends, always on the machine that simulates it.
//
// Main thread only.

#include "core/containers/soft_link.hpp"
#include "sim/effects/effect_sets.hpp"
#include "sim/effects/shots/shot.hpp"

class AbstractWave;
class EntityAI;

enum MissileEngineState : int { MissileInit = 0, MissileThrust = 1, MissileFly = 2 };
enum MissileLockState : int { MissileLocked = 0, MissileLost = 1 };

// Whether the ammunition's lock flags let it lock on the entity; a plain object never.
bool MissileCanLock(const Object* target, const AmmoType& ammo);
// base to the power count; a negative count gives 1 / base^|count|.
float IntegerPower(float base, int count);

class Missile : public Shot {
  SIM_CLASS_TOKEN(Missile, Shot)
  // The target the firing weapon had locked, or null.
  Missile(AmmoType* type, LODShape* shape, Object* target);
  int GetClassSize() const override { return static_cast<int>(sizeof(Missile)); }

  void Simulate(float deltaT, int precision) override;
  // The steering point of manual control; the firing entity sets it every frame.
  void SetFixedTarget(const Vector3& point) {
    fixedTarget_ = point;
    hasFixedTarget_ = true;
  }
  // The motor's sound ("soundEngine") while it thrusts, its volume following the thrust (800
  // m/s^2 plays at the configured volume), at the missile, damped as the world damps sounds;
  // stopped in any other engine state. Then the flight sound every shot has.
  void Sound(bool isCameraObject, float deltaT) override;
  void UnloadSounds() override;
  AbstractWave* EngineSound() const { return engineSound_.GetRef(); }
  // Each countermeasure keeps the lock with the probability "cmImmunity".
  void OnCounterMeasure(Shot* counterMeasure, int count) override;
  void LoseLock() {
    lock_ = MissileLost;
    target_ = nullptr;
  }

  MissileEngineState Engine() const { return engine_; }
  MissileLockState Lock() const { return lock_; }
  Object* Target() const { return target_.GetLink(); }
  float Thrust() const { return thrust_; }
  float InitTime() const { return initTime_; }
  float ThrustTime() const { return thrustTime_; }
  bool HasFixedTarget() const { return hasFixedTarget_; }
  const Vector3& FixedTarget() const { return fixedTarget_; }
  // Set once the missile has exploded (it is then marked deleted).
  bool HasDetonated() const { return detonated_; }

  // Its position travels as any entity's.
  int GetNetworkMessageType(int messageClass) const override;
  // After the shot's keys: "Target", "thrust", "engine", "lock" and "effects".
  LSError Serialize(ParamArchive& ar) override;

private:
  // Stops and lets go of the motor sound.
  void StopEngineSound();
  // The explosion at the point (with the hit object's record, when one was met), then removal.
  void Detonate(const CollisionInfo* record, const Vector3& point, const Vector3& normal);

  Ref<AbstractWave> engineSound_;
  EffectsSource effects_;
  float initTime_;
  float thrustTime_;
  float thrust_;
  MissileEngineState engine_ = MissileInit;
  MissileLockState lock_ = MissileLocked;
  SoftLink<Object> target_;
  Vector3 fixedTarget_;
  bool hasFixedTarget_ = false;
  bool detonated_ = false;
};
