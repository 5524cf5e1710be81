// What follows every change of a soldier's weapons: which hand holds the hand gun, the optics he
// carries, his weapon light and infrared laser and his place in the world's list of objects
// with attached lights; and handing a weapon with the magazines only it takes to a container.

#include "armed/magazine_type.hpp"
#include "armed/weapon_types.hpp"
#include "armed/weapons_state.hpp"
#include "entity/entity_services.hpp"
#include "render/scene.hpp"
#include "soldier/moves_type.hpp"
#include "soldier/soldier.hpp"

namespace {

// The flash light's two parameters start at this value.
constexpr float kFlashlightParam = 20.0f;

// A weapon counts if it shares at least one bit with the mask, so a type with several bits set
// answers to each of them; empty entries are skipped.
bool HoldsWeaponWithType(const WeaponsState& weapons, int bit) {
  for (const Ref<WeaponType>& w : weapons.weapons) {
    if (w && (w->type & bit) != 0) return true;
  }
  return false;
}

}  // namespace

// With both a primary weapon and a hand gun held, the flag stays as it was, so the soldier's
// choice survives. Example: holding both with the flag false changes nothing, but once the primary
// is gone the next call sets it true.
void Man::KeepHandGunConsistent() {
  const WeaponsState& weapons = GetWeapons();
  if (handGun) {
    if (!HoldsWeaponWithType(weapons, kSlotHandGun)) handGun = false;
  } else if (HoldsWeaponWithType(weapons, kSlotHandGun) && !HoldsWeaponWithType(weapons, kSlotPrimary)) {
    handGun = true;
  }
}

void Man::UpdateOpticsItems() {
  hasNVGoggles = FindWeaponOfKind(WSNVGoggles) != nullptr;
  // Night vision cannot stay on without goggles; gaining goggles does not switch it on.
  if (!hasNVGoggles) nvg = false;
  hasBinocular = FindWeaponOfKind(WSBinocular) != nullptr;
}

// The flag is set even when there is no scene, so the soldier's own state stays right without one.
void Man::SetIRLaser(bool on) {
  ir = on;
  if (Scene* scene = GEntityServices().GetScene()) {
    scene->SetIRLaser(this, on, Position(), Orientation().Direction());
  }
}

void Man::SwitchWeaponLightOff() {
  flashlightTime1 = Time();
  flashlightTime2 = Time();
  flashlightParam2 = kFlashlightParam;
  lightWanted = false;
  lightForced = false;
}

// lightRegistered mirrors his place in the list, which keeps each add paired with one remove. The
// switch-off at the end runs only when he leaves the list; a soldier who was not registered
// returns with his light and laser fields untouched.
void Man::UpdateLightRegistration() {
  const int slot = ChooseWeaponSlot();
  if (!IsDead() && (IsWeaponLightOn(slot) || IsIRLaserOn(slot))) {
    if (!lightRegistered) {
      GEntityServices().AddAttachedObject(this);
      lightRegistered = true;
    }
    return;
  }
  if (!lightRegistered) return;
  GEntityServices().RemoveAttachedObject(this);
  lightRegistered = false;
  SwitchWeaponLightOff();
  SetIRLaser(false);
}

void Man::OnWeaponsChanged() {
  StorePoseInputs();
  UpdateOpticsItems();
  KeepHandGunConsistent();
}

// Light and laser are switched off before the registration is updated, so that it judges the new
// state. The pose inputs are stored last, after the hand gun flag has settled.
void Man::OnWeaponsRemoved() {
  UpdateOpticsItems();
  SwitchWeaponLightOff();
  SetIRLaser(false);
  UpdateLightRegistration();
  KeepHandGunConsistent();
  StorePoseInputs();
}

void Man::ResetAfterTeleport() {
  SetIRLaser(false);
  SwitchWeaponLightOff();
  UpdateLightRegistration();
}

void Man::PutWeaponWithMagazines(EntityAI* container, WeaponType* weapon, int freeSlots, bool weaponOnly) {
  WeaponsState& weapons = GetWeapons();
  if (!container || !weapon || !FindWeapon(weapon)) return;
  // This reference keeps the weapon type alive after the soldier gives it up, because its muzzles
  // are still read below.
  const Ref<WeaponType> held(weapon);
  container->AddWeaponCargoGlobal(weapon, 1);
  weapons.RemoveWeapon(this, weapon, false);
  if (!weaponOnly) {
    // The masked fields are left unshifted, and the needs below use the same masks, so they
    // compare and subtract directly. If a mask's lowest bit were 256, two free slots would read
    // 512 and a one-slot magazine would cost 256.
    int magazineUnits = freeSlots & kSlotMagazine;
    int handGunUnits = freeSlots & kSlotHandGunMagazine;
    for (const Ref<MuzzleType>& muzzle : held->muzzles) {
      if (!muzzle) continue;
      for (const Ref<MagazineType>& type : muzzle->magazines) {
        if (!type) continue;
        const int needMagazine = type->type & kSlotMagazine;
        const int needHandGun = type->type & kSlotHandGunMagazine;
        // The index has no step in the loop head, since a removal brings the next magazine to the
        // same position.
        for (size_t i = 0; i < weapons.magazines.size();) {
          const Ref<Magazine> magazine = weapons.magazines[i];
          if (!magazine || magazine->GetType() != type.GetRef()) {
            i++;
            continue;
          }
          // A lack of room ends the search for this type only; a later type that needs less, or
          // uses the other budget, may still fit.
          if (magazineUnits < needMagazine || handGunUnits < needHandGun) break;
          container->AddMagazineCargoGlobal(type.GetRef(), 1);
          const size_t before = weapons.magazines.size();
          weapons.RemoveMagazine(this, magazine.GetRef());
          // If the list did not shrink, the index must advance or the same magazine would be met
          // again.
          if (weapons.magazines.size() == before) i++;
          magazineUnits -= needMagazine;
          handGunUnits -= needHandGun;
        }
      }
    }
  }
  // The hand reselects: what he holds now decides the slot, the light and the hand gun.
  weapons.SelectWeapon(this, weapons.weapons.empty() ? -1 : weapons.SelectBestWeapon(this), true);
  OnWeaponsRemoved();
}

bool Man::CanCarryBackpack() const {
  const ManType* type = GetManType();
  return type && type->canCarryBackPack;
}

bool Man::IsMagazineIdle() const {
  return !HasActionContext(ActionContextBase::kLoadMagazine) && Person::IsMagazineIdle();
}

bool Man::AllowsReloadAction() const { return !IsDead() && !IsSwimming(); }
