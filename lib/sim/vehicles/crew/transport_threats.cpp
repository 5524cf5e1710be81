// The threats a crewed vehicle notices: missiles launched at it and weapons locking on it, the
// commander's warning made from them each step, the order giver's countermeasures on demand,
// and the engine's camera shake.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "entity/entity_services.hpp"
#include "net/network_manager.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/effects/shots/shot.hpp"
#include "sim/vehicles/transport/transport.hpp"

namespace {

constexpr int kEngineShakeKind = 4;
constexpr int64_t kEngineShakePeriodMs = 1000;  // 1 s
constexpr float kMinLockerAim = 0.1f;

// The seat of a locker's commander: he is alive and sits in a turret of his vehicle whose
// selected weapon slot exists. False otherwise.
bool LockingSeat(const Entity* locker, TurretContext& seat) {
  const auto* ai = DynCast<const EntityAI>(locker);
  const AIBrain* brain = ai ? ai->EffectiveCommanderBrain() : nullptr;
  if (!brain || brain->GetLifeState() != AIBrain::kLifeAlive) return false;
  const auto* ride = DynCast<const EntityAIFull>(brain->GetVehicle());
  return ride && ride->FindGunnerTurret(brain->GetPerson(), seat) && seat.weapons && seat.weapons->CurrentSlot();
}

// The lock bits of a seat's selected weapon.
int SeatLockBits(const TurretContext& seat) {
  const MagazineSlot* slot = seat.weapons ? seat.weapons->CurrentSlot() : nullptr;
  return slot && slot->weapon ? slot->weapon->weaponLockSystem : 0;
}

int AmmoLockBits(const Entity& shot) {
  const auto* ammo = DynCast<const AmmoType>(shot.GetEntityType());
  return ammo ? ammo->weaponLockSystem : 0;
}

// A shot that no longer counts: gone, marked for deletion or out of life.
bool IsSpentShot(const Entity* shot) {
  if (!shot || shot->IsDeleted()) return true;
  const auto* flying = DynCast<const Shot>(shot);
  return flying && flying->GetTimeToLive() <= 0.0f;
}

// The warning from the vehicle's threat lists, dropping what no longer counts from them.
int ThreatListsWarning(Transport& vehicle) {
  int warning = 0;
  const auto* type = vehicle.GetAIType();
  const int lockBits = type ? type->_lockDetectionSystem : 0;
  const int missileBits = type ? type->_incommingMisslieDetectionSystem : 0;

  // Lockers whose commander still aims a weapon of a detected system at the vehicle.
  std::vector<SoftLink<Entity>>& lockers = vehicle.LockedBy();
  for (int i = static_cast<int>(lockers.size()) - 1; i >= 0; i--) {
    TurretContext seat;
    if (!LockingSeat(lockers[i].GetLink(), seat)) {
      lockers.erase(lockers.begin() + i);
      continue;
    }
    if (seat.weapons->targetAimed > kMinLockerAim && (SeatLockBits(seat) & lockBits) != 0) warning = 1;
  }

  // Missiles still coming: one flying away is forgotten at once.
  std::vector<SoftLink<Entity>>& missiles = vehicle.IncomingMissiles();
  for (int i = static_cast<int>(missiles.size()) - 1; i >= 0; i--) {
    const Entity* missile = missiles[i].GetLink();
    if (IsSpentShot(missile)) {
      missiles.erase(missiles.begin() + i);
      continue;
    }
    const Vector3 toUs = vehicle.Position() - missile->Position();
    if (missile->Orientation().Direction().DotProduct(toUs) <= 0.0f) {
      missiles.erase(missiles.begin() + i);
      continue;
    }
    if ((AmmoLockBits(*missile) & missileBits) != 0) warning = 3;
  }

  // The vehicle's own decoys: those spent, or farther off than their ammunition's control
  // range (when it has one), no longer count as active.
  std::vector<SoftLink<Entity>>& decoys = vehicle.LaunchedCounterMeasures();
  const Vector3 here = vehicle.Position();
  std::erase_if(decoys, [&here](const SoftLink<Entity>& cm) {
    const Entity* shot = cm.GetLink();
    if (IsSpentShot(shot)) return true;
    const auto* ammo = DynCast<const AmmoType>(shot->GetEntityType());
    const float range = ammo ? ammo->maxControlRange : 0.0f;
    return range > 0.0f && (shot->Position() - here).SquareSize() > range * range;
  });
  return warning;
}

}  // namespace

