// The animation sources of airplanes, helicopters, ships, cars, tanks and motorcycles: values
// read from their visual states, each type asking its own names first, then its base's.

#include <algorithm>
#include <cmath>
#include <iterator>

#include "config/tree/param_entry.hpp"
#include "entity/animation/animation_source.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

// Null for the state of another kind of vehicle, which the sources built on it turn into a phase
// of 0.
const AirplaneVisualState* AirplaneState(const EntityVisualState& s) { return DynCast<const AirplaneVisualState>(&s); }

// Fixed gear gives 0 whatever the state holds; only a type with retractable gear shows gearsUp.
float GearPhase(const Entity& entity, const EntityVisualState& s) {
  const auto* type = DynCast<const AirplaneType>(entity.GetEntityType());
  const AirplaneVisualState* state = AirplaneState(s);
  return type && type->retractableGear && state ? state->gearsUp : 0.0f;
}

// The angle as a fraction of a turn.
float RotorPhase(const Entity&, const EntityVisualState& s) {
  // The constants are 2π and 1/(2π). A position of 7.854 rad leaves 1.571 after the fmod and gives
  // 0.25. The fmod keeps the sign, so -1.571 gives -0.25.
  const AirplaneVisualState* state = AirplaneState(s);
  return state ? std::fmod(state->rotorPosition, 6.2831855f) * 0.15915494f : 0.0f;
}

// The brake drives this surface and the bottom one apart, while the aileron moves both the same
// way. Brake 0.4 and aileron 0.5 give 0.6 + 0.25 = 0.85; with both at 1 the sum of 2 is cut to
// 1.4.
float AileronTopPhase(const Entity&, const EntityVisualState& s) {
  const AirplaneVisualState* state = AirplaneState(s);
  if (!state) return 0.0f;
  return std::fmin(1.5f * state->brake + 0.5f * state->aileron, 1.4f);
}

float AileronBottomPhase(const Entity&, const EntityVisualState& s) {
  const AirplaneVisualState* state = AirplaneState(s);
  if (!state) return 0.0f;
  return std::fmax(0.5f * state->aileron - 1.5f * state->brake, -1.4f);
}

// Three degrees less the vertical share of the velocity.
float AngleOfAttackPhase(const Entity&, const EntityVisualState& s) {
  const Vector3& v = s.ModelSpeed();
  const float size2 = v.SquareSize();
  // Near standstill the direction of the velocity means nothing and the division below could be by
  // zero. The limit is on the squared size, so it corresponds to a speed of 0.001.
  if (size2 <= 1e-6f) return 0.0f;
  // 0.05235988 is three degrees in radians. Sinking raises the value: a velocity of -5 up and 50
  // forward has size 50.25 and gives 0.052 + 0.0995, about 0.152.
  return 0.05235988f - v.y / std::sqrt(size2);
}

// The steering fades with speed and is gone above 25 m/s.
float NoseWheelPhase(const Entity&, const EntityVisualState& s) {
  const AirplaneVisualState* state = AirplaneState(s);
  // The absolute value makes rolling backwards fade the steering just as rolling forwards does.
  const float speed = std::fabs(s.ModelSpeed().z);
  if (!state || speed > 25.0f) return 0.0f;
  // The factor 0.04 is 1/25, so the fade reaches 0 exactly at the limit and there is no jump. At
  // 10 m/s the factor is 0.6, and a rudder of 0.5 gives 0.3.
  return state->rudder * (1.0f - 0.04f * speed);
}

// A plain field of the airplane's state.
template <float AirplaneVisualState::*Field>
float AirplaneField(const Entity&, const EntityVisualState& s) {
  const AirplaneVisualState* state = AirplaneState(s);
  return state ? state->*Field : 0.0f;
}

// The canopy opens as it closes from 1 to 0.
float CabinPhase(const Entity&, const EntityVisualState& s) {
  const AirplaneVisualState* state = AirplaneState(s);
  // A cabinPos of 1 gives 0, 0.9 gives 1.5 and 0 gives 15.
  return state ? 15.0f * (1.0f - state->cabinPos) : 0.0f;
}

