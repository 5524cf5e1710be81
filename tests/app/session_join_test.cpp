// The program started as a user joins a session: "-connect=" with an address and
// "-password=". The client looks for the session at that address and waits for it; Escape
// ends the wait and the program goes on to its menus, a second Escape quits it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/net_logger.hpp"
#include "app/startup_options.hpp"
#include "app/tools/game_flow.hpp"
#include "net/messages/message_encoding.hpp"
#include "net/messages/session_message_records.hpp"
#include "net/transport/net_peer_udp.hpp"
#include "net/transport/net_server.hpp"
#include "net/transport/transport_config.hpp"
#include "tests/support/client_run.hpp"
#include "tests/support/xvfb_server.hpp"

namespace {

test_support::ClientRunOptions JoinOptions(const std::string& display, const std::string& address,
                                           const std::string& password, const std::string& awaited) {
  test_support::ClientRunOptions options;
  options.program = SIM_PROGRAM;
  options.contentDir = SIM_CONTENT_DIR;
  options.display = display;
  options.arguments = {"-connect=" + address, "-password=" + password};
  options.awaited = awaited;
  options.end = test_support::ClientEnd::kQuitKey;
  options.environment = {"LSAN_OPTIONS=detect_leaks=0"};
  return options;
}

TEST(SessionJoin, WithNothingListeningTheClientWaitsForASessionUntilEscapeEndsTheWait) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  // A port of this test's own: nothing answers on it.
  const int port = 40000 + static_cast<int>(getpid() % 20000);
  const std::string address = "127.0.0.1:" + std::to_string(port);
  const test_support::ClientRun run =
      test_support::RunClient(dir, JoinOptions(xvfb.Display(), address, "wrong", "Waiting for a session at " + address));
  ASSERT_TRUE(run.reached) << run.output << run.report;
  EXPECT_NE(run.report.find("Waiting for a session cancelled"), std::string::npos) << run.report;
  // Nothing was joined: no connect error was shown.
  EXPECT_EQ(run.report.find("Warning Message:"), std::string::npos) << run.report;
  EXPECT_EQ(run.exitCode, 0) << run.output;
}

// A host in this test's process: the transport server of a session with the password "right"
// on a port of the test's own, answering enumeration and connect requests on its peer's thread.
class TestHost {
public:
  explicit TestHost(int port)
      : savedConfig_(GTransportConfig), savedPort_(GStartupOptions.Port), netLog_(GlobalNetLogger().IsEnabled()) {
    // The network log stays off (it would write net.log into the current folder).
    GlobalNetLogger().SetEnabled(false);
    GStartupOptions.Port = port;
    server_ = CreateNetServer(nullptr);
    NetClientVersion version;
    version.version = static_cast<uint32_t>(kSessionVersion);
    version.requiredVersion = static_cast<uint32_t>(kSessionVersion);
    listening_ = server_ && server_->Init("test host", "right", 8, port, 0, 0, version, false, kSessionMagic);
  }
  ~TestHost() {
    delete server_;
    ShutdownTransport();
    GTransportConfig = savedConfig_;
    GStartupOptions.Port = savedPort_;
    GlobalNetLogger().SetEnabled(netLog_);
  }
  bool Listening() const { return listening_; }
  int Players() { return server_ ? server_->GetPlayerCount() : 0; }

private:
  TransportConfig savedConfig_;
  int savedPort_;
  bool netLog_;
  NetServer* server_ = nullptr;
  bool listening_ = false;
};

TEST(SessionJoin, AWrongPasswordFindsTheSessionAndShowsTheWrongPasswordText) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  const int port = 20000 + static_cast<int>(getpid() % 10000);
  TestHost host(port);
  ASSERT_TRUE(host.Listening());
  test_support::TempDir dir;
  const std::string address = "127.0.0.1:" + std::to_string(port);
  // The shipped string table's text for a refused password.
  const std::string text = "Wrong password: the server refused the connection.";
  const test_support::ClientRun run =
      test_support::RunClient(dir, JoinOptions(xvfb.Display(), address, "wrong", "Warning Message: " + text));
  ASSERT_TRUE(run.reached) << run.output << run.report;
  EXPECT_NE(run.report.find("Waiting for a session at " + address), std::string::npos) << run.report;
  EXPECT_EQ(run.report.find("Waiting for a session cancelled"), std::string::npos) << run.report;
  // Refused: no player was made; the password the player typed is not in the report.
  EXPECT_EQ(host.Players(), 0);
  EXPECT_EQ(run.report.find("password=wrong"), std::string::npos) << run.report;
  EXPECT_EQ(run.report.find(" wrong"), std::string::npos) << run.report;
  EXPECT_EQ(run.exitCode, 0) << run.output;
}

