// The invisible vehicle: a person with its own unit that refuses to act or to sit in a vehicle,
// and whose type without a model builds no model data.

#include <gtest/gtest.h>

#include "render/scene.hpp"
#include "sim/ai/invisible_vehicle.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

TEST(InvisibleVehicle, HasItsOwnUnitAndRefusesActionsAndCrewSeats) {
  test_support::RecordingFrameFunctions log;
  Ref<InvisibleVehicleType> type(new InvisibleVehicleType("Logic"));
  EXPECT_TRUE(type->IsPersonType());
  type->AddShapeRef();
  Ref<Object> made(type->CreateEntity(0));
  type->ReleaseShapeRef();
  InvisibleVehicle* logic = DynCast<InvisibleVehicle>(made.GetRef());
  ASSERT_NE(logic, nullptr);
  EXPECT_EQ(logic->GetCreationFlag(), 1);  // the type's factory passes 1 to the person part
  EXPECT_FALSE(logic->HasShape());
  ASSERT_NE(logic->GetBrain(), nullptr);
  EXPECT_EQ(logic->GetBrain()->GetPerson(), logic);
  EXPECT_NE(dynamic_cast<AIUnit*>(logic->GetBrain()), nullptr);

  EXPECT_EQ(logic->CreateUserAction(0, nullptr), nullptr);
  EXPECT_TRUE(log.AnyContains("InvisibleVehicle cannot perform actions"));

  Ref<Entity> car(new Entity(new EntityType("Car")));
  logic->SetPosition(Vector3(3, 0, 4));
  logic->StartGetIn(car.GetRef());
  EXPECT_TRUE(log.AnyContains("InvisibleVehicle cannot be used as a vehicle crew"));
  EXPECT_EQ(logic->GetInVehicleLink(), nullptr);
  EXPECT_TRUE(logic->Position() == Vector3(3, 0, 4));

  // A plain person boards.
  Ref<Person> person(new Person(type.GetRef()));
  person->StartGetIn(car.GetRef());
  EXPECT_EQ(person->GetInVehicleLink(), car.GetRef());
}

TEST(InvisibleVehicle, DiagnosticsShowTheScenesArrowInYellowAtItsPosition) {
  Ref<InvisibleVehicleType> type(new InvisibleVehicleType("Logic"));
  Ref<InvisibleVehicle> logic(new InvisibleVehicle(type.GetRef(), 1));
  logic->SetPosition(Vector3(7, 1, -2));
  Scene scene;
  logic->DrawDiags();  // no arrow model yet: nothing to show
  EXPECT_EQ(scene.FrameObjects().Size(), 0);

  Ref<LODShape> arrow(new LODShape("arrow", 1.0f, "", 1.0f));
  scene.SetArrowModel(arrow.GetRef());
  logic->DrawDiags();
  ASSERT_EQ(scene.FrameObjects().Size(), 1);
  const Object& marker = *scene.FrameObjects()[0];
  EXPECT_EQ(marker.GetShape(), arrow.GetRef());
  EXPECT_EQ(marker.GetObjectId(), ObjectId());
  EXPECT_FLOAT_EQ(marker.Scale(), 3.0f);
  EXPECT_TRUE(marker.GetConstantColor() == Color(1, 1, 0, 1));
  EXPECT_TRUE(marker.Position() == Vector3(7, 1, -2));
  ASSERT_EQ(scene.DrawQueue().Size(), 1);
  EXPECT_EQ(scene.DrawQueue()[0].object, &marker);
  // The scene lets it go with the frame's lists.
  scene.ReleaseCameraLists();
  EXPECT_EQ(scene.FrameObjects().Size(), 0);
}

}  // namespace
