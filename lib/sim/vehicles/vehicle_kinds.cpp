/*
 * Connects the vehicle type classes to the entity system. RegisterVehicleEntityKinds gives the
 * type registry a maker for each class name, which builds the type from its configuration entry;
 * the type then makes its entities through CreateEntity and their drawable states through
 * CreateVisualState. Both pass the type itself on, so that what they make can read the shared
 * data, as the Car constructor does for its gear box and wheel marks. The registration has to run
 * before a type is looked up by class name.
 */
#include "sim/vehicles/vehicle_kinds.hpp"

#include "entity/entity_kinds.hpp"
#include "sim/vehicles/airplane/airplane_messages.hpp"
#include "sim/vehicles/car/car_messages.hpp"
#include "sim/vehicles/commands/crew_command_network.hpp"
#include "sim/vehicles/crew/transport_getout.hpp"
#include "sim/vehicles/helicopter/helicopter_messages.hpp"
#include "sim/vehicles/motorcycle/motorcycle_messages.hpp"
#include "sim/vehicles/parachute/parachute_messages.hpp"
#include "sim/vehicles/sea_gull/sea_gull_messages.hpp"
#include "sim/vehicles/ship/ship_messages.hpp"
#include "sim/vehicles/tank/tank_messages.hpp"
#include "sim/vehicles/transport/transport_position_messages.hpp"

SIM_DEFINE_CLASS_TOKEN(TankOrCar)
SIM_DEFINE_CLASS_TOKEN(Car)
SIM_DEFINE_CLASS_TOKEN(Motorcycle)
SIM_DEFINE_CLASS_TOKEN(TankWithAI)
SIM_DEFINE_CLASS_TOKEN(Ship)
SIM_DEFINE_CLASS_TOKEN(ShipWithAI)
SIM_DEFINE_CLASS_TOKEN(AirplaneAuto)
SIM_DEFINE_CLASS_TOKEN(Parachute)
SIM_DEFINE_CLASS_TOKEN(ParachuteAuto)
SIM_DEFINE_CLASS_TOKEN(SeaGull)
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

Car::Car(EntityType* type, int flagA, int flagB) : TankOrCar(type) {
  // The parameter is a plain EntityType, so the cast decides: with any other type the car keeps a
  // default gear box and its wheel marks are not set up. The gear box is copied because each car
  // changes gear on its own.
  if (const auto* carType = DynCast<const CarType>(type)) {
    gearbox = carType->gearbox;
    wheelMarks.Init(GetShape(), carType->GetParamClass());
  }
  // Stepped at 30 Hz (its AI at 15 Hz) from a random point of each period, so that cars made in
  // the same frame do not all step in the same one; drawn 1/15 s behind; at rest until something
  // moves it.
  SetSimulationPrecisions(1.0f / 30.0f, 1.0f / 15.0f);
  // Comes after the precisions are set, since the random starting point lies within those periods.
  RandomizeSimulationTime();
  // 1/15 s is two simulation steps of 1/30 s.
  SetInterpolationTimes(1.0f / 15.0f, 1.0f / 15.0f);
  SetResting(true);
}

// `this` is a CarType, so the cast in the constructor succeeds for cars made here.
Object* CarType::CreateEntity(int creationFlag) { return new Car(this, 0, 1); }
ObjectVisualState* CarType::CreateVisualState() const {
  auto* state = new CarVisualState(this);
  // The damper set belongs to the type but the positions to each state, so every new state has to
  // be given its own here.
  dampers.InitPositions(state->damperPositions);
  return state;
}
Object* MotorcycleType::CreateEntity(int creationFlag) { return new Motorcycle(this, 0, 1); }
ObjectVisualState* MotorcycleType::CreateVisualState() const {
  auto* state = new MotorcycleVisualState(this);
  // As for the car: the bike's damper positions live in the state and are set up from the type's
  // set.
  dampers.InitPositions(state->damperPositions);
  return state;
}
// Makes the derived TankWithAI, which adds the AI pilot and gunner, the tank's saving and its
// network messages to Tank.
Object* TankType::CreateEntity(int creationFlag) { return new TankWithAI(this, 0, 1); }
ObjectVisualState* TankType::CreateVisualState() const { return new TankVisualState(this); }
// ShipWithAI adds the AI pilot and the stop beside the shore to the plain boat.
Object* ShipType::CreateEntity(int creationFlag) { return new ShipWithAI(this, 0, 1); }
ObjectVisualState* ShipType::CreateVisualState() const { return new ShipVisualState(this); }
Object* AirplaneType::CreateEntity(int creationFlag) { return new AirplaneAuto(this, nullptr, 1); }
ObjectVisualState* AirplaneType::CreateVisualState() const { return new AirplaneVisualState(this); }
Object* HelicopterType::CreateEntity(int creationFlag) { return new HelicopterAuto(this, nullptr, 1); }
ObjectVisualState* HelicopterType::CreateVisualState() const { return new HelicopterVisualState(this); }
Object* ParachuteType::CreateEntity(int creationFlag) { return new ParachuteAuto(this, 0); }
ObjectVisualState* ParachuteType::CreateVisualState() const { return new ParachuteVisualState(this); }
// The bird is a CameraHolder and no Transport, so it has no crew functions; its constructor
// already asks for move 0.
Object* SeaGullType::CreateEntity(int creationFlag) { return new SeaGullAuto(this); }
ObjectVisualState* SeaGullType::CreateVisualState() const { return new SeaGullVisualState(this); }

void RegisterVehicleEntityKinds() {
  // The lambda names EntityType* as its result so that all the makers share one signature,
  // whichever class they create.
  RegisterEntityTypeClass("CarType", [](const ParamEntryPtr& cls) -> EntityType* { return new CarType(cls); });
  RegisterEntityTypeClass("MotorcycleType", [](const ParamEntryPtr& cls) -> EntityType* { return new MotorcycleType(cls); });
  RegisterEntityTypeClass("TankType", [](const ParamEntryPtr& cls) -> EntityType* { return new TankType(cls); });
  RegisterEntityTypeClass("ShipType", [](const ParamEntryPtr& cls) -> EntityType* { return new ShipType(cls); });
  // Unlike the other types here, AirplaneType has a constructor of its own that reads
  // "gunAimDown", so the entry must hold that key when the type is made.
  RegisterEntityTypeClass("AirplaneType", [](const ParamEntryPtr& cls) -> EntityType* { return new AirplaneType(cls); });
  RegisterEntityTypeClass("HelicopterType", [](const ParamEntryPtr& cls) -> EntityType* { return new HelicopterType(cls); });
  RegisterEntityTypeClass("ParachuteType", [](const ParamEntryPtr& cls) -> EntityType* { return new ParachuteType(cls); });
  RegisterEntityTypeClass("SeaGullType", [](const ParamEntryPtr& cls) -> EntityType* { return new SeaGullType(cls); });
  // Message numbers must stay distinct between the kinds: 100 is the ground vehicles' general
  // update, the tank has 101 and 102, the car 104 and 105, the parachute 110, the ship 111 and
  // 112, the motorcycle 115 and 116, the bird 121 and 122.
  RegisterTransportMessages();
  RegisterCarMessages();
  RegisterTankMessages();
  RegisterHelicopterMessages();
  RegisterShipMessages();
  RegisterAirplaneMessages();
  RegisterMotorcycleMessages();
  RegisterParachuteMessages();
  InstallTransportGetInFunctions();
  ActivityGetOut::Register();
  RegisterTransportPositionMessages();
  RegisterCrewOrderMessages();
  InstallTransportCommandServices();
  RegisterSeagullMessages();
}
