// The server's network objects: ownership and the hand-over, the relay of the players'
// messages, the per-player update scheduler, creator ids and the save-load kick.

#include <gtest/gtest.h>

#include "app/user_config.hpp"
#include "net/messages/entity_message_records.hpp"
#include "net/messages/game_message_records.hpp"
#include "net/messages/session_message_records.hpp"
#include "session/network_server.hpp"
#include "tests/session/server/server_fixture.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

using server_fixture::Contains;
using Types = std::vector<int32_t>;

// A server whose transport takes every packet (with increasing ids) and notes it.
class ObjectServer : public server_fixture::TestServer {
public:
  using TestServer::TestServer;
  // One packet as SendRaw saw it. The payload pointer is dropped, so a test can check the target,
  // flags, size and id, but not the content.
  struct Packet {
    int to;
    int flags;
    int size;
    uint32_t id;
  };
  // The id written back to the caller is the same one that is logged, which lets a test pass a
  // logged id to OnDeliveryReport. The first packet gets 100, the next 101. Every call returns
  // true, so the sending path sees no transport failure in these tests.
  bool SendRaw(int to, const uint8_t*, int size, uint32_t& id, int flags) override {
    id = nextPacketId++;
    packets.push_back(Packet{to, flags, size, id});
    return true;
  }
  // Copies the matching packets in sending order, so index 0 is the earliest one since the last
  // packets.clear(). The copy is not affected by what the server sends afterwards.
  std::vector<Packet> PacketsTo(int player) const {
    std::vector<Packet> out;
    for (const Packet& p : packets) {
      if (p.to == player) out.push_back(p);
    }
    return out;
  }
  std::vector<Packet> packets;
  uint32_t nextPacketId = 100;
  bool dedicated = false;
  // The largest 32-bit int, so the transport imposes no limit until a test lowers the value.
  int transportLimit = 2147483647;

protected:
  bool IsDedicated() const override { return dedicated; }
  int TransportBandwidthLimit(int) const override { return transportLimit; }
};

class ServerObjects : public ::testing::Test {
protected:
  // GUserConfig is global to the process. Resetting it both before and after each test keeps a
  // changed setting from reaching the next test, here or in another fixture.
  void SetUp() override { GUserConfig = UserConfigValues(); }
  void TearDown() override { GUserConfig = UserConfigValues(); }

  // Adds the record and its identity directly, without Connect and Login, so the test picks the
  // state itself. The returned reference is into the server's own record, and the tests finish
  // with it before they add the next player.
  NetworkPlayerRecord& Player(int id, int state) {
    NetworkPlayerRecord& r = server.AddPlayer(id, "p" + std::to_string(id));
    r.state = state;
    NetworkPlayerIdentity identity;
    identity.player = id;
    identity.id = "uid" + std::to_string(id);
    server.identities.push_back(identity);
    return r;
  }
  // Passes through loading to playing, then empties each player's sent messages, so a later
  // TakeSent shows only what the test itself caused. Players have to be added before this call,
  // because the loop covers just those already in the list.
  void Playing() {
    server.SetServerState(NSSLoadingGame);
    server.SetServerState(NSSPlaying);
    for (const NetworkPlayerRecord& r : server.players) server.TakeSent(r.player);
  }
  // A vehicle created by `owner` at `position` through the dispatcher.
  NetworkId Create(int owner, int id, const Vector3& position = Vector3(0.0f, 0.0f, 0.0f)) {
    Ref<NetworkMessageCreateVehicle> create = new NetworkMessageCreateVehicle;
    create->objectCreator = owner;
    create->objectId = id;
    create->objectPosition = position;
    server.OnMessage(owner, *create, NMTCreateVehicle);
    // The id is put together from the arguments and not read back from the server, so a returned
    // id does not prove that the object was made. The creator half is also the sender of the
    // creation.
    return NetworkId{owner, id};
  }
  // Both position fields get the same place, so a test does not depend on which of them the server
  // reads. The sender is no part of the message; Move chooses it, and so the same update can be
  // sent by an owner or by somebody else.
  Ref<NetworkMessageUpdatePositionVehicle> Position(const NetworkId& id, int32_t time, const Vector3& at) {
    Ref<NetworkMessageUpdatePositionVehicle> update = new NetworkMessageUpdatePositionVehicle;
    update->objectCreator = id.creator;
    update->objectId = id.id;
    update->objectPosition = at;
    update->position = at;
    update->time = time;
    return update;
  }
  void Move(int from, const NetworkId& id, int32_t time, const Vector3& at) {
    // The temporary Ref lives until the end of this statement. Tests read updates[...].message
    // after Move has returned, so what the server stores has to outlive this Ref.
    server.OnMessage(from, *Position(id, time, at), NMTUpdatePositionVehicle);
  }
  // For ids the server knows: the pointer is dereferenced even after a failed check, since
  // EXPECT_NE only records the failure. ASSERT_NE cannot stand here because it needs a function
  // returning void.
  NetworkObjectInfo& Info(const NetworkId& id) {
    NetworkObjectInfo* info = server.FindObjectInfo(id);
    EXPECT_NE(info, nullptr);
    return *info;
  }
  // Reads the queue and empties it, so a second call shows only what was queued in between. The
  // player has to be in the list, as the result of FindPlayer is used directly.
  Types NonGuaranteed(int player) {
    Types types;
    for (const NetworkMessageQueueItem& item : server.FindPlayer(player)->nonGuaranteedQueue.items) {
      types.push_back(item.type);
    }
    server.FindPlayer(player)->nonGuaranteedQueue.items.clear();
    return types;
  }

