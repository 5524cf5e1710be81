// A soldier taking and receiving weapons, magazines and bags from a container: what no longer
// fits on him goes into the container (a weapon that must go takes with it the magazines only
// it could use, a launcher his bag), the free magazine slots a weapon he takes leaves him; the
// soldier as a container giving what he holds; and what he would let go of in deep water.

#include <algorithm>

#include "core/strings/rstring.hpp"
#include "entity/damage/damage_services.hpp"
#include "sim/armed/actions/supply.hpp"
#include "sim/armed/messages/gear_transfer_messages.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapon_holder_drop.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

// Weapons and magazines that stay with a soldier who lets go of his gear: no-slot items, the
// hand gun and the 0x20000 item; hand-gun magazines (type value 16).
constexpr int kKeptWeaponItem = 0x20000;
constexpr int kKeptMagazineType = 16;

bool Accepts(const WeaponType& weapon, const MagazineType* type) {
  for (const Ref<MuzzleType>& muzzle : weapon.muzzles) {
    if (muzzle && muzzle->CanUseMagazine(type)) return true;
  }
  return false;
}

// A magazine he gives up goes into the container as it is, with its rounds (an empty one is
// not kept); a container without supply keeps whatever it is given, as the cargo commands do.
void GiveBackMagazine(EntityAI* container, const Ref<Magazine>& magazine) {
  if (container && magazine && magazine->GetAmmo() > 0) {
    container->AddMagazineToCargo(magazine.GetRef(), !container->HasSupply());
  }
}

bool HoldsSecondaryWeapon(const WeaponsState& weapons) {
  for (const Ref<WeaponType>& w : weapons.weapons) {
    if (w && (w->type & kWeaponTypeSecondary)) return true;
  }
  return false;
}

}  // namespace

void Man::TakeWeaponFromContainer(EntityAI& container, WeaponType* weapon, bool force) {
  if (!weapon || !container.IsLocal()) return;
  std::vector<Ref<WeaponType>> going;
  if (!CheckWeaponSlots(weapon, going) && !force) return;
  container.GiveWeaponTo(*this, weapon, FreeMagazineSlotsTaking(going), false);
  if (HasBackpack() && HoldsSecondaryWeapon(GetWeapons())) DropBag();
}

void Man::TakeMagazineFromContainer(EntityAI& container, MagazineType* type, bool force) {
  if (!type || !container.IsLocal()) return;
  std::vector<Ref<Magazine>> going;
  if (!CheckMagazineSlots(type, going, true) && !force) return;
  container.GiveMagazineTo(*this, type->GetName().CStr());
}

void Man::GiveMagazineTo(EntityAIFull& receiver, const char* typeName) {
  if (!typeName || !receiver.IsLocal()) return;
  // The fullest he holds of the class.
  Ref<Magazine> magazine;
  for (const Ref<Magazine>& m : GetWeapons().magazines) {
    if (!m || !m->GetType() || CompareNoCase(m->GetType()->GetName().CStr(), typeName) != 0) continue;
    if (magazine.IsNull() || m->GetAmmo() > magazine->GetAmmo()) magazine = m;
  }
  if (magazine.IsNull()) return;
  GetWeapons().RemoveMagazine(this, magazine.GetRef());
  if (!receiver.ReceiveMagazine(this, magazine.GetRef(), false)) GetWeapons().AddMagazine(this, magazine.GetRef(), false);
}

void Man::GiveBackpackTo(EntityAIFull& receiver, const char* className) {
  WeaponsState& weapons = GetWeapons();
  const Ref<Entity> bag = weapons.backpack;
  const EntityType* type = bag ? bag->GetEntityType() : nullptr;
  if (!type || !receiver.IsLocal()) return;
  if (className && *className && CompareNoCase(type->GetName().CStr(), className) != 0) return;
  weapons.backpack = nullptr;
  if (!receiver.ReceiveBackpack(bag.GetRef())) weapons.backpack = bag;
}

