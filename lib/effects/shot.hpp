#pragma once

// Shots as the world's sound update sees them: the shot entity of an ammunition type
// (armed/ammo_type.hpp) that flies with a velocity. The shots-and-effects subsystem grows it
// into the projectiles with their flight and hits.
//
// Main thread only.

#include "armed/ammo_type.hpp"
#include "config/main/sound_pars.hpp"
#include "core/containers/auto_array.hpp"
#include "core/math/vector3.hpp"
#include "entity/entity.hpp"
#include "entity/entity_type.hpp"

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
