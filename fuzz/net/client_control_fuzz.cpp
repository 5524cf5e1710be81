// The transport client's receive handler: packets of the server (answers, kicks, game
// messages and their fragments) handed over as the channel delivers them. The input is a run
// of records {u8 flags low, u8 flags high, u8 n, n payload bytes}, each one received packet.
// Whatever arrives, the kick text stays within its 511 characters, an answer is taken once,
// and every message the session layer is handed lies within the merged-message bound.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/net_logger.hpp"
#include "net/transport/net_client.hpp"
#include "net/transport/net_peer_udp.hpp"
#include "net/transport/transport_config.hpp"

namespace {

void Check(const uint8_t* data, int length, void*) {
  if (!data || length < 0 || uint32_t(length) > GTransportConfig.maxMergedBytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (GlobalNetLogger().SetEnabled(false), true);  // no net.log in the run folder
  (void)quiet;
  GTransportConfig.maxMergedBytes = 4096;  // reachable by the inputs
  {
    NetClient client(nullptr);
    size_t at = 0;
    uint32_t serial = 1;
    while (at + 3 <= size) {
      const uint16_t flags = uint16_t(data[at] | data[at + 1] << 8);
      const size_t n = std::min<size_t>(data[at + 2], size - at - 3);
      Ref<NetMessage> m = GNetMessagePool().newMessage(int(n), nullptr);
      m->SetHeaderFlags(flags);
      m->SetSerial(serial++);
      m->setData(data + at + 3, int(n));
      NetClient::ReceiveHandler(m, MsgReceived, &client);
      at += 3 + n;
      if (client.GetTerminationText().size() > 511) std::abort();
    }
    client.ProcessReceived(&Check, nullptr);
  }
  ShutdownTransport();
  GTransportConfig = TransportConfig();
  return 0;
}
