// The transport between two processes on 127.0.0.1 through the impairment relay: 2 % lost,
// every 50th datagram twice, one pair swapped, 30 ms each way.

#include <gtest/gtest.h>

#include <string>

#include "platform/net/udp_socket.hpp"
#include "support/child_program.hpp"
#include "support/temp_dir.hpp"
#include "support/udp_relay.hpp"

namespace {

// A port nobody holds now, for the receiving child to bind.
uint16_t FreePort() {
  int error = 0;
  const int s = platform::net::UdpOpen(&error);
  platform::net::UdpBind(s, 0x7F000001u, 0, &error);
  const uint16_t port = platform::net::UdpLocalPort(s);
  platform::net::UdpClose(s);
  return port;
}

TEST(TwoProcesses, GuaranteedMessagesCrossTheRelayOnceAndInOrder) {
  test_support::TempDir dir;
  const uint16_t port = FreePort();
  test_support::UdpImpairment impairment;
  impairment.dropShare = 0.02;
  impairment.duplicateEvery = 50;
  impairment.reorderEvery = 1500;
  impairment.delayMs = 30;
  impairment.seed = 11;
  test_support::UdpRelay relay(port, impairment);
  ASSERT_TRUE(relay.IsOpen());
  const std::string program = std::string(NET_PEER_PROGRAM);
  test_support::ChildProgram receiver, sender;
  ASSERT_TRUE(receiver.Start({program, "receive", std::to_string(port), std::to_string(relay.Port()), "2000"},
                             dir.Path().string(), dir.Path().string()));
  ASSERT_TRUE(receiver.WaitForOutput("listening")) << receiver.Both();
  ASSERT_TRUE(sender.Start({program, "send", std::to_string(relay.Port()), "2000"}, dir.Path().string(),
                           dir.Path().string()));
  EXPECT_EQ(sender.Wait(), 0) << sender.Both();
  EXPECT_NE(sender.Output().find("all acknowledged"), std::string::npos) << sender.Both();
  EXPECT_EQ(receiver.Wait(), 0) << receiver.Both();
  EXPECT_NE(receiver.Output().find("received 2000 in order"), std::string::npos) << receiver.Both();
  EXPECT_GT(relay.Dropped(), 0u);
  EXPECT_GT(relay.Duplicated(), 0u);
}

}  // namespace
