// The track selections of a ground vehicle scrolled by its travel through the animation buffer,
// and the destroyed flag of a ground vehicle's wreck.

#include <gtest/gtest.h>

#include "../../config/config_test_support.hpp"
#include "../../model/animation/animation_fixture.hpp"
#include "model/animation_context.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

// Builds a tank from a config text and a small skinned model, so that the tests can check how
// wheel travel becomes track scrolling and when a wreck is flagged. The constructor parses the
// text, loads the type, binds it to the model and then makes the vehicle. Tests call
// AnimateTrackOffsets directly or reach it through Animate, and read the phase and weight of each
// animated selection from a buffer.
struct TrackedVehicle {
  explicit TrackedVehicle(const char* text) {
    // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be
    // used in a constructor.
    EXPECT_EQ(config_test::ParseText(file, text), 0);
    type = new TankType(file >> "Tank");
    type->Load(file >> "Tank");
    type->ShapeLoaded(model);
    // Each level is initialised before the vehicle exists, as the selections are looked up per
    // level.
    for (int level = 0; level < model->NLevels(); level++) type->InitShapeLevel(level);
    tank = new TankWithAI(type.GetRef(), 0, 1);
  }
  ~TrackedVehicle() {
    // The vehicle goes first, while its type still holds the shape.
    tank.Free();
    type->ReleaseShapeRef();
  }
  test_support::RecordingFrameFunctions log;
  ParamFile file;
  // Built by its initialiser, so it is ready when the constructor body hands it to the type.
  Ref<LODShape> model = anim_test::MakeSkinnedModel();
  Ref<TankType> type;
  Ref<TankOrCar> tank;
};

TEST(TrackOffsets, EachTrackScrollsByItsOwnTravelKeepingTheSign) {
  TrackedVehicle v(
      "class Tank { simulation=\"tank\"; tracksSpeed=0.5; selectionRightOffset=\"Arm\"; selectionLeftOffset=\"lid\"; };");
  EXPECT_EQ(v.type->tracksSpeed, 0.5f);
  AnimationBuffer buffer;
  // The phase is fmod(-tracksSpeed * travel, 1): the right track gives -0.5 * 2.3 = -1.15, hence
  // -0.15, and the left -0.5 * -0.5 = 0.25. "Arm" still finds the selection that the next test
  // spells "arm".
  v.tank->AnimateTrackOffsets(buffer, 0, 2.3f, -0.5f);
  ASSERT_EQ(buffer.Size(), 4);
  EXPECT_NEAR(buffer[1].phase, -0.15f, 1e-5f);  // the arm: fmod(-1.15, 1)
  EXPECT_EQ(buffer[1].weight, 1.0f);
  EXPECT_NEAR(buffer[3].phase, 0.25f, 1e-6f);  // the lid: fmod(0.25, 1)
  // Entries that belong to neither track keep zero weight.
  EXPECT_EQ(buffer[0].weight, 0.0f);
  EXPECT_EQ(buffer[2].weight, 0.0f);

  // A level the model lacks changes nothing.
  AnimationBuffer untouched;
  v.tank->AnimateTrackOffsets(untouched, 9, 2.3f, -0.5f);
  EXPECT_FALSE(untouched.IsInitialized());
}

TEST(TrackOffsets, DrawingScrollsTheTracksByTheDrawnStatesWheels) {
  TrackedVehicle v(
      "class Tank { simulation=\"tank\"; tracksSpeed=0.5; selectionRightOffset=\"arm\"; selectionLeftOffset=\"lid\"; };");
  auto* current = DynCast<TankOrCarVisualState>(&v.tank->CurrentState());
  ASSERT_NE(current, nullptr);
  current->wheelPhaseRight = 2.3f;
  current->wheelPhaseLeft = -0.5f;
  // A context without a state of its own draws the current one.
  AnimationContext plain;
  v.tank->Animate(plain, 0, false, nullptr, 0.0f);
  // Held by reference, so the checks after the second Animate read the new phases through it.
  const AnimationBuffer& offsets = v.tank->TrackOffsets();
  ASSERT_EQ(offsets.Size(), 4);
  EXPECT_NEAR(offsets[1].phase, -0.15f, 1e-5f);
  EXPECT_NEAR(offsets[3].phase, 0.25f, 1e-6f);

  // An interpolated state drawn: its wheels, not the simulation's.
  Ref<ObjectVisualState> drawn(current->Clone());
  auto* older = DynCast<TankOrCarVisualState>(drawn.GetRef());
  ASSERT_NE(older, nullptr);
  // The clone's values differ from the current state's: 1.0 and 0.5 give -0.5 and -0.25, where the
  // current state would again give -0.15 and 0.25.
  older->wheelPhaseRight = 1.0f;
  older->wheelPhaseLeft = 0.5f;
  AnimationContext context(older, M4Identity);
  v.tank->Animate(context, 0, false, nullptr, 0.0f);
  EXPECT_NEAR(offsets[1].phase, -0.5f, 1e-6f);
  EXPECT_NEAR(offsets[3].phase, -0.25f, 1e-6f);
}

TEST(GroundVehicleWreck, ADeadVehicleSetsItsDestroyedFlagOnItsNextStep) {
  TrackedVehicle v("class Tank { simulation=\"tank\"; };");
  v.tank->Simulate(0.1f, 0);
  EXPECT_FALSE(v.tank->IsDestroyed());
  v.tank->SetTotalDamage(1.0f);
  // Full damage alone does not set the flag; the Simulate call after it does.
  ASSERT_FALSE(v.tank->IsDestroyed());
  v.tank->Simulate(0.1f, 0);
  EXPECT_TRUE(v.tank->IsDestroyed());
}

TEST(TrackOffsets, StillTracksAndUnnamedSelectionsScrollNothing) {
  // The right selection is named here, so the tiny speed alone must stop the scrolling: 3.0 of
  // travel would shift it by just 0.000015.
  TrackedVehicle still("class Tank { simulation=\"tank\"; tracksSpeed=0.000005; selectionRightOffset=\"arm\"; };");
  AnimationBuffer buffer;
  still.tank->AnimateTrackOffsets(buffer, 0, 3.0f, 3.0f);
  EXPECT_FALSE(buffer.IsInitialized());

  // Without the keys: speed 1, and no selection to scroll.
  TrackedVehicle plain("class Tank { simulation=\"tank\"; };");
  EXPECT_EQ(plain.type->tracksSpeed, 1.0f);
  // The buffer can be reused because the check above found it uninitialised. At speed 1 this
  // travel would give a phase of -0.5, so it is the lack of selections that leaves it untouched.
  plain.tank->AnimateTrackOffsets(buffer, 0, 0.5f, 0.5f);
  EXPECT_FALSE(buffer.IsInitialized());
}

}  // namespace
