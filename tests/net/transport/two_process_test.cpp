// The transport between two processes on 127.0.0.1 through the impairment relay: 2 % lost,
// every 50th datagram twice, one pair swapped, 30 ms each way.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../matchmaking/nat_stand_in.hpp"
#include "support/child_program.hpp"
#include "support/temp_dir.hpp"
#include "support/udp_relay.hpp"

namespace {

// The port the receiving child bound, from its "listening on <port>" line; 0 when absent.
uint16_t ListeningPort(const std::string& output) {
  const std::string key = "listening on ";
  const size_t at = output.find(key);
  if (at == std::string::npos) return 0;
  return uint16_t(std::strtoul(output.c_str() + at + key.size(), nullptr, 10));
}

TEST(TwoProcesses, GuaranteedMessagesCrossTheRelayOnceAndInOrder) {
  test_support::TempDir dir;
  test_support::UdpImpairment impairment;
  impairment.dropShare = 0.02;
  impairment.duplicateEvery = 50;
  impairment.reorderEvery = 1500;
  impairment.delayMs = 30;
  impairment.seed = 11;
  test_support::UdpRelay relay(0, impairment);  // aimed once the receiver has bound
  ASSERT_TRUE(relay.IsOpen());
  const std::string program = std::string(NET_PEER_PROGRAM);
  test_support::ChildProgram receiver, sender;
  ASSERT_TRUE(receiver.Start({program, "receive", "0", std::to_string(relay.Port()), "2000"},
                             dir.Path().string(), dir.Path().string()));
  const auto portLine = [](const std::string& out) {
    const size_t at = out.find("listening on ");
    return at != std::string::npos && out.find('\n', at) != std::string::npos;
  };
  ASSERT_TRUE(receiver.WaitUntil(portLine, "the receiver's port")) << receiver.Both();
  const uint16_t port = ListeningPort(receiver.Output());
  ASSERT_NE(port, 0) << receiver.Both();
  relay.SetTargetPort(port);
  ASSERT_TRUE(sender.Start({program, "send", std::to_string(relay.Port()), "2000"}, dir.Path().string(),
                           dir.Path().string()));
  EXPECT_EQ(sender.Wait(), 0) << sender.Both();
  EXPECT_NE(sender.Output().find("all acknowledged"), std::string::npos) << sender.Both();
  EXPECT_EQ(receiver.Wait(), 0) << receiver.Both();
  EXPECT_NE(receiver.Output().find("received 2000 in order"), std::string::npos) << receiver.Both();
  EXPECT_GT(relay.Dropped(), 0u);
  EXPECT_GT(relay.Duplicated(), 0u);
}

// The joining process connects to "host#1234": both processes negotiate through the stand-in's
// negotiation hosts (in this process), then the guaranteed messages cross.
TEST(TwoProcesses, JoinThroughTheNegotiationHostsThenExchangeGuaranteedMessages) {
  test_support::TempDir dir;
  nat_test::NatStandIn standIn;
  ASSERT_TRUE(standIn.IsOpen());
  const std::string program = std::string(NET_PEER_PROGRAM);
  const std::string natPort = std::to_string(standIn.Port());
  test_support::ChildProgram host, join;
  ASSERT_TRUE(host.Start({program, "host", natPort, "1234", "50"}, dir.Path().string(), dir.Path().string()));
  ASSERT_TRUE(host.WaitUntil([](const std::string& out) { return out.find("negotiating\n") != std::string::npos; },
                             "the host's negotiation"))
      << host.Both();
  ASSERT_TRUE(join.Start({program, "join", natPort, "1234", "50"}, dir.Path().string(), dir.Path().string()));
  EXPECT_EQ(join.Wait(), 0) << join.Both();
  EXPECT_NE(join.Output().find("connected 0"), std::string::npos) << join.Both();
  EXPECT_EQ(host.Wait(), 0) << host.Both();
  EXPECT_NE(host.Output().find("negotiated 0, received 50"), std::string::npos) << host.Both();
}

// A transport server and two transport clients, each its own process on 127.0.0.1: both connect,
// their fragmented messages cross both ways, one leaves and the other is kicked with a text.
TEST(ThreeProcesses, ServerAndTwoClientsExchangeFragmentsAndOneIsKicked) {
  test_support::TempDir dir;
  const std::string program = std::string(NET_PEER_PROGRAM);
  test_support::ChildProgram server, leaver, kicked;
  ASSERT_TRUE(server.Start({program, "server"}, dir.Path().string(), dir.Path().string()));
  ASSERT_TRUE(server.WaitUntil(
      [](const std::string& out) {
        const size_t at = out.find("listening on ");
        return at != std::string::npos && out.find('\n', at) != std::string::npos;
      },
      "the server's port"))
      << server.Both();
  const std::string port = std::to_string(ListeningPort(server.Output()));
  ASSERT_NE(port, "0") << server.Both();
  ASSERT_TRUE(leaver.Start({program, "client", port, "leaver", "leave"}, dir.Path().string(), dir.Path().string()));
  ASSERT_TRUE(kicked.Start({program, "client", port, "kicked", "stay"}, dir.Path().string(), dir.Path().string()));
  EXPECT_EQ(leaver.Wait(), 0) << leaver.Both();
  EXPECT_NE(leaver.Output().find("reply ok"), std::string::npos) << leaver.Both();
  EXPECT_EQ(kicked.Wait(), 0) << kicked.Both();
  EXPECT_NE(kicked.Output().find("reply ok"), std::string::npos) << kicked.Both();
  EXPECT_NE(kicked.Output().find("kicked 4 'you are out'"), std::string::npos) << kicked.Both();
  EXPECT_EQ(server.Wait(), 0) << server.Both();
  EXPECT_NE(server.Output().find("server done: 2 answered, 2 gone"), std::string::npos) << server.Both();
}

}  // namespace
