// What the soldier's selected weapon is (binoculars, a launcher, a designator, a laser or a
// light on it), which slot he works with, and the posture and move his weapons and combat mode
// ask for.

#include <cmath>

#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/soldier/face/soldier_names.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

const MuzzleType* SelectedMuzzle(const Man& man) {
  const MagazineSlot* slot = man.GetWeapons().CurrentSlot();
  return slot ? slot->muzzle.GetRef() : nullptr;
}

int SelectedAmmoKind(const Man& man) {
  const AmmoType* ammo = man.GetSelectedAmmo();
  return ammo ? static_cast<int>(ammo->simulation) : AmmoNone;
}

bool HoldsWeaponOfType(const WeaponsState& weapons, int typeBit) {
  for (const Ref<WeaponType>& w : weapons.weapons) {
    if (w && (w->type & typeBit) != 0) return true;
  }
  return false;
}

}  // namespace

bool Man::IsBinocularSelected() const {
  const MagazineSlot* slot = GetWeapons().CurrentSlot();
  return slot && slot->weapon && slot->weapon->simulation == WSBinocular;
}

bool Man::IsMuzzleBinocular() const {
  const MuzzleType* muzzle = SelectedMuzzle(*this);
  return muzzle && muzzle->useAsBinocular;
}

const AmmoType* Man::GetSelectedAmmo() const {
  const MagazineSlot* slot = GetWeapons().CurrentSlot();
  if (!slot) return nullptr;
  if (slot->magazine && slot->magazine->GetType()) return slot->magazine->GetType()->ammo.GetRef();
  const MuzzleType* muzzle = slot->muzzle.GetRef();
  if (!muzzle) return nullptr;
  if (muzzle->magazines.Size() > 0 && muzzle->magazines[0]) return muzzle->magazines[0]->ammo.GetRef();
  return muzzle->typicalMagazine ? muzzle->typicalMagazine->ammo.GetRef() : nullptr;
}

bool Man::IsLauncherSelected() const { return SelectedAmmoKind(*this) == AmmoShotMissile; }
bool Man::IsDesignatorSelected() const { return SelectedAmmoKind(*this) == AmmoLaserDesignate; }

bool Man::IsAimedLikeLauncher() const {
  const int kind = SelectedAmmoKind(*this);
  return kind == AmmoShotMissile || (kind == AmmoLaserDesignate && !IsMuzzleBinocular());
}

bool Man::IsIRLaserOn(int slot) const {
  const MagazineSlot* s = GetWeapons().Slot(slot);
  return s && ir && s->muzzle && s->muzzle->irDistance > 0.0f;
}

bool Man::IsWeaponLightOn(int slot) const {
  const MagazineSlot* s = GetWeapons().Slot(slot);
  return s && lightWanted && s->muzzle && s->muzzle->flashLight;
}

WeaponType* Man::FindBinocularWeapon() const {
  const WeaponsState& weapons = GetWeapons();
  if (const MagazineSlot* slot = weapons.CurrentSlot(); slot && slot->muzzle && slot->muzzle->useAsBinocular) {
    return slot->weapon.GetRef();
  }
  if (WeaponType* binocular = FindWeaponOfKind(WSBinocular)) return binocular;
  for (const MagazineSlot& slot : weapons.magazineSlots) {
    if (slot.muzzle && slot.muzzle->useAsBinocular) return slot.weapon.GetRef();
  }
  return nullptr;
}

WeaponType* Man::FindWeaponOfKind(int kind) const {
  for (const Ref<WeaponType>& w : GetWeapons().weapons) {
    if (w && w->simulation == kind) return w.GetRef();
  }
  return nullptr;
}

bool Man::IsNVGModelReady() const {
  const WeaponType* goggles = FindWeaponOfKind(WSNVGoggles);
  LODShape* model = goggles ? goggles->GetModelShape() : nullptr;
  if (!model || model->NLevels() <= 0) return true;
  ShapeRef* level = model->LevelRef(0);
  if (!level) return true;
  if (!level->IsLoaded()) {
    level->Request(false);
    return false;
  }
  const ShapeUsed used = model->LevelLocked(0);
  Shape* shape = used.GetShape();
  return shape && shape->TexturesReady();
}

int Man::WeaponSlotOfType(int typeBit) const {
  const WeaponsState& weapons = GetWeapons();
  const WeaponType* first = nullptr;
  for (const Ref<WeaponType>& w : weapons.weapons) {
    if (w && (w->type & typeBit) != 0) {
      first = w.GetRef();
      break;
    }
  }
  if (!first) return -1;
  for (int i = 0; i < weapons.SlotCount(); i++) {
    if (weapons.magazineSlots[static_cast<size_t>(i)].weapon.GetRef() == first) return i;
  }
  return -1;
}

void Man::SelectPrimaryWeapon() {
  if (const int slot = PrimaryWeaponSlot(); slot >= 0) GetWeapons().SelectWeapon(this, slot, false);
}

