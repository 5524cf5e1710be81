// The order giver directing the primary gunner: which target and weapon he wants for the gunner's
// seat, the target, load and fire orders that follow from it over the intercom, and a unit's
// weapon choice for a seat.

#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/commands/crew_command_network.hpp"
#include "sim/vehicles/commands/crew_radio_messages.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"

namespace {

void ClearRecord(Transport::CommanderFireRecord& record) {
  record.target = SoftLink<Object>();
  record.gunner = SoftLink<Object>();
  record.weapon = -1;
  record.commanded = false;
}

bool AutoFireSelected(const WeaponsState& weapons) {
  const MagazineSlot* slot = weapons.CurrentSlot();
  return slot && slot->weaponMode && slot->weaponMode->autoFire;
}

// Links to the object unless the link holds its tracker already (the null tracker for no
// object): a link made anew would share the same tracker.
void Relink(SoftLink<Object>& link, Object* object) {
  if (link.GetTracker() == (object ? object->GetTracker() : NullSoftLinkTracker())) return;
  link = SoftLink<Object>(object);
}

}  // namespace

void Transport::DirectPrimaryGunner(AIBrain& giver) { DirectPrimaryGunner(giver, PrimaryGunnerTurret()); }

void Transport::DirectPrimaryGunner(AIBrain& giver, Turret* const gun) {
  if (!radio_) return;
  // GetPrimaryGunnerTurret's seat: the primary gunner's turret, whose context is made once a
  // fire result or the aim needs it, else the vehicle's own seat.
  TurretContext seat;
  Person* gunner = nullptr;
  WeaponsState* seatWeapons = nullptr;
  if (gun) {
    gunner = gun->GetGunner();
    seatWeapons = &gun->GetWeapons();
  } else {
    if (!GetPrimaryGunnerTurret(seat)) return;
    gunner = seat.gunner;
    seatWeapons = seat.weapons;
  }
  if (!gunner || !seatWeapons) return;
  bool seatMade = !gun;
  const auto seatContext = [&]() -> TurretContext& {
    if (!seatMade) {
      seat = gun->Context();
      seatMade = true;
    }
    return seat;
  };
  AIBrain* gunnerBrain = gunner->GetBrain();
  if (!gunnerBrain || gunnerBrain == &giver || !gunnerBrain->IsAlive()) return;
  WeaponsState& weapons = *seatWeapons;
  CommanderFireRecord& record = commanderFire;
  const AIGroup* group = giver.GetGroup();
  const AICenter* center = group ? group->GetCenter() : nullptr;

  // The target choice for the gunner's seat. The seat's weapon that can fire at a known
  // target; -1 for none.
  const auto fireableSlot = [&](const TargetNormal* known) {
    bool canFire = false;
    float surplus = 0.0f;
    int slot = -1;
    if (!known || !known->GetObject() || !SeatFireResult(seatContext(), *known, canFire, surplus, slot)) return -1;
    return canFire ? slot : -1;
  };
  const TargetNormal* assigned = giver.GetTargetAssigned();
  const Object* kept = record.target.GetLink();
  const TargetNormal* keptKnown = group && kept ? group->GetTargets().Find(DynCast<const Entity>(kept)) : nullptr;
  if (const int slot = fireableSlot(assigned); slot >= 0) {
    record.target = SoftLink<Object>(assigned->GetObject());
    record.weapon = slot;
    record.commanded = true;
  } else if (const int keptSlot = fireableSlot(keptKnown); keptSlot >= 0) {
    record.weapon = keptSlot;
  } else if (!record.commanded || !kept) {
    // The search finds nothing for a gunner without a group and a side to know targets by.
    int slot = -1;
    const AIGroup* gunnerGroup = gunnerBrain->GetGroup();
    const TargetNormal* best = gunnerGroup && gunnerGroup->GetCenter() ? BestSeatTarget(seatContext(), slot) : nullptr;
    Relink(record.target, best ? best->GetObject() : nullptr);
    record.weapon = best ? slot : -1;
    record.commanded = false;
  }
  if (record.target.GetLink()) Relink(record.gunner, gunner);

  // A commanded target the unit no longer has, known weakly or as a friend, is given up.
  kept = record.target.GetLink();
  if (record.commanded && kept && (!assigned || assigned->GetObject() != kept)) {
    keptKnown = group ? group->GetTargets().Find(DynCast<const Entity>(kept)) : nullptr;
    const bool weak = !keptKnown || keptKnown->KnowledgeLevel(*group) < 3;
    const bool friendly = keptKnown && center && center->IsFriendly(keptKnown->side);
    if (weak || friendly) {
      const TargetNormal* enabled = giver.GetTargetEnableFire();
      if (enabled && enabled->GetObject() == kept) giver.SetTargetEnableFire(nullptr);
      ClearRecord(record);
    }
  }

  // A new weapon for this gunner is ordered loaded.
  if (record.gunner.GetLink() == gunner && weapons.CheckSlot(record.weapon) >= 0 &&
      record.weapon != record.lastWeapon) {
    record.lastWeapon = record.weapon;
    // The owner of a vehicle kept elsewhere gives the order there.
    if (IsLocal()) {
      SendLoad(gunner, record.weapon);
    } else {
      SendCrewOrder(*Ref<RadioMessageVLoad>(new RadioMessageVLoad(this, gunner, record.weapon)));
    }
  }

  if (!radio_->IsIdle()) return;
  Object* target = record.target.GetLink();
  if (target == weapons.fireTarget.GetLink()) {
    // The seat's single-shot weapon aims and waits for his FIRE, whether the target is his own
    // pick or the one his unit was assigned: a target assigned him is engaged like any other.
    if (!weapons.firePrepareOnly || !target || AutoFireSelected(weapons)) return;
    const int slot = weapons.CheckSlot(weapons.currentWeapon);
    const MagazineSlot* selected = weapons.Slot(slot);
    if (!selected || !selected->magazine || selected->magazine->GetAmmo() <= 0 || !IsSlotReady(weapons, slot)) return;
    const float reach = selected->weaponMode ? selected->weaponMode->maxRange : 0.0f;
    if ((target->Position() - AimingPosition()).SquareSize() > reach * reach) return;
    if (AimQualityAt(seatContext(), slot, target) < kMinFireAimQuality) return;
    if (CommanderMayEngage(target)) {
      SendSimpleCommand(gunner, SCFire);
    } else if (CannotFireReportDue(now, GetLastShotTime())) {
      if (AIGroup* group = giver.GetGroup()) group->ReportFireStatus(&giver, false);
    }
    return;
  }
  // Without a target of his own the order giver leaves the seat's (one set by a script or by
  // the gunner's own search stays; the gunner's step drops it once it cannot be engaged).
  if (!target) return;
  // A gunner firing on his own keeps his choice unless the record's target is one he hardly
  // knows.
  if (AutoFireSelected(weapons)) {
    const AIGroup* gunnerGroup = gunnerBrain->GetGroup();
    const TargetNormal* known =
        gunnerGroup ? gunnerGroup->GetTargets().Find(DynCast<const Entity>(target)) : nullptr;
    if (!known || known->KnowledgeLevel(*gunnerGroup) > 3) return;
  }
  SendTarget(gunner, target);
  if (!gunnerBrain->IsLocal()) weapons.fireTarget = SoftLink<Object>(target);
}

void Transport::LoadWeapon(AIBrain* unit, TurretContext& context, int index) {
  if (!context.weapons) return;
  const Entity* person = unit ? unit->GetPerson() : nullptr;
  const bool ownSeat = person && person == context.gunner;
  const bool commandsGun = manualFire && context.turretType && context.turretType->primaryGunner && unit &&
                           unit == EffectiveCommanderBrain();
  if (ownSeat || commandsGun || !context.gunner) {
    SelectWeaponOf(context, index);
    return;
  }
  // The owner of a vehicle kept elsewhere gives the order there.
  const int weapon = context.weapons->CheckSlot(index);
  if (IsLocal()) {
    SendLoad(context.gunner, weapon);
  } else {
    SendCrewOrder(*Ref<RadioMessageVLoad>(new RadioMessageVLoad(this, context.gunner, weapon)));
  }
}
