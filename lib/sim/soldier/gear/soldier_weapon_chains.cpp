// Where a soldier's weapon is and where it points in a visual state: the posed weapon when he
// holds it on a proxy, else his own memory points and aiming turns.

#include <algorithm>

#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

// The simulation kind of the slot's round: the loaded magazine's, else the muzzle's first or
// typical magazine's; none (0) without any.
int SlotAmmoKind(const MagazineSlot* slot) {
  if (!slot) return 0;
  const AmmoType* ammo = nullptr;
  if (slot->magazine && slot->magazine->GetType()) {
    ammo = slot->magazine->GetType()->ammo.GetRef();
  } else if (const MuzzleType* muzzle = slot->muzzle.GetRef()) {
    if (muzzle->magazines.Size() > 0 && muzzle->magazines[0]) {
      ammo = muzzle->magazines[0]->ammo.GetRef();
    } else if (muzzle->typicalMagazine) {
      ammo = muzzle->typicalMagazine->ammo.GetRef();
    }
  }
  return ammo ? static_cast<int>(ammo->simulation) : 0;
}

// The muzzle's axis from its rear point to its front one; its own axis when they coincide.
Vector3 MuzzleAxis(const MuzzleType& muzzle) {
  const Vector3 along = muzzle.muzzlePos - muzzle.muzzleEnd;
  return along.SquareSize() > 0.0f ? along.Normalized() : muzzle.muzzleDir;
}

}  // namespace

Vector3 Man::GetWeaponPointInState(const ObjectVisualState& state, const TurretContext& context, int slot) const {
  // Both the posed weapon and his own points need the model's memory level: without one he
  // has neither, and the proxy is not looked for.
  const LODShape* shape = GetShape();
  const int memory = shape ? shape->FindMemoryLevel() : -1;
  if (memory >= 0) {
    const MagazineSlot* s = context.weapons ? context.weapons->Slot(slot) : nullptr;
    Matrix4P posed;
    if (s && s->muzzle && GetWeaponProxyTransform(state, context, slot, posed)) {
      const int kind = SlotAmmoKind(s);
      const bool bullet = kind == AmmoShotBullet || kind == AmmoShotSpread;
      return posed.TransformPoint(bullet ? s->muzzle->muzzleEnd : s->muzzle->muzzlePos);
    }
    if (const ManType* type = GetManType()) {
      const int kind = SlotAmmoKind(s);
      const bool thrown = kind == AmmoShotShell || kind == AmmoShotSmoke || kind == AmmoShotNVGMarker;
      if (thrown && type->handGrenadePoint >= 0) return AnimatePoint(state, memory, type->handGrenadePoint);
      if (type->pilotPoint >= 0) return AnimatePoint(state, memory, type->pilotPoint);
    }
  }
  // His own state's kept inverse, read in place: what its GetInvTransform would hand back as a
  // copy.
  return CurrentState().PositionWorldToModel(state.Position());
}

Vector3 Man::GetWeaponPivot(const ObjectVisualState& state, const TurretContext& context) const {
  const ManType* type = GetManType();
  const LODShape* shape = GetShape();
  const int memory = shape ? shape->FindMemoryLevel() : -1;
  if (!type || memory < 0 || type->aimingAxisPoint < 0) return Vector3(0.0f, 0.0f, 0.0f);
  return AnimatePoint(state, memory, type->aimingAxisPoint);
}

Vector3 Man::GetWeaponModelDirection(const ObjectVisualState& state, int slot, const Vector3& v,
                                     bool useMuzzle) const {
  TurretContext context;
  GetPrimaryGunnerTurret(context);
  const MagazineSlot* s = GetWeapons().Slot(slot);
  Matrix4P posed;
  if (s && s->muzzle && context.weapons && GetWeaponProxyTransform(state, context, slot, posed)) {
    const MuzzleType& muzzle = *s->muzzle;
    Vector3 local = MuzzleAxis(muzzle);
    if (!useMuzzle) {
      local = Vector3(0.0f, 0.0f, 1.0f);
      if (muzzle.opticsModes.Size() > 0) {
        local = muzzle.opticsModes[std::clamp(s->opticsMode, 0, muzzle.opticsModes.Size() - 1)].cameraDir;
      }
    }
    return posed.Orientation() * local;
  }
  const ManVisualState* man = DynCast<const ManVisualState>(&state);
  if (!man) return Vector3(0.0f, 0.0f, 1.0f);
  const Matrix3 body = man->aimingBodyTransform.Orientation();
  const Matrix3 aim = man->aimingTransform.Orientation();
  if (s && SlotAmmoKind(s) == AmmoShotShell) return body * (aim * v);
  return body * aim.Direction();
}

Vector3 Man::GetWeaponForward(const ObjectVisualState& state, int slot, bool useMuzzle) const {
  return GetWeaponModelDirection(state, slot, Vector3(0.0f, 0.4f, 1.0f).Normalized(), useMuzzle);
}

Vector3 Man::GetWeaponDirectionDrawn(const TurretContext& context, int slot) const {
  const ObjectVisualState& drawn = RenderVisualState();
  return drawn.Orientation() * GetWeaponModelDirection(drawn, slot, Vector3(0.0f, 0.0f, 1.0f), true);
}