void Man::SelectHandGunSlot() {
  if (const int slot = WeaponSlotOfType(kWeaponTypeHandGun); slot >= 0) GetWeapons().SelectWeapon(this, slot, false);
}

int Man::ChooseWeaponSlot() const {
  const WeaponsState& weapons = GetWeapons();
  const int selected = weapons.currentWeapon;
  if (IsBinocularSelected() || IsDesignatorSelected()) return selected;
  const MagazineSlot* slot = weapons.CurrentSlot();
  constexpr int kWeaponBits = kWeaponTypePrimary | kWeaponTypeHandGun | kWeaponTypeSecondary;
  if (slot && slot->weapon && (slot->weapon->type & kWeaponBits) != 0) return selected;
  const int bit = handGun ? kWeaponTypeHandGun : kWeaponTypePrimary;
  for (int i = 0; i < weapons.SlotCount(); i++) {
    const WeaponType* w = weapons.magazineSlots[static_cast<size_t>(i)].weapon.GetRef();
    if (w && (w->type & bit) != 0) return i;
  }
  return selected;
}

int Man::DefaultPosture() const {
  const AIBrain* brain = GetBrain();
  if (!brain) return ManPosStand;
  const WeaponsState& weapons = GetWeapons();
  const bool primary = HoldsWeaponOfType(weapons, kWeaponTypePrimary);
  if (!primary && !HoldsWeaponOfType(weapons, kWeaponTypeHandGun)) return ManPosNoWeapon;
  // In danger a unit that is not careless takes at least COMBAT.
  int mode = brain->GetCombatMode();
  if (mode != AIBrain::kCombatCareless && mode < AIBrain::kCombatCombat && GSoldierAI().InDanger(*brain)) {
    mode = AIBrain::kCombatCombat;
  }
  if (mode == AIBrain::kCombatCareless || mode == AIBrain::kCombatSafe) return primary ? ManPosStand : ManPosNoWeapon;
  return handGun ? ManPosHandGunStand : ManPosCombat;
}

int Man::DefaultMove() const {
  const ManType* type = GetManType();
  const MovesTypeMan* moves = type ? type->GetMovesType() : nullptr;
  if (!moves) return -1;
  return moves->FindActionMove(DefaultPosture(), moves->GetAction(ManActDefault)).move;
}

namespace {

bool LocksFireTarget(const Man& man, bool aimed, float turn) {
  if (!aimed) return false;
  const WeaponsState& weapons = man.GetWeapons();
  // The target his fire step works at (the one his unit gives him), else the weapons' own.
  const bool target = man.GetFireTarget() || weapons.fireTarget.GetLink();
  return target && !weapons.firePrepareOnly && std::fabs(turn) <= 0.1f;
}

}  // namespace

bool Man::CanLockAimedTarget(float turn) const { return LocksFireTarget(*this, IsAimedLikeLauncher(), turn); }
bool Man::CanLockBinocularTarget(float turn) const { return LocksFireTarget(*this, IsMuzzleBinocular(), turn); }

void Man::PutAwayLauncher() {
  if (!IsAimedLikeLauncher()) return;
  WeaponsState& weapons = GetWeapons();
  const int proposed = weapons.SelectBestWeapon(this);
  weapons.SelectWeapon(this, proposed == weapons.currentWeapon ? -1 : proposed, false);
}

int Man::WeaponProxyIndex(int slot) const {
  const MagazineSlot* s = GetWeapons().Slot(slot);
  const ManType* type = GetManType();
  if (!s || !s->weapon || !type) return -1;
  const int bits = s->weapon->type;
  if (bits & kWeaponTypePrimary) return type->primaryWeaponProxy;
  if (bits & kWeaponTypeSecondary) return type->launcherProxy;
  if (bits & kWeaponTypeHandGun) return type->handGunProxy;
  return -1;
}

bool Man::AimSelectedWeaponAt(const Vector3& point) {
  const int slot = GetWeapons().CheckSlot(GetWeapons().currentWeapon);
  if (slot < 0) return false;
  TurretContext context;
  GetPrimaryGunnerTurret(context);
  return AimWeapon(context, slot, point - GetWeaponWorldPoint(context, slot));
}

bool Man::CanPutWeaponOnBack() const {
  if (HasActionContext(ActionContextBase::kLoadMagazine)) return false;
  const MagazineSlot* slot = GetWeapons().CurrentSlot();
  return !(slot && slot->magazine && slot->magazine->burstLeft > 0);
}

bool Man::IsWeaponReady() const {
  if (!IsLauncherSelected()) return true;
  const ManVisualState* state = DynCast<const ManVisualState>(GetVisualState());
  return state && CurrentUpDegree(*state) == ManPosWeapon;
}

bool Man::HasThermalOptics() const {
  const MuzzleType* muzzle = SelectedMuzzle(*this);
  return muzzle && muzzle->hasThermalVision;
}
