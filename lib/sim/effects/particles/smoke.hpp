#pragma once

// Smoke-like sprite entities that fade in, live and fade out: Smoke (the base, also of
// craters), Slop (a splash that grows and keeps its orientation), Cloudlet (a moving puff with
// vertical acceleration, speed limits, growth and a colour over time), and the crater and
// explosion entities left by hits.
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/math/color.hpp"
#include "entity/attachment/attached_on_vehicle.hpp"
#include "entity/entity.hpp"
#include "sim/effects/effect_sets.hpp"

class ParamArchive;

class Smoke : public Entity {
  SIM_CLASS_TOKEN(Smoke, Entity)
  // animationPeriod: seconds of one animation loop (not above 0: a phase speed of 100000);
  // timeToLive: seconds at full strength after the fade-in; the shape null for the type's.
  explicit Smoke(EntityType* type, float animationPeriod = 0.5f, float timeToLive = 0.0f, LODShape* shape = nullptr);
  int GetClassSize() const override { return static_cast<int>(sizeof(Smoke)); }

  void SetFadeIn(float t);
  void SetFadeOut(float t);
  void SetFade(float in, float out) {
    SetFadeIn(in);
    SetFadeOut(out);
  }
  // Ends the full-strength phase now and fades out within t seconds from the current strength.
  virtual void Disappear(float t);

  void Simulate(float deltaT, int precision) override;
  // A level whose first section shows a frame of an animated texture shows the frame of the
  // smoke's animation phase.
  void Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) override;
  int GetAlphaPass(int level) const override { return kPassTransparent; }
  LSError Serialize(ParamArchive& ar) override;

  void SetAlpha(float alpha) { alpha_ = alpha; }
  float GetAlpha() const { return alpha_; }
  float GetFadeValue() const { return fadeValue_; }
  float GetAnimation() const { return animation_; }
  float GetTimeToLive() const { return timeToLive_; }
  void SetTimeToLive(float t) { timeToLive_ = t; }
  void SetAnimationSpeed(float speed) { animationSpeed_ = speed; }
  float GetAnimationSpeed() const { return animationSpeed_; }

protected:
  // animation += speed * dt, wrapping (the first completed loop clears firstLoop).
  void AdvanceAnimation(float deltaT);
  // The four phases (fade-in, full strength, fade-out, end) and the object's alpha; false once
  // the entity has deleted itself.
  bool StepStrength(float deltaT);

  float animation_ = 0.0f;
  float animationSpeed_;
  float timeToLive_;
  bool firstLoop_ = true;
  float alpha_ = 1.0f;
  float fadeValue_ = 0.0f;
  float fadeIn_ = 0.0f;
  float fadeInTime_ = 0.0f;
  float fadeInCoef_ = 1000.0f;
  float fadeOut_ = 0.0f;
  float fadeOutTime_ = 0.0f;
  float fadeOutCoef_ = 1000.0f;
};

class Slop : public Smoke {
  SIM_CLASS_TOKEN(Slop, Smoke)
  // A splash of `time` seconds: grows over 0.11 time, holds 0.75 time, fades over 0.25 time.
  // The shape null for the type's.
  Slop(EntityType* type, const Matrix4P& transform, float time, float size, LODShape* shape = nullptr);
  explicit Slop(EntityType* type) : Slop(type, Matrix4P(M3Identity, VZero), 180.0f, 1.0f) {}
  int GetClassSize() const override { return static_cast<int>(sizeof(Slop)); }
  void Simulate(float deltaT, int precision) override;
  float GetGrow() const { return grow_; }

private:
  float size_;
  float grow_ = 0.0f;
  float growTime_;
  float growCoef_;
  Matrix4P transform_;
};

// Colour over time: items {maxT, colour} in configuration order.
struct CloudletTItem {
  float maxT = 0.0f;
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
};
class CloudletTTable : public RefCount {
public:
  AutoArray<CloudletTItem> items;
  // White for an empty table; the first colour up to its maxT, a blend between items, the last
  // colour past the last.
  Color GetColor(float t) const;
};
// The colour table of a configuration class's "Table" subclass (each entry "maxT" and
// "color"); an empty table for a null class.
Ref<CloudletTTable> LoadCloudletTable(const ParamEntryPtr& cls);

class Cloudlet : public Smoke {
  SIM_CLASS_TOKEN(Cloudlet, Smoke)
  // Its shape (null: the type's) draws as an alpha-blended sprite of the cloudlet's own colour.
  explicit Cloudlet(EntityType* type, float animationPeriod = 0.5f, float timeToLive = 0.0f, LODShape* shape = nullptr);
  int GetClassSize() const override { return static_cast<int>(sizeof(Cloudlet)); }
  float LevelSizeFactor() const override { return 10.0f; }
  void Simulate(float deltaT, int precision) override;
  void DrawLevel(int context, int level, uint32_t clipFlags, uint32_t specialMask, const DrawParameters& dp,
                 float lodTarget, float distance2, const Matrix4P& transform, const ProxyDrawContext* proxy) override;

  // One sprite each, with its own colour, drawn where the pass runs (the sprites are screen
  // drawing, not a worker's model drawing).
  bool CanDrawInstanced(int level, float distance2, const DrawParameters& dp) const override { return false; }
  bool CanDrawOnWorker(int level) const override { return false; }

