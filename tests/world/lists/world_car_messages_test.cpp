// A car's copy on another machine of an in-process session follows the owner's updates of the
// car's kinds (104, 105); the same updates from a machine that does not own the car are not
// applied.

#include <gtest/gtest.h>

#include "entity/network/replication_services.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/vehicles/car/car_messages.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

class CarOwnerWorld : public ReplicationServices {};

class WorldCarMessagesTest : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    type_ = new CarType("NetCar");
    VehicleTypes().Add(type_.GetRef());
  }
  void TearDown() override {
    VehicleTypes().Clear();
    WorldTest::TearDown();
  }
  Ref<CarType> type_;
};

TEST_F(WorldCarMessagesTest, TheCopyFollowsItsOwnerAndNoOtherMachine) {
  CarOwnerWorld senderWorld;
  InProcessMachine owner(2, &senderWorld);
  InProcessMachine other(3, &GReplicationServices());
  InProcessMachine::Connect(owner, other);
  owner.SetThresholds(0.5f, 0.5f);

  Ref<Car> car(new Car(type_.GetRef(), 0, 1));
  car->plate = RStringCT("PLATE-1");
  owner.CreateVehicle(car.GetRef(), 6, RStringCT("car1"), -1);
  EXPECT_EQ(owner.SentCount(NMTUpdateCar), 1);
  EXPECT_EQ(owner.SentCount(NMTUpdatePositionCar), 1);
  other.ProcessIncoming();
  auto* copy = DynCast<Car>(other.FindObject(car->GetNetworkId()));
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->plate.CStr(), "PLATE-1");

  car->thrustWanted = 0.5f;
  car->turnWanted = 0.25f;
  owner.SendUpdates(100);
  other.ProcessIncoming();
  EXPECT_EQ(copy->thrustWanted, 0.5f);
  EXPECT_EQ(copy->turnWanted, 0.25f);

  // The other machine sends a position update of the owner's car: the owner does not take it.
  NetworkMessageUpdatePositionCar forged;
  forged.objectCreator = car->GetNetworkId().creator;
  forged.objectId = car->GetNetworkId().id;
  forged.position = Vector3(500, 0, 500);
  forged.thrustWanted = -1.0f;
  forged.turnWanted = -1.0f;
  const std::vector<uint8_t> bytes = EncodeEntityMessage(forged);
  ASSERT_FALSE(bytes.empty());
  EXPECT_FALSE(owner.ReceiveBytes(bytes.data(), bytes.size()));
  EXPECT_EQ(car->thrustWanted, 0.5f);
  EXPECT_EQ(car->turnWanted, 0.25f);
  EXPECT_NE(car->Position(), Vector3(500, 0, 500));
}

}  // namespace
}  // namespace world_test