void Man::TransferSecondaryGear(EntityAI& receiver, Entity* container) {
  WeaponsState& weapons = GetWeapons();
  if (HasBackpack()) {
    const Ref<Entity> bag = weapons.backpack;
    weapons.backpack = nullptr;
    receiver.AddBackpackToCargo(bag.GetRef(), false, this);
  } else if (container && HoldsSecondaryWeapon(weapons)) {
    // His launchers, then whatever none of the weapons he keeps can use.
    std::vector<Ref<WeaponType>> launchers;
    for (const Ref<WeaponType>& w : weapons.weapons) {
      if (w && (w->type & kWeaponTypeSecondary)) launchers.push_back(w);
    }
    for (const Ref<WeaponType>& w : launchers) {
      if (receiver.IsLocal()) {
        receiver.AddWeaponCargoGlobal(w.GetRef(), 1);
      } else {
        ReturnWeapon(&receiver, w.GetRef());
      }
      weapons.RemoveWeapon(this, w.GetRef(), false);
    }
    std::vector<Ref<Magazine>> unusable;
    for (const Ref<Magazine>& m : weapons.magazines) {
      if (m && m->GetType() && !CanUseMagazineType(m->GetType())) unusable.push_back(m);
    }
    for (const Ref<Magazine>& m : unusable) {
      weapons.RemoveMagazine(this, m.GetRef());
      if (receiver.IsLocal()) {
        GiveBackMagazine(&receiver, m);
      } else {
        ReturnMagazine(&receiver, m.GetRef());
      }
    }
  }
  // The container (a bag) is what he carries now.
  if (container) TakeBag(container);
  weapons.SelectWeapon(this, weapons.weapons.empty() ? -1 : weapons.SelectBestWeapon(this), true);
  OnWeaponsRemoved();
}

int Man::FreeMagazineSlotsTaking(const std::vector<Ref<WeaponType>>& going) const {
  const WeaponsState& weapons = GetWeapons();
  auto goes = [&](const WeaponType* w) {
    return std::any_of(going.begin(), going.end(), [&](const Ref<WeaponType>& g) { return g.GetRef() == w; });
  };
  int used = 0;
  for (const Ref<Magazine>& magazine : weapons.magazines) {
    const MagazineType* type = magazine ? magazine->GetType() : nullptr;
    if (!type) continue;
    bool loadedInGoing = false;
    for (const MagazineSlot& slot : weapons.magazineSlots) {
      if (slot.magazine.GetRef() == magazine.GetRef() && goes(slot.weapon.GetRef())) loadedInGoing = true;
    }
    if (loadedInGoing) continue;
    for (const Ref<WeaponType>& w : weapons.weapons) {
      if (w && !goes(w.GetRef()) && Accepts(*w, type)) {
        used += type->type;
        break;
      }
    }
  }
  const int slots = GetWeaponSlotsMask();
  return std::max(0, (slots & kSlotMagazine) - (used & kSlotMagazine)) +
         std::max(0, (slots & kSlotHandGunMagazine) - (used & kSlotHandGunMagazine));
}

