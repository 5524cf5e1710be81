// The client's copies of other machines' objects: a creation is taken only in the game and only
// once per id, made through the kind's maker (the vehicle index checked), updates reach only a
// known copy, a deletion destroys it, and a change of owner moves an object between the
// client's two tables, telling the server first when the object leaves.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/containers/ref_array.hpp"
#include "entity/entity.hpp"
#include "entity/entity_services.hpp"
#include "entity/entity_type.hpp"
#include "entity/network/replication_services.hpp"
#include "net/messages/game_message_records.hpp"
#include "net/transport/net_client.hpp"
#include "session/network_client.hpp"
#include "session/network_manager.hpp"
#include "mission/arcade_template.hpp"
#include "sim/ai/ai_network.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/center/marker_messages.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

// Stands in for the network so that no socket is needed. It accepts what the client sends and
// delivers nothing back; the tests play the server by calling the client's OnMessage directly.
class SilentTransportClient : public NetTranspClient {
public:
  int Init(const char*, const char*, bool, int&, const char*, const NetClientVersion&, uint32_t,
           NetCancelCallback) override {
    return 0;
  }
  // Sending succeeds with the same sequence number for every packet and keeps no bytes, so tests
  // in this file judge outgoing messages by the client's guaranteed queue, not by packets.
  bool SendMsg(const uint8_t*, int, uint32_t& sequence, int) override {
    sequence = 1;
    return true;
  }
  void GetQueueStats(uint32_t&, uint32_t&, uint32_t&, uint32_t&) override {}
  bool GetLatencyAndBandwidth(int&, int&) override { return false; }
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
};

NetTranspClient* MakeSilentTransportClient(const ParamEntry*) { return new SilentTransportClient; }

// The client's world: entities of any type, listed, and the mission's vehicle table as the
// makers fill it.
class CopiesWorld : public ReplicationServices {
public:
  // Installs itself as the replication services for its own lifetime and keeps the former ones,
  // which the destructor puts back, so one test's world does not leak into the next.
  CopiesWorld() : previous_(SetReplicationServices(this)) {}
  ~CopiesWorld() override { SetReplicationServices(previous_); }
  // Makes a new type object on each call, so two entities of the same type name share the name but
  // not the type.
  Entity* CreateNonAIVehicleWithID(const char* type, const char*) override { return new Entity(new EntityType(type)); }
  // Keeps a reference to the entity and ignores the list number. An empty list after a creation
  // message shows that the client stopped before it reached the world.
  bool AddByListType(Entity* entity, int) override {
    listed.Add(Ref<Entity>(entity));
    return true;
  }
  // Records just the index, in order of arrival; a test compares the whole vector, so an
  // unexpected or repeated entry shows up too.
  void SetMissionVehicle(int index, Entity*) override { vehicleIndices.push_back(index); }
  RefArray<Entity> listed;
  std::vector<int> vehicleIndices;

private:
  ReplicationServices* previous_;
};

