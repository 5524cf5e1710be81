// A normal channel's Receive (headers, acknowledgement masks, extended acknowledgements,
// ordering, pings) between its own sends and periodic work, on a stepped clock over a peer
// that only records. The input is a run of records {u8 op, u8 n, n bytes}: op 0 hands the n
// bytes over as a packet (its length field set to n), op 1 queues a message with the flags of
// the first two bytes, op 2 sends what the channel offers, op 3 moves the clock by n x 10 ms
// and runs the periodic work. Whatever arrives, a guaranteed serial is delivered at most once
// and the held table stays within its bound (out-of-band packets skip the serials).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "app/net_logger.hpp"
#include "net/transport/net_channel.hpp"
#include "net/transport/net_peer.hpp"
#include "net/transport/transport_config.hpp"

namespace {

uint64_t gNow = 0;
uint64_t Clock() { return gNow; }

class RecordingPeer : public NetPeer {
public:
  bool RegisterChannel(const NetAddress&, NetChannel*) override { return true; }
  void UnregisterChannel(NetChannel*) override {}
  NetChannel* FindChannel(const NetAddress&) override { return nullptr; }
  int GetMaxPayload() const override { return 1348; }
  bool GetLocalAddress(NetAddress& out) const override {
    out = NetAddress{0x7F000001u, 2302};
    return true;
  }
  uint16_t GetPort() const override { return 2302; }
  uint32_t GetId() const override { return 1; }
  int SendPacket(NetMessage& m, const NetAddress&) override {
    if (m.GetLength() < 24) std::abort();
    return MsgSent;
  }
};

std::set<uint32_t>* gDelivered = nullptr;

int OnReceive(NetMessage* m, int event, void*) {
  // Out-of-band packets bypass the serials: only the others count.
  const uint16_t flags = m->GetFlags();
  if (event == MsgReceived && (flags & MSG_VIM) && !(flags & MSG_OUT_OF_BAND) &&
      !gDelivered->insert(m->GetSerial()).second)
    std::abort();
  return MsgReceived;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (GlobalNetLogger().SetEnabled(false), true);  // no net.log in the run folder
  (void)quiet;
  gNow = 1000ull * 1000000;
  const TransportClock previous = SetTransportClock(&Clock);
  std::set<uint32_t> delivered;
  gDelivered = &delivered;
  Ref<RecordingPeer> peer = new RecordingPeer;
  Ref<NetChannelBasic> channel = new NetChannelBasic(false);
  const NetAddress remote{0x0A000002u, 2302};
  channel->Open(peer, remote);
  channel->SetReceiveCallback(&OnReceive, nullptr);
  std::vector<uint8_t> packet;
  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t op = data[at] & 3;
    size_t n = data[at + 1];
    at += 2;
    if (n > size - at) n = size - at;
    const uint8_t* bytes = data + at;
    at += n;
    if (op == 0) {
      packet.assign(bytes, bytes + n);
      if (packet.size() < 24) packet.resize(24, 0);
      packet[0] = uint8_t(packet.size());
      packet[1] = uint8_t(packet.size() >> 8);
      channel->Receive(packet.data(), int(packet.size()), remote);
    } else if (op == 1) {
      Ref<NetMessage> m = GNetMessagePool().newMessage(int(n), channel);
      m->SetLength(int(n));
      if (n >= 2) m->SetFlags(0, uint16_t(bytes[0] | bytes[1] << 8));
      if (m->GetFlags() & MSG_VIM) m->ChainAfterLast();
      m->Send(false);
    } else if (op == 2) {
      uint64_t burst = 0;
      NetQueueStats stats;
      for (int i = 0; i < 64 && SendNextPacket(*channel, (n & 1) ? &stats : nullptr, burst); i++) {
      }
    } else {
      gNow += uint64_t(n) * 10000;
      channel->Maintain();
      channel->Heartbeat(0);
    }
    if (channel->GetHeldCount() > GTransportConfig.maxHeldMessages) std::abort();
  }
  channel->Close();
  SetTransportClock(previous);
  return 0;
}
