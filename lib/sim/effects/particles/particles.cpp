#include "sim/effects/particles/particles.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

#include <xmmintrin.h>

#include "config/strings/enum_names.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/math_utils.hpp"
#include "core/math/random_generator.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/drawing/draw_services.hpp"
#include "entity/entity_services.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/sprite_model.hpp"
#include "render/textures/preloaded_textures.hpp"
#include "script/values/game_value.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"

SIM_DEFINE_CLASS_TOKEN(CParticle)

namespace {

constexpr float kParticleTwoPi = 6.28318530717958647692f;
constexpr float kParticleGravity = 9.8066f;
constexpr float kParticleAirDensity = 1.275f;
// Billboards' special flags: alpha-blended, no shadow, lit as sprites.
constexpr uint32_t kBillboardFlags = 0x28C130;

float ParticleRand01() { return static_cast<float>(CRand()) / 32767.0f; }

// The signed friction rule: a component moves towards 0 by the drag only when both share a sign.
float ParticleFriction(float value, float drag) {
  if ((value > 0.0f && drag > 0.0f) || (value < 0.0f && drag < 0.0f)) {
    return std::fabs(value) > std::fabs(drag) ? value - drag : 0.0f;
  }
  return value;
}


EntityType* ParticleEntityType() { return VehicleTypes().New("#particle"); }

}  // namespace

const ValueNameEntry* ParticleKindNames() {
  static const ValueNameEntry kNames[] = {{ParticleBillboard, "Billboard"}, {ParticleSpaceObject, "SpaceObject"}, {}};
  return kNames;
}

ParticleInit ParticleInit::FromType(const CParticleType& type) {
  ParticleInit init;
  init.lifeTime = type.lifeTime;
  init.position = type.position;
  init.moveVelocity = type.moveVelocity;
  init.rotationVelocity = type.rotationVelocity;
  init.angle = type.angle;
  init.randomDirectionPeriod = type.randomDirectionPeriod;
  init.randomDirectionIntensity = type.randomDirectionIntensity;
  return init;
}

namespace {

// The table lookups, inline for the particle step.
inline float TableValue(const AutoArray<float>& table, float t, float empty) {
  const int n = table.Size();
  if (n == 0) return empty;
  // One entry: the clamp gives it whatever t is.
  if (n == 1) return table[0];
  const float x = static_cast<float>(n - 1) * t;
  const int i = std::clamp(ToIntFast(x - 0.5f), 0, n - 1);
  if (i < n - 1) return table[i] + (table[i + 1] - table[i]) * (x - static_cast<float>(i));
  return table[i];
}

inline Color TableColor(const AutoArray<Color>& table, float t) {
  const int n = table.Size();
  if (n == 0) return Color(0.0f, 0.0f, 0.0f, 0.0f);
  if (n == 1) return table[0];
  const float x = static_cast<float>(n - 1) * t;
  const int i = std::clamp(ToIntFast(x - 0.5f), 0, n - 1);
  if (i < n - 1) {
    const float f = x - static_cast<float>(i);
    const Color& a = table[i];
    const Color& b = table[i + 1];
    return Color(a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f);
  }
  return table[i];
}

}  // namespace

float ParticleTableValue(const AutoArray<float>& table, float t, float empty) { return TableValue(table, t, empty); }

Color ParticleTableColor(const AutoArray<Color>& table, float t) { return TableColor(table, t); }

RStringCT NormalizeParticleShapeName(const char* name) {
  if (!name || !*name) return RStringCT();
  std::string s(name);
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const size_t slash = s.find_last_of("\\/");
  const size_t dot = s.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) s += ".t3d";
  return RStringCT(s.c_str());
}

namespace {

// The built-in material of sprites (the first of the two: textures carry no mark that would ask
// for the additive one).
constexpr int kParticleSpriteMaterial = 1;

// The one section of a sprite's level draws with the built-in sprite material (none before the
// built-in materials are made).
void GiveSpriteMaterial(LODShapeWithShadow& shape) {
  Shape* level = shape.NLevels() == 1 ? shape.GetLevelLocked(0) : nullptr;
  if (level && level->NSections() == 1) level->Sections()[0].SetMaterial(GetPreloadedMaterial(kParticleSpriteMaterial));
}

}  // namespace

