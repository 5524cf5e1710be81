// The client's local objects and the scheduling of their updates: the creation messages and
// their ids, the frame's budget from the measured bandwidth and the frame time, the order in
// which candidates leave and the aggregates they fill, the damage updates that go at once, and
// the transport's confirmations.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/user_config.hpp"
#include "entity/entity.hpp"
#include "entity/entity_type.hpp"
#include "net/messages/game_message_records.hpp"
#include "net/messages/message_encoding.hpp"
#include "net/transport/net_client.hpp"
#include "session/network_client.hpp"
#include "session/network_manager.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

// A transport whose queue figures and measurements the test sets, and which keeps every packet.
class MeasuredTransportClient : public NetTranspClient {
public:
  // The bytes are copied out of the sender's buffer, so a test can decode a packet long after the
  // send call has returned.
  struct Packet {
    std::vector<uint8_t> bytes;
    int flags;
    uint32_t sequence;
  };
  int Init(const char*, const char*, bool, int&, const char*, const NetClientVersion&, uint32_t,
           NetCancelCallback) override {
    // The client makes its transport itself, so this is how the fixture gets hold of it. The
    // pointer is set at Init, not at construction, and does not own the object.
    current = this;
    return 0;
  }
  // Numbers start at 1 and rise by one per packet. The client stores the number as the pendingId
  // of the updates in that packet, and a test confirms them by handing the same number back.
  bool SendMsg(const uint8_t* data, int size, uint32_t& sequence, int flags) override {
    sequence = ++lastSequence;
    packets.push_back(Packet{std::vector<uint8_t>(data, data + size), flags, sequence});
    return true;
  }
  // The order of the array is non-guaranteed messages, their bytes, guaranteed messages, their
  // bytes; the rows of the budget test are written in this order.
  void GetQueueStats(uint32_t& nonGuaranteed, uint32_t& nonGuaranteedBytes, uint32_t& guaranteed,
                     uint32_t& guaranteedBytes) override {
    nonGuaranteed = queued[0];
    nonGuaranteedBytes = queued[1];
    guaranteed = queued[2];
    guaranteedBytes = queued[3];
  }
  // A bandwidth of zero stands for no measurement yet and returns false, which leaves the client
  // with its base rate of 1024 B/s.
  bool GetLatencyAndBandwidth(int& latencyMs, int& measured) override {
    latencyMs = latency;
    measured = bandwidth;
    return bandwidth > 0;
  }
  void ReloadConfig(const ParamEntry*) override {}
  bool GetLocalAddress(uint32_t&) override { return false; }
  bool GetServerAddress(uint32_t&, uint16_t&) override { return false; }
  float GetTimeSinceLastArrival() override { return 0.0f; }
  float GetTimeSinceLastReceived() override { return 0.0f; }
  void ResetLastReceived() override {}
  bool IsSessionTerminated() override { return false; }
  int GetTerminationReason() override { return 0; }
  std::string GetTerminationText() override { return std::string(); }
  void ProcessReceived(NetReceivedFunction, void*) override {}
  void ClearReceived() override {}
  void ProcessSentNotifications(NetSentFunction, void*) override {}
  void ClearSentNotifications() override {}
  void GetDiagnostics(char*, int) override {}
  size_t FreePoolMemory() override { return 0; }
  int Reconnect() override { return 0; }

  static inline MeasuredTransportClient* current = nullptr;
  uint32_t queued[4] = {0, 0, 0, 0};
  int latency = 0;
  int bandwidth = 0;
  uint32_t lastSequence = 0;
  std::vector<Packet> packets;
};

NetTranspClient* MakeMeasuredTransportClient(const ParamEntry*) { return new MeasuredTransportClient; }

// Fixes the average frame time, from which the client derives the frame's byte budget, so the
// expected budgets do not depend on the speed of the machine.
class TwentyMsFrames : public NetworkClientServices {
public:
  bool StartMission(const NetworkMissionStart&) override { return true; }
  void ShowMessageLine(const char*) override {}
  float AverageFrameDuration() override { return frameMs; }
  float frameMs = 20.0f;
};

