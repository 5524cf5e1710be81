/*
 * Steps short-lived effect entities: puffs, splashes, craters and explosions. Smoke holds the
 * shared state, an animation phase and countdown timers for fade-in, full strength and fade-out;
 * StepStrength turns them into the alpha of the object's constant colour and deletes the entity at
 * the end. Slop and Cloudlet add growth or movement and then run that same step, while Crater also
 * drives an EffectsSource beside it. CraterOnVehicle takes its placement from the vehicle it is
 * attached to. Explosion has no fade of its own and lasts as long as its effect set plays.
 */
#include "sim/effects/particles/smoke.hpp"

#include <algorithm>
#include <cmath>

#include "config/archive/param_archive.hpp"
#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "entity/archive/object_link.hpp"
#include "model/animation/animation_section.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"

namespace {

// Simulation period of smoke-like entities.
constexpr float kSmokeStep = 0.2f;
// Cloudlets' special flags; among them the object's constant colour (0x200000), which carries a
// cloudlet's colour and fade into its sprite.
constexpr uint32_t kCloudletFlags = 0x2A0100;

// Signed friction: a component with the sign of its friction moves towards 0 without passing it.
float SmokeFriction(float value, float friction) {
  // A friction whose sign differs from the value's leaves the value alone. With friction 0.2, 3
  // becomes 2.8, 0.1 stops at 0 and -3 stays -3.
  if ((value > 0.0f && friction > 0.0f) || (value < 0.0f && friction < 0.0f)) {
    return std::fabs(value) > std::fabs(friction) ? value - friction : 0.0f;
  }
  return value;
}

float SmokeInverseOr(float t, float otherwise) { return t > 0.0f ? 1.0f / t : otherwise; }

}  // namespace

// A period of 0 or less would divide by zero, so a very high speed replaces the quotient. Alpha
// starts at 0, which keeps the smoke invisible until its first step has worked out a strength.
Smoke::Smoke(EntityType* type, float animationPeriod, float timeToLive, LODShape* shape)
    : Entity(type, shape), animationSpeed_(animationPeriod > 0.0f ? 1.0f / animationPeriod : 100000.0f),
      timeToLive_(timeToLive) {
  SetKind(KindTemporaryEntity);
  SetSimulationPrecision(kSmokeStep);
  RandomizeSimulationTime();
  SetInterpolationTimes(0.0f, 0.0f);
  Color c = GetConstantColor();
  c.a = 0.0f;
  SetConstantColor(c);
}

// Keeps the full duration in fadeIn_ and counts down in fadeInTime_. The coefficient is the
// reciprocal of the duration, so that coefficient * remaining time runs from 1 to 0.
void Smoke::SetFadeIn(float t) {
  fadeIn_ = fadeInTime_ = t;
  fadeInCoef_ = SmokeInverseOr(t, 0.0f);
}

void Smoke::SetFadeOut(float t) {
  fadeOut_ = fadeOutTime_ = t;
  fadeOutCoef_ = SmokeInverseOr(t, 0.0f);
}

// Shortens the fade without a jump in strength: the new coefficient is the current strength
// divided by t. With a 4 s fade-out of which 2 s remain, Disappear(1) finds strength 0.25 * 2 =
// 0.5 and takes it to 0 in 1 s. t must be above 0 because it is a divisor.
void Smoke::Disappear(float t) {
  timeToLive_ = 0.0f;
  // Still fading in: the strength reached so far becomes the start of the fade-out. With 1.5 s
  // left of a 2 s fade-in it is 1 - 0.5 * 1.5 = 0.25. Afterwards fadeOutTime_ equals t, so the
  // second test below fails and does not rescale again.
  if (t < fadeInTime_) {
    fadeValue_ = 1.0f - fadeInCoef_ * fadeInTime_;
    fadeInTime_ = 0.0f;
    fadeOutTime_ = t;
    fadeOutCoef_ = fadeValue_ / t;
    firstLoop_ = false;
  }
  if (t < fadeOutTime_) {
    fadeValue_ = fadeOutCoef_ * fadeOutTime_;
    fadeOutTime_ = t;
    fadeOutCoef_ = fadeValue_ / t;
    firstLoop_ = false;
  }
}

