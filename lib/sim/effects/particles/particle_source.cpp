/*
 * Turns a particle type and its random half-ranges into CParticle objects handed to the damage
 * services, and saves and loads that setup. Emit works out how many particles a step owes from
 * nextTime, the interval and the distance scale, and EmitOne then builds each one with its own
 * random draws. Between steps nextTime carries the time to the next emission, while started and
 * lastPosition let a moving source lay its particles along its path. The source entity only adds a
 * view test and its own saved state around this.
 */
#include "sim/effects/particles/particle_source.hpp"

#include <algorithm>
#include <cmath>

#include "config/archive/param_archive.hpp"
#include "config/archive/param_archive_forms.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "entity/archive/object_link.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity_services.hpp"

namespace {

constexpr float kSourceTwoPi = 6.28318530717958647692f;

float SourceRandom() { return GRandGen.RandomValue(); }
// An even spread about the value: 5 with a half-range of 2 gives 3 to 7. A draw is taken even for
// a half-range of 0, so setting one to 0 does not shift the random sequence.
float SourceVary(float value, float var) { return value + (2.0f * SourceRandom() - 1.0f) * var; }
// The factor is above 0 and 1 for a half-range of 0; 0.7 gives about 0.5 to 2, halving as readily
// as doubling.
float SourceFactor(float var) { return std::exp((2.0f * SourceRandom() - 1.0f) * var); }

LSError SerializeSourceVector(ParamArchive& ar, const char* name, Vector3& value) { return ar.SerializeVector3(name, value, 1); }

// A colour that loads as all 0 when the archive lacks it.
LSError SerializeColorDefZero(ParamArchive& ar, const char* name, Color& value) {
  if (ar.IsSaving()) return ar.SerializeVector4(name, value, 1);
  // Read into a local, so that an error leaves the caller's colour as it was.
  Color loaded(0.0f, 0.0f, 0.0f, 0.0f);
  const LSError e = ar.SerializeVector4(name, loaded, 1);
  if (e == LSNoEntry) {
    // A missing key is no error, and only the first loading pass may set the colour.
    if ((ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst)) value = Color(0.0f, 0.0f, 0.0f, 0.0f);
    return LSOK;
  }
  if (e == LSOK && (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst)) value = loaded;
  return e;
}

}  // namespace

float CParticleSourceBase::DistanceScale(const Vector3& position) {
  // Raw scales up to about 3.3 give 1, a raw 5 gives 1.5, and 10 or more gives 3.
  return std::clamp(GEntityServices().EffectDistanceScale(position) * 0.3f, 1.0f, 3.0f);
}

Vector3 CParticleSourceBase::GetEmitterPosition(const Object* emitter) const {
  const CParticleType* type = params.type.GetRef();
  if (type && type->attached) {
    if (const Object* object = type->object.GetLink()) return object->Position();
  }
  if (!emitter) {
    LogMessage("No source?");
    return Vector3(0.0f, 0.0f, 0.0f);
  }
  return emitter->Position();
}

Vector3 CParticleSourceBase::ToWorld(const Object* emitter, const Vector3& point) const {
  const CParticleType* type = params.type.GetRef();
  if (type && type->attached) {
    if (const Object* object = type->object.GetLink()) return object->Transform() * point;
  }
  // Unlike GetEmitterPosition, a missing emitter is a normal case here and is not reported.
  return emitter ? emitter->Transform() * point : point;
}

void CParticleSourceBase::Emit(Object* emitter, float deltaT) {
  CParticleType* type = params.type.GetRef();
  if (interval <= 0.0f || !type) return;
  // Without this, a type whose attached object is gone would fall back to the emitter's frame.
  if (type->attached && !type->object.GetLink()) return;
  // Loaded on first need. After a failed load the shape stays null and the load is tried again on
  // the next step that gets here.
  if (!params.shape) LoadParticleShape(params.shapeName, type->kind == ParticleBillboard, params.shape);
  const Vector3 p = GetEmitterPosition(emitter);
  // Leaving before the timer moves means that time spent out of view builds up no backlog.
  if (!GEntityServices().IsWithinCameraView(p)) return;
  const float d = DistanceScale(p);

  nextTime -= deltaT;
  int count = 0;
  while (nextTime <= 0.0f && count < kMaxPerStep) {
    // Spacing grows with the square of the scale while the particle's size grows with the scale
    // itself, so the area covered per second stays about the same. With an interval of 0.1, a
    // scale of 2 and nextTime at 0.1, a step of 1 second runs -0.9, -0.5, -0.1, 0.3: three
    // particles.
    nextTime += d * d * interval;
    count++;
  }
  // Still due here only when the cap ended the loop; the next step then starts at 0 and emits at
  // once.
  if (nextTime <= 0.0f) nextTime = 0.0f;

  const Vector3 current = ToWorld(emitter, type->position);
  if (params.shape) {
    // Before the first emission there is no earlier point to spread from, so the whole batch
    // starts at the current one.
    if (!started) {
      for (int i = 0; i < count; i++) EmitOne(emitter, d, current, 1.0f);
      if (count > 0) started = true;
    } else {
      for (int i = 1; i <= count; i++) {
        // Four particles sit at 0.25, 0.5, 0.75 and 1 of the way from the last step's point to the
        // current one, which keeps a fast source from leaving clumps.
        EmitOne(emitter, d, lastPosition, static_cast<float>(i) / static_cast<float>(count));
      }
    }
  }
  // Updated even when nothing was emitted, so a later batch covers the latest step's movement
  // alone.
  lastPosition = current;
}