// A local object whose errors the test sets: a general update (67) and a damage update (125).
class ErrorObject : public Object {
public:
  NetworkId GetNetworkId() const override { return id; }
  void SetNetworkId(const NetworkId& value) override { id = value; }
  bool IsLocal() const override { return local; }
  void SetLocal(bool value) override { local = value; }
  // Class 0 exists for every object and class 2 just when withDamage is set; -1 tells the client
  // that the object has no message for that class.
  int GetNetworkMessageType(int messageClass) const override {
    if (messageClass == NMCCreate) return NMTCreateObject;
    if (messageClass == 0) return NMTUpdateObject;
    return messageClass == 2 && withDamage ? NMTUpdateDamageObject : -1;
  }
  int TransferMsg(MessageTransferContext& context) override {
    return NetworkObject::TransferMsg(context, id.creator, id.id, Vector3(1.0f, 2.0f, 3.0f));
  }
  // The error ignores the message and the time, so an object competes with the same value after
  // its update has been confirmed. The array has three entries, so messageClass must lie between 0
  // and 2.
  float CalculateError(int messageClass, const NetworkMessage&, int64_t) const override { return errors[messageClass]; }
  NetworkId id;
  bool local = true;
  bool withDamage = false;
  float errors[3] = {0.0f, 0.0f, 0.0f};
};

// The members of a packet as the server reads them.
class PacketMembers final : public MessageSink {
public:
  // Adds one entry to each of the three vectors, so the same index means the same message
  // throughout. A message that concerns no network object gets the id -1.
  void OnMessage(NetworkMessage& message, int32_t type) override {
    types.push_back(type);
    sizes.push_back(MessageSize(message, type, formats));
    auto* object = dynamic_cast<NetworkMessageNetworkObject*>(&message);
    ids.push_back(object ? object->objectId : -1);
  }
  LocalMessageFormats formats;
  std::vector<int32_t> types;
  std::vector<int> sizes;
  std::vector<int32_t> ids;
};

// Unpacks an aggregate with the local formats, which are the ones the fixture announced to the
// client; a packet with one message gives vectors of length one.
PacketMembers Members(const MeasuredTransportClient::Packet& packet) {
  PacketMembers members;
  DecodeMessagePayload(packet.bytes.data(), static_cast<int>(packet.bytes.size()), members.formats, members);
  return members;
}

class UpdateScheduling : public ::testing::Test {
protected:
  // The factory and the services are installed before the client exists, and the user
  // configuration is saved because one test changes the size limit in it.
  UpdateScheduling()
      : previousFactory_(SetNetworkTransportClientFactory(&MakeMeasuredTransportClient)),
        previousServices_(SetNetworkClientServices(&frames)),
        savedConfig_(GUserConfig) {
    client = std::make_unique<NetworkClient>(&manager, RStringCT("127.0.0.1:2302"), RStringCT());
    // Valid from here on, since constructing the client has initialised its transport.
    transport = MeasuredTransportClient::current;
    client->SetLocalFolder(dir.Str());
    // The client gets its own formats back as the server's, from type 4 up, and is then logged in
    // as player 3, the creator id that Local uses.
    for (int32_t type = 4; type < kMessageTypeCount; type++) {
      NetworkMessageMsgFormat format;
      TransferFormatToMessage(*LocalMessageFormat(type), type, format);
      client->OnMessage(1, format, NMTMsgFormat);
    }
    NetworkMessagePlayer player;
    player.player = 5;
    player.name = RStringCT("Guest");
    client->OnMessage(1, player, NMTPlayer);
    NetworkMessageLogin login;
    login.dpnid = 5;
    login.playerid = 3;
    login.name = RStringCT("Guest");
    client->OnMessage(1, login, NMTLogin);
  }
  // Undoes the set-up in reverse: the client goes while its services and configuration are still
  // in place, then the saved values return.
  ~UpdateScheduling() override {
    client.reset();
    GUserConfig = savedConfig_;
    SetNetworkClientServices(previousServices_);
    SetNetworkTransportClientFactory(previousFactory_);
  }
  // In the game, with what the state changes queued already sent.
  void InGame() {
    // The state change itself queues a message. Sending it now and clearing the packets means that
    // a test later counts nothing but its own traffic.
    client->SetClientState(NCSBriefingRead);
    client->PrepareNextUpdate();
    transport->packets.clear();
  }
  // Registers an object with an error in class 0 and a confirmed message for it. Without that
  // message the class would rank with the largest float, whatever its error. The returned
  // reference stays valid as the vector grows, because the object lives on the heap.
  ErrorObject& Local(int id, float error) {
    objects.push_back(Ref<ErrorObject>(new ErrorObject));
    ErrorObject& object = *objects.back();
    object.id = NetworkId{3, id};
    object.errors[0] = error;
    client->RegisterLocalObject(&object, false);
    // A confirmed update is the base of the error.
    client->FindLocalObject(object.id)->updates[0].ackedMessage = NetworkMessageFactory(NMTUpdateObject);
    return object;
  }