// Each name leads to the function that reads its value. The airplane type asks this table before
// its base, so a name added here hides the same name in TransportType.
constexpr VehicleSourceEntry kAirplaneSources[] = {
    {"gear", GearPhase},
    {"flap", AirplaneField<&AirplaneVisualState::flaps>},
    {"elevator", AirplaneField<&AirplaneVisualState::elevator>},
    {"rotor", RotorPhase},
    {"rudder", AirplaneField<&AirplaneVisualState::rudder>},
    {"aileronT", AileronTopPhase},
    {"aileronB", AileronBottomPhase},
    {"aoa", AngleOfAttackPhase},
    {"aileron", AirplaneField<&AirplaneVisualState::aileron>},
    {"speedBrake", AirplaneField<&AirplaneVisualState::brake>},
    {"wheel", AirplaneField<&AirplaneVisualState::wheelPhase>},
    {"cabin", CabinPhase},
    {"thrustVector", AirplaneField<&AirplaneVisualState::thrustVector>},
    {"noseWheelTurn", NoseWheelPhase},
};

// A phase in turns wrapped into [0, 1), except that an exact odd whole number of turns shows
// as 1 (the end of a turn that went one way).
float WrapTurns(float turns) {
  // Using floor instead of fmod brings negative phases into the range too: 2.25 gives 0.25 and
  // -0.25 gives 0.75.
  const float f = turns - std::floor(turns);
  // Only exact whole numbers get here with f at 0. Turns of 3 or -1 give 1, while 2 or 0 give 0.
  if (f == 0.0f && std::fmod(std::fabs(turns), 2.0f) == 1.0f) return 1.0f;
  return f;
}

const HelicopterVisualState* HelicopterState(const EntityVisualState& s) {
  return DynCast<const HelicopterVisualState>(&s);
}
const HelicopterType* HelicopterTypeOf(const Entity& entity) {
  return DynCast<const HelicopterType>(entity.GetEntityType());
}

// The type's speed factor is applied to the angle before wrapping. A factor of 0.5 and a position
// of 9.425 rad (3π) make 0.75 turns. Without a helicopter state or type the phase is 0.
float MainRotorPhase(const Entity& entity, const EntityVisualState& s) {
  const HelicopterVisualState* state = HelicopterState(s);
  const HelicopterType* type = HelicopterTypeOf(entity);
  return state && type ? WrapTurns(type->mainRotorSpeed * state->rotorPosition * 0.15915494f) : 0.0f;
}

// Works from the back rotor's own accumulated position and speed factor, so the two rotors need
// not turn in step.
float BackRotorPhase(const Entity& entity, const EntityVisualState& s) {
  const HelicopterVisualState* state = HelicopterState(s);
  const HelicopterType* type = HelicopterTypeOf(entity);
  return state && type ? WrapTurns(type->backRotorSpeed * state->backRotorPosition * 0.15915494f) : 0.0f;
}

// Both parts are negated: a rotorDive of 0.1 with a neutral dive of 0.05 gives -0.15. The neutral
// value belongs to the type, so it shows even when the state's dive is 0.
float MainRotorDivePhase(const Entity& entity, const EntityVisualState& s) {
  const HelicopterVisualState* state = HelicopterState(s);
  const HelicopterType* type = HelicopterTypeOf(entity);
  return state && type ? -state->rotorDive - type->neutralMainRotorDive : 0.0f;
}

// Follows the same rotorDive as the main rotor and differs only in the neutral value taken from
// the type.
float BackRotorDivePhase(const Entity& entity, const EntityVisualState& s) {
  const HelicopterVisualState* state = HelicopterState(s);
  const HelicopterType* type = HelicopterTypeOf(entity);
  return state && type ? -state->rotorDive - type->neutralBackRotorDive : 0.0f;
}

