// An AI car on its path past a car parked on it, as its AI step steers it: the step's wish
// (TankOrCar::AISteering) moves the car, at the uneven steps a loaded real-time server takes,
// and the two bodies must not touch.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/math/time_values.hpp"
#include "sim/ai/paths/landscape_ai_caches.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_ai_caches.hpp"
#include "tests/sim/vehicles/car/car_pass_fixture.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace car_avoid_pass_test {

using car_pass_fixture::Body;
using car_pass_fixture::Clearance;

class CarAvoidPass : public car_pass_fixture::CarPassTest {
protected:
  void SetUp() override { SetUpCars("passcar.t3d"); }
  void TearDown() override {
    for (Car* car : {own_.GetRef(), parked_.GetRef()}) {
      if (car) land_.UnregisterEntity(car);
    }
    TearDownCars();
  }

  Ref<Person> driver_;
  Ref<Car> own_;
  Ref<Car> parked_;
};

TEST_F(CarAvoidPass, ADriverOnHisPathPassesACarParkedOnItWithoutTouchingItAtEvenAndUnevenSteps) {
  // His path runs north along x = 300 at 10 m/s; an empty car stands on it (or half a metre to
  // its right) at z = 400, facing north. He starts at z = 300 at the path's speed. The test
  // moves him by his AI step's wish: the speed is taken at up to 4 m/s per second (8 braking),
  // and he turns towards the wished heading at 2 per second, at most 0.6 rad/s.
  struct Case {
    const char* what;
    float parkedX;
    std::vector<float> steps;  // repeated
  };
  const Case cases[] = {
      {"on the path, steps of the AI period", 300.0f, {1.0f / 15.0f}},
      {"on the path, uneven steps up to the step cap", 300.0f, {0.1f, 0.02f, 0.1f, 0.067f, 0.1f, 0.04f, 0.1f}},
      {"on the path, every step at the cap", 300.0f, {0.1f}},
      {"half a metre right of the path, uneven steps", 300.5f, {0.1f, 0.03f, 0.1f, 0.1f, 0.05f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    now = now + 60.0f;
    for (Car* car : {own_.GetRef(), parked_.GetRef()}) {
      if (car) land_.UnregisterEntity(car);
    }
    parked_ = Place(Vector3(c.parkedX, 0, 400), 0.0f, 0.0f);
    own_ = Place(Vector3(300, 0, 300), 0.0f, 10.0f);
    driver_ = new Person();
    driver_->SetBrain(new AIBrain(driver_.GetRef()));
    own_->SetDriver(driver_.GetRef());
    driver_->SetInVehicle(1);
    driver_->SetInVehicleLink(own_.GetRef());
    AIBrain* brain = own_->DriverBrain();
    Path& path = brain->GetPath();
    path.Clear();
    for (int i = 0; i <= 30; i++) path.Add(Vector3(300, 0, 300.0f + 10.0f * static_cast<float>(i)), static_cast<float>(i));
    path.SetSearchTime(now);
    brain->SetPlanningState(AIBrain::kPlanBusy);

    float heading = 0.0f, speed = 10.0f;
    float closest = 1e9f, widest = 0.0f;
    float clearance = 1e9f;
    for (size_t step = 0; step < 1000 && own_->Position().z < 470.0f; step++) {
      const float dt = c.steps[step % c.steps.size()];
      now = now + dt;
      path.SetSearchTime(now);  // kept fresh: the path-age check leaves it
      const CarSteering wish = own_->AISteering(dt);
      const float accel = wish.speed >= speed ? 4.0f : 8.0f;
      speed += std::clamp(wish.speed - speed, -accel * dt, accel * dt);
      heading += std::clamp(2.0f * wish.heading, -0.6f, 0.6f) * dt;
      Vector3 p = own_->Position();
      p.x += std::sin(heading) * speed * dt;
      p.z += std::cos(heading) * speed * dt;
      Set(*own_, p, heading, speed);
      clearance = std::min(clearance, Clearance(BodyOf(*own_), BodyOf(*parked_)));
      closest = std::min(closest, std::hypot(p.x - c.parkedX, p.z - 400.0f));
      widest = std::max(widest, std::fabs(p.x - 300.0f));
    }
    // Past it, a quarter of a metre clear of its body all the way, and not thrown off his way.
    EXPECT_GE(own_->Position().z, 470.0f);
    EXPECT_GT(clearance, 0.25f) << "closest centres " << closest << " m, widest off the path " << widest << " m";
    EXPECT_LT(widest, 6.0f);
    EXPECT_LT(std::fabs(own_->Position().x - 300.0f), 1.5f) << "not back on his path";
    own_->SetDriver(nullptr);
  }
}

}  // namespace car_avoid_pass_test