// Brings a client up to the LOGGED IN state, as the first test asserts. Tests then jump to the
// state they need with SetClientState instead of walking through the states between.
class RemoteObjects : public ::testing::Test {
protected:
  // The factory has to be in place before the client is constructed in the body, because the
  // client obtains its transport from it while it is being made.
  RemoteObjects() : previous_(SetNetworkTransportClientFactory(&MakeSilentTransportClient)) {
    client = std::make_unique<NetworkClient>(&manager, RStringCT("127.0.0.1:2302"), RStringCT());
    client->SetLocalFolder(dir.Str());
    // Feeds the client its own message formats as if the server had announced them, from type 4
    // up, so both sides agree on the layout of the later messages.
    for (int32_t type = 4; type < kMessageTypeCount; type++) {
      NetworkMessageMsgFormat format;
      TransferFormatToMessage(*LocalMessageFormat(type), type, format);
      client->OnMessage(1, format, NMTMsgFormat);
    }
    // The player number 5 must match the login's dpnid below. The login's playerid 3 then becomes
    // this client's own id, the creator part of the objects it owns.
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
  // The client goes first, while the factory, the manager and the world it was made with are still
  // in place; after that the former factory is restored.
  ~RemoteObjects() override {
    client.reset();
    SetNetworkTransportClientFactory(previous_);
  }
  // Sets the two countdowns that the tests read back through ObjectsToCreate and ExpectedUpdates.
  void Stats(int toCreate, int toUpdate) {
    NetworkMessageMissionStats stats;
    stats.toCreate = toCreate;
    stats.toUpdate = toUpdate;
    client->OnMessage(1, stats, NMTMissionStats);
  }
  // Delivers a vehicle creation as the server would. The default index of -1 means no entry in the
  // mission's vehicle table, and the client logs nothing about it.
  void Create(int creator, int id, int32_t idVehicle = -1) {
    NetworkMessageCreateVehicle create;
    create.objectCreator = creator;
    create.objectId = id;
    create.type = RStringCT("Truck");
    create.idVehicle = idVehicle;
    client->OnMessage(1, create, NMTCreateVehicle);
  }
  // Looks just in the table of remote copies, so an object that the client has taken over is not
  // found here even though it still exists.
  Entity* Copy(int creator, int id) { return DynCast<Entity>(client->FindRemoteObject(NetworkId{creator, id})); }
  // Counts lines, not occurrences: a line that contains the text twice adds one, since the
  // comparison yields 0 or 1.
  size_t Lines(const std::vector<std::string>& lines, const std::string& text) {
    size_t n = 0;
    for (const std::string& line : lines) n += line.find(text) != std::string::npos;
    return n;
  }

  NetworkTransportClientFactory previous_;
  NetworkManager manager;
  CopiesWorld world;
  test_support::TempDir dir;
  test_support::RecordingFrameFunctions log;
  std::unique_ptr<NetworkClient> client;
};

// The counter follows creation messages, not created objects. From 2 it goes to 1 with the first
// copy and to 0 with the refused duplicate, then stays at 0 for 5:13, which is created
// nevertheless.
TEST_F(RemoteObjects, ACreationOutsideTheGameIsRefusedAndEachOneInMissionReceivedLowersTheCounterDownToZero) {
  ASSERT_EQ(client->GetClientState(), NCSLoggedIn);
  Create(5, 12);
  EXPECT_EQ(Lines(log.Reports(), "Creation of 5:12 ignored, state LOGGED IN"), 1u);
  EXPECT_EQ(client->RemoteObjectCount(), 0u);
  EXPECT_EQ(world.listed.Size(), 0);

  client->SetClientState(NCSMissionReceived);
  Stats(2, 0);
  Create(5, 12);
  Entity* first = Copy(5, 12);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->IsLocal());
  EXPECT_EQ(first->GetNetworkId(), (NetworkId{5, 12}));
  EXPECT_EQ(client->ObjectsToCreate(), 1);
  // A duplicate is refused, keeps the first copy and still counts.
  Create(5, 12);
  EXPECT_EQ(Lines(log.Reports(), "Object 5:12 already exists"), 1u);
  // The same pointer shows that the duplicate neither replaced nor rebuilt the first copy; a count
  // of the objects alone would not tell.
  EXPECT_EQ(Copy(5, 12), first);
  EXPECT_EQ(client->ObjectsToCreate(), 0);
  Create(5, 13);
  EXPECT_EQ(client->ObjectsToCreate(), 0);
  EXPECT_EQ(client->RemoteObjectCount(), 2u);
  // A kind without a maker gives nothing.
  NetworkMessageStandIn unknown(NMTCreateObject);
  unknown.objectCreator = 5;
  unknown.objectId = 14;
  client->OnMessage(1, unknown, NMTCreateObject);
  EXPECT_EQ(Lines(log.Reports(), "Cannot create object 5:14"), 1u);
  EXPECT_FALSE(client->IsRemoteObject(NetworkId{5, 14}));
}

