// The surface effects of the aircraft: the downwash of the rotor or the vectored jet raising
// dust or spray under it, the wheels' dust on the runway and the damaged engine's smoke.

#include <algorithm>
#include <cmath>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_entry.hpp"
#include "entity/entity_services.hpp"
#include "sim/effects/effect_sets.hpp"
#include "sim/vehicles/air/plane_or_heli.hpp"
#include "terrain/landscape.hpp"

namespace {

// The variable sets: the wheels' dust (density, dust colour, position, speed), the damage smoke
// (damage, speed, position) and the downwash (speed, density, position).
constexpr int kAircraftWheelDustSet = 2;
constexpr int kAircraftDamageSet = 4;
constexpr int kAircraftDownwashSet = 5;

}  // namespace

// Defaulted here rather than in the header, which only forward-declares DynamicEffects: destroying
// the unique_ptr members needs the complete type.
PlaneOrHeli::~PlaneOrHeli() = default;

// Strength falls linearly from `power` at the surface to 0 at 30 m, and forward speed thins only
// the density. At 15 m, power 1 and speed 10, strength is 0.5, density 0.5 - 0.18 = 0.32 and
// effect speed 16.
bool PlaneOrHeli::DownwashValues(float height, float power, float forwardSpeed, float out[5]) {
  const float h = std::clamp(height, 0.0f, 30.0f);
  const float strength = (30.0f - h) * power * 0.033333335f;
  const float density = strength - 0.018f * std::fabs(forwardSpeed);
  // Written as a negated test so that a NaN density is refused too; `out` is left unwritten then.
  if (!(density > 0.01f)) return false;
  out[0] = strength * 20.0f + 6.0f;
  out[1] = density;
  out[2] = out[3] = out[4] = 0.0f;
  return true;
}

float PlaneOrHeli::WheelDustValues(float dust, float contactStrength, float brake, float forwardSpeed, float mass,
                                   float& density) {
  // The floor leaves a trace of dust on a surface whose dust value is 0, as long as there is
  // contact.
  const float d = std::max(dust, 0.001f) * contactStrength;
  density = std::clamp(8.0f * d, 0.0f, 1.0f);
  // Full brake gives five times the unbraked amount (10 against 2). The result has no upper bound
  // here; UpdateWheelDust clamps it.
  return (brake * 8.0f + 2.0f) * d * std::fabs(forwardSpeed) * 0.1f * mass * 0.000025f;
}

// The Update methods below don't test this themselves, so it is up to their caller.
bool PlaneOrHeli::EffectsInView() const { return GEntityServices().IsWithinCameraView(Position()); }

void PlaneOrHeli::RunAircraftEffect(std::unique_ptr<DynamicEffects>& set, const RStringCT& name, int variableSet,
                                    float deltaT, int precision, const float* values, int count) {
  // The name counts only on the first run: a different one passed later changes nothing. An empty
  // name still makes the set, with a null config entry.
  if (!set) {
    set = std::make_unique<DynamicEffects>();
    set->Init(name.GetLength() > 0 ? MainConfig().FindEntry(name.CStr()) : ParamEntryPtr(), this, variableSet);
  }
  set->Simulate(deltaT, precision, values, count, true);
}

void PlaneOrHeli::UpdateDownwash(float deltaT, int precision, float power, float forwardSpeed, const RStringCT& dust,
                                 const RStringCT& water) {
  const Vector3& p = Position();
  float ground = TheLandscape ? TheLandscape->SurfaceY(p.x, p.z) : 0.0f;
  const float sea = TheLandscape ? TheLandscape->SeaLevel() : -1e10f;
  // Over water the height is measured from the sea, not the bed. Without a landscape the ground is
  // 0 and the sea far below, so the dust branch is taken.
  const bool overSea = sea > ground;
  if (overSea) ground = sea;
  float values[5];
  // A set that already exists is not simulated on such a step; it is kept for the next one.
  if (!DownwashValues(p.y - ground, power, forwardSpeed, values)) return;
  if (overSea) {
    RunAircraftEffect(waterWash_, water, kAircraftDownwashSet, deltaT, precision, values, 5);
  } else {
    RunAircraftEffect(dustWash_, dust, kAircraftDownwashSet, deltaT, precision, values, 5);
  }
}

void PlaneOrHeli::UpdateDamageSmoke(float deltaT, int precision, float engine, const RStringCT& name) {
  const float damage = std::min(GetTotalDamage(), 1.0f);
  if (damage < 0.4f) return;
  const float values[5] = {damage, engine, 0.0f, 0.0f, 0.0f};
  RunAircraftEffect(damageSmoke_, name, kAircraftDamageSet, deltaT, precision, values, 5);
}

void PlaneOrHeli::UpdateWheelDust(float deltaT, int precision, float amount, float density, const Vector3& left,
                                  const Vector3& right, const RStringCT& leftName, const RStringCT& rightName) {
  const Vector3 velocity = Speed() * 0.66f;
  const Vector3* points[2] = {&left, &right};
  const RStringCT* names[2] = {&leftName, &rightName};
  // Side 0 is left and 1 right, the same indexing as the WheelDust accessor.
  for (int side = 0; side < 2; side++) {
    const Vector3& at = *points[side];
    const float values[8] = {std::clamp(amount, 0.0f, 1.0f), density, at.x, at.y, at.z,
                             velocity.x, velocity.y, velocity.z};
    RunAircraftEffect(wheelDust_[side], *names[side], kAircraftWheelDustSet, deltaT, precision, values, 8);
  }
}
