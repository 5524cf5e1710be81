// Datagrams as a peer's socket hands them over: the check (size, header length, packet CRC)
// and the route to a channel, the control channel or the raw-packet hook. The input is a run
// of records {u8 mode, u16 size, size bytes}: mode bit 0 picks the sender (the address with a
// channel, or a stranger), bit 1 writes the correct CRC into the record before it is handed
// over, so that records get past the check and reach the channels. Whatever arrives, nothing
// longer than 2047 bytes, shorter than 24 or of a wrong length or CRC reaches a channel.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/net_logger.hpp"
#include "core/io/packet_crc.hpp"
#include "net/transport/net_peer_udp.hpp"

namespace {

int gDelivered = 0;

int Check(NetMessage* m, int event, void*) {
  if (event == MsgReceived) {
    const int size = int(m->GetSize());
    if (size < 24 || size > 2047 || m->GetLength() != size) std::abort();
    gDelivered++;
  }
  return MsgReceived;
}

bool Hook(const uint8_t*, int size, const NetAddress&) {
  if (size > 2047) std::abort();
  return (size & 1) != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (GlobalNetLogger().SetEnabled(false), true);  // no net.log in the run folder
  (void)quiet;
  const NetAddress known{0x7F000001u, 3000}, stranger{0x0A000001u, 4000};
  Ref<NetPeerUDP> peer = new NetPeerUDP(nullptr, -1, 2302, 0, &Hook);
  peer->GetControlChannel()->SetReceiveCallback(&Check, nullptr);
  Ref<NetChannelBasic> channel = new NetChannelBasic(false);
  channel->Open(peer, known);
  channel->SetReceiveCallback(&Check, nullptr);
  size_t at = 0;
  std::vector<uint8_t> record;
  while (at + 3 <= size) {
    const uint8_t mode = data[at];
    size_t n = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
    at += 3;
    if (n > size - at) n = size - at;
    record.assign(data + at, data + at + n);
    at += n;
    if ((mode & 2) && n >= 8 && n <= 2047) {
      std::memset(record.data() + 4, 0, 4);
      const uint32_t crc = PacketCrc32(0, record.data(), n);
      for (int i = 0; i < 4; i++) record[4 + i] = uint8_t(crc >> (8 * i));
    }
    peer->HandleDatagram(record.data(), int(record.size()), (mode & 1) ? stranger : known);
  }
  channel->Close();
  peer->Close();
  return 0;
}
