// The diagnostic line of an AI-driven car: its speed, its driver's path, the rest flag and the
// drive mode, as the debug displays read them.

#include <gtest/gtest.h>

#include <string>

#include "core/math/time_values.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/diag_text.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace {

class EntityDiagText : public ::testing::Test {
protected:
  void SetUp() override {
    savedNow_ = now;
    now = Time(1000);
    Ref<LODShape> shape = landscape_test::ModelOf(
        "diagcar.t3d", {{landscape_test::BoxGeometry({{{-1.5f, 0, -3}, {1.5f, 2, 3}}}), Resolution::kGeometry}});
    type_ = new CarType("DiagCar");
    static_cast<EntityType*>(type_.GetRef())->ShapeLoaded(shape.GetRef());
    type_->maxSpeed = 90.0f;
    car_ = new Car(type_.GetRef(), 0, 1);
    car_->SetPosition(Vector3(100, 0, 100));
  }
  void TearDown() override { now = savedNow_; }
  std::string Line() const {
    DiagText text;
    car_->DiagText(text);
    return text.Text();
  }

  Time savedNow_;
  Ref<CarType> type_;
  Ref<Car> car_;
};

TEST_F(EntityDiagText, ADrivenCarShowsItsSpeedPathLimitAgeAndDriveMode) {
  // No driver brain: no line.
  EXPECT_EQ(Line(), "");
  Ref<Person> driver = new Person();
  driver->SetBrain(new AIBrain(driver.GetRef()));
  car_->SetDriver(driver.GetRef());
  // Without a path the planned speed is 0.
  car_->commandState = 5;
  car_->limitSpeed = 10.0f;
  Path& path = driver->GetBrain()->GetPath();
  path.Clear();
  path.SetSearchTime(now - 2.5f);
  const std::string still = Line();
  EXPECT_EQ(still.rfind("Spd 0.0 (path 0: v:0.0, vMax:36.0: t:2.50)", 0), 0u) << still;
  EXPECT_EQ(still.substr(still.size() - 8), " FORWARD") << still;
  // A path of 100 m over 10 s from behind the car to ahead of it plans 10 m/s, 36 km/h.
  path.Add(Vector3(100, 0, 50), 0.0f);
  path.Add(Vector3(100, 0, 150), 10.0f);
  car_->commandState = 6;
  car_->SetResting(false);
  const std::string driving = Line();
  EXPECT_EQ(driving.rfind("Spd 0.0 (path 2: v:36.0, vMax:36.0: t:2.50)", 0), 0u) << driving;
  EXPECT_EQ(driving.substr(driving.size() - 5), " FAST") << driving;
  EXPECT_EQ(driving.find(" STOP"), std::string::npos) << driving;
  // At rest the line says so before the mode.
  car_->SetResting(true);
  const std::string resting = Line();
  EXPECT_EQ(resting.substr(resting.size() - 10), " STOP FAST") << resting;
}

}  // namespace