  void SetGrowUp(float time, float size);
  void SetColorTable(float startTime, float colorSpeed, CloudletTTable* table) {
    colorTime_ = startTime;
    colorSpeed_ = colorSpeed;
    table_ = table;
  }
  void SetCloudletColor(const Color& color) { color_ = color; }
  void SetVertical(float accY, float minYSpeed, float maxYSpeed) {
    accY_ = accY;
    minYSpeed_ = minYSpeed;
    maxYSpeed_ = maxYSpeed;
  }
  void SetFriction(float x, float z) {
    frictionX_ = x;
    frictionZ_ = z;
  }

private:
  float size_ = 1.0f;
  float grow_ = 0.0f;
  float growUp_ = 0.0f;
  float growUpTime_ = 0.0f;
  float growCoef_ = 1.0f;
  float accY_ = -0.8f;
  float minYSpeed_ = 0.0f;
  float maxYSpeed_ = 5.0f;
  float frictionX_ = 0.0f;
  float frictionZ_ = 0.0f;
  float colorTime_ = 0.0f;
  float colorSpeed_ = 0.0f;
  Ref<CloudletTTable> table_;
  Color color_{1.0f, 1.0f, 1.0f, 1.0f};
};

// What a crater shows and how long: its effects class and scale, lifetime in seconds, size
// (metres) and fade.
struct CraterEffect {
  RStringCT effects;
  float effectScale = 0.0f;
  float lifetime = 0.0f;
  float size = 0.0f;
  float fade = 0.0f;
};

// A fading decal on the ground: fully visible after 0.1 s, held for its life, faded over 0.6 of
// its life. Craters are made once on every machine and never updated.
class Crater : public Smoke {
  SIM_CLASS_TOKEN(Crater, Smoke)
  // The factory's crater: no effects, life 20 s, size 1.
  explicit Crater(EntityType* type) : Crater(type, RStringCT(), 0.1f, 20.0f, 1.0f) {}
  Crater(EntityType* type, const RStringCT& effects, float effectsTimeToLive, float timeToLive, float size);
  int GetClassSize() const override { return static_cast<int>(sizeof(Crater)); }
  void InitEffects(const RStringCT& effects, float effectsTimeToLive, float timeToLive, float size);
  void Simulate(float deltaT, int precision) override;
  LSError Serialize(ParamArchive& ar) override;

  // The hit's choice (the landscape's impact effects): life, size and effects from it.
  void SetEffect(const CraterEffect& effect);
  // Creation message 76 (77 for a crater on a vehicle); no general or position updates
  // (crater_messages.cpp).
  int GetNetworkMessageType(int messageClass) const override;
  // Sending the creation message fills the crater's items after the entity's (a received
  // crater is built by CreateCraterFromMessage).
  int TransferMsg(MessageTransferContext& context) override;
  const CraterEffect& GetEffect() const { return effect_; }
  float GetSize() const { return size_; }
  const RStringCT& GetEffectsType() const { return effectsType_; }
  float GetEffectsTimeToLive() const { return effectsTimeToLive_; }
  const EffectsSource& GetEffects() const { return effects_; }

private:
  CraterEffect effect_;
  EffectsSource effects_;
  float size_ = 1.0f;
  RStringCT effectsType_;
  float effectsTimeToLive_ = 0.0f;
};

// A crater stuck to a vehicle's surface: the attachment keeps the vehicle, the model position
// and the model direction of the surface normal there, and places the crater from the vehicle's
// drawn transform every frame (the world's list of vehicle-attached objects). It stays where it
// was last placed once the vehicle is gone.
class CraterOnVehicle : public Crater, public AttachedOnVehicle {
  SIM_CLASS_TOKEN(CraterOnVehicle, Crater)
  explicit CraterOnVehicle(EntityType* type)
      : Crater(type), AttachedOnVehicle(nullptr, Vector3(), Vector3(0.0f, 1.0f, 0.0f)) {}
  int GetClassSize() const override { return static_cast<int>(sizeof(CraterOnVehicle)); }
  void SetEffect(const CraterEffect& effect, Object* object, const Vector3& modelPosition, const Vector3& normal);
  // The vehicle, model position and surface normal alone (a received crater); placed at once.
  void Attach(Object* object, const Vector3& modelPosition, const Vector3& normal) {
    AttachToVehicle(object, modelPosition, normal);
  }
  int GetNetworkMessageType(int messageClass) const override;
  // The attachment ("Entity", "pos", "dir") before the crater; a load rides on the vehicle
  // again once the second pass has found it.
  LSError Serialize(ParamArchive& ar) override;
  Object* GetHitObject() const { return GetVehicle(); }
  const Vector3& GetModelPosition() const { return GetAttachedPosition(); }
  const Vector3& GetNormal() const { return GetAttachedDirection(); }

protected:
  // Faces along the vehicle's turn of the normal, its up axis as the up hint (the vehicle's
  // direction where the normal is near that axis), scaled by the crater's size.
  void UpdatePosition(const Matrix4P& vehicleTransform) override;
};

// y, raised to min(x, 0.1) / 1000 when that is larger: a floor for emission intervals.
float MinPositive(float x, float y);

// An invisible entity that plays the effects of an explosion and then deletes itself.
class Explosion : public Entity {
  SIM_CLASS_TOKEN(Explosion, Entity)
  explicit Explosion(EntityType* type);
  int GetClassSize() const override { return static_cast<int>(sizeof(Explosion)); }
  // The effects class it plays, who fired it and how strong it is (0.25 .. 1).
  // The effects start at once, of strength c = intensity.
  void SetEffect(const RStringCT& effects, Object* shooter, float intensity);
  const RStringCT& GetEffects() const { return effects_; }
  Object* GetShooter() const { return shooter_.GetLink(); }
  float GetIntensity() const { return intensity_; }
  void Simulate(float deltaT, int precision) override;
  LSError Serialize(ParamArchive& ar) override;
  const EffectsSource& GetEffectSet() const { return set_; }

private:
  RStringCT effects_;
  SoftLink<Object> shooter_;
  float intensity_ = 0.0f;
  EffectsSource set_;
};
