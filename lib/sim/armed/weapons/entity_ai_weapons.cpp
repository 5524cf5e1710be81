// Weapon handling, reloading, ammunition totals and the per-step weapon activity of armed
// entities. Every position is reached through ForEachTurret; the slots of one muzzle share one
// magazine, so the muzzle walks jump over the muzzle's mode count.

#include <algorithm>
#include <cmath>

#include "app/input/difficulty_settings.hpp"
#include "audio/sound_scene.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/drawing/draw_services.hpp"
#include "net/network_manager.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/actions/ui_actions.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"

namespace {

// The slot count of the muzzle that starts at `slot` (1 for a slot without a muzzle).
int MuzzleStep(const MagazineSlot& slot) {
  // An empty mode list also gives 1, because a step of 0 would hold the callers' loops on the same
  // slot forever.
  return slot.muzzle && slot.muzzle->modes.Size() > 0 ? slot.muzzle->modes.Size() : 1;
}

// Runs `visit` for every magazine of every position of the entity.
template <class Visit>
class MagazineWalk : public ITurretFunc {
public:
  explicit MagazineWalk(Visit visit) : visit_(visit) {}
  bool operator()(EntityAIFull& /*entity*/, TurretContext& context) override {
    // Returning false lets the walk go on to the next position, so a position without a weapons
    // state is just passed over.
    if (!context.weapons) return false;
    for (const Ref<Magazine>& magazine : context.weapons->magazines) {
      // Null entries in the list are skipped here, so visitors take a reference and need no null
      // test of their own.
      if (magazine && visit_(*magazine)) return true;
    }
    return false;
  }

private:
  Visit visit_;
};

// The result is true as soon as one visitor call answers true, which also ends the walk. Visitors
// that build a total answer false each time so that they see the whole entity.
template <class Visit>
bool ForEachMagazine(EntityAIFull& entity, Visit visit) {
  // The walk keeps its own copy of `visit`, so a visitor that gathers a result has to capture its
  // variables by reference.
  MagazineWalk<Visit> walk(visit);
  return entity.ForEachTurret(walk);
}

// A non-null result also proves that the magazine has a type, and callers such as Rearm rely on
// that when they read the type's count afterwards.
const AmmoType* AmmoOf(const Magazine& magazine) {
  return magazine.GetType() ? magazine.GetType()->ammo.GetRef() : nullptr;
}

// Sum over the magazines of (ammunition count, or the type's full count) times a value of the
// ammunition.
template <class Value>
float AmmoSum(EntityAIFull& entity, bool full, Value value) {
  float sum = 0.0f;
  ForEachMagazine(entity, [&](const Magazine& magazine) {
    const AmmoType* ammo = AmmoOf(magazine);
    const int count = full ? magazine.GetType()->count : magazine.GetAmmo();
    // With 20 rounds counted and a value of 8 per round, the magazine adds 160. Magazines without
    // ammunition add nothing, so `value` is not called with a missing type.
    if (ammo && count > 0) sum += static_cast<float>(count) * value(*ammo);
    return false;
  });
  return sum;
}

}  // namespace

void EntityAIFull::InitWeaponsFromType() {
  const EntityAIType* type = GetAIType();
  if (!type) return;
  // The selection further down comes after both this call and AddBuiltInWeapons, so that
  // SelectBestWeapon chooses among the slots that both have left in place.
  weapons_.Init(type->_magazines, type->_weapons, this, true);
  AddBuiltInWeapons();
  weapons_.LoadMuzzleEffects(type->GetParamClass());
  // The entity starts holding its best weapon.
  if (weapons_.SlotCount() > 0) weapons_.SelectWeapon(this, weapons_.SelectBestWeapon(this), true);
  OnWeaponsChanged();
}

namespace {

// 1 / the unit's skill factor of that kind; 5 without a unit (or a skill of 0).
float SkillInverseOf(const AIBrain* brain, int kind) {
  // Callers multiply times by this value, so larger means slower: a skill of 1 gives 1, a skill of
  // 0.5 gives 2. The fixed 5 also keeps a skill of 0 from causing a division by zero.
  if (!brain) return 5.0f;
  const float skill = brain->GetAbility(kind);
  return skill > 0.0f ? 1.0f / skill : 5.0f;
}

}  // namespace

float EntityAIFull::GetCommanderSkillInverse(int kind) const { return SkillInverseOf(EffectiveCommanderBrain(), kind); }

// Only the entity's own weapons state cools here; a turret's state is its own.
void EntityAIFull::UpdateHeat(float deltaT) {
  if (!weapons_.HeatAtRest(deltaT)) weapons_.UpdateHeat(0, false, deltaT);
}

// ---- Reloading

bool EntityAIFull::TryReload(WeaponsState& weapons, int slot, bool forced, bool instant) {
  // There are two ways in. Automatic reload, from the muzzle or the difficulty setting, runs
  // whether or not the call is forced; without it only a forced call can reload. The result tells
  // whether a reload was started or, with `instant`, completed.
  const MagazineSlot* s = weapons.Slot(slot);
  if (!s) return false;
  if ((s->muzzle && s->muzzle->autoReload) || GDifficultySettings.GetAutoReload()) {
    return ReloadSlot(weapons, slot, instant);
  }
  // A forced reload runs unless the player's own unit commands the entity (the player reloads
  // by hand then).
  if (!forced) return false;
  const AIBrain* commander = EffectiveCommanderBrain();
  // An entity without a commanding unit is not treated as the player's, so a forced reload still
  // runs for it.
  if (commander && commander->IsPlayer()) return false;
  return ReloadSlot(weapons, slot, instant);
}

// Gives the first slot at which a reload began, or -1 when none did. Only muzzles without a
// magazine are reloaded; one that holds an empty magazine is left alone.
int EntityAIFull::LoadAllMuzzles(WeaponsState& weapons, bool instant) {
  int first = -1;
  for (int i = 0; i < weapons.SlotCount();) {
    const MagazineSlot& slot = weapons.magazineSlots[static_cast<size_t>(i)];
    // The step is read before TryReload runs, because an instant reload writes to the slots.
    const int step = MuzzleStep(slot);
    if (slot.muzzle) {
      if (slot.magazine) {
        // A loaded muzzle needs no new magazine, so `instant` only ends its wait for the next
        // shot.
        if (instant) slot.magazine->reload = 0.0f;
      } else if (TryReload(weapons, i, true, instant) && first < 0) {
        first = i;
      }
    }
    i += step;
  }
  return first;
}

