// The players' commands: the administrator's login, the game master's rights, the votes and
// the chat lines that stand for the commands.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "net/messages/game_message_records.hpp"
#include "session/network_server.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/session/server/server_fixture.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

using server_fixture::TestServer;

class GameMaster : public ::testing::Test {
protected:
  void SetUp() override {
    server.config = std::make_unique<ParamFile>();
    ASSERT_EQ(config_test::ParseText(*server.config, "passwordAdmin=\"s3cret word\";"), 0);
    server.configLoaded = true;
    for (int player = 3; player <= 6; player++) Join(player, "uid" + std::to_string(player));
  }
  void Join(int player, const std::string& id) {
    server.AddPlayer(player, "P" + std::to_string(player)).state = NCSLoggedIn;
    NetworkPlayerIdentity identity;
    identity.player = player;
    identity.id = id;
    server.identities.push_back(identity);
  }
  void Chat(int from, const std::string& line) { ASSERT_TRUE(server.OnChatCommand(from, line)) << line; }

  test_support::TempDir dir;
  test_support::RecordingFrameFunctions log;
  TestServer server{dir};
};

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
  for (const char* wrong : {"#login s3cret", "#login S3cret word", "#login s3cret word "}) Chat(3, wrong);
  Chat(3, "#login s3cret word");
  EXPECT_EQ(server.gameMaster, 1);
  // The player leaves and comes back under another number with the same identity.
  server.RemovePlayer(3);
  Join(7, "uid3");
  server.now = 10999;
  Chat(7, "#login s3cret word");
  EXPECT_EQ(server.gameMaster, 1);
  server.now = 11000;
  Chat(7, "#login s3cret word");
  EXPECT_EQ(server.gameMaster, 7);
  EXPECT_FALSE(log.AnyContains("s3cret"));
}

TEST_F(GameMaster, VotesToKickSomebodyWhoIsNotHereAreNotKept) {
  server.voteThreshold = 0.9f;
  for (int id = 100; id < 400; id++) Chat(3, "#vote kick " + std::to_string(id));
  Chat(3, "#vote kick 1");
  EXPECT_TRUE(server.votes.empty());
  Chat(3, "#vote kick 6");
  EXPECT_EQ(server.votes.size(), 1u);
}

TEST_F(GameMaster, ALoginBlockIsKeptWhileOtherIdentitiesFailBesideIt) {
  server.now = 1000;
  for (int i = 0; i < 3; i++) Chat(3, "#login wrong");
  // Many identities fail once each (a client reconnecting under new names).
  for (int i = 0; i < 600; i++) {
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
  server.config->Delete("passwordAdmin");
  Chat(3, "#login");
  Chat(3, "#login s3cret word");
  EXPECT_EQ(server.gameMaster, 1);
}

TEST(ChatCommands, LinesBecomeTheirNetworkCommands) {
  struct Case {
    const char* line;
    bool command;
    int type;
    std::vector<uint8_t> content;
  };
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
    if (!c.command) continue;
    EXPECT_EQ(type, c.type) << c.line;
    EXPECT_EQ(content, c.content) << c.line;
  }
}

TEST(ChatCommands, SecretsCompareEveryByte) {
  EXPECT_TRUE(SameSecret("abc", "abc"));
  EXPECT_TRUE(SameSecret("", ""));
  for (const char* other : {"abd", "ab", "abcd", "", "ABC"}) EXPECT_FALSE(SameSecret(other, "abc")) << other;
}

}  // namespace