bool LoadParticleShape(const RStringCT& name, bool asSprite, Ref<LODShape>& out) {
  out.Free();
  if (name.IsEmpty()) return false;
  Ref<LODShapeWithShadow> shape;
  if (!LoadSpriteModel(name.CStr(), 0, shape, asSprite, false)) return false;
  if (asSprite) GiveSpriteMaterial(*shape);
  // Particles pose no skeleton.
  shape->SetModelKind(0);
  out = shape.GetRef();
  return true;
}

void RunParticleScript(const RStringCT& name, const Vector3& position) {
  if (name.IsEmpty()) return;
  GameArrayType argument;
  argument.Add(GameValue(position.x));
  argument.Add(GameValue(position.z));
  argument.Add(GameValue(position.y - GDamageServices().SurfaceY(position.x, position.z, nullptr, nullptr)));
  const char* text = name.CStr();
  const char* dot = std::strrchr(text, '.');
  const bool compiled = dot && CompareNoCase(dot, ".sqf") == 0;
  GEntityServices().StartScriptFile(text, GameValue(argument), compiled);
}

CParticle::CParticle(const ParticleParams& params, const ParticleInit& init, float scale)
    : Entity(ParticleEntityType(), params.shape.GetRef()),
      type_(params.type),
      lifeTime_(init.lifeTime),
      timerPeriod_(params.type->timerPeriod),
      position_(init.position),
      velocity_(init.moveVelocity),
      rotationVelocity_(init.rotationVelocity),
      drag_(params.type->rubbing / (params.type->weight + 1.0f)),
      lift_(params.type->weight != 0.0f ? params.type->volume / params.type->weight * kParticleAirDensity : 0.0f),
      animationSpeedCoef_(params.type->animationSpeedCoef),
      randomDirectionPeriod_(init.randomDirectionPeriod),
      randomDirectionIntensity_(init.randomDirectionIntensity),
      loop_(params.loop),
      angle_(init.angle),
      colorFactor_(init.colorFactor),
      sizeScale_(params.type->sizeCoef * init.sizeFactor),
      colorCoef_(params.type->colorCoef),
      scale_(scale),
      ntieth_(params.ntieth),
      index_(params.index),
      frameCount_(params.frameCount) {
  // A random start orientation, and a random spin axis the sprite rotates about.
  const float a = ParticleRand01() * kParticleTwoPi;
  const float b = ParticleRand01() * kParticleTwoPi;
  const float c = ParticleRand01() * kParticleTwoPi;
  const Matrix3 o = Matrix3::RotationZ(c) * Matrix3::RotationY(b) * Matrix3::RotationX(a);
  Vector3 v;
  v.x = ParticleRand01();
  v.y = ParticleRand01();
  v.z = ParticleRand01();
  Vector3 up = v.CrossProduct(Vector3(1.0f, 0.0f, 0.0f));
  if (up.SquareSize() == 0.0f) up = v.CrossProduct(Vector3(0.0f, 1.0f, 0.0f));
  if (v.SquareSize() == 0.0f) {
    v = Vector3(1.0f, 0.0f, 0.0f);
    up = Vector3(0.0f, 1.0f, 0.0f);
  }
  Matrix3 d;
  d.SetDirectionAndUp(v, up);
  const Matrix3 orientation = d * o;
  Matrix3 inverseAxis;
  inverseAxis.SetTranspose(d);
  // Rz(a) = cos a * (the x-y identity) + sin a * (the x-y quarter turn) + (the z axis alone).
  const Matrix3 planeIdentity(Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f));
  const Matrix3 planeTurn(Vector3(0.0f, 1.0f, 0.0f), Vector3(-1.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f));
  const Matrix3 axisOnly(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f));
  const Matrix3 spin[3] = {orientation * planeIdentity * inverseAxis, orientation * planeTurn * inverseAxis,
                           orientation * axisOnly * inverseAxis};
  float* const out[3] = {spinCos_, spinSin_, spinFixed_};
  for (int m = 0; m < 3; m++) {
    const Vector3* rows[3] = {&spin[m].Aside(), &spin[m].Up(), &spin[m].Direction()};
    for (int r = 0; r < 3; r++) {
      out[m][3 * r] = rows[r]->x;
      out[m][3 * r + 1] = rows[r]->y;
      out[m][3 * r + 2] = rows[r]->z;
    }
  }
  if (!params.animationName.IsEmpty()) LogMessage("Skeletal animation not supported for particles");
  if (type_->kind == ParticleBillboard && params.shape) params.shape->AddSpecialFlags(kBillboardFlags);
  if (type_->animationSpeed.Size() > 0 && type_->animationSpeed[0] >= 1000.0f && !loop_) animationPhase_ = 1.0f;
  ApplyVisual(VisualAt(0.0f));
}

