/*
 * Blends and copies the visual states of the vehicles, keeps a helicopter's level frame in step
 * with its moves, and ties type-class names to the C++ classes behind them.
 * RegisterVehicleEntityKinds hands the registry one factory per name; the type object such a
 * factory makes then creates its own entity and visual state. Interpolate and Copy work down the
 * class chain: the base part runs first, then each class adds its own fields if the other state
 * has them too.
 */
#include "vehicles/vehicle_kinds.hpp"

#include "entity/entity_kinds.hpp"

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
// Linear, without limits or wrap-around: t 0 gives a, t 1 gives b. A phase running on past a full
// turn therefore blends smoothly, 0.9 to 1.1 at t 0.5 giving 1.0.
float Blend(float a, float b, float t) { return a + (b - a) * t; }
}  // namespace

// This state is the one at t 0 and `other` the one at t 1. The wheel phases are written only when
// both `other` and `out` are of this class or derived from it; otherwise `out` gets the base part
// alone and keeps its phases.
void TankOrCarVisualState::Interpolate(const ObjectVisualState& other, float t, ObjectVisualState& out) const {
  TransportVisualState::Interpolate(other, t, out);
  const TankOrCarVisualState* b = DynCast<const TankOrCarVisualState>(&other);
  TankOrCarVisualState* o = DynCast<TankOrCarVisualState>(&out);
  if (!b || !o) return;
  o->wheelPhaseL = Blend(wheelPhaseL, b->wheelPhaseL, t);
  o->wheelPhaseR = Blend(wheelPhaseR, b->wheelPhaseR, t);
}

// From a state of another kind only the base part is taken, and the wheel phases here stay as they
// were.
void TankOrCarVisualState::Copy(const ObjectVisualState& other) {
  TransportVisualState::Copy(other);
  const TankOrCarVisualState* b = DynCast<const TankOrCarVisualState>(&other);
  if (!b) return;
  wheelPhaseL = b->wheelPhaseL;
  wheelPhaseR = b->wheelPhaseR;
}

// The wheel phases come from the TankOrCar step, so only the pedals are left to blend here. A new
// field of this state has to be added both here and in Copy.
void MotorcycleVisualState::Interpolate(const ObjectVisualState& other, float t, ObjectVisualState& out) const {
  TankOrCarVisualState::Interpolate(other, t, out);
  const MotorcycleVisualState* b = DynCast<const MotorcycleVisualState>(&other);
  MotorcycleVisualState* o = DynCast<MotorcycleVisualState>(&out);
  if (b && o) o->pedals = Blend(pedals, b->pedals, t);
}

void MotorcycleVisualState::Copy(const ObjectVisualState& other) {
  TankOrCarVisualState::Copy(other);
  if (const MotorcycleVisualState* b = DynCast<const MotorcycleVisualState>(&other)) pedals = b->pedals;
}

// Builds straight on the Transport state, so there are no wheel phases here. The checks come once,
// before the first field, so the airplane's fields are blended together or not at all.
void AirplaneVisualState::Interpolate(const ObjectVisualState& other, float t, ObjectVisualState& out) const {
  TransportVisualState::Interpolate(other, t, out);
  const AirplaneVisualState* b = DynCast<const AirplaneVisualState>(&other);
  AirplaneVisualState* o = DynCast<AirplaneVisualState>(&out);
  if (!b || !o) return;
  o->gearPhase = Blend(gearPhase, b->gearPhase, t);
  // The angle is blended as a plain number, not by the shorter way round: 6.0 to 6.6 at t 0.5
  // gives 6.3.
  o->rotorAngle = Blend(rotorAngle, b->rotorAngle, t);
  for (int i = 0; i < 2; i++) o->controlSurfaces[i] = Blend(controlSurfaces[i], b->controlSurfaces[i], t);
  o->noseWheelSteer = Blend(noseWheelSteer, b->noseWheelSteer, t);
}

void AirplaneVisualState::Copy(const ObjectVisualState& other) {
  TransportVisualState::Copy(other);
  const AirplaneVisualState* b = DynCast<const AirplaneVisualState>(&other);
  if (!b) return;
  gearPhase = b->gearPhase;
  rotorAngle = b->rotorAngle;
  controlSurfaces[0] = b->controlSurfaces[0];
  controlSurfaces[1] = b->controlSurfaces[1];
  noseWheelSteer = b->noseWheelSteer;
}
// The entity and type classes declare their tokens in the header with SIM_CLASS_TOKEN and have the
// matching definition here, so a new class needs a line in both places.
SIM_DEFINE_CLASS_TOKEN(TankOrCar)
SIM_DEFINE_CLASS_TOKEN(Car)
SIM_DEFINE_CLASS_TOKEN(Motorcycle)
SIM_DEFINE_CLASS_TOKEN(TankWithAI)
SIM_DEFINE_CLASS_TOKEN(ShipWithAI)
SIM_DEFINE_CLASS_TOKEN(AirplaneAuto)
SIM_DEFINE_CLASS_TOKEN(HelicopterAuto)

