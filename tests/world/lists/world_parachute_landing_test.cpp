// A parachute that comes down in a world: its own step puts the driver out onto the ground
// once the canopy has collapsed, and the empty canopy then deletes itself, leaves the world's
// lists and is gone for whoever only links to it (a mission's variable, a script).

#include <gtest/gtest.h>

#include "core/containers/soft_link.hpp"
#include "model/lod_shape.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"
#include "tests/terrain/landscape_fixture.hpp"
#include "tests/world/world_fixture.hpp"
#include "world/utilities/world_utilities.hpp"

namespace world_test {
namespace {

class WorldParachuteLanding : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    Ref<LODShape> shape = landscape_test::ModelOf(
        "chute.t3d", {{landscape_test::BoxGeometry({{{-1, 0, -1}, {1, 2, 1}}}), Resolution::kGeometry}});
    AutoArray<float> masses;
    const int n = shape->GeometryLevel()->NVertices();
    for (int i = 0; i < n; i++) masses.Add(100.0f / static_cast<float>(n));
    shape->SetMassPoints(masses);
    shape->CalculateMass();
    type_ = new ParachuteType("WorldChute");
    static_cast<EntityType*>(type_.GetRef())->ShapeLoaded(shape.GetRef());
    type_->maxSpeed = 50.0f;
    // The type has no model file to load again: the shape given above goes with the type's
    // last entity unless the test keeps a reference to it, as a loaded mission keeps its models.
    type_->AddShapeRef();
  }
  void TearDown() override {
    world_.reset();
    driver_.Free();
    type_->ReleaseShapeRef();
    WorldTest::TearDown();
  }
  // Drops a canopy with a driver half a metre over the ground and steps the world until the
  // canopy is gone (at most 10 s).
  void LandAndWait(bool dropAnimation, const Vector3& at = Vector3(200, 0.5f, 200), AIGroup* group = nullptr) {
    type_->hasDropAnimation = dropAnimation;
    SoftLink<Entity> link;
    {
      Ref<ParachuteAuto> chute(new ParachuteAuto(type_.GetRef(), 0));
      chute->SetPosition(at);
      chute->SetOpenState(2.0f);
      driver_ = new Person();
      driver_->SetBrain(new AIBrain(driver_.GetRef()));
      if (dead_) driver_->GetBrain()->SetLifeState(AIBrain::kLifeDead);
      if (players_) world_->SetPlayerPerson(driver_.GetRef());
      driver_->SetPosition(chute->Position());
      world_->AddVehicle(chute.GetRef());
      if (group) group->AddVehicle(chute.GetRef());
      if (viewed_) world_->SwitchCameraTo(chute.GetRef(), cameraType_, false);
      chute->GetInDriver(driver_.GetRef(), false);
      ASSERT_EQ(chute->GetDriver(), driver_.GetRef());
      ASSERT_GT(driver_->GetInVehicle(), 0);
      link = SoftLink<Entity>(chute.GetRef());
    }
    // Only the world holds the canopy now; a mission's variable would only link to it.
    for (steps_ = 0; steps_ < 100 && link.GetLink(); steps_++) world_->SimulateEntities(0.1f);
    gone_ = link.GetLink() == nullptr;
  }

  Ref<ParachuteType> type_;
  Ref<Person> driver_;
  int steps_ = 0;
  bool gone_ = false;
  bool viewed_ = false;  // the camera hangs on the canopy (the player's, as he comes down)
  int cameraType_ = 0;    // in this view mode
  bool dead_ = false;     // the driver is a dead unit
  bool players_ = false;  // the driver is the player's person
};

TEST_F(WorldParachuteLanding, WithoutADropAnimationTheCanopyGoesOnTouchingDown) {
  LandAndWait(false);
  EXPECT_TRUE(gone_) << "the landed canopy stayed in the world";
  EXPECT_LT(steps_, 10);
  EXPECT_EQ(driver_->GetInVehicle(), 0);
}

TEST_F(WorldParachuteLanding, TheCanopyDropsPutsItsDriverOutAndLeavesTheWorld) {
  LandAndWait(true);
  EXPECT_TRUE(gone_) << "the landed canopy stayed in the world";
  // About 2 s of drop after a touchdown within the first second.
  EXPECT_GE(steps_, 20);
  EXPECT_LT(steps_, 40);
  EXPECT_EQ(driver_->GetInVehicle(), 0);
}

// The get-out point of the canopy lies metres over its lower edge, and the canopy swings and
// tips as it drops: the driver stands upright on the ground under it, and the camera that hung
// on the canopy goes with him before the empty canopy tips over and goes.
TEST_F(WorldParachuteLanding, TheDriverStandsUprightOnTheGroundAndTheCameraGoesWithHim) {
  viewed_ = true;
  LandAndWait(true, Vector3(200, 3.0f, 200));
  EXPECT_TRUE(gone_);
  ASSERT_EQ(driver_->GetInVehicle(), 0);
  const Vector3 at = driver_->Position();
  EXPECT_NEAR(at.y, TheLandscape->SurfaceY(at.x, at.z), 0.05f) << "put out above the ground";
  EXPECT_GT(driver_->Orientation().Up().y, 0.999f);
  EXPECT_EQ(world_->GetCameraObject(), driver_.GetRef()) << "the camera stayed on the canopy";
}

// The player's dead body comes down under a viewed canopy: the camera takes the body over in
// the view mode it had, except that the gunner's view (a body has no gun) becomes the internal
// one.
TEST_F(WorldParachuteLanding, ThePlayersBodyTakesTheCameraWithoutTheGunnersView) {
  const struct {
    int before;
    int after;
  } modes[] = {{world_utils::kCameraGunner, world_utils::kCameraInternal},
               {world_utils::kCameraInternal, world_utils::kCameraInternal},
               {2, 2}};
  viewed_ = true;
  dead_ = true;
  players_ = true;
  for (const auto& m : modes) {
    SCOPED_TRACE(m.before);
    cameraType_ = m.before;
    LandAndWait(true, Vector3(200, 3.0f, 200));
    ASSERT_TRUE(gone_);
    EXPECT_EQ(driver_->GetInVehicle(), 0);
    EXPECT_EQ(world_->GetCameraObject(), driver_.GetRef()) << "the camera stayed on the canopy";
    EXPECT_EQ(world_->GetCameraType(), m.after);
  }
}

// A mission's parachutist's canopy belongs to his group, which holds its vehicles by reference:
// the landed canopy leaves the group too, or it would live on out of the world.
TEST_F(WorldParachuteLanding, AGroupsCanopyLetsGoOfTheGroupOnceEmpty) {
  Ref<AIGroup> group(new AIGroup());
  LandAndWait(true, Vector3(200, 0.5f, 200), group.GetRef());
  EXPECT_TRUE(gone_) << "the group kept the landed canopy";
  EXPECT_EQ(group->VehicleCount(), 0);
  EXPECT_EQ(driver_->GetInVehicle(), 0);
}

// A world drops one parachutist after another (the two-parachute world once seen to keep the
// second canopy in the air had lost its hand-made model with the first canopy).
TEST_F(WorldParachuteLanding, ASecondCanopyAfterTheFirstHasGoneComesDownToo) {
  LandAndWait(true);
  ASSERT_TRUE(gone_);
  LandAndWait(true, Vector3(300, 5.0f, 300));
  EXPECT_TRUE(gone_) << "the second canopy stayed in the world";
  EXPECT_EQ(driver_->GetInVehicle(), 0);
}

}  // namespace
}  // namespace world_test