  NetworkTransportClientFactory previousFactory_;
  TwentyMsFrames frames;
  NetworkClientServices* previousServices_;
  UserConfigValues savedConfig_;
  NetworkManager manager;
  test_support::TempDir dir;
  test_support::RecordingFrameFunctions log;
  std::unique_ptr<NetworkClient> client;
  MeasuredTransportClient* transport = nullptr;
  std::vector<Ref<ErrorObject>> objects;  // held as the world holds its objects
};

// The rate is 64000 x 1.25 + 1024 = 81024 B/s, and the product with the frame time is rounded to
// the nearest byte. The message budget starts at 64, from which the queued messages are taken.
TEST_F(UpdateScheduling, TheBudgetIsTheMeasuredBandwidthAndAQuarterOverTheFrameLessWhatTheTransportHolds) {
  ASSERT_NE(transport, nullptr);
  struct Case {
    int bandwidth, latency;
    float frameMs;
    uint32_t queued[4];
    int messages, bytes;
  };
  // In the last two rows the queued figures come off: 64 - 3 = 61 and 1620 - 300 = 1320, then 64 -
  // 3 - 2 = 59 and 1620 - 300 - 500 = 820.
  const Case cases[] = {
      // 81024 B/s x 0.02 s = 1620.48.
      {64000, 100, 20.0f, {0, 0, 0, 0}, 64, 1620},
      // 1024 B/s x 0.0205 s = 20.992; 1024 x 0.0125 = 12.8; 1024 x 0.02 = 20.48.
      {0, 0, 20.5f, {0, 0, 0, 0}, 64, 21},
      {0, 0, 12.5f, {0, 0, 0, 0}, 64, 13},
      {0, 0, 20.0f, {0, 0, 0, 0}, 64, 20},
      // Queued non-guaranteed figures always count, the guaranteed ones only with a message.
      {64000, 100, 20.0f, {3, 300, 0, 500}, 61, 1320},
      {64000, 100, 20.0f, {3, 300, 2, 500}, 59, 820},
  };
  for (const Case& c : cases) {
    transport->bandwidth = c.bandwidth;
    transport->latency = c.latency;
    frames.frameMs = c.frameMs;
    std::copy(c.queued, c.queued + 4, transport->queued);
    int messages = 0, bytes = 0;
    client->GetSendBudget(messages, bytes);
    EXPECT_EQ(messages, c.messages) << c.bandwidth << " " << c.frameMs;
    EXPECT_EQ(bytes, c.bytes) << c.bandwidth << " " << c.frameMs;
  }
  // The host's own client, which has no transport, sends without limit.
  NetworkManager hostManager;
  // The other constructor, given a server instead of an address; the null server is enough here
  // because just the budget is asked for.
  NetworkClient own(&hostManager, static_cast<NetworkServer*>(nullptr), 0);
  int messages = 0, bytes = 0;
  own.GetSendBudget(messages, bytes);
  EXPECT_EQ(messages, 0x7FFFFFFF);
  EXPECT_EQ(bytes, 0x7FFFFFFF);
}

