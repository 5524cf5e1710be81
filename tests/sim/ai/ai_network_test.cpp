// The centre, group and command messages: what a sent record holds, and the receiving paths with
// their owner checks and the command whose ids cannot be read.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ai_fixture.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/ai/ai_network.hpp"
#include "mission/arcade_template.hpp"
#include "net/messages/game_message_records.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/center/marker_messages.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group/ai_group_network.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/subgroup/ai_subgroup_network.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"

namespace {

TEST(AICenterMessages, CreateAndUpdateRoundTripOnlyFromTheOwner) {
  Ref<AICenter> owner(new AICenter(TGuerrila, AICMNetwork));
  owner->SetNetworkId(NetworkId{3, 17});
  owner->SetFriendship(TWest, 0.3f);
  EXPECT_EQ(AICenterMessageType(NMCCreate), 79);
  EXPECT_EQ(AICenterMessageType(NMCUpdateGeneric), 80);
  EXPECT_EQ(AICenterMessageType(NMCUpdatePosition), -1);

  NetworkMessageCreateAICenter create;
  MessageTransferContext send(&create, NMCCreate, true);
  ASSERT_EQ(TransferAICenterMsg(*owner, send), TMOK);
  EXPECT_EQ(create.side, TGuerrila);
  EXPECT_EQ(create.objectId, 17);

  int registered = 0;
  const auto reg = [&registered](AICenter&) { registered++; };
  EXPECT_FALSE(CreateAICenterFromMessage(create, 4, reg));  // not the owner
  NetworkMessageCreateAICenter bad = create;
  bad.side = TAmbientLife;
  EXPECT_FALSE(CreateAICenterFromMessage(bad, 3, reg));
  bad = create;
  bad.objectCreator = bad.objectId = 0;
  EXPECT_FALSE(CreateAICenterFromMessage(bad, 0, reg));
  EXPECT_EQ(registered, 0);
  Ref<AICenter> remote = CreateAICenterFromMessage(create, 3, reg);
  ASSERT_TRUE(remote);
  EXPECT_EQ(registered, 1);
  EXPECT_FALSE(remote->IsLocal());
  EXPECT_EQ(remote->GetSide(), TGuerrila);
  EXPECT_EQ(remote->GetNetworkId(), (NetworkId{3, 17}));

  NetworkMessageUpdateAICenter update;
  MessageTransferContext sendUpdate(&update, NMCUpdateGeneric, true);
  ASSERT_EQ(TransferAICenterMsg(*owner, sendUpdate), TMOK);
  EXPECT_FLOAT_EQ(update.friends1, 0.3f);
  // The centre stands at the origin, and a changed friendship weighs no error: only its owner's
  // explicit update sends it.
  EXPECT_FLOAT_EQ(create.objectPosition.Size(), 0.0f);
  EXPECT_FLOAT_EQ(update.objectPosition.Size(), 0.0f);
  EXPECT_FLOAT_EQ(update.CalculateError(NetworkMessageUpdateAICenter()), 0.0f);
  EXPECT_FALSE(ApplyAICenterUpdate(*remote, update, 4));
  EXPECT_TRUE(remote->IsFriendly(TWest));  // as constructed
  EXPECT_TRUE(ApplyAICenterUpdate(*remote, update, 3));
  EXPECT_FLOAT_EQ(remote->GetFriendship(TWest), 0.3f);
  EXPECT_TRUE(remote->IsEnemy(TWest));
}

TEST(CommandMessages, ARemoteCommandIsMirroredOnlyWithReadableIdsFromItsOwner) {
  Ref<AISubgroup> subgroup(new AISubgroup());
  subgroup->SetNetworkId(NetworkId{2, 5});
  subgroup->SetLocal(false);
  // This machine's own subgroup and a third machine's remote one take no mirror from machine 2.
  Ref<AISubgroup> local(new AISubgroup());
  local->SetNetworkId(NetworkId{1, 6});
  Ref<AISubgroup> thirds(new AISubgroup());
  thirds->SetNetworkId(NetworkId{3, 7});
  thirds->SetLocal(false);
  Ref<AISubgroup> localOfSender(new AISubgroup());
  localOfSender->SetNetworkId(NetworkId{2, 8});
  AINetworkObjects objects;
  objects.subgroup = [&](const NetworkId& id) -> AISubgroup* {
    for (AISubgroup* s : {subgroup.GetRef(), local.GetRef(), thirds.GetRef(), localOfSender.GetRef()}) {
      if (s->GetNetworkId() == id) return s;
    }
    return nullptr;
  };

  Command sent;
  sent.message = CmdMove;
  sent.context = CCMission;
  sent.destination = Vector3(4, 0, 9);
  sent.strParam = RStringCT("p");
  sent.id = 8;
  sent.action = 90;
  sent.direction = Vector3(0, 0, 1);
  sent.movement = CMoveFastCover;
  sent.SetNetworkId(NetworkId{2, 40});
  NetworkMessageCreateCommand create;
  MessageTransferContext send(&create, NMCCreate, true);
  ASSERT_EQ(TransferCommandMsg(sent, send, objects), TMOK);
  create.subgroup = NetworkId{2, 5};
  EXPECT_EQ(create.message, CmdMove);
  EXPECT_EQ(create.context, CCMission);
  EXPECT_EQ(create.objectId, 40);

  NetworkMessageCreateCommand noIds = create;
  noIds.objectCreator = noIds.objectId = 0;
  EXPECT_EQ(CreateCommandFromMessage(noIds, 0, objects), nullptr);
  EXPECT_EQ(CreateCommandFromMessage(create, 9, objects), nullptr);
  NetworkMessageCreateCommand elsewhere = create;
  elsewhere.subgroup = NetworkId{2, 6};
  EXPECT_EQ(CreateCommandFromMessage(elsewhere, 2, objects), nullptr);
  EXPECT_EQ(subgroup->Size(), 0);
  for (AISubgroup* refused : {local.GetRef(), thirds.GetRef(), localOfSender.GetRef()}) {
    NetworkMessageCreateCommand onto = create;
    onto.subgroup = refused->GetNetworkId();
    EXPECT_EQ(CreateCommandFromMessage(onto, 2, objects), nullptr) << onto.subgroup.creator << ":" << onto.subgroup.id;
    EXPECT_EQ(refused->Size(), 0);
  }

  Command* mirrored = CreateCommandFromMessage(create, 2, objects);
  ASSERT_NE(mirrored, nullptr);
  ASSERT_EQ(subgroup->Size(), 1);
  EXPECT_EQ(subgroup->GetTop(), mirrored);
  EXPECT_FALSE(mirrored->IsLocal());
  EXPECT_EQ(mirrored->id, 8);
  EXPECT_FLOAT_EQ(mirrored->destination.z, 9.0f);
  EXPECT_STREQ(mirrored->strParam.CStr(), "p");
  // What only the owner's machine needs is not sent.
  EXPECT_EQ(mirrored->action, 0);
  EXPECT_EQ(mirrored->movement, CMoveUndefined);
  EXPECT_FLOAT_EQ(mirrored->direction.z, 0.0f);

  NetworkMessageUpdateCommand update;
  update.destination = Vector3(1, 1, 1);
  EXPECT_FALSE(ApplyCommandUpdate(*mirrored, update, 3));
  EXPECT_FLOAT_EQ(mirrored->destination.z, 9.0f);
  EXPECT_TRUE(ApplyCommandUpdate(*mirrored, update, 2));
  EXPECT_FLOAT_EQ(mirrored->destination.z, 1.0f);
  NetworkMessageUpdateCommand older;
  older.destination = Vector3(1, 1, 4);
  EXPECT_FLOAT_EQ(update.CalculateError(older), 3.0f);
  // Its owner deletes it by that id.
  subgroup->DeleteCommandById(NetworkId{2, 40});
  EXPECT_EQ(subgroup->Size(), 0);
}

// The session's byte form as the message catalogue lays it out: type and time, then each item
// of the format little-endian (the shared object items first: creator, id, position, the
// guaranteed flag).
class WireWriter {
public:
  WireWriter& I32(int32_t v) {
    for (int i = 0; i < 4; i++) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return *this;
  }
  WireWriter& F32(float v) {
    int32_t bits;
    std::memcpy(&bits, &v, 4);
    return I32(bits);
  }
  WireWriter& Byte(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  WireWriter& Id(int32_t creator, int32_t id) { return I32(creator).I32(id); }
  WireWriter& Vec(float x, float y, float z) { return F32(x).F32(y).F32(z); }
  WireWriter& Text(const std::string& text) {
    bytes.push_back(static_cast<uint8_t>(text.size()));
    bytes.push_back(0);
    for (char c : text) bytes.push_back(static_cast<uint8_t>(c));
    return *this;
  }
  WireWriter& Header(int type, int32_t creator, int32_t id) { return I32(type).I32(0).Id(creator, id).Vec(0, 0, 0).Byte(0); }
  std::vector<uint8_t> bytes;
};

std::vector<uint8_t> CenterCreate(int32_t creator, int32_t id, int side) {
  return WireWriter().Header(79, creator, id).I32(side).bytes;
}
std::vector<uint8_t> CenterUpdate(int32_t creator, int32_t id, float west) {
  return WireWriter().Header(80, creator, id).F32(1.0f).F32(west).F32(1.0f).F32(1.0f).bytes;
}
std::vector<uint8_t> CommandCreate(int32_t creator, int32_t id, NetworkId subgroup, const char* file) {
  WireWriter w;
  w.Header(92, creator, id).Id(subgroup.creator, subgroup.id).Byte(0).I32(CmdMove).Id(0, 0).Id(0, 0).Vec(5, 0, 7);
  w.I32(0).Id(0, 0).I32(-1).Text(file).I32(CDMajor).I32(CCMission).F32(2.0f).I32(3).I32(0);
  return w.bytes;
}
std::vector<uint8_t> CommandUpdate(int32_t creator, int32_t id, float z) {
  return WireWriter().Header(93, creator, id).Vec(5, 0, z).bytes;
}

std::vector<uint8_t> GroupCreate(int32_t creator, int32_t id, NetworkId center, int32_t number, int sync) {
  WireWriter w;
  w.Header(81, creator, id).Id(center.creator, center.id).I32(number);
  // Three waypoints, the second synchronised; each entry after its presence byte.
  w.Byte(3).Byte(0);
  for (int i = 0; i < 3; i++) {
    w.Byte(1).Vec(10.0f * (i + 1), 0, 5).F32(0).F32(0).I32(-1).I32(0).I32(-1).I32(ACMOVE).I32(-1).I32(-1);
    w.I32(0).I32(0).F32(0).F32(0).F32(0).Text(i == 1 ? "ridge" : "").Text("true").Text("").Text("").I32(0).Byte(1);
    if (i == 1) {
      w.Byte(1).Byte(0).I32(sync);
    } else {
      w.Byte(0).Byte(0);
    }
    w.I32(i + 1);
  }
  return w.I32(-1).bytes;
}
std::vector<uint8_t> GroupUpdate(int32_t creator, int32_t id, float courage, int waypoint) {
  WireWriter w;
  w.Header(82, creator, id).Id(0, 0).Id(0, 0).I32(3).I32(2).I32(0).I32(0).F32(courage).F32(courage).Byte(0);
  return w.I32(waypoint).I32(0).Byte(1).bytes;
}

// The receiving side as the program registers it: the message types, the centre slots of the
// installed world (`received`, by side), this machine (1), the owner of what it receives (2,
// joined to it) and a third machine; the world, the synchronisation table and the network
// manager are put back as found.
class AIMessageReceipt : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterAIMessages();
    savedSync_ = GAIModuleTables().synchronized;
    savedManager_ = GetNetworkManager();
    previous_ = SetAIMessageWorld(
        AIMessageWorld{[this](int side) { return side >= 0 && side < 8 ? received[side].GetRef() : nullptr; },
                       [this](AICenter& center) { received[center.GetSide()] = &center; }});
    InProcessMachine::Connect(owner, peer);
  }
  void TearDown() override {
    SetAIMessageWorld(std::move(previous_));
    SetNetworkManager(savedManager_);
    GAIModuleTables().synchronized = savedSync_;
  }
  // This machine takes the bytes from `from`.
  bool Receive(InProcessMachine& from, const std::vector<uint8_t>& bytes) {
    InProcessMachine::Connect(peer, from);
    return peer.ReceiveBytes(bytes.data(), bytes.size());
  }