// Puts a magazine of the list into the muzzle at `slot` and sets up its reload timers, which
// SimulateWeaponActivity then counts down. It answers false when the magazine is already in place
// or does not fit, and changes nothing in those cases.
bool EntityAIFull::AttachMagazine(WeaponsState& weapons, int slot, int magazine, bool instant) {
  MagazineSlot* s = weapons.Slot(slot);
  if (!s || magazine < 0 || magazine >= static_cast<int>(weapons.magazines.size())) return false;
  // A counted reference, not the index, carries the magazine from here on: RemoveMagazine below
  // changes the list, after which the index could name another entry.
  const Ref<Magazine> m = weapons.magazines[static_cast<size_t>(magazine)];
  if (!m || s->magazine == m) return false;
  if (!s->muzzle || !s->muzzle->CanUseMagazine(m->GetType())) {
    WarningMessage("Cannot use magazine %s in muzzle %s", m->GetType() ? m->GetType()->GetName().CStr() : "",
                   s->muzzle ? s->muzzle->GetName().CStr() : "");
    return false;
  }
  // The muzzle is held separately for the same reason, so nothing after the removal reads through
  // `s`.
  const Ref<MuzzleType> muzzle = s->muzzle;
  // Only a magazine with no rounds left can be dropped. A partly used one stays in the list and
  // can be loaded again later.
  if (s->magazine && s->magazine->GetAmmo() == 0) {
    const AIBrain* brain = EffectiveCommanderBrain();
    // A soldier drops the emptied magazine; a vehicle's crew keeps it in the list.
    if (brain && brain->IsFreeSoldier()) {
      const Ref<Magazine> old = s->magazine;
      weapons.RemoveMagazine(this, old.GetRef());
    }
  }
  const float inverse = GetCommanderSkillInverse(7);
  // The magazine change takes 80 to 120 percent of the muzzle's time for a random value from 0 to
  // 1, stretched by the skill. A random value of 0.5, an inverse of 2 and a magazineReloadTime of
  // 3 give 1.0 * 2 * 3 = 6 seconds.
  const float change = instant ? 0.0f : (0.8f + 0.4f * WeaponsRandom().RandomValue()) * inverse * muzzle->magazineReloadTime;
  m->reloadMagazine = change;
  // The total keeps the starting value while reloadMagazine runs down to 0, so the progress can be
  // worked out from the pair.
  m->reloadMagazineTotal = change;
  // Only a quarter of the skill's effect reaches the wait before the first shot: an inverse of 1
  // leaves it at 1, and an inverse of 5 gives 4 * 0.25 + 1 = 2.
  const float k = (inverse - 1.0f) * 0.25f + 1.0f;
  if (m->GetType() && m->GetType()->quickReload) {
    // With no reload left to run, the weapon can fire as soon as the magazine change has finished.
    m->reload = 0.0f;
    m->reloadDuration = 1.0f;
  } else {
    // The full wait of 1 comes on top of the magazine change, since SimulateWeaponActivity counts
    // `reload` only once reloadMagazine has reached 0. It is set for instant loads too, so
    // ReloadSlot has to clear it afterwards.
    m->reload = 1.0f;
    m->reloadDuration = (0.9f + 0.2f * WeaponsRandom().RandomValue()) * k;
  }
  // All modes of the muzzle must point to the same magazine. The muzzle walks look at the first
  // slot only and take its magazine as valid for the others.
  for (MagazineSlot& each : weapons.magazineSlots) {
    if (each.muzzle != muzzle) continue;
    each.magazine = m;
    each.reloadState = 0.0f;
  }
  return true;
}

// Looks for the best magazine for the muzzle, given the type loaded now, and answers false when
// there is none. A normal reload is handed to StartMagazineReload; an instant one attaches the
// magazine at once.
bool EntityAIFull::ReloadSlot(WeaponsState& weapons, int slot, bool instant) {
  const MagazineSlot* s = weapons.Slot(slot);
  if (!s) return false;
  const int m = weapons.FindBestMagazine(s->muzzle.GetRef(), s->magazine ? s->magazine->GetType() : nullptr);
  if (m < 0) return false;
  if (!instant) return StartMagazineReload(weapons, slot, m);
  if (!AttachMagazine(weapons, slot, m, true)) return false;
  // The slot is looked up again because AttachMagazine may have changed the state. Clearing
  // `reload` removes the wait that AttachMagazine sets, so the weapon is ready right away.
  if (MagazineSlot* loaded = weapons.Slot(slot); loaded && loaded->magazine) loaded->magazine->reload = 0.0f;
  return true;
}

// The answer runs from 0, nothing to gain, to 1, a muzzle without a magazine, and is the greatest
// need among the primary gunner's muzzles. It only looks; ReloadAllWeapons acts on the same
// conditions.
float EntityAIFull::ReloadNeed() const {
  TurretContext context;
  if (!GetPrimaryGunnerTurret(context) || !context.weapons) return 0.0f;
  const WeaponsState& weapons = *context.weapons;
  float need = 0.0f;
  for (int i = 0; i < weapons.SlotCount();) {
    const MagazineSlot& slot = weapons.magazineSlots[static_cast<size_t>(i)];
    // The index moves on before the tests below, so that each `continue` goes to the next muzzle
    // instead of repeating this one.
    i += MuzzleStep(slot);
    const MagazineType* type = slot.magazine ? slot.magazine->GetType() : nullptr;
    const int m = weapons.FindBestMagazine(slot.muzzle.GetRef(), type);
    // Without a magazine to load, even an empty muzzle adds no need, because a reload could not
    // help it.
    if (m < 0) continue;
    // No need can be greater than 1, so the remaining muzzles do not have to be looked at.
    if (!slot.magazine) return 1.0f;
    const Magazine& best = *weapons.magazines[static_cast<size_t>(m)];
    // Round counts are compared only within one magazine type. The test of the type's count also
    // keeps the division below from dividing by zero.
    if (best.GetType() != type || !type || type->count <= 0) continue;
    const int rounds = slot.magazine->GetAmmo();
    // The need is the missing share of a full magazine, not the gain from the swap: 10 rounds
    // loaded of 30, with a spare of 25, give 1 - 10/30, about 0.67.
    if (rounds < best.GetAmmo()) need = std::max(need, 1.0f - static_cast<float>(rounds) / static_cast<float>(type->count));
  }
  return need;
}

// Starts a reload at each of the primary gunner's muzzles that is empty or has a fuller spare of
// the same type. It does not pass through TryReload, so the player's own unit is not held back
// here.
void EntityAIFull::ReloadAllWeapons() {
  TurretContext context;
  if (!GetPrimaryGunnerTurret(context) || !context.weapons) return;
  WeaponsState& weapons = *context.weapons;
  for (int i = 0; i < weapons.SlotCount();) {
    const MagazineSlot& slot = weapons.magazineSlots[static_cast<size_t>(i)];
    // Read before StartMagazineReload, which is given the chance to change the slot.
    const int step = MuzzleStep(slot);
    const MagazineType* type = slot.magazine ? slot.magazine->GetType() : nullptr;
    const int m = weapons.FindBestMagazine(slot.muzzle.GetRef(), type);
    if (m >= 0) {
      const Magazine& best = *weapons.magazines[static_cast<size_t>(m)];
      // The spare has to hold strictly more rounds. 12 loaded rounds give way to 20, but not to
      // another 12, so equal magazines are not swapped back and forth on repeated calls.
      const bool fuller = slot.magazine && best.GetType() == type && type && type->count > 0 &&
                          slot.magazine->GetAmmo() < best.GetAmmo();
      if (!slot.magazine || fuller) StartMagazineReload(weapons, i, m);
    }
    i += step;
  }
}

// ---- Readiness

bool EntityAIFull::IsSlotReady(const WeaponsState& weapons, int slot) const {
  const MagazineSlot* s = weapons.Slot(slot);
  // True means that nothing holds the shot back. A slot without a magazine, or with ammunition
  // that simulates nothing, has no timer to wait for and counts as ready.
  if (!s || !s->magazine) return true;
  const Magazine& magazine = *s->magazine;
  const AmmoType* ammo = AmmoOf(magazine);
  if (!ammo || ammo->simulation == AmmoNone) return true;
  // Both waits have to be over: the magazine change and the reload between shots. AttachMagazine
  // can set both at once.
  if (magazine.reload > 0.0f || magazine.reloadMagazine > 0.0f) return false;
  return !IsActionInProgress(2) && magazine.GetAmmo() > 0;
}

