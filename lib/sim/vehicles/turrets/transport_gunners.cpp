// The gunners of the crew's thinking step (transport_crew_think.cpp): dead gunners and a dead
// driver reported to a living crew member, every seat's AI gunner choosing, aiming at and firing
// on its target, and the countermeasures launched against threats.

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/math/random_generator.hpp"
#include "entity/entity_services.hpp"
#include "mission/arcade_enums.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/threat/ai_attack_evaluation.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/crew/transport_crew_walks.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/transport_fire_choice.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_helpers.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace {

// Where a seat's shots start from: the vehicle's aiming point.
Vector3 SeatOrigin(const Transport& vehicle) { return vehicle.AimingPosition(); }

// A target's state as a brain knows it (the states a fire order records).
int KnownState(const AIBrain* brain, const Object* target) { return Transport::KnownTargetState(brain, target); }

// The first slot whose mode fires on its own with a magazine holding rounds; -1 for none.
int FirstLoadedAutoFireSlot(const WeaponsState& weapons) {
  for (int i = 0; i < weapons.SlotCount(); i++) {
    const MagazineSlot& slot = *weapons.Slot(i);
    if (slot.weaponMode && slot.weaponMode->autoFire && slot.magazine && slot.magazine->GetAmmo() > 0) return i;
  }
  return -1;
}

void ResetFireRecord(WeaponsState& weapons) {
  weapons.fireGunner = SoftLink<Object>();
  weapons.fireMode = -1;
  weapons.fireTarget = SoftLink<Object>();
}

// A person's brain is his own link (no kind of person answers PersonBrain otherwise), read
// without a virtual call.
AIBrain* GunnerBrainOf(const Person* gunner) { return gunner ? gunner->GetBrain() : nullptr; }

AIBrain* CrewBrainOf(const Entity* person) { return GunnerBrainOf(DynCast<const Person>(person)); }

// The living crew member learns that the dead one is dead: the group of both hears the loss
// from him ("unit killed", once; a unit already marked down leaves its subgroup). Only within one
// group and on the machine of the living one's brain. True when reported.
bool ReportDead(AIBrain* dead, AIBrain* living) {
  AIGroup* group = dead ? dead->GetGroup() : nullptr;
  if (!group || !living || !living->IsAlive() || !living->IsLocal() || living->GetGroup() != group) return false;
  group->ReportUnitKilled(living, dead);
  return true;
}

// Visits the turrets' gunners' brains (null for an empty seat) top-level turret first, then its
// children depth first, until the visitor answers true.
template <class Visit>
bool VisitGunnerBrains(const std::vector<std::unique_ptr<Turret>>& turrets, Visit& visit) {
  for (const std::unique_ptr<Turret>& t : turrets) {
    if (visit(GunnerBrainOf(t->GetGunner())) || VisitGunnerBrains(t->Turrets(), visit)) return true;
  }
  return false;
}

// The turrets' gunners in the visiting order of VisitGunnerBrains (null for an empty seat), at
// most `max` of them; false when the tree has more seats.
bool GatherGunners(const std::vector<std::unique_ptr<Turret>>& turrets, const Person** out, int& count, int max) {
  for (const std::unique_ptr<Turret>& t : turrets) {
    if (count >= max) return false;
    out[count++] = t->GetGunner();
    if (!GatherGunners(t->Turrets(), out, count, max)) return false;
  }
  return true;
}

// Whether a gunner's unit is dead. The seats are read in passes (the turrets, their gunners,
// then the units) so that what each pass fetches is fetched side by side.
bool AnyGunnerDead(const std::vector<std::unique_ptr<Turret>>& turrets) {
  constexpr int kSeats = 8;
  const Person* gunners[kSeats];
  int count = 0;
  if (GatherGunners(turrets, gunners, count, kSeats)) {
    AIBrain* brains[kSeats];
    for (int i = 0; i < count; i++) brains[i] = GunnerBrainOf(gunners[i]);
    for (int i = 0; i < count; i++) {
      if (brains[i] && !brains[i]->IsAlive()) return true;
    }
    return false;
  }
  bool dead = false;
  auto findDead = [&dead](AIBrain* brain) {
    dead = brain && !brain->IsAlive();
    return dead;
  };
  VisitGunnerBrains(turrets, findDead);
  return dead;
}

}  // namespace

