#pragma once

// Shots as the world's sound update sees them. Least form: an ammunition type with the sound
// entries of fast shots (the supersonic cracks and the "bulletFly" set) and a shot entity that
// flies with a velocity. The shots-and-effects subsystem grows them into the projectiles with
// their flight, hits and configuration.
//
// Main thread only.

#include "config/main/sound_pars.hpp"
#include "core/containers/auto_array.hpp"
#include "core/math/vector3.hpp"
#include "entity/entity.hpp"
#include "entity/entity_type.hpp"

class AmmoType : public EntityType {
  SIM_CLASS_TOKEN(AmmoType, EntityType)
  explicit AmmoType(const char* name, EntityType* base = nullptr) : EntityType(name, base) {}
  explicit AmmoType(const ParamEntryPtr& cls) : EntityType(cls) {}
  bool IsAbstract() const override { return false; }

  // The cracks of a shot faster than sound, heard near its line of flight and far from it
  // ({name, volume, frequency, distance}; an empty name plays nothing).
  SoundPars supersonicCrackNear;
  SoundPars supersonicCrackFar;
  // The sounds of a bullet passing close by.
  AutoArray<SoundPars> bulletFly;
  // Seconds a shell stays unseen and silent after it is fired ("initTime"), and the seconds
  // after which a bullet's tracer shows ("tracerStartTime"; negative: never).
  float initTime = 0.0f;
  float tracerStartTime = -1.0f;

  // The entry of "bulletFly" picked by a value in 0..1; null when the set is empty.
  const SoundPars* PickBulletFlySound(float value) const {
    const int n = bulletFly.Size();
    if (n == 0) return nullptr;
    int i = static_cast<int>(value * static_cast<float>(n));
    if (i < 0) i = 0;
    if (i >= n) i = n - 1;
    return &bulletFly[i];
  }
};

class Shot : public Entity {
  SIM_CLASS_TOKEN(Shot, Entity)
  explicit Shot(AmmoType* type) : Entity(type), ammo_(type) {}
  Shot(AmmoType* type, LODShape* shape) : Entity(type, shape), ammo_(type) {}
  int GetClassSize() const override { return static_cast<int>(sizeof(Shot)); }
  // Shots are too small to hide what lies behind them.
  bool BlocksView() const override { return false; }

  AmmoType* GetAmmoType() const { return ammo_; }
  // The unit direction of flight (the velocity's; +z for a shot at rest).
  Vector3 Direction() const {
    if (Speed().SquareSize() <= 0.0f) return Vector3(0.0f, 0.0f, 1.0f);
    return Speed().Normalized();
  }
  // Whether the shot still flies (a dead shot has hit or expired).
  bool IsDead() const { return dead_; }
  void SetDead(bool dead) { dead_ = dead; }
  // Drawn only with a model and within 400 m of the scene camera.
  int IsDrawable() const override;

private:
  AmmoType* ammo_;  // the entity's own type, held by the entity
  bool dead_ = false;
};

// A shell (also flares, marker lights, countermeasures, smoke shells): unseen and silent while
// the time of the ammunition's "initTime" runs out after it is fired.
class ShotShell : public Shot {
  SIM_CLASS_TOKEN(ShotShell, Shot)
  ShotShell(AmmoType* type, LODShape* shape) : Shot(type, shape), initTimeLeft_(type ? type->initTime : 0.0f) {}
  // Lets time pass for the shell's timers.
  virtual void AdvanceTimers(float seconds) { initTimeLeft_ -= seconds; }
  bool IsSilent() const { return initTimeLeft_ > 0.0f; }
  // Not while the initial time runs, else the shot's rule.
  int IsDrawable() const override { return initTimeLeft_ > 0.0f ? 0 : Shot::IsDrawable(); }

private:
  float initTimeLeft_;
};

// A bullet (also spread shots): the shell's rule, and failing that a tracer once its start
// time has passed. The tracer is decided at creation: the creator asked for one and the
// ammunition's "tracerStartTime" is not negative; its start time is that value times
// (1 + the creator's random factor).
class ShotBullet : public ShotShell {
  SIM_CLASS_TOKEN(ShotBullet, ShotShell)
  ShotBullet(AmmoType* type, LODShape* shape, bool tracerAsked, float randomFactor)
      : ShotShell(type, shape),
        tracer_(tracerAsked && type && type->tracerStartTime >= 0.0f),
        tracerStartLeft_(type ? type->tracerStartTime * (1.0f + randomFactor) : 0.0f) {}
  void AdvanceTimers(float seconds) override {
    ShotShell::AdvanceTimers(seconds);
    tracerStartLeft_ -= seconds;
  }
  bool HasTracer() const { return tracer_; }
  int IsDrawable() const override {
    if (const int drawable = ShotShell::IsDrawable()) return drawable;
    return tracer_ && tracerStartLeft_ <= 0.0f ? 1 : 0;
  }

private:
  bool tracer_;
  float tracerStartLeft_;
};