void Smoke::AdvanceAnimation(float deltaT) {
  animation_ += animationSpeed_ * deltaT;
  if (animation_ >= 1.0f) {
    // Keeps the fraction, so a phase of 1.25 goes on at 0.25. The clamp bounds the very high
    // fallback speed: a 0.2 s step at 100000 gives 20000, cut to 1000, which wraps to 0.
    animation_ = std::fmod(std::clamp(animation_, 0.0f, 1000.0f), 1.0f);
    firstLoop_ = false;
  }
}

// Runs one phase per call, chosen by the first timer still above 0; time left over at the end of a
// phase is not carried into the next. The strength is taken before the timer is reduced, so a 2 s
// fade-in starts at exactly 0 and a fade-out at full strength.
bool Smoke::StepStrength(float deltaT) {
  bool alive = true;
  if (fadeInTime_ > 0.0f) {
    fadeValue_ = 1.0f - fadeInCoef_ * fadeInTime_;
    fadeInTime_ -= deltaT;
  } else if (timeToLive_ > 0.0f) {
    fadeValue_ = 1.0f;
    timeToLive_ -= deltaT;
  } else if (fadeOutTime_ > 0.0f) {
    fadeValue_ = fadeOutCoef_ * fadeOutTime_;
    fadeOutTime_ -= deltaT;
    // Once a fade-out has run, the wait for the first loop below must not bring the smoke back to
    // full strength.
    firstLoop_ = false;
  } else if (firstLoop_) {
    // A smoke always shows its whole first animation loop.
    fadeValue_ = 1.0f;
  } else {
    fadeValue_ = 0.0f;
    SetDelete();
    alive = false;
  }
  // Changes alpha only; red, green and blue stay as they were, which Cloudlet relies on for its
  // own colour.
  Color c = GetConstantColor();
  c.a = std::clamp(alpha_ * fadeValue_, 0.0f, 1.0f);
  SetConstantColor(c);
  return alive;
}

void Smoke::Simulate(float deltaT, int precision) {
  AdvanceAnimation(deltaT);
  StepStrength(deltaT);
}

void Smoke::Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) {
  Entity::Animate(context, level, engineSkinned, parent, distance2);
  LODShape* shape = GetShape();
  // A missing shape or a level out of range gives null, and the texture frame is then left as the
  // base class set it.
  if (const Shape* s = shape && level >= 0 && level < shape->NLevels() ? shape->GetLevelLocked(level) : nullptr)
    ShowAnimatedTextureFrame(context, *s, animation_);
}

LSError Smoke::Serialize(ParamArchive& ar) {
  if (LSError e = Entity::Serialize(ar)) return e;
  if (LSError e = ar.Serialize("animation", animation_, 1)) return e;
  if (LSError e = ar.Serialize("animationSpeed", animationSpeed_, 1)) return e;
  if (LSError e = ar.Serialize("timeToLive", timeToLive_, 1)) return e;
  if (LSError e = ar.Serialize("firstLoop", firstLoop_, 1)) return e;
  if (LSError e = ar.Serialize("alpha", alpha_, 1)) return e;
  if (LSError e = ar.Serialize("fadeValue", fadeValue_, 1)) return e;
  if (LSError e = ar.Serialize("fadeIn", fadeIn_, 1)) return e;
  if (LSError e = ar.Serialize("fadeInTime", fadeInTime_, 1)) return e;
  if (LSError e = ar.Serialize("fadeOut", fadeOut_, 1)) return e;
  if (LSError e = ar.Serialize("fadeOutTime", fadeOutTime_, 1)) return e;
  // The coefficients are not stored but derived again from the full durations: a 4 s fade-out
  // gives 0.25.
  if (ar.IsLoading()) {
    // A zero fade read back changes phase at once.
    fadeInCoef_ = SmokeInverseOr(fadeIn_, 1e9f);
    fadeOutCoef_ = SmokeInverseOr(fadeOut_, 1e9f);
  }
  return LSOK;
}