  Ref<AICenter> received[8];
  InProcessMachine peer{1, nullptr}, owner{2, nullptr}, other{3, nullptr};

private:
  AutoArray<SynchronizedItem> savedSync_;
  INetworkManager* savedManager_ = nullptr;
  AIMessageWorld previous_;
};

// The group messages as bytes from the owner of the centre {2, 3}: the group takes the centre,
// its number and waypoints, the synchronisation its waypoint names, then the owner's waypoint
// index; another machine's update or one for an unknown group changes nothing.
TEST_F(AIMessageReceipt, AGroupArrivesWithItsWaypointsAndMovesOnByItsOwnersUpdate) {
  received[TEast] = new AICenter(TEast, AICMNetwork);
  received[TEast]->SetNetworkId(NetworkId{2, 3});
  received[TEast]->SetLocal(false);
  EXPECT_FALSE(Receive(owner, GroupCreate(2, 8, NetworkId{2, 4}, 5, 2))) << "no such centre";
  EXPECT_FALSE(Receive(other, GroupCreate(2, 8, NetworkId{2, 3}, 5, 2))) << "not the owner";
  ASSERT_TRUE(Receive(owner, GroupCreate(2, 8, NetworkId{2, 3}, 5, 2)));
  ASSERT_EQ(received[TEast]->GroupCount(), 1);
  EXPECT_FALSE(Receive(owner, GroupCreate(2, 8, NetworkId{2, 3}, 5, 2))) << "held already";
  AIGroup* group = received[TEast]->GetGroup(0);
  EXPECT_EQ(group->GetId(), 5);
  EXPECT_FALSE(group->IsLocal());
  ASSERT_EQ(group->WaypointCount(), 3);
  EXPECT_EQ(group->GetWaypoint(1).position, Vector3(20, 0, 5));
  EXPECT_STREQ(group->GetWaypoint(1).description.CStr(), "ridge");
  EXPECT_EQ(group->GetWaypoint(1).idWP, 2);
  ASSERT_GT(GAIModuleTables().synchronized.Size(), 2);
  ASSERT_EQ(GAIModuleTables().synchronized[2].groups.Size(), 1);
  EXPECT_EQ(GAIModuleTables().synchronized[2].groups[0].group.GetLink(), group);

  // Its mission starts past the starting point, at waypoint 1.
  ASSERT_EQ(group->GetCurrentWaypoint(), 1);
  EXPECT_FALSE(Receive(other, GroupUpdate(2, 8, 0.4f, 2)));
  EXPECT_EQ(group->GetCurrentWaypoint(), 1);
  EXPECT_FALSE(Receive(owner, GroupUpdate(2, 9, 0.4f, 2)));
  ASSERT_TRUE(Receive(owner, GroupUpdate(2, 8, 0.4f, 2)));
  EXPECT_EQ(group->GetCurrentWaypoint(), 2);
  EXPECT_FLOAT_EQ(group->GetCourage(), 0.4f);
}

