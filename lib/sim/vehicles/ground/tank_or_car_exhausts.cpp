// The continuous effect sets of the ground vehicles: the exhaust smoke, one set per exhaust of
// the type, fed each step with how hard the engine works and how damaged the vehicle is, and the
// dust the two sides raise.

#include <algorithm>
#include <cmath>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_entry.hpp"
#include "entity/entity_services.hpp"
#include "sim/effects/effect_sets.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

// The variable set of the exhaust effects: intensity, damage, position x-z, speed x-z.
constexpr int kExhaustVariableSet = 1;
// The variable set of the dust effects: intensity, density, position x-z, speed x-z.
constexpr int kDustVariableSet = 2;

}  // namespace

TankOrCar::~TankOrCar() = default;
Ship::~Ship() = default;

void TankOrCar::ExhaustValues(float thrust, float wantedThrust, float damage, float mass, bool gearSound,
                              const Vector3& point, const Vector3& vehicleVelocity, const Vector3& worldDirection,
                              float out[8]) {
  const float d = std::clamp(damage, 0.0f, 1.0f);
  const float push = std::clamp(std::fabs(wantedThrust) - std::fabs(thrust), 0.0f, 0.2f);
  float intensity = gearSound ? 1.0f : std::fabs(thrust) * 0.3f + push * 3.0f + 0.1f;
  intensity = (d * 0.2f + intensity) * (d + 1.0f);
  const float speedFactor = std::min(mass * 0.0000625f * 0.3f, 1.0f);
  const Vector3 velocity = vehicleVelocity + worldDirection * (speedFactor * 9.0f);
  out[0] = intensity;
  out[1] = d;
  out[2] = point.x;
  out[3] = point.y;
  out[4] = point.z;
  out[5] = velocity.x;
  out[6] = velocity.y;
  out[7] = velocity.z;
}

void TankOrCar::RunEffectSet(std::unique_ptr<DynamicEffects>& set, const RStringCT& name, int variableSet,
                             float deltaT, int precision, const float* values, int count) {
  if (!set) {
    set = std::make_unique<DynamicEffects>();
    set->Init(name.GetLength() > 0 ? MainConfig().FindEntry(name.CStr()) : ParamEntryPtr(), this, variableSet);
  }
  set->Simulate(deltaT, precision, values, count, true);
}

void TankOrCar::RunDustEffects(int side, float deltaT, int precision, const float values[8]) {
  const auto* type = DynCast<const TankOrCarType>(GetEntityType());
  if (!type) return;
  const int s = side != 0 ? 1 : 0;
  RunEffectSet(dustEffects_[s], s == 0 ? type->leftDustEffect : type->rightDustEffect, kDustVariableSet, deltaT,
               precision, values, 8);
}

bool TankOrCar::GearSoundPlaying() const { return gearSoundWave && !gearSoundWave->IsTerminated(); }

void TankOrCar::StartGearSound() {
  if (gearSoundWave) gearSoundWave->Stop();
  gearSoundWave = nullptr;
  const auto* type = DynCast<const TankOrCarType>(GetEntityType());
  if (!type || type->gearSound.name.IsEmpty()) return;
  const SoundPars& sound = type->gearSound;
  const EntityVisualState& state = CurrentState();
  SoundScene& scene = GetSoundScene();
  gearSoundWave =
      scene.OpenAndPlayOnce(sound.name.CStr(), state.Position(), state.Speed(), sound.vol, sound.freq, sound.distance);
  if (gearSoundWave) scene.DelayByDistance(*gearSoundWave);
}

void TankOrCar::UpdateExhausts(float deltaT, int precision) {
  const auto* type = DynCast<const TankOrCarType>(GetEntityType());
  if (!type || !EngineRunning() || !GEntityServices().IsWithinCameraView(Position())) return;
  // The sets follow the type's exhausts, which its model fills when it loads.
  if (exhaustEffects_.size() != static_cast<size_t>(type->exhausts.Size())) {
    exhaustEffects_.clear();
    for (const TankOrCarType::Exhaust& exhaust : type->exhausts) {
      auto effects = std::make_unique<DynamicEffects>();
      effects->Init(MainConfig().FindEntry(exhaust.effect.CStr()), this, kExhaustVariableSet);
      exhaustEffects_.push_back(std::move(effects));
    }
  }
  const Matrix3& orientation = CurrentState().Orientation();
  for (int i = 0; i < type->exhausts.Size(); i++) {
    const TankOrCarType::Exhaust& exhaust = type->exhausts[i];
    float values[8];
    ExhaustValues(ExhaustThrust(), ExhaustWantedThrust(), GetTotalDamage(), GetMass(), GearSoundPlaying(), exhaust.position,
                  Speed(), orientation * exhaust.direction, values);
    exhaustEffects_[static_cast<size_t>(i)]->Simulate(deltaT, precision, values, 8, true);
  }
}