// Markers the server passes on: taken only in the game; a made marker replaces the one of its
// name (without regard to case) or is appended; a removal takes the first of the name.
TEST_F(RemoteObjects, MarkersFromTheServerAreMadeReplacedByNameAndRemoved) {
  RegisterAIMessages();
  // This refers to a table shared by the whole process, not to a copy. Its contents are therefore
  // saved by value before the test clears it and are put back once the marker checks are done.
  AutoArray<ArcadeMarkerInfo>& markers = GAIModuleTables().markers;
  const AutoArray<ArcadeMarkerInfo> kept = markers;
  markers.Clear();
  ArcadeMarkerInfo existing;
  existing.name = "camp";
  markers.Add(existing);
  // Sends a marker that differs from call to call in name, x and colour alone; the ellipse type
  // and the a value of 30 are fixed, so the checks below can tell which call a marker came from.
  auto create = [&](const char* name, float x, const char* color) {
    ArcadeMarkerInfo marker;
    marker.name = name;
    marker.position = Vector3(x, 0.0f, 200.0f);
    marker.markerType = MTEllipse;
    marker.colorName = color;
    marker.a = 30.0f;
    NetworkMessageMarkerCreate message;
    message.marker = MarkerRecord(marker);
    client->OnMessage(1, message, NMTMarkerCreate);
  };
  create("m1", 100.0f, "ColorRed");
  EXPECT_EQ(markers.Size(), 1);  // logged in: not yet in the game

  client->SetClientState(NCSBriefingRead);
  create("m1", 100.0f, "ColorRed");
  ASSERT_EQ(markers.Size(), 2);
  EXPECT_STREQ(markers[1].name.CStr(), "m1");
  EXPECT_EQ(markers[1].position.x, 100.0f);
  EXPECT_EQ(markers[1].markerType, MTEllipse);
  EXPECT_STREQ(markers[1].colorName.CStr(), "ColorRed");
  EXPECT_EQ(markers[1].a, 30.0f);
  // "M1" matches "m1", so the size stays at 2. The stored name changes to the new spelling as
  // well, which shows that the whole marker is replaced, not just its position and colour.
  create("M1", 150.0f, "ColorBlue");
  ASSERT_EQ(markers.Size(), 2);
  EXPECT_STREQ(markers[1].name.CStr(), "M1");
  EXPECT_EQ(markers[1].position.x, 150.0f);
  EXPECT_STREQ(markers[1].colorName.CStr(), "ColorBlue");

  NetworkMessageMarkerDelete removal;
  // The removal ignores case too. With "camp" gone from index 0, the marker "M1" moves down from
  // index 1.
  removal.name = "CAMP";
  client->OnMessage(1, removal, NMTMarkerDelete);
  ASSERT_EQ(markers.Size(), 1);
  EXPECT_STREQ(markers[0].name.CStr(), "M1");
  removal.name = "nothing";
  client->OnMessage(1, removal, NMTMarkerDelete);
  EXPECT_EQ(markers.Size(), 1);
  // A creation without its marker changes nothing.
  NetworkMessageMarkerCreate empty;
  client->OnMessage(1, empty, NMTMarkerCreate);
  EXPECT_EQ(markers.Size(), 1);
  markers = kept;

  // The waypoint changes take the same path to their receipt, which knows no such group.
  NetworkMessageWaypointsCopy copy;
  // Both groups are unknown, but the expected line names 5:40, the target of the copy, and not the
  // source 5:41. The message type appears in it by its number.
  copy.to = NetworkIdField{5, 40};
  copy.from = NetworkIdField{5, 41};
  client->OnMessage(1, copy, NMTWaypointsCopy);
  EXPECT_EQ(Lines(log.Logs(), "Waypoint message Type_232 for unknown group 5:40"), 1u);
  NetworkMessageWaypointDelete removal2;
  removal2.group = NetworkIdField{5, 42};
  client->OnMessage(1, removal2, NMTWaypointDelete);
  EXPECT_EQ(Lines(log.Logs(), "Waypoint message Type_215 for unknown group 5:42"), 1u);
}

