// The dedicated server relaying objects between players: two scripted clients on 127.0.0.1,
// each through an impairment relay of its own, walk their client states until the server
// loads the cycle's first mission; then the first creates its camera object and moves it, and
// the second's update of that object is refused with a report line, while the owner's stay.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "net/messages/game_message_records.hpp"
#include "net/messages/session_message_records.hpp"
#include "session/session_names.hpp"
#include "tests/app/program_fixture.hpp"
#include "tests/support/session_client.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/udp_relay.hpp"

namespace {

namespace fs = std::filesystem;
using program_fixture::kGuardSeconds;
using program_fixture::Program;
using program_fixture::ReadAll;

bool RelayReportShows(const fs::path& report, const std::string& text) {
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(kGuardSeconds);
  while (ReadAll(report).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > guard) return false;
    std::this_thread::yield();
  }
  return true;
}

bool WalkClientTo(test_support::ScriptedSessionClient& client, int first, int last) {
  for (int state = first; state <= last; state++) {
    if (!client.SendPlayerClientState(client.PlayerId(), state)) return false;
  }
  return client.WaitAcknowledged();
}

// An update of the player's camera object (its general update).
NetworkMessageClientCameraPosition CameraAt(int creator, int32_t time, float x) {
  NetworkMessageClientCameraPosition update(NMTUpdateClientCameraPosition);
  update.objectCreator = creator;
  update.objectId = 1;
  update.position = Vector3(x, 0.0f, 0.0f);
  update.objectPosition = update.position;
  update.time = time;
  return update;
}

TEST(ServerRelay, AForgedUpdateOfAnotherPlayersObjectIsRefusedThroughImpairedLinks) {
  test_support::TempDir dir;
  Program server(dir);
  server.LinkSampleMissions();
  const int port = 33000 + static_cast<int>((getpid() * 5 + 1) % 9000);
  const fs::path profiles = dir.Path() / "profiles";
  server.Start({"-server", "-config=" + (fs::path(SIM_CONTENT_DIR) / "server.cfg").string(),
                "-profiles=" + profiles.string(), "-port=" + std::to_string(port)});
  ASSERT_TRUE(server.WaitForOutput("Vexa 2 Ostrand Console version 1.60 : port " + std::to_string(port) + " - Sockets"))
      << server.Both();
  const fs::path report = profiles / "Vexa2Exp.RPT";

  test_support::UdpImpairment impairment;
  impairment.duplicateEvery = 5;
  impairment.reorderEvery = 7;
  impairment.delayMs = 20;
  test_support::UdpRelay relayA(static_cast<uint16_t>(port), impairment), relayB(static_cast<uint16_t>(port), impairment);
  ASSERT_TRUE(relayA.IsOpen() && relayB.IsOpen());
  test_support::ScriptedSessionClient a, b;
  ASSERT_EQ(a.Connect("127.0.0.1", relayA.Port(), "", "Alice"), 0);
  ASSERT_TRUE(a.Login("Alice", "2001", 160));
  ASSERT_EQ(b.Connect("127.0.0.1", relayB.Port(), "", "Bert"), 0);
  ASSERT_TRUE(b.Login("Bert", "2002", 160));
  ASSERT_TRUE(RelayReportShows(report, "Player Bert connected (id=2002).")) << ReadAll(report);
  ASSERT_TRUE(WalkClientTo(a, NCSMissionSelected, NCSRoleAssigned));
  ASSERT_TRUE(WalkClientTo(b, NCSMissionSelected, NCSRoleAssigned));
  ASSERT_TRUE(server.WaitForOutput("the game loads")) << server.Both() << ReadAll(report);
  ASSERT_TRUE(WalkClientTo(a, NCSMissionReceived, NCSGameLoaded));
  ASSERT_TRUE(WalkClientTo(b, NCSMissionReceived, NCSGameLoaded));

  const int creator = a.PlayerId();
  NetworkMessageClientCameraPosition camera(NMTCreateClientCameraPosition);
  camera.objectCreator = creator;
  camera.objectId = 1;
  camera.dpnid = creator;
  ASSERT_TRUE(a.Send(camera, NMTCreateClientCameraPosition));
  for (int step = 1; step <= 5; step++) {
    ASSERT_TRUE(a.Send(CameraAt(creator, 100 * step, 2.0f * step), NMTUpdateClientCameraPosition));
  }
  // Acknowledged is not yet handled: the server takes what a frame brought in the order of its
  // players, not of arrival. A state claimed for Bert, which the server refuses with a line,
  // follows Alice's messages on her link: once its line is there, her object is registered.
  ASSERT_TRUE(a.SendPlayerClientState(b.PlayerId(), NCSGameLoaded));
  ASSERT_TRUE(a.WaitAcknowledged());
  ASSERT_TRUE(RelayReportShows(report, "Client state 8 of player " + std::to_string(b.PlayerId()) + " sent by player " +
                                           std::to_string(creator) + " ignored"))
      << ReadAll(report);
  ASSERT_TRUE(b.Send(CameraAt(creator, 10000, 500.0f), NMTUpdateClientCameraPosition));
  ASSERT_TRUE(b.WaitAcknowledged());
  const std::string refused = "Server: Update of object " + std::to_string(creator) + ":1 arrived from nonowner";
  EXPECT_TRUE(RelayReportShows(report, refused)) << ReadAll(report);
  // The owner's updates were taken: none of them was refused.
  const std::string text = ReadAll(report);
  size_t count = 0;
  for (size_t at = text.find(refused); at != std::string::npos; at = text.find(refused, at + 1)) count++;
  EXPECT_EQ(count, 1u) << text;
  EXPECT_GT(relayA.Forwarded(), 0u);

  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0) << server.Both();
}

}  // namespace
