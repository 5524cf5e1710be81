/*
 * Keeps an entity's stocks of repair, fuel and ammunition, lists what a nearby unit may do with
 * them and with the cargo, and carries it out. SetSupplying stores a target and an action
 * together; Simulate then works on that pair, over many steps for repair, refuelling and vehicle
 * ammunition, and in one step for cargo moves, healing and the rest, after which EndService clears
 * it. While no target is set, ServePlayer looks after the player's halted vehicle instead. The
 * reservation is a link apart from the target, with its own end. Stocks and reservation also
 * travel in network messages, and saving adds the cargo, whose items are made in the first loading
 * pass and whose links follow in the second.
 */
#include "sim/armed/actions/supply.hpp"

#include <algorithm>
#include <cmath>

#include "config/archive/param_archive_forms.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_entry.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/archive/object_link.hpp"
#include "entity/entity_services.hpp"
#include "entity/names/entity_names.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/messages/armed_messages.hpp"
#include "sim/armed/messages/gear_transfer_messages.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/armed/weapons/weapons_state.hpp"

namespace {

// Whether a player commands the entity (the reservation of a player's vehicle lapses sooner).
bool CommandedByPlayer(const EntityAI& entity) {
  const AIBrain* unit = entity.CommanderUnit();
  return unit && unit->IsPlayer();
}

// Whether one of the soldier's muzzles takes magazines of the type.
bool SoldierUsesMagazine(const EntityAIFull& soldier, const MagazineType* type) {
  for (const MagazineSlot& s : soldier.GetWeapons().magazineSlots) {
    if (s.muzzle && s.muzzle->CanUseMagazine(type)) return true;
  }
  return false;
}

// Whether the soldier takes a magazine of the type without giving anything up.
bool SoldierFitsMagazine(const EntityAIFull& soldier, const MagazineType* type) {
  std::vector<Ref<Magazine>> drop;
  // CanTakeMagazine may succeed by naming things to give up, so the list it fills must also stay
  // empty.
  return SoldierUsesMagazine(soldier, type) && soldier.CanTakeMagazine(type, drop) && drop.empty();
}

// The first slot that accepts the type decides; the result serves to rank the take action of a
// magazine.
const WeaponType* WeaponTakingMagazine(const EntityAIFull& soldier, const MagazineType* type) {
  for (const MagazineSlot& s : soldier.GetWeapons().magazineSlots) {
    if (s.muzzle && s.muzzle->CanUseMagazine(type)) return s.weapon.GetRef();
  }
  return nullptr;
}

// The soldier gives a magazine back into the supplier's cargo (an empty one is dropped); a
// supplier kept by another machine is sent it.
void ReturnMagazine(EntityAI& supplier, EntityAIFull& soldier, const Ref<Magazine>& magazine) {
  // The caller's reference must be its own and not an element of the soldier's list, because this
  // removal changes that list and the magazine is still needed below.
  soldier.GetWeapons().RemoveMagazine(&soldier, magazine.GetRef());
  if (magazine->GetAmmo() <= 0) return;
  if (supplier.IsLocal()) {
    supplier.AddMagazineToCargo(magazine.GetRef(), false);
  } else {
    ::ReturnMagazine(&supplier, magazine.GetRef());
  }
}

// The bag the soldier carries, when it holds a cargo.
EntityAI* CarriedBag(const EntityAIFull& soldier) {
  return dynamic_cast<EntityAI*>(soldier.GetWeapons().backpack.GetRef());
}

// Whether the soldier is the player's person or sits in the player's vehicle: the in-game
// interface shows that vehicle's weapons.
bool InPlayersVehicle(const EntityAIFull& soldier) {
  const Entity* player = GArmedViewServices().PlayerPerson();
  if (!player) return false;
  // The player's own person counts at once, before brains and vehicles are compared.
  if (player == &soldier) return true;
  const auto* person = dynamic_cast<const EntityAI*>(player);
  const AIBrain* theirs = person ? person->PersonBrain() : nullptr;
  const AIBrain* mine = soldier.PersonBrain();
  // The test for a vehicle matters: two units without one would otherwise compare as equal.
  return theirs && mine && mine->GetVehicle() && mine->GetVehicle() == theirs->GetVehicle();
}

// The supplier's cargo gains a weapon (a supplier kept by another machine is sent it).
void GiveWeapon(EntityAI& supplier, WeaponType* weapon) {
  if (supplier.IsLocal()) {
    supplier.AddWeaponCargo(weapon, 1, false);
  } else {
    ReturnWeapon(&supplier, weapon);
  }
}

}  // namespace

// Ranks take actions by weapon kind first and value second. The value adds at most 0.00099, less
// than the 0.001 between two kinds, so it cannot lift a weapon into the next kind. A primary
// weapon of value 5 gets 0.002 + 0.00005 = 0.00205. A null weapon, or one of another kind, starts
// from 0.
float Supply::TakePriority(const WeaponType* weapon, float value) {
  float priority = 0.0f;
  if (weapon) {
    if (weapon->type & kWeaponTypePrimary) {
      priority = 0.002f;
    } else if (weapon->type & kWeaponTypeSecondary) {
      priority = 0.003f;
    } else if (weapon->type & kWeaponTypeHandGun) {
      priority = 0.001f;
    }
  }
  return priority + 0.00001f * std::clamp(value, 0.0f, 99.0f);
}

Object* Supply::AsObject(EntityAI* entity) { return entity; }
EntityAI* Supply::GetSupplying() const { return DynCast<EntityAI>(supplying_.GetLink()); }
EntityAI* Supply::GetReserved() const { return DynCast<EntityAI>(alloc_.GetLink()); }

// Target and action belong together: Simulate ends a service whose action is null and drops an
// action whose target is gone.
void Supply::SetSupplying(EntityAI* target, Action* action) {
  supplying_ = AsObject(target);
  action_ = action;
}

void Supply::AddWaiting(EntityAI& supplier, AIBrain* unit) {
  if (!unit) return;
  const AIBrain* commander = supplier.CommanderUnit();
  // Units queue only at a supplier with a living commander; without one the call does nothing.
  if (!commander || !commander->IsAlive()) return;
  for (const LLink<AIBrain>& waiting : waiting_) {
    // A unit already in the queue keeps its place and is not added twice.
    if (waiting.GetLink() == unit) return;
  }
  waiting_.emplace_back(unit);
}

