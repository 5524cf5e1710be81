// The tank's pilots: the player's keys and the AI driver's steering record turned into the
// wanted thrusts of the two tracks and the brake.

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "core/math/random_generator.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

class TankPilots : public ::testing::Test {
protected:
  void SetUp() override {
    type_ = new TankType("Tank");
    type_->_fuelCapacity = 100.0f;
    type_->maxSpeed = 60.0f;
    type_->turnCoef = 0.5f;
    tank_ = NewTank();
  }
  Ref<TankWithAI> NewTank() { return Ref<TankWithAI>(new TankWithAI(type_.GetRef(), 0, 1)); }
  Ref<TankType> type_;
  Ref<TankWithAI> tank_;
};

TEST_F(TankPilots, TheAISaturatesKeepingTheDifferenceAndTurnsOnTheSpotForLargeTurns) {
  type_->turnCoef = 1.0f;
  // T = 1 (both tracks already at full thrust, asked to go faster), h = 1: 0.5 and 1.5 before
  // saturation, 0 and 1 after; h = -1 the other way round.
  tank_->thrustL = tank_->thrustR = 1.0f;
  tank_->AIPilot(CarSteering{16.0f, -1.0f, 0.0f}, 0.05f);
  EXPECT_FLOAT_EQ(tank_->thrustLWanted, 1.0f);
  EXPECT_FLOAT_EQ(tank_->thrustRWanted, 0.0f);
  Ref<TankWithAI> other = NewTank();
  other->thrustL = other->thrustR = 1.0f;
  other->AIPilot(CarSteering{16.0f, 1.0f, 0.0f}, 0.05f);
  EXPECT_FLOAT_EQ(other->thrustLWanted, 0.0f);
  EXPECT_FLOAT_EQ(other->thrustRWanted, 1.0f);

  // A turn of pi/2 gets no speed: from rest the tracks only turn it, and the brake stays off.
  Ref<TankWithAI> turning = NewTank();
  turning->AIPilot(CarSteering{10.0f, 1.5707964f, 0.0f}, 0.05f);
  EXPECT_FLOAT_EQ(turning->thrustLWanted + turning->thrustRWanted, 0.0f);
  EXPECT_GT(turning->thrustRWanted, 0.0f);
  EXPECT_FALSE(turning->pilotBrake);
  EXPECT_TRUE(turning->IsEngineOn());

  // At its target: the brake, and below 0.5 m/s no thrust at all.
  Ref<TankWithAI> arrived = NewTank();
  arrived->thrustL = arrived->thrustR = 0.5f;
  arrived->AIPilot(CarSteering{0.2f, 0.01f, 0.0f}, 0.05f);
  EXPECT_TRUE(arrived->pilotBrake);
  EXPECT_EQ(arrived->thrustLWanted, 0.0f);
  EXPECT_EQ(arrived->thrustRWanted, 0.0f);
}

TEST_F(TankPilots, CarRightAtRestTurnsOnTheSpot) {
  CarKeys right;
  right.right = 1.0f;
  // steer = 0.225 x turnCoef: -1.8 x 0.5 and +1.8 x 0.5 (within the clamp).
  tank_->KeyboardPilot(right, 0.05f);
  EXPECT_FLOAT_EQ(tank_->thrustLWanted, -0.9f);
  EXPECT_FLOAT_EQ(tank_->thrustRWanted, 0.9f);
  EXPECT_FALSE(tank_->pilotBrake);
  EXPECT_TRUE(tank_->IsEngineOn());
  // Forward with the turn: no counter-rotation, the inner track stops.
  CarKeys forwardRight = right;
  forwardRight.forward = 1.0f;
  Ref<TankWithAI> driving = NewTank();
  driving->KeyboardPilot(forwardRight, 0.05f);
  EXPECT_EQ(driving->thrustLWanted, 0.0f);
  EXPECT_FLOAT_EQ(driving->thrustRWanted, 1.0f);
  // No keys at rest: braked.
  Ref<TankWithAI> idle = NewTank();
  idle->KeyboardPilot(CarKeys(), 0.05f);
  EXPECT_TRUE(idle->pilotBrake);
}

