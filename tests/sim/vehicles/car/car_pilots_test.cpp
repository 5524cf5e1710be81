// The car's pilots: the player's keys and the AI driver's steering record turned into the car's
// control requests.

#include <gtest/gtest.h>

#include <cmath>

#include "entity/entity_services.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/support/frame_services.hpp"

namespace {

class CarPilots : public ::testing::Test {
protected:
  void SetUp() override {
    type_ = new CarType("Car");
    type_->_fuelCapacity = 100.0f;
    type_->maxSpeed = 90.0f;
    car_ = new Car(type_.GetRef(), 0, 1);
  }
  void Moving(float vz) { car_->SetSpeed(Vector3(0, 0, vz)); }
  Ref<CarType> type_;
  Ref<Car> car_;
};

TEST_F(CarPilots, TheKeyboardPilot) {
  struct Case {
    const char* what;
    CarKeys keys;
    float vz, turn;
    float thrustWanted;
    bool brake;
  };
  CarKeys forward, back;
  forward.forward = 1.0f;
  back.back = 1.0f;
  const Case cases[] = {
      {"forward at rest", forward, 0.0f, 0.0f, 0.75f, false},
      {"back while rolling forward", back, 3.0f, 0.0f, 0.0f, true},
      {"back when nearly stopped keeps the demand", back, 0.5f, 0.0f, -0.75f, true},
      {"full lock", forward, 0.0f, 1.0f, 0.3f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<Car> car(new Car(type_.GetRef(), 0, 1));
    car->SetSpeed(Vector3(0, 0, c.vz));
    car->turn = c.turn;
    car->KeyboardPilot(c.keys, 0.05f);
    EXPECT_FLOAT_EQ(car->thrustWanted, c.thrustWanted);
    EXPECT_EQ(car->pilotBrake, c.brake);
  }
  // Throttle starts the engine and wakes the car.
  car_->KeyboardPilot(forward, 0.05f);
  EXPECT_TRUE(car_->IsEngineOn());
  EXPECT_FALSE(car_->IsStopped());
  // The steering rates: out fast and back slowly at rest, the other way round at speed.
  EXPECT_FLOAT_EQ(car_->turnRateUp, 0.9f);
  EXPECT_FLOAT_EQ(car_->turnRateDown, 0.8f);
  Moving(20.0f);
  car_->KeyboardPilot(CarKeys(), 0.05f);
  EXPECT_FLOAT_EQ(car_->turnRateUp, 0.3f);
  EXPECT_FLOAT_EQ(car_->turnRateDown, 1.6f);
  // "CarRight" asks the full right lock.
  CarKeys right;
  right.right = 1.0f;
  car_->KeyboardPilot(right, 0.05f);
  EXPECT_FLOAT_EQ(car_->turnWanted, 1.0f);
}

// Blocked ahead (positive lengths) or behind (negative) as the test says.
class Probe : public CarWayProbe {
public:
  bool Blocked(const Car&, float length) const override { return length > 0.0f ? ahead : behind; }
  bool ahead = false;
  bool behind = false;
};

TEST_F(CarPilots, TheAIReversesTowardsATargetBehindItForTwoSecondsThenDrivesOn) {
  Probe probe;
  // Wheel already at the mirrored lock, so the steering does not hold the throttle back.
  car_->turn = -1.0f;
  CarSteering wish{5.0f, 1.7453293f /* 100 degrees left */, 0.0f};
  car_->AIPilot(wish, 0.1f, probe);
  EXPECT_LT(car_->thrustWanted, 0.0f);
  EXPECT_FLOAT_EQ(car_->turnWanted, -1.0f);  // the heading mirrored: the opposite lock backwards
  {
    // A target 175 degrees off is 5 degrees off the tail: backing up needs only a little
    // steering (4 x 5 degrees, softened near the centre), not the full lock.
    Ref<Car> other(new Car(type_.GetRef(), 0, 1));
    other->AIPilot(CarSteering{5.0f, 3.0543261f, 0.0f}, 0.1f, probe);
    const float h = 0.08726646f;
    EXPECT_NEAR(other->turnWanted, -4.0f * h * h * 5.729578f, 1e-4f);
  }
  EXPECT_NEAR(car_->reverseTimeLeft, 1.9f, 1e-5f);
  // The target now 45 degrees off: the manoeuvre runs out its time.
  wish.heading = 0.7853982f;
  float time = 0.1f;
  while (car_->reverseTimeLeft > 0.0f && time < 5.0f) {
    car_->AIPilot(wish, 0.1f, probe);
    time += 0.1f;
  }
  EXPECT_NEAR(time, 2.0f, 0.11f);
  EXPECT_FLOAT_EQ(car_->forwardTimeLeft, 1.0f);
  car_->turn = 1.0f;
  car_->AIPilot(wish, 0.1f, probe);
  EXPECT_GT(car_->thrustWanted, 0.0f);
  EXPECT_NEAR(car_->forwardTimeLeft, 0.9f, 1e-5f);
}

TEST_F(CarPilots, TheAIStuckAtAWallKeepsReversingWithTheTargetAhead) {
  Probe probe;
  probe.ahead = true;
  car_->SetObjectContact(1);
  car_->turn = -1.0f;  // the mirrored heading (pi) asks the full lock backwards
  const CarSteering wish{5.0f, 0.0f, 0.0f};
  for (int i = 0; i < 10; i++) car_->AIPilot(wish, 0.1f, probe);
  EXPECT_TRUE(car_->reverseNeeded);
  EXPECT_NEAR(car_->reverseTimeLeft, 1.0f, 1e-4f);
  EXPECT_LT(car_->thrustWanted, 0.0f);
  // Something behind it too: the manoeuvre is broken off and the car waits a second forward.
  probe.behind = true;
  car_->AIPilot(wish, 0.1f, probe);
  EXPECT_EQ(car_->reverseTimeLeft, 0.0f);
  EXPECT_FLOAT_EQ(car_->forwardTimeLeft, 1.0f);
}

TEST_F(CarPilots, TheAISlowsForCurves) {
  Probe probe;
  // At 5 m/s with 20 m/s wanted: in a curve of pi/8 it holds 5 m/s, on a straight it speeds up.
  Moving(5.0f);
  car_->AIPilot(CarSteering{20.0f, 0.0f, 0.3926991f}, 0.1f, probe);
  EXPECT_NEAR(car_->thrustWanted, 0.0f, 1e-5f);
  car_->AIPilot(CarSteering{20.0f, 0.0f, 0.0f}, 0.1f, probe);
  EXPECT_GT(car_->thrustWanted, 0.5f);
  // A fast car just past pi/64 is held at about 100 km/h (not its 200): at that speed it
  // barely lifts off the throttle.
  type_->maxSpeed = 200.0f;
  Moving(27.777779f);
  car_->thrust = 0.0f;
  car_->AIPilot(CarSteering{40.0f, 0.0f, 0.05f}, 0.1f, probe);
  EXPECT_LT(car_->thrustWanted, 0.0f);
  EXPECT_GT(car_->thrustWanted, -0.05f);
}

}  // namespace

namespace {

// The player's input as the test sets it.
class TestInput : public CarDriverInput {
public:
  bool ControlsDriver(const Entity& driver) const override { return &driver == player; }
  bool Suspended() const override { return suspended; }
  CarKeys Keys() override { return keys; }
  const Entity* player = nullptr;
  bool suspended = false;
  CarKeys keys;
};

using test_support::FrameServices;

TEST_F(CarPilots, TheSecondaryStepRunsThePilotOfWhoDrives) {
  FrameServices frames;
  TestInput input;
  CarDriverInput* previous = SetCarDriverInput(&input);
  Ref<Entity> driver(new Entity(nullptr));
  car_->SetDriver(driver.GetRef());
  input.keys.forward = 1.0f;

  // The player drives: his keys.
  input.player = driver.GetRef();
  car_->SimulateAI(0.1f, 0);
  EXPECT_FLOAT_EQ(car_->thrustWanted, 0.75f);
  // Suspended, the next world frame (the player's pilot runs once a frame): held.
  input.suspended = true;
  frames.frame++;
  car_->SimulateAI(0.1f, 0);
  EXPECT_EQ(car_->thrustWanted, 0.0f);
  EXPECT_TRUE(car_->pilotBrake);
  // An AI driver of this machine with nowhere to go holds the car too.
  input.suspended = false;
  input.player = nullptr;
  car_->thrustWanted = 0.5f;
  car_->pilotBrake = false;
  car_->SimulateAI(0.1f, 0);
  EXPECT_EQ(car_->thrustWanted, 0.0f);
  EXPECT_TRUE(car_->pilotBrake);
  // A driver on another machine: the received demand stands.
  driver->SetLocal(false);
  car_->thrustWanted = 0.5f;
  car_->turnRateUp = 0.3f;
  car_->SimulateAI(0.1f, 0);
  EXPECT_EQ(car_->thrustWanted, 0.5f);
  EXPECT_EQ(car_->turnRateUp, 1.0f);
  SetCarDriverInput(previous);
}

// A driver who records how his look was turned and within which limits.
class LookingDriver : public Person {
public:
  void TurnLook(float dyaw, float dpitch, const ViewPars* limits, bool, bool) override {
    turns++;
    yaw = dyaw;
    pitch = dpitch;
    lastLimits = limits;
  }
  int turns = 0;
  float yaw = 0.0f, pitch = 0.0f;
  const ViewPars* lastLimits = nullptr;
};

// The aiming keys while the player drives turn his look within the driver's view, by three
// times the axes a second.
TEST_F(CarPilots, ThePlayersAimingKeysTurnTheDriversLook) {
  class AimingInput : public TestInput {
  public:
    float AimAxis(bool vertical) override { return vertical ? 0.5f : -1.0f; }
    bool VehicleAimActive() const override { return true; }
  } input;
  CarDriverInput* previous = SetCarDriverInput(&input);
  Ref<LookingDriver> driver(new LookingDriver());
  car_->SetDriver(driver.GetRef());
  input.player = driver.GetRef();
  car_->SimulateAI(0.1f, 0);
  SetCarDriverInput(previous);
  EXPECT_EQ(driver->turns, 1);
  EXPECT_FLOAT_EQ(driver->yaw, -0.3f);
  EXPECT_FLOAT_EQ(driver->pitch, 0.15f);
  EXPECT_EQ(driver->lastLimits, car_->DriverViewPars(0));
}

TEST_F(CarPilots, ThePlayersKeysDriveOncePerWorldFrame) {
  FrameServices frames;
  TestInput input;
  CarDriverInput* previous = SetCarDriverInput(&input);
  Ref<Entity> driver(new Entity(nullptr));
  car_->SetDriver(driver.GetRef());
  input.player = driver.GetRef();
  input.keys.forward = 1.0f;
  car_->SimulateAI(0.1f, 0);
  EXPECT_FLOAT_EQ(car_->thrustWanted, 0.75f);
  // A second step in the same frame leaves the demand alone; the next frame drives again.
  car_->thrustWanted = 0.1f;
  car_->SimulateAI(0.1f, 0);
  EXPECT_FLOAT_EQ(car_->thrustWanted, 0.1f);
  frames.frame++;
  car_->SimulateAI(0.1f, 0);
  EXPECT_FLOAT_EQ(car_->thrustWanted, 0.75f);
  EXPECT_EQ(car_->playerDriverStamp, 8);
  SetCarDriverInput(previous);
}

}  // namespace

#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"
#include "sim/soldier/person.hpp"

namespace {

class StopServices : public SoldierAIServices {
public:
  StopServices() : previous_(SetSoldierAIServices(this)) {}
  ~StopServices() override { SetSoldierAIServices(previous_); }
  void OnVehicleStopped(AIBrain&) override { stopped++; }
  int stopped = 0;

private:
  SoldierAIServices* previous_;
};

TEST_F(CarPilots, AnAIDriverToldToStopReportsTheCarStoppedOnceItAllButStands) {
  StopServices services;
  Ref<Person> driver(new Person());
  driver->SetBrain(new AIBrain(driver.GetRef()));
  car_->SetDriver(driver.GetRef());
  AIBrain& unit = *car_->DriverBrain();
  struct Case {
    int state;
    float speed;
    int reports;
  };
  const Case cases[] = {{AIBrain::kPlanStopping, 3.0f, 0}, {AIBrain::kPlanStopping, 0.5f, 1},
                        {AIBrain::kPlanStopped, 0.0f, 0}, {AIBrain::kPlanOK, 0.0f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    services.stopped = 0;
    unit.SetPlanningState(c.state);
    Moving(c.speed);
    car_->SimulateAI(0.1f, 0);
    EXPECT_EQ(services.stopped, c.reports);
    EXPECT_TRUE(car_->pilotBrake);
  }
}

// Stopping for its passengers, the car waits for them by how far they have to walk: 30 s and 2 s a
// metre for the farthest.
TEST_F(CarPilots, AnAIDriverStoppingForItsPassengersStartsTheirGetOutWait) {
  StopServices services;
  Ref<Person> driver(new Person());
  driver->SetBrain(new AIBrain(driver.GetRef()));
  car_->SetDriver(driver.GetRef());
  Ref<Person> passenger(new Person());
  passenger->SetBrain(new AIBrain(passenger.GetRef()));
  passenger->SetPosition(car_->Position() + Vector3(10, 0, 0));
  car_->AddGetOutUnit(passenger->GetBrain());
  AIBrain& unit = *car_->DriverBrain();
  unit.SetPlanningState(AIBrain::kPlanStopping);
  Moving(3.0f);
  car_->SimulateAI(0.1f, 0);
  EXPECT_EQ(car_->getoutWaitUntil, Time(Time::kMax)) << "still rolling";
  Moving(0.5f);
  car_->SimulateAI(0.1f, 0);
  EXPECT_EQ(services.stopped, 1);
  const Time now(time_detail::Saturate(GEntityServices().SimulationTimeMs()));
  EXPECT_EQ(car_->getoutWaitUntil, now + 50.0f);
}

TEST_F(CarPilots, AnAIDriverDrivesAlongItsBrainsPath) {
  Ref<Person> driver(new Person());
  driver->SetBrain(new AIBrain(driver.GetRef()));
  car_->SetDriver(driver.GetRef());
  AIBrain& unit = *car_->DriverBrain();
  unit.SetPlanningState(AIBrain::kPlanOK);
  // No path: the car stands.
  car_->SimulateAI(0.1f, 0);
  EXPECT_EQ(car_->thrustWanted, 0.0f);
  EXPECT_TRUE(car_->pilotBrake);
  // A path straight ahead (10 m/s): the car pulls away without turning.
  for (int i = 0; i < 6; i++) unit.GetPath().Add(Vector3(0.0f, 0.0f, 20.0f * i), 2.0f * i);
  car_->SimulateAI(0.1f, 0);
  EXPECT_GT(car_->thrustWanted, 0.1f);
  EXPECT_FALSE(car_->pilotBrake);
  EXPECT_NEAR(car_->turnWanted, 0.0f, 1e-3f);
  // A path off to the right: it steers right.
  unit.GetPath().Clear();
  for (int i = 0; i < 6; i++) unit.GetPath().Add(Vector3(20.0f * i, 0.0f, 20.0f), 2.0f * i);
  car_->SimulateAI(0.1f, 0);
  EXPECT_GT(car_->turnWanted, 0.02f);
}

}  // namespace

#include <set>

#include "model/lod_shape.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/armed/actions/ui_actions.hpp"

namespace {

TEST_F(CarPilots, TheLaunchersActionsAreOfferedToTheCommanderAndMoveTheLauncher) {
  type_->scudModel = new LODShape("", 0.0f);
  Ref<Person> commander(new Person());
  AIBrain* brain = new AIBrain(commander.GetRef());
  commander->SetBrain(brain);
  commander->SetInVehicle(1);
  commander->SetInVehicleLink(car_.GetRef());
  car_->SetDriver(commander.GetRef());
  car_->SetEffectiveCommander(commander.GetRef());
  Ref<Person> other(new Person());
  AIBrain* otherBrain = new AIBrain(other.GetRef());
  other->SetBrain(otherBrain);
  auto& state = static_cast<CarVisualState&>(car_->CurrentState());
  const auto launcherActions = [&](AIBrain* unit) {
    UIActions actions;
    car_->GetActions(actions, unit, true);
    std::multiset<int> out;
    for (int i = 0; i < actions.Size(); i++) {
      const int t = actions[i].action->GetType();
      if (t == ATScudLaunch || t == ATScudStart || t == ATScudCancel) out.insert(t);
    }
    return out;
  };
  const auto perform = [&](UIActionType type) { car_->PerformAction(ActionBasic(type, car_.GetRef()), brain); };

  EXPECT_EQ(launcherActions(brain), std::multiset<int>{ATScudLaunch});
  EXPECT_TRUE(launcherActions(otherBrain).empty()) << "only the commander launches";
  perform(ATScudLaunch);
  EXPECT_EQ(state.scudState, 1.0f);
  EXPECT_EQ(car_->scudRate, 0.1f);
  EXPECT_EQ(launcherActions(brain), std::multiset<int>{ATScudCancel}) << "rising: cancel";
  state.scudState = 2.5f;
  EXPECT_EQ(launcherActions(brain), (std::multiset<int>{ATScudStart, ATScudCancel}));
  perform(ATScudStart);
  EXPECT_EQ(state.scudState, 3.0f);
  EXPECT_EQ(car_->scudRate, 0.1f);
  state.scudState = 3.5f;
  EXPECT_TRUE(launcherActions(brain).empty());
  perform(ATScudCancel);
  EXPECT_EQ(state.scudState, 2.0f);
  EXPECT_EQ(car_->scudRate, -0.1f);
  state.scudState = 1.5f;
  EXPECT_EQ(launcherActions(brain), std::multiset<int>{ATScudLaunch}) << "sinking: launch again";
  brain->SetLifeState(LSUnconscious);
  EXPECT_TRUE(launcherActions(brain).empty()) << "an unconscious commander";
  brain->SetLifeState(LSAsleep);
  EXPECT_FALSE(launcherActions(brain).empty());
  // Without a launcher model there is nothing to launch.
  type_->scudModel = nullptr;
  state.scudState = 0.0f;
  EXPECT_TRUE(launcherActions(brain).empty());
}

}  // namespace
