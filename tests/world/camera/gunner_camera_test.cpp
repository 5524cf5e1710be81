// The camera's own unit getting in as a vehicle's gunner, with the world's services: the camera
// goes into the vehicle (the gunner's view becoming the internal one, other views kept) and the
// vehicle fades in; another unit's get-in leaves the camera alone.

#include <gtest/gtest.h>

#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "world/utilities/world_utilities.hpp"
#include "world/world_fixture.hpp"

namespace {

using world_utils::kCameraGunner;
using world_utils::kCameraInternal;
constexpr int kCameraExternal = 2;

int FadeIns(const Entity& vehicle) {
  int n = 0;
  for (int i = 0; i < vehicle.Activities().Size(); i++) {
    if (dynamic_cast<const ActivityFadeIn*>(vehicle.Activities()[i].GetRef())) n++;
  }
  return n;
}

class GunnerCameraTest : public world_test::WorldTest {
protected:
  // The world takes a person's unit for the camera's only when the person's type is an AI type.
  Ref<Person> Soldier() {
    Ref<Person> person(new Person(soldierType_.GetRef()));
    person->SetBrain(new AIBrain(person.GetRef()));
    return person;
  }

private:
  Ref<EntityAIType> soldierType_{new EntityAIType("soldier")};
};

TEST_F(GunnerCameraTest, TheCamerasUnitTakesTheCameraIntoTheVehicleWithTheGunnersViewMadeInternal) {
  struct Case {
    int viewBefore;
    bool cameraOnGunner;
    int viewAfter;
  };
  const Case cases[] = {
      {kCameraGunner, true, kCameraInternal},
      {kCameraExternal, true, kCameraExternal},
      {kCameraGunner, false, kCameraGunner},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.viewBefore << (c.cameraOnGunner ? " on the gunner" : " on another"));
    Ref<TransportType> type(new TransportType("truck"));
    Ref<Transport> truck(new Transport(type.GetRef()));
    Turret* gun = truck->AddTurret(new TurretType(true));
    Ref<Person> gunner = Soldier(), other = Soldier();
    Person* watched = c.cameraOnGunner ? gunner.GetRef() : other.GetRef();
    world_->SwitchCameraTo(watched, c.viewBefore, false);
    ASSERT_EQ(GArmedViewServices().CameraBrain(), watched->GetBrain());

    gunner->GetBrain()->GetInAsGunner(truck.GetRef());

    EXPECT_EQ(gun->GetGunner(), gunner.GetRef());
    EXPECT_EQ(world_->GetCameraObject(), c.cameraOnGunner ? static_cast<Object*>(truck.GetRef()) : watched);
    EXPECT_EQ(world_->GetCameraType(), c.viewAfter);
    EXPECT_EQ(FadeIns(*truck), c.cameraOnGunner ? 1 : 0);
    world_->SwitchCameraTo(nullptr, kCameraInternal, false);
  }
}

}  // namespace
