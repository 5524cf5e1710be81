// The server's players: unique names, the locked session, the ban lists at login, the version
// report, kicks and the last player leaving.

#include <gtest/gtest.h>

#include "config/strings/stringtable.hpp"
#include "core/io/qi_stream.hpp"
#include "net/messages/game_message_records.hpp"
#include "session/network_server.hpp"
#include "tests/session/server/server_fixture.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

using server_fixture::Contains;
using server_fixture::TestServer;

// Players come in through Connect and Login here, so the checks on that way run as part of each
// test.
class ServerPlayers : public ::testing::Test {
protected:
  test_support::TempDir dir;
  test_support::RecordingFrameFunctions log;
  TestServer server{dir};
};

// Letter case is ignored in the comparison, but each name keeps the spelling it came with, and the
// first holder's name is left alone. The number is the lowest free one from 2, not a running
// count: with (3) still taken, the freed (2) is used again.
TEST_F(ServerPlayers, NamesEqualWithoutLetterCaseAreNumberedFromTwo) {
  server.Connect(3, "Bob");
  server.Connect(4, "bob");
  server.Connect(5, "BOB");
  ASSERT_EQ(server.players.size(), 3u);
  EXPECT_EQ(server.FindPlayer(3)->name, "Bob");
  EXPECT_EQ(server.FindPlayer(4)->name, "bob (2)");
  EXPECT_EQ(server.FindPlayer(5)->name, "BOB (3)");
  // A name that leaves frees it for the next.
  server.DestroyPlayer(4);
  server.Connect(6, "Bob");
  EXPECT_EQ(server.FindPlayer(6)->name, "Bob (2)");
}

TEST_F(ServerPlayers, ANewPlayerIsConnectedWithTheFormatsFirst) {
  server.Connect(3, "Ann");
  const NetworkPlayerRecord* r = server.FindPlayer(3);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->state, NCSConnected);
  const std::vector<int32_t> sent = server.TakeSent(3);
  // Has to be an ASSERT: size() is unsigned, so in a short list the size() - 3 below would wrap
  // round to a huge index.
  ASSERT_GT(sent.size(), 200u);
  EXPECT_EQ(sent.front(), NMTMsgFormat);
  // Then its own state, the greeting and the "connecting" chat to everybody.
  EXPECT_EQ(sent[sent.size() - 3], NMTClientState);
  EXPECT_EQ(sent[sent.size() - 2], NMTPlayer);
  EXPECT_EQ(sent.back(), NMTLocalizedChat);
}

TEST_F(ServerPlayers, ALockedServerKicksWithSevenBeforeAnyRecord) {
  server.SetLocked(true);
  server.Connect(3, "Late");
  EXPECT_EQ(server.FindPlayer(3), nullptr);
  ASSERT_EQ(server.transportKicks.size(), 1u);
  // The transport is given the bare id 3, since the server holds no record of the player at this
  // point.
  EXPECT_EQ(server.transportKicks[0], (std::pair<int, int>{3, 7}));
}

TEST_F(ServerPlayers, AnIdAddedToTheBanFileBetweenTwoLoginsBansTheSecond) {
  dir.WriteFile("ban.txt", "someone\r\n");
  server.Connect(3, "First");
  server.Connect(4, "Second");
  server.Login(3, "111");
  ASSERT_NE(server.FindIdentity(3), nullptr);
  // The first login takes number 2, the value the counter also returns to when the last player has
  // left.
  EXPECT_EQ(server.FindIdentity(3)->playerid, 2);
  // Written after both players have connected, so the entry can only work if the file is read
  // again at login and not just at the start or at connection.
  dir.WriteFile("ban.txt", "someone\r\n222\r\n");
  server.Login(4, "222");
  EXPECT_EQ(server.FindIdentity(4), nullptr);
  ASSERT_EQ(server.transportKicks.size(), 1u);
  EXPECT_EQ(server.transportKicks[0], (std::pair<int, int>{4, 3}));  // banned
  EXPECT_TRUE(log.AnyContains("kicked off (1)"));
}

TEST_F(ServerPlayers, AProfileBanRefusesTooButNotTheServersOwnClient) {
  // No ban file is written in this test, so the refusal comes from this list alone. The same id
  // then logs in as player 2, which shows that the exception depends on the player number and not
  // on the id.
  server.profileBanList = {"999"};
  server.Connect(3, "Banned");
  server.Login(3, "999");
  EXPECT_EQ(server.FindIdentity(3), nullptr);
  server.Connect(2, "Host");
  server.Login(2, "999");
  EXPECT_NE(server.FindIdentity(2), nullptr);
}

