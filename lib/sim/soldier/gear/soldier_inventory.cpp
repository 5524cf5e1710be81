// A person's inventory slots and the cargo space of the containers he trades with: whether a
// weapon or magazine fits, what would have to go to make room and in which order, the checked
// adding, and the per-group slot usage the AI and gear screens read.

#include <algorithm>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/soldier/person.hpp"

namespace {

// The weapon categories of a slot mask, each compared on its own.
constexpr int kInventoryWeaponCategories[] = {Person::kSlotPrimary, Person::kSlotSecondary, Person::kSlotBinocular,
                                              Person::kSlotHandGun, Person::kSlotItem};

// Whether `used` plus `added` needs more than `capacity` in any weapon category.
bool InventoryExceeds(int used, int added, int capacity) {
  for (int mask : kInventoryWeaponCategories) {
    if ((used & mask) + (added & mask) > (capacity & mask)) return true;
  }
  return false;
}

int InventoryWeaponCategories(int mask) {
  int result = 0;
  for (int category : kInventoryWeaponCategories) result |= mask & category;
  return result;
}

// Cargo slots a stored weapon takes: 5 for a hand gun, 10 for a primary or secondary weapon,
// 1 for anything else.
int CargoWeaponCost(const WeaponType* weapon) {
  const int mask = weapon ? weapon->type : 0;
  if (mask & Person::kSlotHandGun) return 5;
  if (mask & (Person::kSlotPrimary | Person::kSlotSecondary)) return 10;
  return 1;
}

bool IsRealCargoWeapon(const WeaponType* weapon) { return CargoWeaponCost(weapon) >= 5; }

// Cargo slots a magazine takes: its magazine slot count, else its hand-gun magazine count.
// Cargo space is counted in slots, the unit of a weapon's cost and of "transportMaxMagazines".
int CargoMagazineCost(const MagazineType* type) {
  if (!type) return 0;
  const int main = (type->type & Person::kSlotMagazine) >> 8;
  return main ? main : (type->type & Person::kSlotHandGunMagazine) >> 4;
}

// Full magazines of a count: rounds over the type's "count", 1 when the count is not positive.
int InventoryFullCount(const MagazineType* type, int ammo) {
  return type && type->count > 0 ? ammo / type->count : 1;
}

}  // namespace

int Person::GetWeaponSlotsMask() const {
  const EntityAIType* type = GetAIType();
  return type ? type->_weaponSlots : 0;
}

int Person::FindWeaponByTypeMask(int wanted, int excluded) const {
  const std::vector<Ref<WeaponType>>& weapons = GetWeapons().weapons;
  for (size_t i = 0; i < weapons.size(); i++) {
    const WeaponType* weapon = weapons[i].GetRef();
    if (weapon && (weapon->type & wanted) != 0 && (weapon->type & excluded) == 0) return static_cast<int>(i);
  }
  return -1;
}

bool Person::CanUseMagazineType(const MagazineType* type) const {
  if (!type) return false;
  for (const Ref<WeaponType>& weapon : GetWeapons().weapons) {
    if (!weapon) continue;
    for (int i = 0; i < weapon->muzzles.Size(); i++) {
      if (weapon->muzzles[i] && weapon->muzzles[i]->CanUseMagazine(type)) return true;
    }
  }
  return false;
}

bool Person::IsMagazineLoaded(const Magazine* magazine) const {
  if (!magazine || magazine->GetAmmo() <= 0) return false;
  for (const MagazineSlot& slot : GetWeapons().magazineSlots) {
    if (slot.magazine.GetRef() == magazine) return true;
  }
  return false;
}

bool Person::CheckWeaponSlots(const WeaponType* weapon, std::vector<Ref<WeaponType>>& drop) const {
  drop.clear();
  if (!weapon) return false;
  const std::vector<Ref<WeaponType>>& held = GetWeapons().weapons;
  for (const Ref<WeaponType>& h : held) {
    if (h.GetRef() == weapon) return false;
  }
  const int mask = weapon->type;
  if (mask == 0) return true;
  const int capacity = GetWeaponSlotsMask();
  if (InventoryExceeds(0, mask, capacity)) return false;
  int used = InventoryWeaponCategories(mask);
  for (const Ref<WeaponType>& h : held) {
    if (!h) continue;
    if (InventoryExceeds(used, h->type, capacity)) {
      drop.push_back(h);
    } else {
      used += InventoryWeaponCategories(h->type);
    }
  }
  return true;
}