// Holds the fire to the pace given by the slot's mode. It does not look at rounds or reload
// timers, which are IsSlotReady's part.
bool EntityAIFull::CanFireAtRate(const WeaponsState& weapons, int slot, float targetDistance) const {
  const MagazineSlot* s = weapons.Slot(slot);
  if (!s || !s->weaponMode) return false;
  // A negative distance asks for no pacing, and it skips the guided missile test as well.
  if (targetDistance < 0.0f) return true;
  if (TracksGuidedShots()) {
    if (const Object* shot = weapons.lastShot.GetLink()) {
      const auto* shotAmmo = dynamic_cast<const AmmoType*>(shot->GetEntityType());
      // While the last guided missile still exists, a second one is held back. The link becomes
      // null once the shot is gone, and other ammunition is not affected.
      if (IsGuidedMissile(weapons.GetSlotAmmo(slot)) && IsGuidedMissile(shotAmmo)) return false;
    }
  }
  const float t = now.DiffClamped(weapons.lastShotTime);
  const float r = s->weaponMode->aiRateOfFire;
  const float d = s->weaponMode->aiRateOfFireDistance;
  // Closer targets are fired at more often, with the interval shrinking in proportion. A rate of
  // 10 seconds at 400 m becomes 10 * 100 / 400 = 2.5 seconds at 100 m. The divisor is above 0
  // here, because it is greater than a distance that is not negative.
  if (targetDistance < d) return t > r * targetDistance / d;
  return t > r;
}

namespace {

// The side relations of the entity's commanding unit's centre; null without one.
const SideInfo* CommanderSides(const EntityAI& entity) {
  const AIBrain* brain = entity.EffectiveCommanderBrain();
  const AIGroup* group = brain ? brain->GetGroup() : nullptr;
  const AICenter* center = group ? group->GetCenter() : nullptr;
  return center;
}

}  // namespace

// Collects the entities near the shooter and answers false at the first friend who stands in, or
// is moving into, a corridor along the weapon's direction.
bool EntityAIFull::IsLineOfFireClear(TurretContext& context, int slot, const Object* target) {
  // Without side relations nobody counts as a friend: neither the round nor the corridor matters.
  const SideInfo* sides = CommanderSides(*this);
  if (!sides) return true;
  const MagazineSlot* s = context.weapons ? context.weapons->Slot(slot) : nullptr;
  const AmmoType* ammo = context.weapons ? context.weapons->GetSlotAmmo(slot) : nullptr;
  // Only bullets and spread shots are tested. Any other ammunition, and a slot without ammunition,
  // passes as clear.
  if (!s || !ammo || (ammo->simulation != AmmoShotBullet && ammo->simulation != AmmoShotSpread)) return true;
  const Vector3 from = Position();
  const float targetDistance = target ? (target->Position() - from).Size() : 50.0f;
  // Friends further away than 50 m, or beyond a nearer target, are not looked for. Without a
  // target the search goes the full 50 m.
  const float reach = std::min(targetDistance, 50.0f);
  // The corridor narrows for near targets: 2 m from 50 m on, 1 m at 30 m and 0.5 m at 20 m.
  const float width = targetDistance >= 50.0f ? 2.0f : targetDistance < 25.0f ? 0.5f : 1.0f;
  AutoArray<Object*> near;
  GDamageServices().ObjectsInRange(from, reach, near);
  // The weapon's line and the spread's widening, worked out for the first friend in range.
  bool corridor = false;
  Vector3 direction(0.0f, 0.0f, 0.0f);
  float widening = 0.0f;
  for (int i = 0; i < near.Size(); i++) {
    const auto* other = dynamic_cast<const EntityAI*>(near[i]);
    // The target itself is never an obstacle, and neither are the dead or entities without a
    // commanding unit, such as an empty vehicle.
    if (!other || other == this || other == target || other->GetIsDead() || !other->EffectiveCommanderBrain()) continue;
    if (!sides->IsFriendly(other->GetTrueSide())) continue;
    if (!corridor) {
      // Only spread ammunition widens the corridor with distance. For a bullet the angle is 0, so
      // its tangent adds nothing further down.
      const float spread = ammo->simulation == AmmoShotSpread && s->muzzle ? s->muzzle->fireSpreadAngle : 0.0f;
      widening = std::tan(spread * (3.14159265f / 180.0f));
      direction = GetWeaponDirection(context, slot).Normalized();
      corridor = true;
    }
    const Vector3 offset = other->Position() - from;
    const float along = offset.DotProduct(direction);
    // A friend behind the shooter is ignored, but half a width of tolerance keeps one standing
    // right beside the shooter in the test.
    if (along < -0.5f * width) continue;
    // Taking away the part along the line leaves the shortest offset from the line to the friend,
    // and its length is the distance compared below.
    const Vector3 across = offset - direction * along;
    const float off = across.Size();
    // The allowance is the friend's size, capped by the corridor width, plus the widening at that
    // distance. With a radius of 1, a width of 1 and a widening of 0.05 at 20 m this is 1 + 1 = 2
    // m.
    float allowed = std::min(2.0f * other->GetRadius(), width) + std::max(along, 0.0f) * widening;
    // A friend practically on the line has no usable sideways direction, and the division by `off`
    // would blow up.
    if (off > 1e-4f) {
      // `across` points from the line to the friend, so the sign is turned to make movement
      // towards the line positive.
      const float towards = -other->Speed().DotProduct(across) / off;
      // A friend closing in is given half a second of movement plus the corridor width: at 4 m/s
      // and a width of 1 that is 0.5 * 4 + 1 = 3 m. This replaces the allowance worked out above.
      if (towards > 0.0f) allowed = 0.5f * towards + width;
    }
    if (off <= allowed) return false;
  }
  return true;
}

bool EntityAIFull::AreFireResourcesReady(const TurretContext& context, int slot) {
  // Distances are compared as squares. A shooter 150 m from the camera has 22500, below 40000 but
  // above 10000, so its sounds and animation are checked while the ammunition's shape is not.
  // Beyond 200 m nothing is waited for.
  const float distance2 = (Position() - GObjectDrawServices().CameraPosition()).SquareSize();
  if (distance2 > 200.0f * 200.0f) return true;
  const MagazineSlot* s = context.weapons ? context.weapons->Slot(slot) : nullptr;
  if (!s || !s->magazine) return true;
  if (s->weaponMode && !s->weaponMode->BeginSoundsReady()) return false;
  if (!AreOwnFireResourcesReady(context, slot) || !IsWeaponAnimReady(*context.weapons, slot)) return false;
  if (distance2 <= 100.0f * 100.0f) {
    AmmoType* ammo = s->magazine->GetType() ? s->magazine->GetType()->ammo.GetRef() : nullptr;
    // Near the camera the shot itself would be seen, so its shape has to be ready before firing. A
    // magazine without ammunition has no shape to wait for.
    if (ammo && !ammo->IsShapeReadyAt(200.0f)) return false;
  }
  return true;
}

// ---- Queries over the positions