TEST_F(RemoteObjects, ACreationJustBeforeOrAfterTheGameNamesTheStateAndCreatesNothing) {
  // The states on either side of the span in which creations are taken. The log is not cleared
  // between the rows: each expected line contains its own state's name, so a count of one stays
  // valid.
  const struct {
    int state;
    const char* line;
  } rows[] = {{NCSRoleAssigned, "Creation of 5:12 ignored, state ROLE ASSIGNED"},
              {NCSGameFinished, "Creation of 5:12 ignored, state GAME FINISHED"}};
  for (const auto& row : rows) {
    client->SetClientState(row.state);
    Create(5, 12);
    EXPECT_EQ(Lines(log.Reports(), row.line), 1u) << row.state;
    EXPECT_EQ(client->RemoteObjectCount(), 0u);
    EXPECT_EQ(world.listed.Size(), 0);
  }
}

// The index affects the table entry alone: in every row the vehicle itself is still created. A
// negative index is passed over silently, while kMaxVehicleIndex, the first value too large,
// leaves a line in the log.
TEST_F(RemoteObjects, AVehicleIndexJoinsTheMissionsVehicleTableOnlyBelowItsCap) {
  client->SetClientState(NCSBriefingRead);
  struct Case {
    int32_t idVehicle;
    bool listed;
    bool line;
  };
  // INT_MIN is 2^31 as the wire's 32 bits carry it.
  const Case cases[] = {{3, true, false}, {kMaxVehicleIndex - 1, true, false}, {kMaxVehicleIndex, false, true},
                        {INT_MIN, false, false}, {-1, false, false}};
  // A fresh id for each row keeps the creation from being refused as a duplicate of the row
  // before.
  int id = 1;
  for (const Case& c : cases) {
    log.Clear();
    world.vehicleIndices.clear();
    Create(4, id, c.idVehicle);
    EXPECT_NE(Copy(4, id), nullptr) << c.idVehicle;
    EXPECT_EQ(world.vehicleIndices, c.listed ? std::vector<int>{c.idVehicle} : std::vector<int>{}) << c.idVehicle;
    EXPECT_EQ(Lines(log.Logs(), "out of range"), c.line ? 1u : 0u) << c.idVehicle;
    id++;
  }
}

// The expected updates start at 2. A position update moves the copy without counting, a general
// one lowers the number to 1, and one for the unknown 4:8 lowers it to 0, where a repeat leaves
// it.
TEST_F(RemoteObjects, UpdatesReachOnlyAKnownCopyAndTheGeneralOnesCountDownWhileTheMissionIsReceived) {
  client->SetClientState(NCSMissionReceived);
  Stats(1, 2);
  Create(4, 7);
  ASSERT_NE(Copy(4, 7), nullptr);
  NetworkMessageUpdatePositionVehicle moved;
  moved.objectCreator = 4;
  moved.objectId = 7;
  moved.position = Vector3(3.0f, 0.0f, 4.0f);
  client->OnMessage(1, moved, NMTUpdatePositionVehicle);
  EXPECT_EQ(Copy(4, 7)->Position(), Vector3(3.0f, 0.0f, 4.0f));
  EXPECT_EQ(client->ExpectedUpdates(), 2);
  NetworkMessageUpdateVehicle general;
  general.objectCreator = 4;
  general.objectId = 7;
  client->OnMessage(1, general, NMTUpdateVehicle);
  EXPECT_EQ(client->ExpectedUpdates(), 1);
  // Of an object nobody announced: its line, and still counted.
  general.objectId = 8;
  client->OnMessage(1, general, NMTUpdateVehicle);
  EXPECT_EQ(Lines(log.Logs(), "Client: Object 4:8 (type Type_69) not found."), 1u);
  EXPECT_EQ(client->ExpectedUpdates(), 0);
  client->OnMessage(1, general, NMTUpdateVehicle);
  EXPECT_EQ(client->ExpectedUpdates(), 0);
}