void Transport::PrefetchCrew() const {
  if (Entity* seat = GetDriver()) __builtin_prefetch(seat);
  for (const std::unique_ptr<Turret>& t : turrets_) {
    if (Person* gunner = t->GetGunner()) {
      __builtin_prefetch(gunner);
      gunner->PrefetchBrainLink();
    }
  }
  for (int i = 0; i < cargo_.Size(); i++) {
    if (Entity* seat = cargo_[i].GetLink()) __builtin_prefetch(seat);
  }
}

bool Transport::ReportDeadCrew() {
  // Most steps nobody aboard is dead: the seats reported on are looked at first (the driver
  // fetched while the gunners are read).
  Entity* const driverSeat = GetDriver();
  if (driverSeat) __builtin_prefetch(driverSeat);
  const bool deadGunner = AnyGunnerDead(turrets_);
  AIBrain* driver = CrewBrainOf(driverSeat);
  const bool deadDriver = driver && !driver->IsAlive();
  if (!deadGunner && !deadDriver) return false;
  // The one who reports: the last living cargo soldier, else the first living gunner, else the
  // driver when alive.
  AIBrain* living = nullptr;
  for (int i = CargoSeatCount() - 1; i >= 0 && !living; i--) {
    AIBrain* brain = CrewBrainOf(GetCargo(i));
    if (brain && brain->IsAlive()) living = brain;
  }
  auto firstLiving = [&living](AIBrain* brain) {
    if (brain && brain->IsAlive()) living = brain;
    return living != nullptr;
  };
  if (!living) VisitGunnerBrains(turrets_, firstLiving);
  if (!living && !deadDriver) living = driver;
  if (!living) return false;
  auto reportDead = [living](AIBrain* brain) {
    if (brain && !brain->IsAlive()) ReportDead(brain, living);
    return false;
  };
  if (deadGunner) VisitGunnerBrains(turrets_, reportDead);
  return deadDriver && ReportDead(driver, living);
}

void Transport::DropStaleGetInUnit() {
  for (int i = 0; i < getinUnits_.Size(); i++) {
    const AIBrain* unit = getinUnits_[i].GetLink();
    const Entity* person = unit ? unit->GetPerson() : nullptr;
    // Gone, or bound for another vehicle: assigned to one, or seated in one already.
    const Entity* assigned = unit ? unit->GetVehicleAssigned() : nullptr;
    const Object* seated = person && person->GetInVehicle() > 0 ? person->GetInVehicleLink() : nullptr;
    if (!unit || !person || (assigned && assigned != this) || (seated && seated != this)) {
      getinUnits_.Delete(i);
      return;
    }
  }
}

void Transport::SelectCommandedWeapon(AIBrain& giver) {
  TurretContext seat;
  const TargetNormal* commanded = giver.GetTargetAssigned();
  if (!commanded || !commanded->GetObject() || !GetPrimaryGunnerTurret(seat) || !seat.weapons) return;
  bool canFire = false;
  float surplus = 0.0f;
  int slot = -1;
  if (SeatFireResult(seat, *commanded, canFire, surplus, slot) && canFire && slot >= 0 &&
      seat.weapons->currentWeapon != slot) {
    seat.weapons->SelectWeapon(this, slot, false);
  }
}

void Transport::ApplyCombatHide() {
  const AIBrain* commander = EffectiveCommanderBrain();
  if (!commander || !transportType_ || !transportType_->hideProxyInCombat) return;
  const bool combat = CrewCombatMode(*commander) > AIBrain::kCombatSafe;
  auto* state = DynCast<EntityVisualState>(GetVisualState());
  if (transportType_->hasDriver) {
    if (auto* driver = DynCast<EntityAI>(GetDriver())) {
      driverHiddenWanted = combat || transportType_->forceHideDriver ? 1.0f : 0.0f;
      if (auto* vehicleState = DynCast<TransportVisualState>(state)) vehicleState->driverHidden = driverHiddenWanted;
      const RStringCT move = DriverSeatMove(driverHiddenWanted > 0.5f);
      if (!move.IsEmpty()) driver->SwitchActionByName(move);
    }
  }
  if (!state) return;
  HideGunnerFunc hide(combat);
  ForEachTurretV(*state, hide);
}

bool Transport::ApplyCombatHideOnChange(const AIBrain* commander) {
  int8_t combat = -1;
  return ApplyCombatHideOnChange(commander, combat);
}

void Transport::GunnerStep(TurretContext& context, const Entity* player, float deltaT) {
  SeatGunnerStep(context, player, nullptr, deltaT);
}