void Supply::RemoveWaiting(AIBrain* unit) {
  if (!unit) return;
  // Entries whose unit no longer exists are cleared out on the same occasion.
  std::erase_if(waiting_, [unit](const LLink<AIBrain>& w) { return !w.GetLink() || w.GetLink() == unit; });
  // The supplier forgets the unit: the service of its vehicle ends with it, so that a vehicle
  // that still loses a little (a leaking tank) is not topped up for ever once its need is met.
  const EntityAI* vehicle = DynCast<EntityAI>(unit->GetVehicle());
  if (vehicle && GetSupplying() == vehicle) EndService();
  const EntityAI* reserved = GetReserved();
  // Only a reservation held by this unit's vehicle is released; one for another vehicle stays.
  if (!reserved || reserved != vehicle) return;
  alloc_ = static_cast<Object*>(nullptr);
}

Supply::~Supply() = default;
int Supply::WaitingCount() const { return static_cast<int>(waiting_.size()); }
// There is no range check: i must lie between 0 and WaitingCount() - 1. The result is null when
// the unit has gone since it was queued, so callers must test it.
AIBrain* Supply::GetWaiting(int i) const { return waiting_[i].GetLink(); }

// Clears target and action in one go but leaves the reservation, which Simulate, RemoveWaiting and
// TransferMsg change on their own terms.
void Supply::EndService() {
  supplying_ = static_cast<Object*>(nullptr);
  action_ = nullptr;
}

// The type gives the point relative to the entity, and the visual transform carries it into the
// world, so it moves and turns with the supplier. Without a type the entity's origin is used.
Vector3 Supply::SupplyPoint(const EntityAI& supplier) {
  const EntityAIType* type = supplier.GetAIType();
  return supplier.GetVisualState()->Transform().TransformPoint(type ? type->_supplyPoint : Vector3(0.0f, 0.0f, 0.0f));
}

bool Supply::IsInRange(const EntityAI& supplier, const EntityAI& unit, bool checkDistance) {
  // An entity does not supply itself, even when the distance is not checked.
  if (&supplier == &unit) return false;
  return !checkDistance || IsWithinReach(supplier, unit, 0.0f);
}

// Measures from the supply point to the unit's position. For a unit of radius 5 and a supply
// radius of 3, the reach without slack is 1.2 * 5 + 3 + 1 = 10. The limit of 40 caps this for very
// large units, and the slack widens both limits alike.
bool Supply::IsWithinReach(const EntityAI& supplier, const Entity& unit, float slack) {
  if (&supplier == &unit) return false;
  const float distance = (unit.Position() - SupplyPoint(supplier)).Size();
  if (distance > 40.0f + slack) return false;
  const EntityAIType* type = supplier.GetAIType();
  const float reach = 1.2f * unit.GetRadius() + (type ? type->_supplyRadius : 0.0f) + 1.0f + slack;
  return distance <= reach;
}

// Builds the list in order of need: repair and fuel for whatever the unit is in, healing, gear,
// rearming, and last a direct take action for a soldier on foot. It changes neither stock nor
// cargo.
void Supply::GetActions(EntityAI& supplier, AIBrain* unit, UIActions& actions, bool checkDistance) {
  if (!unit) return;
  EntityAI* vehicle = DynCast<EntityAI>(unit->GetVehicle());
  if (!vehicle) return;
  if (checkDistance && !vehicle->IsLocal()) return;
  const EntityAI* reserved = GetReserved();
  // A reservation for another vehicle hides the supplier from AI units, while players are still
  // offered it.
  if (reserved && reserved != vehicle && !unit->IsPlayer()) return;
  if (!IsInRange(supplier, *vehicle, checkDistance)) return;
  const Vector3 point = SupplyPoint(supplier);
  if (repair > 0.0f && vehicle->GetTotalDamage() > 0.0f) actions.Add(new ActionBasic(ATRepair, &supplier)).position = point;
  if (fuel > 0.0f && vehicle->GetFuelCapacity() - vehicle->GetFuel() > 0.0f)
    actions.Add(new ActionBasic(ATRefuel, &supplier)).position = point;
  // A unit on foot is its own vehicle, so the two pointers are equal.
  const bool onFoot = vehicle == unit->GetPerson();
  // A medic's vehicle heals a soldier on foot who needs it (a medic on foot treats instead).
  const EntityAIType* supplierType = supplier.GetAIType();
  const AIBrain* supplierUnit = supplier.CommanderUnit();
  const bool supplierOnFoot = supplierUnit && supplierUnit->IsFreeSoldier() && supplierUnit->GetPerson() == &supplier;
  if (onFoot && supplierType && supplierType->_attendant && !supplierOnFoot && vehicle->NeedsHealing() > 0.0f) {
    actions.Add(new ActionBasic(ATHeal, &supplier)).position = point;
  }
  auto* full = dynamic_cast<EntityAIFull*>(vehicle);
  // What follows concerns weapons and gear; a vehicle that is no EntityAIFull has had its repair,
  // fuel and healing entries by now.
  if (!full) return;
  // The gear: a soldier on foot (or one sitting in the supplier's cargo, without the window) may
  // open the cargo of a container that is no soldier; a backpack opens as a bag.
  const EntityType* supplierEntityType = supplier.GetEntityType();
  const bool inCargo = supplier.IsUnitInCargo(unit);
  const bool holdsCargo = supplierType && (supplierType->_transportMaxWeapons > 0 || supplierType->_transportMaxMagazines > 0);
  if (holdsCargo && supplierEntityType && !supplierEntityType->IsPersonType() && (onFoot || inCargo)) {
    const bool bag = supplierEntityType->IsBackpack();
    // A bag can be opened on foot only, while other containers also open to a unit sitting in
    // their cargo.
    if (!bag || onFoot) {
      UIAction& gear = actions.Add(new ActionBasic(bag ? ATOpenBag : ATGear, &supplier));
      gear.position = point;
      if (inCargo) gear.showWindow = false;
    }
  }
  if (onFoot) {
    bool needs = false;
    for (const Ref<Magazine>& m : supplier.GetMagazineCargo()) {
      // On foot, rearming depends on real magazines in the cargo: one that has rounds, suits a
      // muzzle and fits without giving anything up is enough.
      if (m->GetAmmo() > 0 && SoldierFitsMagazine(*full, m->GetType())) needs = true;
    }
    const EntityAIType* type = supplier.GetAIType();
    // A vehicle draws on the ammunition stock instead of the magazines in the cargo, as does
    // RearmStep.
    if (needs && type && !type->_displayName.IsEmpty()) actions.Add(new ActionBasic(ATRearm, &supplier)).position = point;
  } else if (ammo > 0.0f && full->NeedsRearm() > 0.0f) {
    actions.Add(new ActionBasic(ATRearm, &supplier)).position = point;
  }
  if (!onFoot) return;
  // Take: offered only when exactly one item would be taken.
  std::vector<const WeaponType*> weapons;
  for (const Ref<WeaponType>& w : supplier.GetWeaponCargo()) {
    std::vector<Ref<WeaponType>> drop;
    // Weapons that would force something out count as well, since the drop list is not looked at
    // here. Several of one type count once.
    if (std::find(weapons.begin(), weapons.end(), w.GetRef()) == weapons.end() && full->CanTakeWeapon(w.GetRef(), drop)) {
      weapons.push_back(w.GetRef());
    }
  }
  std::vector<const MagazineType*> magazines;
  for (const Ref<Magazine>& m : supplier.GetMagazineCargo()) {
    std::vector<Ref<Magazine>> drop;
    const MagazineType* type = m->GetType();
    if (m->GetAmmo() <= 0 || std::find(magazines.begin(), magazines.end(), type) != magazines.end()) continue;
    if (SoldierUsesMagazine(*full, type) && full->CanTakeMagazine(type, drop)) magazines.push_back(type);
  }
  // Two rifles of one type and nothing else that can be taken make one entry. A rifle and a
  // suitable magazine make two candidates, and then neither is offered here.
  if (weapons.size() + magazines.size() != 1) return;
  if (!weapons.empty()) {
    std::vector<Ref<WeaponType>> drop;
    // Asked again because the drop lists of the loop above are gone; whether this one is empty
    // chooses between the plain action and the one that swaps.
    full->CanTakeWeapon(weapons[0], drop);
    UIAction& entry = actions.Add(
        new ActionWeapon(drop.empty() ? ATTakeWeapon : ATTakeDropWeapon, &supplier, weapons[0]->GetName()));
    entry.priority = TakePriority(weapons[0], weapons[0]->value);
    entry.position = point;
  } else {
    std::vector<Ref<Magazine>> drop;
    full->CanTakeMagazine(magazines[0], drop);
    UIAction& entry = actions.Add(new ActionMagazineType(drop.empty() ? ATTakeMagazine : ATTakeDropMagazine, &supplier,
                                                         magazines[0]->GetName()));
    // A magazine ranks with the weapon that takes it, so one for a handgun starts from 0.001.
    entry.priority = TakePriority(WeaponTakingMagazine(*full, magazines[0]), magazines[0]->value);
    entry.position = point;
  }
}