  test_support::TempDir dir;
  test_support::RecordingFrameFunctions log;
  // Members are built in the order of declaration, so the directory the server takes and the log
  // already exist when its constructor runs, and both outlive it.
  ObjectServer server{dir};
};

// ---- Ownership ----

TEST_F(ServerObjects, OnlyTheOwnerUpdatesAndTheLaterStampStays) {
  Player(3, NCSBriefingRead);
  Player(4, NCSBriefingRead);
  server.SetServerState(NSSLoadingGame);
  const NetworkId id = Create(3, 1);
  EXPECT_EQ(Info(id).owner, 3);
  // Stamp 200 is what the next updates are measured against. Player 4's 300 is newer but fails on
  // ownership, the owner's 150 fails on age, and his 250 passes both tests.
  Move(3, id, 200, Vector3(1.0f, 0.0f, 0.0f));
  // A newer update from another machine is refused.
  Move(4, id, 300, Vector3(9.0f, 0.0f, 0.0f));
  EXPECT_TRUE(log.AnyContains("Server: Update of object 3:1 arrived from nonowner"));
  EXPECT_EQ(Info(id).updates[NMCUpdatePosition].message->time, 200);
  // An update that was overtaken on the way does not replace the later one.
  Move(3, id, 150, Vector3(5.0f, 0.0f, 0.0f));
  EXPECT_EQ(Info(id).updates[NMCUpdatePosition].message->time, 200);
  Move(3, id, 250, Vector3(5.0f, 0.0f, 0.0f));
  EXPECT_EQ(Info(id).updates[NMCUpdatePosition].message->time, 250);
  // A second creation of the id is refused and keeps the owner.
  server.SetServerState(NSSPlaying);
  Create(4, 1);
  EXPECT_EQ(Info(id).owner, 3);
}

TEST_F(ServerObjects, APositionUpdateInvalidatesOnlyThePositionCaches) {
  Player(3, NCSBriefingRead);
  server.SetServerState(NSSLoadingGame);
  const NetworkId id = Create(3, 1);
  // Player 4 is not in the list; an entry is asked for by number alone. All its flags are then set
  // by hand, so that a cleared one can only come from the update that follows.
  NetworkPlayerObjectInfo* held = server.GetPlayerObjectInfo(Info(id), 4);
  for (NetworkPlayerObjectClass& c : held->classes) c.baseErrorValid = true;
  Move(3, id, 10, Vector3(1.0f, 0.0f, 0.0f));
  EXPECT_TRUE(held->classes[NMCUpdateGeneric].baseErrorValid);
  EXPECT_FALSE(held->classes[NMCUpdatePosition].baseErrorValid);
  EXPECT_TRUE(held->classes[NMCUpdateDamage].baseErrorValid);
}

