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
