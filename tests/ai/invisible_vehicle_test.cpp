// The invisible vehicle: a person with its own unit that refuses to act or to sit in a vehicle,
// and whose type without a model builds no model data.

#include <gtest/gtest.h>

#include "ai/ai_unit.hpp"
#include "ai/invisible_vehicle.hpp"
#include "support/recording_frame_functions.hpp"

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

}  // namespace
