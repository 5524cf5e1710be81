// The players' commands: the administrator's login, the game master's rights, the votes and
// the chat lines that stand for the commands.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/input/difficulty_settings.hpp"
#include "config/files/param_file.hpp"
#include "net/messages/game_message_records.hpp"
#include "session/network_server.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/session/server/server_fixture.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

using server_fixture::TestServer;

// Drives chat lines through OnChatCommand and raw bytes through OnNetworkCommand, then reads the
// server's public state to see what each command did. The fixture seats players 3 to 6 as logged
// in, with the identities uid3 to uid6, under an administrator password that contains a space.
// Time moves only when a test sets server.now, in milliseconds. A gameMaster of 1 means that
// nobody holds the role. The ChatCommands tests at the end need no server: they check the parsers
// that turn a line into a command type and its content bytes.
class GameMaster : public ::testing::Test {
protected:
  void SetUp() override {
    server.config = std::make_unique<ParamFile>();
    ASSERT_EQ(config_test::ParseText(*server.config, "passwordAdmin=\"s3cret word\";"), 0);
    // The text is parsed straight into the config, past LoadServerConfig, so the flag which that
    // call would set is set by hand.
    server.configLoaded = true;
    for (int player = 3; player <= 6; player++) Join(player, "uid" + std::to_string(player));
  }
  // Adds both records the server looks up, the player by number and the identity by id, without
  // going through OnLogin. Number and id are chosen separately, so a test can bring an old
  // identity back under a new number.
  void Join(int player, const std::string& id) {
    server.AddPlayer(player, "P" + std::to_string(player)).state = NCSLoggedIn;
    NetworkPlayerIdentity identity;
    identity.player = player;
    identity.id = id;
    server.identities.push_back(identity);
  }
  // True means only that the line was taken as a command, not that it was carried out: a refused
  // "#shutdown" passes here too. A failed ASSERT leaves this helper, not the calling test.
  void Chat(int from, const std::string& line) { ASSERT_TRUE(server.OnChatCommand(from, line)) << line; }

  // Declared before the server because the server's constructor takes it. Members are destroyed in
  // reverse order, so the folder and the log outlive the server.
  test_support::TempDir dir;
  test_support::RecordingFrameFunctions log;
  TestServer server{dir};
};

// Four identities at 0.5 make two votes exactly half, which is not enough; the third passes. Were
// player 3's repeated vote counted, the kick would already have happened when player 4 votes, and
// the checks in the middle would fail.
TEST_F(GameMaster, AKickVotePassesOnTheThirdOfFourAtHalf) {
  server.voteThreshold = 0.5f;
  Chat(3, "#vote kick 6");
  Chat(3, "#vote kick 6");  // a second vote of one player counts once
  Chat(4, "#vote kick 6");
  EXPECT_TRUE(server.transportKicks.empty());
  EXPECT_FALSE(server.FindIdentity(6)->kicked);
  Chat(5, "#vote kick 6");
  EXPECT_TRUE(server.FindIdentity(6)->kicked);
  EXPECT_TRUE(server.votes.empty());
}

TEST_F(GameMaster, AVotedGameMasterCannotShutDownLockOrDebug) {
  Chat(3, "#vote admin 4");
  Chat(5, "#vote admin 4");
  Chat(6, "#vote admin 4");
  ASSERT_EQ(server.gameMaster, 4);
  // Tells a game master made by vote from one who gave the password; the refusals below depend on
  // it.
  EXPECT_TRUE(server.gameMasterVoted);
  Chat(4, "#shutdown");
  Chat(4, "#lock");
  Chat(4, "#debug console");
  EXPECT_FALSE(server.shutdownRequested);
  EXPECT_FALSE(server.IsLocked());
  EXPECT_FALSE(log.AnyContains("Debug command"));
  // He may restart and kick; with the password he is a full game master.
  Chat(4, "#kick 5");
  EXPECT_TRUE(server.FindIdentity(5)->kicked);
  // The player already holds the role; the password only lifts the limits of a voted game master,
  // and the same "#lock" and "#shutdown" then work.
  Chat(4, "#login s3cret word");
  EXPECT_FALSE(server.gameMasterVoted);
  Chat(4, "#lock");
  EXPECT_TRUE(server.IsLocked());
  Chat(4, "#shutdown");
  EXPECT_TRUE(server.shutdownRequested);
  // No password is written anywhere.
  EXPECT_FALSE(log.AnyContains("s3cret"));
}