bool CParticle::GetFrameSequence(int& ntieth, int& index, int& frameCount, bool& loop) const {
  ntieth = ntieth_;
  index = index_;
  frameCount = frameCount_;
  loop = loop_;
  return true;
}

float CParticle::SizeAt(float t) const {
  const float size = sizeScale_ * TableValue(type_->size, t, 1.0f);
  return size > 1e-6f ? size : 1e-6f;
}

CParticle::Visual CParticle::VisualAt(float t) const {
  Visual v;
  // A particle that does not spin (the most common) needs no sine.
  v.k = SizeAt(t) * scale_;
  v.c = v.k;
  v.s = 0.0f;
  if (rotation_ != 0.0f) {
    const float a = rotation_ * kParticleTwoPi;
    v.c = std::cos(a) * v.k;
    v.s = std::sin(a) * v.k;
  }
  const Color table = TableColor(type_->color, t);
  v.color = Color(std::clamp(table.r * colorCoef_.r * colorFactor_.r, 0.0f, 1.0f),
                  std::clamp(table.g * colorCoef_.g * colorFactor_.g, 0.0f, 1.0f),
                  std::clamp(table.b * colorCoef_.b * colorFactor_.b, 0.0f, 1.0f),
                  std::clamp(table.a * colorCoef_.a * colorFactor_.a, 0.0f, 1.0f));
  return v;
}

void CParticle::ApplyVisual(const Visual& v) {
  // The orientation spinCos_ * c + spinSin_ * s + spinFixed_ * k, element by element (each
  // lane works out what the scalar sum does), and the position: the transform is written four
  // numbers at a time, as the visual state copies it, so that its copy takes them straight
  // from these stores instead of waiting for twelve single ones to reach the cache.
  const __m128 vc = _mm_set1_ps(v.c);
  const __m128 vs = _mm_set1_ps(v.s);
  const __m128 vk = _mm_set1_ps(v.k);
  auto lanes = [&](int i) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(spinCos_ + i), vc), _mm_mul_ps(_mm_loadu_ps(spinSin_ + i), vs)),
                      _mm_mul_ps(_mm_loadu_ps(spinFixed_ + i), vk));
  };
  const float last = spinCos_[8] * v.c + spinSin_[8] * v.s + spinFixed_[8] * v.k;
  static_assert(sizeof(Matrix4P) == 12 * sizeof(float) && std::is_trivially_copyable_v<Matrix4P>);
  alignas(16) float elements[12];
  _mm_store_ps(elements, lanes(0));
  _mm_store_ps(elements + 4, lanes(4));
  _mm_store_ps(elements + 8, _mm_setr_ps(last, position_.x, position_.y, position_.z));
  Matrix4P transform;
  std::memcpy(&transform, elements, sizeof transform);
  SetTransform(transform);
  SetConstantColor(v.color);
  visualStale_ = false;
}