// The same rule as for airplanes: gear that does not retract stays at 0.
float HelicopterGearPhase(const Entity& entity, const EntityVisualState& s) {
  const HelicopterVisualState* state = HelicopterState(s);
  const HelicopterType* type = HelicopterTypeOf(entity);
  return state && type && type->retractableGear ? state->gearsUp : 0.0f;
}

// The member to read is a template argument, so each use is an ordinary function with the
// signature the table needs. A state of another kind gives 0.
template <float HelicopterVisualState::*Field>
float HelicopterField(const Entity&, const EntityVisualState& s) {
  const HelicopterVisualState* state = HelicopterState(s);
  return state ? state->*Field : 0.0f;
}

constexpr VehicleSourceEntry kHelicopterSources[] = {
    {"rotorH", MainRotorPhase},
    {"rotorV", BackRotorPhase},
    {"rotorHDive", MainRotorDivePhase},
    {"rotorVDive", BackRotorDivePhase},
    {"gear", HelicopterGearPhase},
    {"cyclicForward", HelicopterField<&HelicopterVisualState::cyclicForward>},
    {"cyclicAside", HelicopterField<&HelicopterVisualState::cyclicAside>},
};

// The stored position is passed on as it is, without wrapping it into one turn.
template <float ShipVisualState::*Field>
float ShipField(const Entity&, const EntityVisualState& s) {
  const auto* state = DynCast<const ShipVisualState>(&s);
  return state ? state->*Field : 0.0f;
}

constexpr VehicleSourceEntry kShipSources[] = {
    {"rotor", ShipField<&ShipVisualState::rotorPosition>},
    {"rotorR", ShipField<&ShipVisualState::rotorPositionR>},
    {"rotorL", ShipField<&ShipVisualState::rotorPositionL>},
};

template <float MotorcycleVisualState::*Field>
float MotorcycleField(const Entity&, const EntityVisualState& s) {
  const auto* state = DynCast<const MotorcycleVisualState>(&s);
  return state ? state->*Field : 0.0f;
}

// A driver who is a Person sets the pedals by his own pedalling. Without one they follow the
// wheel, so they still turn when the machine rolls with nobody on it.
float PedalsPhase(const Entity& entity, const EntityVisualState& s) {
  const auto* vehicle = DynCast<const Transport>(&entity);
  if (const auto* driver = vehicle ? DynCast<const Person>(vehicle->GetDriver()) : nullptr) return driver->GetPedalling();
  return MotorcycleField<&MotorcycleVisualState::wheelPhase>(entity, s);
}

// The damper is not listed because it is no plain read-out: each request creates an object in the
// type's set, which the two MotorcycleType methods do themselves.
constexpr VehicleSourceEntry kMotorcycleSources[] = {
    {"support", MotorcycleField<&MotorcycleVisualState::supportPhase>},
    {"pedals", PedalsPhase},
    {"wheel", MotorcycleField<&MotorcycleVisualState::wheelPhase>},
};

// The fractional part of a phase in turns; it keeps the sign, so -0.25 stays -0.25.
float OneTurn(float turns) { return std::fmod(turns, 1.0f); }

// Whole turns are dropped but the sign stays, so a stored 3.25 shows as 0.25. This differs from
// WrapTurns, which would bring a negative phase up into the positive range.
float WheelLeftPhase(const Entity&, const EntityVisualState& s) {
  const auto* state = DynCast<const TankOrCarVisualState>(&s);
  return state ? OneTurn(state->wheelPhaseLeft) : 0.0f;
}

float WheelRightPhase(const Entity&, const EntityVisualState& s) {
  const auto* state = DynCast<const TankOrCarVisualState>(&s);
  return state ? OneTurn(state->wheelPhaseRight) : 0.0f;
}

// Reached through TankOrCarType::GroundSource, so ships use these two names as well as the ground
// vehicles.
constexpr VehicleSourceEntry kTankOrCarSources[] = {{"wheelL", WheelLeftPhase}, {"wheelR", WheelRightPhase}};

