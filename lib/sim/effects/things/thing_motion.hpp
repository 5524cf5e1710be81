#pragma once

// What the two free-object classes (Thing, ThingEffectLight) share: the state predicted one
// step ahead, the limit that keeps drag from reversing a motion, the move that keeps the
// landscape's grid in step, and the pending crash sound played at most every 3 s.
//
// Main thread only.

#include "core/containers/ref_count.hpp"
#include "core/math/time_values.hpp"
#include "core/math/vector3.hpp"
#include "entity/visual_state.hpp"

class Entity;
class Object;
class ThingType;

// Gravity, m/s².
inline constexpr float kThingGravity = 9.8066f;

// 1, -1 or 0 by the sign of v (the constant term of the air drag).
inline float ThingSign(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }

// A copy of the entity's current state moved on by dt: position along the speed, orientation
// turned by the angular velocity.
Ref<EntityVisualState> PredictThingState(const Entity& entity, float dt);

// Per axis: an acceleration that opposes the speed is limited so that within dt it at most
// stops that axis (a = -v / dt).
Vector3 LimitOpposingAcceleration(const Vector3& accel, const Vector3& speed, float dt);

// The object takes the transform: with useSetTransform only the state changes, otherwise the
// landscape also files the object in the cell of its new position.
void MoveThing(Entity& entity, const Matrix4P& transform, bool useSetTransform);

// A crash sound waiting to be played, and when the last one was.
struct ThingCrashSound {
  static constexpr float kMinInterval = 3.0f;
  int kind = 0;         // ThingType::kCrash...
  float volume = 0.0f;  // factor of the sound's own volume
  Time lastTime{Time::kMin};
  // Plays the pending sound of the type at the position when the last one is more than 3 s
  // ago (a kind without a sound plays nothing); the pending kind is cleared in any case.
  void Play(const ThingType* type, const Vector3& position, const Vector3& speed);
};