TEST_F(TankPilots, CarBackAtSpeedCounterThrustsThenHoldsTheBrakeUntilTheThrottleOpens) {
  CarKeys back;
  back.back = 1.0f;
  tank_->SetSpeed(Vector3(0, 0, 10.0f));
  tank_->KeyboardPilot(back, 0.05f);
  EXPECT_TRUE(tank_->forwardBraking);
  EXPECT_FLOAT_EQ(tank_->thrustLWanted, -1.0f);
  EXPECT_FLOAT_EQ(tank_->thrustRWanted, -1.0f);
  EXPECT_TRUE(tank_->pilotBrake) << "the thrust against the motion brakes as well";
  // Slowing: still counter-thrust, with the brake on below 5 m/s.
  tank_->SetSpeed(Vector3(0, 0, 1.0f));
  tank_->KeyboardPilot(back, 0.05f);
  EXPECT_FLOAT_EQ(tank_->thrustLWanted, -1.0f);
  EXPECT_TRUE(tank_->pilotBrake);
  // Nearly still: held braked, the braking over.
  tank_->SetSpeed(Vector3(0, 0, 0.2f));
  tank_->KeyboardPilot(back, 0.05f);
  EXPECT_TRUE(tank_->brakeHold);
  EXPECT_FALSE(tank_->forwardBraking);
  // Still holding "CarBack" (0.75 of throttle > 0.25) releases the hold; a light throttle does not.
  tank_->SetSpeed(Vector3(0, 0, 0));
  CarKeys slow;
  slow.slowForward = 0.5f;  // 0.165
  tank_->KeyboardPilot(slow, 0.05f);
  EXPECT_TRUE(tank_->brakeHold);
  EXPECT_TRUE(tank_->pilotBrake);
  CarKeys forward;
  forward.forward = 1.0f;
  tank_->KeyboardPilot(forward, 0.05f);
  EXPECT_FALSE(tank_->brakeHold);
  EXPECT_FALSE(tank_->pilotBrake);
  EXPECT_FLOAT_EQ(tank_->thrustLWanted, 0.75f);
}

// Counts the vehicles that told their brains they stopped.
class TankStopsCounted : public SoldierAIServices {
public:
  TankStopsCounted() : previous_(SetSoldierAIServices(this)) {}
  ~TankStopsCounted() override { SetSoldierAIServices(previous_); }
  void OnVehicleStopped(AIBrain&) override { stops++; }
  int stops = 0;

private:
  SoldierAIServices* previous_;
};

TEST_F(TankPilots, AnAIDriverStoppingForHisCrewTellsHisBrainBelowOneMetreASecond) {
  Ref<Person> driver(new Person());
  driver->SetBrain(new AIBrain(driver.GetRef()));
  tank_->SetDriver(driver.GetRef());
  TankStopsCounted counted;
  driver->GetBrain()->SetPlanningState(AIBrain::kPlanStopping);
  const struct {
    float speed;
    bool told;
  } cases[] = {{2.0f, false}, {-1.5f, false}, {0.9f, true}, {-0.5f, true}};
  for (const auto& c : cases) {
    counted.stops = 0;
    tank_->SetSpeed(Vector3(0, 0, c.speed));
    tank_->SimulateAI(0.05f, 1);
    EXPECT_EQ(counted.stops == 1, c.told) << c.speed << " m/s";
  }
  driver->GetBrain()->SetPlanningState(AIBrain::kPlanStopped);
  counted.stops = 0;
  tank_->SetSpeed(Vector3(0, 0, 0));
  tank_->SimulateAI(0.05f, 1);
  EXPECT_EQ(counted.stops, 0) << "stopped already";
}

