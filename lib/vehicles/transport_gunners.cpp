// The crew's thinking step: every seat's AI gunner choosing, aiming at and firing on its target,
// and the driver turning in for a commander who is.

#include <algorithm>
#include <cmath>

#include "ai/ai_brain.hpp"
#include "ai/ai_center.hpp"
#include "ai/ai_group.hpp"
#include "ai/target_normal.hpp"
#include "armed/weapon_types.hpp"
#include "soldier/person.hpp"
#include "vehicles/transport.hpp"
#include "vehicles/vehicle_visual_states.hpp"

namespace {

// The seat's turret state and the orientation it is mounted on.
struct SeatMount {
  // Borrowed from the vehicle's current visual state, so use it within the step and don't store
  // it. It stays null when the lookup fails.
  const TurretVisualState* state = nullptr;
  // The rotation from the turret's base frame to the world, without the turret's own yaw and
  // pitch.
  Matrix3 mounting;
};

// Fills the mount only for a turret that is found in this vehicle's tree and has a state there. On
// false the mounting is not set, so callers must not read it.
bool FindSeatMount(const Transport& vehicle, const Turret* turret, SeatMount& out) {
  std::vector<int> path;
  if (!turret || !vehicle.FindTurretPath(turret, path) || path.empty()) return false;
  const auto* state = DynCast<const EntityVisualState>(vehicle.GetVisualState());
  out.state = state ? TurretStateByPath(*state, path.data(), static_cast<int>(path.size())) : nullptr;
  if (!out.state) return false;
  // Dropping the last index of the path gives the parent: path {0, 1} looks up the turret at {0},
  // while a path of one index has no parent and takes the hull's orientation.
  const Turret* parent = path.size() > 1 ? vehicle.GetTurretByPath(path.data(), static_cast<int>(path.size()) - 1) : nullptr;
  out.mounting = parent ? parent->ChildMounting() : vehicle.Orientation();
  return true;
}

// Where a seat's shots start from: the vehicle's aiming point.
Vector3 SeatOrigin(const Transport& vehicle) { return vehicle.AimingPosition(); }

// A seat's commanded or chosen target as an entity that can still be engaged.
bool EngageableTarget(const Object* target) {
  const auto* entity = dynamic_cast<const EntityAI*>(target);
  return entity && !entity->IsDead() && !entity->GetIsDead();
}

// Clears gunner, mode and target together, so no mode outlives its target. The selected weapon
// stays as it is.
void ResetFireRecord(WeaponsState& weapons) {
  weapons.fireGunner = SoftLink<Object>();
  weapons.fireMode = -1;
  weapons.fireTarget = SoftLink<Object>();
}

// Every seat with a gunner and weapons runs its gunner step.
class SimulateGunnerFunc : public ITurretFunc {
public:
  explicit SimulateGunnerFunc(float deltaT) : deltaT_(deltaT) {}
  bool operator()(EntityAIFull& vehicle, TurretContext& context) override {
    // GunnerStep and AIGunner dereference the weapons without a check, so seats lacking them must
    // be dropped here.
    if (!context.turret || !context.gunner || !context.weapons || context.weapons->SlotCount() == 0) return false;
    // The cast is unchecked and relies on this functor being used only from Transport::SimulateAI,
    // which walks its own turrets.
    static_cast<Transport&>(vehicle).GunnerStep(context, deltaT_);
    return false;
  }

private:
  float deltaT_;
};

}  // namespace

// The gunners run first, so the turn-in decision below already sees a target picked in this same
// step.
void Transport::SimulateAI(float deltaT, int precision) {
  SimulateGunnerFunc gunners(deltaT);
  ForEachTurret(gunners);
  // The driver turns in for a commander who is turned in, or once the gunner has a target.
  if (transportType_ && transportType_->hasDriver && transportType_->hideProxyInCombat && IsLocal() &&
      driverHiddenWanted < 0.5f) {
    const AIBrain* commander = EffectiveCommanderBrain();
    const Entity* person = commander ? commander->GetPerson() : nullptr;
    // A commander who is also the driver does not count here, because his own place inside the
    // hull says nothing about another crew member turning in.
    bool hide = person && person != GetDriver() && IsInsideHull(person);
    TurretContext gun;
    if (GetPrimaryGunnerTurret(gun) && gun.weapons && gun.weapons->fireTarget.GetLink()) hide = true;
    // This only ever asks to hide. Nothing here lowers the wish again when the target is gone.
    if (hide) driverHiddenWanted = 1.0f;
  }
  EntityAIFull::SimulateAI(deltaT, precision);
}