// A hand-over has two steps. ChangeOwner notes pendingOwner and asks the present owner; owner
// itself changes only when his NMTOwnerChanged arrives. That answer names just the object, so the
// server takes the target from its own record. A second target therefore overwrites 4 with 5 and
// needs no second request.
TEST_F(ServerObjects, AHandOverAsksTheOwnerOnceAndKeepsTheLastTarget) {
  Player(3, NCSBriefingRead);
  Player(4, NCSBriefingRead);
  Player(5, NCSBriefingRead);
  server.SetServerState(NSSLoadingGame);
  const NetworkId id = Create(3, 1);
  // Drops what the creation and the state change may have queued, so the next check sees the
  // request alone.
  server.TakeSent(3);
  server.ChangeOwner(id, 3, 4);
  EXPECT_EQ(server.TakeSent(3), Types{NMTChangeOwner});
  server.ChangeOwner(id, 3, 5);
  EXPECT_EQ(Info(id).pendingOwner, 5);
  EXPECT_EQ(Info(id).owner, 3);
  EXPECT_EQ(server.TakeSent(3), Types{});
  // An object of no creator never moves.
  const NetworkId none{0, 7};
  // Registered directly because Create uses the creator as the sender too, while this case needs
  // creator 0 with owner 3.
  server.RegisterObject(none, 3, nullptr, NMTCreateVehicle);
  server.ChangeOwner(none, 3, 4);
  EXPECT_EQ(Info(none).pendingOwner, 0);
  EXPECT_EQ(server.TakeSent(3), Types{});
}

// While the answer is outstanding, requests for the object are held back from both the old and the
// new owner. The answer releases everything in one fixed order: the new owner first gets the last
// known state, then the ownership, and only then the requests that expect him to act as owner.
TEST_F(ServerObjects, RequestsDuringAHandOverReachTheNewOwnerAfterItsChangeInOrder) {
  Player(3, NCSBriefingRead);
  Player(4, NCSBriefingRead);
  Player(5, NCSBriefingRead);
  server.SetServerState(NSSLoadingGame);
  const NetworkId id = Create(3, 1);
  // Gives the server a stored update. It is the first thing the new owner should receive, and the
  // server's copy should be gone after the hand-over.
  Move(3, id, 10, Vector3(1.0f, 0.0f, 0.0f));
  server.ChangeOwner(id, 3, 4);
  for (int p : {3, 4, 5}) server.TakeSent(p);
  // The request has to wait in the server after OnMessage returns, so it is a heap object held by
  // a Ref. A local variable could not be kept alive by a counted reference.
  Ref<NetworkMessageAskForAddImpulse> impulseRef = new NetworkMessageAskForAddImpulse;
  NetworkMessageAskForAddImpulse& impulse = *impulseRef;
  impulse.vehicle = NetworkIdField{id.creator, id.id};
  Ref<NetworkMessageAskForHideBody> hideRef = new NetworkMessageAskForHideBody;
  NetworkMessageAskForHideBody& hide = *hideRef;
  hide.vehicle = impulse.vehicle;
  server.OnMessage(5, impulse, NMTAskForAddImpulse);
  server.OnMessage(5, hide, NMTAskForHideBody);
  EXPECT_EQ(server.TakeSent(3), Types{});
  EXPECT_EQ(server.TakeSent(4), Types{});
  // Another machine's answer changes nothing.
  Ref<NetworkMessageObjectIdWords> changedRef = new NetworkMessageObjectIdWords(NMTOwnerChanged);
  NetworkMessageObjectIdWords& changed = *changedRef;
  changed.creator = id.creator;
  changed.id = id.id;
  server.OnMessage(5, changed, NMTOwnerChanged);
  EXPECT_TRUE(log.AnyContains("Server: OwnerChanged of 3:1 arrived from non owner 5"));
  EXPECT_EQ(Info(id).owner, 3);
  EXPECT_NE(Info(id).updates[NMCUpdatePosition].message, nullptr);
  EXPECT_EQ(server.TakeSent(4), Types{});
  // The owner's answer: the stored update, the change, then the requests in arrival order.
  server.OnMessage(3, changed, NMTOwnerChanged);
  EXPECT_EQ(Info(id).owner, 4);
  // Zero means that no hand-over is under way. If the old target stayed here, the direct request
  // at the end of the test could still be held back.
  EXPECT_EQ(Info(id).pendingOwner, 0);
  EXPECT_EQ(server.TakeSent(4), (Types{NMTUpdatePositionVehicle, NMTChangeOwner, NMTAskForAddImpulse, NMTAskForHideBody}));
  EXPECT_EQ(Info(id).updates[NMCUpdatePosition].message, nullptr);
  // Now the requests go straight to the new owner.
  server.OnMessage(5, hide, NMTAskForHideBody);
  EXPECT_EQ(server.TakeSent(4), Types{NMTAskForHideBody});
}

