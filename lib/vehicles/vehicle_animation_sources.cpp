// The animation sources of airplanes, cars, tanks and motorcycles: values read from their visual states.

#include <algorithm>
#include <cmath>
#include <iterator>

#include "config/tree/param_entry.hpp"
#include "entity/animation/animation_source.hpp"
#include "soldier/person.hpp"
#include "vehicles/vehicle_kinds.hpp"

namespace {

// Gives null for the state of any other kind of vehicle, and the sources below then return 0.
const AirplaneVisualState* AirplaneState(const EntityVisualState& s) { return DynCast<const AirplaneVisualState>(&s); }

float GearPhase(const Entity& entity, const EntityVisualState& s) {
  const auto* type = DynCast<const AirplaneType>(entity.GetEntityType());
  const AirplaneVisualState* state = AirplaneState(s);
  // The whole condition guards the value, so fixed gear reads 0 whatever gearsUp holds.
  return type && type->retractableGear && state ? state->gearsUp : 0.0f;
}

// The angle as a fraction of a turn.
float RotorPhase(const Entity&, const EntityVisualState& s) {
  const AirplaneVisualState* state = AirplaneState(s);
  // A position of 7.854 rad is 1.25 turns and gives 0.25. fmod keeps the sign, so a rotor at a
  // negative angle gives a negative fraction.
  return state ? std::fmod(state->rotorPosition, 6.2831855f) * 0.15915494f : 0.0f;
}

float AileronTopPhase(const Entity&, const EntityVisualState& s) {
  const AirplaneVisualState* state = AirplaneState(s);
  if (!state) return 0.0f;
  // The brake moves the top and bottom surfaces apart, the aileron moves them together. Full brake
  // with no aileron gives 1.5, limited to 1.4, here and -1.4 below; full aileron alone gives 0.5
  // for both.
  return std::fmin(1.5f * state->brake + 0.5f * state->aileron, 1.4f);
}

float AileronBottomPhase(const Entity&, const EntityVisualState& s) {
  const AirplaneVisualState* state = AirplaneState(s);
  if (!state) return 0.0f;
  // Only the lower end is limited, mirroring the upper limit of the top surface.
  return std::fmax(0.5f * state->aileron - 1.5f * state->brake, -1.4f);
}

// Three degrees less the vertical share of the velocity.
float AngleOfAttackPhase(const Entity&, const EntityVisualState& s) {
  const Vector3& v = s.ModelSpeed();
  const float size2 = v.SquareSize();
  // Below about a millimetre per second the direction is meaningless and the division could be by
  // zero.
  if (size2 <= 1e-6f) return 0.0f;
  // The angle is in radians and grows when the aircraft sinks in its own frame: v.y = -1 at a
  // speed of 20 gives 0.052 + 0.05 = 0.102.
  return 0.05235988f - v.y / std::sqrt(size2);
}

// The steering fades with speed and is gone above 25 m/s.
float NoseWheelPhase(const Entity&, const EntityVisualState& s) {
  const AirplaneVisualState* state = AirplaneState(s);
  const float speed = std::fabs(s.ModelSpeed().z);
  if (!state || speed > 25.0f) return 0.0f;
  // At 10 m/s 0.6 of the rudder is left, and at 25 m/s the factor reaches 0, so the cut-off causes
  // no jump. The absolute speed makes reversing behave the same.
  return state->rudder * (1.0f - 0.04f * speed);
}

constexpr VehicleSourceEntry kAirplaneSources[] = {
    {"gear", GearPhase},           {"rotor", RotorPhase},        {"aileronT", AileronTopPhase},
    {"aileronB", AileronBottomPhase}, {"aoa", AngleOfAttackPhase}, {"noseWheelTurn", NoseWheelPhase},
};

float PedalsPhase(const Entity& entity, const EntityVisualState& s) {
  const auto* vehicle = DynCast<const Transport>(&entity);
  // A seated driver's own pedalling comes first, which keeps the pedals in step with him. The
  // wheel phase serves when there is no driver or the driver is not a Person.
  if (const auto* driver = vehicle ? DynCast<const Person>(vehicle->GetDriver()) : nullptr) return driver->GetPedalling();
  const auto* state = DynCast<const MotorcycleVisualState>(&s);
  return state ? state->wheelPhase : 0.0f;
}

constexpr VehicleSourceEntry kMotorcycleSources[] = {{"pedals", PedalsPhase}};

// A phase in turns wrapped into [0, 1).
float OneTurn(float turns) { return turns - std::floor(turns); }

// Flooring wraps backward rolling too: 3.25 turns gives 0.25 and -0.25 gives 0.75.
float WheelLeftPhase(const Entity&, const EntityVisualState& s) {
  const auto* state = DynCast<const TankOrCarVisualState>(&s);
  return state ? OneTurn(state->wheelPhaseLeft) : 0.0f;
}

float WheelRightPhase(const Entity&, const EntityVisualState& s) {
  const auto* state = DynCast<const TankOrCarVisualState>(&s);
  return state ? OneTurn(state->wheelPhaseRight) : 0.0f;
}

constexpr VehicleSourceEntry kTankOrCarSources[] = {{"wheelL", WheelLeftPhase}, {"wheelR", WheelRightPhase}};

// Returned as stored, without the wrapping that the left and right wheel sources apply.
float CarWheelPhase(const Entity&, const EntityVisualState& s) {
  const auto* state = DynCast<const CarVisualState>(&s);
  return state ? state->wheelPhase : 0.0f;
}

// The launcher: still below 1, rising from 1 to 2, up from 2 to 3, then firing.
float ScudLaunchPhase(const Entity&, const EntityVisualState& s) {
  const auto* state = DynCast<const CarVisualState>(&s);
  if (!state) return 0.0f;
  // A state of 1.4 gives 0.4, 2.5 gives 1 and 3.5 gives 1.5. The pieces meet at 1, 2 and 3, so the
  // animation does not jump between stages.
  const float v = state->scudState;
  if (v < 1.0f) return 0.0f;
  if (v < 2.0f) return v - 1.0f;
  if (v < 3.0f) return 1.0f;
  return v - 2.0f;
}

constexpr VehicleSourceEntry kCarWheelSource[] = {{"wheel", CarWheelPhase}};
constexpr VehicleSourceEntry kCarLaunchSource[] = {{"scudlaunch", ScudLaunchPhase}};

// True only when the class has a source entry equal to the name, ignoring case. A null entry or
// one that is not a class gives false.
bool NamesSource(const ParamEntryPtr& sourceClass, const char* name) {
  const ParamEntryPtr source = sourceClass && sourceClass->IsClass() ? sourceClass->FindEntry("source") : ParamEntryPtr();
  return source && CompareNoCase(source->GetValue().CStr(), name) == 0;
}

}  // namespace