void CParticleSourceBase::EmitOne(Object* emitter, float scale, const Vector3& previous, float fraction) {
  const CParticleType& type = *params.type;
  ParticleInit init;
  // The draws from here on are separate statements because their order fixes the random sequence;
  // reordering them changes every later particle. A lifetime varied to 0 or below ends the
  // particle on its first step.
  init.lifeTime = SourceVary(type.lifeTime, random.lifeTimeVar);
  init.moveVelocity.x = SourceVary(type.moveVelocity.x, random.moveVelocityVar.x);
  init.moveVelocity.y = SourceVary(type.moveVelocity.y, random.moveVelocityVar.y);
  init.moveVelocity.z = SourceVary(type.moveVelocity.z, random.moveVelocityVar.z);
  init.rotationVelocity = SourceVary(type.rotationVelocity, random.rotationVelocityVar);
  init.randomDirectionPeriod = SourceVary(type.randomDirectionPeriod, random.randomDirectionPeriodVar);
  init.randomDirectionIntensity = SourceVary(type.randomDirectionIntensity, random.randomDirectionIntensityVar);
  init.angle = SourceVary(type.angle, random.angleVar);
  init.sizeFactor = SourceFactor(random.sizeVar);
  init.colorFactor.r = SourceFactor(random.colorVar.r);
  init.colorFactor.g = SourceFactor(random.colorVar.g);
  init.colorFactor.b = SourceFactor(random.colorVar.b);
  init.colorFactor.a = SourceFactor(random.colorVar.a);
  // Only the position goes through the frame's transform; the type's velocity and the position's
  // variation act along world axes.
  Vector3 position = previous * (1.0f - fraction) + ToWorld(emitter, type.position) * fraction;
  position.x = SourceVary(position.x, random.positionVar.x);
  position.y = SourceVary(position.y, random.positionVar.y);
  position.z = SourceVary(position.z, random.positionVar.z);
  if (circleRadius > 0.0f) {
    const float a = SourceRandom() * kSourceTwoPi;
    position.x += circleRadius * std::sin(a);
    position.z += circleRadius * std::cos(a);
    float dX = 0.0f, dZ = 0.0f;
    const float h = GDamageServices().SurfaceY(position.x, position.z, &dX, &dZ);
    // Points that fall below the ground are raised to it even when onSurface is off.
    if (params.onSurface || h > position.y) position.y = h;
    Matrix3 frame;
    // The up axis is the ground's normal and the direction points out from the circle's centre. On
    // flat ground with a at a quarter turn, a circleVelocity of (0, 0, 2) adds (2, 0, 0).
    frame.SetUpAndDirection(Vector3(-dX, 1.0f, -dZ), Vector3(std::sin(a), 0.0f, std::cos(a)));
    init.moveVelocity += frame * circleVelocity;
  }
  init.position = position;
  // At 10000 units a second or more the particle is dropped, with its draws and its place in the
  // count already spent.
  if (init.moveVelocity.SquareSize() >= 1e8f) return;
  GDamageServices().AddVisualEffect(new CParticle(params, init, scale));
}

