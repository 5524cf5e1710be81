// The AI driver's look along its way in a landscape: parked cars just ahead of or behind the
// car start or block its reverse manoeuvre, a manoeuvre that ends makes the driver plan his way
// again, and a commander's order to back up turns the look round.

#include <gtest/gtest.h>

#include "core/math/time_values.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace {

class CarWay : public ::testing::Test {
protected:
  void SetUp() override {
    savedNow_ = now;
    now = Time(1000);
    previousLand_ = TheLandscape;
    TheLandscape = &land_;
    // A 3 x 6 m body of 1500 kg (radius about 3.9 m: the look reaches 5.9 m ahead, 7.8 m back).
    Ref<LODShape> shape = landscape_test::ModelOf(
        "waycar.t3d", {{landscape_test::BoxGeometry({{{-1.5f, 0, -3}, {1.5f, 2, 3}}}), Resolution::kGeometry}});
    AutoArray<float> masses;
    const int n = shape->GeometryLevel()->NVertices();
    for (int i = 0; i < n; i++) masses.Add(1500.0f / static_cast<float>(n));
    shape->SetMassPoints(masses);
    shape->CalculateMass();
    type_ = new CarType("WayCar");
    static_cast<EntityType*>(type_.GetRef())->ShapeLoaded(shape.GetRef());
    type_->_fuelCapacity = 100.0f;
    type_->maxSpeed = 90.0f;
    own_ = Place(Vector3(300, 0, 300));
    driver_ = new Person();
    driver_->SetBrain(new AIBrain(driver_.GetRef()));
    own_->SetDriver(driver_.GetRef());
  }
  void TearDown() override {
    for (const Ref<Car>& car : parked_) land_.UnregisterEntity(car.GetRef());
    land_.UnregisterEntity(own_.GetRef());
    TheLandscape = previousLand_;
    now = savedNow_;
  }
  // A standing car of the type facing +z, filed in the landscape.
  Ref<Car> Place(const Vector3& position) {
    Ref<Car> car = new Car(type_.GetRef(), 0, 1);
    car->SetPosition(position);
    land_.RegisterEntity(car.GetRef());
    return car;
  }
  void Park(float z) { parked_.push_back(Place(Vector3(300, 0, 300 + z))); }
  // A path straight ahead planned 10 s ago, the driver on his way.
  void GiveStraightPath() {
    AIBrain& unit = *own_->DriverBrain();
    unit.GetPath().Clear();
    for (int i = 0; i < 6; i++) unit.GetPath().Add(Vector3(300.0f, 0.0f, 300.0f + 20.0f * i), 2.0f * i);
    unit.GetPath().SetSearchTime(now - 10.0f);
    unit.SetPlanningState(AIBrain::kPlanOK);
  }

  Landscape land_{nullptr, nullptr};
  Landscape* previousLand_ = nullptr;
  Time savedNow_;
  Ref<CarType> type_;
  Ref<Person> driver_;
  Ref<Car> own_;
  std::vector<Ref<Car>> parked_;
};

TEST_F(CarWay, ParkedCarsAheadAndBehindStartOrBlockTheReverseManoeuvre) {
  struct Case {
    const char* what;
    std::vector<float> parked;  // where the parked cars stand along the way (m)
    bool backwardsOrder;
    bool reverses;  // one step backwards, then 1 s forward with the way planned again
    bool waits;     // the manoeuvre blocked: 1 s forward with the old way
  };
  const Case cases[] = {
      {"a car 30 m ahead", {30.0f}, false, false, false},
      {"a car just ahead", {7.5f}, false, true, false},
      {"a car just ahead and one just behind", {7.5f, -9.0f}, false, false, true},
      {"a car just behind", {-9.0f}, false, false, false},
      {"backing up with a car just ahead", {7.5f}, true, false, false},
      {"backing up with a car just behind", {-7.5f}, true, true, false},
  };
  // The driver leads his group, so that his own commander step (which runs before his pilot)
  // keeps a back order.
  Ref<AIGroup> group(new AIGroup());
  own_->DriverBrain()->SetGroup(group.GetRef());
  group->SetLeader(own_->DriverBrain());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const Ref<Car>& car : parked_) land_.UnregisterEntity(car.GetRef());
    parked_.clear();
    for (const float z : c.parked) Park(z);
    own_->reverseTimeLeft = own_->forwardTimeLeft = 0.0f;
    own_->reverseNeeded = false;
    own_->commandState = c.backwardsOrder ? Transport::kCmdBack : Transport::kCmdNone;
    GiveStraightPath();
    own_->SimulateAI(0.1f, 0);
    EXPECT_FLOAT_EQ(own_->forwardTimeLeft, c.reverses || c.waits ? 1.0f : 0.0f);
    EXPECT_LE(own_->reverseTimeLeft, 0.0f);
    EXPECT_EQ(own_->DriverBrain()->GetPath().Size() == 0, c.reverses) << "the way planned again";
  }
}

TEST_F(CarWay, AManoeuvreBrokenOffByATargetAheadPlansTheWayAgain) {
  // Half a second of reversing left, the way now straight ahead: 2 s forward and a new plan.
  GiveStraightPath();
  own_->reverseTimeLeft = 0.5f;
  own_->SimulateAI(0.1f, 0);
  EXPECT_EQ(own_->reverseTimeLeft, 0.0f);
  EXPECT_NEAR(own_->forwardTimeLeft, 2.0f, 0.11f);
  EXPECT_EQ(own_->DriverBrain()->GetPath().Size(), 0);
}

TEST_F(CarWay, AManoeuvreEndsWithANewPlanOnlyForAPathOldEnoughAndADriverUnderWay) {
  struct Case {
    const char* what;
    int points;
    float age;
    int state;
    bool replans;
  };
  const Case cases[] = {
      {"a path planned 10 s ago", 6, 10.0f, AIBrain::kPlanOK, true},
      {"a path planned 2 s ago", 6, 2.0f, AIBrain::kPlanOK, false},
      {"a path of one point", 1, 10.0f, AIBrain::kPlanOK, false},
      {"a driver stopping for his crew", 6, 10.0f, AIBrain::kPlanStopping, false},
      {"a driver standing for his crew", 6, 10.0f, AIBrain::kPlanStopped, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AIBrain& unit = *own_->DriverBrain();
    unit.GetPath().Clear();
    for (int i = 0; i < c.points; i++) unit.GetPath().Add(Vector3(300.0f, 0.0f, 300.0f + 20.0f * i), 2.0f * i);
    unit.GetPath().SetSearchTime(now - c.age);
    unit.SetPlanningState(c.state);
    own_->ForceReplan();
    EXPECT_EQ(unit.GetPath().Size() == 0, c.replans);
  }
  // Without a driver nothing happens.
  own_->SetDriver(nullptr);
  own_->ForceReplan();
}

}  // namespace