namespace {

// Calls `visit` (context) for every position until it answers true.
template <class Visit>
bool AnyPosition(EntityAIFull& entity, Visit visit) {
  // Unlike MagazineWalk, this walk keeps a reference to `visit`. That is enough because the walk
  // lives no longer than this call.
  struct Walk : ITurretFunc {
    Visit& visit;
    explicit Walk(Visit& v) : visit(v) {}
    bool operator()(EntityAIFull&, TurretContext& context) override { return context.weapons && visit(*context.weapons); }
  } walk(visit);
  return entity.ForEachTurret(walk);
}

}  // namespace

bool EntityAIFull::HasWeapons() {
  // Weapons and magazines must be at the same position. A weapon at one turret and a magazine at
  // another do not make the entity armed.
  return AnyPosition(*this, [](WeaponsState& w) { return !w.weapons.empty() && !w.magazines.empty(); });
}

bool EntityAIFull::FindWeapon(const WeaponType* weapon, int* count) {
  // A null weapon returns before `*count` is written, so the caller's variable keeps its old
  // value.
  if (!weapon) return false;
  if (std::find(GetWeaponCargo().begin(), GetWeaponCargo().end(), weapon) != GetWeaponCargo().end() && !count) {
    return true;
  }
  // The two forms cover different places. Without `count` the cargo was searched above and the
  // walk stops at the first match; with it, only the weapons held at the positions are counted.
  if (!count) {
    return AnyPosition(*this, [&](WeaponsState& w) {
      return std::find(w.weapons.begin(), w.weapons.end(), weapon) != w.weapons.end();
    });
  }
  *count = 0;
  AnyPosition(*this, [&](WeaponsState& w) {
    *count += static_cast<int>(std::count(w.weapons.begin(), w.weapons.end(), weapon));
    // Answering false keeps the walk going, since the count needs all positions.
    return false;
  });
  return *count > 0;
}

// Looks for this very magazine, not for one of the same type, and searches the positions but not
// the cargo.
bool EntityAIFull::FindMagazine(const Magazine* magazine) {
  if (!magazine) return false;
  return AnyPosition(*this, [&](WeaponsState& w) {
    return std::find(w.magazines.begin(), w.magazines.end(), magazine) != w.magazines.end();
  });
}

// Gives the fullest magazine of the type held at the positions, or null. `count` receives the
// number of magazines with rounds in them, not the number of rounds, and is 0 for an unknown type.
Magazine* EntityAIFull::FindMagazineByType(const char* className, int* count) {
  const MagazineType* type = MagazineTypes().Peek(className);
  if (count) *count = 0;
  Magazine* best = nullptr;
  if (!type) return nullptr;
  AnyPosition(*this, [&](WeaponsState& w) {
    for (const Ref<Magazine>& m : w.magazines) {
      if (!m || m->GetType() != type || m->GetAmmo() <= 0) continue;
      if (count) (*count)++;
      // The strict comparison keeps the first of several equally full magazines.
      if (!best || m->GetAmmo() > best->GetAmmo()) best = m.GetRef();
    }
    return false;
  });
  return best;
}

// The creator and the id identify a magazine only as a pair, so both have to match.
Magazine* EntityAIFull::FindMagazineById(int creator, int id) {
  // The cargo first, then the positions.
  for (const Ref<Magazine>& m : GetMagazineCargo()) {
    if (m->creator == creator && m->id == id) return m.GetRef();
  }
  Magazine* found = nullptr;
  AnyPosition(*this, [&](WeaponsState& w) {
    for (const Ref<Magazine>& m : w.magazines) {
      if (m && m->creator == creator && m->id == id) {
        found = m.GetRef();
        return true;
      }
    }
    return false;
  });
  return found;
}

bool EntityAIFull::IsCombatUnit() {
  return AnyPosition(*this, [](WeaponsState& w) {
    if (!w.magazines.empty()) return true;
    for (const MagazineSlot& slot : w.magazineSlots) {
      // A muzzle that could take a magazine is enough, so an entity that has used up its
      // ammunition still counts as a combat unit.
      if (slot.muzzle && slot.muzzle->magazines.Size() > 0) return true;
    }
    return false;
  });
}

void EntityAIFull::SelectWeaponOf(TurretContext& context, int index) {
  if (!context.weapons) return;
  // The index is checked before the split, so the local and the network path work with the same
  // slot.
  const int slot = context.weapons->CheckSlot(index);
  if (IsPositionLocal(context)) {
    context.weapons->SelectWeapon(this, slot, false);
  } else {
    // The position is simulated elsewhere, so the change is only asked for and the state here
    // stays as it is.
    GetNetworkManager()->AskForSelectWeapon(this, context.turret, slot);
  }
}

int EntityAIFull::EnsureWeaponSelected(const Entity* gunner) {
  TurretContext context;
  if (!FindGunnerTurret(gunner, context) || !context.weapons) return -1;
  WeaponsState& weapons = *context.weapons;
  // A valid current weapon is kept. The best one is searched for only when there is none.
  int slot = weapons.CheckSlot(weapons.currentWeapon);
  if (slot < 0) slot = weapons.SelectBestWeapon(this);
  if (slot < 0) return -1;
  weapons.SelectWeapon(this, slot, false);
  // The slot is read back from the state, so the caller learns what SelectWeapon really left
  // selected.
  return weapons.CheckSlot(weapons.currentWeapon);
}

int EntityAIFull::CountGuidedMissiles() const {
  TurretContext context;
  if (!GetPrimaryGunnerTurret(context) || !context.weapons) return 0;
  int count = 0;
  for (const Ref<Magazine>& magazine : context.weapons->magazines) {
    // Rounds are added up, not magazines: two magazines with 4 and 2 guided missiles give 6.
    if (magazine && IsGuidedMissile(AmmoOf(*magazine))) count += magazine->GetAmmo();
  }
  return count;
}

// The lock is ready once the same target has been held, with an aim of at least 0.25, for the
// weapon's whole lock delay.
bool EntityAIFull::CheckLockDelay(WeaponsState& weapons, RefCount* target, int slot, float aim) {
  // Each interruption starts the wait over. With a delay of 2 seconds, an aim that drops at second
  // 10 puts the lock off until second 12.
  if (!weapons.lockTarget || weapons.lockTarget.GetRef() != target || aim < 0.25f) {
    if (const MagazineSlot* s = weapons.Slot(slot); s && s->weapon) weapons.lockReadyTime = now + s->weapon->weaponLockDelay;
  }
  // Stored only after the comparison above, which needs the target of the previous call.
  weapons.lockTarget = target;
  return now >= weapons.lockReadyTime;
}

void EntityAIFull::BreakLockByCounterMeasures(WeaponsState& weapons, int count) {
  const MagazineSlot* s = weapons.CurrentSlot();
  if (!s || !s->weapon) return;
  // Each countermeasure multiplies the chance of keeping the lock. An immunity of 0.9 against
  // three gives 0.9 * 0.9 * 0.9 = 0.729, so a random value of 0.8 breaks the lock and 0.5 leaves
  // it.
  const float p = std::pow(s->weapon->cmImmunity, static_cast<float>(count));
  // The lock target is kept. Only the ready time moves, so CheckLockDelay answers false until it
  // has passed.
  if (WeaponsRandom().RandomValue() >= p) weapons.lockReadyTime = now + LockReacquireTime();
}

// ---- Ammunition totals

float EntityAIFull::GetAmmoCost() {
  return AmmoSum(*this, false, [](const AmmoType& ammo) { return ammo.cost; });
}

float EntityAIFull::GetAmmoHit() {
  return AmmoSum(*this, false, [](const AmmoType& ammo) { return ammo.hit; });
}