TEST_F(UpdateScheduling, OfThreeHundredCandidatesTheLargestErrorsLeaveFirstInAggregatesOfAtMost256Bytes) {
  transport->bandwidth = 64000;
  InGame();
  // As 37 and 300 share no factor, the errors are the numbers 1 to 300, each once, in an order
  // unlike that of the ids: id 1 gets 38, id 227 gets 300 and id 300 gets 1. Leaving in order of
  // registration would therefore fail the test.
  for (int id = 1; id <= 300; id++) Local(id, static_cast<float>((id * 37) % 300 + 1));
  // Below MinErrorToSendNear an object stays quiet.
  Local(301, 0.005f);
  client->PrepareNextUpdate();
  std::vector<int32_t> left;
  int bytes = 0;
  for (const auto& packet : transport->packets) {
    const PacketMembers members = Members(packet);
    int sum = 0;
    for (int size : members.sizes) sum += size;
    // The limit of 256 bytes applies to combining messages; a message that travels alone may be
    // larger, so single ones are left out of the check.
    if (members.types.size() > 1) {
      EXPECT_LE(sum, 256);
    }
    EXPECT_EQ(packet.flags & kSendGuaranteed, 0);
    left.insert(left.end(), members.ids.begin(), members.ids.end());
    bytes += sum;
  }
  ASSERT_FALSE(left.empty());
  EXPECT_LT(left.size(), 300u);
  EXPECT_LE(transport->packets.size(), 64u);
  // The byte budget was not spent before the last packet left.
  int last = 0;
  for (int size : Members(transport->packets.back()).sizes) last += size;
  // The last packet may overshoot the budget, so the test subtracts it: what had been sent before
  // it must still lie below the 1620 bytes of a 20 ms frame.
  EXPECT_LT(bytes - last, 1620);
  std::vector<float> errors;
  // Objects were added in the order of their ids from 1, so id n is at index n - 1.
  for (int32_t id : left) errors.push_back(objects[static_cast<size_t>(id - 1)]->errors[0]);
  EXPECT_TRUE(std::is_sorted(errors.begin(), errors.end(), std::greater<float>()));
  // Exactly the largest errors: 300 down to 300 - n + 1.
  EXPECT_EQ(errors.front(), 300.0f);
  // If 40 updates had left, for example, the last would carry the error 300 - 40 + 1 = 261.
  // Together with the sorted order this rules out a gap among the largest errors.
  EXPECT_EQ(errors.back(), static_cast<float>(300 - static_cast<int>(left.size()) + 1));
  EXPECT_EQ(std::count(left.begin(), left.end(), 301), 0);
  // Sent and waiting for the transport's confirmation: a confirmed one becomes the base.
  const auto& first = transport->packets.front();
  NetworkLocalObjectInfo* sent = client->FindLocalObject(NetworkId{3, left.front()});
  ASSERT_NE(sent->updates[0].pendingMessage, nullptr);
  EXPECT_EQ(sent->updates[0].pendingId, static_cast<int32_t>(first.sequence));
  // Holds the message so that, after the confirmation has emptied the slot, it can be compared
  // with the new base.
  Ref<NetworkMessage> pending = sent->updates[0].pendingMessage;
  client->OnMessageAcknowledged(first.sequence, true);
  EXPECT_EQ(sent->updates[0].pendingMessage, nullptr);
  EXPECT_EQ(sent->updates[0].pendingId, -1);
  EXPECT_EQ(sent->updates[0].ackedMessage, pending);
  // A waiting class is no candidate.
  std::vector<NetworkUpdateCandidate> candidates;
  client->CollectUpdateCandidates(candidates);
  // (An update made for an aggregate it no longer fitted waits in the queue for the next frame.)
  const size_t waiting = left.size() - Members(first).ids.size() + client->NonGuaranteedQueue().items.size();
  EXPECT_LE(client->NonGuaranteedQueue().items.size(), 1u);
  EXPECT_EQ(candidates.size(), 300u - waiting);
}

