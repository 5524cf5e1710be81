#pragma once

// Turret: one weapon position of a crewed vehicle, with its own weapons and its child turrets
// (a commander's cupola on a gunner's turret), and the type that says whether it is the
// vehicle's primary gunner. Least form: the tree of turrets, their weapons and gunners; the
// crewed-vehicles subsystem grows them into the turrets loaded from the type's Turrets class
// with their aiming, views and crew.
//
// Main thread only.

#include <memory>
#include <vector>

#include "armed/weapons_state.hpp"
#include "core/containers/ref_count.hpp"

class TurretType : public RefCount {
public:
  explicit TurretType(bool primaryGunner = false, bool primaryObserver = false)
      : primaryGunner(primaryGunner), primaryObserver(primaryObserver) {}
  bool primaryGunner;
  bool primaryObserver;
};

class Turret {
public:
  explicit Turret(TurretType* type) : type_(type) {}
  Turret(const Turret&) = delete;
  Turret& operator=(const Turret&) = delete;

  TurretType* GetType() const { return type_.GetRef(); }
  WeaponsState& GetWeapons() { return weapons_; }
  Person* GetGunner() const { return gunner_; }
  void SetGunner(Person* gunner) { gunner_ = gunner; }

  // The child turrets, in the type's order.
  std::vector<std::unique_ptr<Turret>>& Turrets() { return turrets_; }
  const std::vector<std::unique_ptr<Turret>>& Turrets() const { return turrets_; }
  Turret* AddTurret(TurretType* type) {
    turrets_.push_back(std::make_unique<Turret>(type));
    return turrets_.back().get();
  }

  // The context of this turret.
  TurretContext Context() {
    TurretContext context;
    context.turret = this;
    context.turretType = type_.GetRef();
    context.gunner = gunner_;
    context.weapons = &weapons_;
    context.hasChildTurrets = !turrets_.empty();
    context.primaryObserver = type_ && type_->primaryObserver;
    return context;
  }

private:
  Ref<TurretType> type_;
  WeaponsState weapons_;
  Person* gunner_ = nullptr;  // the seated person, owned by the world's lists
  std::vector<std::unique_ptr<Turret>> turrets_;
};