// The session's receipt, as the program registers it: machine 2 owns a remote centre, the
// subgroup {2, 5} and the commands it creates there; machine 3 owns none of them.
TEST_F(AIMessageReceipt, TheSessionBuildsCentresAndCommandsOnlyFromTheirOwner) {
  received[TWest] = new AICenter(TWest, AICMNetwork);
  Ref<AIGroup> group(new AIGroup());
  received[TWest]->AddGroup(group.GetRef());
  AISubgroup& subgroup = *group->GetMainSubgroup();
  subgroup.SetNetworkId(NetworkId{2, 5});
  subgroup.SetLocal(false);
  Ref<AIGroup> ownGroup(new AIGroup());
  received[TWest]->AddGroup(ownGroup.GetRef());
  AISubgroup& own = *ownGroup->GetMainSubgroup();
  own.SetNetworkId(NetworkId{1, 6});

  // A centre of the owner's ids; another machine's ids, a side without a slot and a second
  // creation are refused.
  EXPECT_FALSE(Receive(other, CenterCreate(2, 7, TEast)));
  EXPECT_FALSE(Receive(owner, CenterCreate(2, 8, TAmbientLife)));
  EXPECT_EQ(received[TEast], nullptr);
  ASSERT_TRUE(Receive(owner, CenterCreate(2, 7, TEast)));
  ASSERT_NE(received[TEast], nullptr);
  AICenter* east = received[TEast].GetRef();
  EXPECT_FALSE(east->IsLocal());
  EXPECT_EQ(east->GetNetworkId(), (NetworkId{2, 7}));
  EXPECT_FALSE(Receive(owner, CenterCreate(2, 7, TEast)));
  EXPECT_EQ(received[TEast].GetRef(), east);
  // Its friendship changes only by its owner's update.
  const float before = east->GetFriendship(TWest);
  EXPECT_FALSE(Receive(other, CenterUpdate(2, 7, 0.65f)));
  EXPECT_FLOAT_EQ(east->GetFriendship(TWest), before);
  ASSERT_TRUE(Receive(owner, CenterUpdate(2, 7, 0.65f)));
  EXPECT_FLOAT_EQ(east->GetFriendship(TWest), 0.65f);
  EXPECT_TRUE(east->IsFriendly(TWest));
  EXPECT_FALSE(Receive(owner, CenterUpdate(2, 99, 0.1f)));
  // The west centre is this machine's own: a peer's creation of that side leaves it in place.
  AICenter* west = received[TWest].GetRef();
  EXPECT_FALSE(Receive(owner, CenterCreate(2, 11, TWest)));
  EXPECT_EQ(received[TWest].GetRef(), west);
  // A remote slot takes the owner's new creation.
  ASSERT_TRUE(Receive(owner, CenterCreate(2, 12, TEast)));
  EXPECT_EQ(received[TEast]->GetNetworkId(), (NetworkId{2, 12}));
  east = received[TEast].GetRef();

  // A command on the subgroup the message names, mirrored whole; a null id, another machine's
  // or an unknown subgroup leave the stack as it was.
  EXPECT_FALSE(Receive(owner, CommandCreate(0, 0, NetworkId{2, 5}, "")));
  EXPECT_FALSE(Receive(other, CommandCreate(2, 9, NetworkId{2, 5}, "")));
  EXPECT_FALSE(Receive(owner, CommandCreate(2, 9, NetworkId{2, 6}, "")));
  EXPECT_EQ(subgroup.Size(), 0);
  // This machine's own subgroup is found but takes nothing from a peer.
  ASSERT_EQ(FindNetworkSubgroup(NetworkId{1, 6}), &own);
  EXPECT_FALSE(Receive(owner, CommandCreate(2, 10, NetworkId{1, 6}, "move.fsm")));
  EXPECT_EQ(own.Size(), 0);
  ASSERT_TRUE(Receive(owner, CommandCreate(2, 9, NetworkId{2, 5}, "move.fsm")));
  ASSERT_EQ(subgroup.Size(), 1);
  Command* command = subgroup.GetTop();
  EXPECT_EQ(FindNetworkCommand(NetworkId{2, 9}), command);
  EXPECT_FALSE(command->IsLocal());
  EXPECT_EQ(command->message, CmdMove);
  EXPECT_EQ(command->context, CCMission);
  EXPECT_EQ(command->discretion, CDMajor);
  EXPECT_STREQ(command->strParam.CStr(), "move.fsm");
  EXPECT_FLOAT_EQ(command->precision, 2.0f);
  EXPECT_EQ(command->id, 3);
  EXPECT_FALSE(Receive(owner, CommandCreate(2, 9, NetworkId{2, 5}, "")));
  EXPECT_EQ(subgroup.Size(), 1);
  EXPECT_FALSE(Receive(other, CommandUpdate(2, 9, 11.0f)));
  EXPECT_FLOAT_EQ(command->destination.z, 7.0f);
  ASSERT_TRUE(Receive(owner, CommandUpdate(2, 9, 11.0f)));
  EXPECT_FLOAT_EQ(command->destination.z, 11.0f);
  // Bytes cut short are refused before anything is applied.
  std::vector<uint8_t> cut = CommandUpdate(2, 9, 12.0f);
  cut.resize(cut.size() - 2);
  EXPECT_FALSE(Receive(owner, cut));
  EXPECT_FLOAT_EQ(command->destination.z, 11.0f);
}