void Supply::RearmSoldier(EntityAI& supplier, EntityAIFull& soldier) {
  // In cargo order, every magazine the soldier's weapons take while he has room for it.
  std::vector<Ref<Magazine>> taken;
  for (const Ref<Magazine>& m : supplier.GetMagazineCargo()) {
    // The test is repeated for each magazine because every one added leaves less room for the
    // next.
    if (m->GetAmmo() <= 0 || !SoldierFitsMagazine(soldier, m->GetType())) continue;
    soldier.GetWeapons().AddMagazine(&soldier, m.GetRef(), true);
    taken.push_back(m);
  }
  // Removal waits until the walk over the cargo is finished, as it changes the list being walked.
  // The references in taken keep the magazines alive until then.
  for (const Ref<Magazine>& m : taken) supplier.RemoveMagazineCargo(m.GetRef());
}

void Supply::TakeWeapon(EntityAI& supplier, EntityAIFull& soldier, const char* name) {
  WeaponType* weapon = nullptr;
  for (const Ref<WeaponType>& w : supplier.GetWeaponCargo()) {
    if (CompareNoCase(w->GetName().CStr(), name) == 0) weapon = w.GetRef();
  }
  std::vector<Ref<WeaponType>> drop;
  // Everything that can refuse the weapon is tested before the first change, so a refusal leaves
  // soldier and cargo as they were.
  if (!weapon || !soldier.CanTakeWeapon(weapon, drop)) return;
  // The cargo may hold the last reference to the weapon, which is still used after its removal
  // below.
  const Ref<WeaponType> keep(weapon);
  // What must go for it goes into the cargo, with the magazines only it used.
  for (const Ref<WeaponType>& w : drop) PutWeapon(supplier, soldier, w->GetName().CStr());
  soldier.GetWeapons().AddWeapon(&soldier, weapon, false, true);
  supplier.RemoveWeaponCargo(weapon);
  // Then its magazines, while they fit.
  for (const Ref<MuzzleType>& muzzle : weapon->muzzles) {
    for (int t = 0; muzzle && t < muzzle->magazines.Size(); t++) {
      const MagazineType* type = muzzle->magazines[t].GetRef();
      // Each round takes its magazine out of the cargo, which is what brings the loop to an end:
      // it stops when the type runs out or the soldier has no more room.
      while (Magazine* m = supplier.FindBestCargoMagazine(type)) {
        if (!SoldierFitsMagazine(soldier, type)) break;
        // Holds the magazine while it leaves the cargo.
        const Ref<Magazine> moved(m);
        soldier.GetWeapons().AddMagazine(&soldier, m, true);
        supplier.RemoveMagazineCargo(m);
      }
    }
  }
}

void Supply::TakeMagazine(EntityAI& supplier, EntityAIFull& soldier, const char* name) {
  const MagazineType* type = nullptr;
  for (const Ref<Magazine>& m : supplier.GetMagazineCargo()) {
    if (CompareNoCase(m->GetType()->GetName().CStr(), name) == 0) type = m->GetType();
  }
  Magazine* best = type ? supplier.FindBestCargoMagazine(type) : nullptr;
  std::vector<Ref<Magazine>> drop;
  // Nothing has changed up to here, so a missing or unsuitable magazine ends the call without
  // effect.
  if (!best || !soldier.CanTakeMagazine(type, drop)) return;
  const Ref<Magazine> moved(best);
  // The old magazines go back first to make room. The drop list holds its own references, as
  // ReturnMagazine requires.
  for (const Ref<Magazine>& m : drop) ReturnMagazine(supplier, soldier, m);
  soldier.GetWeapons().AddMagazine(&soldier, best, true);
  supplier.RemoveMagazineCargo(best);
}

