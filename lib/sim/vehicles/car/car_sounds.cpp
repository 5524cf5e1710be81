// The car's sounds: the gear change, the horn of its own weapon slots, the launcher's raise and
// fire, and the crash its contact phase reports.

#include <algorithm>
#include <cmath>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "audio/sound_system.hpp"
#include "core/math/random_generator.hpp"
#include "net/network_manager.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/sound_lists.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/vehicles/vehicle_helpers.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

// A null wave and a terminated one both count as not playing.
bool Playing(const Ref<AbstractWave>& wave) { return wave && !wave->IsTerminated(); }

// Keeps a playing wave with the car: at its place and speed, damped as the world damps the
// car's sounds, positional unless heard from inside.
void Follow(const Car& car, AbstractWave& wave, const Vector3& position, const Vector3& speed, bool inside) {
  // Heard from inside, both factors stay 1, since the view service is asked only for an outside
  // listener.
  float obstruction = 1.0f, occlusion = 1.0f;
  if (!inside) GArmedViewServices().SoundObstruction(&car, false, obstruction, occlusion);
  wave.SetObstruction(obstruction, occlusion);
  wave.SetPosition(position, speed);
  wave.SetPositional(!inside);
}

}  // namespace

// Each call refreshes the waves the car holds: gearSoundWave is opened here from the gearChanged
// flag, hornWave comes from PlayWeaponSound, and launcherWave follows scudState. A terminated wave
// is let go before its volume or place is touched.
void Car::Sound(bool isCameraObject, float deltaT) {
  const bool inside = isCameraObject && IsListenerInside();
  const auto* type = DynCast<const CarType>(GetEntityType());
  const EntityVisualState& state = CurrentState();
  const Vector3 position = state.Position();
  const Vector3 speed = state.Speed();
  // 1-2. The gear change, once the last one has ended.
  if (gearChanged && !GearSoundPlaying()) {
    // Cleared before the sound is looked up, so a change out of earshot is dropped and does not
    // play late when the listener comes near.
    gearChanged = false;
    const SoundPars* gear = type ? &type->gearSound : nullptr;
    // Squared lengths spare the root: with a distance of 100, a listener 120 away gives 14400
    // against 10000, so the sound opens only if heard from inside.
    const bool audible = gear && (GetSoundSystem()->ListenerPosition() - position).SquareSize() <
                                     gear->distance * gear->distance;
    if (gear && !gear->name.IsEmpty() && (inside || audible)) {
      gearSoundWave = GetSoundScene().OpenAndPlayOnce(gear->name.CStr(), position, speed, 1.0f, 1.0f, gear->distance);
    }
  }
  if (gearSoundWave && gearSoundWave->IsTerminated()) gearSoundWave = nullptr;
  if (gearSoundWave && type) {
    gearSoundWave->SetVolume(type->gearSound.vol);
    Follow(*this, *gearSoundWave, position, speed, inside);
  }
  // 3. The horn.
  if (hornWave && hornWave->IsTerminated()) hornWave = nullptr;
  if (hornWave) Follow(*this, *hornWave, position, speed, inside);
  // 4. The launcher: rising, or firing; any other state lets its sound go.
  const auto* car = DynCast<const CarVisualState>(&state);
  // Without a CarVisualState the value 0 selects no launcher sound, and a wave still held is
  // stopped.
  const float s = car ? car->scudState : 0.0f;
  // The ranges are half open: 1.5 picks the elevate sound, 2.5 none, 3.0 the firing sound and 4.0
  // none again.
  const SoundPars* launcher = !type ? nullptr
                              : s >= 1.0f && s < 2.0f ? &type->scudSoundElevate
                              : s >= 3.0f && s < 4.0f ? &type->scudSound
                                                       : nullptr;
  if (!launcher) {
    if (launcherWave) launcherWave->Stop();
    launcherWave = nullptr;
  } else {
    // The point takes the whole transform but the speed only the rotation, because a velocity must
    // not pick up the car's position.
    const Vector3 nozzle = state.Transform().TransformPoint(scudPos);
    const Vector3 nozzleSpeed = state.Orientation() * scudSpeed;
    // Letting an ended wave go here allows the next test to open a new one, so the sound repeats
    // while scudState stays in its range.
    if (launcherWave && launcherWave->IsTerminated()) launcherWave = nullptr;
    if (!launcherWave && !launcher->name.IsEmpty()) {
      launcherWave = GetSoundScene().OpenAndPlayOnce(launcher->name.CStr(), nozzle, nozzleSpeed, launcher->vol,
                                                     launcher->freq, launcher->distance);
    }
    if (launcherWave) {
      launcherWave->SetVolume(launcher->vol);
      launcherWave->SetFrequency(launcher->freq);
      launcherWave->SetPosition(nozzle, nozzleSpeed);
    }
  }
  // 5. The crewed vehicle's sounds.
  TankOrCar::Sound(isCameraObject, deltaT);
}

void Car::UnloadSounds() {
  TankOrCar::UnloadSounds();
  if (launcherWave) launcherWave->Stop();
  launcherWave = nullptr;
}

