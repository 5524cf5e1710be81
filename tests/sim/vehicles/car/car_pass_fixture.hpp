// What the tests of an AI car passing a parked one share: a flat landscape with the AI caches,
// a 2.4 x 6 m car type with the shipped trucks' look-ahead, cars placed on it, the clearance
// between two car bodies seen from above, and cars driven as a column by the units of a group.

#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/math/time_values.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/paths/landscape_ai_caches.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_ai_caches.hpp"
#include "tests/terrain/landscape_fixture.hpp"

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

// A new unit of `group`, a person of `soldierType`, seated as the vehicle's driver; `drivers`
// and `units` hold them for the test.
inline AIUnit* SeatUnitDriver(Entity& vehicle, EntityAIType* soldierType, AIGroup& group,
                              std::vector<Ref<Person>>& drivers, std::vector<Ref<AIUnit>>& units) {
  Ref<Person> driver(new Person(soldierType));
  Ref<AIUnit> unit(new AIUnit(driver.GetRef()));
  driver->SetBrain(unit.GetRef());
  if (auto* transport = dynamic_cast<Transport*>(&vehicle)) transport->SetDriver(driver.GetRef());
  driver->SetInVehicle(1);
  driver->SetInVehicleLink(&vehicle);
  group.AddUnit(unit.GetRef());
  drivers.push_back(driver);
  units.push_back(unit);
  return unit.GetRef();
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

// Cars driven as a column: their drivers are units of one group of the west side, led by the
// first car's driver, at the shipped trucks' column spacing.
class CarColumnTest : public CarPassTest {
protected:
  // A driver who is a unit of the column's group, seated in the car.
  AIUnit* SeatUnit(Car& car) {
    if (!soldierType_) {
      soldierType_ = new EntityAIType("soldier");
      soldierType_->maxSpeed = 18.0f;
    }
    return SeatUnitDriver(car, soldierType_.GetRef(), *group_, drivers_, units_);
  }
  // A new group whose leader drives `leader` and whose next unit drives `follower`, both trails
  // laid from where the cars stand; the follower's unit.
  AIUnit* FormColumn(Car& leader, Car& follower) {
    type_->formationZ = 30.0f;
    if (!center_) center_ = new AICenter(TWest, 1);
    group_ = new AIGroup();
    center_->AddGroup(group_.GetRef());
    AIUnit* lead = SeatUnit(leader);
    group_->SetLeader(lead);
    group_->GetMainSubgroup()->SelectLeader(lead);
    AIUnit* follow = SeatUnit(follower);
    leader.ResetTrail(leader.Transform());
    follower.ResetTrail(follower.Transform());
    return follow;
  }
  // Takes the drivers' units out of the group.
  void ClearColumn() {
    if (group_) {
      for (const Ref<AIUnit>& unit : units_) group_->RemoveUnit(unit.GetRef());
    }
    units_.clear();
  }

  Ref<EntityAIType> soldierType_;
  Ref<AICenter> center_;
  Ref<AIGroup> group_;
  std::vector<Ref<Person>> drivers_;
  std::vector<Ref<AIUnit>> units_;
};

}  // namespace car_pass_fixture
