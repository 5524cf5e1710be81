#pragma once

// The service's three negotiation hosts, written from the datagram layout: sockets on
// 127.0.0.2, 127.0.0.3 and 127.0.0.4 at one free port, served by a thread. Each acknowledges
// the INIT datagrams it gets; host 1 pairs the two sides of a cookie once both have sent their
// INITs (kind 0 from the game socket when one is used, kind 1 from the own socket) and sends
// each side's own socket a CONNECT naming the other side's playing address (its game socket,
// else its own), with the error byte `connectError`; a REPORT is acknowledged. Tests point
// the negotiation host settings here.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "net/matchmaking/mm_foundation.hpp"
#include "net/matchmaking/nat_negotiation.hpp"
#include "platform/net/udp_socket.hpp"

namespace nat_test {

class NatStandIn {
public:
  NatStandIn() {
    namespace udp = platform::net;
    int error = 0;
    for (uint16_t tries = 0; tries < 50 && !open_; tries++) {
      Close();
      bool ok = true;
      for (int i = 0; i < 3; i++) {
        sockets_[i] = udp::UdpOpen(&error);
        ok = ok && sockets_[i] >= 0 && udp::UdpBind(sockets_[i], 0x7F000002u + uint32_t(i), port_, &error);
        if (ok && i == 0) port_ = udp::UdpLocalPort(sockets_[0]);
      }
      open_ = ok;
      if (!ok) port_ = 0;
    }
    if (open_) thread_ = std::thread([this] { Run(); });
  }
  ~NatStandIn() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    Close();
  }
  bool IsOpen() const { return open_; }
  uint16_t Port() const { return port_; }
  void PointSettingsHere() {
    GMatchmakingSettings.negotiationHosts[0] = "127.0.0.2";
    GMatchmakingSettings.negotiationHosts[1] = "127.0.0.3";
    GMatchmakingSettings.negotiationHosts[2] = "127.0.0.4";
    GMatchmakingSettings.negotiationPort = port_;
  }
  std::atomic<int> connectError{0};
  std::atomic<int> reports{0};
  std::atomic<int> inits{0};

private:
  struct Side {
    NetAddress own{0, 0}, game{0, 0};
    bool usesGame = false;
    bool haveOwn = false, haveGame = false;
    bool ready() const { return haveOwn && (!usesGame || haveGame); }
    NetAddress playing() const { return usesGame ? game : own; }
  };
  void Close() {
    for (int& s : sockets_) {
      if (s >= 0) platform::net::UdpClose(s);
      s = -1;
    }
  }
  void Send(int host, const uint8_t* d, int n, const NetAddress& to) {
    int error = 0;
    platform::net::UdpSendTo(sockets_[host], d, size_t(n), to.ip, to.port, &error);
  }
  void Run() {
    namespace udp = platform::net;
    while (running_) {
      bool any = false;
      for (int h = 0; h < 3; h++) {
        if (udp::UdpPoll(sockets_[h], 0) != 1) continue;
        uint8_t d[512];
        NetAddress from{0, 0};
        int error = 0;
        const int n = udp::UdpReceiveFrom(sockets_[h], d, sizeof d, &from.ip, &from.port, &error);
        if (n < 12 || std::memcmp(d, kNatMagic, 6) != 0) continue;
        any = true;
        Serve(h, d, n, from);
      }
      if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void Serve(int host, uint8_t* d, int n, const NetAddress& from) {
    const uint32_t cookie = uint32_t(d[8]) << 24 | uint32_t(d[9]) << 16 | uint32_t(d[10]) << 8 | d[11];
    if (d[7] == 0 && n >= 22) {
      inits++;
      uint8_t ack[21];
      std::memcpy(ack, d, 21);
      ack[7] = 1;
      Send(host, ack, 21, from);
      Side& side = sides_[{cookie, d[13] & 1}];
      side.usesGame = d[14] != 0;
      if (d[12] == 0) side.game = from, side.haveGame = true;
      if (d[12] == 1) side.own = from, side.haveOwn = true;
      Side& a = sides_[{cookie, 0}];
      Side& b = sides_[{cookie, 1}];
      if (a.ready() && b.ready() && !paired_[cookie]) {
        paired_[cookie] = true;
        Connect(cookie, a.own, b.playing());
        Connect(cookie, b.own, a.playing());
      }
    } else if (d[7] == 13 && n >= 21) {
      reports++;
      uint8_t ack[21] = {};
      std::memcpy(ack, d, 12);
      ack[7] = 14;
      Send(0, ack, 21, from);
    }
  }
  void Connect(uint32_t cookie, const NetAddress& to, const NetAddress& peer) {
    uint8_t c[20] = {};
    std::memcpy(c, kNatMagic, 6);
    c[6] = 4;
    c[7] = 5;
    for (int i = 0; i < 4; i++) c[8 + i] = uint8_t(cookie >> (24 - 8 * i));
    for (int i = 0; i < 4; i++) c[12 + i] = uint8_t(peer.ip >> (24 - 8 * i));
    c[16] = uint8_t(peer.port >> 8);
    c[17] = uint8_t(peer.port);
    c[19] = uint8_t(connectError.load());
    Send(0, c, 20, to);
  }

  int sockets_[3] = {-1, -1, -1};
  uint16_t port_ = 0;
  bool open_ = false;
  std::atomic<bool> running_{true};
  std::thread thread_;
  std::map<std::pair<uint32_t, int>, Side> sides_;
  std::map<uint32_t, bool> paired_;
};

}  // namespace nat_test
