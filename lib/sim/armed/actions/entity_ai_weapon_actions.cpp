// The weapon and magazine actions of a fully armed entity: what a unit seated in it is offered
// (switching weapons, reloading, using magazines), the menu texts of those actions and of the
// take actions, and carrying them out.

#include <algorithm>
#include <string>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "net/network_manager.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"

namespace {

// The result feeds a %s in the messages below, where a null pointer must not arrive, so a type
// without a name becomes an empty string.
const char* WeaponActionTypeName(const Action& action) {
  const char* name = UIActionTypeName(action.GetType());
  return name ? name : "";
}

// The non-empty magazines of the state of that type.
int CountMagazinesOfType(const WeaponsState& weapons, const MagazineType* type) {
  int count = 0;
  for (const Ref<Magazine>& m : weapons.magazines) {
    // A null type matches nothing and gives 0. Whether a magazine sits in a slot makes no
    // difference here: what counts is being in the list with ammunition left.
    if (m && type && m->GetType() == type && m->GetAmmo() > 0) count++;
  }
  return count;
}

// The index of the magazine {creator, id} in the state's list, -1 for none.
int FindMagazineIndexById(const WeaponsState& weapons, int creator, int id) {
  for (size_t i = 0; i < weapons.magazines.size(); i++) {
    const Magazine* m = weapons.magazines[i].GetRef();
    // Creator and id identify a magazine only together, so both must match. The index returned is
    // good until the list next changes, so callers look it up again instead of storing it.
    if (m && m->creator == creator && m->id == id) return static_cast<int>(i);
  }
  return -1;
}

// The comparison is by identity, so a null magazine would match an empty slot; callers pass a
// magazine they have already tested.
bool IsLoadedInAnySlot(const WeaponsState& weapons, const Magazine* magazine) {
  for (const MagazineSlot& s : weapons.magazineSlots) {
    if (s.magazine.GetRef() == magazine) return true;
  }
  return false;
}

// The slot may be switched to from the menu.
bool SwitchableSlot(const MagazineSlot& slot) {
  if (!slot.muzzle || !slot.weaponMode || !slot.weapon) return false;
  // A mode with useAction is kept out of the switch entries.
  if (!slot.weaponMode->showToPlayer || slot.weaponMode->useAction) return false;
  if (slot.weapon->simulation == WSBinocular || slot.weapon->simulation == WSCMLauncher) return false;
  // An empty muzzle normally drops out of the menu; showEmpty keeps it there without a magazine or
  // with one that has run dry.
  return slot.muzzle->showEmpty || (slot.magazine && slot.magazine->GetAmmo() > 0);
}

// Muzzles with this flag each get a switch entry of their own in GetActions. The ones without it
// share a single entry, for the slot that GetActions picks out.
bool SlotShowsSwitch(const MagazineSlot& slot) { return slot.muzzle && slot.muzzle->showSwitchAction; }

UIAction& AddWithOffset(UIActions& actions, Action* action, float offset) {
  UIAction& entry = actions.Add(action);
  // The offset is added to the priority the entry has after Add, not put in its place, so the
  // small steps used below order entries of one kind among themselves.
  entry.priority += offset;
  return entry;
}

}  // namespace

// Without a turret the weapons belong to the entity itself, which is then its own gunner; with a
// turret the result is null. The value goes into the actions, and PerformAction compares it with
// the acting person to choose between the two ways of reloading.
Entity* EntityAIFull::PositionGunner(const TurretContext& context) const {
  return context.turret ? nullptr : const_cast<EntityAIFull*>(this);
}