// Moves a weapon from the soldier, or from his bag, to the supplier. Coming from the soldier, it
// brings along the magazines that no weapon left to him can use; from the bag it moves alone.
void Supply::PutWeapon(EntityAI& supplier, EntityAIFull& soldier, const char* name, bool fromBackpack) {
  WeaponType* weapon = WeaponTypes().Peek(name);
  WeaponsState& weapons = soldier.GetWeapons();
  EntityAI* bag = fromBackpack ? CarriedBag(soldier) : nullptr;
  if (!weapon) {
    // A name the bank does not give is searched for in what is actually carried: the bag's cargo
    // if there is a bag, otherwise the soldier's weapons.
    for (const Ref<WeaponType>& w : bag ? bag->GetWeaponCargo() : weapons.weapons) {
      if (w && CompareNoCase(w->GetName().CStr(), name) == 0) weapon = w.GetRef();
    }
  }
  // A weapon marked as not droppable stays where it is, and the call ends silently.
  if (!weapon || !weapon->canDrop) return;
  if (fromBackpack) {
    // From the bag: it leaves the bag's cargo (the bag's copies are told) for the supplier's.
    if (!bag) return;
    const Ref<WeaponType> keep(weapon);
    // The supplier gains the weapon only if the bag really gave one up, so a name the bag does not
    // hold creates nothing.
    if (bag->RemoveWeaponCargo(weapon)) GiveWeapon(supplier, weapon);
    return;
  }
  // The bank can give a type the soldier does not carry; without this test the supplier would gain
  // a weapon out of nothing.
  if (std::find(weapons.weapons.begin(), weapons.weapons.end(), weapon) == weapons.weapons.end()) return;
  const Ref<WeaponType> keep(weapon);
  weapons.RemoveWeapon(&soldier, weapon, true);
  GiveWeapon(supplier, weapon);
  // The magazines no weapon left takes go with it.
  std::vector<Ref<Magazine>> unused;
  // This runs after RemoveWeapon, because SoldierUsesMagazine looks at the slots that remain. The
  // magazines are collected first and returned afterwards, since returning one changes the list
  // walked here.
  for (const Ref<Magazine>& m : weapons.magazines) {
    if (m && !SoldierUsesMagazine(soldier, m->GetType())) unused.push_back(m);
  }
  for (const Ref<Magazine>& m : unused) ReturnMagazine(supplier, soldier, m);
}

void Supply::PutMagazine(EntityAI& supplier, EntityAIFull& soldier, const char* name, bool fromBackpack) {
  WeaponsState& weapons = soldier.GetWeapons();
  if (fromBackpack) {
    // From the bag: its fullest magazine of the type leaves the bag's cargo (the bag's copies
    // are told) for the supplier's.
    EntityAI* bag = CarriedBag(soldier);
    const MagazineType* type = nullptr;
    if (bag) {
      for (const Ref<Magazine>& m : bag->GetMagazineCargo()) {
        if (m && m->GetType() && CompareNoCase(m->GetType()->GetName().CStr(), name) == 0) type = m->GetType();
      }
    }
    // A type is set only when a bag was found, so bag is not null where it is used.
    Magazine* best = type ? bag->FindBestCargoMagazine(type) : nullptr;
    if (!best) return;
    const Ref<Magazine> moved(best);
    // If the bag does not give the magazine up, the supplier gets nothing and no one is notified.
    if (!bag->RemoveMagazineCargo(best)) return;
    if (InPlayersVehicle(soldier)) GArmedViewServices().PlayerWeaponsChanged();
    if (supplier.IsLocal()) {
      supplier.AddMagazineToCargo(best, false);
    } else {
      ::ReturnMagazine(&supplier, best);
    }
    return;
  }
  // The emptiest magazine of the type that no slot holds, else the emptiest of all.
  Ref<Magazine> chosen;
  bool chosenLoaded = true;
  for (const Ref<Magazine>& m : weapons.magazines) {
    if (!m || CompareNoCase(m->GetType()->GetName().CStr(), name) != 0) continue;
    bool loaded = false;
    for (const MagazineSlot& s : weapons.magazineSlots) loaded = loaded || s.magazine == m;
    // A loose magazine beats a loaded one whatever they hold; between equals the one with fewer
    // rounds wins. Loose ones of 20 and 5 beside a loaded one of 2 give the 5; with only loaded
    // ones of 8 and 3, the 3 goes.
    if (chosen.IsNull() || (chosenLoaded && !loaded) || (loaded == chosenLoaded && m->GetAmmo() < chosen->GetAmmo())) {
      chosen = m;
      chosenLoaded = loaded;
    }
  }
  if (chosen) ReturnMagazine(supplier, soldier, chosen);
}

bool Supply::RepairStep(EntityAI& served, float dt) {
  const EntityAIType* type = served.GetAIType();
  const float cost = type ? type->cost : 1.0f;
  const float damage = served.GetTotalDamage();
  // Damage too small for the entity to take a change counts as repaired.
  if (repair <= 0.0f || damage <= kRepairResidue || cost <= 0.0f) return false;
  const float amount = std::min({damage * cost, repair, kRepairRate * cost * dt});
  // The lower bound catches rounding that would leave a tiny negative damage.
  served.SetDamage(std::max(0.0f, damage - amount / cost));
  repair -= amount;
  return true;
}

bool Supply::RefuelStep(EntityAI& served, float dt) {
  const float capacity = served.GetFuelCapacity();
  const float need = capacity - served.GetFuel();
  if (fuel <= 0.0f || need <= 0.0f) return false;
  // The rate grows with the capacity, so an empty large tank fills in the same time as an empty
  // small one. Need and stock cap the step, which keeps the tank from overfilling and the stock
  // from going below zero.
  const float amount = std::min({need, fuel, kRefuelRate * capacity * dt});
  served.Refuel(amount);
  fuel -= amount;
  return true;
}

bool Supply::RearmStep(EntityAIFull& served, float dt) {
  const float total = served.GetMaxAmmoCost();
  const float amount = std::min({total - served.GetAmmoCost(), ammo, kRearmRate * total * dt});
  // This one test covers a full load, an empty stock, an entity without any ammunition cost and a
  // time step of zero.
  if (amount <= 0.0f) return false;
  served.Rearm(amount);
  ammo -= amount;
  return true;
}

namespace {
// A plain pointer that owns nothing: whoever sets a player must replace it here before destroying
// it. Null turns the titles off.
CutSceneTitlePlayer* gCutSceneTitles = nullptr;
}  // namespace

CutSceneTitlePlayer* GetCutSceneTitlePlayer() { return gCutSceneTitles; }

// Returns the player that was set before, so a caller can put it back when done.
CutSceneTitlePlayer* SetCutSceneTitlePlayer(CutSceneTitlePlayer* player) {
  CutSceneTitlePlayer* previous = gCutSceneTitles;
  gCutSceneTitles = player;
  return previous;
}

