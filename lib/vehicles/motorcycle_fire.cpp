// The motorcycle's fire request: a turret's weapon fires as any vehicle weapon; the bike's own
// weapon slots (where it carries its horn) play the slot's sound once at the bike, and a new
// request is ignored while that sound still plays.

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "armed/sound_lists.hpp"
#include "armed/weapon_types.hpp"
#include "core/math/random_generator.hpp"
#include "vehicles/vehicle_helpers.hpp"
#include "vehicles/vehicle_kinds.hpp"

bool Motorcycle::FireWeapon(TurretContext& context, int slot, Entity* target) {
  if (SessionLinkLost()) return false;
  if (!context.weapons || slot < 0 || slot >= context.weapons->SlotCount()) return false;
  if (context.turret) return TankOrCar::FireWeapon(context, slot, target);
  if (!IsAbleToFireTurret(context)) return false;
  // The horn: the last one still sounds.
  if (hornSound && !hornSound->IsTerminated()) return false;
  hornSound = nullptr;
  const MagazineSlot* s = context.weapons->Slot(slot);
  const WeaponModeType* mode = s ? s->weaponMode.GetRef() : nullptr;
  if (!mode || mode->soundBegin.Size() == 0) return true;
  const SoundPars& sound = SelectSound(mode->soundBegin, GRandGen.RandomValue());
  if (sound.name.IsEmpty()) return true;
  const EntityVisualState& state = CurrentState();
  SoundScene& scene = GetSoundScene();
  Ref<AbstractWave> wave =
      scene.OpenAndPlayOnce(sound.name.CStr(), state.Position(), state.Speed(), sound.vol, sound.freq, sound.distance);
  if (wave) {
    scene.DelayByDistance(*wave);
    scene.AddSound(wave.GetRef());
    hornSound = wave;
  }
  return true;
}
