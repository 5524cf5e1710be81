// The engine and steering read-outs that each vehicle class answers from a state of its own.

#include <gtest/gtest.h>

#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

// Feeds hand-set visual states to one vehicle of each class and checks the engine speed and
// steering it reports. The state is passed in as an argument, so no simulation step is needed.
// Made builds a type and a vehicle of that type, and lets the vehicle go before the type.
template <class V, class T>
struct Made {
  Made() : type(new T("Type")), vehicle(new V(type.GetRef(), 0, 1)) {}
  ~Made() { vehicle.Free(); }
  // Must stay declared ahead of vehicle: members are built in this order, and the vehicle's
  // constructor is handed this type.
  Ref<T> type;
  Ref<V> vehicle;
};

TEST(VehicleReadouts, EngineSpeedAndDrivingWheelByClass) {
  Made<ShipWithAI, ShipType> ship;
  ShipVisualState shipState(nullptr);
  shipState.thrustL = 1.0f;
  EXPECT_FLOAT_EQ(ship.vehicle->EngineSpeed(shipState), 0.5f);
  EXPECT_FLOAT_EQ(ship.vehicle->DrivingWheel(shipState), -0.5f);

  Made<Motorcycle, MotorcycleType> bike;
  MotorcycleVisualState bikeState(nullptr);
  bikeState.thrust = -0.5f;
  bikeState.turn = 0.8f;
  bikeState.turnBySpeed = 0.5f;
  EXPECT_FLOAT_EQ(bike.vehicle->EngineSpeed(bikeState), 0.75f);
  EXPECT_FLOAT_EQ(bike.vehicle->DrivingWheel(bikeState), 1.0f / 30.0f);
  // The flag is read at each call, so the existing bike changes its answer: thrust -0.5 now gives
  // 0, while 0.4 comes back unchanged.
  bike.type->isBicycle = true;
  EXPECT_FLOAT_EQ(bike.vehicle->EngineSpeed(bikeState), 0.0f);
  bikeState.thrust = 0.4f;
  EXPECT_FLOAT_EQ(bike.vehicle->EngineSpeed(bikeState), 0.4f);

  Made<Car, CarType> car;
  CarVisualState carState(nullptr);
  carState.rpm = 0.7f;
  carState.turn = -0.9f;
  carState.turnBySpeed = -0.3f;
  EXPECT_FLOAT_EQ(car.vehicle->EngineSpeed(carState), 0.7f);
  // Neither turn reaches -1 alone; together they make -1.2, and the wheel reads -1.
  EXPECT_FLOAT_EQ(car.vehicle->DrivingWheel(carState), -1.0f);

  Made<TankWithAI, TankType> tank;
  TankVisualState tankState(nullptr);
  tankState.rpm = 0.3f;
  EXPECT_FLOAT_EQ(tank.vehicle->EngineSpeed(tankState), 0.3f);
  EXPECT_FLOAT_EQ(tank.vehicle->DrivingWheel(tankState), 0.0f);

  HelicopterVisualState heliState(nullptr);
  heliState.rotorSpeed = 0.5f;
  heliState.mainRotor = 2.0f;
  Ref<HelicopterType> heliType(new HelicopterType("Heli"));
  Ref<HelicopterAuto> heli(new HelicopterAuto(heliType.GetRef(), nullptr, 1));
  EXPECT_FLOAT_EQ(heli->EngineSpeed(heliState), 4.0f);
  // A state of another class reads as nothing.
  EXPECT_FLOAT_EQ(heli->EngineSpeed(shipState), 0.0f);
  EXPECT_FLOAT_EQ(ship.vehicle->EngineSpeed(heliState), 0.0f);
  // Made does not hold this vehicle, so it is freed by hand.
  heli.Free();
}

}  // namespace
