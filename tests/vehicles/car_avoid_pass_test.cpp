// An AI car on its path past a car parked on it, as its AI step steers it: the step's wish
// (TankOrCar::AISteering) moves the car, at the uneven steps a loaded real-time server takes,
// and the two bodies must not touch.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ai/ai_brain.hpp"
#include "ai/landscape_ai_caches.hpp"
#include "core/math/time_values.hpp"
#include "soldier/person.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_ai_caches.hpp"
#include "tests/terrain/landscape_fixture.hpp"
#include "vehicles/vehicle_kinds.hpp"

namespace car_avoid_pass_test {

// The body: 2.4 m wide, 6 m long.
constexpr float kHalfWidth = 1.2f;
constexpr float kHalfLength = 3.0f;

// A car body seen from above: centre, unit heading.
struct Body {
  float x, z, dx, dz;
};

// The clearance between two bodies: the widest gap between them along one of the separating
// axes of two rectangles (each one's heading and its right); 0 or less when they overlap.
float Clearance(const Body& a, const Body& b) {
  const float axes[4][2] = {{a.dx, a.dz}, {a.dz, -a.dx}, {b.dx, b.dz}, {b.dz, -b.dx}};
  float widest = -1e9f;
  for (const auto& axis : axes) {
    const auto extent = [&](const Body& r) {
      return kHalfLength * std::fabs(r.dx * axis[0] + r.dz * axis[1]) +
             kHalfWidth * std::fabs(r.dz * axis[0] - r.dx * axis[1]);
    };
    const float gap = std::fabs((b.x - a.x) * axis[0] + (b.z - a.z) * axis[1]);
    widest = std::max(widest, gap - extent(a) - extent(b));
  }
  return widest;
}

class CarAvoidPass : public ::testing::Test {
protected:
  void SetUp() override {
    savedNow_ = now;
    now = Time(1000);
    previousLand_ = TheLandscape;
    previousFactory_ = SetLandscapeAICacheFactory(nullptr);
    InstallLandscapeAICaches();
    land_.InitTerrainGrid(16, 50.0f);
    land_.RecreateAICaches();
    TheLandscape = &land_;
    Ref<LODShape> shape = landscape_test::ModelOf(
        "passcar.t3d", {{landscape_test::BoxGeometry({{{-kHalfWidth, 0, -kHalfLength}, {kHalfWidth, 2, kHalfLength}}}),
                         Resolution::kGeometry}});
    AutoArray<float> masses;
    const int n = shape->GeometryLevel()->NVertices();
    for (int i = 0; i < n; i++) masses.Add(1500.0f / static_cast<float>(n));
    shape->SetMassPoints(masses);
    shape->CalculateMass();
    type_ = new CarType("PassCar");
    static_cast<EntityType*>(type_.GetRef())->ShapeLoaded(shape.GetRef());
    type_->_fuelCapacity = 100.0f;
    type_->maxSpeed = 90.0f;
    // The shipped trucks' look-ahead along the path.
    type_->_steerAheadSimul = 0.8f;
    type_->_predictTurnSimul = 1.2f;
  }
  void TearDown() override {
    for (Car* car : {own_.GetRef(), parked_.GetRef()}) {
      if (car) land_.UnregisterEntity(car);
    }
    TheLandscape = previousLand_;
    SetLandscapeAICacheFactory(previousFactory_);
    now = savedNow_;
  }
  Ref<Car> Place(const Vector3& position, float heading, float speed) {
    Ref<Car> car = new Car(type_.GetRef(), 0, 1);
    Set(*car, position, heading, speed);
    land_.RegisterEntity(car.GetRef());
    return car;
  }
  static void Set(Car& car, const Vector3& position, float heading, float speed) {
    const Vector3 direction(std::sin(heading), 0.0f, std::cos(heading));
    Matrix3 m;
    m.SetDirectionAndUp(direction, Vector3(0, 1, 0));
    car.SetOrientation(m);
    car.SetPosition(position);
    car.SetSpeed(direction * speed);
  }
  static Body BodyOf(const Car& car) {
    const Vector3 d = car.Transform().Orientation().Direction();
    const float len = std::hypot(d.x, d.z);
    return Body{car.Position().x, car.Position().z, d.x / len, d.z / len};
  }

  Landscape land_{nullptr, nullptr};
  Landscape* previousLand_ = nullptr;
  const LandscapeAICacheFactory* previousFactory_ = nullptr;
  Time savedNow_;
  Ref<CarType> type_;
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