// Adds at most one action for each magazine type the slot's muzzle takes, for the fullest magazine
// that is not loaded. With loose magazines of 12, 30 and 7 rounds of one type, only the one of 30
// is offered. Missing weapons, an unknown slot or a slot without a muzzle add nothing.
void EntityAIFull::AddReloadActions(UIActions& actions, const TurretContext& context, int slot, float priorityOffset) {
  if (!context.weapons) return;
  const WeaponsState& weapons = *context.weapons;
  const MagazineSlot* s = weapons.Slot(slot);
  if (!s || !s->muzzle) return;
  const Magazine* loaded = s->magazine.GetRef();
  const bool empty = !loaded || loaded->GetAmmo() <= 0;
  Entity* gunner = PositionGunner(context);
  for (int t = 0; t < s->muzzle->magazines.Size(); t++) {
    const MagazineType* type = s->muzzle->magazines[t].GetRef();
    const Magazine* best = nullptr;
    for (const Ref<Magazine>& m : weapons.magazines) {
      // Magazines in a slot are left out, whichever slot it is, so that loading one muzzle does
      // not offer what another one holds.
      if (!m || m->GetType() != type || m->GetAmmo() <= 0 || IsLoadedInAnySlot(weapons, m.GetRef())) continue;
      // The strict comparison keeps the first of equally full magazines, so the choice stays the
      // same while the list does.
      if (!best || m->GetAmmo() > best->GetAmmo()) best = m.GetRef();
    }
    if (!best) continue;
    // When empty is false, loaded cannot be null, which makes the type test sound. With 5 rounds
    // of type A loaded, a spare A gives ATLoadMagazine and a spare B gives ATLoadOtherMagazine;
    // with 0 rounds left both give ATLoadEmptyMagazine.
    const UIActionType kind = empty ? ATLoadEmptyMagazine : (loaded->GetType() == type ? ATLoadMagazine : ATLoadOtherMagazine);
    // The action carries the magazine's creator and id, not a pointer: the magazine may be gone by
    // the time the action is performed, and PerformAction then finds no match.
    AddWithOffset(actions,
                  new ActionMagazineAndMuzzle(kind, this, gunner, best->creator, best->id, s->weapon.GetRef(),
                                              s->muzzle.GetRef()),
                  priorityOffset);
  }
}

