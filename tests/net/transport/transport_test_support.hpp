#pragma once

// For the transport tests: a stepped clock and a capture of the network-log lines, each
// installed for the lifetime of its object and put back after; a fake peer that records the
// packets a channel sends instead of touching a socket.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "app/net_logger.hpp"
#include "core/io/packet_crc.hpp"
#include "net/transport/net_channel.hpp"
#include "net/transport/net_message.hpp"
#include "net/transport/net_peer.hpp"
#include "net/transport/transport_support.hpp"

namespace transport_test {

// The network log stays off while the transport tests run (it would write net.log into the
// current folder); the lines are seen through LogCapture. Put back at exit.
class QuietNetLog {
public:
  QuietNetLog() : wasEnabled_(GlobalNetLogger().IsEnabled()) { GlobalNetLogger().SetEnabled(false); }
  ~QuietNetLog() { GlobalNetLogger().SetEnabled(wasEnabled_); }

private:
  bool wasEnabled_;
};
inline QuietNetLog gQuietNetLog;

class SteppedClock {
public:
  SteppedClock() : previous_(SetTransportClock(&Now)) { now_ = 1000ull * 1000000; }
  ~SteppedClock() { SetTransportClock(previous_); }
  static uint64_t Now() { return now_; }
  void Advance(uint64_t micros) { now_ += micros; }

private:
  static inline std::atomic<uint64_t> now_{0};  // read by the peers' threads
  TransportClock previous_;
};

class LogCapture {
public:
  LogCapture() : previous_(SetTransportLogSink(&Sink)) {
    std::lock_guard<std::mutex> hold(Mutex());
    Lines().clear();
  }
  ~LogCapture() { SetTransportLogSink(previous_); }
  std::vector<std::string> Snapshot() const {
    std::lock_guard<std::mutex> hold(Mutex());
    return Lines();
  }
  bool Contains(const std::string& text) const {
    for (const std::string& line : Snapshot())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

private:
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static void Sink(const char* line) {
    std::lock_guard<std::mutex> hold(Mutex());
    Lines().emplace_back(line);
  }
  TransportLogSink previous_;
};

// A packet as it left: its bytes.
struct SentPacket {
  std::vector<uint8_t> bytes;
  NetAddress to;
  uint16_t Flags() const { return uint16_t(bytes[2] | bytes[3] << 8); }
  uint32_t Word(int at) const {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
  }
  uint32_t Serial() const { return Word(8); }
  uint32_t AckSerial() const { return Word(12); }
  uint64_t Mask() const { return Word(16) | (Flags() & kWord20Flags ? 0 : uint64_t(Word(20)) << 32); }
};

class FakePeer : public NetPeer {
public:
  bool RegisterChannel(const NetAddress& address, NetChannel* channel) override {
    if (registered) return false;
    registered = channel;
    return true;
  }
  void UnregisterChannel(NetChannel* channel) override {
    if (registered == channel) registered = nullptr;
  }
  NetChannel* FindChannel(const NetAddress&) override { return registered; }
  int GetMaxPayload() const override { return 1348; }
  bool GetLocalAddress(NetAddress& out) const override {
    out = NetAddress{0x7F000001u, 2302};
    return true;
  }
  uint16_t GetPort() const override { return 2302; }
  uint32_t GetId() const override { return 1; }
  int SendPacket(NetMessage& message, const NetAddress& to) override {
    uint8_t* h = message.GetHeader();
    std::memset(h + 4, 0, 4);
    const uint32_t crc = PacketCrc32(0, h, message.GetLength());
    for (int i = 0; i < 4; i++) h[4 + i] = uint8_t(crc >> (8 * i));
    sent.push_back({std::vector<uint8_t>(h, h + message.GetLength()), to});
    return failSends ? 0 : MsgSent;
  }
  NetChannel* registered = nullptr;
  std::vector<SentPacket> sent;
  bool failSends = false;
};

// A packet from the other side, built from the header layout.
inline std::vector<uint8_t> MakePacket(uint32_t serial, uint16_t flags, uint32_t ackSerial = 1, uint64_t mask = 0,
                                       uint32_t word20 = 0, std::vector<uint8_t> payload = {}) {
  std::vector<uint8_t> p(24 + payload.size());
  const auto put = [&p](int at, uint32_t v, int n) {
    for (int i = 0; i < n; i++) p[at + i] = uint8_t(v >> (8 * i));
  };
  put(0, uint32_t(p.size()), 2);
  put(2, flags, 2);
  put(8, serial, 4);
  put(12, ackSerial, 4);
  put(16, uint32_t(mask), 4);
  put(20, (flags & kWord20Flags) ? word20 : uint32_t(mask >> 32), 4);
  if (!payload.empty()) std::memcpy(p.data() + 24, payload.data(), payload.size());
  const uint32_t crc = PacketCrc32(0, p.data(), p.size());
  put(4, crc, 4);
  return p;
}

}  // namespace transport_test