// The target can leave between the request and the answer. The pending owner 4 is gone when player
// 3 answers, so the object goes to the host, player 2, and not to a player who is no longer there.
TEST_F(ServerObjects, AHandOverToADepartedPlayerEndsWithTheHost) {
  Player(2, NCSBriefingRead);
  Player(3, NCSBriefingRead);
  Player(4, NCSBriefingRead);
  server.SetServerState(NSSLoadingGame);
  const NetworkId id = Create(3, 1);
  server.ChangeOwner(id, 3, 4);
  server.DestroyPlayer(4);
  Ref<NetworkMessageObjectIdWords> changedRef = new NetworkMessageObjectIdWords(NMTOwnerChanged);
  NetworkMessageObjectIdWords& changed = *changedRef;
  changed.creator = id.creator;
  changed.id = id.id;
  // Emptied after DestroyPlayer and right before the answer, so the NMTChangeOwner found below was
  // caused by the answer.
  server.TakeSent(2);
  server.OnMessage(3, changed, NMTOwnerChanged);
  EXPECT_EQ(Info(id).owner, 2);
  EXPECT_TRUE(Contains(server.TakeSent(2), NMTChangeOwner));
  // The owner leaving hands his objects to the host as well.
  const NetworkId other = Create(3, 2);
  // No hand-over is pending for this second object, so there is no chosen heir and the host takes
  // it.
  server.DestroyPlayer(3);
  EXPECT_EQ(Info(other).owner, 2);
}

// ---- Relay ----

TEST_F(ServerObjects, SetDamageOfAStaticObjectReachesTheOtherPlayersInGameNonGuaranteed) {
  // Player 3 is the sender, and player 5 alone is in NCSMissionReceived. These are the two who
  // must get nothing, while 4 and 6 must each get one copy.
  Player(3, NCSBriefingRead);
  Player(4, NCSBriefingRead);
  Player(5, NCSMissionReceived);
  Player(6, NCSBriefingRead);
  Ref<NetworkMessageAskForSetDamage> damageRef = new NetworkMessageAskForSetDamage;
  NetworkMessageAskForSetDamage& damage = *damageRef;
  // Id 1:77 was never registered, so the server has no owner record to direct the message to and
  // passes it to the players instead.
  damage.who = NetworkIdField{1, 77};
  server.OnMessage(3, damage, NMTAskForSetDamage);
  EXPECT_EQ(NonGuaranteed(4), Types{NMTAskForSetDamage});
  EXPECT_EQ(NonGuaranteed(6), Types{NMTAskForSetDamage});
  EXPECT_EQ(NonGuaranteed(5), Types{});
  EXPECT_EQ(NonGuaranteed(3), Types{});
  for (int p : {3, 4, 5, 6}) EXPECT_EQ(server.TakeSent(p), Types{});
  // No object: nobody.
  damage.who = NetworkIdField{0, 77};
  server.OnMessage(3, damage, NMTAskForSetDamage);
  for (int p : {3, 4, 5, 6}) {
    EXPECT_EQ(NonGuaranteed(p), Types{});
    EXPECT_EQ(server.TakeSent(p), Types{});
  }
}

