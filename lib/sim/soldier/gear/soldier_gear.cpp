// What follows every change of a soldier's weapons: which hand holds the hand gun, the optics he
// carries, his weapon light and infrared laser and his place in the world's list of objects
// with attached lights; and handing a weapon with the magazines it takes to a container or,
// as a container himself (a body), to a taker.

#include <algorithm>
#include <vector>

#include "entity/entity_services.hpp"
#include "render/scene.hpp"
#include "render_base/light_reflector.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/soldier/moves/moves_type.hpp"
#include "sim/soldier/pose/soldier_visual_state.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

// The flash light's two parameters start at this value.
constexpr float kFlashlightParam = 20.0f;

bool HoldsWeaponWithType(const WeaponsState& weapons, int bit) {
  for (const Ref<WeaponType>& w : weapons.weapons) {
    if (w && (w->type & bit) != 0) return true;
  }
  return false;
}

}  // namespace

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
  if (!hasNVGoggles) nvg = false;
  hasBinocular = FindWeaponOfKind(WSBinocular) != nullptr;
}

void Man::SetIRLaser(bool on) {
  ir = on;
  if (Scene* scene = GEntityServices().GetScene()) {
    scene->SetIRLaser(this, on, Position(), Orientation().Direction());
  }
}

void Man::SwitchWeaponLightOff() {
  // The scene holds only a link: releasing the reflector puts it out.
  flashlight.Free();
  flashlightTime1 = Time();
  flashlightTime2 = Time();
  flashlightParam2 = kFlashlightParam;
  lightWanted = false;
  lightForced = false;
}

void Man::CreateWeaponLight(const FlashLigthInfo* description) {
  if (flashlight || !description) return;
  flashlight = new LightReflector(Ref<RefCount>(), description->color, description->ambient, description->angle,
                                  Vector3(0.0f, 0.0f, 0.0f), false);
  flashlight->SetBrightness(description->brightness);
  flashlight->SetPosition(description->resolvedPosition);
  flashlight->SetDirection(description->resolvedDirection);
  flashlightParam1 = flashlightParam2 = kFlashlightParam;
  if (Scene* scene = GEntityServices().GetScene()) scene->AddLight(flashlight.GetRef());
  flashlightTime1 = Time();
  flashlightTime2 = Time();
}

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

void Man::OnWeaponsRemoved() {
  UpdateOpticsItems();
  SwitchWeaponLightOff();
  SetIRLaser(false);
  UpdateLightRegistration();
  KeepHandGunConsistent();
  StorePoseInputs();
}

void Man::ResetAfterTeleport() {
  Person::ResetAfterTeleport();
  // He stands as placed: no tilt carried over from where he was.
  if (auto* state = DynCast<ManVisualState>(GetVisualState())) {
    state->tiltTransform = M4Identity;
    state->tiltIdentity = true;
  }
  SetIRLaser(false);
  SwitchWeaponLightOff();
  UpdateLightRegistration();
}

std::vector<Ref<Magazine>> Man::MagazinesGoingWith(const WeaponType& weapon, int freeSlots) const {
  std::vector<Ref<Magazine>> going;
  int magazineUnits = freeSlots & kSlotMagazine;
  int handGunUnits = freeSlots & kSlotHandGunMagazine;
  for (const Ref<MuzzleType>& muzzle : weapon.muzzles) {
    if (!muzzle) continue;
    for (const Ref<MagazineType>& type : muzzle->magazines) {
      if (!type) continue;
      const int needMagazine = type->type & kSlotMagazine;
      const int needHandGun = type->type & kSlotHandGunMagazine;
      for (const Ref<Magazine>& magazine : GetWeapons().magazines) {
        if (!magazine || magazine->GetType() != type.GetRef()) continue;
        if (std::find(going.begin(), going.end(), magazine) != going.end()) continue;
        if (magazineUnits < needMagazine || handGunUnits < needHandGun) break;
        going.push_back(magazine);
        magazineUnits -= needMagazine;
        handGunUnits -= needHandGun;
      }
    }
  }
  return going;
}

void Man::PutWeaponWithMagazines(EntityAI* container, WeaponType* weapon, int freeSlots, bool weaponOnly) {
  WeaponsState& weapons = GetWeapons();
  if (!container || !weapon || !FindWeapon(weapon)) return;
  const Ref<WeaponType> held(weapon);
  const std::vector<Ref<Magazine>> going = weaponOnly ? std::vector<Ref<Magazine>>() : MagazinesGoingWith(*held, freeSlots);
  container->AddWeaponCargoGlobal(weapon, 1);
  weapons.RemoveWeapon(this, weapon, false);
  for (const Ref<Magazine>& magazine : going) {
    // Each goes as it is, with its rounds.
    weapons.RemoveMagazine(this, magazine.GetRef());
    container->AddMagazineToCargo(magazine.GetRef(), !container->HasSupply());
  }
  // The hand reselects: what he holds now decides the slot, the light and the hand gun.
  weapons.SelectWeapon(this, weapons.weapons.empty() ? -1 : weapons.SelectBestWeapon(this), true);
  OnWeaponsRemoved();
}

void Man::GiveWeaponTo(EntityAIFull& receiver, WeaponType* weapon, int freeSlots, bool weaponOnly) {
  WeaponsState& weapons = GetWeapons();
  if (!weapon || !receiver.IsLocal() || !FindWeapon(weapon)) return;
  const Ref<WeaponType> held(weapon);
  const std::vector<Ref<Magazine>> going = weaponOnly ? std::vector<Ref<Magazine>>() : MagazinesGoingWith(*held, freeSlots);
  weapons.RemoveWeapon(this, weapon, false);
  if (!receiver.ReceiveWeapon(this, weapon)) {
    weapons.AddWeapon(this, weapon, false, true);
    return;
  }
  for (const Ref<Magazine>& magazine : going) {
    weapons.RemoveMagazine(this, magazine.GetRef());
    if (!receiver.ReceiveMagazine(this, magazine.GetRef(), false)) {
      weapons.AddMagazine(this, magazine.GetRef(), false);
      break;
    }
  }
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

bool Man::UseInternalLODInVehicles() const {
  const ManType* type = GetManType();
  return type && type->useInternalLODInVehicles;
}
