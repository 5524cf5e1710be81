// Triggers over an in-process session: the server's trigger arrives on the client with its
// area, rules, statements (compiled and run there), synchronisation ids and effects, listed in
// SensorsMap; a client's trigger message is refused, and so are malformed bytes.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "config/main/main_config.hpp"
#include "entity/network/replication_services.hpp"
#include "script/evaluator/game_state.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/triggers/detector.hpp"
#include "sim/effects/triggers/detector_messages.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

class TriggerSenderWorld : public ReplicationServices {};

class DetectorMessages : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    VehicleTypes().Clear();
    MainConfig().Clear();
    ASSERT_EQ(config_test::ParseText(MainConfig(), "class CfgNonAIVehicles { class EmptyDetector {"
                                                   " model = \"\"; simulation = \"detector\"; }; };"),
              0);
    GAIModuleTables().Clear();
  }
  void TearDown() override {
    GAIModuleTables().Clear();
    // The world's entities hold their types, which read the configuration.
    WorldTest::TearDown();
    VehicleTypes().Clear();
    MainConfig().Clear();
  }

  Ref<Detector> ServerTrigger() {
    Ref<EntityType> type = VehicleTypes().New("EmptyDetector");
    Ref<Detector> d(dynamic_cast<Detector*>(type->CreateEntity(0)));
    EXPECT_TRUE(d);
    d->SetPosition(Vector3(40, 0, 60));
    d->SetArea(30.0f, 60.0f, 0.0f, false);
    d->SetActivation(ASAWest, ASATNotPresent, false);
    d->SetTimeout(1.0f, 2.0f, 3.0f, true);
    d->SetAction(kDetectorActEnd1);
    d->SetText("Objective");
    d->SetStatements("this", "detectorMessageRan = 1", "");
    d->Synchronizations().Add(3);
    ArcadeEffects effects;
    effects.title = "Done";
    effects.titleType = TitleText;
    effects.sound = "bell";
    d->SetEffects(effects);
    return d;
  }
};

TEST_F(DetectorMessages, TheServersTriggerArrivesWhole) {
  TriggerSenderWorld senderWorld;
  InProcessMachine server(2, &senderWorld);
  InProcessMachine client(3, &GReplicationServices());
  server.SetServer(true);
  InProcessMachine::Connect(server, client);
  Ref<Detector> original = ServerTrigger();
  server.CreateVehicle(original, 0, RStringCT(), -1);
  EXPECT_EQ(server.SentCount(NMTCreateDetector), 1);
  // Its general update is the trigger's own, applied to the copy with the creation.
  EXPECT_EQ(server.SentCount(NMTUpdateDetector), 1);
  EXPECT_EQ(server.SentCount(NMTUpdateVehicle), 0);
  client.ProcessIncoming();
  auto* copy = dynamic_cast<Detector*>(client.FindObject(original->GetNetworkId()));
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->IsLocal());
  EXPECT_EQ(copy->Position(), Vector3(40, 0, 60));
  EXPECT_FLOAT_EQ(copy->A(), 60.0f);
  EXPECT_FLOAT_EQ(copy->B(), 30.0f);
  EXPECT_FLOAT_EQ(copy->Focal(), original->Focal());
  EXPECT_NEAR(copy->SinAngle(), 1.0f, 1e-6f);
  EXPECT_EQ(copy->GetActivationBy(), ASAWest);
  EXPECT_EQ(copy->GetActivationKind(), ASATNotPresent);
  EXPECT_FALSE(copy->IsRepeating());
  EXPECT_EQ(copy->GetAction(), kDetectorActEnd1);
  EXPECT_EQ(copy->GetText(), RStringCT("Objective"));
  EXPECT_EQ(copy->GetEffects().title, RStringCT("Done"));
  EXPECT_EQ(copy->GetEffects().sound, RStringCT("bell"));
  EXPECT_EQ(copy->GetEffects().titleType, TitleText);
  ASSERT_EQ(copy->GetSynchronizations().Size(), 1);
  // Listed for the mission-end test and blocking its synchronisation.
  const AIModuleTables& tables = GAIModuleTables();
  ASSERT_EQ(tables.sensorsMap.Size(), 1);
  EXPECT_EQ(tables.sensorsMap[0].GetLink(), copy);
  ASSERT_EQ(tables.synchronized.Size(), 4);
  ASSERT_EQ(tables.synchronized[3].sensors.Size(), 1);
  // A later update of the server's trigger is taken by the copy.
  NetworkMessageUpdateDetector update;
  MessageTransferContext send(&update, NMCUpdateGeneric, true);
  ASSERT_EQ(original->TransferMsg(send), TMOK);
  const std::vector<uint8_t> updateBytes = EncodeEntityMessage(update);
  ASSERT_FALSE(updateBytes.empty());
  EXPECT_TRUE(client.ReceiveBytes(updateBytes.data(), updateBytes.size()));
  // Its statement was compiled on receipt and runs there: nobody is inside.
  EXPECT_EQ(copy->CompileCount(), 1);
  copy->SetTimeout(0.0f, 0.0f, 0.0f, true);
  copy->Check();
  EXPECT_TRUE(copy->IsActive());
  GameDataNamespace* ns = world_->GetMissionNamespace();
  EXPECT_FLOAT_EQ(GGameState().Evaluate("detectorMessageRan", EvalOptions(), ns).GetScalar(), 1.0f);
}