TEST_F(GameMaster, ThreeWrongPasswordsBlockForTenSecondsAlsoAfterAReconnect) {
  server.now = 1000;
  // A missing word, a wrong letter case and a trailing space each count as a failure: the rest of
  // the line is compared exactly, spaces included.
  for (const char* wrong : {"#login s3cret", "#login S3cret word", "#login s3cret word "}) Chat(3, wrong);
  // The right password is refused as well while the block lasts.
  Chat(3, "#login s3cret word");
  EXPECT_EQ(server.gameMaster, 1);
  // The player leaves and comes back under another number with the same identity.
  server.RemovePlayer(3);
  // The block follows the identity uid3 and not the player number, so number 7 inherits it.
  Join(7, "uid3");
  // Blocked at 1000 for 10000 ms: 10999 is still inside, 11000 is free. The attempts made during
  // the block do not lengthen it, or the login at 11000 would fail.
  server.now = 10999;
  Chat(7, "#login s3cret word");
  EXPECT_EQ(server.gameMaster, 1);
  server.now = 11000;
  Chat(7, "#login s3cret word");
  EXPECT_EQ(server.gameMaster, 7);
  EXPECT_FALSE(log.AnyContains("s3cret"));
}

// A server whose players connect from the addresses the test gives them.
class AddressedServer : public TestServer {
public:
  using TestServer::TestServer;
  std::map<int, std::string> addresses;
  // Replaces the address lookup, as there is no transport to ask; a player without an entry gets
  // an empty text.
  std::string PlayerAddress(int player) const override {
    const auto it = addresses.find(player);
    return it == addresses.end() ? std::string() : it->second;
  }
};

TEST(GameMasterLogin, ThreeWrongPasswordsBlockTheAddressAlsoUnderANewIdentity) {
  test_support::TempDir dir;
  test_support::RecordingFrameFunctions log;
  AddressedServer server{dir};
  server.config = std::make_unique<ParamFile>();
  ASSERT_EQ(config_test::ParseText(*server.config, "passwordAdmin=\"pw\";"), 0);
  server.configLoaded = true;
  // Does what the fixture's Join does and also gives the player an address. This test builds its
  // own server because the fixture's has no settable addresses.
  const auto join = [&](int player, const std::string& id, const std::string& address) {
    server.AddPlayer(player, "P" + std::to_string(player)).state = NCSLoggedIn;
    NetworkPlayerIdentity identity;
    identity.player = player;
    identity.id = id;
    server.identities.push_back(identity);
    server.addresses[player] = address;
  };
  join(3, "uid3", "10.0.0.3");
  join(4, "uid4", "10.0.0.4");
  server.now = 1000;
  for (int i = 0; i < 3; i++) ASSERT_TRUE(server.OnChatCommand(3, "#login wrong"));
  // Back under another identity from the same machine: still blocked; another machine is not.
  server.RemovePlayer(3);
  join(5, "fresh", "10.0.0.3");
  ASSERT_TRUE(server.OnChatCommand(5, "#login pw"));
  EXPECT_EQ(server.gameMaster, 1);
  ASSERT_TRUE(server.OnChatCommand(4, "#login pw"));
  EXPECT_EQ(server.gameMaster, 4);
  // Gives the role up, so that the last login is seen to take a free role once the block has run
  // out at 1000 + 10000.
  ASSERT_TRUE(server.OnChatCommand(4, "#logout"));
  server.now = 11000;
  ASSERT_TRUE(server.OnChatCommand(5, "#login pw"));
  EXPECT_EQ(server.gameMaster, 5);
}

TEST_F(GameMaster, VotesToKickSomebodyWhoIsNotHereAreNotKept) {
  // At 0.9 a single vote of four cannot pass, so the valid vote at the end stays pending and can
  // be counted.
  server.voteThreshold = 0.9f;
  // 300 different absent targets from one player: were they kept, a client could grow the list
  // without end.
  for (int id = 100; id < 400; id++) Chat(3, "#vote kick " + std::to_string(id));
  Chat(3, "#vote kick 1");
  EXPECT_TRUE(server.votes.empty());
  Chat(3, "#vote kick 6");
  EXPECT_EQ(server.votes.size(), 1u);
}