TEST_F(TankPilots, AnAIDriverDrivesAlongItsBrainsPath) {
  Ref<Person> driver(new Person());
  driver->SetBrain(new AIBrain(driver.GetRef()));
  tank_->SetDriver(driver.GetRef());
  AIBrain& unit = *tank_->DriverBrain();
  unit.SetPlanningState(AIBrain::kPlanOK);
  // No path and no column to follow: the tank stands braked.
  tank_->SimulateAI(0.05f, 1);
  EXPECT_EQ(tank_->thrustLWanted, 0.0f);
  EXPECT_EQ(tank_->thrustRWanted, 0.0f);
  EXPECT_TRUE(tank_->pilotBrake);
  // A path straight ahead at 10 m/s: both tracks pull alike, the brake off.
  for (int i = 0; i < 6; i++) unit.GetPath().Add(Vector3(0.0f, 0.0f, 20.0f * i), 2.0f * i);
  tank_->SimulateAI(0.05f, 1);
  EXPECT_GT(tank_->thrustLWanted, 0.1f);
  EXPECT_NEAR(tank_->thrustLWanted, tank_->thrustRWanted, 1e-3f);
  EXPECT_FALSE(tank_->pilotBrake);
  EXPECT_TRUE(tank_->IsEngineOn());
  // A path off to the right: the right track pulls harder.
  Ref<TankWithAI> turning = NewTank();
  turning->SetDriver(driver.GetRef());
  unit.GetPath().Clear();
  for (int i = 0; i < 6; i++) unit.GetPath().Add(Vector3(20.0f * i, 0.0f, 20.0f), 2.0f * i);
  turning->SimulateAI(0.05f, 1);
  EXPECT_GT(turning->thrustRWanted - turning->thrustLWanted, 0.01f);
}

TEST_F(TankPilots, AStandingAIDriverLeavesTheWeaponsRandomStreamAlone) {
  // The gunner's spread comes from the weapons' stream: a driver standing without a path, step
  // after step, must not draw from it. The driver is built first: every armed entity draws its
  // fire-timing value from that stream as it is built.
  Ref<Person> driver(new Person());
  struct OwnWeaponsRandom {
    OwnWeaponsRandom() : previous(SetWeaponsRandom(&random)) {}
    ~OwnWeaponsRandom() { SetWeaponsRandom(previous); }
    RandomGenerator random{7};
    RandomGenerator* previous;
  } spread;
  driver->SetBrain(new AIBrain(driver.GetRef()));
  tank_->SetDriver(driver.GetRef());
  tank_->DriverBrain()->SetPlanningState(AIBrain::kPlanOK);
  for (int i = 0; i < 40; i++) tank_->SimulateAI(0.1f, 1);
  EXPECT_EQ(spread.random.GetSeed(), 7u);
  EXPECT_TRUE(tank_->pilotBrake);
}

}  // namespace

namespace {

TEST_F(TankPilots, ATankKeepsItsHeadingInFormationExceptWhileItTurnsOnTheSpot) {
  // The flags the AI step hands the formation-place steering.
  auto flags = [](const TankOrCar& vehicle) {
    SteeringOutput steer;
    vehicle.SetFormationHeadingFlags(steer);
    return std::pair(steer.keepHeading, steer.turningInPlace);
  };
  EXPECT_EQ(flags(*tank_), std::pair(true, false));
  // A turn of pi/2 or more leaves no speed: the pilot turns the tank on the spot.
  tank_->AIPilot(CarSteering{10.0f, 3.0f, 0.0f}, 0.05f);
  EXPECT_TRUE(tank_->TurningInPlace());
  EXPECT_EQ(flags(*tank_), std::pair(true, true));
  tank_->AIPilot(CarSteering{10.0f, 0.3f, 0.0f}, 0.05f);
  EXPECT_EQ(flags(*tank_), std::pair(true, false));
  // A car turns only while it drives: it never keeps its heading.
  Ref<CarType> carType = new CarType("Car");
  Ref<Car> car = new Car(carType.GetRef(), 0, 1);
  EXPECT_EQ(flags(*car), std::pair(false, false));
}

}  // namespace
