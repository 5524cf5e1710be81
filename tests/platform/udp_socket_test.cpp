/*
 * Sends datagrams over the loopback address and checks how errno values map to Winsock codes.
 * Socket b is bound and receives, while a sends; a failing call returns false or -1 and puts the
 * Winsock code in error.
 */
#include "platform/net/udp_socket.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "support/eventually.hpp"

namespace {

namespace udp = platform::net;
constexpr uint32_t kLocal = 0x7F000001u;

TEST(UdpSocket, WinsockCodesFromErrno) {
  // Two errno values share a code: a refused connection is reported as a reset, 10054. No error
  // stays 0.
  const struct {
    int error, code;
  } cases[] = {{EAGAIN, 10035},      {ECONNRESET, 10054}, {ECONNREFUSED, 10054}, {EADDRINUSE, 10048},
               {EMSGSIZE, 10040},    {EINTR, 10004},      {EHOSTUNREACH, 10065}, {ENOTSOCK, 10038},
               {EADDRNOTAVAIL, 10049}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(udp::WsaErrorFromErrno(c.error), c.code) << c.error;
}

TEST(UdpSocket, DatagramsKeepTheirFullSizeAndBusyPortsRefuse) {
  int error = 0;
  const int a = udp::UdpOpen(&error);
  const int b = udp::UdpOpen(&error);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // Port 0 lets the system choose a free port, which is read back below.
  ASSERT_TRUE(udp::UdpBind(b, kLocal, 0, &error));
  const uint16_t port = udp::UdpLocalPort(b);
  ASSERT_NE(port, 0);
  EXPECT_FALSE(udp::UdpBind(a, kLocal, port, &error));
  EXPECT_EQ(error, udp::kWsaEAddrInUse);
  ASSERT_TRUE(udp::UdpSetNonBlocking(b, true, &error));
  uint8_t buffer[64];
  // Nothing has been sent yet; without non-blocking mode this call would hang.
  EXPECT_EQ(udp::UdpReceiveFrom(b, buffer, sizeof buffer, nullptr, nullptr, &error), -1);
  EXPECT_EQ(error, udp::kWsaEWouldBlock);

  std::vector<uint8_t> big(3000, 0x42);
  ASSERT_EQ(udp::UdpSendTo(a, big.data(), big.size(), kLocal, port, &error), 3000);
  ASSERT_TRUE(test_support::Eventually([&] { return udp::UdpPoll(b, 0) == 1; }));
  uint32_t ip = 0;
  uint16_t from = 0;
  // Only 64 bytes taken, the datagram's own size told.
  EXPECT_EQ(udp::UdpReceiveFrom(b, buffer, sizeof buffer, &ip, &from, &error), 3000);
  EXPECT_EQ(ip, kLocal);
  // The bind of a was refused, so its port was assigned by the system when it first sent.
  EXPECT_EQ(from, udp::UdpLocalPort(a));
  EXPECT_EQ(buffer[63], 0x42);

  // Affects one send only: the next fails with a reset, and the one after it goes out in full.
  udp::InjectUdpSendResets(1);
  EXPECT_EQ(udp::UdpSendTo(a, big.data(), 10, kLocal, port, &error), -1);
  EXPECT_EQ(error, udp::kWsaEConnReset);
  EXPECT_EQ(udp::UdpSendTo(a, big.data(), 10, kLocal, port, &error), 10);
  udp::UdpClose(a);
  udp::UdpClose(b);
}

}  // namespace