TEST_F(RemoteObjects, ADeletionDestroysTheCopyAnUnknownIdChangesNothingAndAForcedOneTakesALocalObject) {
  client->SetClientState(NCSBriefingRead);
  Create(4, 7);
  // This reference keeps the entity alive after the client drops it from its table, so that
  // IsDeleted can still be asked.
  Ref<Entity> copy = Copy(4, 7);
  ASSERT_NE(copy, nullptr);
  NetworkMessageObjectIdWords deleted(NMTDeleteObject);
  deleted.creator = 4;
  deleted.id = 8;
  client->OnMessage(1, deleted, NMTDeleteObject);
  EXPECT_TRUE(client->IsRemoteObject(NetworkId{4, 7}));
  deleted.id = 7;
  client->OnMessage(1, deleted, NMTDeleteObject);
  EXPECT_FALSE(client->IsRemoteObject(NetworkId{4, 7}));
  EXPECT_TRUE(copy->IsDeleted());
  // The id is free again for a later creation.
  Create(4, 7);
  EXPECT_NE(Copy(4, 7), nullptr);

  // A forced deletion takes an object of this client too, without a message.
  Ref<Entity> own = new Entity(new EntityType("Crate"));
  // Creator 3 is this client's own player id, so the object belongs in the local table, which an
  // ordinary creation from the server does not fill.
  own->SetNetworkId(NetworkId{3, 1});
  client->RegisterLocalObject(own.GetRef(), false);
  // An unchanged queue length after the forced deletion shows that the client does not report it
  // back to the server.
  const size_t queued = client->GuaranteedQueue().items.size();
  NetworkMessageForceDeleteObject forced;
  forced.object = NetworkIdField{3, 1};
  client->OnMessage(1, forced, NMTForceDeleteObject);
  EXPECT_EQ(client->FindLocalObject(NetworkId{3, 1}), nullptr);
  EXPECT_TRUE(own->IsDeleted());
  EXPECT_EQ(client->GuaranteedQueue().items.size(), queued);
}

TEST_F(RemoteObjects, AChangeOfOwnerMovesTheObjectBetweenTheTablesAndTellsTheServerFirstWhenItLeaves) {
  client->SetClientState(NCSBriefingRead);
  Create(4, 7);
  Ref<Entity> copy = Copy(4, 7);
  ASSERT_NE(copy, nullptr);
  NetworkMessageChangeOwner change;
  change.creator = 4;
  change.id = 7;
  // The client's own id as the new owner selects the take-over path; another id, such as 9 below,
  // selects the path that gives the object away.
  change.owner = client->GetPlayerId();
  client->OnMessage(1, change, NMTChangeOwner);
  ASSERT_NE(client->FindLocalObject(NetworkId{4, 7}), nullptr);
  // The same pointer is expected in the local table: the object is moved, not made again. Its
  // first update slot starts with no message pending.
  EXPECT_EQ(client->FindLocalObject(NetworkId{4, 7})->object, copy.GetRef());
  EXPECT_EQ(client->FindLocalObject(NetworkId{4, 7})->updates[0].pendingId, -1);
  EXPECT_TRUE(copy->IsLocal());
  EXPECT_FALSE(client->IsRemoteObject(NetworkId{4, 7}));
  // Taking over what the client already owns finds no remote copy.
  client->OnMessage(1, change, NMTChangeOwner);
  EXPECT_EQ(Lines(log.Reports(), "Client: Remote object 4:7 not found"), 1u);
  EXPECT_NE(client->FindLocalObject(NetworkId{4, 7}), nullptr);

  // The old length is also the index of the next message, so items[queued] below is the one that
  // the change of owner added.
  const size_t queued = client->GuaranteedQueue().items.size();
  change.owner = 9;
  client->OnMessage(1, change, NMTChangeOwner);
  ASSERT_EQ(client->GuaranteedQueue().items.size(), queued + 1);
  EXPECT_EQ(client->GuaranteedQueue().items[queued].type, NMTOwnerChanged);
  EXPECT_EQ(client->FindLocalObject(NetworkId{4, 7}), nullptr);
  EXPECT_EQ(client->FindRemoteObject(NetworkId{4, 7}), copy.GetRef());
  EXPECT_FALSE(copy->IsLocal());
  // Giving away what the client does not own: the server still hears first.
  change.id = 99;
  // The notice is queued even though the lookup of 4:99 then fails, so the queue grows by one and
  // the missing object is reported as well. No remote entry appears for it.
  client->OnMessage(1, change, NMTChangeOwner);
  ASSERT_EQ(client->GuaranteedQueue().items.size(), queued + 2);
  EXPECT_EQ(client->GuaranteedQueue().items[queued + 1].type, NMTOwnerChanged);
  EXPECT_EQ(Lines(log.Reports(), "Client: Local object 4:99 not found"), 1u);
  EXPECT_FALSE(client->IsRemoteObject(NetworkId{4, 99}));
}