// The trigger's update names its group by the group's network id: the copy takes the group this
// machine knows by it, keeps its group for an id it does not know, and drops it for none.
TEST_F(DetectorMessages, TheUpdateCarriesTheTriggersGroupByItsNetworkId) {
  Ref<AICenter> west(new AICenter(TWest, 1));
  world_->SetCenter(west.GetRef());
  Ref<AIGroup> group(new AIGroup());
  west->AddGroup(group.GetRef());
  group->SetNetworkId(NetworkId{3, 77});
  Ref<Detector> original = ServerTrigger();
  original->AssignGroup(group.GetRef());
  Ref<Detector> copy = ServerTrigger();
  auto apply = [&copy](NetworkMessageUpdateDetector& update) {
    MessageTransferContext receive(&update, NMCUpdateGeneric, false);
    return copy->TransferMsg(receive);
  };
  NetworkMessageUpdateDetector update;
  MessageTransferContext send(&update, NMCUpdateGeneric, true);
  ASSERT_EQ(original->TransferMsg(send), TMOK);
  EXPECT_EQ(update.assignedGroup, (NetworkIdField{3, 77}));
  ASSERT_EQ(apply(update), TMOK);
  EXPECT_EQ(copy->GetAssignedGroup(), group.GetRef());
  update.assignedGroup = NetworkIdField{3, 78};
  ASSERT_EQ(apply(update), TMOK);
  EXPECT_EQ(copy->GetAssignedGroup(), group.GetRef()) << "an id this machine does not know";
  update.assignedGroup = NetworkIdField();
  ASSERT_EQ(apply(update), TMOK);
  EXPECT_EQ(copy->GetAssignedGroup(), nullptr);
  // Without a group the update names none.
  NetworkMessageUpdateDetector none;
  MessageTransferContext sendNone(&none, NMCUpdateGeneric, true);
  ASSERT_EQ(copy->TransferMsg(sendNone), TMOK);
  EXPECT_EQ(none.assignedGroup, NetworkIdField());
  world_->DeleteCenter(TWest);
}

TEST_F(DetectorMessages, OnlyTheServersTriggersAndWholeMessagesAreTaken) {
  TriggerSenderWorld senderWorld;
  InProcessMachine client(2, &senderWorld);
  InProcessMachine server(3, &GReplicationServices());
  InProcessMachine::Connect(client, server);
  Ref<Detector> original = ServerTrigger();
  client.CreateVehicle(original, 0, RStringCT(), -1);
  server.ProcessIncoming();
  EXPECT_EQ(server.FindObject(original->GetNetworkId()), nullptr);
  EXPECT_EQ(GAIModuleTables().sensorsMap.Size(), 0);

  // The bytes of a good message, cut short or with a synchronisation count past the end.
  NetworkMessageCreateDetector message;
  ASSERT_TRUE(WriteDetectorMessage(*original, message));
  const std::vector<uint8_t> bytes = EncodeEntityMessage(message);
  ASSERT_FALSE(bytes.empty());
  EXPECT_TRUE(DecodeEntityMessage(bytes.data(), bytes.size()));
  EXPECT_FALSE(DecodeEntityMessage(bytes.data(), bytes.size() - 1));
  // A sent value that is no number makes no trigger.
  message.a = std::numeric_limits<float>::quiet_NaN();
  message.objectCreator = 9;
  EXPECT_FALSE(CreateDetectorFromMessage(message));
  EXPECT_EQ(GAIModuleTables().sensorsMap.Size(), 0);
}