// A machine announces a centre of its own as the world's multiplayer start hands it over: the
// peer makes the remote centre of that side with the owner's id and friendship.
// A marker made on one machine travels as bytes, its record nested, and the peer holds the same
// marker; the removal by name follows it.
TEST_F(AIMessageReceipt, AMarkerSentWholeArrivesAsMadeAndItsRemovalFollows) {
  AutoArray<ArcadeMarkerInfo>& markers = GAIModuleTables().markers;
  const AutoArray<ArcadeMarkerInfo> kept = markers;
  ArcadeMarkerInfo marker;
  marker.name = "goal";
  marker.text = "Goal";
  marker.position = Vector3(1710.0f, 0.0f, 2170.0f);
  marker.markerType = MTRectangle;
  marker.type = "Flag";
  marker.colorName = "ColorRed";
  marker.alpha = 0.5f;
  marker.fillName = "Grid";
  marker.a = 30.0f;
  marker.b = 20.0f;
  marker.angle = 370.0f;
  marker.drawBorder = true;
  NetworkMessageMarkerCreate message;
  message.marker = MarkerRecord(marker);
  owner.SendMsg(message);
  markers.Clear();
  peer.ProcessIncoming();
  ASSERT_EQ(markers.Size(), 1);
  const ArcadeMarkerInfo& got = markers[0];
  EXPECT_STREQ(got.name.CStr(), "goal");
  EXPECT_STREQ(got.text.CStr(), "Goal");
  EXPECT_EQ(got.position, marker.position);
  EXPECT_EQ(got.markerType, MTRectangle);
  EXPECT_STREQ(got.type.CStr(), "Flag");
  EXPECT_STREQ(got.colorName.CStr(), "ColorRed");
  EXPECT_NEAR(got.alpha, 0.5f, 0.01f);
  EXPECT_STREQ(got.fillName.CStr(), "Grid");
  EXPECT_EQ(got.a, 30.0f);
  EXPECT_EQ(got.b, 20.0f);
  EXPECT_EQ(got.angle, 370.0f);
  EXPECT_TRUE(got.drawBorder);

  NetworkMessageMarkerDelete removal;
  removal.name = "GOAL";
  owner.SendMsg(removal);
  peer.ProcessIncoming();
  EXPECT_EQ(markers.Size(), 0);
  markers = kept;
}