// Extends the base list in three stages: a crew member who is not the effective commander gets
// reloads for his own seat and nothing more; the commander gets switching, magazine use and
// reloads for the seat he works; last come the primary gunner's reloads, if that seat has not been
// handled already.
void EntityAIFull::GetActions(UIActions& actions, AIBrain* unit, bool forPlayer) {
  EntityAI::GetActions(actions, unit, forPlayer);
  // Passengers in cargo, and units whose vehicle is another entity, keep the base actions only.
  if (!unit || unit->GetVehicle() != this || IsUnitInCargo(unit)) return;
  Entity* person = unit->GetPerson();
  // A crew member who does not command: the reloads of his own seat.
  if (EffectiveCommanderBrain() != unit) {
    TurretContext seat;
    if (!FindGunnerTurret(person, seat) || !seat.weapons || !IsMagazineIdle()) return;
    const WeaponsState& weapons = *seat.weapons;
    const MagazineSlot* current = weapons.CurrentSlot();
    if (current && AllowsReloadAction()) AddReloadActions(actions, seat, weapons.currentWeapon, 0.0f);
    for (int i = 0; i < weapons.SlotCount(); i++) {
      const MagazineSlot& s = weapons.magazineSlots[static_cast<size_t>(i)];
      // The current muzzle was dealt with just above, so its slots are skipped here even if it
      // reloads in the background.
      if (current && s.muzzle == current->muzzle) continue;
      // Several slots can share one muzzle. Comparing with the slot before offers each run once:
      // muzzles A, A, B are handled at indices 0 and 2. This relies on the slots of a muzzle
      // standing next to each other.
      if (i > 0 && weapons.magazineSlots[static_cast<size_t>(i - 1)].muzzle == s.muzzle) continue;
      if (s.muzzle && s.muzzle->backgroundReload) AddReloadActions(actions, seat, i, 0.0f);
    }
    return;
  }
  // The commander works his own seat when it holds a real weapon, else the primary gunner's.
  TurretContext seat;
  bool haveSeat = false;
  bool ownSeat = false;
  if (FindGunnerTurret(person, seat) && seat.weapons) {
    for (const Ref<WeaponType>& w : seat.weapons->weapons) {
      // A seat holding nothing but WSCMLauncher weapons does not count as the commander's own, and
      // the primary gunner's weapons are then used instead.
      if (w && w->simulation != WSCMLauncher) {
        haveSeat = ownSeat = true;
        break;
      }
    }
  }
  TurretContext primary;
  const bool havePrimary = GetPrimaryGunnerTurret(primary) && primary.weapons;
  if (!haveSeat && havePrimary) {
    // The seat found above is replaced as a whole while ownSeat stays false, which later ends the
    // method before the same weapons are handled twice.
    seat = primary;
    haveSeat = true;
  }
  if (haveSeat) {
    WeaponsState& weapons = *seat.weapons;
    Entity* gunner = PositionGunner(seat);
    const int currentIndex = weapons.CheckSlot(weapons.currentWeapon);
    // The slot may not exist, so current can be null; each use below tests it first.
    const MagazineSlot* current = weapons.Slot(currentIndex);
    // Switching, while the local player works these weapons and is not busy.
    const auto* personAI = dynamic_cast<const EntityAI*>(person);
    // A person that is not an EntityAI cannot be asked and counts as not busy.
    const bool busy = personAI && personAI->IsActionBusy("SwitchWeapon", this);
    if (unit->IsPlayer() && unit->IsLocal() && !busy) {
      const int handKind = IsHandGunSelected() ? kWeaponTypeHandGun : kWeaponTypePrimary;
      int remembered = -1;
      bool replaced = false;
      for (int i = 0; i < weapons.SlotCount(); i++) {
        if (i == currentIndex) continue;
        const MagazineSlot& s = weapons.magazineSlots[static_cast<size_t>(i)];
        if (!SwitchableSlot(s)) continue;
        // Slots with the flag are listed one by one. From the others one is remembered: the first
        // found, replaced at most once by the first later slot whose weapon is of the kind in
        // hand, handgun or primary.
        if (SlotShowsSwitch(s)) {
          // Earlier slots rank higher: slot 1 is lowered by 0.01 and slot 3 by 0.03.
          AddWithOffset(actions, new ActionWeaponIndex(ATSwitchWeapon, this, gunner, i), -static_cast<float>(i) * 0.01f);
        } else if (remembered < 0) {
          remembered = i;
        } else if (!replaced && (s.weapon->type & handKind) != 0) {
          remembered = i;
          replaced = true;
        }
      }
      // The way back to a weapon without an entry of its own is needed only while the current slot
      // is a flagged one.
      if (current && SlotShowsSwitch(*current) && remembered >= 0) {
        const MagazineSlot& r = weapons.magazineSlots[static_cast<size_t>(remembered)];
        const bool hasAmmo = (r.magazine && r.magazine->GetAmmo() > 0) || (r.muzzle && r.muzzle->showEmpty);
        if (!r.weaponMode || !r.weaponMode->showToPlayer || !hasAmmo) {
          AddWithOffset(actions, new ActionWeaponIndex(ATHideWeapon, this, gunner, -1), 0.01f);
        } else {
          // Raised by 0.01, this entry stands above the other switch entries, whose offsets are
          // zero or negative.
          AddWithOffset(actions, new ActionWeaponIndex(ATSwitchWeapon, this, gunner, remembered), 0.01f);
        }
      }
    }
    if (IsMagazineIdle()) {
      // Use actions of magazines, once per type.
      std::vector<const MagazineType*> seen;
      for (size_t m = 0; m < weapons.magazines.size(); m++) {
        const Magazine* magazine = weapons.magazines[m].GetRef();
        if (!magazine || magazine->GetAmmo() <= 0 || !magazine->GetType() || !magazine->GetType()->useAction) continue;
        // The first non-empty magazine of a type stands for all of that type, so three alike give
        // one entry.
        if (std::find(seen.begin(), seen.end(), magazine->GetType()) != seen.end()) continue;
        seen.push_back(magazine->GetType());
        // The step is finer than for slots because it counts magazines: the one at index 12 is
        // lowered by 0.0012.
        AddWithOffset(actions, new ActionMagazine(ATUseMagazine, this, gunner, magazine->creator, magazine->id),
                      -static_cast<float>(m) * 0.0001f);
      }
      if (current) {
        if (AllowsReloadAction()) {
          AddReloadActions(actions, seat, currentIndex, 0.0f);
        } else {
          // Where reload actions are not allowed, one ATSwitchMagazine entry for the current slot
          // takes the place of the list of magazines.
          AddWithOffset(actions, new ActionWeaponIndex(ATSwitchMagazine, this, gunner, currentIndex),
                        -static_cast<float>(currentIndex) * 0.01f);
        }
      }
      for (int i = 0; i < weapons.SlotCount(); i++) {
        const MagazineSlot& s = weapons.magazineSlots[static_cast<size_t>(i)];
        if (current && s.muzzle == current->muzzle) continue;
        // As for the crew member above, each run of slots with one muzzle is considered once, and
        // the current muzzle not again.
        if (i > 0 && weapons.magazineSlots[static_cast<size_t>(i - 1)].muzzle == s.muzzle) continue;
        if (s.muzzle && s.muzzle->backgroundReload) AddReloadActions(actions, seat, i, 0.0f);
      }
    } else if (current && !AllowsReloadAction()) {
      AddWithOffset(actions, new ActionWeaponIndex(ATSwitchMagazine, this, gunner, currentIndex),
                    -static_cast<float>(currentIndex) * 0.01f);
    }
    // The seat handled above was then the primary gunner's, so his reloads are already in the
    // list.
    if (!ownSeat) return;
  }
  // The primary gunner's reloads, when another person sits there.
  if (!havePrimary || PositionGunner(primary) == person) return;
  const int slot = primary.weapons->CheckSlot(primary.weapons->currentWeapon);
  if (slot < 0) return;
  if (AllowsReloadAction()) {
    AddReloadActions(actions, primary, slot, 0.0f);
  } else {
    // The added 100 puts this entry a whole unit below the matching one of the commander's own
    // seat: slot 2 gets -1.02 here and -0.02 there.
    AddWithOffset(actions, new ActionWeaponIndex(ATSwitchMagazine, this, PositionGunner(primary), slot),
                  -static_cast<float>(slot + 100) * 0.01f);
  }
}