void Transport::OnIncomingMissile(Entity* missile, Object* shooter) {
  const auto* ammo = missile ? DynCast<const AmmoType>(missile->GetEntityType()) : nullptr;
  if (!ammo || ammo->simulation != AmmoShotMissile) return;
  EntityAI::OnIncomingMissile(missile, shooter);
  if (IsLocal()) AddIncomingMissile(missile);
}

void Transport::OnLockWarning(Entity* locker, bool locked) {
  if (!locker) return;
  if (!locked) {
    SetLockedBy(locker, false);
    return;
  }
  AIBrain* giver = CrewOrderBrain();
  const auto* ai = DynCast<EntityAI>(locker);
  const AIBrain* lockerBrain = ai ? ai->EffectiveCommanderBrain() : nullptr;
  if (!giver || !lockerBrain || !lockerBrain->GetVehicle()) return;
  const AIGroup* group = giver->GetGroup();
  const AICenter* center = group ? group->GetCenter() : nullptr;
  if (center && center->IsFriendly(ai->GetTargetSide())) return;
  std::vector<SoftLink<Entity>>& lockers = LockedBy();
  std::erase_if(lockers, [](const SoftLink<Entity>& l) { return !l.GetLink(); });
  if (std::any_of(lockers.begin(), lockers.end(), [locker](const SoftLink<Entity>& l) { return l.GetLink() == locker; }))
    return;
  lockers.emplace_back(locker);

  TurretContext seat;
  const auto* type = GetAIType();
  if (!type || !LockingSeat(locker, seat) || (SeatLockBits(seat) & type->_lockDetectionSystem) == 0) return;
  auto* vehicle = DynCast<EntityAI>(lockerBrain->GetVehicle());
  if (vehicle) giver->AddTarget(vehicle, 1.0f, 1.0f, 0.0f, vehicle->Position(), 0.0f);
  const int decoys = LaunchedCounterMeasureCount();
  if (decoys <= 0) return;
  auto* ride = DynCast<EntityAIFull>(lockerBrain->GetVehicle());
  if (!ride) return;
  if (ride->IsLocal()) {
    ride->BreakLockByCounterMeasures(*seat.weapons, decoys);
    return;
  }
  Entity* last = nullptr;
  for (const SoftLink<Entity>& cm : LaunchedCounterMeasures()) {
    if (cm.GetLink()) last = cm.GetLink();
  }
  if (INetworkManager* network = GetNetworkManager()) network->LaunchedCounterMeasures(last, ride, decoys);
}

bool Transport::FireCountermeasures(bool fire) {
  if (!fire) return false;
  AIBrain* giver = CrewOrderBrain();
  TurretContext seat;
  if (!giver || !FindTurret(giver->GetPerson(), seat) || !seat.weapons) return false;
  const int slot = seat.weapons->currentWeapon;
  const MagazineSlot* selected = seat.weapons->CurrentSlot();
  if (!selected || !selected->weapon || selected->weapon->simulation != WSCMLauncher) return false;
  seat.weapons->currentCounterMeasures = slot;
  return FireWeapon(seat, slot, nullptr);
}

void Transport::SimulateThreatWarning() {
  warningState = 0;
  // Nothing locking on, coming or launched: nothing to drop and no warning.
  if (LockedBy().empty() && IncomingMissiles().empty() && LaunchedCounterMeasures().empty()) return;
  warningState = ThreatListsWarning(*this);
}

void Transport::SimulateEngineShake(Time now) {
  if (!IsEngineOn()) return;
  // Within the period of the last shake, counted in whole milliseconds (the seconds between
  // two times are their millisecond difference x 0.001, at most the period exactly up to it).
  if (engineShakeTime <= now && int64_t(now.Ms()) - engineShakeTime.Ms() <= kEngineShakePeriodMs) return;
  GEntityServices().RequestCameraShake(kEngineShakeKind, Position(), this);
  engineShakeTime = now;
}
