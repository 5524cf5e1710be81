// Craters over an in-process session: the machine that makes a crater announces it once (76, or
// 77 on a vehicle) and the other machine lists its own copy, placed on its copy of the vehicle;
// no update follows, and a crater announced under another machine's id is refused.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "entity/network/replication_services.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/destruction/crater_messages.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

// Adds nothing to its base; the sender needs services of its own because the receiver uses the
// global ones, which list into the test's world.
class CraterSenderWorld : public ReplicationServices {};

class CraterMessages : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    truck_ = new EntityType("NetTruck");
    VehicleTypes().Add(truck_);
    // The receiver lists what it gets in the test's world, made by WorldTest::SetUp.
    receiver_ = std::make_unique<InProcessMachine>(3, &GReplicationServices());
    InProcessMachine::Connect(sender_, *receiver_);
  }
  void TearDown() override {
    // The receiver goes first, while the world that lists its copies still exists; the types are
    // cleared last, after the world has been torn down.
    receiver_.reset();
    WorldTest::TearDown();
    VehicleTypes().Clear();
  }
  // Creates an entity from the named type in the bank and returns it as a crater. The result is
  // null if the entity is of another class, which is why the first test asserts it before use.
  Ref<Crater> Make(const char* type) {
    Ref<Object> object = VehicleTypes().New(type)->CreateEntity(0);
    return Ref<Crater>(DynCast<Crater>(object.GetRef()));
  }

  Ref<EntityType> truck_;
  CraterSenderWorld senderWorld_;
  // Declared after senderWorld_, whose address it takes: members are built in order of declaration
  // and destroyed in reverse, so the services outlive the machine.
  InProcessMachine sender_{2, &senderWorld_};
  std::unique_ptr<InProcessMachine> receiver_;
};

TEST_F(CraterMessages, ACraterIsAnnouncedOnceAndBuiltOnThePeer) {
  Ref<Crater> crater = Make("#crater");
  ASSERT_TRUE(crater);
  crater->SetEffect(CraterEffect{RStringCT(), 1.0f, 25.0f, 3.0f, 0.6f});
  // The place has to be set before CreateVehicle, since the crater is announced inside that call
  // and never again; the later move to (90, 0, 90) does not reach the copy.
  crater->SetTransform(Matrix4P(M3Identity, Vector3(30, 0, 40)));
  sender_.CreateVehicle(crater, 1, RStringCT(), -1);
  EXPECT_EQ(sender_.SentCount(NMTCreateCrater), 1);
  receiver_->ProcessIncoming();
  auto* copy = DynCast<Crater>(receiver_->FindObject(crater->GetNetworkId()));
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->IsLocal());
  EXPECT_EQ(copy->Position(), Vector3(30, 0, 40));
  EXPECT_EQ(copy->GetTimeToLive(), 25.0f);
  EXPECT_EQ(copy->GetSize(), 3.0f);
  EXPECT_EQ(copy->GetAlpha(), 0.6f);
  // Never updated by the network.
  crater->SetTransform(Matrix4P(M3Identity, Vector3(90, 0, 90)));
  sender_.SendUpdates(1000000);
  receiver_->ProcessIncoming();
  EXPECT_EQ(copy->Position(), Vector3(30, 0, 40));
}

TEST_F(CraterMessages, ACraterOnAVehicleSitsOnThePeersCopyOfIt) {
  Ref<Entity> truck(new Entity(truck_.GetRef()));
  truck->SetPosition(Vector3(10, 0, 10));
  // The truck is sent before the crater, so when the receiver works through both messages in one
  // go, its copy of the truck can already be found for the crater to sit on.
  sender_.CreateVehicle(truck, 0, RStringCT(), -1);
  Ref<Crater> crater = Make("#crateronvehicle");
  auto* mark = DynCast<CraterOnVehicle>(crater.GetRef());
  ASSERT_NE(mark, nullptr);
  mark->SetEffect(CraterEffect{RStringCT(), 1.0f, 20.0f, 1.0f, 1.0f}, truck.GetRef(), Vector3(0, 1, 2),
                  Vector3(0, 0, 1));
  sender_.CreateVehicle(crater, 1, RStringCT(), -1);
  EXPECT_EQ(sender_.SentCount(NMTCreateCraterOnVehicle), 1);
  receiver_->ProcessIncoming();
  auto* copy = DynCast<CraterOnVehicle>(receiver_->FindObject(crater->GetNetworkId()));
  ASSERT_NE(copy, nullptr);
  // Both machines share one process, so the copy could wrongly point at the sender's truck; it has
  // to be the object that the receiver itself holds under that network id.
  EXPECT_EQ(copy->GetHitObject(), receiver_->FindObject(truck->GetNetworkId()));
  // The position is relative to the vehicle: it arrives as (0, 1, 2) although the truck stands at
  // (10, 0, 10).
  EXPECT_EQ(copy->GetModelPosition(), Vector3(0, 1, 2));
  EXPECT_EQ(copy->GetNormal(), Vector3(0, 0, 1));
}

TEST_F(CraterMessages, ACraterUnderAnotherMachinesIdIsRefused) {
  Ref<Crater> crater = Make("#crater");
  // Creator 9 is neither the sender (2) nor the receiver (3), so no machine in this session may
  // announce an object under it.
  crater->SetNetworkId(NetworkId{9, 1});
  NetworkMessageCreateCrater message;
  ASSERT_TRUE(WriteCraterMessage(*crater, message));
  EXPECT_EQ(message.objectCreator, 9);
  const std::vector<uint8_t> bytes = EncodeEntityMessage(message);
  ASSERT_FALSE(bytes.empty());
  EXPECT_FALSE(receiver_->ReceiveBytes(bytes.data(), bytes.size()));
  // Besides returning false, the receiver must not have built anything under the refused id.
  EXPECT_EQ(receiver_->FindObject(NetworkId{9, 1}), nullptr);
}

}  // namespace
}  // namespace world_test