// The trigger's effects travel as the nested effects message (178) at the end of its creation:
// their items in the creation's bytes, the title last (a 16-bit length, then its letters). A
// creation without them makes no trigger.
TEST_F(DetectorMessages, TheEffectsTravelAsANestedMessage) {
  Ref<Detector> original = ServerTrigger();
  NetworkMessageCreateDetector message;
  ASSERT_TRUE(WriteDetectorMessage(*original, message));
  ASSERT_TRUE(message.effects);
  EXPECT_EQ(message.effects->GetNetworkMessageType(), NMTEffects);
  const std::vector<uint8_t> bytes = EncodeEntityMessage(message);
  ASSERT_GE(bytes.size(), 6u);
  const std::vector<uint8_t> tail(bytes.end() - 6, bytes.end());
  EXPECT_EQ(tail, (std::vector<uint8_t>{4, 0, 'D', 'o', 'n', 'e'}));
  Ref<NetworkMessage> decoded = DecodeEntityMessage(bytes.data(), bytes.size());
  auto* received = dynamic_cast<NetworkMessageCreateDetector*>(decoded.GetRef());
  ASSERT_NE(received, nullptr);
  const auto* effects = dynamic_cast<const NetworkMessageEffects*>(received->effects.GetRef());
  ASSERT_NE(effects, nullptr);
  EXPECT_EQ(effects->title, RStringCT("Done"));
  EXPECT_EQ(effects->sound, RStringCT("bell"));
  EXPECT_EQ(effects->titleType, TitleText);

  message.effects = Ref<NetworkMessage>();
  EXPECT_FALSE(CreateDetectorFromMessage(message));
  EXPECT_EQ(GAIModuleTables().sensorsMap.Size(), 0);
}

// A radio activation travels as message 130: the server applies one from its client's machine
// with the radio's own rules (a trigger of another activation, one whose text is "null" and an
// active one that does not repeat stay as they are); a client takes one from the server only.
TEST_F(DetectorMessages, RadioActivationsFromTheNetworkKeepTheRadioRules) {
  struct Case {
    int by;
    const char* text;
    bool active;
    bool repeating;
    bool activated;
  } cases[] = {
      {ASAAlpha, "Call", false, false, true},
      {ASAAlpha, "Call", true, true, true},      // repeating: again
      {ASAWest, "Objective", false, false, false},  // an ending by presence
      {ASAAlpha, "NULL", false, false, false},
      {ASAAlpha, "Call", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.by << " " << c.text << (c.active ? " active" : ""));
    TriggerSenderWorld serverWorld;
    InProcessMachine server(2, &serverWorld);
    InProcessMachine client(3, &GReplicationServices());
    server.SetServer(true);
    InProcessMachine::Connect(server, client);
    Ref<Detector> original = ServerTrigger();
    original->SetActivation(c.by, ASATPresent, c.repeating);
    original->SetText(c.text);
    original->SetStatements("this", "detectorRadioRuns = detectorRadioRuns + 1", "");
    original->SetActive(c.active);
    server.CreateVehicle(original, 0, RStringCT(), -1);
    client.ProcessIncoming();
    Entity* copy = client.FindObject(original->GetNetworkId());
    ASSERT_NE(copy, nullptr);
    GameDataNamespace* ns = world_->GetMissionNamespace();
    GGameState().Execute("detectorRadioRuns = 0", EvalOptions(), ns);
    client.DetectorActivation(copy);
    EXPECT_EQ(client.SentCount(NMTDetectorActivation), 1);
    server.ProcessIncoming();
    EXPECT_FLOAT_EQ(GGameState().Evaluate("detectorRadioRuns", EvalOptions(), ns).GetScalar(), c.activated ? 1.0f : 0.0f);
    EXPECT_EQ(original->IsActive(), c.active || c.activated);
    GAIModuleTables().Clear();
  }

  // A client takes a radio activation from the server alone.
  Ref<Detector> trigger = ServerTrigger();
  trigger->SetActivation(ASAAlpha, ASATPresent, true);
  TriggerSenderWorld senderWorld;
  for (bool fromServer : {false, true}) {
    SCOPED_TRACE(fromServer ? "from the server" : "from another client");
    trigger->SetActive(false);
    InProcessMachine sender(4, &senderWorld);
    InProcessMachine receiver(5, &GReplicationServices());
    sender.SetServer(fromServer);
    InProcessMachine::Connect(sender, receiver);
    // The receiver holds the trigger as its own object, by the id it announced it with.
    receiver.CreateVehicle(trigger, 0, RStringCT(), -1);
    sender.DetectorActivation(trigger);
    receiver.ProcessIncoming();
    EXPECT_EQ(trigger->IsActive(), fromServer);
  }
}

}  // namespace
}  // namespace world_test