// The waypoint changes another machine's script made reach this machine's copy of the group as
// bytes: a creation inserts before its index or appends at the count (past it: refused), an
// update replaces a waypoint in the list, a removal takes one out, a copy takes the source's
// list; a group this machine does not know changes nothing.
TEST_F(AIMessageReceipt, WaypointChangesOfAnotherMachineEditTheGroupsList) {
  received[TWest] = new AICenter(TWest, AICMNetwork);
  Ref<AIGroup> group(new AIGroup());
  received[TWest]->AddGroup(group.GetRef());
  group->SetNetworkId(NetworkId{2, 8});
  group->SetLocal(false);
  Ref<AIGroup> source(new AIGroup());
  received[TWest]->AddGroup(source.GetRef());
  source->SetNetworkId(NetworkId{2, 9});
  source->AddWaypoint(Vector3(90, 0, 9));
  group->AddWaypoint(Vector3(10, 0, 5));
  group->AddWaypoint(Vector3(20, 0, 5));
  auto waypoint = [](float x, const char* description) {
    GroupWaypoint w;
    w.position = Vector3(x, 0, 5);
    w.description = description;
    w.expCond = "true";
    w.type = ACHOLD;
    return w;
  };
  auto change = [&](int32_t type, NetworkId to, int index, const GroupWaypoint& w) {
    NetworkMessageWaypointChange message(type);
    message.group = NetworkIdField{to.creator, to.id};
    message.index = index;
    message.waypoint = WaypointRecord(w);
    owner.SendMsg(message);
    peer.ProcessIncoming();
  };
  auto positions = [&] {
    std::string text;
    for (int i = 0; i < group->WaypointCount(); i++) {
      text += (i ? "," : "") + std::to_string(static_cast<int>(group->GetWaypoint(i).position.x));
    }
    return text;
  };

  change(NMTWaypointCreate, NetworkId{2, 8}, 1, waypoint(15, "ridge"));
  EXPECT_EQ(positions(), "10,15,20");
  EXPECT_STREQ(group->GetWaypoint(1).description.CStr(), "ridge");
  EXPECT_EQ(group->GetWaypoint(1).type, ACHOLD);
  change(NMTWaypointCreate, NetworkId{2, 8}, 3, waypoint(30, ""));
  change(NMTWaypointCreate, NetworkId{2, 8}, 9, waypoint(99, ""));
  change(NMTWaypointCreate, NetworkId{2, 7}, 0, waypoint(99, ""));
  EXPECT_EQ(positions(), "10,15,20,30");
  change(NMTWaypointUpdate, NetworkId{2, 8}, 2, waypoint(25, "ford"));
  change(NMTWaypointUpdate, NetworkId{2, 8}, 4, waypoint(99, ""));
  EXPECT_EQ(positions(), "10,15,25,30");
  EXPECT_STREQ(group->GetWaypoint(2).description.CStr(), "ford");

  NetworkMessageWaypointDelete removal;
  removal.group = NetworkIdField{2, 8};
  removal.index = 1;
  removal.waypoint = WaypointRecord(group->GetWaypoint(1));
  owner.SendMsg(removal);
  peer.ProcessIncoming();
  EXPECT_EQ(positions(), "10,25,30");
  removal.index = 3;
  owner.SendMsg(removal);
  peer.ProcessIncoming();
  EXPECT_EQ(positions(), "10,25,30");

  NetworkMessageWaypointsCopy copy;
  copy.to = NetworkIdField{2, 8};
  copy.from = NetworkIdField{2, 9};
  owner.SendMsg(copy);
  peer.ProcessIncoming();
  EXPECT_EQ(positions(), "90");
}

TEST_F(AIMessageReceipt, AnAnnouncedCentreAppearsOnThePeer) {
  Ref<AICenter> guer(new AICenter(TGuerrila, AICMNetwork));
  guer->SetFriendship(TEast, 0.7f);
  INetworkManager& session = owner;
  session.AddCenter(guer.GetRef());
  EXPECT_EQ(owner.SentCount(79), 1);
  EXPECT_EQ(owner.SentCount(80), 1);
  EXPECT_FALSE(guer->GetNetworkId().IsNull());
  peer.ProcessIncoming();
  ASSERT_NE(received[TGuerrila], nullptr);
  EXPECT_NE(received[TGuerrila].GetRef(), guer.GetRef());
  EXPECT_EQ(received[TGuerrila]->GetNetworkId(), guer->GetNetworkId());
  EXPECT_FALSE(received[TGuerrila]->IsLocal());
  EXPECT_FLOAT_EQ(received[TGuerrila]->GetFriendship(TEast), 0.7f);
}

// A unit of the group whose person carries the network id.
AIUnit* AddUnitWithPersonId(AIGroup& group, RefArray<Entity>& persons, const NetworkId& id) {
  Ref<Person> person(new Person());
  person->SetNetworkId(id);
  Ref<AIUnit> unit(new AIUnit(person.GetRef()));
  person->SetBrain(unit.GetRef());
  persons.Add(Ref<Entity>(person.GetRef()));
  group.AddUnit(unit.GetRef());
  return unit.GetRef();
}