float EntityAIFull::GetMaxAmmoCost() {
  // The maximum covers the magazines held now, each counted as full. A magazine that was dropped
  // after use no longer counts towards it.
  return AmmoSum(*this, true, [](const AmmoType& ammo) { return ammo.cost; });
}

float EntityAIFull::GetMaxAmmoHit() {
  return AmmoSum(*this, true, [](const AmmoType& ammo) { return ammo.hit; });
}

// Tells whether GetAmmoHit would reach the threshold, but ends the walk as soon as it does.
// Without a magazine the visitor is not called and the answer is false, even for a threshold of 0.
bool EntityAIFull::CheckAmmoHit(float threshold) {
  float sum = 0.0f;
  return ForEachMagazine(*this, [&](const Magazine& magazine) {
    const AmmoType* ammo = AmmoOf(magazine);
    const int count = magazine.GetAmmo();
    if (ammo && count > 0) sum += static_cast<float>(count) * ammo->hit;
    return sum >= threshold;
  });
}

// `n` counts missile places from 1 across the guided magazines, the primary gunner's first and
// then the entity's own. The result is the shape to show at that place, or null for none.
LODShapeWithShadow* EntityAIFull::GetGuidedMissileProxy(int n) {
  TurretContext context;
  WeaponsState* positions[2] = {GetPrimaryGunnerTurret(context) ? context.weapons : nullptr, &weapons_};
  // The primary gunner may be using the entity's own weapons. Dropping the second entry keeps
  // those magazines from being counted twice.
  if (positions[0] == positions[1]) positions[1] = nullptr;
  int total = 0;
  for (WeaponsState* weapons : positions) {
    if (!weapons) continue;
    for (const Ref<Magazine>& magazine : weapons->magazines) {
      const AmmoType* ammo = magazine ? AmmoOf(*magazine) : nullptr;
      if (!IsGuidedMissile(ammo)) continue;
      // Places are numbered by the full count, not by the rounds left, so the numbers do not shift
      // as missiles are fired.
      const int count = magazine->GetType()->count;
      const int before = total;
      total += count;
      if (total < n) continue;
      // The first places of a magazine empty first. With 3 missiles left of 4, place 1 gives 1 <=
      // 1 and stays empty, while place 2 still shows its missile.
      if (n - before <= count - magazine->GetAmmo()) return nullptr;
      if (ammo->proxyShape) return ammo->proxyShape.GetRef();
    }
  }
  return nullptr;
}

bool EntityAIFull::IsMagazineIdle() const {
  TurretContext context;
  if (!GetPrimaryGunnerTurret(context) || !context.weapons) return true;
  const MagazineSlot* slot = context.weapons->CurrentSlot();
  // No slot or no magazine also counts as idle, since there is no burst to wait for.
  return !slot || !slot->magazine || slot->magazine->burstLeft <= 0;
}

Time EntityAIFull::GetLastShotTime(WeaponsState** position) {
  Time latest(Time::kMin);
  WeaponsState* holder = nullptr;
  AnyPosition(*this, [&](WeaponsState& w) {
    // The first position is taken whatever its time is, so `position` is null only when no
    // position has a weapons state.
    if (!holder || w.lastShotTime > latest) {
      latest = w.lastShotTime;
      holder = &w;
    }
    return false;
  });
  if (position) *position = holder;
  return latest;
}

Object* EntityAIFull::GetLastShot() {
  Object* shot = nullptr;
  Time latest(Time::kMin);
  AnyPosition(*this, [&](WeaponsState& w) {
    Object* flying = w.lastShot.GetLink();
    // Only shots that still exist compete. An older missile in flight wins over a later shot that
    // is already gone.
    if (flying && (!shot || w.lastShotTime > latest)) {
      shot = flying;
      latest = w.lastShotTime;
    }
    return false;
  });
  return shot;
}

// Gives 0 for no need up to 1 for empty, from two measures: the emptiest magazine and the share of
// total hit value left. The worse of the two decides.
float EntityAIFull::NeedsRearm() {
  if (GetIsDead()) return 0.0f;
  float fill = 1.0f;
  ForEachMagazine(*this, [&](const Magazine& magazine) {
    const int count = magazine.GetType() ? magazine.GetType()->count : 0;
    // The factor of 1.5 treats a magazine as full down to two thirds of its rounds: 20 of 30 give
    // 1.0 and 15 of 30 give 0.75.
    if (count != 0) fill = std::min(fill, 1.5f * static_cast<float>(magazine.GetAmmo()) / static_cast<float>(count));
    return false;
  });
  fill = std::clamp(fill, 0.0f, 1.0f);
  const float maxHit = GetMaxAmmoHit();
  // Ammunition without any hit value creates no need, and the division below needs a maximum above
  // 0.
  if (maxHit <= 0.0f) return 0.0f;
  const float hit = GetAmmoHit() / maxHit;
  return 1.0f - std::min(fill, hit);
}

float EntityAIFull::Rearm(float budget) {
  // Money left over from earlier calls is added, so small budgets save up. With rounds that cost
  // 10 and a budget of 6, the first call buys nothing and the second has 12, buys one round and
  // keeps 2.
  float left = rearmRemainder_ + budget;
  ForEachMagazine(*this, [&](const Magazine& held) {
    // The visitor receives a const reference, but the walk hands out magazines of a list that is
    // not const, so writing to them is allowed.
    Magazine& magazine = const_cast<Magazine&>(held);
    const AmmoType* ammo = AmmoOf(magazine);
    if (!ammo) return false;
    int missing = magazine.GetType()->count - magazine.GetAmmo();
    if (missing <= 0) return false;
    const float cost = ammo->cost;
    // Only whole rounds are bought when the money does not cover all that are missing. Free
    // ammunition skips the division and is filled up completely.
    if (cost > 0.0f && left < static_cast<float>(missing) * cost) missing = static_cast<int>(std::floor(left / cost));
    magazine.SetAmmo(magazine.GetAmmo() + missing);
    left -= static_cast<float>(missing) * cost;
    return false;
  });
  rearmRemainder_ = left;
  // The amount returned is also kept for the next call. A caller that passes it in again as budget
  // would have it counted twice.
  return left;
}

float EntityAIFull::GetSecondaryExplosion() {
  const float base = EntityAI::GetSecondaryExplosion();
  const EntityAIType* type = GetAIType();
  const float value = type ? type->_secondaryExplosion : 0.0f;
  // A type value of 0 or more leaves the base result alone. A negative one adds its size times the
  // ammunition on board: -1 with a total hit value of 1000 adds 1 * 0.015 * 1000 = 15.
  return value >= 0.0f ? base : base + std::fabs(value) * 0.015f * GetAmmoHit();
}

// ---- Weapon activity

namespace {

bool IsWavePlaying(const Ref<AbstractWave>& wave) { return wave && !wave->IsTerminated(); }

}  // namespace

void EntityAIFull::PlayReloadMagazineSound(WeaponsState& weapons, int slot) {
  const MagazineSlot* s = weapons.Slot(slot);
  if (!s || !s->muzzle) return;
  const SoundPars& sound = s->muzzle->reloadMagazineSound;
  if (sound.name.IsEmpty()) return;
  // The wave is kept in the state so that SimulateWeaponActivity can see that it is playing and
  // does not start it again on each step.
  weapons.reloadMagazineSound = GetSoundScene().OpenAndPlayOnce(sound.name.CStr(), Position(), Speed(), sound.vol,
                                                                sound.freq, sound.distance);
}