bool Man::ReceiveWeapon(EntityAI* container, WeaponType* weapon) {
  if (!weapon) return false;
  WeaponsState& weapons = GetWeapons();
  std::vector<Ref<WeaponType>> going;
  if (!CheckWeaponSlots(weapon, going)) return false;
  for (const Ref<WeaponType>& w : going) {
    // The magazines loaded in its slots go with it.
    std::vector<Ref<Magazine>> loaded;
    for (const MagazineSlot& slot : weapons.magazineSlots) {
      if (slot.weapon.GetRef() == w.GetRef() && slot.magazine) loaded.push_back(slot.magazine);
    }
    if (container) container->AddWeaponCargoGlobal(w.GetRef(), 1);
    weapons.RemoveWeapon(this, w.GetRef(), false);
    for (const Ref<Magazine>& m : loaded) {
      if (std::find(weapons.magazines.begin(), weapons.magazines.end(), m) == weapons.magazines.end()) continue;
      weapons.RemoveMagazine(this, m.GetRef());
      GiveBackMagazine(container, m);
    }
  }
  if (!going.empty()) {
    // Then whatever no weapon he keeps can use.
    for (size_t i = weapons.magazines.size(); i-- > 0;) {
      const Ref<Magazine> m = weapons.magazines[i];
      const MagazineType* type = m ? m->GetType() : nullptr;
      if (!type || CanUseMagazineType(type)) continue;
      weapons.RemoveMagazine(this, m.GetRef());
      GiveBackMagazine(container, m);
    }
  }
  // A launcher and a bag do not go together: the bag goes into the container.
  if ((weapon->type & kWeaponTypeSecondary) && HasBackpack()) {
    const Ref<Entity> bag = weapons.backpack;
    if (container && container != bag.GetRef()) {
      weapons.backpack = nullptr;
      container->AddBackpackToCargo(bag.GetRef(), false, this);
    } else {
      DropBag();
    }
  }
  const int index = AddWeapon(weapon, false);
  weapons.SelectWeapon(this, weapons.weapons.empty() ? -1 : weapons.SelectBestWeapon(this), true);
  OnWeaponsChanged();
  return index >= 0;
}

bool Man::ReceiveMagazine(EntityAI* container, Magazine* magazine, bool load) {
  if (!magazine || !magazine->GetType()) return false;
  WeaponsState& weapons = GetWeapons();
  std::vector<Ref<Magazine>> going;
  if (!CheckMagazineSlots(magazine->GetType(), going, true)) return false;
  for (const Ref<Magazine>& m : going) {
    weapons.RemoveMagazine(this, m.GetRef());
    GiveBackMagazine(container, m);
  }
  if (AddMagazine(magazine, true) < 0) return false;
  for (MagazineSlot& slot : weapons.magazineSlots) {
    if (slot.magazine || !slot.muzzle || !slot.muzzle->CanUseMagazine(magazine->GetType())) continue;
    if (slot.muzzle->autoReload || load) {
      const int index = weapons.FindMagazine(magazine->GetType(), 0);
      const int slotIndex = static_cast<int>(&slot - weapons.magazineSlots.data());
      if (index >= 0) AttachMagazine(weapons, slotIndex, index, false);
    }
    break;
  }
  return true;
}

namespace {

bool IsDroppedWeapon(const WeaponType* w) {
  return w && w->type != 0 && w->type != Man::kSlotHandGun && w->type != kKeptWeaponItem;
}

bool IsDroppedMagazine(const Magazine* m) { return m && m->GetType() && m->GetType()->type != kKeptMagazineType; }

}  // namespace

int Man::CountDroppableItems() const {
  int count = 0;
  for (const Ref<WeaponType>& w : GetWeapons().weapons) count += IsDroppedWeapon(w.GetRef());
  for (const Ref<Magazine>& m : GetWeapons().magazines) count += IsDroppedMagazine(m.GetRef());
  return count;
}

EntityAI* Man::DropAllWeaponsToHolder() {
  auto* holder = dynamic_cast<EntityAI*>(GDamageServices().CreateVehicleWithID(kWeaponHolderClass));
  if (!holder) return nullptr;
  const Ref<EntityAI> keep(holder);
  WeaponsState::LayInFront(*holder, *this, true);
  WeaponHolder::Announce(*holder);
  // What he lets go of goes in as the put actions put it.
  std::vector<RStringCT> weapons, magazines;
  for (const Ref<WeaponType>& w : GetWeapons().weapons) {
    if (IsDroppedWeapon(w.GetRef())) weapons.push_back(w->GetName());
  }
  for (const Ref<Magazine>& m : GetWeapons().magazines) {
    if (IsDroppedMagazine(m.GetRef())) magazines.push_back(m->GetType()->GetName());
  }
  for (const RStringCT& name : weapons) Supply::PutWeapon(*holder, *this, name.CStr());
  for (const RStringCT& name : magazines) Supply::PutMagazine(*holder, *this, name.CStr());
  if (HasBackpack()) DropBag();
  return holder;
}
