// The server's sending: the gate before a player is connected, chat recipients, and the list
// of messages kept for players who join later.

#include <gtest/gtest.h>

#include "net/messages/game_message_records.hpp"
#include "net/messages/message_registry.hpp"
#include "session/network_server.hpp"
#include "tests/session/server/server_fixture.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

using server_fixture::TestServer;
using Recipients = std::vector<int>;

class ServerSending : public ::testing::Test {
protected:
  // Only the record is made, without an identity; the tests here depend on the player's state,
  // slot and brain.
  NetworkPlayerRecord& Player(int id, int state) {
    NetworkPlayerRecord& r = server.AddPlayer(id, "p" + std::to_string(id));
    r.state = state;
    return r;
  }
  // The index is the current size of the list, so slots are numbered in the order of the calls.
  // Recipients of side chat are expected in that order, not by player number.
  void Slot(int player, int side, int group, int unit = 0, bool leader = false) {
    NetworkPlayerRole role;
    role.index = static_cast<int>(server.roles.size());
    role.side = side;
    role.player = player;
    role.group = group;
    role.unit = unit;
    role.leader = leader;
    server.roles.push_back(role);
  }
  // The player's brain with its last general update reporting `lifeState`.
  void Brain(NetworkPlayerRecord& player, int lifeState) {
    NetworkServerObject brain;
    brain.id = "brain" + std::to_string(player.player);
    brain.updates[0].type = 89;  // a unit update
    brain.updates[0].state = lifeState;
    brain.creator = 3;
    brain.number = player.player;
    server.objects.push_back(brain);
    // Has to repeat the creator and number given to the object above, since this id is the only
    // link from the player to his brain.
    player.brainId = NetworkId{3, player.player};
  }
  // The list starts with a stray 99. As no expected result contains it, each call also checks that
  // CollectChatRecipients clears the list before filling it.
  Recipients Chat(int channel, int sender, bool voice = false) {
    Recipients list = {99};
    server.CollectChatRecipients(list, channel, sender, voice);
    return list;
  }

  test_support::TempDir dir;
  test_support::RecordingFrameFunctions log;
  TestServer server{dir};
};

TEST_F(ServerSending, APlayerNotYetConnectedGetsOnlyFormatsPlayerAndBatches) {
  Player(3, NCSCreated);
  EXPECT_EQ(server.SendToPlayer(3, new NetworkMessageMsgFormatItem, NMTMsgFormatItem, kSendGuaranteed), 0);
  EXPECT_EQ(server.SendToPlayer(3, new NetworkMessageMsgFormat, NMTMsgFormat, kSendGuaranteed), 0);
  // Refused with -1, where an accepted message returns 0. The refusal is final: the role is
  // missing from the sent messages below and is not kept for later.
  EXPECT_EQ(server.SendToPlayer(3, new NetworkMessagePlayerRole, NMTPlayerRole, kSendGuaranteed), -1);
  EXPECT_TRUE(log.AnyContains("Server: cannot send message - player's p3 messages are not registred yet."));
  EXPECT_EQ(server.TakeSent(3), (std::vector<int32_t>{NMTMsgFormatItem, NMTMsgFormat}));
  EXPECT_EQ(server.SendToPlayer(9, new NetworkMessageMsgFormat, NMTMsgFormat, kSendGuaranteed), -1);
  EXPECT_TRUE(log.AnyContains("Server: cannot send message - player 9 is not known."));
  // Connected, the role goes.
  server.FindPlayer(3)->state = NCSConnected;
  EXPECT_EQ(server.SendToPlayer(3, new NetworkMessagePlayerRole, NMTPlayerRole, kSendGuaranteed), 0);
}

TEST_F(ServerSending, SideChatNeedsTheSendersSlotAndReachesHisSideInSlotOrder) {
  Player(3, NCSBriefingRead);
  Player(4, NCSBriefingRead);
  Player(5, NCSBriefingRead);
  Player(6, NCSCreated);
  // Player 5 gets his slot before player 4, and player 3 gets none. Global chat needs no slot and
  // goes by the player list, while side chat needs one from the sender.
  Slot(5, 0, 1);
  Slot(4, 0, 2, 0, true);
  Slot(6, 1, 1);
  EXPECT_EQ(Chat(1, 3), Recipients{});            // no slot: nobody
  EXPECT_EQ(Chat(0, 3), (Recipients{4, 5}));      // global: all but the sender above CREATED
  // Player 6 has a slot too, but on side 1.
  EXPECT_EQ(Chat(1, 4), (Recipients{5}));
  EXPECT_EQ(Chat(2, 5), (Recipients{4}));         // command: the leaders
  EXPECT_EQ(Chat(3, 4), Recipients{});            // alone in his group
  server.FindPlayer(5)->voiceId = 0;
  EXPECT_EQ(Chat(1, 4, true), Recipients{});      // by voice id: players without one are left out
}

