/*
 * Advances a missile one step at a time as a rigid body and ends it in an explosion. Simulate
 * gathers friction, engine and steering forces in the missile's own axes, turns them into world
 * space, looks along the step for something solid, and then either calls Detonate or hands the
 * forces to ApplyForces. The lock state links the parts: the constructor, OnCounterMeasure and the
 * checks in Simulate can drop it, and nothing in the step sets it back. Engine state and thrust
 * also drive the motor sound and are stored by Serialize.
 */
#include "sim/effects/shots/missile.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "config/archive/param_archive.hpp"
#include "config/strings/enum_names.hpp"
#include "core/math/random_generator.hpp"
#include "entity/effect_params/effect_variables.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/effects/shots/shot_world.hpp"
#include "sim/vehicles/predict_visual_state.hpp"
#include "terrain/landscape_hit_effects.hpp"

SIM_DEFINE_CLASS_TOKEN(Missile)

namespace {
constexpr float kMissileGravity = 9.8066f;
// Below this speed along its axis (m/s) a missile does not steer.
constexpr float kMinSteerSpeed = 30.0f;
// A target passed after the lock was lost detonates the missile within this distance (20 m).
constexpr float kProximity2 = 400.0f;

// Names under which Serialize stores the engine and lock states; the empty entry closes each
// table.
const ValueNameEntry kEngineNames[] = {{MissileInit, "INIT"}, {MissileThrust, "THRUST"}, {MissileFly, "FLY"}, ValueNameEntry()};
const ValueNameEntry kLockNames[] = {{MissileLocked, "LOCKED"}, {MissileLost, "LOST"}, ValueNameEntry()};

// A zero vector comes back unchanged, since it has no direction to normalize.
Vector3 MissileUnit(const Vector3& v) { return v.SquareSize() > 0.0f ? v.Normalized() : v; }
}  // namespace

// One matching pair of ammunition flag and target property is enough. The air lock asks for the
// entity's present state, not its type, so the answer can change in flight; Simulate therefore
// asks again each step. A null target fails the cast and gives false.
bool MissileCanLock(const Object* target, const AmmoType& ammo) {
  const EntityAI* ai = dynamic_cast<const EntityAI*>(target);
  if (!ai) return false;
  const EntityAIType* type = ai->GetAIType();
  if (!type) return false;
  return (ammo.irLock && type->irTarget) || (ammo.laserLock && type->laserTarget) || (ammo.nvLock && type->nvTarget) ||
         (ammo.artilleryLock && type->artilleryTarget) || (ammo.airLock && ai->IsAirborne());
}

float IntegerPower(float base, int count) {
  // By squaring: a count from another machine may be any 32-bit value (even the most negative).
  float result = 1.0f;
  // For base 2 and count -3 the loop sees n = 3, then 1: result becomes 2, then 2 x 4 = 8, and the
  // return gives 1/8. Count 0 skips the loop and gives 1 for any base.
  float square = base;
  for (int64_t n = count < 0 ? -int64_t(count) : int64_t(count); n > 0; n >>= 1) {
    if (n & 1) result *= square;
    square *= square;
  }
  return count < 0 ? 1.0f / result : result;
}

Missile::Missile(AmmoType* type, LODShape* shape, Object* target)
    : Shot(type, shape),
      initTime_(type ? type->initTime : 0.0f),
      thrustTime_(type ? type->thrustTime : 0.0f),
      thrust_(type ? type->thrust : 0.0f),
      target_(target) {
  // Runs in the body because the effects are given thrustTime_, which is declared after effects_
  // and so is initialized later than it.
  if (type) {
    effects_.Init(type->effectsMissile, this, EffectVariables(0, EffectNaNMarker()), 1.0f, 0.03f, 0.5f, 0.015f,
                  thrustTime_);
  }
  // The missile starts without a lock when its control range is under 1 m, or when it has neither
  // a target nor manual control. A manually controlled one keeps the lock without a target,
  // waiting for SetFixedTarget.
  if (!type || type->maxControlRange < 1.0f || (!target && !type->manualControl)) lock_ = MissileLost;
}

void Missile::OnCounterMeasure(Shot* counterMeasure, int count) {
  const AmmoType* type = GetAmmoType();
  // With an immunity of 0.9 and a count of 2 the lock holds for draws below 0.81. LoseLock also
  // clears the target, which rules out the later detonation beside a passed target.
  const float p = IntegerPower(type ? type->cmImmunity : 0.0f, count);
  if (GShotWorld().Random().RandomValue() >= p) LoseLock();
}

