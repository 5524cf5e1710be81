/*
 * Builds, blends and copies the drawn state of vehicles, one layer per class. In each state class,
 * Interpolate and Copy first run the base's version and then cast the other state to their own
 * class; if the cast fails they stop, leaving the base's fields done and their own untouched.
 * Blending is called on the earlier state, takes the later one and writes to a third, so neither
 * input changes. A new field has to be added to both methods of its class, or it goes stale in
 * drawn or copied states.
 */
#include "sim/vehicles/vehicle_visual_states.hpp"

#include <algorithm>

#include "core/math/math_utils.hpp"
#include "sim/vehicles/transport/transport.hpp"

// TankVisualState has a token but no methods below: it adds no fields, so the inherited
// Interpolate and Copy cover it.
SIM_DEFINE_CLASS_TOKEN(TransportVisualState)
SIM_DEFINE_CLASS_TOKEN(TankOrCarVisualState)
SIM_DEFINE_CLASS_TOKEN(CarVisualState)
SIM_DEFINE_CLASS_TOKEN(MotorcycleVisualState)
SIM_DEFINE_CLASS_TOKEN(TankVisualState)
SIM_DEFINE_CLASS_TOKEN(ShipVisualState)
SIM_DEFINE_CLASS_TOKEN(AirplaneVisualState)
SIM_DEFINE_CLASS_TOKEN(HelicopterVisualState)
SIM_DEFINE_CLASS_TOKEN(ParachuteVisualState)
SIM_DEFINE_CLASS_TOKEN(SeaGullVisualState)

namespace {

// t is not clamped, so a value outside 0 to 1 extrapolates.
float Blend(float a, float b, float t) { return a + (b - a) * t; }

// The phase `from` advanced by t of the later state's step, wrapped into [0, period).
float AdvancePhase(float from, float nextStep, float t, float period) {
  // With phase 0.9, step 0.2 and period 1, t = 0.75 gives 1.05, wrapped to 0.05. A linear blend
  // towards the later phase of 0.1 would give 0.3 and show the wheel running backwards.
  return FmodPositive(from + nextStep * t, period);
}

// Element-wise blend over the entries all three arrays hold; entries of `out` beyond the
// shortest keep their values.
void BlendArray(const AutoArray<float>& a, const AutoArray<float>& b, float t, AutoArray<float>& out) {
  // The output is never resized here: one whose array is still empty receives nothing, so it must
  // already have its entries, for instance from Copy.
  const int n = std::min({a.Size(), b.Size(), out.Size()});
  for (int i = 0; i < n; i++) out[i] = Blend(a[i], b[i], t);
}

float ArrayEntry(const AutoArray<float>& a, int index) { return index >= 0 && index < a.Size() ? a[index] : 0.0f; }

// The states of a blend when both the later state and the output are of class T.
template <class T>
bool Pair(const ObjectVisualState& other, ObjectVisualState& out, const T*& b, T*& o) {
  // Both pointers are written even on failure and either may then be null, so callers must not use
  // them unless this returns true.
  b = DynCast<const T>(&other);
  o = DynCast<T>(&out);
  return b && o;
}

}  // namespace

// The two casts are independent: a type that is an EntityAIType but not a TransportType gets its
// fuel and no turrets.
TransportVisualState::TransportVisualState(const EntityType* type) : EntityVisualState(type) {
  if (const auto* ai = DynCast<const EntityAIType>(type)) fuel = ai->_fuelCapacity;
  if (const auto* transport = DynCast<const TransportType>(type)) {
    driverHidden = transport->hideProxyInCombat ? 1.0f : 0.0f;
    // Turrets are built in the type's order. Interpolate pairs them by index alone, so two states
    // blend correctly only if both keep this order.
    for (const Ref<TurretType>& turret : transport->turretTypes) turrets.emplace_back(*turret, transport);
  }
}

// Builds the whole turret tree by recursion, handing the same vehicle type down to each child. A
// null vehicle type leaves the gunner turned out (0), unlike the default constructor, which starts
// at 1.
TurretVisualState::TurretVisualState(const TurretType& type, const TransportType* vehicleType)
    : xRot(type.initElev),
      yRot(type.initTurn),
      crewHidden(vehicleType && vehicleType->hideProxyInCombat && type.canHideGunner ? 1.0f : 0.0f) {
  for (const Ref<TurretType>& child : type.turrets) turrets.emplace_back(*child, vehicleType);
}