// Sides and groups do not matter to a dead sender. Player 5 is reached without any slot, because
// he is loading, and player 6 on the other side, because he is dead. The living mate 4 is left
// out, and so is 7, who is only created.
TEST_F(ServerSending, ADeadPlayersGroupChatReachesTheDeadAndTheLoading) {
  NetworkPlayerRecord& dead = Player(3, NCSBriefingRead);
  Brain(dead, 1);
  NetworkPlayerRecord& mate = Player(4, NCSBriefingRead);
  Brain(mate, 0);
  Player(5, NCSGameLoaded);                 // still loading
  NetworkPlayerRecord& other = Player(6, NCSBriefingRead);
  Brain(other, 1);
  Player(7, NCSCreated);
  Slot(3, 0, 1);
  Slot(4, 0, 1);
  Slot(6, 1, 4);
  EXPECT_EQ(Chat(3, 3), (Recipients{5, 6}));
  // The living player's group chat reaches his group: the dead mate included.
  EXPECT_EQ(Chat(3, 4), (Recipients{3}));
  // Vehicle chat: the same unit of the group.
  Slot(5, 0, 1, 2);
  // Player 5 is now in the same group but in unit 2, while 3 and 4 are both in unit 0.
  EXPECT_EQ(Chat(4, 4), (Recipients{3}));
}

Ref<NetworkMessage> PublicVariable(const char* name) {
  Ref<NetworkMessagePublicVariable> m = new NetworkMessagePublicVariable;
  m->name = RStringCT(name);
  return m.GetRef();
}

// Deletion has a message class of its own; creation and update share one and differ only by the
// type given to the constructor. The group's creator is fixed at 5, so group and index together
// tell the waypoints apart.
Ref<NetworkMessage> Waypoint(int32_t type, int group, int index) {
  if (type == NMTWaypointDelete) {
    Ref<NetworkMessageWaypointDelete> m = new NetworkMessageWaypointDelete;
    m->group = NetworkIdField{5, group};
    m->index = index;
    return m.GetRef();
  }
  Ref<NetworkMessageWaypointChange> m = new NetworkMessageWaypointChange(type);
  m->group = NetworkIdField{5, group};
  m->index = index;
  return m.GetRef();
}

TEST_F(ServerSending, ALaterPublicVariableOfOneNameReplacesTheEarlierAtTheEnd) {
  const Ref<NetworkMessage> first = PublicVariable("score");
  const Ref<NetworkMessage> later = PublicVariable("score");
  server.AddJipMessage(NMTPublicVariable, first);
  server.AddJipMessage(NMTPublicVariable, PublicVariable("time"));
  // Positions in initMessages that the caller keeps; 1 is the entry "time". Replacing the first
  // "score" removes entry 0, so the position has to move down to 0 or it would point to the wrong
  // message.
  std::vector<int> indices = {1};
  server.AddJipMessage(NMTPublicVariable, later, &indices);
  ASSERT_EQ(server.initMessages.size(), 2u);
  EXPECT_EQ(static_cast<const NetworkMessagePublicVariable&>(*server.initMessages[0].message).name, RStringCT("time"));
  // Compared by pointer, because both messages carry the same name and only the object shows which
  // one was kept.
  EXPECT_EQ(server.initMessages[1].message.GetRef(), later.GetRef());
  EXPECT_EQ(indices, std::vector<int>{0});
}

TEST_F(ServerSending, AWaypointCreatedAndDeletedBeforeAnyJoinLeavesNeither) {
  server.AddJipMessage(NMTWaypointCreate, Waypoint(NMTWaypointCreate, 1, 0));
  server.AddJipMessage(NMTWaypointCreate, Waypoint(NMTWaypointCreate, 1, 1));
  // Cancels the creation of waypoint 0 and is not stored itself. Waypoint 1 of the same group
  // stays, so the match takes the index as well as the group.
  server.AddJipMessage(NMTWaypointDelete, Waypoint(NMTWaypointDelete, 1, 0));
  ASSERT_EQ(server.initMessages.size(), 1u);
  EXPECT_EQ(static_cast<const NetworkMessageWaypointChange&>(*server.initMessages[0].message).index, 1);
  // Of an update the delete is kept: the joining player's mission has the waypoint.
  server.initMessages.clear();
  server.AddJipMessage(NMTWaypointUpdate, Waypoint(NMTWaypointUpdate, 2, 0));
  server.AddJipMessage(NMTWaypointDelete, Waypoint(NMTWaypointDelete, 2, 0));
  ASSERT_EQ(server.initMessages.size(), 1u);
  // The update is dropped, as it has no use once the waypoint is gone, and only the deletion
  // remains for later players.
  EXPECT_EQ(server.initMessages[0].type, NMTWaypointDelete);
}

}  // namespace