// Keeps the running title going, replaces it or fades it out, depending on the name. It is called
// step after step while a service runs, so the remembered name is what tells a continued title
// from a new one.
void Supply::PlayCutSceneTitle(const char* name) {
  CutSceneTitlePlayer* player = gCutSceneTitles;
  // Without a player or a camera object the remembered title is left alone too.
  if (!player || !player->HasCameraObject()) return;
  const bool none = !name || !*name;
  if (!none && !cutSceneTitle_.IsEmpty() && CompareNoCase(cutSceneTitle_.CStr(), name) == 0) {
    player->Refresh();
    return;
  }
  if (none) {
    // Callers pass null on every idle step, so fading starts only if a title is remembered, and
    // forgetting it makes the next idle call do nothing.
    if (!cutSceneTitle_.IsEmpty()) player->FadeOut();
    cutSceneTitle_ = RStringCT();
    return;
  }
  const ParamEntryPtr scenes = MainConfig().FindEntry("CfgCutScenes");
  const ParamEntryPtr cls = scenes.IsNull() ? ParamEntryPtr() : scenes->FindEntry(name);
  // A name that is not a configured class leaves the title that is playing, and its remembered
  // name, untouched.
  if (cls.IsNull() || !cls->IsClass()) return;
  const ParamEntryPtr type = cls->FindEntry("titleType");
  const ParamEntryPtr title = cls->FindEntry("title");
  const ParamEntryPtr sound = cls->FindEntry("sound");
  cutSceneTitle_ = RStringCT(name);
  player->Show(type.IsNull() ? RStringCT() : type->GetValue(), title.IsNull() ? RStringCT() : title->GetValue(),
               sound.GetPointer());
}

// Serves the vehicle the player sits in, or his person when on foot, without any action having
// been chosen. One kind of service is done in each step.
void Supply::ServePlayer(EntityAI& supplier, float dt) {
  const Entity* person = GEntityServices().RealPlayerPerson();
  const Entity* seat = person && person->GetInVehicle() > 0 ? dynamic_cast<const Entity*>(person->GetInVehicleLink()) : person;
  auto* vehicle = const_cast<EntityAI*>(dynamic_cast<const EntityAI*>(seat));
  // The flag is read and cleared first and set again only by a successful refuelling, so each
  // early return leaves it false for the next step.
  const bool refuelledBefore = wasSupplyingPlayer;
  wasSupplyingPlayer = false;
  // The speed is compared squared: 0.01 stands for 0.1. A vehicle that moves faster or is out of
  // reach gets nothing, and its title fades.
  if (!vehicle || vehicle->Speed().SquareSize() >= 0.01f || !IsInRange(supplier, *vehicle, true)) {
    PlayCutSceneTitle(nullptr);
    return;
  }
  // Repair first, then fuel (while the engine is off, the tank lacks more than 2 % or the last
  // step already filled it), then ammunition; the title of what was served plays.
  if (RepairStep(*vehicle, dt)) {
    PlayCutSceneTitle("Repair");
    return;
  }
  const float capacity = vehicle->GetFuelCapacity();
  // The missing share of the tank, from 0 to 1; an entity without a tank gets 0, which also avoids
  // dividing by zero.
  const float need = capacity > 0.0f ? 1.0f - vehicle->GetFuel() / capacity : 0.0f;
  // The gap between starting and stopping prevents flicker with a running engine. At 3 % missing,
  // filling starts; at 1 % it goes on because the last step refuelled; once full it stops, and it
  // starts again only when more than 2 % is missing.
  if ((!vehicle->EngineRunning() || need > 0.02f || refuelledBefore) && RefuelStep(*vehicle, dt)) {
    wasSupplyingPlayer = true;
    PlayCutSceneTitle("Refuel");
    return;
  }
  auto* full = dynamic_cast<EntityAIFull*>(vehicle);
  // The person on foot is left out, so only a vehicle draws on the ammunition stock here.
  const bool rearmed = full && vehicle != person && full->NeedsRearm() > 0.0f && RearmStep(*full, dt);
  PlayCutSceneTitle(rearmed ? "Rearm" : nullptr);
}