void Transport::GunnerStep(TurretContext& context, const Entity* player, const CrewStepBrains& known, float deltaT) {
  SeatGunnerStep(context, player, &known, deltaT);
}

void Transport::SeatGunnerStep(TurretContext& context, const Entity* player, const CrewStepBrains* known,
                               float deltaT) {
  AIBrain* unit = GunnerBrainOf(context.gunner);
  if (!unit || !unit->IsAlive()) return;
  if (unit->IsPlayerGiven(player)) {
    if (context.turret) PlayerGunner(context, deltaT);
    return;
  }
  if (unit->IsAnyPlayerGiven(player) || !unit->IsLocal()) return;
  WeaponsState& weapons = *context.weapons;
  // The record goes once its target is gone or known to be worse off than when it was chosen.
  const Object* fireTarget = weapons.fireTarget.GetLink();
  if (!fireTarget ||
      (!weapons.firePrepareOnly &&
       KnownState(known ? known->commander : EffectiveCommanderBrain(), fireTarget) < weapons.fireInitState)) {
    ResetFireRecord(weapons);
  }
  const bool primary = context.turretType && context.turretType->primaryGunner;
  if (primary && unit != (known ? known->orderGiver : CrewOrderBrain())) {
    const MagazineSlot* slot = weapons.CurrentSlot();
    // Only a seat with a weapon that fires on its own and rounds for it looks for targets; it
    // takes the first such weapon when none is selected.
    const int autoSlot = FirstLoadedAutoFireSlot(weapons);
    if (autoSlot >= 0 && (!slot || (slot->weaponMode && slot->weaponMode->autoFire))) {
      if (!slot) weapons.SelectWeapon(this, autoSlot, false);
      SelectGunnerTarget(context);
    }
  } else {
    // The other seats, and the order giver's own: the weapon that can fire at the unit's
    // commanded target, then the weapon of a fire record made for this gunner.
    if (const TargetNormal* commanded = unit->GetTargetAssigned(); commanded && commanded->GetObject()) {
      bool canFire = false;
      float surplus = 0.0f;
      int slot = -1;
      if (SeatFireResult(context, *commanded, canFire, surplus, slot) && canFire && weapons.CheckSlot(slot) >= 0 &&
          weapons.currentWeapon != slot) {
        weapons.SelectWeapon(this, slot, false);
      }
    }
    if (weapons.fireGunner.GetLink() == context.gunner && weapons.CheckSlot(weapons.fireMode) >= 0 &&
        weapons.currentWeapon != weapons.fireMode) {
      weapons.SelectWeapon(this, weapons.fireMode, false);
    }
  }
  AIGunner(context, deltaT);
  if (known) {
    GunnerFollowsCommandersHatch(context, *unit, player, known->commander, known->seats);
  } else {
    GunnerFollowsCommandersHatch(context);
  }
  RegisterWeaponCover(context);
}

bool Transport::SeatFireResult(const TurretContext& context, const TargetNormal& target, bool& canFire,
                               float& surplus, int& slot) {
  const EntityAI* entity = target.GetObject();
  canFire = false;
  slot = -1;
  surplus = -std::numeric_limits<float>::max();
  if (!entity || !context.weapons) return false;
  // Each weapon of this one seat at the target's present distance, with what its blast does
  // around the target; only what is loaded now.
  AttackResult attack;
  BestFireResultForTurret best(target, attack, GEntityServices().ViewDistance());
  best.distance = (entity->Position() - SeatOrigin(*this)).Size();
  best.withSplash = true;
  best.allowReload = false;
  if (manualFire && context.turretType && context.turretType->primaryGunner) {
    // The commander chose the weapon: no other is weighed, and none when none is selected.
    if (context.weapons->CheckSlot(context.weapons->currentWeapon) < 0) return false;
    best.onlySlot = context.weapons->currentWeapon;
  }
  TurretContextV seat;
  static_cast<TurretContext&>(seat) = context;
  best(*this, seat);
  if (!best.found) return false;
  canFire = true;
  slot = attack.weapon;
  surplus = attack.Net();
  return true;
}

void Transport::KeepOwnFireHeld(TurretContext& context) {
  // A weapon that fires on its own goes at once; a single-shot weapon of a seat the order giver
  // directs only aims until his FIRE order comes.
  const MagazineSlot* selected = context.weapons->CurrentSlot();
  const bool autoFire = selected && selected->weaponMode && selected->weaponMode->autoFire;
  context.weapons->firePrepareOnly = !autoFire && OrderGiverDirects(context);
}