// Two vehicles have the same delay of 10 s and differ in the respawning flag. The idle one adds no
// entry; the waiting one is due at now + 10 x 0.5 x 1000 = now + 5000 ms.
TEST_F(RemoteObjects, ATakenOverVehicleWaitingForItsRespawnIsQueuedAfterHalfItsDelayAndALeftPlayersPersonPlaysForNobody) {
  client->SetClientState(NCSBriefingRead);
  Ref<TransportType> type = new TransportType("Truck");
  Ref<Transport> waiting = new Transport(type.GetRef());
  waiting->respawning = true;
  waiting->respawnDelay = 10.0f;
  Ref<Transport> idle = new Transport(type.GetRef());
  idle->respawnDelay = 10.0f;
  // The objects go straight into the remote table, without a creation message, because the test
  // needs its own prepared Transport instances there.
  client->AddRemoteObject(NetworkId{4, 7}, waiting.GetRef());
  client->AddRemoteObject(NetworkId{4, 8}, idle.GetRef());
  NetworkMessageChangeOwner change;
  change.creator = 4;
  change.id = 8;
  change.owner = client->GetPlayerId();
  client->OnMessage(1, change, NMTChangeOwner);
  EXPECT_TRUE(client->RespawnVehicles().empty());
  // Read before the message is delivered; the exact comparison below relies on the simulation time
  // standing still in between.
  const int64_t now = GEntityServices().SimulationTimeMs();
  change.id = 7;
  client->OnMessage(1, change, NMTChangeOwner);
  ASSERT_EQ(client->RespawnVehicles().size(), 1u);
  const NetworkRespawnVehicleEntry& entry = client->RespawnVehicles()[0];
  EXPECT_EQ(entry.vehicle.GetRef(), waiting.GetRef());
  EXPECT_EQ(entry.timeMs, now + 5000);
  // The mission names no respawn type of a place: the entry waits at the zero vector.
  EXPECT_EQ(entry.position, Vector3(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(Lines(log.Logs(), "Respawn type"), 1u);
  EXPECT_TRUE(waiting->IsLocal());

  // The person of a player who left, taken over, plays for nobody.
  Ref<Person> soldier = new Person(new EntityType("Soldier"));
  soldier->SetRemotePlayer(9);
  client->AddRemoteObject(NetworkId{4, 9}, soldier.GetRef());
  change.id = 9;
  // The owner is still this client, so the person becomes local like any other object; in addition
  // its remote player 9 is cleared.
  change.disconnected = true;
  client->OnMessage(1, change, NMTChangeOwner);
  EXPECT_TRUE(soldier->IsLocal());
  EXPECT_EQ(soldier->GetRemotePlayer(), Person::kNoRemotePlayer);
}

}  // namespace