// Unlike the left and right wheel phases, this one is passed on without dropping whole turns.
float CarWheelPhase(const Entity&, const EntityVisualState& s) {
  const auto* state = DynCast<const CarVisualState>(&s);
  return state ? state->wheelPhase : 0.0f;
}

// The launcher: still below 1, rising from 1 to 2, up from 2 to 3, then firing.
float ScudLaunchPhase(const Entity&, const EntityVisualState& s) {
  const auto* state = DynCast<const CarVisualState>(&s);
  if (!state) return 0.0f;
  // A state of 0.5 gives 0, 1.25 gives 0.25, 2.5 gives 1 and 3.5 gives 1.5. The pieces meet at 1,
  // 2 and 3, so the value does not jump as the state grows.
  const float v = state->scudState;
  if (v < 1.0f) return 0.0f;
  if (v < 2.0f) return v - 1.0f;
  if (v < 3.0f) return 1.0f;
  return v - 2.0f;
}

constexpr VehicleSourceEntry kCarWheelSource[] = {{"wheel", CarWheelPhase}};
constexpr VehicleSourceEntry kCarLaunchSource[] = {{"scudlaunch", ScudLaunchPhase}};

// The `source` value of a source class (null without one).
RStringCT SourceValue(const ParamEntryPtr& sourceClass) {
  // The entry must be a class before it is searched. A missing class or a missing entry ends in a
  // null string, which the callers pass on as the name to look up.
  const ParamEntryPtr source = sourceClass && sourceClass->IsClass() ? sourceClass->FindEntry("source") : ParamEntryPtr();
  return source ? source->GetValue() : RStringCT();
}

// The length comes from the array's type, so it follows the table when entries are added. A null
// result means that the name is not in this table.
template <size_t N>
AnimationSource* FromTable(const char* name, const VehicleSourceEntry (&table)[N]) {
  return VehicleSourceNamed(name, table, static_cast<int>(N));
}

// The car's own names: the wheel, a new damper of the type's set, the launcher.
AnimationSource* CarSource(DamperSet& dampers, const AnimationType* animation, const char* name) {
  // The order decides which source wins: a name found here never reaches the ground vehicles'
  // table or the base types.
  if (AnimationSource* own = FromTable(name, kCarWheelSource)) return own;
  // The null test guards the comparison, since a source class without a value arrives here as a
  // null name. Case does not matter.
  if (name && CompareNoCase(name, "damper") == 0) {
    AnimationSourceDamper* damper = dampers.CreateSourceUnnamed(name);
    // The damper belongs to one animation, which must be set here because creating it by name does
    // not pass the animation along.
    damper->animation = animation;
    return damper;
  }
  return FromTable(name, kCarLaunchSource);
}

}  // namespace

// The type's own names come first. For an unknown name the base gets the whole source class, not
// just its value, so it can read other entries from it.
AnimationSource* AirplaneType::CreateAnimationSource(const AnimationType* animation, const ParamEntryPtr& sourceClass) {
  if (AnimationSource* own = FromTable(SourceValue(sourceClass).CStr(), kAirplaneSources)) return own;
  return TransportType::CreateAnimationSource(animation, sourceClass);
}

// The same search for a caller that has only a name and no source class.
AnimationSource* AirplaneType::CreateAnimationSourceByName(const AnimationType* animation, const char* sourceName) {
  if (AnimationSource* own = FromTable(sourceName, kAirplaneSources)) return own;
  return TransportType::CreateAnimationSourceByName(animation, sourceName);
}

// Looks in the helicopter's table first and leaves any other name to TransportType.
AnimationSource* HelicopterType::CreateAnimationSource(const AnimationType* animation, const ParamEntryPtr& sourceClass) {
  if (AnimationSource* own = FromTable(SourceValue(sourceClass).CStr(), kHelicopterSources)) return own;
  return TransportType::CreateAnimationSource(animation, sourceClass);
}

