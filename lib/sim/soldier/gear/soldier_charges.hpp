#pragma once

// What a soldier's charge and mine actions ask of the laid charges (the effects library
// installs its own at start-up; without it there are no charges to find or change).
//
// Main thread only.

#include <functional>

#include "core/math/vector3.hpp"

#include "core/strings/rstring.hpp"

class AmmoType;
class Entity;

// The magazine a charge of the ammunition gives back: its default magazine, else "PipeBomb".
RStringCT ChargeMagazineName(const AmmoType* ammo);

class SoldierChargeServices {
public:
  virtual ~SoldierChargeServices() = default;
  // The nearest laid mine within `range` metres of the point (only an active one when asked);
  // null when none lies that near.
  virtual Entity* FindNearestMine(const Vector3& at, float range, bool activeOnly) { return nullptr; }
  // The ammunition a charge or mine is of (null for anything else), and its rounds.
  virtual const AmmoType* ChargeAmmo(const Entity* charge) const { return nullptr; }
  virtual int ChargeRounds(const Entity* charge) const { return 1; }
  // What a laid object is: a time bomb, a mine or neither.
  enum class ChargeKind { None, TimeBomb, Mine };
  virtual ChargeKind KindOf(const Entity* charge) const { return ChargeKind::None; }
  // A time bomb's timer in seconds (above 1000000 while none runs), and whether a mine is armed.
  virtual float ChargeTimer(const Entity* charge) const { return 2000000.0f; }
  virtual bool IsMineArmed(const Entity* mine) const { return false; }
  // Every laid time bomb and unexploded mine within `range` metres of the point.
  virtual void ForChargesNear(const Vector3& at, float range, const std::function<void(Entity&)>& visit) {}
  // A time bomb's timer set, or grown (an unset one counting as 0).
  virtual void SetTimer(Entity* charge, float seconds) {}
  virtual void AddTimer(Entity* charge, float seconds) {}
  // The mine no longer fires: here when it is simulated here, else asked of its owner.
  virtual void DeactivateMine(Entity* mine) {}
  // The charge leaves the world: here when it is simulated here, else deleted by its owner.
  virtual void DeleteCharge(Entity* charge) {}
};

SoldierChargeServices& GSoldierChargeServices();
// Installs services (null: the defaults); the previous ones (null for the defaults).
SoldierChargeServices* SetSoldierChargeServices(SoldierChargeServices* services);
