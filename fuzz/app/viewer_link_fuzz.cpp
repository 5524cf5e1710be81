// Feeds arbitrary bytes to the viewer link's receiving side, as the editor at the other end of
// a local socket would send them. Bit 0 of the first byte picks the transport (0: pipe, 1: socket);
// the rest is written to the link and the writing end closed, then the link receives and
// dispatches until it reports anything but success; every message read writes back within its
// size limit and dispatches.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/viewer/plv_viewer_exchange.hpp"
#include "platform/net/socket.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 65536) return 0;
  platform::net::Socket a, b;
  if (!platform::net::SocketPair(a, b)) return 0;
  if (platform::net::WriteAll(b, data + 1, size - 1) != platform::net::IoResult::Done) std::abort();
  b.Reset();
  Ref<PlvViewerReceiver> receiver = new PlvViewerReceiver;
  Ref<IPlvViewerExchange> link = (data[0] & 1) == 0 ? Ref<IPlvViewerExchange>(new PlvViewerPipe(receiver, a, a))
                                                     : Ref<IPlvViewerExchange>(new PlvViewerSocket(receiver, a));
  // Bit 1 of the first byte: through the link's own receive loop (the pipe's burst rule
  // included) instead of message by message.
  if ((data[0] & 2) != 0) {
    while (link->ProcessIncoming() == kPlvDone) {
    }
    return 0;
  }
  for (int i = 0; i < 100000; i++) {
    Ref<SPosMessage> message;
    const int r = link->ReceivePosMessage(message);
    if (r != kPlvDone || message.IsNull()) break;
    // A received message writes back to what its length field and kind say.
    const int64_t bytes = PosMessageWireSize(*message);
    if (bytes < 4 || bytes > kMaxPosPayloadBytes + 8) std::abort();
    std::vector<uint8_t> out(static_cast<size_t>(message->PayloadSize()) + 1);
    message->CopyPayload(out.data());
    if (link->DispatchPosMessage(*message) != kPlvDone) std::abort();
  }
  return 0;
}