void EntityAIFull::PlayDrySound(TurretContext& context, int slot) {
  if (!context.weapons || slot < 0) return;
  WeaponsState& weapons = *context.weapons;
  const MagazineSlot* s = weapons.Slot(slot);
  if (!s) return;
  // The list grows when it is needed. This has to come before the reference to the slot's entry is
  // taken below, because a resize can move the entries.
  if (static_cast<int>(weapons.drySounds.size()) <= slot) weapons.drySounds.resize(slot + 1);
  if (!s->muzzle) return;
  const SoundPars& sound = s->muzzle->drySound;
  if (sound.name.IsEmpty()) return;
  const Vector3 at = GetWeaponWorldPosition(context, slot);
  Ref<AbstractWave>& wave = weapons.drySounds[slot];
  // A sound still playing from an earlier attempt is moved along instead of being started over.
  if (IsWavePlaying(wave)) {
    wave->SetPosition(at, Speed());
  } else {
    wave = GetSoundScene().OpenAndPlayOnce(sound.name.CStr(), at, Speed(), sound.vol, sound.freq, sound.distance);
  }
  GetNetworkManager()->PlaySound(this, sound.name, at, sound.vol, sound.freq, sound.distance, wave.GetRef());
}

void EntityAIFull::PlayReloadSound(WeaponsState& weapons, const MuzzleType& muzzle) {
  const SoundPars& sound = muzzle.reloadSound;
  // Each reload varies the pitch by up to 5 percent either way. The value is worked out once, so
  // the same frequency is played here and sent over the network.
  const float frequency = sound.freq * (0.95f + 0.1f * WeaponsRandom().RandomValue());
  weapons.reloadSound =
      GetSoundScene().OpenAndPlayOnce(sound.name.CStr(), Position(), Speed(), sound.vol, frequency, sound.distance);
  GetNetworkManager()->PlaySound(this, sound.name, Position(), sound.vol, frequency, sound.distance,
                                 weapons.reloadSound.GetRef());
}

void EntityAIFull::TellWeaponLock(EntityAI& target, const TurretContext& context, bool locked) {
  if (target.IsLocal()) {
    target.OnLockWarning(this, locked);
  } else {
    GetNetworkManager()->WeaponLocked(&target, this, context.gunner, locked);
  }
}

Object* EntityAIFull::PlayerLockWarningTarget(bool& aboard) const {
  const ArmedViewServices& view = GArmedViewServices();
  const Entity* player = view.PlayerPerson();
  // The player can be the entity itself, as a person on foot, or sit inside it as a vehicle.
  aboard = player && (player == this || player->GetInVehicleLink() == this);
  return aboard ? view.PlayerLockedTarget() : nullptr;
}

Object* EntityAIFull::LockWarningTarget(const TurretContext& context) const {
  bool aboard = false;
  Object* target = PlayerLockWarningTarget(aboard);
  // With the player aboard his locked target decides, even when it is null. The position's fire
  // target is used only without him.
  if (aboard) return target;
  return context.weapons ? context.weapons->fireTarget.GetLink() : nullptr;
}

void EntityAI::SetLockedBy(Entity* shooter, bool locked) {
  if (!shooter) return;
  // Links to shooters that no longer exist are cleared out first, so they do not pile up in the
  // list.
  lockedBy_.erase(std::remove_if(lockedBy_.begin(), lockedBy_.end(), [](const SoftLink<Entity>& l) { return !l.GetLink(); }),
                  lockedBy_.end());
  if (locked) {
    // Each lock is its own entry, even from the same shooter, and a release removes just one.
    // After two locks and one release the shooter still counts once.
    lockedBy_.emplace_back(shooter);
    return;
  }
  const auto it = std::find_if(lockedBy_.begin(), lockedBy_.end(),
                               [&](const SoftLink<Entity>& l) { return l.GetLink() == shooter; });
  if (it != lockedBy_.end()) lockedBy_.erase(it);
}

void EntityAI::AddIncomingMissile(Entity* missile) {
  if (!missile) return;
  const auto listed = [missile](const SoftLink<Entity>& m) { return m.GetLink() == missile; };
  // A missile reported more than once is listed only once.
  if (std::none_of(incomingMissiles_.begin(), incomingMissiles_.end(), listed)) incomingMissiles_.emplace_back(missile);
}

int EntityAI::LockedByCount() const {
  return static_cast<int>(
      std::count_if(lockedBy_.begin(), lockedBy_.end(), [](const SoftLink<Entity>& l) { return l.GetLink() != nullptr; }));
}

void EntityAIFull::UnloadSounds() {
  WeaponsUnloadSoundFunc unload;
  ForEachTurret(unload);
}

void EntityAIFull::Sound(bool /*isCameraObject*/, float /*deltaT*/) {
  WeaponsSoundFunc sounds;
  ForEachTurret(sounds);
}

namespace {

// A finished wave is let go; a playing one moves to the point.
void FollowWeaponWave(Ref<AbstractWave>& wave, const Vector3& at, const Vector3& speed) {
  if (!wave) return;
  if (wave->IsTerminated()) {
    wave = nullptr;
    return;
  }
  wave->SetPosition(at, speed);
}

}  // namespace

void EntityAIFull::UpdateWeaponSounds(const TurretContext& context) {
  if (!context.weapons) return;
  WeaponsState& weapons = *context.weapons;
  const Vector3 speed = Speed();
  // The three lists can differ in length, so the loop runs to the longest and checks each list's
  // size before using it.
  const size_t slots = std::max({weapons.fireSoundSources.size(), weapons.shotSounds.size(), weapons.drySounds.size()});
  for (size_t i = 0; i < slots; i++) {
    const int slot = static_cast<int>(i);
    // This step comes before the slot test, so a sound source goes on being simulated after its
    // slot has been removed.
    if (i < weapons.fireSoundSources.size()) weapons.fireSoundSources[i].Simulate(now);
    // A slot removed since its sound started leaves the sound where it was.
    if (!weapons.Slot(slot)) continue;
    const Vector3 at = GetWeaponWorldPosition(context, slot);
    if (i < weapons.shotSounds.size()) FollowWeaponWave(weapons.shotSounds[i], at, speed);
    if (i < weapons.drySounds.size()) FollowWeaponWave(weapons.drySounds[i], at, speed);
  }
  // Finished and empty entries must go first, because the loop below uses each wave without
  // testing it.
  std::erase_if(weapons.continuousSounds,
                [](const ContinuousWeaponSound& s) { return !s.wave || s.wave->IsTerminated(); });
  for (ContinuousWeaponSound& sound : weapons.continuousSounds) {
    if (weapons.Slot(sound.slot)) sound.wave->SetPosition(GetWeaponWorldPosition(context, sound.slot), speed);
  }
  if (weapons.reloadMagazineSound && weapons.Slot(weapons.currentWeapon)) {
    weapons.reloadMagazineSound->SetPosition(GetWeaponWorldPosition(context, weapons.currentWeapon), speed);
  }
  if (weapons.reloadSound) weapons.reloadSound->SetPosition(Position(), speed);
}

void EntityAIFull::StepMuzzleEffects(TurretContext& context, WeaponsState& weapons, float dt) {
  // The render transform places the effects on the model as it is drawn.
  Vector3 muzzle = GetRenderTransform().TransformPoint(GetWeaponPoint(context, weapons.currentWeapon));
  Vector3 smokeSpeed;
  float density = 1.0f;
  MuzzleEffectsMotion(context, muzzle, smokeSpeed, density);
  weapons.SimulateMuzzleEffects(muzzle, smokeSpeed, dt, density);
}