// Appends the values for the action's menu text. On a false result nothing has been appended here,
// and a message tells what was missing.
bool EntityAIFull::GetActionText(std::vector<RStringCT>& arguments, const Action& action, AIBrain* unit) {
  Entity* person = unit ? unit->GetPerson() : nullptr;
  switch (action.GetType()) {
  case ATSwitchWeapon:
  case ATHideWeapon:
  case ATSwitchMagazine:
  case ATUseWeapon:
    // The weapon-index texts name a muzzle of the entity the action is on.
    if (!action.GetTarget()) {
      ReportMessage("Action %s - wrong target", WeaponActionTypeName(action));
      return false;
    }
    break;
  default:
    break;
  }
  switch (action.GetType()) {
  case ATSwitchWeapon:
  case ATHideWeapon:
  case ATSwitchMagazine: {
    TurretContext context;
    if (!FindGunnerTurret(person, context) || !context.weapons) {
      ReportMessage("Action %s - wrong weapon system", WeaponActionTypeName(action));
      return false;
    }
    int slot = static_cast<const ActionWeaponIndex&>(action).GetSlot();
    // A negative slot, such as the -1 carried by ATHideWeapon, stands for the current weapon.
    if (slot < 0) slot = context.weapons->currentWeapon;
    const MagazineSlot* s = context.weapons->Slot(slot);
    // The slot's muzzle (the weapon's name when the muzzle has none) and its fire mode.
    RStringCT muzzleName, modeName;
    if (s) {
      muzzleName = s->muzzle && !s->muzzle->displayName.IsEmpty() ? s->muzzle->displayName
                   : s->weapon                                     ? s->weapon->displayName
                                                                   : RStringCT();
      if (s->weaponMode) modeName = s->weaponMode->displayName;
    }
    // Both values are added even when the slot is unknown, as empty texts, because they are told
    // apart by position.
    arguments.push_back(muzzleName);
    arguments.push_back(modeName);
    return true;
  }
  case ATUseWeapon: {
    TurretContext context;
    if (!FindGunnerTurret(person, context) || !context.weapons) {
      ReportMessage("Action %s - wrong weapon system", WeaponActionTypeName(action));
      return false;
    }
    const int slot = static_cast<const ActionWeaponIndex&>(action).GetSlot();
    const MagazineSlot* s = context.weapons->Slot(slot);
    if (!s) {
      ReportMessage("Action %s - wrong weapon %d", WeaponActionTypeName(action), slot);
      return false;
    }
    const MagazineType* loaded = s->magazine ? s->magazine->GetType() : nullptr;
    // With nothing loaded there is no type to count, and the text shows 0.
    const int count = loaded ? CountMagazinesOfType(*context.weapons, loaded) : 0;
    const std::vector<RStringCT> values = {s->weaponMode ? s->weaponMode->displayName : RStringCT(),
                                           RStringCT(std::to_string(count).c_str())};
    const char* title = s->weaponMode ? s->weaponMode->useActionTitle.CStr() : "";
    arguments.push_back(RStringCT(FormatActionText(title, values).c_str()));
    return true;
  }
  case ATLoadMagazine:
  case ATLoadOtherMagazine:
  case ATLoadEmptyMagazine: {
    // The load actions are created as ActionMagazineAndMuzzle; the text needs just the creator and
    // id from the ActionMagazine part.
    const auto& a = static_cast<const ActionMagazine&>(action);
    const Magazine* magazine = FindMagazineById(a.GetCreator(), a.GetMagazineId());
    if (!magazine || !magazine->GetType()) {
      ReportMessage("Action %s - wrong magazine %d:%d", WeaponActionTypeName(action), a.GetCreator(), a.GetMagazineId());
      return false;
    }
    arguments.push_back(magazine->GetType()->displayName);
    return true;
  }
  case ATUseMagazine: {
    const auto& a = static_cast<const ActionMagazine&>(action);
    TurretContext context;
    if (!GetPrimaryGunnerTurret(context) || !context.weapons) {
      ReportMessage("Action %s - wrong weapon system", WeaponActionTypeName(action));
      return false;
    }
    const Magazine* magazine = FindMagazineById(a.GetCreator(), a.GetMagazineId());
    if (!magazine || !magazine->GetType()) {
      ReportMessage("Action %s - wrong magazine %d:%d", WeaponActionTypeName(action), a.GetCreator(), a.GetMagazineId());
      return false;
    }
    const MagazineType* type = magazine->GetType();
    const std::vector<RStringCT> values = {type->displayName,
                                           RStringCT(std::to_string(CountMagazinesOfType(*context.weapons, type)).c_str())};
    arguments.push_back(RStringCT(FormatActionText(type->useActionTitle.CStr(), values).c_str()));
    return true;
  }
  default:
    return EntityAI::GetActionText(arguments, action, unit);
  }
}