// Player 3's block must survive 600 other failing identities: a failure table that made room by
// dropping its oldest entry would let him in at 5000.
TEST_F(GameMaster, ALoginBlockIsKeptWhileOtherIdentitiesFailBesideIt) {
  server.now = 1000;
  for (int i = 0; i < 3; i++) Chat(3, "#login wrong");
  // Many identities fail once each (a client reconnecting under new names).
  for (int i = 0; i < 600; i++) {
    // Number 4 is used again in each round, so its old record has to go before Join adds the next
    // one.
    server.RemovePlayer(4);
    Join(4, "other" + std::to_string(i));
    Chat(4, "#login wrong");
  }
  server.now = 5000;
  Chat(3, "#login s3cret word");
  EXPECT_EQ(server.gameMaster, 1) << "player 3 is still blocked";
  server.now = 11000;
  Chat(3, "#login s3cret word");
  EXPECT_EQ(server.gameMaster, 3);
}

TEST_F(GameMaster, WithoutAnAdministratorPasswordNoLoginSucceeds) {
  ASSERT_EQ(config_test::ParseText(*server.config, "hostname=\"x\";"), 0);
  // Removes the key that SetUp configured. SameSecret finds two empty texts equal, so a missing
  // password has to refuse the login by itself; otherwise a bare "#login", which carries an empty
  // password, could match it.
  server.config->Delete("passwordAdmin");
  Chat(3, "#login");
  Chat(3, "#login s3cret word");
  EXPECT_EQ(server.gameMaster, 1);
}

// The configured difficulty levels for a test, put back afterwards.
class DifficultyLevels {
public:
  // The initialisers copy the global levels before the body clears them; the copies must be taken
  // first or there would be nothing to put back.
  explicit DifficultyLevels(std::vector<std::string> names, int defaultLevel) : saved_(GDifficultySettings.levels),
                                                                               savedDefault_(GDifficultySettings.defaultLevel) {
    GDifficultySettings.levels.clear();
    for (const std::string& name : names) {
      DifficultyLevel level;
      level.name = name;
      GDifficultySettings.levels.push_back(level);
    }
    GDifficultySettings.defaultLevel = defaultLevel;
  }
  // Runs also when an ASSERT ends the test early, so the next test finds the levels it expects.
  ~DifficultyLevels() {
    GDifficultySettings.levels = saved_;
    GDifficultySettings.defaultLevel = savedDefault_;
  }

private:
  std::vector<DifficultyLevel> saved_;
  int savedDefault_;
};

// With 5 slots a mission vote counts at least 3 players: of two identities, one vote is not
// enough, two for different missions neither, two for the same one are; the difficulty voted
// with it comes along, and a name that is no single folder name is not voted for.
TEST_F(GameMaster, AMissionVotePassesByEarlyDecisionAndTakesItsDifficulty) {
  // Veteran is index 1 and the default is 0, so the difficulty checked below can only come from
  // the vote.
  DifficultyLevels levels({"Cadet", "Veteran"}, 0);
  server.maxPlayers = 5;
  // Keeps the identities of players 3 and 4 only.
  server.identities.erase(server.identities.begin() + 2, server.identities.end());
  // The first two names hold a path separator, the third has no world after a dot. Each line is
  // still taken as a command but leaves no vote behind.
  for (const char* bad : {"#vote mission ..\\x", "#vote mission a/b.Isle", "#vote mission noworld"}) {
    Chat(3, bad);
    EXPECT_TRUE(server.votes.empty()) << bad;
  }
  Chat(3, "#vote mission a.Isle Veteran");
  EXPECT_TRUE(server.nextMission.empty());
  Chat(4, "#vote mission b.Isle Cadet");
  EXPECT_TRUE(server.nextMission.empty());
  Chat(4, "#vote mission a.Isle Veteran");
  EXPECT_EQ(server.nextMission, "a.Isle");
  EXPECT_EQ(server.difficulty, 1);
  EXPECT_TRUE(server.restartPending);
  // The vote for b.Isle is gone too, not only the one that passed.
  EXPECT_TRUE(server.votes.empty());
  EXPECT_EQ(server.GetServerState(), NSSSelectingMission);
}

