// The motorcycle's weapons: a turret's weapon fires as any vehicle weapon (bullets only), aimed
// with the lead of the flight; the bike's own weapon slots (where it carries its horn) play the
// slot's sound once at the bike, and a new request is ignored while that sound still plays.

#include <algorithm>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "sim/armed/sound_lists.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_helpers.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

// Fires the motorcycle's weapons and works out where to aim them. FireWeapon hands turret weapons
// to TankOrCar and treats the bike's own slots as a horn, whose wave it keeps in hornSound so that
// a later request can tell whether it still sounds. GetAimPoint corrects the base class's aim
// point with the drop and lead from LeadAt. LaunchAmmo starts the bullet at the turret's gun point
// and refuses other kinds of ammunition.
bool Motorcycle::FireWeapon(TurretContext& context, int slot, Entity* target) {
  if (SessionLinkLost()) return false;
  if (!context.weapons || slot < 0 || slot >= context.weapons->SlotCount()) return false;
  if (context.turret) return TankOrCar::FireWeapon(context, slot, target);
  if (!IsAbleToFireTurret(context)) return false;
  // The horn: the last one still sounds (an ended wave may live on in the scene's records).
  if (const AbstractWave* last = HornWave(); last && !last->IsTerminated()) return false;
  // Dropped before the lookups, so a slot without a sound leaves no old wave behind.
  hornSound.Free();
  const MagazineSlot* s = context.weapons->Slot(slot);
  const WeaponModeType* mode = s ? s->weaponMode.GetRef() : nullptr;
  // A slot without a sound still counts as fired.
  if (!mode || mode->soundBegin.Size() == 0) return true;
  const SoundPars& sound = SelectSound(mode->soundBegin, GRandGen.RandomValue());
  if (sound.name.IsEmpty()) return true;
  const EntityVisualState& state = CurrentState();
  SoundScene& scene = GetSoundScene();
  Ref<AbstractWave> wave =
      scene.OpenAndPlayOnce(sound.name.CStr(), state.Position(), state.Speed(), sound.vol, sound.freq, sound.distance);
  // If no wave could be opened, hornSound stays empty and the next request may try again.
  if (wave) {
    scene.DelayByDistance(*wave);
    scene.AddSound(wave.GetRef());
    hornSound = wave.GetRef();
  }
  return true;
}

// The cast is unchecked, so hornSound must hold nothing but an AbstractWave.
AbstractWave* Motorcycle::HornWave() const { return static_cast<AbstractWave*>(hornSound.GetTarget()); }

// The flight time is stretched by a fifth, and the rise is the fall under gravity in that time.
// For 500 m at 1000 m/s, flightTime is 0.6 s, rise about 1.77 m and leadTime 0.7 s. At 100 m
// leadTime stays at its minimum of 0.25 s. Without a positive speed the lead keeps its defaults.
Motorcycle::AimLead Motorcycle::LeadAt(float distance, float initSpeed) {
  AimLead lead;
  if (!(initSpeed > 0.0f)) return lead;
  lead.flightTime = distance * 1.2f / initSpeed;
  lead.rise = 4.9033f * lead.flightTime * lead.flightTime;
  lead.leadTime = std::max(lead.flightTime + 0.1f, 0.25f);
  return lead;
}

bool Motorcycle::GetAimPoint(const TurretContext& context, int slot, const EntityAI& target, bool exact,
                             AimSolution& out) const {
  if (!EntityAIFull::GetAimPoint(context, slot, target, exact, out)) return false;
  const MagazineSlot* s = context.weapons ? context.weapons->Slot(slot) : nullptr;
  const MagazineType* magazine = s && s->magazine ? s->magazine->GetType() : nullptr;
  // Without a magazine there is no muzzle speed, so the base class's point stands.
  if (!magazine) return true;
  // The distance is taken before the point is raised and shifted.
  const AimLead lead = LeadAt((out.point - Position()).Size(), magazine->initSpeed);
  out.point.y += lead.rise;
  Vector3 relative = out.velocity - Speed();
  const float limit = std::max(magazine->maxLeadSpeed, 0.0f);
  // Shortens the lead velocity to maxLeadSpeed and keeps its direction. A limit of 0 removes the
  // lead, and the rise remains.
  if (relative.SquareSize() > limit * limit) relative = relative * (limit / relative.Size());
  out.point += relative * lead.leadTime;
  return true;
}

bool Motorcycle::LaunchAmmo(TurretContext& context, int slot, EntityAI* target, bool announce, bool replay) {
  const AmmoType* ammo = context.weapons ? context.weapons->GetSlotAmmo(slot) : nullptr;
  // A slot without ammunition fails silently, while an unsupported kind below is logged.
  if (!ammo || ammo->simulation == AmmoNone) return false;
  if (ammo->simulation != AmmoShotBullet && ammo->simulation != AmmoShotSpread) {
    LogMessage("%s", "Unknown ammo used.");
    return false;
  }
  // Without a turret type the bullet starts at the origin of the frame.
  const Vector3 local = context.turretType ? context.turretType->gunPos : Vector3(0.0f, 0.0f, 0.0f);
  const Vector3 point = TurretFrame(*GetVisualState(), context).TransformPoint(local);
  return FireBullet(context, slot, point, GetWeaponDirection(context, slot), target, announce, replay);
}