// Looks up seat, slot and magazine afresh, since all of them may have changed after the menu was
// built. Whatever is no longer there ends the action silently.
void EntityAIFull::PerformAction(const Action& action, AIBrain* unit) {
  Entity* person = unit ? unit->GetPerson() : nullptr;
  switch (action.GetType()) {
  case ATSwitchWeapon:
  case ATHideWeapon:
  case ATSwitchMagazine: {
    TurretContext context;
    if (!FindGunnerTurret(person, context) || !context.weapons) return;
    // The slot is handed on unchanged, so for ATHideWeapon LoadWeapon receives -1.
    LoadWeapon(unit, context, static_cast<const ActionWeaponIndex&>(action).GetSlot());
    OnWeaponSwitched();
    return;
  }
  case ATUseWeapon: {
    TurretContext context;
    if (!FindGunnerTurret(person, context) || !context.weapons) return;
    FireWeapon(context, static_cast<const ActionWeaponIndex&>(action).GetSlot(), nullptr);
    return;
  }
  case ATLoadMagazine:
  case ATLoadOtherMagazine:
  case ATLoadEmptyMagazine: {
    if (!unit || IsActionInProgress(2) || unit->GetVehicle() != this) return;
    const auto* a = dynamic_cast<const ActionMagazineAndMuzzle*>(&action);
    if (!a || !a->GetMuzzle()) return;
    TurretContext context;
    // A person who works these weapons himself and may fire starts a reload on his own seat. In
    // other cases, such as a commander ordering the gunner's reload, the else branch loads by name
    // into the primary gunner's weapons.
    if (FindGunnerTurret(person, context) && context.weapons && GunnerMayFire(context) && a->GetGunner() == person) {
      WeaponsState& weapons = *context.weapons;
      const int magazine = FindMagazineIndexById(weapons, a->GetCreator(), a->GetMagazineId());
      if (magazine < 0) return;
      for (int i = 0; i < weapons.SlotCount(); i++) {
        if (weapons.magazineSlots[static_cast<size_t>(i)].muzzle.GetRef() != a->GetMuzzle()) continue;
        StartMagazineReload(weapons, i, magazine);
        // The first slot of the muzzle is enough; going on would start the reload again for each
        // further slot of the same muzzle.
        break;
      }
    } else {
      LoadMagazine(a->GetCreator(), a->GetMagazineId(), a->GetWeapon() ? a->GetWeapon()->GetName().CStr() : "",
                   a->GetMuzzle()->GetName().CStr());
    }
    GArmedViewServices().PlayerWeaponsChanged();
    return;
  }
  case ATUseMagazine: {
    TurretContext context;
    if (!FindGunnerTurret(person, context) || !context.weapons) return;
    WeaponsState& weapons = *context.weapons;
    const auto& a = static_cast<const ActionMagazine&>(action);
    const int index = FindMagazineIndexById(weapons, a.GetCreator(), a.GetMagazineId());
    if (index < 0) return;
    Magazine* magazine = weapons.magazines[static_cast<size_t>(index)].GetRef();
    // The loop header has no step: the inner loop moves i on. It advances at least once, because
    // slot i holds the very muzzle compared with, and a run of slots without a muzzle is passed in
    // the same way. With muzzles A, A, B and a magazine for B, i goes from 0 to 2.
    for (int i = 0; i < weapons.SlotCount();) {
      const MuzzleType* muzzle = weapons.magazineSlots[static_cast<size_t>(i)].muzzle.GetRef();
      if (!muzzle || !muzzle->CanUseMagazine(magazine->GetType())) {
        // The slots of this muzzle are passed over together.
        while (i < weapons.SlotCount() && weapons.magazineSlots[static_cast<size_t>(i)].muzzle.GetRef() == muzzle) i++;
        continue;
      }
      // Loading comes before firing, since FireWeapon is given the slot and not the magazine; the
      // reload time is set to zero in between so that it is not left standing when the shot is
      // asked for.
      weapons.LoadMagazineIntoMuzzle(this, muzzle, magazine);
      magazine->reload = 0.0f;
      FireWeapon(context, i, nullptr);
      return;
    }
    return;
  }
  default:
    EntityAI::PerformAction(action, unit);
    return;
  }
}

