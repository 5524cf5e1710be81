#pragma once

// Particle sources: a steady emission of particles from a fixed point, from the source entity or
// from an attached object, with random variation of every parameter and an optional emission
// circle. The emission is a plain record (CParticleSourceBase) that the source entity and the
// particle entries of effect sets embed.
//
// Random variation draws from GRandGen (core/math/random_generator.hpp) in a fixed order.
//
// Main thread only.

#include "sim/effects/particles/particles.hpp"

class ParamArchive;

// Half-ranges of the variation of each emitted parameter.
struct ParticleRandom {
  float lifeTimeVar = 0.0f;
  Vector3 positionVar;
  Vector3 moveVelocityVar;
  float rotationVelocityVar = 0.0f;
  float angleVar = 0.0f;
  // Size and colour vary by a factor e^((2r - 1) var), not by an offset.
  float sizeVar = 0.0f;
  Color colorVar{0.0f, 0.0f, 0.0f, 0.0f};
  float randomDirectionPeriodVar = 0.0f;
  float randomDirectionIntensityVar = 0.0f;
};

class CParticleSourceBase {
public:
  // Most particles one step emits; the backlog beyond is dropped.
  static constexpr int kMaxPerStep = 1000;

  // One emission step for dt seconds; emitter is the object the type's position is relative to
  // (null: world positions).
  void Emit(Object* emitter, float deltaT);
  // The attached object's position for an attached type, else the emitter's; with no emitter
  // "No source?" is reported and the zero vector returned.
  Vector3 GetEmitterPosition(const Object* emitter) const;
  // A point of the type's frame: through the attached object's transform for an attached type,
  // else the emitter's; the point itself with no emitter.
  Vector3 ToWorld(const Object* emitter, const Vector3& point) const;
  LSError Serialize(ParamArchive& ar);

  // The distance scale of a point: 1 near the camera up to 3 far away.
  static float DistanceScale(const Vector3& position);

  ParticleParams params;
  ParticleRandom random;
  // Seconds between emissions (0 or less: silent).
  float interval = 0.0f;
  float nextTime = 0.0f;
  float circleRadius = 0.0f;
  Vector3 circleVelocity;
  Vector3 lastPosition;
  bool started = false;

private:
  void EmitOne(Object* emitter, float scale, const Vector3& previous, float fraction);
};

// The world entity of a particle source (simulation "particlesource").
class CParticleSource : public Entity, public CParticleSourceBase {
  SIM_CLASS_TOKEN(CParticleSource, Entity)
  explicit CParticleSource(EntityType* type) : Entity(type) {}
  int GetClassSize() const override { return static_cast<int>(sizeof(CParticleSource)); }
  void Simulate(float deltaT, int precision) override;
  LSError Serialize(ParamArchive& ar) override;
};