AnimationSource* HelicopterType::CreateAnimationSourceByName(const AnimationType* animation, const char* sourceName) {
  if (AnimationSource* own = FromTable(sourceName, kHelicopterSources)) return own;
  return TransportType::CreateAnimationSourceByName(animation, sourceName);
}

// Returns null for an unknown name instead of asking a base, so that each caller can continue
// along its own chain.
AnimationSource* TankOrCarType::GroundSource(const char* name) { return FromTable(name, kTankOrCarSources); }

AnimationSource* TankOrCarType::CreateAnimationSource(const AnimationType* animation, const ParamEntryPtr& sourceClass) {
  if (AnimationSource* own = GroundSource(SourceValue(sourceClass).CStr())) return own;
  return TransportType::CreateAnimationSource(animation, sourceClass);
}

// Cars and motorcycles also end up here for names they do not know themselves, and from here the
// search goes on to TransportType.
AnimationSource* TankOrCarType::CreateAnimationSourceByName(const AnimationType* animation, const char* sourceName) {
  if (AnimationSource* own = GroundSource(sourceName)) return own;
  return TransportType::CreateAnimationSourceByName(animation, sourceName);
}

// Ships ask the ground vehicles' names after their own.
AnimationSource* ShipType::CreateAnimationSource(const AnimationType* animation, const ParamEntryPtr& sourceClass) {
  const RStringCT name = SourceValue(sourceClass);
  if (AnimationSource* own = FromTable(name.CStr(), kShipSources)) return own;
  // After the ground names the search goes straight to TransportType's method, so a ship makes no
  // damper of the car or motorcycle kind on the way.
  if (AnimationSource* ground = TankOrCarType::GroundSource(name.CStr())) return ground;
  return TransportType::CreateAnimationSource(animation, sourceClass);
}

AnimationSource* ShipType::CreateAnimationSourceByName(const AnimationType* animation, const char* sourceName) {
  if (AnimationSource* own = FromTable(sourceName, kShipSources)) return own;
  if (AnimationSource* ground = TankOrCarType::GroundSource(sourceName)) return ground;
  return TransportType::CreateAnimationSourceByName(animation, sourceName);
}

AnimationSource* MotorcycleType::CreateAnimationSource(const AnimationType* animation, const ParamEntryPtr& sourceClass) {
  const RStringCT name = SourceValue(sourceClass);
  if (AnimationSource* own = FromTable(name.CStr(), kMotorcycleSources)) return own;
  // The damper is made from the source class itself, unlike the car's, which is made from the name
  // alone. That is why the class must exist before it is dereferenced.
  if (sourceClass.NotNull() && CompareNoCase(name.CStr(), "damper") == 0) {
    AnimationSourceDamper* damper = dampers.CreateSource(*sourceClass);
    damper->animation = animation;
    return damper;
  }
  // Names such as wheelL are not in the motorcycle's table and are found through this call.
  return TankOrCarType::CreateAnimationSource(animation, sourceClass);
}

AnimationSource* MotorcycleType::CreateAnimationSourceByName(const AnimationType* animation, const char* sourceName) {
  if (AnimationSource* own = FromTable(sourceName, kMotorcycleSources)) return own;
  if (sourceName && CompareNoCase(sourceName, "damper") == 0) {
    // No source class is at hand here, so the damper is created from the name only and then tied
    // to its animation.
    AnimationSourceDamper* damper = dampers.CreateSourceUnnamed(sourceName);
    damper->animation = animation;
    return damper;
  }
  return TankOrCarType::CreateAnimationSourceByName(animation, sourceName);
}

AnimationSource* CarType::CreateAnimationSource(const AnimationType* animation, const ParamEntryPtr& sourceClass) {
  // CarSource gives null when none of the car's names fits, and the search then goes on through
  // the ground vehicles to TransportType.
  if (AnimationSource* own = CarSource(dampers, animation, SourceValue(sourceClass).CStr())) return own;
  return TankOrCarType::CreateAnimationSource(animation, sourceClass);
}