bool Transport::SelectGunnerTarget(TurretContext& context) {
  const AIBrain* unit = GunnerBrainOf(context.gunner);
  const AIGroup* group = unit ? unit->GetGroup() : nullptr;
  const AICenter* center = group ? group->GetCenter() : nullptr;
  if (!group || !center) return false;
  WeaponsState& weapons = *context.weapons;
  // A kept target that can still be fired on stays; one known worse off than when chosen,
  // unseen for more than 30 s, or out of reach of the loaded round (a laser-guided round at a
  // plain vehicle, a round without airLock at an aircraft in flight) is dropped.
  if (const Object* kept = weapons.fireTarget.GetLink()) {
    const TargetNormal* known = group->GetTargets().Find(DynCast<const Entity>(kept));
    if (known && (KnownState(unit, kept) < weapons.fireInitState || now > known->GetLastSeen() + 30.0f)) {
      known = nullptr;
    }
    const auto* entity = DynCast<const EntityAI>(kept);
    const AmmoType* ammo = weapons.GetSlotAmmo(weapons.currentWeapon);
    if (known && entity && ammo && !entity->CanBeLockedBy(*ammo)) known = nullptr;
    bool canFire = false;
    float surplus = 0.0f;
    int slot = -1;
    if (known && SeatFireResult(context, *known, canFire, surplus, slot) && canFire) {
      KeepOwnFireHeld(context);
      return true;
    }
    ResetFireRecord(weapons);
  }
  int chosenSlot = -1;
  const TargetNormal* chosen = BestSeatTarget(context, chosenSlot);
  if (!chosen) return false;
  weapons.fireTarget = SoftLink<Object>(chosen->GetObject());
  weapons.fireGunner = SoftLink<Object>(context.gunner);
  weapons.fireMode = chosenSlot;
  weapons.fireInitState = KnownState(unit, chosen->GetObject());
  if (weapons.currentWeapon != chosenSlot) weapons.SelectWeapon(this, chosenSlot, false);
  KeepOwnFireHeld(context);
  return true;
}

const TargetNormal* Transport::BestSeatTarget(TurretContext& context, int& chosenSlot) {
  const AIBrain* unit = GunnerBrainOf(context.gunner);
  const AIGroup* group = unit ? unit->GetGroup() : nullptr;
  const AICenter* center = group ? group->GetCenter() : nullptr;
  chosenSlot = -1;
  if (!group || !center || !context.weapons) return nullptr;
  const TargetList& list = group->GetTargets();
  int examined = 0, results = 0;
  float best = -3.4028235e38f;
  const TargetNormal* chosen = nullptr;
  const auto examine = [&](const TargetNormal* t) {
    if (!t || !t->isKnown || t->vanished || t->destroyed || !t->GetObject()) return;
    if (t->KnowledgeLevel(*group) <= 3 || !center->IsEnemy(t->side)) return;
    examined++;
    bool canFire = false;
    float surplus = 0.0f;
    int slot = -1;
    if (!SeatFireResult(context, *t, canFire, surplus, slot)) return;
    results++;
    if (canFire && surplus > best) {
      best = surplus;
      chosen = t;
      chosenSlot = slot;
    }
  };
  for (int sub = 0; sub < TargetList::kSubListCount; sub++) {
    for (int i = 0; i < list.Count(sub) && examined < kMaxTargetsExamined && results < kMaxFireResults; i++) {
      examine(list.Get(sub, i));
    }
  }
  examine(unit->GetCurrentTarget());
  return chosen;
}

const AIBrain* Transport::PositionGunnerBrain(const TurretContext& context) const {
  return GunnerBrainOf(context.gunner);
}

namespace {

// Where a gunner's brain looks, from the seat: at its watched knowledge or position; zero when
// it watches nothing in particular.
Vector3 WatchDirection(const AIBrain* unit, const Vector3& origin) {
  if (!unit) return Vector3(0.0f, 0.0f, 0.0f);
  switch (unit->GetWatchMode()) {
    case WMTgt:
    case WMTgtGlance:
      if (const TargetNormal* watched = unit->GetWatchTarget()) return watched->GetEstimatedPosition() - origin;
      break;
    case WMPos:
    case WMPosGlance:
      return unit->GetWatchPosition() - origin;
    default:
      break;
  }
  return Vector3(0.0f, 0.0f, 0.0f);
}

}  // namespace

