// A bird's copy on another machine of an in-process session: made from the server's creation
// message (181) with the player it belongs to, following the owner's updates (121, 122); a
// creation from a machine that is not the server and one naming a type that is no bird make
// nothing.

#include <gtest/gtest.h>

#include "armed/vehicle_type_bank.hpp"
#include "entity/network/replication_services.hpp"
#include "network/in_process/in_process_network.hpp"
#include "support/recording_frame_functions.hpp"
#include "tests/world/world_fixture.hpp"
#include "vehicles/sea_gull_messages.hpp"
#include "vehicles/vehicle_kinds.hpp"

namespace world_test {
namespace {

class GullOwnerWorld : public ReplicationServices {};

class WorldSeagullMessagesTest : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    type_ = new SeaGullType("NetGull");
    VehicleTypes().Add(type_.GetRef());
    chuteType_ = new ParachuteType("NetChute");
    VehicleTypes().Add(chuteType_.GetRef());
  }
  void TearDown() override {
    VehicleTypes().Clear();
    WorldTest::TearDown();
  }
  Ref<SeaGullType> type_;
  Ref<ParachuteType> chuteType_;
};

TEST_F(WorldSeagullMessagesTest, TheServersCreationCarriesThePlayerAndOnlyTheServerMayCreate) {
  GullOwnerWorld senderWorld;
  InProcessMachine server(2, &senderWorld);
  InProcessMachine client(3, &GReplicationServices());
  InProcessMachine::Connect(server, client);
  server.SetServer(true);
  server.SetThresholds(0.5f, 0.5f);

  Ref<SeaGullAuto> gull(new SeaGullAuto(type_.GetRef()));
  gull->player = 7;
  gull->state = 2;
  gull->pilotHeight = 12.0f;
  gull->thrustWanted = 0.5f;
  server.CreateVehicle(gull.GetRef(), 0, RStringCT(""), -1);
  EXPECT_EQ(server.SentCount(NMTCreateSeagull), 1);
  EXPECT_EQ(server.SentCount(NMTUpdateSeagull), 1);
  EXPECT_EQ(server.SentCount(NMTUpdatePositionSeagull), 1);
  client.ProcessIncoming();
  auto* copy = DynCast<SeaGullAuto>(client.FindObject(gull->GetNetworkId()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->player, 7);
  EXPECT_EQ(copy->state, 2);
  EXPECT_NEAR(copy->pilotHeight, 12.0f, 1e-4f);
  EXPECT_NEAR(copy->thrustWanted, 0.5f, 0.01f);
  EXPECT_FALSE(copy->IsLocal());

  test_support::RecordingFrameFunctions log;
  // A creation from the client: the server makes nothing.
  NetworkMessageCreateSeagull create;
  create.type = RStringCT("NetGull");
  create.objectCreator = 3;
  create.objectId = 77;
  create.player = 9;
  std::vector<uint8_t> bytes = EncodeEntityMessage(create);
  ASSERT_FALSE(bytes.empty());
  EXPECT_FALSE(server.ReceiveBytes(bytes.data(), bytes.size()));
  EXPECT_EQ(server.FindObject(NetworkId{3, 77}), nullptr);
  EXPECT_TRUE(log.AnyContains("not from the server"));

  // A bird's creation from the server that names a parachute makes nothing either.
  create.type = RStringCT("NetChute");
  create.objectCreator = 2;
  create.objectId = 78;
  bytes = EncodeEntityMessage(create);
  EXPECT_FALSE(client.ReceiveBytes(bytes.data(), bytes.size()));
  EXPECT_EQ(client.FindObject(NetworkId{2, 78}), nullptr);
  EXPECT_TRUE(log.AnyContains("which is no seagull"));

  // The same message naming the bird's type is taken.
  create.type = RStringCT("NetGull");
  create.objectId = 79;
  bytes = EncodeEntityMessage(create);
  EXPECT_TRUE(client.ReceiveBytes(bytes.data(), bytes.size()));
  auto* made = DynCast<SeaGullAuto>(client.FindObject(NetworkId{2, 79}));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->player, 9);
}

}  // namespace
}  // namespace world_test