TEST_F(ServerObjects, ALateJoinerGetsTheCargoAndTheObjectsOfTheRunningGame) {
  Player(3, NCSBriefingRead);
  server.SetServerState(NSSLoadingGame);
  const NetworkId id = Create(3, 1);
  Ref<NetworkMessageWeaponCargo> cargoRef = new NetworkMessageWeaponCargo(NMTAddWeaponCargo);
  NetworkMessageWeaponCargo& cargo = *cargoRef;
  server.OnMessage(3, cargo, NMTAddWeaponCargo);
  // The size is 1 although a vehicle was created as well: the creation is not kept in this list,
  // only the cargo is. Player 7 still receives both below, so the two reach him by different ways.
  ASSERT_EQ(server.initMessages.size(), 1u);
  Player(7, NCSMissionAsked);
  // This step to NCSRoleAssigned is what should bring the newcomer the running game; he is added
  // only after the vehicle and the cargo have been handled.
  server.ChangeClientState(7, NCSRoleAssigned);
  const Types sent = server.TakeSent(7);
  EXPECT_TRUE(Contains(sent, NMTCreateVehicle));
  EXPECT_TRUE(Contains(sent, NMTAddWeaponCargo));
  (void)id;
}

// Each row: a message a raw client may forge; the server's state stays as it was.
TEST_F(ServerObjects, ForgedPlayerMessagesChangeNothing) {
  Player(2, NCSBriefingRead);
  Player(3, NCSBriefingRead);
  Player(4, NCSBriefingRead);
  server.SetServerState(NSSLoadingGame);
  const NetworkId soldier = Create(3, 1);
  // Differs from the forged 9.0, so an overwritten parameter would show.
  server.param1 = 1.0f;
  // Empty queues at this point give the check after the forged messages its meaning: whatever 2 or
  // 3 then hold was passed on from player 4, who is neither the host nor the soldier's owner.
  for (int p : {2, 3, 4}) server.TakeSent(p);

  // Selecting player 3's soldier for player 4, from player 4.
  Ref<NetworkMessageSelectPlayer> selectRef = new NetworkMessageSelectPlayer;
  NetworkMessageSelectPlayer& select = *selectRef;
  select.player = 4;
  select.creator = soldier.creator;
  select.id = soldier.id;
  server.OnMessage(4, select, NMTSelectPlayer);
  // Neither half of a selection may happen: player 4 gets no person, and no hand-over of the
  // soldier starts.
  EXPECT_TRUE(server.FindPlayer(4)->personId.IsNull());
  EXPECT_EQ(Info(soldier).pendingOwner, 0);
  // Mission parameters from an ordinary player.
  Ref<NetworkMessageMissionParams> paramsRef = new NetworkMessageMissionParams;
  NetworkMessageMissionParams& params = *paramsRef;
  params.param1 = 9.0f;
  server.OnMessage(4, params, NMTMissionParams);
  EXPECT_EQ(server.param1, 1.0f);
  // A file for the players from an ordinary player.
  Ref<NetworkMessageTransferFile> fileRef = new NetworkMessageTransferFile(NMTTransferFile);
  NetworkMessageTransferFile& file = *fileRef;
  // There is no server field to compare for this one. A file that was passed on would show in the
  // queues of players 2 and 3, which are checked after the last forged message.
  server.OnMessage(4, file, NMTTransferFile);
  // A loaded save from an ordinary player.
  Ref<NetworkMessageLoadedFromSave> loadedRef = new NetworkMessageLoadedFromSave;
  NetworkMessageLoadedFromSave& loaded = *loadedRef;
  server.OnMessage(4, loaded, NMTLoadedFromSave);
  EXPECT_EQ(server.GetServerState(), NSSLoadingGame);
  // The deletion of another player's object.
  Ref<NetworkMessageObjectIdWords> deletionRef = new NetworkMessageObjectIdWords(NMTDeleteObject);
  NetworkMessageObjectIdWords& deletion = *deletionRef;
  deletion.creator = soldier.creator;
  deletion.id = soldier.id;
  server.OnMessage(4, deletion, NMTDeleteObject);
  EXPECT_NE(server.FindObjectInfo(soldier), nullptr);
  for (int p : {2, 3}) EXPECT_EQ(server.TakeSent(p), Types{});

  // The owner may give his soldier away; then the hand-over starts.
  server.OnMessage(3, select, NMTSelectPlayer);
  // The very message refused from player 4 is accepted from player 3, so the decision rests on the
  // sender given to OnMessage and not on a field of the message. The person is set at once; the
  // owner has yet to answer the hand-over.
  EXPECT_EQ(server.FindPlayer(4)->personId, soldier);
  EXPECT_EQ(Info(soldier).pendingOwner, 4);
}

