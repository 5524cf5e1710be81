#pragma once

// Thing: a small free physics object of the world (a barrel, a box, debris, a spent case). It
// falls under gravity and air drag, bounces off and rolls on the ground through the contact
// finder, comes to rest when it lies still, wakes on an impulse, sinks slowly into the ground
// when its type says so and is removed once it has sunk away (or once its state is no longer a
// number).
//
// The step splits its time into sub-steps of 0.05 s. Main thread only.

#include "core/math/time_values.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/effects/things/thing_motion.hpp"

class ThingType;

class Thing : public EntityAI {
  SIM_CLASS_TOKEN(Thing, EntityAI)
  // Simulated every 1/15 s from a random start, drawn with 1/15 s of interpolation; it starts
  // at rest on the ground with its type's sink depth and destruction kind.
  explicit Thing(EntityType* type);
  int GetClassSize() const override { return static_cast<int>(sizeof(Thing)); }

  const ThingType* GetThingType() const;

  void Simulate(float deltaT, int precision) override;
  void Sound(bool isCameraObject, float deltaT) override;
  // The drag of the air against a model-space speed (per model axis, in newtons).
  Vector3 GetAirFriction(const Vector3& modelSpeed) const;

  static constexpr float kSubStep = 0.05f;
  // Contacts this far apart from the body push it back at once; the part above this is a crash.
  static constexpr float kCrashCorrection = 0.3f;
  // The approach speed along a correction is limited to this (m/s).
  static constexpr float kMaxApproach = 0.5f;
  // A body slower than these (squared m/s, squared rad/s) may come to rest.
  static constexpr float kRestSpeed2 = 0.25f;
  static constexpr float kRestSpin2 = 0.25f;
  // What wakes a resting body: an impulse above 0.001 m, a speed or spin above these.
  static constexpr float kWakeImpulsePerMass = 0.001f;
  static constexpr float kWakeSpeed2 = 0.01f;
  static constexpr float kWakeSpin2 = 0.01f;
  // Clamps after a sub-step: speed at most 100 m/s, angular momentum cut to 900 above 1000.
  static constexpr float kMaxSpeed = 100.0f;
  static constexpr float kMaxMomentum2 = 1000000.0f;
  static constexpr float kClampedMomentum = 900.0f;

  float GetSinkDepth() const { return sinkDepth_; }
  void SetSinkDepth(float depth) { sinkDepth_ = depth; }
  bool IsTippedOver() const { return tippedOver_; }
  bool GetDead() const { return dead_; }
  bool GetUseSetTransform() const { return useSetTransform_; }
  void SetUseSetTransform(bool on) { useSetTransform_ = on; }
  const ThingCrashSound& GetCrashSound() const { return crash_; }

private:
  void SimulateSubStep(float s);

  ThingCrashSound crash_;
  float sinkDepth_ = 0.0f;
  bool useSetTransform_ = false;
  bool tippedOver_ = false;
  bool dead_ = false;
};