void Missile::Simulate(float deltaT, int precision) {
  if (detonated_ || IsDeleted()) return;
  const AmmoType* type = GetAmmoType();
  if (!type) return;
  const float invMass = GetInvMass();
  const float m = invMass > 0.0f ? 1.0f / invMass : 0.0f;
  const Vector3 p = Position();
  const Vector3 v = Speed();
  const Matrix3 orientation = Orientation();
  const Vector3 ms = CurrentState().DirectionWorldToModel(v);
  const float vx = ms.x, vy = ms.y, vz = ms.z;
  Vector3 force, torque, friction;

  // 1. Air friction: strong across the axis, weak along it.
  const Vector3 f(10.0f * (vx + vx * std::fabs(vx)) + 0.0005f * vx * vx * vx,
                  10.0f * (vy + vy * std::fabs(vy)) + 0.0005f * vy * vy * vy,
                  2.0f * vz + 0.01f * vz * std::fabs(vz) + 0.00001f * vz * vz * vz);
  // At 10 m/s the sideways term is 10 x (10 + 100) + 0.5 = 1100.5, against 20 + 1 + 0.01 = 21.01
  // along the axis, so sideslip meets about fifty times the friction of forward flight.
  friction += f * (m * 0.1f * type->sideAirFriction);

  // 2. A type that never thrusts turns into its flight path and feels side drag.
  const bool unpowered = type->thrustTime <= 0.0f;
  // The torque reads the friction while it is still in model space, so this has to come before the
  // rotation into world space further down.
  if (unpowered) {
    torque += Vector3(-0.03f * friction.y, 0.03f * friction.x, 0.0f);
    force += Vector3(-0.005f * vx - 0.00033f * vx * std::fabs(vx), -0.005f * vy - 0.00033f * vy * std::fabs(vy), 0.0f) * m;
  }

  // 3. Engine.
  switch (engine_) {
    case MissileInit:
      initTime_ -= deltaT;
      // The motor gives no force in the step that ends the delay; thrust begins with the following
      // one. Without any thrust time the missile goes straight to coasting.
      if (initTime_ < 0.0f) engine_ = thrustTime_ > 0.0f ? MissileThrust : MissileFly;
      break;
    case MissileThrust:
      thrustTime_ -= deltaT;
      if (thrustTime_ < 0.0f) {
        engine_ = MissileFly;
      } else {
        // The thrust fades linearly over the last quarter of the burn.
        force.z += thrust_ * std::min(1.0f, 4.0f * thrustTime_ / type->thrustTime) * m;
      }
      effects_.Simulate(deltaT, precision);
      break;
    case MissileFly:
      break;
  }

  // 4. Lock and guidance.
  bool detonate = false;
  Object* target = target_.GetLink();
  // Only the lock goes here; the target link stays, because the proximity check below still needs
  // it.
  if (lock_ == MissileLocked && target && !MissileCanLock(target, *type)) lock_ = MissileLost;
  if (lock_ == MissileLocked && (target || hasFixedTarget_)) {
    Vector3 aim;
    float k;
    if (!target) {
      aim = fixedTarget_ - p;
      k = 0.3f;
    } else {
      const EntityAI* ai = dynamic_cast<const EntityAI*>(target);
      const Vector3 at = ai ? ai->AimingPosition() : target->Position();
      // Below its maximum speed the missile is expected to gain speed on the way: at 100 m/s with
      // a maximum of 400 the estimate is 0.3 x 400 + 0.7 x 100 = 190 m/s. A target 950 m away is
      // then 5 s off, and with a trackLead of 1 its movement over those 5 s is added to the aim.
      const float approach = std::max(vz, 0.3f * type->maxSpeed + 0.7f * vz);
      const float t = approach > 0.0f ? (at - p).Size() / approach : 0.0f;
      const Entity* moving = dynamic_cast<const Entity*>(target);
      const Vector3 targetSpeed = moving ? moving->Speed() : Vector3();
      aim = at + targetSpeed * (type->trackLead * t) - p;
      k = std::min(t, 0.3f);
    }
    // Steering compares the aim with where the velocity will point k seconds ahead, not with the
    // present velocity. Near the target k shrinks with the remaining time.
    const Vector3 w = CurrentState().DirectionWorldToModel(v + CurrentState().Acceleration() * k);
    const Vector3 a = MissileUnit(CurrentState().DirectionWorldToModel(aim));
    // The reference heading mixes flight direction and nose direction. A maneuvrability of 3 gives
    // c = 0.9, nine parts velocity to one part axis; low values stop at an even mix.
    const float c = std::clamp(0.3f * type->maneuvrability, 0.5f, 0.95f);
    const Vector3 h = MissileUnit(MissileUnit(w) * c + Vector3(0.0f, 0.0f, 1.0f - c));
    float ex = 0.0f, ey = 0.0f;
    if (vz >= kMinSteerSpeed) {
      ex = (a.x - h.x) * 20.0f * type->trackOversteer;
      ey = (a.y - h.y) * 20.0f * type->trackOversteer;
    }
    bool controlled = true;
    if (type->manualControl) {
      const EntityAI* parent = dynamic_cast<const EntityAI*>(GetParent());
      controlled = parent && !parent->GetIsDead() && !parent->IsUpsideDown() &&
                   (parent->Position() - p).SquareSize() < type->maxControlRange * type->maxControlRange;
    } else if (target) {
      const Vector3 tm = CurrentState().DirectionWorldToModel(target->Position() - p);
      // The target must lie ahead, within 1.5 times its forward distance to each side, about 56
      // degrees: at 100 m ahead, up to 150 m aside.
      controlled = tm.z >= 0.0f && std::fabs(tm.x) <= 1.5f * tm.z && std::fabs(tm.y) <= 1.5f * tm.z;
    }
    if (!controlled) {
      // Clearing the angular momentum stops the turn already under way, so the missile does not go
      // on spinning from its last correction.
      SetAngularMomentum(Vector3());
      ex = ey = 0.0f;
      lock_ = MissileLost;
    }
    // Until the limit is reached s cancels out and the side force is 3 x m x error at any speed.
    // The limit itself grows with speed: at 100 m/s s is 2, so a maneuvrability of 10 allows 2 x
    // 2.5 = 5 m/s2.
    const float s = std::clamp(0.02f * vz, 0.1f, 3.0f);
    const float limit = type->maneuvrability * 0.25f;
    const float gx = std::clamp(3.0f / s * ex, -limit, limit);
    const float gy = std::clamp(3.0f / s * ey, -limit, limit);
    const Vector3 side(s * m * gx, s * m * gy, 0.0f);
    const float d = 0.04f * type->maneuvrability;
    torque += Vector3(-d * side.y, d * side.x, 0.0f);
    // A powered missile only turns its axis and lets thrust and friction bend the path; one
    // without a motor needs the side force directly.
    if (unpowered) force += side;
  }
  // A lock lost just above already counts, so a guided missile that flies past its target can
  // explode in that same step.
  if (lock_ == MissileLost && target && !unpowered && type->maxControlRange > 0.0f) {
    const Vector3 tm = CurrentState().DirectionWorldToModel(target->Position() - p);
    if (tm.z < 0.0f && tm.SquareSize() < kProximity2) detonate = true;
  }

  // 5. Forces in world space, gravity, and the state at the end of the step.
  force = orientation * force;
  torque = orientation * torque;
  friction = orientation * friction;
  const Vector3 torqueFriction = AngularMomentum() * 5.0f;
  // Gravity acts along the world's vertical and is therefore added after the rotation.
  force.y += m * -kMissileGravity;
  const Ref<EntityVisualState> next = PredictVisualState(*this, deltaT);

  // 6. Collision and detonation, on the machine that simulates the missile only.
  Vector3 point = p;
  Vector3 normal;
  const Vector3 to = next->Position();
  if (deltaT > 0.0f && to != p && IsLocal()) {
    const ShotWorld& world = GShotWorld();
    const Vector3 step = to - p;
    const float len = step.Size();
    const Vector3 dir = step * (1.0f / len);
    const float groundT = world.GroundDistance(p, dir, len);
    AutoArray<CollisionInfo> records;
    world.ObjectsAlongSegment(records, RenderVisualStateAge(), p, to, this, GetParent());
    int chosen = -1;
    for (int i = 0; i < records.Size(); i++) {
      const CollisionInfo& rec = records[i];
      // rec.t is a fraction of the step, so it is scaled by the length before being compared with
      // the ground distance: 0.5 of an 8 m step is 4 m. Objects at or behind the ground contact do
      // not count.
      if (!rec.object || rec.t * len >= groundT) continue;
      // What the missile's caliber pierces does not stop it.
      if (CanPenetrateResistance(rec.Resistance(), type->caliber)) continue;
      if (chosen < 0 || rec.t < records[chosen].t) chosen = i;
    }
    if (chosen >= 0) {
      const CollisionInfo rec = records[chosen];
      RaiseDirectHitPart(rec, MissileUnit(rec.normal));
      Detonate(&rec, rec.position, MissileUnit(rec.normal));
      return;
    }
    if (len > groundT) {
      detonate = true;
      point = p + dir * groundT;
      normal = world.GroundNormal(point);
    }
  }
  // The lifetime runs down on every machine that simulates the missile, but only the local one may
  // explode it. Without a ground contact the explosion point is the start of the step and the
  // normal is zero.
  timeToLive_ -= deltaT;
  if (IsLocal() && (timeToLive_ < 0.0f || detonate)) {
    Detonate(nullptr, point, normal);
    return;
  }
  SetTransform(next->Transform());
  if (type->artilleryLock && v.SquareSize() > 0.0f) {
    const Vector3 direction = v.Normalized();
    SetDirectionAndUp(direction, direction.CrossProduct(Orientation().Aside()));
  }
  // ApplyForces integrates from the speed held at the start of the step, so that speed is set
  // first.
  SetSpeed(v);
  ApplyForces(deltaT, force, torque, friction, torqueFriction, 0.0f, false);
}