TEST_F(ServerPlayers, AnotherVersionIsReportedWithItsText) {
  // The number counts hundredths, so 150 is 1.50. Zero has no readable version and gives question
  // marks, not 0.00.
  EXPECT_EQ(NetworkServer::VersionText(150), "1.50");
  EXPECT_EQ(NetworkServer::VersionText(0), "?.??");
  EXPECT_EQ(NetworkServer::VersionText(160), "1.60");
  server.Connect(3, "Old");
  server.Login(3, "1", 150);
  EXPECT_TRUE(log.AnyContains(" - 1.50")) << "the version report";
  server.Connect(4, "Current");
  server.Login(4, "2", 160);
  // The log also holds the earlier lines, so this covers the whole test. Version 160 brings no
  // report, which makes it the one the server treats as its own.
  EXPECT_FALSE(log.AnyContains(" - 1.60"));
}

TEST_F(ServerPlayers, TheLastPlayerLeavingResetsTheNumbersAndTheVotes) {
  server.Connect(3, "A");
  server.Connect(4, "B");
  server.Login(3, "a");
  server.Login(4, "b");
  // The two logins took 2 and 3. One player leaving changes neither this counter nor the vote; the
  // reset to 2 comes only when the list becomes empty.
  EXPECT_EQ(server.nextPlayerNumber, 4);
  server.votes.push_back(ServerVote{1, "mission", 3, ""});
  server.DestroyPlayer(3);
  EXPECT_EQ(server.nextPlayerNumber, 4);
  EXPECT_EQ(server.votes.size(), 1u);
  server.DestroyPlayer(4);
  EXPECT_TRUE(server.players.empty());
  EXPECT_TRUE(server.identities.empty());
  EXPECT_EQ(server.nextPlayerNumber, 2);
  EXPECT_TRUE(server.votes.empty());
}

TEST_F(ServerPlayers, ALeavingOwnersObjectsGoToThePendingOwnerOnlyWhileHeIsHere) {
  server.Connect(3, "Owner");
  server.Connect(4, "Heir");
  NetworkServerObject kept, orphan;
  kept.creator = 3, kept.number = 1, kept.owner = 3, kept.pendingOwner = 4;
  orphan.creator = 3, orphan.number = 2, orphan.owner = 3, orphan.pendingOwner = 5;  // already gone
  // The server gets copies, so the results have to be read from server.objects; kept and orphan
  // themselves do not change.
  server.objects = {kept, orphan};
  server.TakeSent(4);
  server.DestroyPlayer(3);
  EXPECT_EQ(server.objects[0].owner, 4);
  // The pending owner 5 is not in the list, so the object goes to the fallback owner, while the
  // other one follows its pending owner 4.
  EXPECT_EQ(server.objects[1].owner, kObjectFallbackOwner);
  EXPECT_EQ(server.objects[0].pendingOwner, 0);
  EXPECT_TRUE(Contains(server.TakeSent(4), NMTChangeOwner));
}

// ---------------------------------------------------------------------------------------------
// Kicks

TEST(ServerKickReasons, EachKickReasonHasItsTransportReason) {
  // Reasons 0, 1, 3, 4 and 5 each have a transport reason of their own. The rest of the table, 2,
  // 6, 7 and -1, shares 9, so a negative reason also gives a defined result.
  const std::pair<int, int> cases[] = {{0, 2}, {1, 3}, {2, 9}, {3, 4}, {4, 5}, {5, 6}, {6, 9}, {7, 9}, {-1, 9}};
  for (const auto& [reason, transport] : cases) {
    EXPECT_EQ(NetworkServer::TransportKickReason(reason), transport) << "reason " << reason;
  }
}