// The airplane's own names are tried before the shared transport ones, so on a clash the
// airplane's source wins.
AnimationSource* AirplaneType::CreateAnimationSource(const AnimationType* animation, const ParamEntryPtr& sourceClass) {
  if (AnimationSource* own = VehicleSourceByName(sourceClass, kAirplaneSources, std::size(kAirplaneSources))) return own;
  return TransportType::CreateAnimationSource(animation, sourceClass);
}

AnimationSource* TankOrCarType::CreateAnimationSource(const AnimationType* animation, const ParamEntryPtr& sourceClass) {
  if (AnimationSource* own = VehicleSourceByName(sourceClass, kTankOrCarSources, std::size(kTankOrCarSources))) {
    return own;
  }
  return TransportType::CreateAnimationSource(animation, sourceClass);
}

// Falls back to the tank and car sources and through them to the transport ones, so a motorcycle
// also answers to wheelL and wheelR.
AnimationSource* MotorcycleType::CreateAnimationSource(const AnimationType* animation, const ParamEntryPtr& sourceClass) {
  if (AnimationSource* own = VehicleSourceByName(sourceClass, kMotorcycleSources, std::size(kMotorcycleSources))) {
    return own;
  }
  return TankOrCarType::CreateAnimationSource(animation, sourceClass);
}