// Runs one seat in a fixed order: drop a target that is dead or gone, let the gunner choose
// another if he may, then aim and fire. Players and units that are not local are left alone.
void Transport::GunnerStep(TurretContext& context, float deltaT) {
  AIBrain* unit = context.gunner ? context.gunner->PersonBrain() : nullptr;
  if (!unit || !unit->IsAlive() || unit->IsAnyPlayer() || !unit->IsLocal()) return;
  WeaponsState& weapons = *context.weapons;
  if (!EngageableTarget(weapons.fireTarget.GetLink())) ResetFireRecord(weapons);
  const bool primary = context.turretType && context.turretType->primaryGunner;
  // Only a primary gunner who does not give the crew's orders picks for himself. Other seats work
  // with the fire target already in their record.
  if (primary && unit != CrewOrderBrain()) {
    const MagazineSlot* slot = weapons.CurrentSlot();
    // With no weapon selected or an automatic mode, the gunner may choose. Any other selected
    // weapon leaves the target as it stands.
    if (!slot || (slot->weaponMode && slot->weaponMode->autoFire)) SelectGunnerTarget(context);
  }
  AIGunner(context, deltaT);
}

// The return value says whether the target could be measured at all, while canFire says whether a
// loaded slot reaches it. A target out of range therefore gives true with canFire false and slot
// -1.
bool Transport::SeatFireResult(const TurretContext& context, const TargetNormal& target, bool& canFire,
                               float& surplus, int& slot) {
  const EntityAI* entity = target.GetObject();
  if (!entity || !context.weapons) return false;
  const float distance = (entity->Position() - SeatOrigin(*this)).Size();
  canFire = false;
  slot = -1;
  // The first loaded slot whose range covers the distance wins, so slot order decides between
  // weapons that both reach.
  for (int i = 0; i < context.weapons->SlotCount() && !canFire; i++) {
    const MagazineSlot& s = *context.weapons->Slot(i);
    if (!s.magazine || s.magazine->GetAmmo() <= 0 || !s.weaponMode) continue;
    if (distance <= s.weaponMode->maxRange) {
      canFire = true;
      slot = i;
    }
  }
  // Negated so that nearer ranks higher: a target at 200 m scores -200 and beats one at 500 m with
  // -500.
  surplus = -distance;
  return true;
}