// An update the transport never confirms holds its class for 5000 ms, then the class is free
// again (with its line) and the last confirmed update stays its base.
TEST_F(UpdateScheduling, AnUnconfirmedUpdateIsDroppedAfter5000MsAndItsClassCompetesAgain) {
  transport->bandwidth = 64000;
  InGame();
  ErrorObject& object = Local(1, 50.0f);
  // Kept to show later that dropping the lost update leaves the confirmed base as the very same
  // message.
  const Ref<NetworkMessage> base = client->FindLocalObject(object.id)->updates[0].ackedMessage;
  client->PrepareNextUpdate();
  NetworkUpdateInfo& slot = client->FindLocalObject(object.id)->updates[0];
  ASSERT_NE(slot.pendingMessage, nullptr);
  // Copied before anything is dropped, so both limits are measured from the actual sending time
  // and no real waiting is needed.
  const uint32_t sent = slot.sendTime;
  std::vector<NetworkUpdateCandidate> candidates;
  client->CollectUpdateCandidates(candidates);
  EXPECT_TRUE(candidates.empty());
  // The limit is exclusive: at exactly 5000 ms the update is still awaited, and one millisecond
  // later it is dropped. The single log line counted below thus comes from the second call.
  client->DropLostConfirmations(sent + 5000);
  EXPECT_NE(slot.pendingMessage, nullptr);
  client->DropLostConfirmations(sent + 5001);
  EXPECT_EQ(slot.pendingMessage, nullptr);
  EXPECT_EQ(slot.pendingId, -1);
  EXPECT_EQ(slot.ackedMessage, base);
  const std::vector<std::string> logs = log.Logs();
  EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                          [](const std::string& line) { return line.find("is pending") != std::string::npos; }),
            1);
  client->CollectUpdateCandidates(candidates);
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(candidates[0].error, 50.0f);
}

TEST_F(UpdateScheduling, ADamageChangeOf10000OrMoreLeavesAtOnceGuaranteedAndANeverConfirmedClassAlwaysCounts) {
  transport->bandwidth = 64000;
  InGame();
  Local(1, 50.0f);
  // The general error is zero, so this object competes with its damage class alone.
  ErrorObject& hit = Local(2, 0.0f);
  hit.withDamage = true;
  hit.errors[2] = 20000.0f;
  // Gives the damage class a confirmed base. Otherwise it would count as unconfirmed and rank with
  // the largest float instead of its 20000.
  client->FindLocalObject(hit.id)->updates[2].ackedMessage = NetworkMessageFactory(NMTUpdateDamageObject);
  ErrorObject& fresh = Local(3, 0.0f);
  // Takes away the base that Local set. The class now ranks first in spite of its error of zero,
  // since there is nothing to compare it with.
  client->FindLocalObject(fresh.id)->updates[0].ackedMessage = nullptr;

  std::vector<NetworkUpdateCandidate> candidates;
  client->CollectUpdateCandidates(candidates);
  ASSERT_EQ(candidates.size(), 3u);
  // The record counts registered objects from zero, so 2 is the third one, the object without a
  // base. The damage of 20000 follows, then the error of 50.
  EXPECT_EQ(candidates[0].record, 2u);
  EXPECT_EQ(candidates[0].error, std::numeric_limits<float>::max());
  EXPECT_EQ(candidates[1].messageClass, 2);
  EXPECT_EQ(candidates[2].error, 50.0f);

  client->PrepareNextUpdate();
  ASSERT_GE(transport->packets.size(), 2u);
  // The damage update leaves ahead of the higher-ranked object 3, in a packet of its own: it is
  // sent guaranteed at once, while the others are gathered into an aggregate.
  const PacketMembers damage = Members(transport->packets[0]);
  EXPECT_EQ(damage.types, std::vector<int32_t>{NMTUpdateDamageObject});
  EXPECT_NE(transport->packets[0].flags & kSendGuaranteed, 0);
  // Guaranteed counts as confirmed at once.
  EXPECT_EQ(client->FindLocalObject(hit.id)->updates[2].pendingMessage, nullptr);
  const PacketMembers rest = Members(transport->packets[1]);
  EXPECT_EQ(rest.ids, (std::vector<int32_t>{3, 1}));
}