// Runs one step of the service. The reservation is checked first because losing it can end the
// service, and the player is served only when no target is set.
void Supply::Simulate(EntityAI& supplier, float dt) {
  // 1. The reservation lapses with distance, and the service with it.
  if (EntityAI* reserved = GetReserved()) {
    const float limit = CommandedByPlayer(*reserved) ? kPlayerReserveDistance : kReserveDistance;
    if ((reserved->Position() - supplier.Position()).SquareSize() > limit * limit) {
      // This comparison has to come before the reservation is cleared, and a service for some
      // other entity goes on.
      if (GetSupplying() == reserved) EndService();
      alloc_ = static_cast<Object*>(nullptr);
    }
  }
  EntityAI* served = GetSupplying();
  if (!served) {
    // The target is gone but its action is still held, so the action is dropped as well.
    if (action_.NotNull()) action_ = nullptr;
    ServePlayer(supplier, dt);
    return;
  }
  // 2. An entity that drives off is no longer served.
  if ((served->Speed() - supplier.Speed()).SquareSize() > kLeaveSpeed * kLeaveSpeed) {
    EndService();
    return;
  }
  // 3. The action.
  if (action_.IsNull()) {
    ReportMessage("Supply action on %s - missing action", served->GetDebugName().CStr());
    EndService();
    return;
  }
  switch (action_->GetType()) {
  case ATRepair:
    // A step that does nothing ends the service: either the damage is gone or the stock is. The
    // title plays only for a player and only while work is being done.
    if (!RepairStep(*served, dt)) EndService();
    else if (CommandedByPlayer(*served)) PlayCutSceneTitle("Repair");
    return;
  case ATRefuel:
    if (!RefuelStep(*served, dt)) EndService();
    else if (CommandedByPlayer(*served)) PlayCutSceneTitle("Refuel");
    return;
  case ATRearm: {
    auto* full = dynamic_cast<EntityAIFull*>(served);
    const AIBrain* commander = full ? full->CommanderUnit() : nullptr;
    // A soldier on foot gets all his magazines from the cargo at once; anything else is refilled
    // from the ammunition stock over several steps.
    if (full && commander && commander->IsFreeSoldier()) {
      RearmSoldier(supplier, *full);
      EndService();
      return;
    }
    if (!full || !RearmStep(*full, dt)) EndService();
    else if (CommandedByPlayer(*served)) PlayCutSceneTitle("Rearm");
    return;
  }
  case ATTakeWeapon:
  case ATTakeDropWeapon:
  case ATTakeMagazine:
  case ATTakeDropMagazine:
  case ATDropWeapon:
  case ATPutWeapon:
  case ATDropMagazine:
  case ATPutMagazine: {
    auto* soldier = dynamic_cast<EntityAIFull*>(served);
    const UIActionType kind = action_->GetType();
    // The cargo is changed only where the supplier is local; elsewhere the action has no effect
    // and the service simply ends.
    if (soldier && supplier.IsLocal()) {
      // The soldier takes by his own rules; the supplier gives from its cargo.
      if (kind == ATTakeWeapon || kind == ATTakeDropWeapon) {
        const char* name = static_cast<const ActionWeapon&>(*action_).GetWeapon().CStr();
        for (const Ref<WeaponType>& w : supplier.GetWeaponCargo()) {
          if (w && CompareNoCase(w->GetName().CStr(), name) == 0) {
            soldier->TakeWeaponFromContainer(supplier, w.GetRef(), false);
            // Taking the item can change the cargo list, so the walk must stop right here.
            break;
          }
        }
      } else if (kind == ATTakeMagazine || kind == ATTakeDropMagazine) {
        const char* name = static_cast<const ActionMagazineType&>(*action_).GetMagazineType().CStr();
        for (const Ref<Magazine>& m : supplier.GetMagazineCargo()) {
          if (m && m->GetType() && CompareNoCase(m->GetType()->GetName().CStr(), name) == 0) {
            soldier->TakeMagazineFromContainer(supplier, const_cast<MagazineType*>(m->GetType()), false);
            break;
          }
        }
      } else if (kind == ATDropWeapon || kind == ATPutWeapon) {
        const auto& put = static_cast<const ActionWeapon&>(*action_);
        PutWeapon(supplier, *soldier, put.GetWeapon().CStr(), put.UseBackpack());
      } else {
        const auto& put = static_cast<const ActionMagazineType&>(*action_);
        PutMagazine(supplier, *soldier, put.GetMagazineType().CStr(), put.UseBackpack());
      }
    }
    EndService();
    return;
  }
  case ATDropBag:
  case ATPutBag: {
    // The served soldier's bag of the class (any with an empty name) goes into the cargo, or
    // beside the supplier when it has no place for it.
    auto* soldier = dynamic_cast<EntityAIFull*>(served);
    const auto* named = dynamic_cast<const ActionWeapon*>(action_.GetRef());
    // This reference keeps the bag alive once the soldier's own is cleared below.
    const Ref<Entity> bag = soldier ? soldier->GetWeapons().backpack : Ref<Entity>();
    const EntityType* bagType = bag ? bag->GetEntityType() : nullptr;
    const bool matches = bagType && (!named || named->GetWeapon().IsEmpty() ||
                                     CompareNoCase(named->GetWeapon().CStr(), bagType->GetName().CStr()) == 0);
    if (matches && supplier.IsLocal()) {
      // The soldier lets go before the cargo receives the bag, so it does not belong to both.
      soldier->GetWeapons().backpack = nullptr;
      if (GArmedViewServices().PlayerPerson() == soldier) GArmedViewServices().PlayerWeaponsChanged();
      supplier.AddBackpackToCargo(bag.GetRef(), false, soldier);
    }
    EndService();
    return;
  }
  case ATAddBag: {
    // The served soldier takes the cargo's first backpack of the named class.
    auto* soldier = dynamic_cast<EntityAIFull*>(served);
    const auto* named = dynamic_cast<const ActionWeapon*>(action_.GetRef());
    if (soldier && named && !named->GetWeapon().IsEmpty() && supplier.IsLocal()) {
      soldier->TakeBackpackFromContainer(supplier, named->GetWeapon().CStr());
    }
    EndService();
    return;
  }
  case ATHeal: {
    // The served unit's own soldier is made whole.
    const AIBrain* unit = served->CommanderUnit();
    Entity* soldier = unit ? unit->GetPerson() : nullptr;
    // Damage is set only where the soldier is local.
    if (soldier && soldier->IsLocal()) soldier->SetDamage(0.0f);
    EndService();
    return;
  }
  case ATHealSoldier:
    if (served->IsLocal()) served->SetDamage(0.0f);
    EndService();
    return;
  case ATRepairVehicle: {
    // An engineer mends every hit point to at most 0.6 damage.
    const EntityAIType* type = supplier.GetAIType();
    if (type && type->_engineer && served->IsLocal() && served->GetMaxHitDamage() > kRepairVehicleLimit) {
      const int count = served->HitDamages().Size();
      for (int i = 0; i < count; i++) {
        // Points at or below the limit are skipped, since setting them would raise their damage:
        // 0.9 becomes 0.6, while 0.3 stays 0.3.
        if (served->GetHitDamageRaw(i) > kRepairVehicleLimit) served->SetHit(&supplier, i, kRepairVehicleLimit, false);
      }
    }
    EndService();
    return;
  }
  default:
    ReportMessage("Unsupported action");
    EndService();
    return;
  }
}

// ---- Network transfer

namespace {

// While this is null, TransferMsg resolves ids through ArmedNetworkObject.
Supply::ObjectResolver gSupplyObjectResolver = nullptr;

}  // namespace

// Returns the resolver set before, so that a caller can restore it.
Supply::ObjectResolver Supply::SetObjectResolver(ObjectResolver resolver) {
  const ObjectResolver previous = gSupplyObjectResolver;
  gSupplyObjectResolver = resolver;
  return previous;
}

// Weighs how far two messages differ. A changed reservation counts 100, while a fuel stock that
// differs by 500 adds only 0.5, so the reservation outweighs ordinary changes in the stocks. A
// message of another type gives 0.
float NetworkMessageUpdateSupply::CalculateError(const NetworkMessage& other) const {
  const auto* o = dynamic_cast<const NetworkMessageUpdateSupply*>(&other);
  if (!o) return 0.0f;
  float error = alloc == o->alloc ? 0.0f : 100.0f;
  error += 0.001f * (std::fabs(fuelCargo - o->fuelCargo) + std::fabs(repairCargo - o->repairCargo) +
                     std::fabs(ammoCargo - o->ammoCargo));
  return error;
}

// The names must agree with those in BindFormat, which ties each one to its member. The weights
// 0.001 and 100 are the same as in CalculateError and should change together with it.
void Supply::DeclareFormat(NetworkMessageFormatBase& format) {
  format.AddFloat("fuelCargo", NDTFloat, NCTNone, 0.0f, "", 2, 0.001f);
  format.AddFloat("repairCargo", NDTFloat, NCTNone, 0.0f, "", 2, 0.001f);
  format.AddFloat("ammoCargo", NDTFloat, NCTNone, 0.0f, "", 2, 0.001f);
  format.Add("alloc", NDTNetworkId, NCTNone, "", 1, 100.0f);
}