// ---- Slop

Slop::Slop(EntityType* type, const Matrix4P& transform, float time, float size, LODShape* shape)
    : Smoke(type, time, time, shape), size_(size), growTime_(0.11f * time), growCoef_(SmokeInverseOr(0.11f * time, 0.0f)),
      transform_(transform) {
  // Replaces the times given to the base constructor. For 180 s the splash grows during the first
  // 19.8 s, holds full strength for 135 s and fades over 45 s; growth runs alongside the hold, not
  // before it.
  SetFade(0.0f, 0.25f * time);
  timeToLive_ = 0.75f * time;
  SetTransform(transform);
}

void Slop::Simulate(float deltaT, int precision) {
  // The phase stops at 1 instead of wrapping, so the animation plays once; this is why
  // Smoke::Simulate is not called here.
  animation_ = std::min(animation_ + animationSpeed_ * deltaT, 1.0f);
  if (growTime_ > 0.0f) {
    grow_ = 1.0f - growCoef_ * growTime_;
    growTime_ -= deltaT;
  } else {
    grow_ = 1.0f;
  }
  // Growth starts at 0, and the floor keeps the scale from collapsing to nothing on the first
  // step.
  const float s = std::max(size_ * grow_, 0.1f);
  // Starts from the transform kept at construction, not from the current one, so scales do not
  // build up from step to step.
  Matrix3 orientation = transform_.Orientation();
  orientation.SetScale(s);
  SetTransform(Matrix4P(orientation, transform_.Position()));
  StepStrength(deltaT);
}

// ---- Cloudlets

Color CloudletTTable::GetColor(float t) const {
  const int n = items.Size();
  if (n == 0) return Color(1.0f, 1.0f, 1.0f, 1.0f);
  if (t <= items[0].maxT) return items[0].color;
  // Expects maxT to rise from item to item. Reaching item i means t is above the previous maxT, so
  // x lies between 0 and 1: between maxT 1 and 3, t = 2 gives an even blend.
  for (int i = 1; i < n; i++) {
    if (t <= items[i].maxT) {
      const float span = items[i].maxT - items[i - 1].maxT;
      const float x = span > 0.0f ? (t - items[i - 1].maxT) / span : 1.0f;
      const Color& a = items[i - 1].color;
      const Color& b = items[i].color;
      return Color(a.r * (1.0f - x) + b.r * x, a.g * (1.0f - x) + b.g * x, a.b * (1.0f - x) + b.b * x,
                   a.a * (1.0f - x) + b.a * x);
    }
  }
  return items[n - 1].color;
}

// Never returns null. An item with no usable maxT keeps 0, and one whose colour is not an array of
// four stays white.
Ref<CloudletTTable> LoadCloudletTable(const ParamEntryPtr& cls) {
  Ref<CloudletTTable> table = new CloudletTTable();
  if (cls.IsNull() || !cls->IsClass()) return table;
  const ParamEntryPtr entries = cls->FindEntry("Table");
  if (entries.IsNull() || !entries->IsClass()) return table;
  for (int i = 0; i < entries->GetEntryCount(); i++) {
    const ParamEntryPtr item = entries->GetEntry(i);
    if (item.IsNull() || !item->IsClass()) continue;
    CloudletTItem entry;
    const ParamEntryPtr maxT = item->FindEntry("maxT");
    if (maxT.NotNull() && !maxT->IsClass() && !maxT->IsArray()) entry.maxT = maxT->GetFloat();
    const ParamEntryPtr color = item->FindEntry("color");
    if (color.NotNull() && color->IsArray() && color->GetSize() == 4) {
      entry.color = Color((*color)[0].GetFloat(), (*color)[1].GetFloat(), (*color)[2].GetFloat(), (*color)[3].GetFloat());
    }
    table->items.Add(entry);
  }
  return table;
}