AnimationSource* CarType::CreateAnimationSourceByName(const AnimationType* animation, const char* sourceName) {
  if (AnimationSource* own = CarSource(dampers, animation, sourceName)) return own;
  return TankOrCarType::CreateAnimationSourceByName(animation, sourceName);
}

// Engine and steering read-outs.

float Transport::EngineSpeedNow() const {
  // Uses the state prepared for rendering and gives 0 when that is not an entity's visual state.
  // The value itself comes from the EngineSpeed of the vehicle's kind, so its scale differs
  // between kinds.
  const auto* state = dynamic_cast<const EntityVisualState*>(&RenderVisualState());
  return state ? EngineSpeed(*state) : 0.0f;
}

// Returns the stored rpm unscaled.
float TankOrCar::EngineSpeed(const EntityVisualState& s) const {
  const auto* state = DynCast<const TankOrCarVisualState>(&s);
  return state ? state->rpm : 0.0f;
}

float Car::DrivingWheel(const EntityVisualState& s) const {
  const auto* state = DynCast<const CarVisualState>(&s);
  // The two parts may add up to more than full lock, so the sum is limited: 0.8 + 0.5 gives 1.
  return state ? std::clamp(state->turn + state->turnBySpeed, -1.0f, 1.0f) : 0.0f;
}

float Motorcycle::EngineSpeed(const EntityVisualState& s) const {
  const auto* state = DynCast<const MotorcycleVisualState>(&s);
  if (!state) return 0.0f;
  const auto* type = DynCast<const MotorcycleType>(GetEntityType());
  // A bicycle has no idling engine, so zero or negative thrust gives 0.
  if (type && type->isBicycle) return std::max(state->thrust, 0.0f);
  // An engine at rest still reads 0.5. Full thrust in either direction gives 1, because only its
  // size counts.
  return (std::fabs(state->thrust) + 1.0f) * 0.5f;
}

float Motorcycle::DrivingWheel(const EntityVisualState& s) const {
  const auto* state = DynCast<const MotorcycleVisualState>(&s);
  // The sum is limited first and then divided by 30, so full steering gives about 0.033 either
  // way, much less than the car's 1.
  return state ? std::clamp(state->turn + state->turnBySpeed, -1.0f, 1.0f) * 0.033333335f : 0.0f;
}

float ShipWithAI::EngineSpeed(const EntityVisualState& s) const {
  const auto* state = DynCast<const ShipVisualState>(&s);
  // The mean of the two sizes. Absolute values keep opposite thrusts from cancelling: 1 and -1, as
  // in a turn on the spot, give 1 and not 0.
  return state ? (std::fabs(state->thrustL) + std::fabs(state->thrustR)) * 0.5f : 0.0f;
}

float ShipWithAI::DrivingWheel(const EntityVisualState& s) const {
  const auto* state = DynCast<const ShipVisualState>(&s);
  // Steering is read from the difference in thrust. Equal thrusts give 0, while right 1 and left
  // -1 give 1; the sign follows the stronger right side.
  return state ? (state->thrustR - state->thrustL) * 0.5f : 0.0f;
}

float AirplaneAuto::EngineSpeed(const EntityVisualState& s) const {
  const AirplaneVisualState* state = AirplaneState(s);
  return state ? state->rpm : 0.0f;
}

float HelicopterAuto::EngineSpeed(const EntityVisualState& s) const {
  const auto* state = DynCast<const HelicopterVisualState>(&s);
  // A higher mainRotor lowers the reading slightly at the same rotor speed: with rotorSpeed 1 it
  // is 10 at mainRotor 0 and 9.5 at 0.5.
  return state ? (1.0f - 0.1f * state->mainRotor) * 10.0f * state->rotorSpeed : 0.0f;
}
