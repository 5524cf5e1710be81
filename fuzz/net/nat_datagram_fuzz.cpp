// The NAT negotiation's datagram handler: datagrams from the negotiation hosts, from strangers
// and from the peer, to two negotiations of one cookie (the two sides in one process) and one
// of another, between steps on a stepped clock. The input is a run of records {u8 sender,
// u8 n, n bytes}: the sender's low two bits pick negotiation host 1, 2 or 3 or a stranger,
// bit 2 makes it the address the last CONNECT named; 0xFF as sender steps the clock by n x
// 100 ms and thinks. Whatever arrives, the negotiations end only through their callbacks'
// results 0 to 4 and never more than once.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/matchmaking/mm_foundation.hpp"
#include "net/matchmaking/nat_negotiation.hpp"
#include "net/transport/transport_support.hpp"

namespace {

uint64_t gNow = 0;
uint64_t Clock() { return gNow; }
int gDone[3];

void Completed(int result, int, const NetAddress&, void* userData) {
  const int which = int(reinterpret_cast<intptr_t>(userData));
  if (result < 0 || result > 4 || gDone[which]) std::abort();
  gDone[which] = 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gNow = 1000ull * 1000000;
  const TransportClock previous = SetTransportClock(&Clock);
  // Hosts that resolve without a lookup; nothing listens there.
  GMatchmakingSettings.negotiationHosts[0] = "127.0.0.2";
  GMatchmakingSettings.negotiationHosts[1] = "127.0.0.3";
  GMatchmakingSettings.negotiationHosts[2] = "127.0.0.4";
  GMatchmakingSettings.negotiationPort = 27901;
  AvailabilityState = 1;
  gDone[0] = gDone[1] = gDone[2] = 0;
  NNBeginNegotiationWithSocket(-1, 1234, 0, nullptr, &Completed, reinterpret_cast<void*>(intptr_t(0)));
  NNBeginNegotiationWithSocket(-1, 1234, 1, nullptr, &Completed, reinterpret_cast<void*>(intptr_t(1)));
  NNBeginNegotiationWithSocket(-1, 77, 0, nullptr, &Completed, reinterpret_cast<void*>(intptr_t(2)));
  const NetAddress hosts[4] = {{0x7F000002u, 27901}, {0x7F000003u, 27901}, {0x7F000004u, 27901}, {0x0A000001u, 4000}};
  NetAddress named{0, 0};
  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t sender = data[at];
    const size_t n = std::min<size_t>(data[at + 1], size - at - 2);
    const uint8_t* bytes = data + at + 2;
    at += 2 + n;
    if (sender == 0xFF) {
      gNow += uint64_t(n) * 100000;
      NNThink();
      continue;
    }
    const NetAddress from = (sender & 4) ? named : hosts[sender & 3];
    // A CONNECT names the peer: later datagrams may come from there.
    if (n >= 20 && bytes[7] == 5) named = NetAddress{uint32_t(bytes[12]) << 24 | uint32_t(bytes[13]) << 16 |
                                                         uint32_t(bytes[14]) << 8 | bytes[15],
                                                     uint16_t(bytes[16] << 8 | bytes[17])};
    NatNegotiationProcessPacket(bytes, int(n), from);
  }
  NNThink();
  NatNegotiationFreeAll();
  AvailabilityState = 0;
  SetTransportClock(previous);
  return 0;
}
