// The server's frame: connection warnings, the desynchronisation level and the dispatcher.

#include <gtest/gtest.h>

#include "net/messages/session_message_records.hpp"
#include "session/network_server.hpp"
#include "tests/session/server/server_fixture.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

using server_fixture::TestServer;

// Steps the server frame by frame with OnSimulate and checks what it derives from player silence
// and desync values, then hands messages to OnMessage to see which are refused. The tests set the
// clock and the silence themselves, so each threshold is met exactly. Refusals show in two ways:
// the player's state stays as it was, and in several cases a line appears in the recorded log.
class ServerFrame : public ::testing::Test {
protected:
  test_support::TempDir dir;
  test_support::RecordingFrameFunctions log;
  TestServer server{dir};
};

int Warnings(const test_support::RecordingFrameFunctions& log) {
  int n = 0;
  // Looks for both the string's key and its English text, so the count holds whether or not the
  // string table is loaded. A line with both counts once.
  for (const std::string& line : log.Logs()) n += line.find("STR_MP_CONNECTION_LOOSING") != std::string::npos ||
                                                 line.find("losing connection") != std::string::npos;
  return n;
}

TEST_F(ServerFrame, ASilentPlayerIsWarnedAtTenSecondsAndAgainOnlyAfterComingBack) {
  server.AddPlayer(3, "Quiet").state = NCSBriefingRead;
  server.AddPlayer(4, "Lobby").state = NCSLoggedIn;  // not playing: never warned
  server.silence[4] = 100.0f;
  // 10.0 warns and 30.0 does not warn again. Coming back to 5.1 is not enough to arm the warning
  // anew, so the next 10.0 stays silent; 5.0 is enough, and the last 10.0 gives the second
  // warning.
  const std::pair<float, int> steps[] = {{9.9f, 0}, {10.0f, 1}, {30.0f, 1}, {5.1f, 1}, {10.0f, 1}, {5.0f, 1}, {10.0f, 2}};
  for (const auto& [seconds, warnings] : steps) {
    server.silence[3] = seconds;
    server.OnSimulate();
    EXPECT_EQ(Warnings(log), warnings) << seconds << " s";
  }
}

TEST(ServerDesync, TheLevelFollowsTheAverage) {
  // The limits belong to the lower level: 20 is still 0 and 200 is still 1.
  const std::pair<float, int> cases[] = {{0.0f, 0}, {20.0f, 0}, {20.5f, 1}, {200.0f, 1}, {200.5f, 2}};
  for (const auto& [average, level] : cases) EXPECT_EQ(NetworkServer::DesyncLevelOf(average), level) << average;
}

TEST_F(ServerFrame, TheDesyncAverageIsTakenEveryFiveSeconds) {
  // Were the host counted, the highest value would be 1000 and the average far above 65.
  server.AddPlayer(2, "Host").lastDesync = 1000.0f;  // the server's own client does not count
  server.AddPlayer(3, "A").lastDesync = 100.0f;
  server.AddPlayer(4, "B").lastDesync = 0.0f;
  server.now = 0;
  server.OnSimulate();
  // 0.3 x 100 + 0.7 x 50.
  EXPECT_FLOAT_EQ(server.desyncAverage, 65.0f);
  EXPECT_EQ(server.desyncLevel, 1);
  server.FindPlayer(3)->lastDesync = 0.0f;
  // One millisecond short of the interval: the old average stands although the player's value has
  // dropped to 0.
  server.now = 4999;
  server.OnSimulate();
  EXPECT_FLOAT_EQ(server.desyncAverage, 65.0f);
  server.now = 5000;
  server.OnSimulate();
  EXPECT_FLOAT_EQ(server.desyncAverage, 0.0f);
  EXPECT_EQ(server.desyncLevel, 0);
}

TEST_F(ServerFrame, TheDispatcherDropsATypeWithoutFormatAndTakesAStateOnlyFromItsPlayer) {
  server.AddPlayer(3, "Raw").state = NCSLoggedIn;
  server.AddPlayer(4, "Other").state = NCSLoggedIn;
  NetworkMessagePlayerClientState state;
  // Player 3 sends a state that names player 4, so it must change nothing for player 4.
  state.dpnid = 4;
  state.clientState = NCSDebriefingRead;
  server.OnMessage(3, state, NMTPlayerClientState);
  EXPECT_EQ(server.FindPlayer(4)->state, NCSLoggedIn);
  EXPECT_TRUE(log.AnyContains("sent by player 3 ignored"));
  // A record of another type than the one it came as is not read as that type.
  server.OnMessage(3, state, NMTLogin);
  EXPECT_EQ(server.FindIdentity(3), nullptr);
  EXPECT_TRUE(server.pendingLogins.empty());
  // A client state the catalogue does not have is ignored.
  NetworkMessageClientState own;
  own.clientState = 99;
  server.OnMessage(3, own, NMTClientState);
  EXPECT_EQ(server.FindPlayer(3)->state, NCSLoggedIn);
  server.OnMessage(3, state, 400);
  EXPECT_TRUE(log.AnyContains("Server: Bad message 400(Type_400) format"));
  NetworkMessageLogout logout;
  // Unlike type 400 this one has a format, so it gets past that check and is reported as unhandled
  // instead.
  server.OnMessage(3, logout, NMTLogout);
  EXPECT_TRUE(log.AnyContains("Server: Unhandled user message Type_8"));
}

}  // namespace