// A centre announced as the multiplayer start hands it over brings its groups: the peer holds a
// remote copy of each with the owner's id, group number, courage and waypoints (their
// synchronisations entered in the table), and the owner's later changes reach it by their error.
TEST_F(AIMessageReceipt, AnAnnouncedCentresGroupsAppearOnThePeerAndFollowTheirUpdates) {
  RefArray<Entity> persons;
  Ref<AICenter> west(new AICenter(TWest, AICMNetwork));
  Ref<AIGroup> group(new AIGroup());
  west->AddGroup(group.GetRef(), 4);
  AIUnit* leader = AddUnitWithPersonId(*group, persons, NetworkId{2, 50});
  group->SelectLeader(leader);
  group->SetForceCourage(0.6f);
  AutoArray<int> syncs;
  syncs.Add(3);
  group->AddWaypoint(GroupWaypoint(Vector3(10, 0, 20), syncs));
  GroupWaypoint hold(Vector3(50, 0, 60), AutoArray<int>());
  hold.type = ACHOLD;
  hold.description = "hill";
  hold.idWP = 7;
  group->AddWaypoint(hold);
  group->AddWaypoint(Vector3(90, 0, 60));
  Ref<Mission> mission(new Mission(MAArcade));
  group->AssignMission(*mission);

  INetworkManager& session = owner;
  session.AddCenter(west.GetRef());
  EXPECT_EQ(owner.SentCount(81), 1);
  EXPECT_EQ(owner.SentCount(82), 1);
  EXPECT_EQ(group->GetNetworkId().creator, 2);
  peer.ProcessIncoming();
  ASSERT_NE(received[TWest], nullptr);
  ASSERT_EQ(received[TWest]->GroupCount(), 1);
  AIGroup* copy = received[TWest]->GetGroup(0);
  ASSERT_NE(copy, group.GetRef());
  EXPECT_EQ(copy->GetNetworkId(), group->GetNetworkId());
  EXPECT_FALSE(copy->IsLocal());
  EXPECT_EQ(copy->GetId(), 4);
  EXPECT_FLOAT_EQ(copy->GetForceCourage(), 0.6f);
  EXPECT_FLOAT_EQ(copy->GetCourage(), group->GetCourage());
  ASSERT_EQ(copy->WaypointCount(), 3);
  EXPECT_EQ(copy->GetWaypoint(0).position, Vector3(10, 0, 20));
  EXPECT_EQ(copy->GetWaypoint(1).type, ACHOLD);
  EXPECT_STREQ(copy->GetWaypoint(1).description.CStr(), "hill");
  EXPECT_EQ(copy->GetWaypoint(1).idWP, 7);
  ASSERT_GT(GAIModuleTables().synchronized.Size(), 3);
  const AutoArray<SynchronizedGroup>& waiting = GAIModuleTables().synchronized[3].groups;
  ASSERT_EQ(waiting.Size(), 1);
  EXPECT_EQ(waiting[0].group.GetLink(), copy);

  // The copy of the leader's soldier joins the copy as the unit messages bring him; the owner
  // moves on past the hold waypoint and loses heart.
  AIUnit* leaderCopy = AddUnitWithPersonId(*copy, persons, NetworkId{2, 50});
  const int sent = owner.SentCount(82);
  owner.SendUpdates(100);
  EXPECT_EQ(owner.SentCount(82), sent) << "nothing changed";
  ASSERT_EQ(copy->GetCurrentWaypoint(), 1);
  group->SetCurrentWaypoint(2, false);
  group->SetForceCourage(0.3f);
  owner.SendUpdates(200);
  EXPECT_EQ(owner.SentCount(82), sent + 1);
  peer.ProcessIncoming();
  EXPECT_EQ(copy->GetCurrentWaypoint(), 2);
  EXPECT_FLOAT_EQ(copy->GetForceCourage(), 0.3f);
  EXPECT_EQ(copy->GetLeader(), leaderCopy);
}

// A group made after its centre went out (a script's, a split) is announced by the machine that
// made it: the peer gets its copy, and its leader with the next update. The copy made on the peer
// is not announced back, and a centre outside any session announces nothing.
TEST_F(AIMessageReceipt, AGroupMadeAfterTheCentreWentOutIsAnnouncedByItsMaker) {
  SetNetworkManager(&owner);
  RefArray<Entity> persons;
  Ref<AICenter> east(new AICenter(TEast, AICMNetwork));
  Ref<AIGroup> first(new AIGroup());
  east->AddGroup(first.GetRef());
  AddUnitWithPersonId(*first, persons, NetworkId{2, 40});
  INetworkManager& session = owner;
  session.AddCenter(east.GetRef());
  ASSERT_EQ(owner.SentCount(81), 1);
  peer.ProcessIncoming();
  ASSERT_NE(received[TEast], nullptr);
  ASSERT_EQ(received[TEast]->GroupCount(), 1);

  Ref<AIGroup> late(new AIGroup());
  east->AddGroup(late.GetRef());
  EXPECT_EQ(owner.SentCount(81), 2);
  EXPECT_TRUE(late->IsLocal());
  EXPECT_EQ(late->GetNetworkId().creator, 2);
  AIUnit* leader = AddUnitWithPersonId(*late, persons, NetworkId{2, 51});
  late->SelectLeader(leader);
  owner.SendUpdates(100);
  // The peer, once more a machine of the session, makes nothing of its own from the copy.
  SetNetworkManager(&peer);
  peer.ProcessIncoming();
  EXPECT_EQ(peer.SentCount(81), 0);
  ASSERT_EQ(received[TEast]->GroupCount(), 2);
  AIGroup* copy = received[TEast]->GetGroup(1);
  EXPECT_EQ(copy->GetNetworkId(), late->GetNetworkId());
  EXPECT_FALSE(copy->IsLocal());
  EXPECT_EQ(copy->GetId(), late->GetId());
  AIUnit* leaderCopy = AddUnitWithPersonId(*copy, persons, NetworkId{2, 51});
  SetNetworkManager(&owner);
  late->SetForceCourage(0.4f);
  owner.SendUpdates(200);
  peer.ProcessIncoming();
  EXPECT_EQ(copy->GetLeader(), leaderCopy);
  EXPECT_FLOAT_EQ(copy->GetForceCourage(), 0.4f);

  // Outside a session the centre has no network id: nothing goes out.
  Ref<AICenter> alone(new AICenter(TWest, AICMNetwork));
  Ref<AIGroup> single(new AIGroup());
  alone->AddGroup(single.GetRef());
  EXPECT_EQ(owner.SentCount(81), 2);
  EXPECT_TRUE(single->GetNetworkId().IsNull());
}

