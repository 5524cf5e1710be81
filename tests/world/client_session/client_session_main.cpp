// Two players of the dedicated server on 127.0.0.1, each a client as a user starts it: the
// server on the shipped configuration plays the sample multiplayer mission; client A, the
// program under Xvfb, joins first and takes the mission's first playable soldier; client B, the
// program in this test's process (tests/support/in_process_client.hpp), joins the running game
// and is sent every object the session holds: the server's own world's and A's. A walks with the
// shipped keys (F to walk, W held for three seconds of game time) and B's copy of A's soldier
// follows him ahead along his heading. An update of that soldier forged by a third machine, a
// bare transport client, is refused by the server with one report line, and B's copy stays put.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "entity/entity.hpp"
#include "net/messages/game_message_records.hpp"
#include "net/messages/message_registry.hpp"
#include "net/transport/net_client.hpp"
#include "session/network_client.hpp"
#include "session/network_manager.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/app/walk_fixture.hpp"
#include "tests/support/child_program.hpp"
#include "tests/support/in_process_client.hpp"
#include "tests/support/session_client.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/x11_windows.hpp"
#include "tests/support/xvfb_server.hpp"

namespace {

namespace fs = std::filesystem;
using walk_fixture::FootLine;
using walk_fixture::FootLines;

std::string ReadAll(const fs::path& path) { return walk_fixture::ReadSource(path); }

// B's frames between two looks at A (each look waits up to 0.1 s for A's output).
constexpr int kFramesPerLook = 5;

// A program folder of its own: the run folder with the content's folders linked in, the home.
struct ProgramFolder {
  explicit ProgramFolder(const test_support::TempDir& dir, std::initializer_list<const char*> content)
      : run(dir.Path() / "run"), home(dir.Path() / "home"), profiles(dir.Path() / "profiles") {
    std::error_code ignored;
    for (const fs::path& p : {run, home, profiles}) fs::create_directories(p, ignored);
    for (const char* folder : content)
      fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / folder, run / folder, ignored);
  }
  fs::path Report() const { return profiles / "Vexa2Exp.RPT"; }
  fs::path run, home, profiles;
};

// The copy of A's soldier on B: the remote person of A's creator nearest to where A's report
// has him; null when B holds none.
Entity* CopyOfTheSoldier(NetworkClient& b, int creator, float x, float z) {
  Entity* best = nullptr;
  float nearest = 1e9f;
  b.ForEachRemoteObject([&](const NetworkRemoteObjectInfo& info) {
    auto* man = dynamic_cast<Man*>(info.object.GetRef());
    if (!man || info.id.creator != creator) return;
    const Vector3& at = man->Position();
    const float d = std::hypot(at.x - x, at.z - z);
    if (d < nearest) {
      nearest = d;
      best = man;
    }
  });
  return best;
}

// A's creator number as B's identities give it.
int CreatorOfOther(const NetworkClient& b) {
  for (const PlayerIdentity& identity : b.Identities()) {
    if (identity.dpnid != b.GetPlayerId()) return identity.playerid;
  }
  return 0;
}