// Works on the primary gunner's weapons whoever gave the order, and drops the result; call
// LoadMagazineInTurret directly where success matters.
void EntityAIFull::LoadMagazine(int creator, int id, const char* weapon, const char* muzzle) {
  TurretContext context;
  if (GetPrimaryGunnerTurret(context)) LoadMagazineInTurret(context, creator, id, weapon, muzzle);
}

bool EntityAIFull::LoadMagazineInTurret(TurretContext& context, int creator, int id, const char* weapon,
                                        const char* muzzle) {
  if (!context.weapons || !weapon || !muzzle) return false;
  WeaponsState& weapons = *context.weapons;
  // The magazine must already be in this turret's list; one from elsewhere on the entity is not
  // fetched.
  const int magazine = FindMagazineIndexById(weapons, creator, id);
  if (magazine < 0) return false;
  for (int slot = 0; slot < weapons.SlotCount(); slot++) {
    const MagazineSlot& s = *weapons.Slot(slot);
    // Weapon and muzzle must both match, without regard to case. The first slot that does settles
    // the result, and later slots are not tried even if attaching fails.
    if (!s.weapon || !s.muzzle || CompareNoCase(s.weapon->GetName().CStr(), weapon) != 0 ||
        CompareNoCase(s.muzzle->GetName().CStr(), muzzle) != 0) {
      continue;
    }
    const bool attached = AttachMagazine(weapons, slot, magazine, false);
    // An entity kept by another machine hears of its position's new load from here.
    if (!IsLocal()) {
      if (INetworkManager* network = GetNetworkManager()) network->UpdateWeapons(this, context.turret, context.gunner);
    }
    GArmedViewServices().EquipmentChanged(this);
    return attached;
  }
  return false;
}