Cloudlet::Cloudlet(EntityType* type, float animationPeriod, float timeToLive, LODShape* shape)
    : Smoke(type, animationPeriod, timeToLive, shape) {
  // The flags are set on the shape, not on the cloudlet, so they hold for whatever else uses that
  // same shape object.
  if (LODShape* drawn = GetShape()) drawn->AddSpecialFlags(kCloudletFlags);
}

void Cloudlet::SetGrowUp(float time, float size) {
  size_ = size;
  growUp_ = growUpTime_ = time;
  growCoef_ = SmokeInverseOr(time, 0.0f);
}

// Order matters: the speed is accelerated, slowed and limited before it moves the position, and
// the colour is written before the base step adds the alpha.
void Cloudlet::Simulate(float deltaT, int precision) {
  if (growUpTime_ > 0.0f) {
    grow_ = 1.0f - growCoef_ * growUpTime_;
    growUpTime_ -= deltaT;
  } else {
    grow_ = 1.0f;
  }
  Vector3 speed = Speed();
  speed.y += accY_ * deltaT;
  speed.x = SmokeFriction(speed.x, frictionX_ * deltaT);
  speed.z = SmokeFriction(speed.z, frictionZ_ * deltaT);
  // Limits after the acceleration, so the stored speed stays in range. With the defaults, -0.8
  // slows a rising puff until it hangs at 0 and never sinks. The minimum must not exceed the
  // maximum, as std::clamp requires.
  speed.y = std::clamp(speed.y, minYSpeed_, maxYSpeed_);
  SetSpeed(speed);
  SetScale(size_ * grow_);
  SetPosition(Position() + speed * deltaT);
  colorTime_ += colorSpeed_ * deltaT;
  const Color table = table_ ? table_->GetColor(colorTime_) : Color(1.0f, 1.0f, 1.0f, 1.0f);
  // Reads the current colour first so that alpha survives; Smoke::Simulate then sets alpha from
  // the fade.
  Color c = GetConstantColor();
  c.r = table.r * color_.r;
  c.g = table.g * color_.g;
  c.b = table.b * color_.b;
  SetConstantColor(c);
  Smoke::Simulate(deltaT, precision);
}

void Cloudlet::DrawLevel(int context, int level, uint32_t clipFlags, uint32_t specialMask, const DrawParameters& dp,
                         float lodTarget, float distance2, const Matrix4P& transform, const ProxyDrawContext* proxy) {
  DrawLevelAsSprite(context, level);
}

// ---- Craters and explosions

Crater::Crater(EntityType* type, const RStringCT& effects, float effectsTimeToLive, float timeToLive, float size)
    : Smoke(type, timeToLive, timeToLive) {
  InitEffects(effects, effectsTimeToLive, timeToLive, size);
}

// The floor is positive only when x is: MinPositive(20, 0) gives 0.0001, whereas x = 0 merely
// keeps y from going below 0.
float MinPositive(float x, float y) { return std::max(y, std::min(x, 0.1f) / 1000.0f); }

void Crater::InitEffects(const RStringCT& effects, float effectsTimeToLive, float timeToLive, float size) {
  effectsType_ = effects;
  effectsTimeToLive_ = effectsTimeToLive;
  size_ = size;
  // Set before the test for an empty name, so a crater without effects still fades in and out.
  // This also restarts both fade timers.
  SetFade(0.1f, 0.6f * timeToLive);
  if (effects.IsEmpty()) return;
  effects_ = EffectsSource();
  effects_.Init(effects, this, EffectVariables(0, EffectNaNMarker()), 60.0f * size,
                MinPositive(effectsTimeToLive, 1.8f * size), 30.0f * size, 0.9f * size, effectsTimeToLive);
}