// Command 8 reassigns the roles and command 6 hands the mission choice to the players; both are
// obeyed only from the game master. While a mission is played, 8 only sets the two restart flags;
// in the briefing it acts at once and clears them.
TEST_F(GameMaster, TheGameMasterReassignsAtOnceOrAfterTheMissionAndLetsThePlayersChoose) {
  server.gameMaster = 3;
  NetworkPlayerRole held, host;
  held.player = 4;
  held.flags = kRoleFlagPlaced;
  host.player = 2;
  host.flags = kRoleFlagHost;
  server.roles = {held, host};
  server.SetServerState(NSSPlaying);
  // Gives the call a valid pointer; the length passed with it is 0, so no content is sent.
  const uint8_t none = 0;
  server.OnNetworkCommand(3, 8, &none, 0);
  EXPECT_TRUE(server.restartPending && server.restartReassign);
  EXPECT_EQ(server.roles[0].player, 4);  // the mission goes on; its debriefing reassigns
  server.SetServerState(NSSBriefing);
  server.OnNetworkCommand(3, 8, &none, 0);
  EXPECT_EQ(server.GetServerState(), NSSAssigningRoles);
  // The placed role goes back to 1, held by nobody, and loses its flags, while the host role stays
  // with player 2.
  EXPECT_EQ(server.roles[0].player, 1);
  EXPECT_EQ(server.roles[0].flags, 0);
  EXPECT_EQ(server.roles[1].player, 2);
  EXPECT_FALSE(server.restartPending || server.restartReassign);
  server.OnNetworkCommand(4, 6, &none, 0);  // not the game master
  EXPECT_TRUE(server.nextMission.empty());
  server.OnNetworkCommand(3, 6, &none, 0);
  EXPECT_EQ(server.nextMission, "?");
  EXPECT_EQ(server.GetServerState(), NSSSelectingMission);
}

TEST_F(GameMaster, TheConfigurationIsReadAgainAndABrokenOneKeepsTheOldOne) {
  const std::string path = (dir.Path() / "server.cfg").string();
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // server reads it.
  std::ofstream(path) << "voteThreshold=0.25;\n";
  server.LoadServerConfig(path.c_str());
  server.gameMaster = 3;
  std::ofstream(path) << "voteThreshold=0.75; hostname=\"again\";\n";
  const uint8_t none = 0;
  server.OnNetworkCommand(4, 15, &none, 0);  // not the game master
  EXPECT_TRUE(server.config->FindEntryNoInheritance("hostname").IsNull());
  // The command carries no path: the server reads again the file given to LoadServerConfig.
  server.OnNetworkCommand(3, 15, &none, 0);
  EXPECT_TRUE(server.config->FindEntryNoInheritance("hostname").NotNull());
  // The class is never closed, so the parse fails, and the hostname from the previous reading must
  // still be there.
  std::ofstream(path) << "class Broken {\n";
  server.OnNetworkCommand(3, 15, &none, 0);
  EXPECT_TRUE(server.config->FindEntryNoInheritance("hostname").NotNull());
}

// Command 9 asks for the traffic report: every so many seconds the game master gets the frames,
// bytes received and sent per second; without a game master the report stops.
TEST_F(GameMaster, TheTrafficReportGoesToTheGameMasterAtItsInterval) {
  server.gameMaster = 3;
  const uint8_t twoSeconds[] = {0x00, 0x00, 0x00, 0x40};  // 2.0f
  server.OnNetworkCommand(4, 9, twoSeconds, 4);  // not the game master
  EXPECT_EQ(server.traffic.nextOutput, -1);
  server.OnNetworkCommand(3, 9, twoSeconds, 3);  // too short for a float
  EXPECT_EQ(server.traffic.nextOutput, -1);
  server.OnNetworkCommand(3, 9, twoSeconds, 4);
  // Counted from now = 0: 2.0 s is 2000 ms. A nextOutput of -1 means that no report is running.
  EXPECT_EQ(server.traffic.nextOutput, 2000);
  server.TakeSent(3);
  std::vector<std::vector<int32_t>> reports;
  for (int64_t t = 500; t <= 4000; t += 500) {
    server.now = t;
    server.traffic.received += 1000;
    server.traffic.sent += 250;
    server.UpdateSessionFlow();
    // The content is read from the queue itself, since TakeSent returns only the types and empties
    // it; it is called after the scan so that a report is not counted twice.
    for (const NetworkMessageQueueItem& item : server.FindPlayer(3)->guaranteedQueue.items) {
      const auto* command = dynamic_cast<const NetworkMessageNetworkCommand*>(item.message.GetRef());
      if (!command || command->type != kNetworkCommandTrafficReport) continue;
      ASSERT_EQ(command->content.Size(), 24);
      std::vector<int32_t> values;
      for (int i = 0; i < 6; i++) {
        uint32_t v = 0;
        // Puts each of the six 32-bit values together from its bytes, lowest byte first.
        for (int b = 0; b < 4; b++) v |= static_cast<uint32_t>(command->content[i * 4 + b]) << (8 * b);
        values.push_back(static_cast<int32_t>(v));
      }
      reports.push_back(values);
    }
    server.TakeSent(3);
    // Set after the frame at 3000, so the role is empty when the next report falls due at 4000.
    if (t == 3000) server.gameMaster = 1;
  }
  // At 2 s: four frames, 4000 bytes in, 1000 out over 2 s; at 4 s there is no game master.
  ASSERT_EQ(reports.size(), 1u);
  // Rates per second: 4 frames / 2 s = 2, 4000 bytes / 2 s = 2000 and 1000 bytes / 2 s = 500.
  EXPECT_EQ(reports[0][0], 2);
  EXPECT_EQ(reports[0][2], 2000);
  EXPECT_EQ(reports[0][3], 500);
  EXPECT_EQ(server.traffic.nextOutput, -1);
}