// A group announced with its centre brings its subgroups (84 then 85, before the group's
// first update names the main one): the peer's copy of the group is led by the copy of the main
// subgroup, which follows its owner's changes of formation, speed mode and destination by
// their error; an update from a machine that does not own it changes nothing.
TEST_F(AIMessageReceipt, AnAnnouncedGroupsSubgroupsAppearOnThePeerAndFollowTheirOwner) {
  RefArray<Entity> persons;
  Ref<AICenter> west(new AICenter(TWest, AICMNetwork));
  Ref<AIGroup> group(new AIGroup());
  west->AddGroup(group.GetRef(), 4);
  AIUnit* leader = AddUnitWithPersonId(*group, persons, NetworkId{2, 50});
  AddUnitWithPersonId(*group, persons, NetworkId{2, 51});
  group->SelectLeader(leader);
  AISubgroup* main = group->GetMainSubgroup();
  main->SelectLeader(leader);

  INetworkManager& session = owner;
  session.AddCenter(west.GetRef());
  EXPECT_EQ(owner.SentCount(NMTCreateAISubgroupMessage), 1);
  EXPECT_EQ(owner.SentCount(NMTUpdateAISubgroupMessage), 1);
  EXPECT_EQ(main->GetNetworkId().creator, 2);
  EXPECT_TRUE(main->IsLocal());
  peer.ProcessIncoming();
  ASSERT_NE(received[TWest], nullptr);
  ASSERT_EQ(received[TWest]->GroupCount(), 1);
  AIGroup* copy = received[TWest]->GetGroup(0);
  AISubgroup* mirror = FindNetworkSubgroup(main->GetNetworkId());
  ASSERT_NE(mirror, nullptr);
  EXPECT_NE(mirror, main);
  EXPECT_FALSE(mirror->IsLocal());
  EXPECT_EQ(copy->GetMainSubgroup(), mirror);
  EXPECT_EQ(copy->SubgroupCount(), 1) << "the copy's own empty main subgroup gave way";

  // The soldiers' copies join the copy as their own messages bring them; the owner's subgroup
  // changes its formation, speed mode and destination.
  AIUnit* leaderCopy = AddUnitWithPersonId(*copy, persons, NetworkId{2, 50});
  AIUnit* secondCopy = AddUnitWithPersonId(*copy, persons, NetworkId{2, 51});
  ASSERT_EQ(leaderCopy->GetSubgroup(), mirror);
  const int sent = owner.SentCount(NMTUpdateAISubgroupMessage);
  owner.SendUpdates(100);
  EXPECT_EQ(owner.SentCount(NMTUpdateAISubgroupMessage), sent) << "nothing changed";
  main->SetFormation(2);
  main->SetSpeedMode(3);
  main->SetWantedPosition(Vector3(40, 0, 70));
  owner.SendUpdates(200);
  EXPECT_EQ(owner.SentCount(NMTUpdateAISubgroupMessage), sent + 1);
  peer.ProcessIncoming();
  EXPECT_EQ(mirror->GetFormation(), 2);
  EXPECT_EQ(mirror->GetSpeedMode(), 3);
  EXPECT_EQ(mirror->GetWantedPosition(), Vector3(40, 0, 70));
  EXPECT_EQ(mirror->NUnits(), 2);
  EXPECT_EQ(secondCopy->GetSubgroup(), mirror);

  // The same update from a machine that does not own the subgroup is refused.
  InProcessMachine::Connect(other, peer);
  NetworkMessageUpdateAISubgroup forged;
  MessageTransferContext context(&forged, NMCUpdateGeneric, true);
  AISubgroupNetworkObjects ids;
  ids.groupId = [](const AIGroup* g) { return g ? g->GetNetworkId() : NetworkId(); };
  ids.unitId = [](const AIBrain* u) { return u && u->GetPerson() ? u->GetPerson()->GetNetworkId() : NetworkId(); };
  main->SetFormation(4);
  ASSERT_LE(TransferAISubgroupMsg(*main, context, ids), TMNotFound);
  other.SendObjectMessage(forged);
  peer.ProcessIncoming();
  EXPECT_EQ(mirror->GetFormation(), 2);
  InProcessMachine::Connect(owner, peer);
  owner.SendUpdates(300);
  peer.ProcessIncoming();
  EXPECT_EQ(mirror->GetFormation(), 4) << "its owner's is applied";
}