void Transport::AimSeat(TurretContext& context, const Vector3& direction) {
  TurretMount mount;
  if (!context.turret || !context.turretType || !FindTurretMount(*this, context.turret, mount)) return;
  Matrix3 inverse;
  inverse.SetTranspose(mount.mounting);
  context.turret->AimWanted(*mount.state, *context.turretType, inverse * direction, mount.mounting);
}

void Transport::AIGunner(TurretContext& context, float deltaT) {
  if (GetIsDead() || IsDead()) return;
  WeaponsState& weapons = *context.weapons;
  Object* target = weapons.fireTarget.GetLink();
  if (!target) {
    // Without a target the gun looks ahead for a while, then where its gunner watches.
    if (now < aimAheadUntil) {
      AimSeat(context, Orientation().Direction());
      return;
    }
    aimAheadUntil = Time(Time::kMin);
    const Vector3 watch = WatchDirection(GunnerBrainOf(context.gunner), SeatOrigin(*this));
    if (watch.SquareSize() > 0.1f) AimSeat(context, watch);
    return;
  }
  const int slot = weapons.currentWeapon;
  // The gun points from its muzzle at the aim point of the current weapon (with the drop and
  // lead of its round); at the target itself when there is none.
  Vector3 direction = target->Position() - SeatOrigin(*this);
  Vector3 aim;
  if (const auto* entity = DynCast<const EntityAI>(target);
      entity && context.turret && GetAimVector(context, std::max(slot, 0), aim, *entity, false)) {
    direction = aim;
  }
  AimSeat(context, direction);
  if (weapons.CheckSlot(slot) < 0 || weapons.firePrepareOnly) return;
  // Under a player's orders the gunner fires on his own only with a weapon that fires on its own.
  if (const AIBrain* giver = CrewOrderBrain(); giver && giver->IsAnyPlayer() && giver->IsLocal() && !weapons.fireCommanded) {
    const MagazineSlot* selected = weapons.CurrentSlot();
    if (!selected || !selected->weaponMode || !selected->weaponMode->autoFire) return;
  }
  if (manualFire && context.turretType && context.turretType->primaryGunner) return;
  if (AimQualityAt(context, slot, target) < kMinFireAimQuality) return;
  if (!IsLineOfFireClear(context, slot, target)) return;
  if (!CommanderMayEngage(target)) {
    // On the weapons' own clock, that of their shot times; the order giver's unit tells his
    // group that it cannot fire.
    if (CannotFireReportDue(now, GetLastShotTime())) {
      AIBrain* giver = CrewOrderBrain();
      if (AIGroup* group = giver ? giver->GetGroup() : nullptr) group->ReportFireStatus(giver, false);
    }
  } else if (!GunnerFriendTo(context, target)) {
    FireWeapon(context, slot, DynCast<Entity>(target));
  }
  weapons.fireCommanded = false;
}

bool Transport::GunnerFriendTo(const TurretContext& context, const Object* target) const {
  const AIBrain* unit = GunnerBrainOf(context.gunner);
  const AIGroup* group = unit ? unit->GetGroup() : nullptr;
  const AICenter* center = group ? group->GetCenter() : nullptr;
  const TargetNormal* known = center ? group->GetTargets().Find(DynCast<const Entity>(target)) : nullptr;
  return known && center->IsFriendly(known->side);
}

bool Transport::CommanderMayEngage(const Object* target) const {
  if (!target) return false;
  const AIBrain* unit = CrewOrderBrain();
  if (!unit) unit = EffectiveCommanderBrain();
  // A player decides for himself.
  if (!unit || unit->IsAnyPlayer()) return true;
  // The rule AI soldiers fire by: open fire, or the one target the unit was allowed to fire at.
  if (unit->GetSemaphore() >= SemaphoreYellow) return true;
  const TargetNormal* allowed = unit->GetTargetEnableFire();
  return allowed && allowed->GetObject() == target;
}

bool Transport::CannotFireReportDue(Time now, Time lastShot) {
  if (now < lastShot + 5.0f) return false;
  if (now < lastCannotFireReport_ + 30.0f && lastCannotFireReport_ >= lastShot) return false;
  lastCannotFireReport_ = now;
  cannotFireReports_++;
  return true;
}

