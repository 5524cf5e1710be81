// Fire-ability and weapon-state services of AI entities: whether an entity can act and fire,
// the cap on its weapons' ready times and the reload state set by scripts.

#include <algorithm>
#include <cctype>
#include <cstring>

#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"

namespace {

// Whether name starts with prefix, letters compared without case.
bool StartsWithNoCase(const char* name, const char* prefix) {
  for (; *prefix; name++, prefix++) {
    // Reached when the name ends before the prefix does. An empty prefix would match any name,
    // which is why SetWeaponReloadingTime rejects an empty weapon first.
    if (!*name) return false;
    if (std::tolower(static_cast<unsigned char>(*name)) != std::tolower(static_cast<unsigned char>(*prefix))) {
      return false;
    }
  }
  return true;
}

}  // namespace

float EntityAI::GetMaxWeaponRange(const std::vector<Ref<WeaponType>>& weapons) {
  float range = 0.0f;
  for (const Ref<WeaponType>& weapon : weapons) {
    if (!weapon) continue;
    for (const Ref<MuzzleType>& muzzle : weapon->muzzles) {
      // A muzzle that accepts no magazines cannot fire, so its modes do not extend the range. With
      // nothing usable the result is 0.
      if (!muzzle || muzzle->magazines.Size() == 0) continue;
      for (const Ref<WeaponModeType>& mode : muzzle->modes) {
        if (mode) range = std::max(range, mode->maxRange);
      }
    }
  }
  return range;
}

void EntityAI::CapFireDelay(const EntityAI* /*target*/, Time time) {
  TurretContext context;
  if (!GetPrimaryGunnerTurret(context) || !context.weapons) return;
  // Times are lowered, never raised: a weapon ready before the cap keeps its earlier time.
  for (Time& ready : context.weapons->readyTimes) ready = std::min(ready, time);
}

bool EntityAIFull::FindGunnerTurret(const Entity* gunner, TurretContext& context) const {
  if (gunner != this) return false;
  return GetPrimaryGunnerTurret(context);
}

bool EntityAIFull::SetWeaponReloadingTime(Entity* gunner, const char* weapon, float time) {
  // A script may hand over a NaN, which no clamp limits: it counts as no time.
  time = time > 0.0f ? std::min(time, 1.0f) : 0.0f;
  if (!gunner || !weapon || !*weapon) return false;
  const auto* person = dynamic_cast<const EntityAI*>(gunner);
  const AIBrain* brain = person ? person->PersonBrain() : nullptr;
  // The gunner has to be an AI entity with a living brain; otherwise no slot is touched.
  if (!brain || brain->GetLifeState() != AIBrain::kLifeAlive) return false;
  TurretContext context;
  if (!FindGunnerTurret(gunner, context) || !context.weapons) return false;
  bool set = false;
  for (MagazineSlot& slot : context.weapons->magazineSlots) {
    // The match is by prefix, so one text can set several slots: "gun" fits both "Gun_A" and
    // "gun_b".
    if (!slot.weapon || !StartsWithNoCase(slot.weapon->GetName().CStr(), weapon)) continue;
    slot.reloadState = time;
    set = true;
  }
  return set;
}

bool EntityAIFull::IsDriverAlert() const {
  const AIBrain* driver = DriverBrainOf(*this);
  return driver && (driver->IsInDanger() || IsDriverInCombat());
}

bool EntityAIFull::IsDrivingFast(float speed) const {
  if (Speed().Size() < speed) return false;
  return GetDriverRoadState() >= 1;
}

bool EntityAIFull::IsArtilleryTarget() const {
  const EntityAIType* type = GetAIType();
  return type && type->artilleryTarget;
}

void EntityAIFull::RerollFireRandom() { fireTimingRandom_ = WeaponsRandom().RandomValue(); }

void EntityAI::SetMaxHitZoneDamage(float value) {
  if (!IsLocal()) {
    // The damage belongs to the owning machine, so a remote copy sends a request and changes
    // nothing itself.
    GDamageServices().AskForSetMaxHitZoneDamage(*this, value);
    return;
  }
  const AutoArray<float>& hits = HitDamages();
  for (int i = 0; i < hits.Size(); i++) {
    // Caps without raising: with a value of 0.5, zones at 0.9 and 0.4 end at 0.5 and 0.4.
    if (hits[i] > value) SetHit(nullptr, i, value, false);
  }
}