// ---- The scheduler ----

TEST_F(ServerObjects, ANeverReceivedObjectGoesGuaranteedAtOnceBeforeOtherTraffic) {
  Player(3, NCSBriefingRead);
  Player(4, NCSBriefingRead);
  Playing();
  const NetworkId id = Create(3, 1);
  Move(3, id, 10, Vector3(1.0f, 0.0f, 0.0f));
  server.TakeSent(4);
  Ref<NetworkMessageAskForSetDamage> noiseRef = new NetworkMessageAskForSetDamage;
  NetworkMessageAskForSetDamage& noise = *noiseRef;
  noise.who = NetworkIdField{1, 5};
  server.OnMessage(3, noise, NMTAskForSetDamage);  // non-guaranteed traffic for 4
  server.packets.clear();
  server.SendUpdates();
  const auto packets = server.PacketsTo(4);
  ASSERT_EQ(packets.size(), 2u);
  // The mask leaves only the two bits of interest, so further flags on the packet do not disturb
  // the comparison. Both bits have to be set, and on the first packet: the object goes ahead of
  // the damage message queued earlier.
  EXPECT_EQ(packets[0].flags & (kSendGuaranteed | kSendAtOnce), kSendGuaranteed | kSendAtOnce);
  EXPECT_EQ(packets[1].flags & kSendGuaranteed, 0);
  const NetworkPlayerObjectInfo* held = Info(id).FindPlayerInfo(4);
  ASSERT_NE(held, nullptr);
  // No delivery report is given in this test, so for a guaranteed update lastSent is set by the
  // sending itself. A non-guaranteed one has to wait for its report.
  EXPECT_EQ(held->classes[NMCUpdatePosition].lastSent, Info(id).updates[NMCUpdatePosition].message);
  // The owner is never sent his own object.
  EXPECT_EQ(Info(id).FindPlayerInfo(3), nullptr);
}

// The weight is 400 / d², but at most 1, with d taken to the new position. At 20 m it is exactly
// 400 / 400 = 1; at 19 m the formula would give about 1.11 and is held at 1. At 36 m it is 400 /
// 1296, about 0.31, so the 4 m error counts about 1.23 and still comes before the near object's 1.
TEST_F(ServerObjects, DistanceWeighsTheErrorByFourHundredOverTheSquaredDistance) {
  NetworkPlayerRecord& viewer = Player(4, NCSBriefingRead);
  viewer.cameraPosition = Vector3(0.0f, 0.0f, 0.0f);
  Player(3, NCSBriefingRead);
  server.SetServerState(NSSLoadingGame);
  // Both moved from where the viewer last saw them: the near one by 1 m, the far one by 4 m.
  const NetworkId nearId = Create(3, 1), farId = Create(3, 2);
  auto seen = [&](const NetworkId& id, const Vector3& at) {
    // Pretends that the player already holds this position. Without it there would be no earlier
    // place to measure the error from, and the object would count as never received.
    server.GetPlayerObjectInfo(Info(id), 4)->classes[NMCUpdatePosition].lastSent = Position(id, 0, at).GetRef();
  };
  seen(nearId, Vector3(20.0f, 0.0f, 0.0f));
  seen(farId, Vector3(40.0f, 0.0f, 0.0f));
  Move(3, nearId, 0, Vector3(19.0f, 0.0f, 0.0f));
  Move(3, farId, 0, Vector3(36.0f, 0.0f, 0.0f));
  EXPECT_FLOAT_EQ(server.Relevance(Info(nearId), *server.FindPlayer(4)), 1.0f);
  EXPECT_FLOAT_EQ(server.Relevance(Info(farId), *server.FindPlayer(4)), 400.0f / (36.0f * 36.0f));
  std::vector<NetworkServer::UpdateCandidate> list;
  server.CollectCandidates(list, *server.FindPlayer(4));
  ASSERT_EQ(list.size(), 2u);
  // The sum is compared because the order of the candidates is not part of this test.
  EXPECT_FLOAT_EQ(list[0].raw + list[1].raw, 1.0f + 4.0f);
  // 4 m at 36 m weighs 4 x 400 / 1296, 1 m within 20 m weighs 1.
  for (const auto& c : list) {
    // Candidates are told apart by address: info has to point to the server's own record, which is
    // also what Info returns a reference to.
    const float expected = c.info == &Info(nearId) ? 1.0f : 4.0f * 400.0f / 1296.0f;
    EXPECT_FLOAT_EQ(c.weighted, expected);
  }
}