// KickOff tells the transport at once but only marks the identity, with a kick time 15 s ahead:
// 1000 + 15000 = 16000. The mark is what stops a second kick. Without it the kick at 2000 would
// move the time to 17000, inform the transport again and put a chat line out.
TEST_F(ServerPlayers, ASignatureKickAnnouncesNothingAndASecondKickDoesNothing) {
  server.Connect(3, "Cheat");
  server.Connect(4, "Witness");
  server.Login(3, "c");
  server.Login(4, "w");
  server.TakeSent(4);
  server.now = 1000;
  server.KickOff(3, kKickReasonSignature, nullptr);
  ASSERT_EQ(server.transportKicks.size(), 1u);
  EXPECT_EQ(server.transportKicks[0], (std::pair<int, int>{3, 9}));
  EXPECT_FALSE(Contains(server.TakeSent(4), NMTLocalizedChat));
  ASSERT_NE(server.FindIdentity(3), nullptr);
  EXPECT_TRUE(server.FindIdentity(3)->kicked);
  EXPECT_EQ(server.FindIdentity(3)->kickTime, 16000);

  server.now = 2000;
  server.KickOff(3, kKickReasonKicked, nullptr);
  EXPECT_EQ(server.transportKicks.size(), 1u);
  EXPECT_EQ(server.FindIdentity(3)->kickTime, 16000);
  EXPECT_FALSE(Contains(server.TakeSent(4), NMTLocalizedChat));

  // A plain kick is announced to the others.
  server.KickOff(4, kKickReasonKicked, nullptr);
  EXPECT_EQ(server.transportKicks.back(), (std::pair<int, int>{4, 2}));
}

// The kick is made before the test sets the clock, and the limit falls at 15000. At 14999 the
// player is still there; at exactly 15000 OnSimulate removes both the record and the identity, so
// the comparison includes the limit itself.
TEST_F(ServerPlayers, AKickedPlayerLeavesWhenHisKickTimeHasCome) {
  server.Connect(3, "Gone");
  server.Login(3, "g");
  server.KickOff(3, kKickReasonKicked, nullptr);
  server.now = 14999;
  server.OnSimulate();
  EXPECT_NE(server.FindPlayer(3), nullptr);
  server.now = 15000;
  server.OnSimulate();
  EXPECT_EQ(server.FindPlayer(3), nullptr);
  EXPECT_EQ(server.FindIdentity(3), nullptr);
}

}  // namespace

namespace {

// A client that skips the login (where the ban lists are checked and the identity made) gets no
// further by claiming a later state: the claim is refused, nothing is made for him.
TEST_F(ServerPlayers, AClientStatePastTheLoginFromAPlayerNotLoggedInIsRefused) {
  dir.WriteFile("ban.txt", "222\r\n");
  server.Connect(3, "Skipper");
  Ref<NetworkMessageClientState> claim = new NetworkMessageClientState;
  claim->clientState = NCSMissionAsked;
  server.OnMessage(3, *claim, NMTClientState);
  ASSERT_NE(server.FindPlayer(3), nullptr);
  EXPECT_EQ(server.FindPlayer(3)->state, NCSConnected);
  EXPECT_EQ(server.FindIdentity(3), nullptr);
  EXPECT_TRUE(log.AnyContains("not logged in"));
  // Logged in, the same claim is taken.
  server.Login(3, "111");
  // The message is the same object as before, so the login is the only thing that has changed
  // between the refusal and the acceptance.
  server.OnMessage(3, *claim, NMTClientState);
  EXPECT_EQ(server.FindPlayer(3)->state, NCSMissionAsked);
}

// A login's id is the client's text: in the report its control characters show as '?'.
TEST_F(ServerPlayers, ALoginsControlCharactersDoNotStartLinesInTheReport) {
  // The string tables are global, so they are emptied before the test, to have only its own text
  // in use, and again at the end. A failed EXPECT does not leave the test, so the last call is
  // still reached.
  ClearStringtables();
  const std::string csv = "LANGUAGE,English\nSTR_DS_PLAYER_CONNECTED,Player %s connected (id=%s).\n";
  QIStrStream in(csv.data(), static_cast<uint32_t>(csv.size()));
  GStringtableBank().AddStringtable("Global", in, 0.0f, false, kStringtableCSV);
  server.configLoaded = true;
  server.Connect(3, "Mallory");
  // The line break in the id would let the rest pass for a report line of its own. With it shown
  // as '?', the whole id stays inside the brackets of one line.
  server.Login(3, "7\n12:00:00 Player Admin connected");
  EXPECT_TRUE(log.AnyContains("(id=7?12:00:00 Player Admin connected)"));
  ClearStringtables();
}

}  // namespace
