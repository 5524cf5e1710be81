// The laid charges as a soldier's charge and mine actions see them: the nearest mine around
// him, the charges and mines lying near a point, a charge's ammunition and rounds, a time
// bomb's timer, and removing or deactivating a charge where it is simulated (the owner is
// asked through the network manager otherwise).

#include "sim/effects/destruction/laid_charge_services.hpp"

#include "net/network_manager.hpp"
#include "sim/effects/destruction/placed_charges.hpp"
#include "sim/effects/soldier_caches.hpp"
#include "sim/soldier/gear/soldier_charges.hpp"

namespace {

class LaidCharges : public SoldierChargeServices {
public:
  // Squared distances are compared throughout, so no root is taken. Exploded mines are passed
  // over, and deactivated ones too when activeOnly is set. Null means that no mine qualified.
  Entity* FindNearestMine(const Vector3& at, float range, bool activeOnly) override {
    Mine* best = nullptr;
    float bestDistance2 = range * range;
    GSoldierCacheSource().ForObjectsNear(at, range, [&](Object& object) {
      auto* mine = DynCast<Mine>(&object);
      if (!mine || mine->HasExploded() || (activeOnly && !mine->IsActive())) return;
      const float distance2 = (mine->Position() - at).SquareSize();
      // The first mine may lie exactly at the range, but a later one must be strictly nearer, so
      // the first visited wins a tie. With range 5 the limit starts at 25; a mine 3 m away lowers
      // it to 9, and another at 3 m is then refused.
      if (distance2 <= bestDistance2 && (!best || distance2 < bestDistance2)) {
        best = mine;
        bestDistance2 = distance2;
      }
    });
    return best;
  }
  // A shot that is neither a mine nor a time bomb gives null even if it has an ammo type.
  const AmmoType* ChargeAmmo(const Entity* charge) const override {
    const auto* shot = DynCast<const Shot>(charge);
    return shot && (DynCast<const Mine>(charge) || DynCast<const PipeBomb>(charge)) ? shot->GetAmmoType() : nullptr;
  }
  ChargeKind KindOf(const Entity* charge) const override {
    if (DynCast<const PipeBomb>(charge)) return ChargeKind::TimeBomb;
    return DynCast<const Mine>(charge) ? ChargeKind::Mine : ChargeKind::None;
  }
  float ChargeTimer(const Entity* charge) const override {
    const auto* bomb = DynCast<const PipeBomb>(charge);
    // Anything but a time bomb answers 1000001, just above kUnsetTimer, and so reads as an unset
    // timer.
    return bomb ? bomb->GetTimeToLive() : PipeBomb::kUnsetTimer + 1.0f;
  }
  bool IsMineArmed(const Entity* entity) const override {
    const auto* mine = DynCast<const Mine>(entity);
    return mine && mine->IsActive();
  }
  void ForChargesNear(const Vector3& at, float range, const std::function<void(Entity&)>& visit) override {
    GSoldierCacheSource().ForObjectsNear(at, range, [&](Object& object) {
      const auto* mine = DynCast<Mine>(&object);
      const auto* bomb = DynCast<PipeBomb>(&object);
      // The condition splits on the mine: a mine is skipped once exploded, anything else unless it
      // is an unexploded time bomb. Deactivated mines are still visited.
      if (mine ? mine->HasExploded() : !bomb || bomb->HasExploded()) return;
      if ((object.Position() - at).SquareSize() > range * range) return;
      if (auto* entity = DynCast<Entity>(&object)) visit(*entity);
    });
  }
  void SetTimer(Entity* charge, float seconds) override {
    if (auto* bomb = DynCast<PipeBomb>(charge)) bomb->SetTimer(seconds);
  }
  void AddTimer(Entity* charge, float seconds) override {
    if (auto* bomb = DynCast<PipeBomb>(charge)) bomb->AddTimer(seconds);
  }
  void DeactivateMine(Entity* entity) override {
    auto* mine = DynCast<Mine>(entity);
    if (!mine) return;
    // The flag is changed directly only where the mine is local; elsewhere the request goes out,
    // and without a network manager nothing happens.
    if (mine->IsLocal()) {
      mine->SetActive(false);
    } else if (INetworkManager* network = GetNetworkManager()) {
      network->AskForDeactivateMine(mine);
    }
  }
  void DeleteCharge(Entity* charge) override {
    if (!charge) return;
    if (charge->IsLocal()) {
      charge->SetDelete();
    } else if (INetworkManager* network = GetNetworkManager()) {
      network->AskForDeleteVehicle(charge);
    }
  }
};

}  // namespace

SoldierChargeServices* InstallLaidChargeServices() {
  // The static object outlives the call, so the installed pointer stays valid, and a repeated call
  // installs the same object.
  static LaidCharges charges;
  return SetSoldierChargeServices(&charges);
}
