// The availability check's answer: the input is sent, as one datagram, to the check's socket
// from the service's address, after a first datagram of the same bytes from a stranger. The
// state the poll reaches is one of 0 to 3, and only a datagram from the service of at least 7
// bytes starting FE FD 09 ends the wait.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/matchmaking/mm_foundation.hpp"
#include "platform/net/udp_socket.hpp"

namespace udp = platform::net;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int service = -1, stranger = -1;
  if (service < 0) {
    int error = 0;
    service = udp::UdpOpen(&error);
    stranger = udp::UdpOpen(&error);
    if (service < 0 || stranger < 0 || !udp::UdpBind(service, 0x7F000001u, 0, &error) ||
        !udp::UdpBind(stranger, 0x7F000001u, 0, &error))
      std::abort();
    GMatchmakingSettings.availabilityHost = "127.0.0.1";
    GMatchmakingSettings.availabilityPort = udp::UdpLocalPort(service);
  }
  if (size > 64) size = 64;
  AvailabilityCheckStart("vexa2dmpc");
  uint8_t request[128];
  uint32_t ip = 0;
  uint16_t port = 0;
  int error = 0;
  if (udp::UdpPoll(service, 1000) != 1) std::abort();
  udp::UdpReceiveFrom(service, request, sizeof request, &ip, &port, &error);
  udp::UdpSendTo(stranger, data, size, ip, port, &error);
  udp::UdpSendTo(service, data, size, ip, port, &error);
  // On the loopback both datagrams wait in the socket once the sends return; a poll reads
  // every datagram waiting.
  int state = 0;
  for (int i = 0; i < 3 && state == 0; i++) state = AvailabilityCheckPoll();
  const bool answer = size >= 7 && data[0] == 0xFE && data[1] == 0xFD && data[2] == 0x09;
  if (state < 0 || state > 3) std::abort();
  if (answer && state != ((data[6] & 1) ? 2 : (data[6] & 2) ? 3 : 1)) std::abort();
  if (!answer && state != 0) std::abort();  // the wait is 2 s
  AvailabilityState = 0;
  return 0;
}