// A bank of the files, stored: the header entries {name NUL, method, original size, reserved,
// time, data size}, the empty terminating entry, the bytes in header order.
std::string StoredBank(const std::vector<std::pair<std::string, std::string>>& files) {
  auto u32 = [](std::string& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  std::string header, data;
  for (const auto& [name, bytes] : files) {
    header += name;
    header += '\0';
    for (uint32_t v : {0u, static_cast<uint32_t>(bytes.size()), 0u, 0u, static_cast<uint32_t>(bytes.size())}) u32(header, v);
    data += bytes;
  }
  header += '\0';
  for (int i = 0; i < 5; i++) u32(header, 0);
  return header + data;
}

// CRC-32/BZIP2: polynomial 0x04C11DB7 most significant bit first, start all ones, complemented.
uint32_t MissionCrc(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<uint32_t>(static_cast<uint8_t>(c)) << 24;
    for (int bit = 0; bit < 8; bit++) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return ~crc;
}

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(SIM_SOURCE_DIR) + "/" + relative, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A host in this test's process that plays the server's part of a session on its own thread:
// its formats and the answer to the connection, the player's login, the sample multiplayer
// mission with its bank in segments and two roles, then the loading, the briefing and the game
// as the client reports its states.
class ScriptedGameHost {
public:
  explicit ScriptedGameHost(int port)
      : saved_(GTransportConfig), savedPort_(GStartupOptions.Port), netLog_(GlobalNetLogger().IsEnabled()) {
    GlobalNetLogger().SetEnabled(false);
    GStartupOptions.Port = port;
    RegisterMessageFormats();
    const std::string folder = "content/mpmissions/sample.SampleIsland/";
    bank_ = StoredBank({{"description.ext", ReadSource(folder + "description.ext")},
                        {"mission.sqm", ReadSource(folder + "mission.sqm")},
                        {"onplayerkilled.sqs", ReadSource(folder + "onPlayerKilled.sqs")}});
    server_ = CreateNetServer(nullptr);
    NetClientVersion version;
    version.version = static_cast<uint32_t>(kSessionVersion);
    version.requiredVersion = static_cast<uint32_t>(kSessionVersion);
    listening_ = server_ && server_->Init("scripted game", "", 8, port, 0, 0, version, false, kSessionMagic);
    if (listening_) thread_ = std::thread([this] { Run(); });
  }
  ~ScriptedGameHost() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    delete server_;
    ShutdownTransport();
    GTransportConfig = saved_;
    GStartupOptions.Port = savedPort_;
    GlobalNetLogger().SetEnabled(netLog_);
  }
  bool Listening() const { return listening_; }
  int LastClientState() const { return lastState_; }

private:
  class Keeper final : public MessageSink {
  public:
    explicit Keeper(ScriptedGameHost& host) : host_(host) {}
    void OnMessage(NetworkMessage& message, int32_t type) override { host_.React(message, type); }

  private:
    ScriptedGameHost& host_;
  };

  void Send(const NetworkMessage& message, int32_t type) {
    std::vector<uint8_t> bytes;
    if (!EncodeSingleMessage(message, type, formats_, bytes)) return;
    uint32_t sequence = 0;
    server_->SendMsg(player_, bytes.data(), static_cast<int>(bytes.size()), sequence, 1);
  }
  void SendServerState(int state) {
    NetworkMessageServerState message;
    message.serverState = state;
    Send(message, NMTServerState);
  }
  void Welcome() {
    for (int32_t type = 4; type < kMessageTypeCount; type++) {
      NetworkMessageMsgFormat format;
      TransferFormatToMessage(*LocalMessageFormat(type), type, format);
      Send(format, NMTMsgFormat);
    }
    NetworkMessagePlayer answer;
    answer.player = player_;
    answer.name = RStringCT("Guest");
    Send(answer, NMTPlayer);
  }
  void React(NetworkMessage& message, int32_t type) {
    if (type == NMTLogin) {
      auto login = static_cast<NetworkMessageLogin&>(message);
      login.playerid = 3;
      Send(login, NMTLogin);
      SendServerState(1);
      NetworkMessageMissionHeader header;
      header.island = RStringCT("SampleIsland");
      header.fileName = RStringCT("sample.SampleIsland");
      header.fileSizeL = static_cast<int32_t>(bank_.size());
      header.fileCRC = static_cast<int32_t>(MissionCrc(bank_));
      Send(header, NMTMissionHeader);
      SendServerState(3);
      for (int index = 0; index < 2; index++) {
        NetworkMessagePlayerRole role;
        role.index = index;
        role.player = 1;
        Send(role, NMTPlayerRole);
      }
      NetworkMessageMissionParams params;
      Send(params, NMTMissionParams);
    } else if (type == NMTAskMissionFile && !static_cast<NetworkMessageAskMissionFile&>(message).valid) {
      const int segments = (static_cast<int>(bank_.size()) + 461) / 462;
      for (int i = 0; i < segments; i++) {
        NetworkMessageTransferFile segment(NMTTransferMissionFile);
        segment.path = RStringCT("$\\MPMissionsCache\\sample.SampleIsland.tbo");
        const int offset = i * 462;
        const int length = std::min(462, static_cast<int>(bank_.size()) - offset);
        for (int k = 0; k < length; k++) segment.data.Add(static_cast<uint8_t>(bank_[static_cast<size_t>(offset + k)]));
        segment.totSize = static_cast<int32_t>(bank_.size());
        segment.offset = offset;
        segment.totSegments = segments;
        segment.curSegment = i;
        Send(segment, NMTTransferMissionFile);
      }
    } else if (type == NMTPlayerRole) {
      NetworkMessagePlayerRoleUpdate taken;
      taken.index = static_cast<NetworkMessagePlayerRole&>(message).index;
      taken.player = player_;
      Send(taken, NMTPlayerRoleUpdate);
      NetworkMessageClientState received;
      received.clientState = 7;
      Send(received, NMTClientState);
      SendServerState(5);
    } else if (type == NMTClientState) {
      const int state = static_cast<NetworkMessageClientState&>(message).clientState;
      lastState_ = state;
      if (state == 8 && !briefing_) {
        briefing_ = true;
        SendServerState(6);
      }
      if (state == 10) SendServerState(7);
    }
  }
  void Run() {
    Keeper keeper(*this);
    while (!stop_) {
      server_->ProcessPlayers(
          [](int player, bool, int, const char*, const char*, uint32_t, void* context) {
            auto* self = static_cast<ScriptedGameHost*>(context);
            self->player_ = player;
            self->Welcome();
          },
          [](int, void*) {}, this);
      server_->ProcessReceived(
          [](int, const uint8_t* data, int length, void* context) {
            auto* self = static_cast<ScriptedGameHost*>(context);
            Keeper sink(*self);
            DecodeMessagePayload(data, length, self->formats_, sink);
          },
          this);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  TransportConfig saved_;
  int savedPort_;
  bool netLog_;
  NetServer* server_ = nullptr;
  bool listening_ = false;
  LocalMessageFormats formats_;
  std::string bank_;
  int player_ = 0;
  bool briefing_ = false;
  std::atomic<int> lastState_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(SessionJoin, AJoinedClientFollowsTheHostThroughTheSampleMissionIntoTheGame) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  const int port = 20000 + static_cast<int>((getpid() * 3 + 5) % 10000);
  ScriptedGameHost host(port);
  ASSERT_TRUE(host.Listening());
  test_support::TempDir dir;
  const std::string address = "127.0.0.1:" + std::to_string(port);
  const test_support::ClientRun run =
      test_support::RunClient(dir, JoinOptions(xvfb.Display(), address, "", "Network client state: BRIEFING READ"));
  ASSERT_TRUE(run.reached) << run.output << run.report;
  EXPECT_EQ(host.LastClientState(), 10);
  // The least role display took a role on the way, and the mission came out of the received
  // bank into the world.
  EXPECT_NE(run.report.find("Network client state: ROLE ASSIGNED"), std::string::npos) << run.report;
  EXPECT_NE(run.report.find("Network client: mission __CUR_MP.SampleIsland started on island SampleIsland"), std::string::npos)
      << run.report;
  EXPECT_EQ(run.exitCode, 0) << run.output;
}

}  // namespace