TEST_F(UpdateScheduling, OutsideBriefingReadNoUpdateIsMadeButTheGuaranteedQueueStillDrains) {
  transport->bandwidth = 64000;
  client->SetClientState(NCSGameLoaded);
  Local(1, 50.0f);
  client->PrepareNextUpdate();
  ASSERT_EQ(transport->packets.size(), 1u);
  const std::vector<int32_t> types = Members(transport->packets[0]).types;
  ASSERT_FALSE(types.empty());
  // The set-up may have queued other guaranteed messages before, all sent in the same packet; the
  // state change came last, so the test looks at the end.
  EXPECT_EQ(types.back(), NMTClientState);
  EXPECT_EQ(std::count(types.begin(), types.end(), NMTUpdateObject), 0);
  EXPECT_TRUE(client->GuaranteedQueue().items.empty());
  EXPECT_TRUE(client->NonGuaranteedQueue().items.empty());
  EXPECT_EQ(client->FindLocalObject(NetworkId{3, 1})->updates[0].pendingMessage, nullptr);
}

TEST_F(UpdateScheduling, GuaranteedMessagesGoInAggregatesOfAtMost512BytesAndALargerOneAlone) {
  // Gives a budget of 801024 x 0.02 = 16020 bytes a frame, so the size limit on aggregates, not
  // the bandwidth, decides how many packets leave.
  transport->bandwidth = 640000;
  InGame();
  // Setting the state that the client is already in queues a message again, which is an easy way
  // to get several messages of equal size.
  for (int i = 0; i < 3; i++) client->SetClientState(NCSBriefingRead);
  const int size = client->GuaranteedQueue().items[0].message->size;
  ASSERT_GT(size, 0);
  // With room for exactly two messages, three of them make a packet of two and a packet of one. A
  // sum equal to the limit still fits.
  GUserConfig.maxSizeGuaranteed = 2 * size;
  client->PrepareNextUpdate();
  ASSERT_EQ(transport->packets.size(), 2u);
  EXPECT_EQ(Members(transport->packets[0]).types.size(), 2u);
  EXPECT_EQ(Members(transport->packets[1]).types.size(), 1u);
  transport->packets.clear();
  // Now one message fills an aggregate, so two messages take two packets.
  GUserConfig.maxSizeGuaranteed = size;
  for (int i = 0; i < 2; i++) client->SetClientState(NCSBriefingRead);
  client->PrepareNextUpdate();
  EXPECT_EQ(transport->packets.size(), 2u);
}

TEST_F(UpdateScheduling, ACreationBeforeMissionReceivedRegistersNothingAndTwoCreationsGetConsecutiveIds) {
  client->SetClientState(NCSRoleAssigned);
  Ref<ErrorObject> early = new ErrorObject;
  EXPECT_FALSE(client->CreateObject(early.GetRef(), true));
  EXPECT_TRUE(log.AnyContains("Creation of object"));
  EXPECT_TRUE(log.AnyContains("failed, state ROLE ASSIGNED"));
  EXPECT_EQ(client->FindLocalObject(early->id), nullptr);

  client->SetClientState(NCSMissionReceived);
  // Taken after the state change, which queues a message of its own; items[queued] is then the
  // creation of the first object.
  const size_t queued = client->GuaranteedQueue().items.size();
  Ref<ErrorObject> a = new ErrorObject;
  Ref<ErrorObject> b = new ErrorObject;
  ASSERT_TRUE(client->CreateObject(a.GetRef(), true));
  ASSERT_TRUE(client->CreateObject(b.GetRef(), true));
  EXPECT_EQ(a->id.creator, 3);
  EXPECT_EQ(b->id.creator, 3);
  // The refused creation above does not matter here: the test compares the two ids with each other
  // and assumes no particular starting number.
  EXPECT_EQ(b->id.id, a->id.id + 1);
  EXPECT_NE(client->FindLocalObject(a->id), nullptr);
  ASSERT_EQ(client->GuaranteedQueue().items.size(), queued + 2);
  const auto& item = client->GuaranteedQueue().items[queued];
  EXPECT_EQ(item.type, NMTCreateObject);
  EXPECT_TRUE(static_cast<NetworkMessageNetworkObject&>(*item.message).guaranteed);

  // A vehicle's creation carries its list, name and vehicle index.
  Ref<Entity> truck = new Entity(new EntityType("Truck"));
  ASSERT_TRUE(client->CreateVehicle(truck, 1, RStringCT("truck1"), 4));
  // Vehicles draw their ids from the same sequence as plain objects, so the truck follows directly
  // after b.
  EXPECT_EQ(truck->GetNetworkId(), (NetworkId{3, b->id.id + 1}));
  EXPECT_TRUE(truck->IsLocal());
  const auto& created = client->GuaranteedQueue().items.back();
  ASSERT_EQ(created.type, NMTCreateVehicle);
  const auto& vehicle = static_cast<NetworkMessageCreateVehicle&>(*created.message);
  EXPECT_EQ(vehicle.list, 1);
  EXPECT_STREQ(vehicle.name.CStr(), "truck1");
  EXPECT_EQ(vehicle.idVehicle, 4);
  EXPECT_STREQ(vehicle.type.CStr(), "Truck");
  client->RemoveLocalObject(truck->GetNetworkId());
}

