// What the tests of an AI car passing a parked one share: a flat landscape with the AI caches,
// a 2.4 x 6 m car type with the shipped trucks' look-ahead, cars placed on it, and the clearance
// between two car bodies seen from above.

#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ai/landscape_ai_caches.hpp"
#include "core/math/time_values.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_ai_caches.hpp"
#include "tests/terrain/landscape_fixture.hpp"
#include "vehicles/vehicle_kinds.hpp"

namespace car_pass_fixture {

// The body: 2.4 m wide, 6 m long.
constexpr float kHalfWidth = 1.2f;
constexpr float kHalfLength = 3.0f;

// A car body seen from above: centre, unit heading.
struct Body {
  float x, z, dx, dz;
};

// The clearance between two bodies: the widest gap between them along one of the separating
// axes of two rectangles (each one's heading and its right); 0 or less when they overlap.
inline float Clearance(const Body& a, const Body& b) {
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

class CarPassTest : public ::testing::Test {
protected:
  // `model` names the car type's model (each test its own).
  void SetUpCars(const char* model) {
    savedNow_ = now;
    now = Time(1000);
    previousLand_ = TheLandscape;
    previousFactory_ = SetLandscapeAICacheFactory(nullptr);
    InstallLandscapeAICaches();
    land_.InitTerrainGrid(16, 50.0f);
    land_.RecreateAICaches();
    TheLandscape = &land_;
    Ref<LODShape> shape = landscape_test::ModelOf(
        model, {{landscape_test::BoxGeometry({{{-kHalfWidth, 0, -kHalfLength}, {kHalfWidth, 2, kHalfLength}}}),
                 Resolution::kGeometry}});
    AutoArray<float> masses;
    const int n = shape->GeometryLevel()->NVertices();
    for (int i = 0; i < n; i++) masses.Add(1500.0f / static_cast<float>(n));
    shape->SetMassPoints(masses);
    shape->CalculateMass();
    type_ = new CarType(model);
    static_cast<EntityType*>(type_.GetRef())->ShapeLoaded(shape.GetRef());
    type_->_fuelCapacity = 100.0f;
    type_->maxSpeed = 90.0f;
    // The shipped trucks' look-ahead along the path.
    type_->_steerAheadSimul = 0.8f;
    type_->_predictTurnSimul = 1.2f;
  }
  void TearDownCars() {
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
};

}  // namespace car_pass_fixture