void EntityAIFull::SimulateWeaponPositions(float dt) {
  SimulateWeaponActivityFunc weapons(dt);
  ForEachTurret(weapons);
}

// Runs one step for one position: reload timers, a waiting forced shot, sounds and effects, and
// then, at a local position only, bursts, lock warnings, missile guidance and the laser marker.
void EntityAIFull::SimulateWeaponActivity(TurretContext& context, float dt) {
  if (!context.weapons) return;
  WeaponsState& weapons = *context.weapons;
  const MagazineSlot* current = weapons.Slot(weapons.currentWeapon);
  const MagazineSlot* counter = weapons.Slot(weapons.currentCounterMeasures);
  const Magazine* currentMagazine = current ? current->magazine.GetRef() : nullptr;
  const Magazine* counterMagazine = counter ? counter->magazine.GetRef() : nullptr;
  const Magazine* previous = nullptr;
  for (int i = 0; i < weapons.SlotCount(); i++) {
    const MagazineSlot& slot = weapons.magazineSlots[static_cast<size_t>(i)];
    Magazine* magazine = slot.magazine.GetRef();
    const WeaponModeType* mode = slot.weaponMode.GetRef();
    // The reload time comes from the mode selected on the magazine. Only the muzzle's first slot
    // gets past the test below, and its own mode need not be the one in use.
    if (magazine && magazine == currentMagazine) {
      mode = current->weaponMode.GetRef();
    } else if (magazine && magazine == counterMagazine) {
      mode = counter->weaponMode.GetRef();
    }
    // Neighbouring slots of one muzzle share a magazine. Without the `previous` test a muzzle with
    // three modes would count its timers down three times per step.
    if (!magazine || magazine->GetAmmo() <= 0 || magazine == previous) continue;
    previous = magazine;
    // `previous` catches only neighbours, so this search finds a magazine that turns up again
    // further on. It is reported and skipped, which keeps its timers at one countdown per step.
    int earlier = -1;
    for (int j = 0; j < i && earlier < 0; j++) {
      if (weapons.magazineSlots[static_cast<size_t>(j)].magazine.GetRef() == magazine) earlier = j;
    }
    if (earlier >= 0) {
      const WeaponModeType* first = weapons.magazineSlots[static_cast<size_t>(earlier)].weaponMode.GetRef();
      WarningMessage("Duplicate magazine %s detected (id %d:%d) in slots %s and %s",
                     magazine->GetType() ? magazine->GetType()->GetName().CStr() : "", magazine->creator, magazine->id,
                     first ? first->GetName().CStr() : "", slot.weaponMode ? slot.weaponMode->GetName().CStr() : "");
      continue;
    }
    const MuzzleType* muzzle = slot.muzzle.GetRef();
    if (magazine->reloadMagazine > 0.0f) {
      magazine->reloadMagazine -= dt;
      // The sound starts when the time left is no longer than the sound, so that both end
      // together. The test for a playing wave stops it from starting again on the following steps.
      if (muzzle && magazine->reloadMagazine <= muzzle->reloadMagazineSoundLength &&
          !IsWavePlaying(weapons.reloadMagazineSound)) {
        PlayReloadMagazineSound(weapons, i);
      }
      magazine->reloadMagazine = std::max(0.0f, magazine->reloadMagazine);
    } else if (magazine->reload > 0.0f) {
      const float reloadTime = mode ? mode->reloadTime : 0.0f;
      // Without a mode or a reload time there is nothing to wait for, and the division below would
      // have no valid interval.
      if (reloadTime <= 0.0f) {
        magazine->reload = 0.0f;
      } else {
        const float interval = magazine->reloadDuration * reloadTime;
        // `reload` is a share that falls from 1 to 0, not a time in seconds. With an interval of
        // 0.5 seconds and a step of 0.05 it drops by 0.1, so the weapon is ready after ten steps.
        magazine->reload -= dt / interval;
        // Multiplying by the interval turns the share back into seconds, to compare it with the
        // sound's length.
        if (muzzle && interval * magazine->reload <= muzzle->reloadSoundLength && !IsWavePlaying(weapons.reloadSound) &&
            !muzzle->reloadSound.name.IsEmpty()) {
          PlayReloadSound(weapons, *muzzle);
        }
        magazine->reload = std::max(0.0f, magazine->reload);
      }
    }
  }
  // A forced shot waits until its slot is the current one and ready, the weapon aimed steeply
  // up along the heading (or already pointing up); a refused shot is tried again next step.
  const int forced = weapons.forceFireWeapon;
  if (forced >= 0 && !GetIsDead() && forced == weapons.currentWeapon && current) {
    Vector3 up = Orientation().Direction();
    // For a level heading of length 1 the direction becomes 3 up to 1 forward, which gives a
    // height of about 0.95 when normalized, well above the 0.7 accepted below.
    up.y = 3.0f;
    const bool aimed = AimWeapon(context, forced, up.Normalized());
    const Magazine* m = current->magazine.GetRef();
    // A weapon without ammunition has nothing to load and is ready at once. Otherwise both timers
    // must have run out and a round must be left.
    const bool ready = !m || !m->GetType() || !m->GetType()->ammo ||
                       (m->reload <= 0.0f && m->reloadMagazine <= 0.0f && m->GetAmmo() > 0);
    if (ready && (aimed || GetWeaponDirection(context, forced).y >= 0.7f)) {
      // A weapon used as an action (a charge put down by hand) goes to the gunner's unit as
      // its weapon action; any other fires.
      auto* gunner = const_cast<EntityAI*>(DynCast<const EntityAI>(GunnerOf(context)));
      AIBrain* unit = gunner ? gunner->PersonBrain() : nullptr;
      if (current->weaponMode && current->weaponMode->useAction && unit) {
        // The request is cleared before the action starts, so unlike a refused shot it is not
        // tried again.
        weapons.forceFireWeapon = -1;
        gunner->StartUIAction(ActionWeaponIndex(ATUseWeapon, this, gunner, forced), unit);
      } else if (FireWeapon(context, forced, nullptr)) {
        weapons.forceFireWeapon = -1;
      }
    }
  }
  // Most positions have no sound running and no missile in flight: nothing to keep or guide.
  if (!weapons.continuousSounds.empty()) weapons.KeepContinuousSounds(static_cast<float>(now.Ms()) * 0.001f);
  // A turret moves its own gun's effects in its step.
  if (!context.turret && weapons.MuzzleEffectsActive()) StepMuzzleEffects(context, weapons, dt);
  // The timers, sounds and effects above run for remote positions as well. What follows fires
  // shots and reports locks, which only the machine that owns the position may do.
  if (!IsPositionLocal(context)) return;
  // A burst goes on while the current slot's magazine has shots of it left, at the target of
  // the last shot; a countermeasure burst (another slot) goes on with no target.
  if (current && current->magazine && current->magazine->burstLeft >= 1) {
    FireWeapon(context, weapons.currentWeapon, DynCast<Entity>(LastShotTarget()));
  }
  if (counter && weapons.currentCounterMeasures != weapons.currentWeapon && counter->magazine &&
      counter->magazine->burstLeft >= 1) {
    FireWeapon(context, weapons.currentCounterMeasures, nullptr);
  }
  // The lock warning follows the position's target: the vehicle it left is told the lock is
  // gone, a new one with a crew is told it is locked when the weapon has a lock system.
  Object* target = LockWarningTarget(context);
  // Warnings go out only when the target changes, not on each step.
  if (target != weapons.lockWarned.GetLink()) {
    auto* old = dynamic_cast<EntityAI*>(weapons.lockWarned.GetLink());
    if (old && old->CommanderUnit() && context.gunner) TellWeaponLock(*old, context, false);
    // The link stays empty if the new target has no crew or the weapon has no lock system. The
    // comparison then differs again next step, so a crew that boards later is still warned.
    weapons.lockWarned = nullptr;
    auto* fresh = dynamic_cast<EntityAI*>(target);
    const MagazineSlot* selected = weapons.CurrentSlot();
    if (fresh && selected && selected->weapon && selected->weapon->weaponLockSystem != 0 && fresh->CommanderUnit()) {
      weapons.lockWarned = fresh;
      TellWeaponLock(*fresh, context, true);
    }
  }
  // Without a target the last aim quality stays in place.
  if (target) weapons.targetAimed = AimQualityAt(context, weapons.currentWeapon, target);
  if (context.gunner && weapons.lastShot.GetLink()) GuideMissile(context);
  // The designator follows its switch; switched off, its marker goes.
  if (weapons.laserTargetOn && CommanderUnit()) {
    UpdateLaserTarget(context, weapons.currentWeapon);
  } else if (auto* marker = dynamic_cast<Entity*>(weapons.laserTarget.GetLink())) {
    marker->SetDelete();
    weapons.laserTarget = nullptr;
  }
}