// A subgroup split off after its group went out (an order to one of its units) is announced by
// the group's owner: the peer's copy holds the split unit in its mirror of the new subgroup,
// the rest in the main one. The mirror's own subgroups are not announced back, and a group
// outside any session announces nothing.
TEST_F(AIMessageReceipt, ASubgroupSplitOffAfterTheStartIsAnnouncedByTheGroupsOwner) {
  SetNetworkManager(&owner);
  RefArray<Entity> persons;
  Ref<AICenter> west(new AICenter(TWest, AICMNetwork));
  Ref<AIGroup> group(new AIGroup());
  west->AddGroup(group.GetRef(), 4);
  AIUnit* leader = AddUnitWithPersonId(*group, persons, NetworkId{2, 50});
  AIUnit* second = AddUnitWithPersonId(*group, persons, NetworkId{2, 51});
  group->SelectLeader(leader);
  group->GetMainSubgroup()->SelectLeader(leader);
  INetworkManager& session = owner;
  session.AddCenter(west.GetRef());
  ASSERT_EQ(owner.SentCount(NMTCreateAISubgroupMessage), 1);
  SetNetworkManager(&peer);
  peer.ProcessIncoming();
  ASSERT_NE(received[TWest], nullptr);
  AIGroup* copy = received[TWest]->GetGroup(0);
  AddUnitWithPersonId(*copy, persons, NetworkId{2, 50});
  AIUnit* secondCopy = AddUnitWithPersonId(*copy, persons, NetworkId{2, 51});

  SetNetworkManager(&owner);
  Command order;
  order.message = CmdMove;
  order.destination = Vector3(0, 0, 200);
  order.context = CCMission;
  AutoArray<AIUnit*> units;
  units.Add(second);
  group->ApplyCommand(order, units);
  AISubgroup* split = second->GetSubgroup();
  ASSERT_NE(split, group->GetMainSubgroup());
  EXPECT_EQ(owner.SentCount(NMTCreateAISubgroupMessage), 2);
  EXPECT_EQ(split->GetNetworkId().creator, 2);
  owner.SendUpdates(100);
  SetNetworkManager(&peer);
  peer.ProcessIncoming();
  AISubgroup* mirror = FindNetworkSubgroup(split->GetNetworkId());
  ASSERT_NE(mirror, nullptr);
  EXPECT_NE(mirror, split);
  EXPECT_FALSE(mirror->IsLocal());
  EXPECT_EQ(mirror->GetGroup(), copy);
  EXPECT_EQ(secondCopy->GetSubgroup(), mirror);
  EXPECT_EQ(mirror->NUnits(), 1);
  EXPECT_EQ(copy->GetMainSubgroup()->NUnits(), 1);
  EXPECT_EQ(peer.SentCount(NMTCreateAISubgroupMessage), 0);

  // Outside a session the group has no network id: its splits stay its own.
  SetNetworkManager(&owner);
  Ref<AIGroup> single(new AIGroup());
  AIUnit* alone = AddUnitWithPersonId(*single, persons, NetworkId{2, 60});
  single->SplitOff(*alone);
  EXPECT_EQ(owner.SentCount(NMTCreateAISubgroupMessage), 2);
  EXPECT_TRUE(alone->GetSubgroup()->GetNetworkId().IsNull());
}

// An order's enemy record ("targetE") names an entity; the receiving machine takes its group
// leader's knowledge of it, and only once some unit of the group may act on that knowledge.
class CommandEnemyRecordTest : public ai_test::AITest {};

TEST_F(CommandEnemyRecordTest, TheMirroredOrderTakesTheLeadersKnowledgeOnceItMayBeActedOn) {
  ai_test::TestVehicle* own = Vehicle(Type("soldier"), Vector3(0, 0, 0), TWest);
  ai_test::TestVehicle* enemy = Vehicle(Type("tank"), Vector3(100, 0, 0), TEast);
  ai_test::TestVehicle* stranger = Vehicle(Type("tank"), Vector3(200, 0, 0), TEast);
  AIBrain* leader = UnitOf(own, TWest);
  AIGroup* group = leader->GetGroup();
  group->SelectLeader(leader);
  ASSERT_EQ(group->GetLeader(), leader);
  TargetNormal* known = group->GetTargets().Add(0, new TargetNormal(enemy));
  known->isKnown = true;
  known->lastSeen = now;
  known->spotability = 1.0f;
  known->delay = known->delayVehicle = now + 5.0f;
  EXPECT_EQ(leader->FindKnownTarget(enemy), nullptr) << "nobody may act on it yet";
  known->delayVehicle = now;
  EXPECT_EQ(leader->FindKnownTarget(enemy), known) << "the crew that saw it may";
  EXPECT_EQ(leader->FindKnownTarget(stranger), nullptr);
  EXPECT_EQ(leader->FindKnownTarget(nullptr), nullptr);

  AISubgroup* subgroup = group->GetMainSubgroup();
  subgroup->SetNetworkId(NetworkId{2, 5});
  subgroup->SetLocal(false);
  AINetworkObjects objects;
  objects.subgroup = [&](const NetworkId& id) { return id == subgroup->GetNetworkId() ? subgroup : nullptr; };
  objects.object = [&](const NetworkId& id) -> Object* {
    if (id == NetworkId{2, 77}) return enemy;
    if (id == NetworkId{2, 78}) return stranger;
    return nullptr;
  };
  struct Case {
    const char* name;
    NetworkId named;
    bool knownIt;
  } cases[] = {{"known", NetworkId{2, 77}, true}, {"not known", NetworkId{2, 78}, false},
               {"no such object", NetworkId{2, 79}, false}, {"none named", NetworkId(), false}};
  int serial = 40;
  for (const Case& c : cases) {
    NetworkMessageCreateCommand create;
    create.subgroup = subgroup->GetNetworkId();
    create.objectCreator = 2;
    create.objectId = serial++;
    create.message = CmdAttack;
    create.targetE = c.named;
    Command* mirrored = CreateCommandFromMessage(create, 2, objects);
    ASSERT_NE(mirrored, nullptr) << c.name;
    EXPECT_EQ(mirrored->targetE.GetLink(), c.knownIt ? known : nullptr) << c.name;
  }
}

}  // namespace