int Person::CompareMagazinesToDrop(const MagazineType* aType, int aAmmo, const MagazineType* bType, int bAmmo) const {
  const bool aEmpty = aAmmo <= 0, bEmpty = bAmmo <= 0;
  if (aEmpty != bEmpty) return aEmpty ? -1 : 1;
  const bool aUsable = CanUseMagazineType(aType), bUsable = CanUseMagazineType(bType);
  if (aUsable != bUsable) return aUsable ? 1 : -1;
  const float aValue = static_cast<float>(InventoryFullCount(aType, aAmmo)) * (aType ? aType->value : 0.0f);
  const float bValue = static_cast<float>(InventoryFullCount(bType, bAmmo)) * (bType ? bType->value : 0.0f);
  if (aValue < bValue) return -1;
  if (aValue > bValue) return 1;
  return 0;
}

bool Person::CheckMagazineSlots(const MagazineType* type, std::vector<Ref<Magazine>>& drop, bool protectLoaded) const {
  drop.clear();
  if (!type) return false;
  const int mask = type->type;
  if (mask == 0) return true;
  const int capacity = GetWeaponSlotsMask();
  int d = (capacity & kSlotMagazine) - (mask & kSlotMagazine);
  int e = (capacity & kSlotHandGunMagazine) - (mask & kSlotHandGunMagazine);
  // An exact fit leaves neither remainder positive and is refused.
  if (d <= 0 && e <= 0) return false;
  for (const Ref<Magazine>& magazine : GetWeapons().magazines) {
    const MagazineType* heldType = magazine ? magazine->GetType() : nullptr;
    if (!heldType || (heldType->type & (kSlotMagazine | kSlotHandGunMagazine)) == 0) continue;
    d -= heldType->type & kSlotMagazine;
    e -= heldType->type & kSlotHandGunMagazine;
    if (protectLoaded && IsMagazineLoaded(magazine.GetRef())) continue;
    if (heldType == type && magazine->GetAmmo() > 0) continue;
    drop.push_back(magazine);
  }
  if (d >= 0 && e >= 0) {
    drop.clear();
    return true;
  }
  std::stable_sort(drop.begin(), drop.end(), [this](const Ref<Magazine>& a, const Ref<Magazine>& b) {
    return CompareMagazinesToDrop(a->GetType(), a->GetAmmo(), b->GetType(), b->GetAmmo()) < 0;
  });
  std::vector<Ref<Magazine>> kept;
  for (const Ref<Magazine>& magazine : drop) {
    const int t = magazine->GetType()->type & kSlotMagazine;
    const int u = magazine->GetType()->type & kSlotHandGunMagazine;
    const int dBefore = d, eBefore = e;
    d += t;
    e += u;
    if (t > 0) {
      if (dBefore < 0) kept.push_back(magazine);
    } else if (u > 0) {
      if (eBefore < 0) kept.push_back(magazine);
    } else {
      LogMessage("Unexpected magazine type");
    }
  }
  drop.clear();
  if (d >= 0 && e >= 0) {
    drop = std::move(kept);
    return true;
  }
  return false;
}

bool Person::CheckCargoMagazineSpace(const MagazineType* type, std::vector<Ref<MagazineType>>& magazineDrop,
                                     std::vector<Ref<WeaponType>>& weaponDrop, const EntityAI* container) const {
  magazineDrop.clear();
  weaponDrop.clear();
  if (!container || !type) return false;
  if (type->type == 0) return true;
  const EntityAIType* containerType = container->GetAIType();
  int free = (containerType ? containerType->_transportMaxMagazines : 0) - CargoMagazineCost(type);
  if (free <= 0) return false;
  // Stored magazines are kept as full ones of their type.
  for (const Ref<Magazine>& magazine : container->GetMagazineCargo()) {
    const Ref<MagazineType> stored(magazine->GetType());
    const int cost = CargoMagazineCost(stored.GetRef());
    if (cost == 0) continue;
    free -= cost;
    if (stored.GetRef() != type) magazineDrop.push_back(stored);
  }
  for (const Ref<WeaponType>& stored : container->GetWeaponCargo()) {
    if (!stored || stored->type == 0) continue;
    free -= CargoWeaponCost(stored.GetRef());
    weaponDrop.push_back(stored);
  }
  if (free >= 0) {
    magazineDrop.clear();
    weaponDrop.clear();
    return true;
  }
  return ReleaseCargoSpace(free, magazineDrop, weaponDrop, nullptr);
}