TEST(SessionPlay, TheOtherClientsCopyOfAWalkingPlayerFollowsHimAndAForgedUpdateIsRefused) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  const std::string display = xvfb.Display();
  const int port = 30000 + static_cast<int>((getpid() * 11 + 7) % 9000);
  const std::string address = "127.0.0.1:" + std::to_string(port);

  // The server, as the operator starts it.
  test_support::TempDir serverDir;
  const ProgramFolder serverFolder(serverDir, {"dta", "mpmissions"});
  test_support::ChildProgram server;
  ASSERT_TRUE(server.Start({SIM_PROGRAM, "-server", "-config=" + (fs::path(SIM_CONTENT_DIR) / "server.cfg").string(),
                            "-profiles=" + serverFolder.profiles.string(), "-port=" + std::to_string(port)},
                           serverFolder.run.string(), serverFolder.home.string()));
  ASSERT_TRUE(server.WaitForOutput("Vexa 2 Ostrand Console version 1.60 : port " + std::to_string(port) + " - Sockets"))
      << server.Both();

  // A joins first, alone: the server's flow plays the mission with him, and he takes the first
  // free role, the squad's leader.
  test_support::TempDir aDir;
  const ProgramFolder aFolder(aDir, {"dta", "anims", "missions"});
  test_support::ChildProgram a;
  test_support::ChildStartOptions aStart;
  aStart.environment = {"DISPLAY=" + display, "LSAN_OPTIONS=detect_leaks=0"};
  ASSERT_TRUE(a.Start({SIM_PROGRAM, "-window", "-x=640", "-y=360", "-profiles=" + aFolder.profiles.string(),
                       "-connect=" + address},
                      aFolder.run.string(), aFolder.home.string(), aStart));
  ASSERT_TRUE(a.WaitUntil(
      [&](const std::string&) {
        const std::string report = ReadAll(aFolder.Report());
        return report.find("Network client state: BRIEFING READ") != std::string::npos && !FootLines(report).empty() &&
               x11_windows::CountWindows(display, a.Pid()) > 0;
      },
      "A in the game"))
      << ReadAll(aFolder.Report()) << "\nserver:\n" << ReadAll(serverFolder.Report());
  const FootLine aStood = FootLines(ReadAll(aFolder.Report())).back();

  // B joins the running game in this process.
  test_support::InProcessClient bProgram;
  ASSERT_TRUE(bProgram.Start({"-connect=" + address}, &why)) << why;
  NetworkClient* b = GetSessionManager().GetClient();
  ASSERT_NE(b, nullptr);
  int creatorA = 0;
  Entity* copy = nullptr;
  size_t fromServer = 0;
  ASSERT_TRUE(a.WaitUntil(
      [&](const std::string&) {
        bProgram.Step(kFramesPerLook);
        if (b->GetClientState() != NCSBriefingRead) return false;
        creatorA = CreatorOfOther(*b);
        copy = creatorA > 2 ? CopyOfTheSoldier(*b, creatorA, aStood.x, aStood.z) : nullptr;
        fromServer = 0;
        b->ForEachRemoteObject([&](const NetworkRemoteObjectInfo& info) { fromServer += info.id.creator == 2; });
        return copy != nullptr && fromServer > 0;
      },
      "B in the game with a copy of A's soldier"))
      << "B's state " << b->GetClientState() << ", " << b->RemoteObjectCount() << " remote objects\nserver:\n"
      << ReadAll(serverFolder.Report());
  // The server's own world was announced (its creator number is 2), A's soldier by A.
  EXPECT_GE(fromServer, 10u);
  const Ref<Entity> held(copy);
  const NetworkId soldier = copy->GetNetworkId();
  EXPECT_LT(std::hypot(copy->Position().x - aStood.x, copy->Position().z - aStood.z), 0.5f);
  const Vector3 copyFrom = copy->Position();

  // F switches the forward key to walking; W is held for three seconds of game time in the
  // walking move, counted from A's own report.
  const std::string walkMove = "SdrWalkF";
  const float walkSpeed = walk_fixture::WalkingSpeed(walkMove);
  ASSERT_GT(walkSpeed, 0.5f);
  EXPECT_TRUE(x11_windows::PressKey(display, a.Pid(), "f"));
  EXPECT_TRUE(x11_windows::SendKey(display, a.Pid(), "w", true));
  FootLine began;
  EXPECT_TRUE(a.WaitUntil(
      [&](const std::string&) {
        bProgram.Step(kFramesPerLook);
        const std::vector<FootLine> lines = FootLines(ReadAll(aFolder.Report()));
        size_t i = 0;
        while (i < lines.size() && lines[i].move != walkMove) i++;
        if (i == lines.size()) return false;
        began = lines[i];
        return lines.back().time >= began.time + 3.0;
      },
      "three seconds of game time walking"))
      << ReadAll(aFolder.Report());
  EXPECT_TRUE(x11_windows::SendKey(display, a.Pid(), "w", false));
  // A has stopped once his report has him out of the walk; then B's copy comes to where A
  // ended (the owner's updates reach B through the server's scheduler).
  FootLine stopped;
  float apart = 0.0f;
  EXPECT_TRUE(a.WaitUntil(
      [&](const std::string&) {
        bProgram.Step(kFramesPerLook);
        const std::vector<FootLine> lines = FootLines(ReadAll(aFolder.Report()));
        if (lines.empty() || lines.back().move == walkMove || lines.back().time < began.time + 3.0) return false;
        stopped = lines.back();
        const Vector3& at = held->Position();
        apart = std::hypot(at.x - stopped.x, at.z - stopped.z);
        return apart < 0.3f;
      },
      "B's copy where A stopped"))
      << "apart " << apart << "\n" << ReadAll(aFolder.Report());

  // Ahead along his heading (his azimuth in the mission is 45 degrees) by about three seconds
  // times the walking speed: at least 0.85 of it, at most what the release's lag adds (1.5 s).
  const float heading = 45.0f * 0.017453293f;
  const Vector3 copyTo = held->Position();
  const float ahead = (copyTo.x - copyFrom.x) * std::sin(heading) + (copyTo.z - copyFrom.z) * std::cos(heading);
  const float aside = (copyTo.x - copyFrom.x) * std::cos(heading) - (copyTo.z - copyFrom.z) * std::sin(heading);
  std::printf("B's copy of A's soldier %d:%d went %.2f m ahead (%.2f m aside); %.2f m/s walking\n", soldier.creator,
              soldier.id, ahead, aside, walkSpeed);
  std::string walk;
  for (const FootLine& line : FootLines(ReadAll(aFolder.Report()))) {
    char text[160];
    std::snprintf(text, sizeof text, "%.3f s: %.2f, %.2f %s\n", line.time, line.x, line.z, line.move.c_str());
    walk += text;
  }
  EXPECT_GT(ahead, 0.85f * 3.0f * walkSpeed) << "A on foot:\n" << walk;
  EXPECT_LT(ahead, 4.5f * walkSpeed);
  EXPECT_LT(std::fabs(aside), 0.15f * ahead);

  // A third machine, a bare transport client, forges an update of A's soldier: 500 m away.
  // The process's transport serves its newest client: B's is made current again after it.
  {
    test_support::ScriptedSessionClient forger;
    ASSERT_EQ(forger.Connect("127.0.0.1", port, "", "Mallory"), 0);
    ASSERT_TRUE(forger.Login("Mallory", "3003", 160));
    const int32_t type = held->GetNetworkMessageType(NMCUpdatePosition);
    Ref<NetworkMessage> forged = NetworkMessageFactory(type);
    auto* object = dynamic_cast<NetworkMessageNetworkObject*>(forged.GetRef());
    ASSERT_NE(object, nullptr) << type;
    MessageTransferContext context(forged.GetRef(), NMCUpdatePosition, true);
    ASSERT_TRUE(TransferSucceeded(held->TransferMsg(context)));
    object->objectCreator = soldier.creator;
    object->objectId = soldier.id;
    object->objectPosition = copyTo + Vector3(500.0f, 0.0f, 0.0f);
    forged->time = 0x7FFFFFF0;
    ASSERT_TRUE(forger.Send(*forged, type));
    ASSERT_TRUE(forger.WaitAcknowledged());
    const std::string refused = "Server: Update of object " + std::to_string(soldier.creator) + ":" +
                                std::to_string(soldier.id) + " arrived from nonowner";
    EXPECT_TRUE(server.WaitUntil(
        [&](const std::string&) { return ReadAll(serverFolder.Report()).find(refused) != std::string::npos; },
        refused))
        << ReadAll(serverFolder.Report());
    const std::string report = ReadAll(serverFolder.Report());
    size_t lines = 0;
    for (size_t at = report.find(refused); at != std::string::npos; at = report.find(refused, at + 1)) lines++;
    EXPECT_EQ(lines, 1u);
  }
  SetCurrentClient(dynamic_cast<NetClient*>(b->GetTransport()));
  bProgram.Step(20);
  EXPECT_LT(std::hypot(held->Position().x - copyTo.x, held->Position().z - copyTo.z), 0.5f);

  a.Signal(SIGTERM);
  a.Wait();
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0) << server.Both();
}

}  // namespace