void TurretVisualState::Interpolate(const TurretVisualState& next, float t, TurretVisualState& out) const {
  // In degrees, going from 170 to -170 adds 20 * t, so halfway is 180 and not 0. The sum is not
  // wrapped again here, so at t = 1 it can differ from the later angle by a full turn.
  out.xRot = xRot + AngleDifference(next.xRot, xRot) * t;
  out.yRot = yRot + AngleDifference(next.yRot, yRot) * t;
  out.crewHidden = crewHidden + (next.crewHidden - crewHidden) * t;
  const size_t n = std::min(turrets.size(), next.turrets.size());
  // Only grows the list: children of the output beyond n stay as they were. Added entries start
  // with default values and are overwritten by the loop below.
  if (out.turrets.size() < n) out.turrets.resize(n);
  for (size_t i = 0; i < n; i++) turrets[i].Interpolate(next.turrets[i], t, out.turrets[i]);
}

void TransportVisualState::Interpolate(const ObjectVisualState& other, float t, ObjectVisualState& out) const {
  EntityVisualState::Interpolate(other, t, out);
  const TransportVisualState* b;
  TransportVisualState* o;
  if (!Pair(other, out, b, o)) return;
  o->fuel = Blend(fuel, b->fuel, t);
  o->driverHidden = Blend(driverHidden, b->driverHidden, t);
  const size_t n = std::min(turrets.size(), b->turrets.size());
  // Unlike the child lists, the top-level list is set to exactly n, so surplus turrets in the
  // output are dropped. The size test leaves a matching list alone.
  if (o->turrets.size() != n) o->turrets.resize(n);
  for (size_t i = 0; i < n; i++) turrets[i].Interpolate(b->turrets[i], t, o->turrets[i]);
}

void TransportVisualState::Copy(const ObjectVisualState& other) {
  EntityVisualState::Copy(other);
  const auto* b = DynCast<const TransportVisualState>(&other);
  if (!b) return;
  fuel = b->fuel;
  driverHidden = b->driverHidden;
  // Replaces the whole tree, child turrets included, so the turret count follows the source
  // whatever this state held before.
  turrets = b->turrets;
}

void TankOrCarVisualState::Interpolate(const ObjectVisualState& other, float t, ObjectVisualState& out) const {
  TransportVisualState::Interpolate(other, t, out);
  const TankOrCarVisualState* b;
  TankOrCarVisualState* o;
  if (!Pair(other, out, b, o)) return;
  o->rpm = Blend(rpm, b->rpm, t);
  // These phases are kept unbounded, so a linear blend has no wrap point to cross and needs no
  // step field.
  o->wheelPhaseRight = Blend(wheelPhaseRight, b->wheelPhaseRight, t);
  o->wheelPhaseLeft = Blend(wheelPhaseLeft, b->wheelPhaseLeft, t);
}

void TankOrCarVisualState::Copy(const ObjectVisualState& other) {
  TransportVisualState::Copy(other);
  const auto* b = DynCast<const TankOrCarVisualState>(&other);
  if (!b) return;
  rpm = b->rpm;
  wheelPhaseRight = b->wheelPhaseRight;
  wheelPhaseLeft = b->wheelPhaseLeft;
}

void CarVisualState::Interpolate(const ObjectVisualState& other, float t, ObjectVisualState& out) const {
  TankOrCarVisualState::Interpolate(other, t, out);
  const CarVisualState* b;
  CarVisualState* o;
  if (!Pair(other, out, b, o)) return;
  // The later state's wheelPhase is not read. The result meets it at t = 1 only if its step was
  // counted from this state, so the two must be neighbouring simulation steps. The output's own
  // wheelPhaseStep is left unchanged.
  o->wheelPhase = AdvancePhase(wheelPhase, b->wheelPhaseStep, t, 1.0f);
  o->scudState = Blend(scudState, b->scudState, t);
  o->turn = Blend(turn, b->turn, t);
  o->turnBySpeed = Blend(turnBySpeed, b->turnBySpeed, t);
  BlendArray(damperPositions, b->damperPositions, t, o->damperPositions);
}