void Supply::BindFormat(NetworkMessageFormatBase& format) {
  using M = NetworkMessageUpdateSupply;
  format.BindItemOffset("fuelCargo", MessageFieldOffset(&M::fuelCargo));
  format.BindItemOffset("repairCargo", MessageFieldOffset(&M::repairCargo));
  format.BindItemOffset("ammoCargo", MessageFieldOffset(&M::ammoCargo));
  format.BindItemOffset("alloc", MessageFieldOffset(&M::alloc));
}

const NetworkMessageFormatBase& Supply::MessageFormat() {
  // Built once, at the first call, and shared from then on. Declaring comes before binding because
  // binding refers to the items by name.
  static const NetworkMessageFormatBase format = [] {
    NetworkMessageFormatBase f;
    DeclareFormat(f);
    BindFormat(f);
    return f;
  }();
  return format;
}

// One path serves both directions for the three stocks; the reservation is handled apart, since it
// crosses the network as an id and has to be turned back into an object.
int Supply::TransferMsg(MessageTransferContext& context) {
  auto* message = dynamic_cast<NetworkMessageUpdateSupply*>(context.GetMessage());
  if (!message) return TMGeneric;
  context.TransferFloat(message->fuelCargo, fuel);
  context.TransferFloat(message->repairCargo, repair);
  context.TransferFloat(message->ammoCargo, ammo);
  if (context.IsSending()) {
    const EntityAI* reserved = GetReserved();
    const NetworkId id = reserved ? reserved->GetNetworkId() : NetworkId();
    // An entity with the id 0:0 is reported, but the message still goes out with that id.
    if (reserved && id.creator == 0 && id.id == 0) {
      ReportMessage("Ref to nonnetwork object %s", reserved->GetDebugName().CStr());
    }
    message->alloc = NetworkIdField{id.creator, id.id};
    return TMOK;
  }
  Object* object = nullptr;
  // A default id means no reservation, and nothing is looked up for it.
  if (!(message->alloc == NetworkIdField())) {
    object = gSupplyObjectResolver ? gSupplyObjectResolver(message->alloc) : ArmedNetworkObject(message->alloc);
  }
  // An object that is unknown or no EntityAI clears the reservation, so an older one does not
  // linger.
  alloc_ = DynCast<EntityAI>(object) ? object : nullptr;
  return TMOK;
}

// Compares the live state with the message last sent, using the same weights as the comparison of
// two messages.
float Supply::CalculateError(const NetworkMessage& lastSent) const {
  const auto* m = dynamic_cast<const NetworkMessageUpdateSupply*>(&lastSent);
  if (!m) return 0.0f;
  const EntityAI* reserved = GetReserved();
  const NetworkId id = reserved ? reserved->GetNetworkId() : NetworkId();
  float error = m->alloc == NetworkIdField{id.creator, id.id} ? 0.0f : 100.0f;
  error += 0.001f * (std::fabs(fuel - m->fuelCargo) + std::fabs(repair - m->repairCargo) + std::fabs(ammo - m->ammoCargo));
  return error;
}

// ---- Saved form

namespace {

// Whether "CfgWeapons" holds the class (the bank makes a type for any name).
bool WeaponClassConfigured(const char* name) {
  if (!name || !*name) return false;
  const ParamEntryPtr classes = MainConfig() >> "CfgWeapons";
  const ParamEntryPtr cls = classes.NotNull() ? classes->FindEntry(name) : ParamEntryPtr();
  return cls.NotNull() && cls->IsClass();
}

// A link as the sub-class `name` holding the object's id; only a present object is written.
LSError SerializeSupplyLink(ParamArchive& ar, const char* name, SoftLink<Object>& link) {
  if (ar.IsSaving()) {
    const Object* target = link.GetLink();
    // No class is written for a missing target; on loading, its absence reads as no link.
    if (!target) return LSOK;
    ParamArchive child;
    if (!ar.OpenSubclass(name, child)) return ar.OnError(ParamArchive::NoEntryError(), name);
    int oid = target->GetObjectId().Value();
    const LSError e = child.Serialize("oid", oid, 1);
    ar.CloseSubclass(child);
    return e;
  }
  // The link is resolved in the second pass, when the objects it may point to have been made.
  if (ar.GetPass() != ParamArchive::PassSecond) return LSOK;
  // Cleared before reading, so a save without the class ends with an empty link instead of the
  // earlier one.
  link = static_cast<Object*>(nullptr);
  ParamArchive child;
  if (!ar.HasEntry(name) || !ar.OpenSubclass(name, child)) return LSOK;
  // The id is a plain value, which is read in pass 1 only.
  child.SetPass(ParamArchive::PassFirst);
  int oid = 0;
  const LSError e = child.Serialize("oid", oid, 1);
  ar.CloseSubclass(child);
  if (e != LSOK) return e;
  // An id of 0 leaves the link empty.
  if (oid != 0) link = ResolveSavedObjectId(oid);
  return LSOK;
}

// The backpacks of the cargo, each saved whole as "Item%d" of "backpacks": loading makes them
// again from their saved type in pass 1 (only backpack types; a type that cannot be made is
// left out) and lets them restore their links in pass 2. A save without the class (an older
// one) keeps the bags the entity was made with. A backpack holds no backpacks: its own saved
// ones are not read, so loading nests one level at most.
LSError SerializeSupplyBackpacks(ParamArchive& ar, EntityAI& owner) {
  ParamArchive bags;
  LSError r = LSOK;
  const EntityType* ownerType = owner.GetEntityType();
  // This return is what stops the nesting: a backpack neither writes nor reads bags of its own.
  if (ownerType && ownerType->IsBackpack()) return LSOK;
  if (ar.IsSaving()) {
    int items = static_cast<int>(owner.GetBackpackCargo().size());
    if (!ar.OpenSubclass("backpacks", bags)) return ar.OnError(ParamArchive::NoEntryError(), "backpacks");
    r = bags.Serialize("items", items, 1);
    for (int i = 0; r == LSOK && i < items; i++) {
      char itemName[32];
      param_archive_forms::ItemName(itemName, "Item", i);
      ParamArchive sub;
      if (!bags.OpenSubclass(itemName, sub)) {
        r = bags.OnError(ParamArchive::NoEntryError(), itemName);
        break;
      }
      r = owner.GetBackpackCargo()[static_cast<size_t>(i)]->Serialize(sub);
      bags.CloseSubclass(sub);
    }
    ar.CloseSubclass(bags);
    return r;
  }
  const bool firstPass = ar.GetPass() == ParamArchive::PassFirst;
  if (!ar.OpenSubclass("backpacks", bags)) return LSOK;
  // The bags are emptied only after the class has been opened, so a save without it leaves them in
  // place.
  if (firstPass) {
    while (!owner.GetBackpackCargo().empty()) owner.RemoveBackpackCargo(owner.GetBackpackCargo().back().GetRef());
  }
  int items = 0;
  r = param_archive_forms::ReadItemCount(bags, ParamArchive::kMaxArchiveArrayItems, items);
  // One entry is "items" itself, the others are the bags. The walk ends when that many have been
  // found: with a count of 1000 and 3 bags present, it stops after the third.
  const int classes = bags.GetEntryCount() - 1;
  size_t loaded = 0;
  for (int i = 0, found = 0; r == LSOK && i < items && found < classes; i++) {
    char itemName[32];
    param_archive_forms::ItemName(itemName, "Item", i);
    ParamArchive sub;
    // A gap in the numbering is skipped and does not count as found.
    if (!bags.OpenSubclass(itemName, sub)) continue;
    found++;
    if (firstPass) {
      RStringCT typeName;
      // A missing type is tolerated: the error is cleared and the bag is left out below.
      if (sub.Serialize(EntityKeyType.CStr(), typeName, 1) != LSOK) ParamArchive::ClearErrorContext();
      EntityType* type = typeName.IsEmpty() ? nullptr : VehicleTypes().New(typeName.CStr(), nullptr);
      Ref<Entity> bag(type && type->IsBackpack() ? CreateEntityOfType(type, 0) : nullptr);
      if (bag) {
        r = bag->Serialize(sub);
        // The bag joins the cargo only after it has been read without error.
        if (r == LSOK) owner.AddBackpackToCargo(bag.GetRef(), true, nullptr);
      } else {
        LogMessage("Saved backpack of type %s cannot be made", typeName.CStr());
      }
    } else if (loaded < owner.GetBackpackCargo().size()) {
      // The second pass makes no new bags but hands the saved items, in order, to the ones already
      // in the cargo.
      r = owner.GetBackpackCargo()[loaded++]->Serialize(sub);
    }
    bags.CloseSubclass(sub);
  }
  ar.CloseSubclass(bags);
  return r;
}

}  // namespace