bool Transport::SelectGunnerTarget(TurretContext& context) {
  const AIBrain* unit = context.gunner ? context.gunner->PersonBrain() : nullptr;
  const AIGroup* group = unit ? unit->GetGroup() : nullptr;
  const AICenter* center = group ? group->GetCenter() : nullptr;
  if (!group || !center) return false;
  WeaponsState& weapons = *context.weapons;
  // A kept target that can still be fired on stays.
  if (const Object* kept = weapons.fireTarget.GetLink()) {
    // The kept target must still be in the group's list. One the group no longer knows is dropped
    // even if it is in range.
    const TargetNormal* known = group->GetTargets().Find(dynamic_cast<const Entity*>(kept));
    bool canFire = false;
    float surplus = 0.0f;
    int slot = -1;
    if (known && SeatFireResult(context, *known, canFire, surplus, slot) && canFire) return true;
    ResetFireRecord(weapons);
  }
  const TargetList& list = group->GetTargets();
  // Two budgets bound the search: enemies that pass the filters, and those that also gave a fire
  // result.
  int examined = 0, results = 0;
  float best = -3.4028235e38f;
  const TargetNormal* chosen = nullptr;
  int chosenSlot = -1;
  const auto examine = [&](const TargetNormal* t) {
    if (!t || !t->isKnown || t->vanished || t->destroyed || !t->GetObject()) return;
    if (t->KnowledgeLevel(*group) <= 3 || !center->IsEnemy(t->side)) return;
    examined++;
    bool canFire = false;
    float surplus = 0.0f;
    int slot = -1;
    if (!SeatFireResult(context, *t, canFire, surplus, slot)) return;
    results++;
    // The strict comparison keeps the earlier of two targets at equal distance.
    if (canFire && surplus > best) {
      best = surplus;
      chosen = t;
      chosenSlot = slot;
    }
  };
  for (int sub = 0; sub < TargetList::kSubListCount; sub++) {
    // Once a budget is spent, the remaining sublists are entered but end at their first test.
    for (int i = 0; i < list.Count(sub) && examined < kMaxTargetsExamined && results < kMaxFireResults; i++) {
      examine(list.Get(sub, i));
    }
  }
  // The unit's own current target is tried last and outside the budgets, so a long list cannot
  // crowd it out. The lambda accepts null.
  examine(unit->GetCurrentTarget());
  if (!chosen) return false;
  weapons.fireTarget = SoftLink<Object>(chosen->GetObject());
  weapons.fireGunner = SoftLink<Object>(context.gunner);
  weapons.fireMode = chosenSlot;
  // AIGunner stops short of firing while this flag is set, so a fresh choice has to clear it.
  weapons.firePrepareOnly = false;
  if (weapons.currentWeapon != chosenSlot) weapons.SelectWeapon(this, chosenSlot, false);
  return true;
}

// Gives 1 with the barrel on the target, falling linearly to 0 at 0.1 rad: an error of 0.03 rad
// gives 0.7.
float Transport::AimQualityAt(const TurretContext& context, int slot, const Object* target) {
  SeatMount mount;
  if (!target || !FindSeatMount(*this, context.turret, mount)) return 0.0f;
  const Matrix3 gun = mount.mounting * Matrix3::RotationY(mount.state->yRot) * Matrix3::RotationX(-mount.state->xRot);
  Vector3 toTarget = target->Position() - SeatOrigin(*this);
  // A target at the origin has no direction to normalise, so it counts as perfectly aimed.
  if (toTarget.SquareSize() < 1e-6f) return 1.0f;
  toTarget.Normalize();
  // Rounding can push the dot product of unit vectors just past 1, where acos would return NaN.
  const float cosine = std::clamp(gun.Direction().DotProduct(toTarget), -1.0f, 1.0f);
  return std::max(0.0f, 1.0f - std::acos(cosine) / 0.1f);
}

void Transport::AIGunner(TurretContext& context, float deltaT) {
  if (GetIsDead() || IsDead()) return;
  WeaponsState& weapons = *context.weapons;
  Object* target = weapons.fireTarget.GetLink();
  if (!target) return;
  SeatMount mount;
  if (context.turret && context.turretType && FindSeatMount(*this, context.turret, mount)) {
    Matrix3 inverse;
    // The transpose equals the inverse only for a pure rotation. It turns the world offset to the
    // target into the mounting's frame.
    inverse.SetTranspose(mount.mounting);
    context.turret->AimWanted(*mount.state, *context.turretType, inverse * (target->Position() - SeatOrigin(*this)),
                              mount.mounting);
  }
  const int slot = weapons.currentWeapon;
  // Checked after aiming, so a gunner told only to prepare still tracks his target.
  if (weapons.CheckSlot(slot) < 0 || weapons.firePrepareOnly) return;
  // Manual fire holds back the primary gunner alone, and other seats keep firing by themselves.
  if (manualFire && context.turretType && context.turretType->primaryGunner) return;
  if (AimQualityAt(context, slot, target) < kMinFireAimQuality) return;
  if (!IsLineOfFireClear(context, slot, target)) return;
  FireWeapon(context, slot, dynamic_cast<Entity*>(target));
  // The command is used up here, after the shot, and not when one of the checks above holds fire.
  weapons.fireCommanded = false;
}