bool Person::CheckCargoWeaponSpace(const WeaponType* weapon, std::vector<Ref<MagazineType>>& magazineDrop,
                                   std::vector<Ref<WeaponType>>& weaponDrop, const EntityAI* container) const {
  magazineDrop.clear();
  weaponDrop.clear();
  if (!container || !weapon) return false;
  const EntityAIType* containerType = container->GetAIType();
  int free = (containerType ? containerType->_transportMaxMagazines : 0) - CargoWeaponCost(weapon);
  if (free <= 0) return false;
  for (const Ref<Magazine>& magazine : container->GetMagazineCargo()) {
    const Ref<MagazineType> stored(magazine->GetType());
    const int cost = CargoMagazineCost(stored.GetRef());
    if (cost == 0) continue;
    free -= cost;
    magazineDrop.push_back(stored);
  }
  int realWeapons = 0;
  for (const Ref<WeaponType>& stored : container->GetWeaponCargo()) {
    if (!stored || stored->type == 0) continue;
    free -= CargoWeaponCost(stored.GetRef());
    if (IsRealCargoWeapon(stored.GetRef())) realWeapons++;
    if (stored.GetRef() != weapon) weaponDrop.push_back(stored);
  }
  Ref<WeaponType> swap;
  if (IsRealCargoWeapon(weapon) && realWeapons >= (containerType ? containerType->_transportMaxWeapons : 0)) {
    for (const Ref<WeaponType>& candidate : weaponDrop) {
      if (IsRealCargoWeapon(candidate.GetRef())) {
        swap = candidate;
        break;
      }
    }
    // No weapon to swap for: a container that takes no more weapons cannot take this one.
    if (!swap) {
      magazineDrop.clear();
      weaponDrop.clear();
      return false;
    }
    free += CargoWeaponCost(swap.GetRef());
  }
  if (free >= 0) {
    magazineDrop.clear();
    weaponDrop.clear();
    if (swap) weaponDrop.push_back(swap);
    return true;
  }
  return ReleaseCargoSpace(free, magazineDrop, weaponDrop, swap.GetRef());
}

bool Person::ReleaseCargoSpace(int free, std::vector<Ref<MagazineType>>& magazineDrop,
                               std::vector<Ref<WeaponType>>& weaponDrop, const WeaponType* swap) const {
  std::stable_sort(magazineDrop.begin(), magazineDrop.end(), [this](const Ref<MagazineType>& a, const Ref<MagazineType>& b) {
    return CompareMagazinesToDrop(a.GetRef(), a->count, b.GetRef(), b->count) < 0;
  });
  std::vector<Ref<MagazineType>> keptMagazines;
  for (const Ref<MagazineType>& magazine : magazineDrop) {
    const int cost = CargoMagazineCost(magazine.GetRef());
    if (cost == 0) {
      LogMessage("Unexpected magazine type");
      continue;
    }
    const int before = free;
    free += cost;
    if (before < 0) keptMagazines.push_back(magazine);
  }
  std::vector<Ref<WeaponType>> keptWeapons;
  if (free < 0) {
    bool swapSkipped = false;
    for (const Ref<WeaponType>& weapon : weaponDrop) {
      if (!swapSkipped && weapon.GetRef() == swap) {
        swapSkipped = true;
        keptWeapons.push_back(weapon);
        continue;
      }
      const int before = free;
      free += CargoWeaponCost(weapon.GetRef());
      if (before < 0) keptWeapons.push_back(weapon);
    }
  } else if (swap) {
    keptWeapons.push_back(Ref<WeaponType>(const_cast<WeaponType*>(swap)));
  }
  magazineDrop.clear();
  weaponDrop.clear();
  if (free < 0) return false;
  magazineDrop = std::move(keptMagazines);
  weaponDrop = std::move(keptWeapons);
  return true;
}