TEST(ChatCommands, AMissionVoteLineGivesItsMissionAndDifficulty) {
  struct Case {
    const char* line;
    bool vote;
    const char* mission;
    const char* difficulty;
  };
  // Runs of spaces separate the words, dots inside the mission name are kept, and a third word
  // refuses the whole line instead of being dropped.
  const Case cases[] = {
      {"#vote mission a.b.Isle", true, "a.b.Isle", ""},
      {"#vote mission  a.Isle   Veteran ", true, "a.Isle", "Veteran"},
      {"#vote mission", false, "", ""},
      {"#vote mission ", false, "", ""},
      {"#vote mission a.Isle Veteran more", false, "", ""},
      {"#vote missions", false, "", ""},
  };
  for (const Case& c : cases) {
    // Filled beforehand, so a refused line must be seen to empty both texts.
    std::string mission = "x", difficulty = "y";
    EXPECT_EQ(ParseMissionVote(c.line, mission, difficulty), c.vote) << c.line;
    EXPECT_EQ(mission, c.mission) << c.line;
    EXPECT_EQ(difficulty, c.difficulty) << c.line;
  }
}

TEST(ChatCommands, LinesBecomeTheirNetworkCommands) {
  struct Case {
    const char* line;
    bool command;
    int type;
    std::vector<uint8_t> content;
  };
  // Numbers are four bytes, lowest first, and texts end with a zero. A vote wraps another command:
  // "#vote kick 6" is type 11 whose content is the kick's own type 3 followed by the player 6.
  const Case cases[] = {
      {"#login a b", true, 0, {'a', ' ', 'b', 0}},
      {"#login", true, 0, {0}},
      {"#logout", true, 2, {}},
      {"#kick 5", true, 3, {5, 0, 0, 0}},
      {"#kick five", false, 0, {}},
      {"#kick 2147483647", true, 3, {0xFF, 0xFF, 0xFF, 0x7F}},
      {"#kick 4294967301", false, 0, {}},  // would wrap to player 5
      {"#mission a.Isle Veteran", true, 5, {'a', '.', 'I', 's', 'l', 'e', 0, 'V', 'e', 't', 'e', 'r', 'a', 'n', 0}},
      {"#lock", true, 16, {1}},
      {"#unlock", true, 16, {0}},
      {"#vote kick 6", true, 11, {3, 0, 0, 0, 6, 0, 0, 0}},
      {"#vote admin 4", true, 11, {14, 0, 0, 0, 4, 0, 0, 0}},
      {"#vote", false, 0, {}},
      {"#vote nonsense", false, 0, {}},
      {"hello #login x", false, 0, {}},
      {"#", false, 0, {}},
  };
  for (const Case& c : cases) {
    int type = -1;
    std::vector<uint8_t> content;
    ASSERT_EQ(ParseChatCommand(c.line, type, content), c.command) << c.line;
    // For a refused line the type and content are not checked.
    if (!c.command) continue;
    EXPECT_EQ(type, c.type) << c.line;
    EXPECT_EQ(content, c.content) << c.line;
  }
}

TEST(ChatCommands, SecretsCompareEveryByte) {
  EXPECT_TRUE(SameSecret("abc", "abc"));
  EXPECT_TRUE(SameSecret("", ""));
  // One different last byte, a shorter text, a longer one, an empty one and another letter case
  // must all fail.
  for (const char* other : {"abd", "ab", "abcd", "", "ABC"}) EXPECT_FALSE(SameSecret(other, "abc")) << other;
}

}  // namespace
