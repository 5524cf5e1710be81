#pragma once

// The service's master host for the session announcement, written from the datagram layout: a
// socket on 127.0.0.1 at a free port that takes the reporter's heartbeats and keep-alives and
// sends it challenges, echoes, errors and client messages (those with a negotiation cookie
// too). Tests point the matchmaking settings here.

#include <cstdint>
#include <string>
#include <vector>

#include "net/matchmaking/mm_foundation.hpp"
#include "platform/net/udp_socket.hpp"
#include "support/eventually.hpp"

namespace master_test {

class MasterStandIn {
public:
  MasterStandIn() {
    namespace udp = platform::net;
    socket_ = udp::UdpOpen(nullptr);
    if (socket_ >= 0 && udp::UdpBind(socket_, kLoopback, 0, nullptr)) port_ = udp::UdpLocalPort(socket_);
  }
  ~MasterStandIn() { platform::net::UdpClose(socket_); }
  MasterStandIn(const MasterStandIn&) = delete;
  MasterStandIn& operator=(const MasterStandIn&) = delete;

  bool IsOpen() const { return port_ != 0; }
  uint16_t Port() const { return port_; }
  void PointSettingsHere() {
    GMatchmakingSettings.masterHostPattern = "127.0.0.1";
    GMatchmakingSettings.masterPort = port_;
  }
  // The next datagram of the reporter within the wait bound (empty when none came); the
  // reporter's address and instance key are kept from it.
  std::vector<uint8_t> Next() {
    namespace udp = platform::net;
    std::vector<uint8_t> out;
    test_support::Eventually([&] {
      if (udp::UdpPoll(socket_, 0) <= 0) return false;
      uint8_t buffer[2048];
      uint32_t ip = 0;
      uint16_t port = 0;
      const int n = udp::UdpReceiveFrom(socket_, buffer, sizeof buffer, &ip, &port, nullptr);
      if (n > 0) out.assign(buffer, buffer + n);
      if (n >= 5 && (buffer[0] == 3 || buffer[0] == 8)) {
        key_.assign(buffer + 1, buffer + 5);
        reporterIp_ = ip;
        reporterPort_ = port;
      }
      return true;
    });
    return out;
  }
  bool Idle() { return platform::net::UdpPoll(socket_, 0) <= 0; }
  // A datagram FE FD, type, the reporter's key and the payload to the reporter's socket.
  void Send(uint8_t type, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> d = {0xFE, 0xFD, type};
    d.insert(d.end(), key_.begin(), key_.end());
    d.insert(d.end(), payload.begin(), payload.end());
    platform::net::UdpSendTo(socket_, d.data(), d.size(), reporterIp_, reporterPort_, nullptr);
  }
  // A client message (type 6) under a message key that asks the host to negotiate `cookie`.
  void SendNatCookie(uint32_t messageKey, uint32_t cookie) {
    std::vector<uint8_t> m = {uint8_t(messageKey >> 24), uint8_t(messageKey >> 16), uint8_t(messageKey >> 8),
                              uint8_t(messageKey), 0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2};
    for (int shift = 24; shift >= 0; shift -= 8) m.push_back(uint8_t(cookie >> shift));
    Send(6, m);
  }
  const std::vector<uint8_t>& Key() const { return key_; }

private:
  static constexpr uint32_t kLoopback = 0x7F000001u;
  int socket_ = -1;
  uint16_t port_ = 0;
  std::vector<uint8_t> key_;
  uint32_t reporterIp_ = kLoopback;
  uint16_t reporterPort_ = 0;
};

}  // namespace master_test