void Person::GetSlotUsage(SlotUsage& usage) const {
  usage = SlotUsage();
  const std::vector<Ref<WeaponType>>& weapons = GetWeapons().weapons;
  auto firstMuzzle = [&](int bit) -> const MuzzleType* {
    const int index = FindWeaponByTypeMask(bit, 0);
    if (index < 0 || weapons[index]->muzzles.Size() == 0) return nullptr;
    return weapons[index]->muzzles[0].GetRef();
  };
  usage.primaryMuzzle = firstMuzzle(kSlotPrimary);
  usage.secondaryMuzzle = firstMuzzle(kSlotSecondary);
  if (!usage.secondaryMuzzle) {
    const int primary = FindWeaponByTypeMask(kSlotPrimary, 0);
    if (primary >= 0 && weapons[primary]->muzzles.Size() >= 2) usage.secondaryMuzzle = weapons[primary]->muzzles[1].GetRef();
  }
  usage.handgunMuzzle = firstMuzzle(kSlotHandGun);

  const int capacity = GetWeaponSlotsMask();
  const int slots = (capacity & kSlotMagazine) >> 8;
  if (usage.primaryMuzzle) usage.freePrimary = std::min(slots, 5);
  if (usage.secondaryMuzzle) usage.freeSecondary = slots - usage.freePrimary;
  usage.freeOther = slots - usage.freePrimary - usage.freeSecondary;

  const std::vector<Ref<Magazine>>& magazines = GetWeapons().magazines;
  for (const Ref<Magazine>& magazine : magazines) {
    const MagazineType* type = magazine ? magazine->GetType() : nullptr;
    if (!type || magazine->GetAmmo() <= 0) continue;
    const int k = (type->type & kSlotMagazine) >> 8;
    if (k == 0) continue;
    int* order[3];
    if (usage.primaryMuzzle && usage.primaryMuzzle->CanUseMagazine(type)) {
      usage.usedPrimary += k;
      usage.fullPrimary += InventoryFullCount(type, magazine->GetAmmo());
      order[0] = &usage.freePrimary, order[1] = &usage.freeOther, order[2] = &usage.freeSecondary;
    } else if (usage.secondaryMuzzle && usage.secondaryMuzzle->CanUseMagazine(type)) {
      usage.usedSecondary += k;
      usage.fullSecondary += InventoryFullCount(type, magazine->GetAmmo());
      order[0] = &usage.freeSecondary, order[1] = &usage.freeOther, order[2] = &usage.freePrimary;
    } else {
      usage.usedOther += k;
      usage.fullOther += InventoryFullCount(type, magazine->GetAmmo());
      order[0] = &usage.freeOther, order[1] = &usage.freeSecondary, order[2] = &usage.freePrimary;
    }
    if (*order[0] + *order[1] + *order[2] < k) break;
    int left = k;
    for (int* group : order) {
      const int taken = std::min(left, *group);
      *group -= taken;
      left -= taken;
    }
  }

  if (!usage.handgunMuzzle) return;
  usage.freeHandgun = (capacity & kSlotHandGunMagazine) >> 4;
  for (const Ref<Magazine>& magazine : magazines) {
    const MagazineType* type = magazine ? magazine->GetType() : nullptr;
    if (!type || magazine->GetAmmo() <= 0) continue;
    const int k = (type->type & kSlotHandGunMagazine) >> 4;
    if (k == 0 || !usage.handgunMuzzle->CanUseMagazine(type)) continue;
    usage.usedHandgun += k;
    usage.fullHandgun += InventoryFullCount(type, magazine->GetAmmo());
    if (k > usage.freeHandgun) {
      usage.freeHandgun = 0;
      break;
    }
    usage.freeHandgun -= k;
  }
}

int Person::AddWeapon(WeaponType* weapon, bool force) {
  if (!weapon) return -1;
  if (!force) {
    std::vector<Ref<WeaponType>> drop;
    if (!CheckWeaponSlots(weapon, drop) || !drop.empty()) return -1;
  }
  return GetWeapons().AddWeapon(this, weapon, true, true);
}

int Person::AddMagazine(Magazine* magazine, bool force) {
  if (!magazine || !magazine->GetType()) return -1;
  if (!force) {
    std::vector<Ref<Magazine>> drop;
    if (!CheckMagazineSlots(magazine->GetType(), drop, true) || !drop.empty()) return -1;
  }
  return GetWeapons().AddMagazine(this, magazine, true);
}