void Crater::SetEffect(const CraterEffect& effect) {
  effect_ = effect;
  // The hit's fade is the crater's opacity; its effect scale the effects' time to live.
  alpha_ = effect.fade;
  timeToLive_ = effect.lifetime;
  // One animation loop spans the crater's life, with the same fallback as the Smoke constructor.
  animationSpeed_ = effect.lifetime > 0.0f ? 1.0f / effect.lifetime : 100000.0f;
  InitEffects(effect.effects, effect.effectScale, effect.lifetime, effect.size);
}

void Crater::Simulate(float deltaT, int precision) {
  if (precision > 1) SetDelete();
  // The result is ignored: the crater stays for its own lifetime even after its effects have
  // played out.
  effects_.Simulate(deltaT, precision);
  Smoke::Simulate(deltaT, precision);
}

LSError Crater::Serialize(ParamArchive& ar) {
  if (LSError e = Smoke::Serialize(ar)) return e;
  if (LSError e = ar.SerializeStringDefCStr("effectsType", effectsType_, 1, "")) return e;
  if (LSError e = ar.Serialize("effectsTimeToLive", effectsTimeToLive_, 1)) return e;
  if (LSError e = ar.Serialize("size", size_, 1)) return e;
  return ar.Serialize("effects", effects_, 1);
}

void CraterOnVehicle::SetEffect(const CraterEffect& effect, Object* object, const Vector3& modelPosition,
                                const Vector3& normal) {
  // Comes first because placing the crater reads its size.
  Crater::SetEffect(effect);
  Attach(object, modelPosition, normal);
}

void CraterOnVehicle::UpdatePosition(const Matrix4P& m) {
  const Vector3 n = m.Orientation() * GetAttachedDirection();
  Matrix3 orientation;
  // An up hint nearly parallel to the facing direction would leave the sideways axis undefined.
  // For unit vectors 0.9 is an angle of about 26 degrees; nearer than that, the vehicle's up axis
  // is faced instead, with its direction as the hint.
  if (std::fabs(n.DotProduct(m.Orientation().Up())) < 0.9f) {
    orientation.SetDirectionAndUp(n, m.Orientation().Up());
  } else {
    orientation.SetDirectionAndUp(m.Orientation().Up(), m.Orientation().Direction());
  }
  orientation.SetScale(GetSize());
  SetTransform(Matrix4P(orientation, m * GetAttachedPosition()));
}

LSError CraterOnVehicle::Serialize(ParamArchive& ar) {
  if (LSError e = SerializeAttachment(ar)) return e;
  return Crater::Serialize(ar);
}

Explosion::Explosion(EntityType* type) : Entity(type) {
  SetSimulationPrecision(kSmokeStep);
  SetInterpolationTimes(0.0f, 0.0f);
}

void Explosion::SetEffect(const RStringCT& effects, Object* shooter, float intensity) {
  effects_ = effects;
  shooter_ = shooter;
  intensity_ = intensity;
  // Cleared before the test for an empty name, so no earlier set goes on playing and the next step
  // ends the explosion.
  set_ = EffectsSource();
  if (effects.IsEmpty()) return;
  const float c = intensity;
  set_.Init(effects, this, EffectVariables(0, EffectNaNMarker()), 0.6f * c, MinPositive(c, 0.018f * c), 0.3f * c,
            0.009f * c, c);
}

void Explosion::Simulate(float deltaT, int precision) {
  // A set that has played out (or an empty one) ends the explosion.
  if (precision > 2 || set_.Simulate(deltaT, precision)) SetDelete();
}

LSError Explosion::Serialize(ParamArchive& ar) {
  if (LSError e = Entity::Serialize(ar)) return e;
  return ar.Serialize("effects", set_, 1);
}
