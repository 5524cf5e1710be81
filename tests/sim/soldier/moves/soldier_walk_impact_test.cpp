// A soldier's impact with what he is pressed into: a walker who steps into a vehicle standing
// still is not hurt; one hit by a moving vehicle, falling onto a parked one or walking into a
// wall is.

#include <cmath>

#include "entity/placement/landscape_surface.hpp"
#include "tests/sim/soldier/soldier_fixture.hpp"

namespace soldier_test {
namespace {

using SoldierWalkImpact = SoldierFixture;

// Flat ground at y = 0; the soldier stands 0.35 m inside `vehicle`, which pushes him back west.
class VehicleAhead : public LandscapeSurface {
public:
  float SurfaceY(float, float, float* dX, float* dZ) const override {
    if (dX) *dX = 0.0f;
    if (dZ) *dZ = 0.0f;
    return 0.0f;
  }
  float RoadSurfaceY(const Vector3& p, float* dX, float* dZ) const override { return SurfaceY(p[0], p[2], dX, dZ); }
  void ObjectCollision(AutoArray<CollisionContact>& contacts, Object*, const ObjectVisualState& state, bool,
                       bool*) const override {
    CollisionContact c;
    c.object = vehicle;
    c.direction = Vector3(-1.0f, 0.0f, 0.0f);
    c.under = 0.35f;
    contacts.Add(c);
  }
  Object* vehicle = nullptr;
};

TEST_F(SoldierWalkImpact, AWalkIntoAStandingVehicleDoesNotHurtButAMovingOneOrAFallOntoItDoes) {
  struct Case {
    const char* what;
    float vehicleSpeed;  // towards him (m/s, along -x)
    bool landed;         // on his feet before the step
    bool wall;           // a static object in place of the vehicle
    bool hurt;
  };
  const Case cases[] = {
      {"walks into the parked vehicle", 0.0f, true, false, false},
      {"walks into one creeping at 0.4 m/s", 0.4f, true, false, false},
      {"is run into at 3 m/s", 3.0f, true, false, true},
      {"falls against the parked vehicle", 0.0f, false, false, true},
      {"walks into a wall", 0.0f, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<Entity> vehicle(new Entity(nullptr));
    vehicle->SetSpeed(Vector3(-c.vehicleSpeed, 0.0f, 0.0f));
    Ref<Object> wall(new Object());
    VehicleAhead land;
    land.vehicle = c.wall ? wall.GetRef() : vehicle.GetRef();
    const LandscapeSurface* previous = SetLandscapeSurface(&land);
    man_->SetTotalDamage(0.0f);
    man_->SetSpeed(Vector3(0.0f, 0.0f, 0.0f));
    man_->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, c.landed ? 0.0f : 0.5f, 0.0f)));
    man_->landed = c.landed;
    man_->lastCollisionDepth = 0.0f;
    // Pressed 0.35 m into it where his last step left him clear of it: his moves step him on
    // (a walk of 3.5 m/s over 0.1 s); in the air his speed does.
    if (!c.landed) man_->SetSpeed(Vector3(3.5f, 0.0f, 0.0f));
    man_->SimulateMovement(0.0f, c.landed ? 0.35f : 0.0f, 0.0f, man_->MovesBlend(), 0.35f, 0.1f, 0);
    SetLandscapeSurface(previous);
    EXPECT_EQ(man_->GetTotalDamage() > 0.0f, c.hurt) << man_->GetTotalDamage();
  }
}

}  // namespace
}  // namespace soldier_test
