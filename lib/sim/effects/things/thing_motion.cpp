/*
 * Carries out the motion steps that free objects share and plays their pending crash sounds.
 * PredictThingState works on a clone, so the entity stays untouched until MoveThing hands it a
 * transform.
 */
#include "sim/effects/things/thing_motion.hpp"

#include <cmath>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity.hpp"
#include "sim/effects/things/thing_type.hpp"

Ref<EntityVisualState> PredictThingState(const Entity& entity, float dt) {
  const EntityVisualState& current = entity.CurrentState();
  Ref<EntityVisualState> state(static_cast<EntityVisualState*>(current.Clone()));
  Matrix4P t = current.Transform();
  t.SetPosition(t.Position() + current.Speed() * dt);
  const Vector3& w = entity.AngularVelocity();
  const float angle = w.Size() * dt;
  // Without spin there is no axis to turn about, so the orientation is kept as it is.
  if (angle > 0.0f) {
    Matrix3 turn;
    turn.SetRotationAxis(w, angle);
    Matrix3 o = turn * t.Orientation();
    // Turning step by step lets the axes drift apart: they are made orthonormal again.
    o.SetDirectionAndUp(o.Direction(), o.Up());
    t.SetOrientation(o);
  }
  state->SetTransform(t);
  state->SetSpeed(current.Speed());
  return state;
}

Vector3 LimitOpposingAcceleration(const Vector3& accel, const Vector3& speed, float dt) {
  Vector3 a = accel;
  if (dt <= 0.0f) return a;
  for (int i = 0; i < 3; i++) {
    // With speed 2, acceleration -30 and dt 0.1 the change of -3 would reverse the motion, so -20
    // is used and the axis just stops.
    if (a[i] * speed[i] < 0.0f && std::fabs(a[i] * dt) > std::fabs(speed[i])) a[i] = -speed[i] / dt;
  }
  return a;
}

void MoveThing(Entity& entity, const Matrix4P& transform, bool useSetTransform) {
  entity.SetTransform(transform);
  if (!useSetTransform) GDamageServices().OnObjectMoved(entity);
}

void ThingCrashSound::Play(const ThingType* type, const Vector3& position, const Vector3& speed) {
  if (kind == 0) return;
  const int pending = kind;
  kind = 0;
  // A sound that comes too soon is dropped, not postponed, because its kind is already cleared.
  // The time is then noted even if the type has no sound for the kind.
  if (now - lastTime <= kMinInterval) return;
  lastTime = now;
  const SoundPars* pars = type ? type->CrashSound(pending) : nullptr;
  if (!pars) return;
  GetSoundScene().OpenAndPlayOnce(pars->name.CStr(), position, speed, pars->vol * volume, pars->freq, pars->distance);
}