inline bool CParticle::Step(float deltaT, const EntityServices& services) {
  const float t = lifeTime_ > 0.0f ? age_ / lifeTime_ : 0.5f;
  age_ += deltaT;
  // A lifetime that is not a number (an effect expression over a variable its owner never set)
  // ends the particle on its first step, as one of 0 does, rather than never.
  if (!(age_ <= lifeTime_)) {
    RunParticleScript(type_->beforeDestroyScript, position_);
    SetDelete();
    return false;
  }
  while (age_ - timerPeriod_ > nextTimer_) {
    if (timerPeriod_ < 0.001f) {
      // Only a script that is skipped is worth the line (a particle without one would write it
      // every step of its life).
      if (!type_->onTimerScript.IsEmpty()) LogMessage("Warning: Script %s not executed, param 'timePeriod' value is to small(%.4f)",
                 type_->onTimerScript.CStr(), timerPeriod_);
      break;
    }
    RunParticleScript(type_->onTimerScript, position_);
    nextTimer_ += timerPeriod_;
  }

  const float k = drag_;
  rotationVelocity_ -= rotationVelocity_ * k * deltaT;
  rotation_ += rotationVelocity_ * deltaT;

  animationPhase_ += TableValue(type_->animationSpeed, t, 0.0f) * animationSpeedCoef_ * deltaT;
  if (loop_) {
    animationPhase_ = FmodPositive(animationPhase_, 1.0f);
  } else {
    animationPhase_ = std::min(animationPhase_, 1.0f);
  }
  // Size, colour and transform follow the age at the start of the step, the spin and the
  // position at its end.
  visualT_ = t;
  visualStale_ = true;

  // Flight relative to the air.
  const Vector3 wind = services.WindAt(position_);
  Vector3 r = velocity_ - wind;
  r.y -= kParticleGravity * deltaT;
  const Vector3 drag = r * (r.Size() * k * deltaT);
  r.x = ParticleFriction(r.x, drag.x);
  r.y = ParticleFriction(r.y, drag.y);
  r.z = ParticleFriction(r.z, drag.z);
  r.y += lift_ * deltaT * kParticleGravity;
  const float speed2 = r.SquareSize();
  if (speed2 > 1e8f) r = r * (1e4f / std::sqrt(speed2));
  velocity_ = r + wind;

  if (randomDirectionPeriod_ > 0.0f && deltaT / randomDirectionPeriod_ > ParticleRand01()) {
    const float i = randomDirectionIntensity_;
    velocity_.x += ParticleRand01() * 2.0f * i - i;
    velocity_.y += ParticleRand01() * 2.0f * i - i;
    velocity_.z += ParticleRand01() * 2.0f * i - i;
  }
  position_ += velocity_ * deltaT;
  return true;
}

void CParticle::Simulate(float deltaT, int precision) {
  if (Step(deltaT, GEntityServices())) UpdateVisual();
}

void CParticle::SimulateParticles(CParticle* const* particles, int count, float deltaT) {
  const EntityServices& services = GEntityServices();
  // The particles lie apart on the heap: the step's state of a particle (up to three cache lines) a few places
  // ahead are asked for while this one is stepped.
  constexpr int kAhead = 8;
  for (int i = 0; i < count; i++) {
    if (i + kAhead < count) {
      const CParticle* next = particles[i + kAhead];
      const char* first = reinterpret_cast<const char*>(&next->type_);
      _mm_prefetch(first, _MM_HINT_T0);
      _mm_prefetch(first + 64, _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(&next->loop_), _MM_HINT_T0);
    }
    particles[i]->Step(deltaT, services);
  }
}

void CParticle::Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) {
  if (!IsBillboard()) Entity::Animate(context, level, engineSkinned, parent, distance2);
}

void CParticle::Deanimate(int level, bool engineSkinned) {
  if (!IsBillboard()) Entity::Deanimate(level, engineSkinned);
}

int CParticle::GetAlphaPass(int level) const { return IsBillboard() ? kPassTransparent : Entity::GetAlphaPass(level); }

void CParticle::DrawLevel(int context, int level, uint32_t clipFlags, uint32_t specialMask, const DrawParameters& dp,
                          float lodTarget, float distance2, const Matrix4P& transform, const ProxyDrawContext* proxy) {
  if (IsBillboard()) {
    DrawLevelAsSprite(context, level);
    return;
  }
  Entity::DrawLevel(context, level, clipFlags, specialMask, dp, lodTarget, distance2, transform, proxy);
}

bool CParticle::CanDrawInstanced(int level, float distance2, const DrawParameters& dp) const {
  return !IsBillboard() && Entity::CanDrawInstanced(level, distance2, dp);
}

float CParticle::GetRadius(const ObjectVisualState& state) const {
  if (!IsBillboard() || type_->lifeTime < 1.0f) return 0.0f;
  return state.Scale() * 0.5f;
}