void CarVisualState::Copy(const ObjectVisualState& other) {
  TankOrCarVisualState::Copy(other);
  const auto* b = DynCast<const CarVisualState>(&other);
  if (!b) return;
  wheelPhase = b->wheelPhase;
  // The step must travel with the phase: when the copy serves as the later state of a blend,
  // Interpolate advances the wheel by it.
  wheelPhaseStep = b->wheelPhaseStep;
  scudState = b->scudState;
  turn = b->turn;
  turnBySpeed = b->turnBySpeed;
  damperPositions = b->damperPositions;
}

float CarVisualState::GetDamperPosition(int index) const { return ArrayEntry(damperPositions, index); }

void MotorcycleVisualState::Interpolate(const ObjectVisualState& other, float t, ObjectVisualState& out) const {
  TankOrCarVisualState::Interpolate(other, t, out);
  const MotorcycleVisualState* b;
  MotorcycleVisualState* o;
  if (!Pair(other, out, b, o)) return;
  o->supportPhase = Blend(supportPhase, b->supportPhase, t);
  // Wraps as the car's wheel does, and likewise depends on the later state's step rather than its
  // phase.
  o->wheelPhase = AdvancePhase(wheelPhase, b->wheelPhaseStep, t, 1.0f);
  o->thrust = Blend(thrust, b->thrust, t);
  o->turn = Blend(turn, b->turn, t);
  o->turnBySpeed = Blend(turnBySpeed, b->turnBySpeed, t);
  BlendArray(damperPositions, b->damperPositions, t, o->damperPositions);
}

void MotorcycleVisualState::Copy(const ObjectVisualState& other) {
  TankOrCarVisualState::Copy(other);
  const auto* b = DynCast<const MotorcycleVisualState>(&other);
  if (!b) return;
  supportPhase = b->supportPhase;
  wheelPhase = b->wheelPhase;
  // Needed by a later blend, since Interpolate does not write this field.
  wheelPhaseStep = b->wheelPhaseStep;
  thrust = b->thrust;
  turn = b->turn;
  turnBySpeed = b->turnBySpeed;
  damperPositions = b->damperPositions;
}

float MotorcycleVisualState::GetDamperPosition(int index) const { return ArrayEntry(damperPositions, index); }

void ShipVisualState::Interpolate(const ObjectVisualState& other, float t, ObjectVisualState& out) const {
  TankOrCarVisualState::Interpolate(other, t, out);
  const ShipVisualState* b;
  ShipVisualState* o;
  if (!Pair(other, out, b, o)) return;
  // The three propeller angles blend without wrapping, so they turn steadily only between values
  // that keep accumulating; a stored jump back by a turn would be drawn as a backward spin.
  o->rotorPosition = Blend(rotorPosition, b->rotorPosition, t);
  o->rotorPositionL = Blend(rotorPositionL, b->rotorPositionL, t);
  o->rotorPositionR = Blend(rotorPositionR, b->rotorPositionR, t);
  o->thrustL = Blend(thrustL, b->thrustL, t);
  o->thrustR = Blend(thrustR, b->thrustR, t);
}

void ShipVisualState::Copy(const ObjectVisualState& other) {
  TankOrCarVisualState::Copy(other);
  const auto* b = DynCast<const ShipVisualState>(&other);
  if (!b) return;
  rotorPosition = b->rotorPosition;
  rotorPositionL = b->rotorPositionL;
  rotorPositionR = b->rotorPositionR;
  thrustL = b->thrustL;
  thrustR = b->thrustR;
}

void AirplaneVisualState::Interpolate(const ObjectVisualState& other, float t, ObjectVisualState& out) const {
  TransportVisualState::Interpolate(other, t, out);
  const AirplaneVisualState* b;
  AirplaneVisualState* o;
  if (!Pair(other, out, b, o)) return;
  o->flaps = Blend(flaps, b->flaps, t);
  o->gearsUp = Blend(gearsUp, b->gearsUp, t);
  // Blended as a plain number, as is wheelPhase below: no step is kept for either, so a wrap
  // between the two states would not be bridged.
  o->rotorPosition = Blend(rotorPosition, b->rotorPosition, t);
  o->elevator = Blend(elevator, b->elevator, t);
  o->rudder = Blend(rudder, b->rudder, t);
  o->thrustVector = Blend(thrustVector, b->thrustVector, t);
  o->aileron = Blend(aileron, b->aileron, t);
  o->brake = Blend(brake, b->brake, t);
  o->wheelPhase = Blend(wheelPhase, b->wheelPhase, t);
  o->cabinPos = Blend(cabinPos, b->cabinPos, t);
  o->rpm = Blend(rpm, b->rpm, t);
}