// A non-guaranteed update stays in inFlight, tied to its packet by messageId, until a report
// comes. A loss clears both and leaves lastSent, so the error is still measured from what the
// player really has and the object is sent again. A delivery moves the update into lastSent.
TEST_F(ServerObjects, ALostUpdateKeepsWhatThePlayerHeldAndADeliveredOneReplacesIt) {
  Player(3, NCSBriefingRead);
  Player(4, NCSBriefingRead);
  Playing();
  const NetworkId id = Create(3, 1);
  Ref<NetworkMessage> old = Position(id, 0, Vector3(0.0f, 0.0f, 0.0f)).GetRef();
  server.GetPlayerObjectInfo(Info(id), 4)->classes[NMCUpdatePosition].lastSent = old;
  Move(3, id, 100, Vector3(5.0f, 0.0f, 0.0f));
  server.TakeSent(4);
  server.packets.clear();
  server.SendUpdates();
  const auto packets = server.PacketsTo(4);
  ASSERT_EQ(packets.size(), 1u);
  // The player already holds an older position, so this one may be lost: the error remains and a
  // later update makes up for it.
  EXPECT_EQ(packets[0].flags & kSendGuaranteed, 0);
  NetworkPlayerObjectClass& held = Info(id).FindPlayerInfo(4)->classes[NMCUpdatePosition];
  EXPECT_EQ(held.messageId, static_cast<int32_t>(packets[0].id));
  server.OnDeliveryReport(static_cast<int32_t>(packets[0].id), false);
  EXPECT_EQ(held.lastSent, old);
  EXPECT_EQ(held.inFlight, nullptr);
  EXPECT_EQ(held.messageId, -1);
  // It competes again and, delivered, becomes what the player holds.
  server.packets.clear();
  server.SendUpdates();
  ASSERT_EQ(server.PacketsTo(4).size(), 1u);
  server.OnDeliveryReport(static_cast<int32_t>(server.PacketsTo(4)[0].id), true);
  EXPECT_EQ(held.lastSent, Info(id).updates[NMCUpdatePosition].message);
  // The cached error was measured against the old position. Now that lastSent is another message,
  // it has to be computed anew.
  EXPECT_FALSE(held.baseErrorValid);
}

TEST_F(ServerObjects, AFireMessageFadesWithItsAgeAndGoesUnsentOnceFaded) {
  Player(3, NCSBriefingRead);
  NetworkPlayerRecord& viewer = Player(4, NCSBriefingRead);
  viewer.cameraPosition = Vector3(0.0f, 0.0f, 0.0f);
  Ref<NetworkMessageFireWeapon> fireRef = new NetworkMessageFireWeapon;
  NetworkMessageFireWeapon& fire = *fireRef;
  fire.pos = Vector3(5.0f, 0.0f, 0.0f);
  fire.visible = 1.0f;
  // The age of the shot counts from the server's time on arrival, so the clock is set before
  // OnMessage.
  server.now = 1000;
  server.OnMessage(3, fire, NMTFireWeapon);
  ASSERT_EQ(server.FindPlayer(4)->delayedMessages.size(), 1u);
  EXPECT_TRUE(server.FindPlayer(3)->delayedMessages.empty());
  std::vector<NetworkServer::UpdateCandidate> list;
  server.now = 3000;
  server.CollectCandidates(list, *server.FindPlayer(4));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].updateClass, 3);
  // After 2000 ms the value is 2.0 × 0.6 = 1.2, which fits a fade over 5 s: 1 - 2/5 = 0.6.
  EXPECT_FLOAT_EQ(list[0].raw, 2.0f * 0.6f);
  server.now = 6000;  // 5 s: nothing left
  // The list still holds the candidate of the previous call, so finding it empty also shows that
  // CollectCandidates starts by clearing it. The faded message is taken out of the player's queue
  // too, not just passed over.
  server.CollectCandidates(list, *server.FindPlayer(4));
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(server.FindPlayer(4)->delayedMessages.empty());
}

