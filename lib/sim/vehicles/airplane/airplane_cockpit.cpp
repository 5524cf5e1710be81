// The aeroplane's servo sound, the head-up display's condition bits, the engine's wash, the
// gun's smoke and the crew's shaking.

#include <algorithm>
#include <cmath>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

// Turns the aeroplane's simulated state into what the crew hears, sees and feels. Sound first
// starts, refreshes or stops the servo sound, then passes on to PlaneOrHeli for the rest.
// UpdateServoSound and UnloadSounds share the servoSound handle, where null means that nothing is
// playing. The remaining methods are const: they read the visual state, the thrust and the
// gunner's weapons, and hand results back by return value or reference.
void Airplane::Sound(bool isCameraObject, float deltaT) {
  UpdateServoSound(isCameraObject && CameraOutsideValue() < 0.5f);
  PlaneOrHeli::Sound(isCameraObject, deltaT);
}

void Airplane::UnloadSounds() {
  if (servoSound) servoSound->Stop();
  servoSound = nullptr;
  PlaneOrHeli::UnloadSounds();
}

void Airplane::UpdateServoSound(bool inside) {
  const EntityAIType* type = GetAIType();
  const SoundPars* servo = type ? &type->_sounds[8] : nullptr;
  // Written as a negated comparison so that a NaN level also stops the sound.
  if (!(servoLevel > 0.001f) || !servo || servo->name.IsEmpty()) {
    if (servoSound) servoSound->Stop();
    servoSound = nullptr;
    return;
  }
  const float volume = servo->vol * servoLevel;
  const Vector3 position = GetRenderTransform().Position();
  if (!servoSound) {
    servoSound = GetSoundScene().OpenAndPlay(servo->name.CStr(), position, Speed(), volume, servo->freq, servo->distance);
  }
  // A failed open leaves the handle null, so the next call tries again.
  if (!servoSound) return;
  servoSound->SetPositional(!inside);
  servoSound->SetVolume(volume);
  servoSound->SetPosition(position, Speed());
}

int Airplane::CockpitFlags() const {
  if (!IsEngineOn()) return 0;
  int flags = 1;
  if (pilotGear) flags |= 1 << 1;
  TurretContext context;
  if (GetPrimaryGunnerTurret(context) && context.weapons) {
    const MagazineSlot* slot = context.weapons->CurrentSlot();
    const AmmoType* ammo = context.weapons->GetSlotAmmo(context.weapons->currentWeapon);
    // An empty magazine sets no weapon bit. Engine on, gear down, a loaded bullet weapon and flaps
    // 1 give 1 + 2 + 4 + 256 = 263.
    if (slot && slot->magazine && slot->magazine->GetAmmo() > 0 && ammo) {
      if (ammo->simulation == AmmoShotBullet) {
        flags |= 1 << 2;
      } else {
        flags |= 1 << 3;
        if (ammo->simulation == AmmoShotMissile) {
          // The first match wins: a missile slower than 150 gets bit 7 even if it has irLock. One
          // that matches no branch keeps bit 3 alone.
          if (ammo->maxSpeed < 150.0f) {
            flags |= 1 << 7;
          } else if (ammo->maxControlRange <= 10.0f) {
            flags |= 1 << 6;
          } else if (ammo->irLock && ammo->airLock) {
            flags |= 1 << 4;
          } else if (ammo->irLock) {
            flags |= 1 << 5;
          }
        }
      }
    }
  }
  if (pilotFlaps >= 1) flags |= 1 << 8;
  return flags;
}

Vector3 Airplane::GetLocalWind(const Vector3& point, const Vector3& wind) const {
  const AirplaneVisualState* state = PlaneState();
  if (!state || !IsEngineOn()) return wind;
  const Vector3 q = state->PositionWorldToModel(point);
  const float dist2 = q.SquareSize();
  // 40 m squared; the factor 1 - 0.025 * dist below reaches zero there and would turn negative
  // beyond.
  if (dist2 > 1600.0f) return wind;
  // The jet blows backwards, turned down with the thrust vector (straight down at 1).
  const float t = std::max(state->thrustVector, 0.0f) * 1.5707964f;
  const float a = q.DotProduct(Vector3(0.0f, std::sin(t), std::cos(t)));
  // Only points downstream pass, which also keeps dist above zero for the division.
  if (a > -0.01f) return wind;
  const float dist = std::sqrt(dist2);
  const float x = std::clamp(a * 0.05f, -1.0f, 1.0f);
  // Ten metres straight behind, with rpm 1, thrust 0.5 and no vectoring: a = -10, x = -0.5, so s =
  // 40 * 0.5 * 0.75 = 15. At 20 m along the jet x reaches -1 and the wash ends.
  const float s = 40.0f * state->rpm * state->rpm * (1.0f - std::fabs(x)) * (1.0f - 0.025f * dist) *
                  std::clamp(2.0f * thrust, 0.2f, 1.5f) * std::clamp(-0.5f * a, 0.0f, 1.0f);
  return wind + state->Orientation() * (q * (1.0f / dist)) * s;
}

void Airplane::EngineSoundFactors(float& pitch, float& volume) const {
  const AirplaneVisualState* state = PlaneState();
  pitch = (state ? state->rpm : 0.0f) * (thrust + 0.5f) * soundVariation;
  volume = thrust + 0.5f;
}

void Airplane::GetVibrations(float (&record)[4]) const {
  PlaneOrHeli::GetVibrations(record);
  record[0] = 7.0f;
  record[1] = 0.25f * GetStallFactor();
  record[2] = 0.6f;
  record[3] = 0.6f;
}

void Airplane::MuzzleEffectsMotion(const TurretContext& context, Vector3& position, Vector3& speed,
                                   float& density) const {
  const AirplaneType* type = PlaneType();
  // With a turret the caller's position stands.
  if (!context.turret && type) position = GetRenderTransform().TransformPoint(type->gunPos);
  speed = RenderVisualState().Orientation().Direction() * 5.0f + Speed() * 0.7f;
  density = 0.35f;
}