void AirplaneVisualState::Copy(const ObjectVisualState& other) {
  TransportVisualState::Copy(other);
  const auto* b = DynCast<const AirplaneVisualState>(&other);
  if (!b) return;
  flaps = b->flaps;
  gearsUp = b->gearsUp;
  rotorPosition = b->rotorPosition;
  elevator = b->elevator;
  rudder = b->rudder;
  thrustVector = b->thrustVector;
  aileron = b->aileron;
  brake = b->brake;
  wheelPhase = b->wheelPhase;
  cabinPos = b->cabinPos;
  rpm = b->rpm;
}

void HelicopterVisualState::Interpolate(const ObjectVisualState& other, float t, ObjectVisualState& out) const {
  TransportVisualState::Interpolate(other, t, out);
  const HelicopterVisualState* b;
  HelicopterVisualState* o;
  if (!Pair(other, out, b, o)) return;
  o->cyclicForward = Blend(cyclicForward, b->cyclicForward, t);
  o->cyclicAside = Blend(cyclicAside, b->cyclicAside, t);
  // From 188 radians with a step of 2, t = 0.5 reaches 189, which wraps to about 0.504. The main
  // rotor thus keeps turning forward where a linear blend would sweep back through the whole
  // period.
  o->rotorPosition = AdvancePhase(rotorPosition, b->mainRotorStep, t, kRotorPeriod);
  // The tail rotor's angle accumulates without a wrap, so it can blend linearly.
  o->backRotorPosition = Blend(backRotorPosition, b->backRotorPosition, t);
  o->rotorDive = Blend(rotorDive, b->rotorDive, t);
  o->gearsUp = Blend(gearsUp, b->gearsUp, t);
  o->rotorSpeed = Blend(rotorSpeed, b->rotorSpeed, t);
  o->mainRotor = Blend(mainRotor, b->mainRotor, t);
}

void HelicopterVisualState::Copy(const ObjectVisualState& other) {
  TransportVisualState::Copy(other);
  const auto* b = DynCast<const HelicopterVisualState>(&other);
  if (!b) return;
  cyclicForward = b->cyclicForward;
  cyclicAside = b->cyclicAside;
  rotorPosition = b->rotorPosition;
  // Carried over although Interpolate never outputs it, because a blend towards this copy reads
  // it.
  mainRotorStep = b->mainRotorStep;
  backRotorPosition = b->backRotorPosition;
  rotorDive = b->rotorDive;
  gearsUp = b->gearsUp;
  rotorSpeed = b->rotorSpeed;
  mainRotor = b->mainRotor;
}

void ParachuteVisualState::Interpolate(const ObjectVisualState& other, float t, ObjectVisualState& out) const {
  TransportVisualState::Interpolate(other, t, out);
  const ParachuteVisualState* b;
  ParachuteVisualState* o;
  // Stages are crossed without a stop: halfway from 1.8 to 2.2 gives 2.0.
  if (Pair(other, out, b, o)) o->openState = Blend(openState, b->openState, t);
}

void ParachuteVisualState::Copy(const ObjectVisualState& other) {
  TransportVisualState::Copy(other);
  if (const auto* b = DynCast<const ParachuteVisualState>(&other)) openState = b->openState;
}

// Builds directly on EntityVisualState, so no fuel or turrets are involved; the blending of the
// moves is left to MoveBlend.
void SeaGullVisualState::Interpolate(const ObjectVisualState& other, float t, ObjectVisualState& out) const {
  EntityVisualState::Interpolate(other, t, out);
  const SeaGullVisualState* b;
  SeaGullVisualState* o;
  if (Pair(other, out, b, o)) moves.Interpolate(b->moves, t, o->moves);
}

void SeaGullVisualState::Copy(const ObjectVisualState& other) {
  EntityVisualState::Copy(other);
  if (const auto* b = DynCast<const SeaGullVisualState>(&other)) moves = b->moves;
}