TEST_F(UpdateScheduling, EachRequestLeavesOnlyInTheStatesItsTypeAllowsAndAnObjectWithoutIdGoesAsTheNullId) {
  Ref<Entity> truck = new Entity(new EntityType("Truck"));
  truck->SetNetworkId(NetworkId{4, 7});
  // Asks for the length anew on each call. Since a state change queues a message too, the tests
  // read `before` after SetClientState and just ahead of the request.
  const auto queued = [&] { return client->GuaranteedQueue().items.size(); };
  // A game request only in BRIEFING READ.
  client->SetClientState(NCSBriefingShown);
  size_t before = queued();
  EXPECT_FALSE(client->AskForSetDamage(truck.GetRef(), 0.5f, false));
  EXPECT_EQ(queued(), before);
  client->SetClientState(NCSBriefingRead);
  before = queued();
  // The last argument selects the message type: with true the request goes out as
  // NMTAskForSetMaxHitZoneDamage, while the record that carries the fields is the same.
  ASSERT_TRUE(client->AskForSetDamage(truck.GetRef(), 0.5f, true));
  ASSERT_EQ(queued(), before + 1);
  const auto& item = client->GuaranteedQueue().items.back();
  EXPECT_EQ(item.type, NMTAskForSetMaxHitZoneDamage);
  const auto& damage = static_cast<const NetworkMessageAskForSetDamage&>(*item.message);
  EXPECT_EQ(damage.who.creator, 4);
  EXPECT_EQ(damage.who.id, 7);
  EXPECT_EQ(damage.dammage, 0.5f);
  // This entity was given no network id. The request is still queued, with 0:0 in place of the id
  // and a line in the log.
  Ref<Entity> local = new Entity(new EntityType("Crate"));
  ASSERT_TRUE(client->AskForHideBody(local.GetRef()));
  const auto& hide = static_cast<const NetworkMessageAskForHideBody&>(*client->GuaranteedQueue().items.back().message);
  EXPECT_EQ(hide.vehicle.creator, 0);
  EXPECT_EQ(hide.vehicle.id, 0);
  EXPECT_TRUE(log.AnyContains("Ref to nonnetwork object"));

  // A change of the mission from MISSION RECEIVED on, a deletion in any state.
  Ref<NetworkMessage> clear = NetworkMessageFactory(NMTHCClearGroups);
  ASSERT_NE(clear, nullptr);
  client->SetClientState(NCSRoleAssigned);
  // One comparison covers both calls below: the refused record adds nothing and the deletion adds
  // one, so the queue grows by exactly one.
  before = queued();
  EXPECT_FALSE(client->SendGameRecord(*clear));
  EXPECT_TRUE(client->AskForDeleteVehicle(truck.GetRef()));
  EXPECT_EQ(queued(), before + 1);
  client->SetClientState(NCSMissionReceived);
  before = queued();
  EXPECT_TRUE(client->SendGameRecord(*clear));
  EXPECT_EQ(client->GuaranteedQueue().items.back().type, NMTHCClearGroups);
  EXPECT_EQ(queued(), before + 1);
}

}  // namespace