// Needs an ammunition type, which Simulate has checked before either call. The HitInfo points at
// the local HitAmmo, so it must not outlive this call. Setting detonated_ makes further Simulate
// calls return at once.
void Missile::Detonate(const CollisionInfo* record, const Vector3& point, const Vector3& normal) {
  const AmmoType* type = GetAmmoType();
  HitAmmo ammo;
  FillHitAmmo(ammo, *type);
  const HitInfo info(&ammo, point, Speed(), normal, Vector3());
  Object* hitEntity = record ? record->HitEntity() : nullptr;
  Object* hitObject = record ? record->object.GetRef() : nullptr;
  GShotWorld().ExplosionDamage(GetParent(), this, hitEntity, info, hitObject, record ? record->component : -1, 1.0f,
                               0.3f);
  detonated_ = true;
  SetDead(true);
  SetDelete();
}

void Missile::Sound(bool isCameraObject, float deltaT) {
  const AmmoType* type = GetAmmoType();
  if (engine_ == MissileThrust && type) {
    const SoundPars& pars = type->soundEngine;
    // The wave is opened once and then updated on each call; while opening yields none, the next
    // call tries again.
    if (!engineSound_ && !pars.name.IsEmpty()) {
      engineSound_ =
          GetSoundScene().OpenAndPlay(pars.name.CStr(), Position(), Speed(), pars.vol, pars.freq, pars.distance);
    }
    if (engineSound_) {
      float obstruction = 1.0f, occlusion = 1.0f;
      GArmedViewServices().SoundObstruction(this, false, obstruction, occlusion);
      engineSound_->SetObstruction(obstruction, occlusion);
      // A thrust of 800 m/s2 plays at the configured volume.
      engineSound_->SetVolume(pars.vol * thrust_ * 0.00125f);
      engineSound_->SetFrequency(pars.freq);
      engineSound_->SetPosition(Position(), Speed());
    }
  } else {
    StopEngineSound();
  }
  // The flight sound, as for every shot.
  Shot::Sound(isCameraObject, deltaT);
}

void Missile::StopEngineSound() {
  if (!engineSound_) return;
  engineSound_->Stop();
  engineSound_ = nullptr;
}

void Missile::UnloadSounds() {
  StopEngineSound();
  Shot::UnloadSounds();
}

LSError Missile::Serialize(ParamArchive& ar) {
  if (LSError e = Shot::Serialize(ar)) return e;
  Object* target = target_.GetLink();
  if (LSError e = ar.SerializeLink("Target", target, 1)) return e;
  // A link can be resolved only in the second loading pass, once the objects exist, so target_ is
  // left alone before that.
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassSecond) target_ = target;
  if (LSError e = ar.Serialize("thrust", thrust_, 1)) return e;
  if (LSError e = ar.SerializeEnum("engine", engine_, 1, kEngineNames)) return e;
  if (LSError e = ar.SerializeEnum("lock", lock_, 1, kLockNames)) return e;
  return ar.Serialize("effects", effects_, 1);
}