// A turret's weapons go to the base class. For the car's own slots, firing means sounding the
// horn, and the target plays no part.
bool Car::FireWeapon(TurretContext& context, int slot, Entity* target) {
  if (context.turret) return TankOrCar::FireWeapon(context, slot, target);
  if (SessionLinkLost() || !context.weapons || slot < 0 || slot >= context.weapons->SlotCount()) return false;
  if (!IsAbleToFireTurret(context)) return false;
  return PlayWeaponSound(*context.weapons, slot);
}

// Returns false only while the previous horn still plays, so sounds never overlap. A slot with no
// mode, no sound or a wave that fails to open still counts as fired and gives true.
bool Car::PlayWeaponSound(WeaponsState& weapons, int slot) {
  if (Playing(hornWave)) return false;
  hornWave = nullptr;
  const MagazineSlot* s = weapons.Slot(slot);
  const WeaponModeType* mode = s ? s->weaponMode.GetRef() : nullptr;
  if (!mode || mode->soundBegin.Size() == 0) return true;
  const SoundPars& sound = SelectSound(mode->soundBegin, GRandGen.RandomValue());
  if (sound.name.IsEmpty()) return true;
  const EntityVisualState& state = CurrentState();
  SoundScene& scene = GetSoundScene();
  Ref<AbstractWave> wave =
      scene.OpenAndPlayOnce(sound.name.CStr(), state.Position(), state.Speed(), sound.vol, sound.freq, sound.distance);
  if (!wave) return true;
  scene.DelayByDistance(*wave);
  scene.AddSound(wave.GetRef());
  // Kept so that Sound() moves the wave with the car and the next call here finds it playing.
  hornWave = wave;
  GetNetworkManager()->PlaySound(this, sound.name, state.Position(), sound.vol, sound.freq, sound.distance,
                                 wave.GetRef());
  return true;
}

// The strongest input sets kind and volume: 1 for scrape, 2 for water, 3 for impulse. Water wins a
// tie with the stronger of the other two, and impulse wins a tie with scrape. Scrape 3, impulse 8
// and water 2 give kind 3 at volume 0.8.
Car::Crash Car::CrashOf(float scrape, float impulse, float water, bool objects, int trees, int buildings,
                        int engines) {
  const float a = std::fabs(scrape), b = impulse, c = std::fabs(water);
  Crash crash;
  float volume = 0.0f;
  if (a > b) {
    crash.kind = a > c ? 1 : 2;
    volume = a > c ? a : c;
  } else {
    crash.kind = b > c ? 3 : 2;
    volume = b > c ? b : c;
  }
  // An impulse against objects is split by what was hit: 3 trees, 1 building and 2 engines give
  // kind 4, while 2 trees, 1 building and 2 engines give 6. With all three counts at zero there is
  // no crash.
  if (crash.kind == 3 && objects) {
    if (trees == 0 && buildings == 0 && engines == 0) crash.kind = 0;
    else if (trees > buildings) crash.kind = trees <= engines ? 6 : 4;
    else crash.kind = buildings <= engines ? 6 : 5;
  }
  crash.volume = std::clamp(volume * 0.1f, 0.0f, 1.0f);
  // A strongest input under 0.1 scales to less than 0.01 and is reported as no crash.
  if (crash.kind == 0 || crash.volume < 0.01f) crash = Crash();
  return crash;
}

// Volume runs from 0.5 at zero thrust to 1 at full thrust either way. Without a visual state rpm
// counts as 0, and so does the frequency.
void Car::EngineSoundParams(float& frequency, float& volume) const {
  const auto* state = DynCast<const TankOrCarVisualState>(&CurrentState());
  frequency = (SoundRandomizer() * 0.05f + 0.95f) * (state ? state->rpm : 0.0f) * 1.2f;
  volume = (std::fabs(thrust) + 1.0f) * 0.5f;
}

void Car::MovementSoundParams(float& frequency, float& volume) const {
  const auto* type = DynCast<const EntityAIType>(GetEntityType());
  const float top = type ? type->maxSpeed * 0.2777778f : 0.0f;
  frequency = 1.0f;
  // The volume grows with the square of speed: a maxSpeed of 90 gives top 25, so a speed of 12.5
  // yields 0.25. The test on top prevents a division by zero.
  volume = top > 0.0f ? Speed().SquareSize() / (top * top) : 0.0f;
}

void Car::GetVibrations(float (&record)[4]) const {
  TankOrCar::GetVibrations(record);
  const auto* type = DynCast<const EntityAIType>(GetEntityType());
  const float top = type ? type->maxSpeed * 0.2777778f : 0.0f;
  const float vz = std::fabs(CurrentState().ModelSpeed().z);
  // With top 25, a forward or backward speed of 10 gives 10 * 1.5 / 25 + 0.3 = 0.9. Without a
  // usable top speed the entry is 1.
  record[2] = top > 0.0f ? std::clamp(vz * 1.5f / top + 0.3f, 0.0f, 1.0f) : 1.0f;
  record[3] = 0.3f;
}