void HelicopterAuto::SetTransform(const Matrix4P& transform) {
  Transport::SetTransform(transform);
  Matrix3 level;
  // Up is given as the world's axis and the nose direction only supplies the heading: with the
  // nose raised 30 degrees towards +z, the frame still points along (0, 0, 1).
  level.SetUpAndDirection(Vector3(0, 1, 0), transform.Direction());
  // The axes of the frame are perpendicular unit vectors, so its transpose is its inverse and no
  // general inversion is needed.
  invLevelFrame_.SetTranspose(level);
}
SIM_DEFINE_CLASS_TOKEN(ParachuteAuto)
SIM_DEFINE_CLASS_TOKEN(SeaGullAuto)
SIM_DEFINE_CLASS_TOKEN(TankOrCarType)
SIM_DEFINE_CLASS_TOKEN(CarType)
SIM_DEFINE_CLASS_TOKEN(MotorcycleType)
SIM_DEFINE_CLASS_TOKEN(TankType)
SIM_DEFINE_CLASS_TOKEN(ShipType)
SIM_DEFINE_CLASS_TOKEN(AirplaneType)
SIM_DEFINE_CLASS_TOKEN(HelicopterType)
SIM_DEFINE_CLASS_TOKEN(ParachuteType)
SIM_DEFINE_CLASS_TOKEN(SeaGullType)

Object* CarType::CreateEntity(int creationFlag) { return new Car(this, 0, 1); }
ObjectVisualState* CarType::CreateVisualState() const { return new CarVisualState(this); }
Object* MotorcycleType::CreateEntity(int creationFlag) { return new Motorcycle(this, 0, 1); }
ObjectVisualState* MotorcycleType::CreateVisualState() const { return new MotorcycleVisualState(this); }
Object* TankType::CreateEntity(int creationFlag) { return new TankWithAI(this, 0, 1); }
ObjectVisualState* TankType::CreateVisualState() const { return new TankVisualState(this); }
// A ship's entity derives from TankOrCar while its type derives straight from TransportType, so
// code in TankOrCar must not take its type for a TankOrCarType unchecked.
Object* ShipType::CreateEntity(int creationFlag) { return new ShipWithAI(this, 0, 1); }
ObjectVisualState* ShipType::CreateVisualState() const { return new ShipVisualState(this); }
Object* AirplaneType::CreateEntity(int creationFlag) { return new AirplaneAuto(this, nullptr, 1); }
ObjectVisualState* AirplaneType::CreateVisualState() const { return new AirplaneVisualState(this); }
Object* HelicopterType::CreateEntity(int creationFlag) { return new HelicopterAuto(this, nullptr, 1); }
ObjectVisualState* HelicopterType::CreateVisualState() const { return new HelicopterVisualState(this); }
Object* ParachuteType::CreateEntity(int creationFlag) { return new ParachuteAuto(this, 0); }
ObjectVisualState* ParachuteType::CreateVisualState() const { return new ParachuteVisualState(this); }
Object* SeaGullType::CreateEntity(int creationFlag) { return new SeaGullAuto(this); }
ObjectVisualState* SeaGullType::CreateVisualState() const { return new SeaGullVisualState(this); }

// The strings are the keys under which the registry finds the classes, so they must stay as the
// configuration spells them. TankOrCarType is absent because it is only the shared base of three
// of these types.
void RegisterVehicleEntityKinds() {
  RegisterEntityTypeClass("CarType", [](const ParamEntryPtr& cls) -> EntityType* { return new CarType(cls); });
  RegisterEntityTypeClass("MotorcycleType", [](const ParamEntryPtr& cls) -> EntityType* { return new MotorcycleType(cls); });
  RegisterEntityTypeClass("TankType", [](const ParamEntryPtr& cls) -> EntityType* { return new TankType(cls); });
  RegisterEntityTypeClass("ShipType", [](const ParamEntryPtr& cls) -> EntityType* { return new ShipType(cls); });
  RegisterEntityTypeClass("AirplaneType", [](const ParamEntryPtr& cls) -> EntityType* { return new AirplaneType(cls); });
  RegisterEntityTypeClass("HelicopterType", [](const ParamEntryPtr& cls) -> EntityType* { return new HelicopterType(cls); });
  RegisterEntityTypeClass("ParachuteType", [](const ParamEntryPtr& cls) -> EntityType* { return new ParachuteType(cls); });
  RegisterEntityTypeClass("SeaGullType", [](const ParamEntryPtr& cls) -> EntityType* { return new SeaGullType(cls); });
}