bool Transport::KeyboardPilotDue() {
  const int stamp = GEntityServices().SimulationFrame();
  if (stamp == playerDriverStamp) return false;
  playerDriverStamp = stamp;
  return true;
}

// ---- Countermeasures.

namespace {

// The lock bits of a threat's round: a missile's own ammunition, a locker's selected weapon's.
int MissileLockBits(const Entity& missile) {
  const auto* ammo = DynCast<const AmmoType>(missile.GetEntityType());
  return ammo ? ammo->weaponLockSystem : 0;
}

// The first countermeasure launcher slot whose mode's range holds the distance and whose
// magazine's ammunition shares a lock bit with the threat; -1 for none.
int FindCountermeasureSlot(const WeaponsState& weapons, float distance, int lockBits) {
  for (int i = 0; i < weapons.SlotCount(); i++) {
    const MagazineSlot& slot = *weapons.Slot(i);
    if (!slot.weapon || slot.weapon->simulation != WSCMLauncher || !slot.weaponMode || !slot.magazine) continue;
    if (!(slot.weaponMode->minRange < distance && slot.weaponMode->maxRange > distance)) continue;
    const MagazineType* type = slot.magazine->GetType();
    if (type && type->ammo && (type->ammo->weaponLockSystem & lockBits) != 0) return i;
  }
  return -1;
}

}  // namespace

bool Transport::CountermeasureCheck(Time now) {
  if (now < countermeasureCheckAt) return false;
  countermeasureCheckAt = now + 0.2f;
  AIBrain* giver = CrewOrderBrain();
  Entity* person = giver ? giver->GetPerson() : nullptr;
  if (!giver || !giver->IsLocal() || giver->IsAnyPlayer() || !ContainsPerson(person)) return false;
  // Decoys still in the air are left to work first.
  if (LaunchedCounterMeasureCount() > 0) return false;
  TurretContext seat;
  if (!FindTurret(person, seat) || !seat.weapons) return false;
  return CountermeasureLaunch(seat);
}

bool Transport::CountermeasureLaunch(TurretContext& seat) {
  RandomGenerator& random = countermeasureRandom ? *countermeasureRandom : GRandGen;
  const float draw = random.RandomValue();
  const EntityAIType* type = GetAIType();
  const int missileBits = type ? type->_incommingMisslieDetectionSystem : 0;
  const int lockBits = type ? type->_lockDetectionSystem : 0;
  const auto fire = [this, &seat](int slot) {
    seat.weapons->currentCounterMeasures = slot;
    return FireWeapon(seat, slot, nullptr);
  };
  const std::vector<SoftLink<Entity>>& incomingMissiles = IncomingMissiles();
  const std::vector<SoftLink<Entity>>& lockedBy = LockedBy();
  if (draw <= 0.35f && !incomingMissiles.empty()) {
    for (const SoftLink<Entity>& link : incomingMissiles) {
      const Entity* missile = link.GetLink();
      if (!missile || (MissileLockBits(*missile) & missileBits) == 0) continue;
      const int slot = FindCountermeasureSlot(*seat.weapons, (missile->Position() - Position()).Size(),
                                              MissileLockBits(*missile));
      if (slot >= 0) return fire(slot);
    }
    return false;
  }
  if (draw <= 0.03f && !lockedBy.empty()) {
    for (const SoftLink<Entity>& link : lockedBy) {
      const auto* locker = DynCast<const EntityAI>(link.GetLink());
      const AIBrain* brain = locker ? locker->PersonBrain() : nullptr;
      const auto* ride = brain ? DynCast<EntityAIFull>(brain->GetVehicle()) : nullptr;
      TurretContext theirs;
      if (!ride || !ride->FindGunnerTurret(brain->GetPerson(), theirs) || !theirs.weapons) continue;
      const MagazineSlot* selected = theirs.weapons->CurrentSlot();
      const int bits = selected && selected->weapon ? selected->weapon->weaponLockSystem : 0;
      if ((bits & lockBits) == 0) continue;
      const int slot = FindCountermeasureSlot(*seat.weapons, (locker->Position() - Position()).Size(), bits);
      if (slot < 0) return false;
      const Magazine* magazine = seat.weapons->Slot(slot)->magazine.GetRef();
      const int capacity = magazine && magazine->GetType() ? magazine->GetType()->count : 0;
      return magazine && 2 * magazine->GetAmmo() > capacity && fire(slot);
    }
  }
  return false;
}