LSError CParticleSourceBase::Serialize(ParamArchive& ar) {
  if (LSError e = ar.Serialize("interval", interval, 1)) return e;
  if (LSError e = ar.Serialize("nextTime", nextTime, 1)) return e;
  if (LSError e = ar.Serialize("circleRadius", circleRadius, 1)) return e;
  if (LSError e = SerializeSourceVector(ar, "circleVelocity", circleVelocity)) return e;
  // Starts from the present state, so a later loading pass that leaves the flag alone still visits
  // the fields of the type made in the first.
  bool hasType = params.type.NotNull();
  if (LSError e = ar.Serialize("hasType", hasType, 1)) return e;
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) {
    if (hasType) {
      // Made in the first pass only, since another new type would throw away the fields already
      // read.
      params.type = new CParticleType();
    } else {
      params.type.Free();
    }
  }
  if (hasType && params.type) {
    CParticleType& t = *params.type;
    if (LSError e = ar.SerializeEnum("particleType", t.kind, 1, ParticleKindNames())) return e;
    if (LSError e = ar.Serialize("timerPeriod", t.timerPeriod, 1)) return e;
    if (LSError e = ar.Serialize("lifeTime", t.lifeTime, 1)) return e;
    if (LSError e = SerializeSourceVector(ar, "position", t.position)) return e;
    if (LSError e = SerializeSourceVector(ar, "moveVelocity", t.moveVelocity)) return e;
    if (LSError e = ar.Serialize("rotationVelocity", t.rotationVelocity, 1)) return e;
    if (LSError e = ar.Serialize("weight", t.weight, 1)) return e;
    if (LSError e = ar.Serialize("volume", t.volume, 1)) return e;
    if (LSError e = ar.Serialize("rubbing", t.rubbing, 1)) return e;
    if (LSError e = ar.Serialize("angle", t.angle, 1)) return e;
    if (LSError e = ar.SerializeFloatList("size", t.size, 1)) return e;
    if (LSError e = ar.SerializeColorList("color", t.color, 1)) return e;
    if (LSError e = ar.SerializeFloatList("animationSpeed", t.animationSpeed, 1)) return e;
    if (LSError e = ar.Serialize("randomDirectionPeriod", t.randomDirectionPeriod, 1)) return e;
    if (LSError e = ar.Serialize("randomDirectionIntensity", t.randomDirectionIntensity, 1)) return e;
    if (LSError e = ar.Serialize("onTimerScript", t.onTimerScript, 1)) return e;
    if (LSError e = ar.Serialize("beforeDestroyScript", t.beforeDestroyScript, 1)) return e;
    if (LSError e = ar.Serialize("isObject", t.attached, 1)) return e;
    if (LSError e = ar.SerializeObjectLink("object", t.object, 1)) return e;
  }
  if (LSError e = ar.Serialize("particleShape", params.shapeName, 1)) return e;
  // Archives without these four keys load them as 1, 0, 1 and true.
  if (LSError e = ar.SerializeIntDef("particleFSNtieth", params.ntieth, 1, 1)) return e;
  if (LSError e = ar.SerializeIntDef("particleFSIndex", params.index, 1, 0)) return e;
  if (LSError e = ar.SerializeIntDef("particleFSFrameCount", params.frameCount, 1, 1)) return e;
  if (LSError e = ar.SerializeBoolDef("particleFSLoop", params.loop, 1, true)) return e;
  if (LSError e = ar.Serialize("animationName", params.animationName, 1)) return e;
  if (LSError e = ar.Serialize("lifeTimeVar", random.lifeTimeVar, 1)) return e;
  if (LSError e = SerializeSourceVector(ar, "positionVar", random.positionVar)) return e;
  if (LSError e = SerializeSourceVector(ar, "moveVelocityVar", random.moveVelocityVar)) return e;
  if (LSError e = ar.Serialize("rotationVelocityVar", random.rotationVelocityVar, 1)) return e;
  if (LSError e = ar.SerializeFloatDef("angleVar", random.angleVar, 1, 0.0f)) return e;
  // The size and colour variations keep the key names earlier saves used.
  if (LSError e = ar.SerializeFloatDef("sizeCoef", random.sizeVar, 1, 0.0f)) return e;
  if (LSError e = SerializeColorDefZero(ar, "colorCoef", random.colorVar)) return e;
  if (LSError e = ar.Serialize("randomDirectionPeriodVar", random.randomDirectionPeriodVar, 1)) return e;
  if (LSError e = ar.Serialize("randomDirectionIntensityVar", random.randomDirectionIntensityVar, 1)) return e;
  // The model is loaded again by the next emission.
  if (ar.IsLoading()) params.shape.Free();
  return LSOK;
}

void CParticleSource::Simulate(float deltaT, int precision) {
  // Tests the entity's own position; Emit tests again because an attached type emits from another
  // object, so both must be in view.
  if (!GEntityServices().IsWithinCameraView(Position())) return;
  Emit(this, deltaT);
}

LSError CParticleSource::Serialize(ParamArchive& ar) {
  if (LSError e = Entity::Serialize(ar)) return e;
  return CParticleSourceBase::Serialize(ar);
}
