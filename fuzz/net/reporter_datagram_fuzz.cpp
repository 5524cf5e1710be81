// The session reporter's datagram handler: what browsers and the master send to the game
// socket (queries, query challenges, the master's challenge, echoes, errors and client
// messages). The input is a run of records {u8 source, u16 n, n bytes}: source bit 0 sends
// from the master's address, else from a browser; each record is handed over as a datagram
// (FE FD and the reporter's key are not added). Whatever arrives, every value callback is
// asked for an index within the count it was given, and nothing the reporter sends passes
// 1400 bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/matchmaking/mm_foundation.hpp"
#include "net/matchmaking/session_reporter.hpp"
#include "platform/net/udp_socket.hpp"

namespace {

namespace udp = platform::net;

constexpr int kPlayers = 40;

void ServerKey(int key, ReportBuffer* b, void*) { ReportBufferAddInt(b, key); }
void IndexedKey(int key, int index, ReportBuffer* b, void*) {
  if (index < 0 || index >= kPlayers) std::abort();
  ReportBufferAddString(b, "a value of some length");
}
void TeamKey(int, int index, ReportBuffer*, void*) {
  if (index != 0) std::abort();
}
void Keys(int kind, KeyList* list, void*) {
  for (int i = 1; i < (kind == 0 ? 40 : 4); i++) KeyListAdd(list, kind == 0 ? i : 20 + i);
}
int Count(int kind, void*) { return kind == 1 ? kPlayers : 1; }
void Error(int, const char*, void*) {}
void Cookie(uint32_t, void*) {}
void PublicAddress(uint32_t, uint16_t, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int game = -1, sink = -1, browser = -1;
  static uint16_t sinkPort = 0, browserPort = 0;
  if (game < 0) {
    game = udp::UdpOpen(nullptr);
    udp::UdpBind(game, 0x7F000001u, 0, nullptr);
    sink = udp::UdpOpen(nullptr);
    udp::UdpBind(sink, 0x7F000001u, 0, nullptr);
    sinkPort = udp::UdpLocalPort(sink);
    browser = udp::UdpOpen(nullptr);
    udp::UdpBind(browser, 0x7F000001u, 0, nullptr);
    browserPort = udp::UdpLocalPort(browser);
    GMatchmakingSettings.masterHostPattern = "127.0.0.1";
    GMatchmakingSettings.masterPort = sinkPort;
  }
  SessionReporterInit(nullptr, game, 2302, "vexa2dmpc", MatchmakingSecretKey(), true, true, &ServerKey, &IndexedKey,
                      &TeamKey, &Keys, &Count, &Error, nullptr);
  SessionReporterSetNatCookieCallback(nullptr, &Cookie);
  SessionReporterSetPublicAddressCallback(nullptr, &PublicAddress);
  SessionReporterSetAnswersPerSecond(nullptr, 1 << 30);
  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t source = data[at];
    const size_t n = std::min<size_t>(size_t(data[at + 1]) | size_t(data[at + 2]) << 8, size - at - 3);
    const NetAddress from = (source & 1) ? NetAddress{0x7F000001u, sinkPort} : NetAddress{0x7F000001u, browserPort};
    SessionReporterProcessPacket(nullptr, data + at + 3, int(n), from);
    at += 3 + n;
  }
  // What was sent stays within one report buffer.
  uint8_t buffer[65536];
  uint32_t ip = 0;
  uint16_t port = 0;
  for (int s : {sink, browser}) {
    while (udp::UdpPoll(s, 0) > 0) {
      if (udp::UdpReceiveFrom(s, buffer, sizeof buffer, &ip, &port, nullptr) > 1400) std::abort();
    }
  }
  SessionReporterShutdown(nullptr);
  while (udp::UdpPoll(sink, 0) > 0) udp::UdpReceiveFrom(sink, buffer, sizeof buffer, &ip, &port, nullptr);
  return 0;
}