// Works through a temporary array, so the queue itself changes only in the second loading pass,
// when the links can be resolved. An error or the first pass leaves it as it was.
LSError Supply::SerializeWaiting(ParamArchive& ar, const char* name) {
  AutoArray<LLink<AIBrain>> units;
  if (ar.IsSaving()) {
    for (const LLink<AIBrain>& unit : waiting_) {
      // Units that no longer exist are not saved, and line up with the check on loading that skips
      // links without a unit.
      if (unit.GetLink()) units.Add(unit);
    }
  }
  const LSError r = ar.SerializeLinkArray(name, units, 1);
  if (r != LSOK || !ar.IsLoading() || ar.GetPass() != ParamArchive::PassSecond) return r;
  waiting_.clear();
  for (const LLink<AIBrain>& unit : units) {
    if (unit.GetLink()) waiting_.push_back(unit);
  }
  return LSOK;
}

// Stocks come first, then the cargo, then the links. The first error ends the call and is
// returned, leaving what was read before it in place.
LSError Supply::Serialize(ParamArchive& ar, EntityAI& owner) {
  LSError r = LSOK;
  if ((r = ar.Serialize("fuelCargo", fuel, 1)) != LSOK) return r;
  if ((r = ar.Serialize("repairCargo", repair, 1)) != LSOK) return r;
  if ((r = ar.Serialize("ammoCargo", ammo, 1)) != LSOK) return r;
  AutoArray<RStringCT> weapons;
  if (ar.IsSaving()) {
    // Weapons are saved by name, one entry each, so two of a type appear twice and come back as
    // two.
    for (const Ref<WeaponType>& w : owner.GetWeaponCargo()) weapons.Add(w->GetName());
  }
  if ((r = ar.SerializeStringArray("WeaponCargo", weapons, 1)) != LSOK) return r;
  // Weapons and magazines are rebuilt in the first pass only; doing it again in the second would
  // throw away what was just made.
  const bool reads = ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst;
  if (reads) {
    while (!owner.GetWeaponCargo().empty()) owner.RemoveWeaponCargo(owner.GetWeaponCargo().back().GetRef());
    for (const RStringCT& name : weapons) {
      // Names without a configured class are skipped, because the bank would make a type for them
      // all the same.
      if (!WeaponClassConfigured(name.CStr())) continue;
      const Ref<WeaponType> weapon = WeaponTypes().New(name.CStr());
      if (weapon) owner.AddWeaponCargo(weapon.GetRef(), 1, true);
    }
  }
  ParamArchive child;
  if (ar.IsSaving()) {
    std::vector<Magazine*> cargo;
    for (const Ref<Magazine>& magazine : owner.GetMagazineCargo()) cargo.push_back(magazine.GetRef());
    if ((r = Magazine::SaveList(ar, "MagazineCargo", cargo)) != LSOK) return r;
  } else if (reads) {
    while (!owner.GetMagazineCargo().empty()) owner.RemoveMagazineCargo(owner.GetMagazineCargo().back().GetRef());
    if (ar.OpenSubclass("MagazineCargo", child)) {
      int items = 0;
      r = param_archive_forms::ReadItemCount(child, ParamArchive::kMaxArchiveArrayItems, items);
      // Past the last class beside "items" every entry would be missing: the walk ends there.
      const int classes = child.GetEntryCount() - 1;
      int found = 0;
      for (int i = 0; r == LSOK && i < items && found < classes; i++) {
        char itemName[32];
        param_archive_forms::ItemName(itemName, "Item", i);
        ParamArchive sub;
        if (!child.OpenSubclass(itemName, sub)) continue;
        found++;
        const Ref<Magazine> magazine = Magazine::CreateFromArchive(sub);
        if (magazine) r = magazine->Serialize(sub);
        child.CloseSubclass(sub);
        // Only a magazine that was read completely is added. After an error the sub-class is still
        // closed, then the loop ends and the error is returned.
        if (magazine && r == LSOK) owner.AddMagazineToCargo(magazine.GetRef(), true);
      }
      ar.CloseSubclass(child);
      if (r != LSOK) return r;
    }
  }
  // Called in both passes, unlike the lists above, because the bags restore their own links in the
  // second.
  if ((r = SerializeSupplyBackpacks(ar, owner)) != LSOK) return r;
  if ((r = ar.SerializeBoolDef("wasSupplyingPlayer", wasSupplyingPlayer, 1, false)) != LSOK) return r;
  if ((r = SerializeSupplyLink(ar, "Supplying", supplying_)) != LSOK) return r;
  return SerializeSupplyLink(ar, "Alloc", alloc_);
}
