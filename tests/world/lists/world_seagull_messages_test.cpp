// A bird's copy on another machine of an in-process session: made from the server's creation
// message (181) with the player it belongs to, following the owner's updates (121, 122); a
// creation from a machine that is not the server and one naming a type that is no bird make
// nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/main/main_config.hpp"
#include "entity/network/replication_services.hpp"
#include "net/network_manager.hpp"
#include "script/sequential/script_file_functions.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/soldier/health/soldier_death.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/sea_gull/sea_gull_messages.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "support/recording_frame_functions.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/world/world_fixture.hpp"
#include "world/frame/frame_object.hpp"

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

namespace world_test {
namespace {

class RespawnPerson : public Person {
public:
  using Person::Person;
};

// The birds in one of the world's entity lists, in list order.
std::vector<SeaGullAuto*> Birds(const EntitiesDistributed& entities) {
  std::vector<SeaGullAuto*> birds;
  for (int level = 0; level < EntitiesDistributed::kSubLists; level++) {
    const EntityList& list = entities.SubList(level);
    for (int i = 0; i < list.Size(); i++) {
      if (auto* bird = DynCast<SeaGullAuto>(list[i])) birds.push_back(bird);
    }
  }
  return birds;
}

// A session that records the entities made in it, with their list kinds.
class CreationSession : public INetworkManager {
public:
  void CreateVehicle(Entity* entity, int listKind, const RStringCT& name, int) override {
    made.push_back(entity);
    kinds.push_back(listKind);
    names.push_back(name.CStr());
  }
  std::vector<Entity*> made;
  std::vector<int> kinds;
  std::vector<std::string> names;
};

// Scripts found by their own names.
class ScriptsByName : public ScriptFileFunctions {
public:
  RStringCT FindScript(const RStringCT& name) override { return name; }
};

// A player who dies in the bird respawn mode goes on as a bird: the world's death services make
// one of the class "SeaGull" 20 m over his body (whatever the type's usual height), in his hands,
// carrying his player id, simulate it with the slow entities (not the ambient animals), make it
// in the session and put the camera on it when he is the one at this machine. When the main
// configuration's "playerRespawnSeagullScript" exists, that script takes him over instead.
TEST_F(WorldSeagullMessagesTest, ADeadPlayerRespawnsAsABirdOverHisBody) {
  CreationSession session;
  INetworkManager* previousSession = SetNetworkManager(&session);
  Ref<SeaGullType> respawnType(new SeaGullType("SeaGull"));
  respawnType->avgHeight = 12.0f;
  Ref<EntityType> soldierType(new EntityType("RespawnSoldierTest"));
  soldierType->SetAIType(true);
  Ref<RespawnPerson> player(new RespawnPerson(soldierType.GetRef()));
  player->SetPosition(Vector3(300, 0, 400));
  player->SetRemotePlayer(7);
  world_->SetRealPlayerPerson(player.GetRef());

  // Without the class nothing takes him.
  EXPECT_FALSE(GSoldierDeathServices().RespawnAsSeagull(*player, nullptr));
  EXPECT_TRUE(Birds(world_->GetSlowVehicles()).empty());
  EXPECT_TRUE(session.made.empty());

  VehicleTypes().Add(respawnType.GetRef());
  ASSERT_TRUE(GSoldierDeathServices().RespawnAsSeagull(*player, nullptr));
  ASSERT_EQ(Birds(world_->GetSlowVehicles()).size(), 1u);
  EXPECT_TRUE(Birds(world_->GetAnimals()).empty());
  SeaGullAuto* bird = Birds(world_->GetSlowVehicles())[0];
  EXPECT_EQ(session.made, std::vector<Entity*>{bird});
  EXPECT_EQ(session.kinds, std::vector<int>{6});
  EXPECT_EQ(session.names, std::vector<std::string>{""});
  EXPECT_EQ(bird->player, 7);
  EXPECT_TRUE(bird->GetManual());
  EXPECT_EQ(bird->Position(), Vector3(300, 20, 400));
  EXPECT_FLOAT_EQ(bird->pilotHeight, 20.0f);
  EXPECT_FLOAT_EQ(bird->rpmWanted, 1.0f);
  EXPECT_EQ(world_->GetCameraObject(), bird);
  // The internal view the world places for it looks along its head.
  bird->headHeading = 0.4f;
  const Matrix4P view = frame_object::CameraTransform(*bird, 0);
  EXPECT_NEAR((view.Orientation().Direction() - bird->GetViewDirection()).Size(), 0.0f, 1e-5f);
  EXPECT_NEAR((view.Position() - bird->Position()).Size(), 0.0f, 1e-4f);

  // Another machine's player gets his bird too, but this machine's camera stays.
  Ref<RespawnPerson> other(new RespawnPerson(soldierType.GetRef()));
  other->SetPosition(Vector3(100, 0, 100));
  other->SetRemotePlayer(9);
  ASSERT_TRUE(GSoldierDeathServices().RespawnAsSeagull(*other, nullptr));
  const std::vector<SeaGullAuto*> birds = Birds(world_->GetSlowVehicles());
  ASSERT_EQ(birds.size(), 2u);
  SeaGullAuto* second = birds[0] == bird ? birds[1] : birds[0];
  EXPECT_EQ(second->player, 9);
  EXPECT_EQ(world_->GetCameraObject(), bird);

  // The main configuration's hook takes him over: it starts, the camera is left to it.
  MainConfig().Clear();
  ASSERT_EQ(config_test::ParseText(MainConfig(), "playerRespawnSeagullScript = \"gull.sqs\";"), 0);
  ScriptsByName scripts;
  ScriptFileFunctions* previousScripts = SetScriptFileFunctions(&scripts);
  world_->SwitchCameraTo(player.GetRef(), 0, false);
  const int running = world_->ScriptCount();
  ASSERT_TRUE(GSoldierDeathServices().RespawnAsSeagull(*player, nullptr));
  EXPECT_EQ(world_->ScriptCount(), running + 1);
  EXPECT_EQ(world_->GetCameraObject(), player.GetRef());
  EXPECT_EQ(Birds(world_->GetSlowVehicles()).size(), 3u);
  SetScriptFileFunctions(previousScripts);
  MainConfig().Clear();

  world_->SwitchCameraTo(nullptr, 0, false);
  world_->SetRealPlayerPerson(nullptr);
  SetNetworkManager(previousSession);
}

}  // namespace
}  // namespace world_test