TEST_F(ServerObjects, FourRemotePlayersShareTheMinimumBandwidth) {
  // Five players, but player 2 is the server's own client and gets no limit, so four remote ones
  // share and 4 is passed below.
  for (int p : {2, 3, 4, 5, 6}) Player(p, NCSBriefingRead);
  EXPECT_EQ(server.EstimateBandwidth(3, 4), 2000);
  EXPECT_EQ(server.EstimateBandwidth(2, 4), 2147483647);
  int messages = 0, bytes = 0;
  server.ComputeBudget(*server.FindPlayer(3), 4, messages, bytes);
  EXPECT_EQ(messages, 64);
  EXPECT_EQ(bytes, 200);  // 2000 B/s over the 100 ms frames
  // The transport's own limit is lower: it wins.
  server.transportLimit = 1500;
  EXPECT_EQ(server.EstimateBandwidth(3, 4), 1500);
  // Put back first, because a limit of 1500 would also cap the dedicated result of 256000 / 32 =
  // 8000.
  server.transportLimit = 2147483647;
  server.dedicated = true;
  EXPECT_EQ(server.EstimateBandwidth(3, 4), 256000 / 32);
}

// ---- Creator ids, save loads, leaving ----

TEST_F(ServerObjects, CreatorIdsAreRenumberedInListOrder) {
  Player(2, NCSBriefingRead);
  Player(5, NCSBriefingRead);
  Player(9, NCSBriefingRead);
  // The counter is the first number handed out. Players 2, 5 and 9 get 4, 5 and 6, and the counter
  // ends at 7, the next free number.
  server.nextPlayerNumber = 4;
  server.AssignNewCreatorIds();
  int expected = 4;
  for (int p : {2, 5, 9}) {
    const auto& items = server.FindPlayer(p)->guaranteedQueue.items;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].type, NMTChangeCreatorId);
    // The increment may stand inside the macro because gtest evaluates the argument once.
    EXPECT_EQ(static_cast<const NetworkMessageChangeCreatorId&>(*items[0].message).creator, expected++);
  }
  EXPECT_EQ(server.nextPlayerNumber, 7);
}

TEST_F(ServerObjects, ASaveLoadKicksOnlyOlderBuilds) {
  Player(2, NCSBriefingRead);
  for (int p : {3, 4, 5}) Player(p, NCSBriefingRead);
  // AddPlayer alone makes no identity, unlike Player above, so KickForSaveLoad also meets a player
  // for whom there is no build to compare.
  server.AddPlayer(6, "no identity").state = NCSBriefingRead;
  // Against build 100 only 99 is older. An equal build stays, and so does -1, although it is the
  // smaller number.
  server.FindIdentity(3)->build = 99;
  server.FindIdentity(4)->build = 100;
  server.FindIdentity(5)->build = -1;
  server.KickForSaveLoad(100);
  ASSERT_EQ(server.transportKicks.size(), 1u);
  EXPECT_EQ(server.transportKicks[0].first, 3);
  server.transportKicks.clear();
  server.KickForSaveLoad(0);
  // States only that the host is never among those kicked with build 0; who else is kicked is left
  // open.
  for (const auto& kick : server.transportKicks) EXPECT_NE(kick.first, 2);
}

}  // namespace
