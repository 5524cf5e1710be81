// Hosting and joining over the transport on 127.0.0.1: a manager hosts with a password through
// the transport server the game flow's creator makes, another joins through the transport
// client, in this one process (each on its own peer).

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "app/diagnostics/app_state.hpp"
#include "app/net_logger.hpp"
#include "app/startup_options.hpp"
#include "net/messages/session_message_records.hpp"
#include "net/transport/net_peer_udp.hpp"
#include "net/transport/net_server.hpp"
#include "net/transport/transport_config.hpp"
#include "session/hosted_server.hpp"
#include "session/network_client.hpp"
#include "session/network_manager.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

class QuietServices : public NetworkManagerServices {
public:
  void ShowProgress(const char*) override {}
  void CloseProgress() override {}
  void PauseWatchdog() override { pauses++; }
  void ResumeWatchdog() override { resumes++; }
  int pauses = 0, resumes = 0;
};

class SessionOverTransport : public ::testing::Test {
protected:
  // The network log stays off (it would write net.log into the current folder).
  SessionOverTransport() : netLog_(GlobalNetLogger().IsEnabled()) { GlobalNetLogger().SetEnabled(false); }
  ~SessionOverTransport() override { GlobalNetLogger().SetEnabled(netLog_); }
  void SetUp() override {
    saved = GTransportConfig;
    savedPort = GStartupOptions.Port;
    host.SetServices(&hostServices);
    guest.SetServices(&guestServices);
  }
  void TearDown() override {
    guest.Done();
    host.Done();
    ShutdownTransport();
    GTransportConfig = saved;
    GStartupOptions.Port = savedPort;
    SetNetworkPort(savedPort);
  }
  TransportConfig saved;
  int savedPort = 2302;
  QuietServices hostServices, guestServices;
  NetworkManager host, guest;
  test_support::RecordingFrameFunctions log;
  bool netLog_;
};

TEST_F(SessionOverTransport, AWrongPasswordIsRefusedWithCode1AndTheRightOneJoins) {
  const int port = 30000 + static_cast<int>(getpid() % 20000);
  ASSERT_TRUE(host.CreateSession(2, RStringCT("test"), RStringCT("right"), 8, true, port, false, RStringCT(), 0))
      << log.Reports().size();
  ASSERT_TRUE(host.IsServer());
  auto* server = static_cast<HostedNetworkServer*>(host.GetServer());
  ASSERT_NE(server->GetTransportServer(), nullptr);
  char text[512];
  ASSERT_TRUE(server->GetAddressText(text, sizeof(text)));
  EXPECT_NE(std::string(text).find(":" + std::to_string(port)), std::string::npos) << text << " port " << port;
  EXPECT_EQ(hostServices.pauses, hostServices.resumes);

  const std::string address = "127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(guest.JoinSession(2, RStringCT(address.c_str()), RStringCT("wrong")), 1);
  EXPECT_EQ(guest.GetClient(), nullptr);
  ASSERT_EQ(guest.JoinSession(2, RStringCT(address.c_str()), RStringCT("right")), 0);
  ASSERT_NE(guest.GetClient(), nullptr);
  EXPECT_EQ(guestServices.pauses, 2);
  EXPECT_EQ(guestServices.resumes, 2);

  // The admitted player becomes a record of the host's server at its next step.
  ASSERT_TRUE(test_support::Eventually([&] {
    host.OnFrame();
    return server->players.size() == 2;  // the host's own and the guest
  }));
  int guestPlayer = 0;
  for (const NetworkPlayerRecord& r : server->players) {
    if (r.player != 2) guestPlayer = r.player;
  }
  ASSERT_NE(guestPlayer, 0);

  // A guaranteed message of the guest reaches the host's server as from that player (one of
  // the types whose formats need no exchange: the host has sent none yet).
  Ref<NetworkMessagePlayer> message = new NetworkMessagePlayer;
  message->name = RStringCT("guest");
  ASSERT_EQ(guest.GetClient()->SendMessage(1, message.GetRef(), NMTPlayer, kSendGuaranteed | kSendAtOnce), 0);
  // (The host's own client, player 2, talks to it too.)
  const auto fromGuest = [&]() -> const NetworkServer::Received* {
    for (const auto& r : server->received) {
      if (r.from != 2) return &r;
    }
    return nullptr;
  };
  ASSERT_TRUE(test_support::Eventually([&] {
    host.OnFrame();
    return fromGuest() != nullptr;
  }));
  EXPECT_EQ(fromGuest()->from, guestPlayer);
  EXPECT_EQ(fromGuest()->type, NMTPlayer);
}

// A dedicated server's transport takes the session name its server configuration gives
// ("hostname"), not the one the program passed.
TEST_F(SessionOverTransport, TheDedicatedServersTransportIsNamedByItsConfiguration) {
  const bool wasDedicated = IsDedicatedServer();
  SetDedicatedServer(true);
  test_support::TempDir dir;
  const std::string config = dir.WriteFile("server.cfg", "hostname = \"Harbour Watch\";\nvoiceOverNet = 0;\n").string();
  const int port = 30000 + static_cast<int>((getpid() + 3) % 20000);
  const bool created = host.CreateSession(2, RStringCT("test"), RStringCT(), 8, true, port, false,
                                          RStringCT(config.c_str()), 0);
  SetDedicatedServer(wasDedicated);
  ASSERT_TRUE(created);
  auto* server = static_cast<HostedNetworkServer*>(host.GetServer());
  auto* transport = dynamic_cast<NetServer*>(server->GetTransportServer());
  ASSERT_NE(transport, nullptr);
  EXPECT_EQ(transport->GetSessionName(), "Harbour Watch");
}

}  // namespace