AnimationSource* CarType::CreateAnimationSource(const AnimationType* animation, const ParamEntryPtr& sourceClass) {
  if (AnimationSource* own = VehicleSourceByName(sourceClass, kCarWheelSource, 1)) return own;
  // Dampers are not in a table because they need more than a function reading the state: the
  // source is made by this type's damper set and must be told which animation it drives.
  if (NamesSource(sourceClass, "damper")) {
    AnimationSourceDamper* damper = dampers.CreateSourceUnnamed("damper");
    damper->animation = animation;
    return damper;
  }
  if (AnimationSource* own = VehicleSourceByName(sourceClass, kCarLaunchSource, 1)) return own;
  return TankOrCarType::CreateAnimationSource(animation, sourceClass);
}

// Engine and steering read-outs.

float Transport::EngineSpeedNow() const {
  // Casting the pointer gives null on a mismatch, where casting the reference would throw.
  const auto* state = dynamic_cast<const EntityVisualState*>(&RenderVisualState());
  return state ? EngineSpeed(*state) : 0.0f;
}

float TankOrCar::EngineSpeed(const EntityVisualState& s) const {
  const auto* state = DynCast<const TankOrCarVisualState>(&s);
  return state ? state->rpm : 0.0f;
}

float Car::DrivingWheel(const EntityVisualState& s) const {
  const auto* state = DynCast<const CarVisualState>(&s);
  // The sum is limited, not the parts: 0.8 of steering plus 0.4 by speed gives 1.
  return state ? std::clamp(state->turn + state->turnBySpeed, -1.0f, 1.0f) : 0.0f;
}

float Motorcycle::EngineSpeed(const EntityVisualState& s) const {
  const auto* state = DynCast<const MotorcycleVisualState>(&s);
  if (!state) return 0.0f;
  const auto* type = DynCast<const MotorcycleType>(GetEntityType());
  // A bicycle has no idle, so it reads 0 without thrust, and negative thrust is cut to 0 as well.
  if (type && type->isBicycle) return std::max(state->thrust, 0.0f);
  // Zero thrust reads 0.5 as idle, and full thrust in either direction reads 1.
  return (std::fabs(state->thrust) + 1.0f) * 0.5f;
}

float Motorcycle::DrivingWheel(const EntityVisualState& s) const {
  const auto* state = DynCast<const MotorcycleVisualState>(&s);
  // The limited sum is scaled by one thirtieth, so the result stays within about 0.033 either way,
  // unlike the car's range of -1 to 1.
  return state ? std::clamp(state->turn + state->turnBySpeed, -1.0f, 1.0f) * 0.033333335f : 0.0f;
}

float ShipWithAI::EngineSpeed(const EntityVisualState& s) const {
  const auto* state = DynCast<const ShipVisualState>(&s);
  // Absolute values keep opposed thrusts from cancelling: 1 and -1 read as 1, although the ship is
  // only turning.
  return state ? (std::fabs(state->thrustL) + std::fabs(state->thrustR)) * 0.5f : 0.0f;
}

float ShipWithAI::DrivingWheel(const EntityVisualState& s) const {
  const auto* state = DynCast<const ShipVisualState>(&s);
  // Steering is the difference in thrust: equal sides give 0, while -1 on the left and 1 on the
  // right give 1.
  return state ? (state->thrustR - state->thrustL) * 0.5f : 0.0f;
}

float AirplaneAuto::EngineSpeed(const EntityVisualState& s) const {
  const AirplaneVisualState* state = AirplaneState(s);
  return state ? state->rpm : 0.0f;
}

float HelicopterAuto::EngineSpeed(const EntityVisualState& s) const {
  const auto* state = DynCast<const HelicopterVisualState>(&s);
  // The main rotor's value lowers the reading by up to a tenth per unit: at rotor speed 1 it is 10
  // with mainRotor at 0 and 9 with it at 1.
  return state ? (1.0f - 0.1f * state->mainRotor) * 10.0f * state->rotorSpeed : 0.0f;
}