// Does the bookkeeping after a shot: effects and the network message first, then the burst, the
// reload wait and the ammunition. The message goes out before any rounds are taken away.
bool EntityAIFull::OnWeaponFired(TurretContext& context, int slot, Entity* target) {
  if (!context.weapons) return false;
  WeaponsState& weapons = *context.weapons;
  MagazineSlot* s = weapons.Slot(slot);
  if (!s) return false;
  // CanFireAtRate paces the next shot by this time, and FiringVisibility and FiringAudibility
  // measure from it.
  weapons.lastShotTime = now;
  Magazine* magazine = s->magazine.GetRef();
  const WeaponModeType* mode = s->weaponMode.GetRef();
  FireEffects(context, slot, magazine, dynamic_cast<EntityAI*>(target), nullptr);
  // Each shot adds one thirtieth, so 30 shots bring the level from 0 to its limit of 1.
  if (context.firingLevel) *context.firingLevel = std::clamp(*context.firingLevel + 1.0f / 30.0f, 0.0f, 1.0f);
  GetNetworkManager()->FireWeapon(this, context.gunner, slot, magazine, target, weapons.lastShot.GetLink());
  if (!magazine || !mode) return true;
  if (magazine->burstLeft <= 0) {
    // A new burst cannot be longer than the rounds allow. With a burst of 3, a multiplier of 2 and
    // 4 rounds left, 4 / 2 = 2 shots are set.
    const int bursts = mode->multiplier > 0 ? magazine->GetAmmo() / mode->multiplier : mode->burst;
    magazine->burstLeft = std::min(mode->burst, bursts);
  }
  // Within a burst and in automatic fire the mode's plain reload time applies. Because burstLeft
  // is lowered only further down, a value of 1 here means that this shot is the last of its burst,
  // and it gets the skill-based wait.
  if (mode->autoFire || (magazine->burstLeft != 1 && mode->burst != 0)) {
    magazine->reloadDuration = 1.0f;
  } else {
    // The reload skill is the turret's own unit's, else the commanding unit's.
    const AIBrain* operatorUnit = context.turret ? PositionGunnerBrain(context) : nullptr;
    const float inverse = operatorUnit ? SkillInverseOf(operatorUnit, 7) : GetCommanderSkillInverse(7);
    // A random value of 0.5 and an inverse of 2 give 1.0 * 2, so the wait is twice the mode's
    // reload time.
    magazine->reloadDuration = (0.9f + 0.2f * WeaponsRandom().RandomValue()) * inverse;
  }
  magazine->burstLeft--;
  // Starts the countdown in SimulateWeaponActivity and makes IsSlotReady answer false until it has
  // run out.
  magazine->reload = 1.0f;
  const int taken = WeaponsState::ConsumeAmmo(mode, magazine);
  // When the position belongs to another machine, that machine is asked to take away the same
  // number of rounds.
  if (!IsPositionLocal(context)) GetNetworkManager()->AskForAmmo(this, context.turret, slot, taken);
  // Emptied: the next magazine goes in by the entity's automatic reload, which is on (nothing
  // switches it off), so an AI gunner or soldier reloads a muzzle that does not reload by itself;
  // the player's own unit reloads by hand.
  if (magazine->GetAmmo() == 0) {
    // An empty magazine has no next round to wait for, so its timer is cleared before the reload
    // is tried.
    magazine->reload = 0.0f;
    TryReload(weapons, slot, true, false);
  }
  return true;
}

float EntityAIFull::FiringVisibility() const {
  const WeaponsState& weapons = GetWeapons();
  // A default Time stands for a weapon that has not fired yet, and a shot time later than now
  // counts as no shot.
  if (IsDead() || weapons.lastShotTime == Time() || now < weapons.lastShotTime) return 0.0f;
  // There is no fading: the full value holds until LastShotVisibleTime has passed and then drops
  // to 0.
  return now.DiffClamped(weapons.lastShotTime) < LastShotVisibleTime() ? LastShotVisibility() : 0.0f;
}

float EntityAIFull::FiringAudibility() const {
  const WeaponsState& weapons = GetWeapons();
  if (IsDead() || weapons.lastShotTime == Time() || now < weapons.lastShotTime) return 0.0f;
  return now.DiffClamped(weapons.lastShotTime) < LastShotVisibleTime() ? LastShotAudibility() : 0.0f;
}

// The louder of the two counts and they are not added, so firing cannot make an already louder
// entity any louder.
float EntityAIFull::GetAudibility() const { return std::max(EntityAI::GetAudibility(), FiringAudibility()); }

float EntityAIFull::GetEffectiveVisibility() const {
  // The entity's own visibility, never a subclass's: a soldier scales this by his body.
  return std::max(EntityAI::GetVisibility(), FiringVisibility());
}

float EntityAIFull::GetCursorSize() const {
  const MagazineSlot* slot = GetWeapons().CurrentSlot();
  return slot && slot->muzzle ? slot->muzzle->GetCursorSize() : 1.0f;
}

const WeaponCursor* EntityAIFull::GetCursor() const {
  const MagazineSlot* slot = GetWeapons().CurrentSlot();
  // The pointer refers to the muzzle type's own cursor, so the caller must not delete it. Null
  // means that no weapon with a muzzle is selected.
  return slot && slot->muzzle ? &slot->muzzle->GetCursor() : nullptr;
}

const WeaponCursor* EntityAIFull::GetCursorAim() const {
  const WeaponsState& weapons = GetWeapons();
  const MagazineSlot* slot = weapons.CurrentSlot();
  // The muzzle chooses the aiming cursor by the laser designator's switch, so the result can
  // change without a change of weapon.
  return slot && slot->muzzle ? &slot->muzzle->GetAimCursor(weapons.laserTargetOn) : nullptr;
}
