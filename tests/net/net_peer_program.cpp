// A small peer for the two-process transport tests.
//   net_peer_program receive <port> <relay port> <count>: binds <port> (0: a free one, told
//     on the "listening on <port>" line), takes guaranteed
//     messages from the relay's address, checks that each arrives once and in order (the
//     normal ones and the urgent ones, every tenth index, each in their own order), and on the
//     sender's "bye" prints "received <n> in order" (or what went wrong) and ends, 0 when all
//     <count> arrived in order.
//   net_peer_program send <relay port> <count>: sends <count> guaranteed messages, every tenth
//     urgent, to the relay, waits until all are acknowledged, prints "all acknowledged", then
//     sends a few "bye" packets and ends with 0.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "app/net_logger.hpp"
#include "net/transport/net_peer_udp.hpp"
#include "platform/os/thread.hpp"

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;

struct Receiver {
  std::mutex mutex;
  int lastNormal = -1, lastUrgent = -1, count = 0;
  std::string fault;
  std::atomic<bool> bye{false};
};

uint32_t IndexOf(const NetMessage& m) {
  const uint8_t* p = m.GetData();
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int OnReceive(NetMessage* m, int event, void* context) {
  auto* r = static_cast<Receiver*>(context);
  if (event != MsgReceived || m->GetDataLength() < 4) return MsgReceived;
  const uint32_t index = IndexOf(*m);
  if (index == 0xFFFFFFFFu) {
    r->bye = true;
    return MsgReceived;
  }
  std::lock_guard<std::mutex> hold(r->mutex);
  const int i = int(index);
  int& last = i % 10 == 0 ? r->lastUrgent : r->lastNormal;
  int expected = last + 1;
  if (i % 10 == 0) expected = last < 0 ? 0 : last + 10;
  else if (expected % 10 == 0) expected++;
  if (i != expected && r->fault.empty()) r->fault = "index " + std::to_string(i) + " where " + std::to_string(expected);
  last = i;
  r->count++;
  return MsgReceived;
}

Ref<NetMessage> Message(NetChannelBasic* channel, uint32_t index, uint16_t flags) {
  Ref<NetMessage> m = GNetMessagePool().newMessage(8, channel);
  uint8_t payload[8] = {uint8_t(index), uint8_t(index >> 8), uint8_t(index >> 16), uint8_t(index >> 24), 0, 0, 0, 0};
  m->setData(payload, 8);
  m->SetFlags(0, flags);
  return m;
}

int Receive(uint16_t port, uint16_t relayPort, int count) {
  Ref<NetPool> pool = new NetPool(new PeerChannelFactoryUDP);
  BitMaskMTS ports;
  ports.Set(port);
  Ref<NetPeerUDP> peer = pool->createPeer(&ports, nullptr);
  if (!peer) {
    std::printf("cannot bind %u\n", port);
    return 2;
  }
  Receiver r;
  Ref<NetChannelBasic> channel = pool->createChannel(NetAddress{kLoopback, relayPort}, peer);
  channel->SetReceiveCallback(&OnReceive, &r);
  std::printf("listening on %u\n", unsigned(peer->GetPort()));
  std::fflush(stdout);
  while (!r.bye) platform::SleepMs(10);
  std::lock_guard<std::mutex> hold(r.mutex);
  if (!r.fault.empty()) std::printf("out of order: %s\n", r.fault.c_str());
  else std::printf("received %d in order\n", r.count);
  std::fflush(stdout);
  return r.fault.empty() && r.count == count ? 0 : 1;
}

int Send(uint16_t relayPort, int count) {
  Ref<NetPool> pool = new NetPool(new PeerChannelFactoryUDP);
  BitMaskMTS ports;
  ports.Set(0);
  Ref<NetPeerUDP> peer = pool->createPeer(&ports, nullptr);
  if (!peer) return 2;
  Ref<NetChannelBasic> channel = pool->createChannel(NetAddress{kLoopback, relayPort}, peer);
  std::vector<Ref<NetMessage>> sent;
  for (int pass = 0; pass < 2; pass++) {
    for (int i = 0; i < count; i++) {
      const bool urgent = i % 10 == 0;
      if (urgent != (pass == 1)) continue;
      Ref<NetMessage> m = Message(channel, uint32_t(i), urgent ? MSG_VIM | MSG_URGENT : MSG_VIM);
      m->ChainAfterLast();
      m->Send(false);
      sent.push_back(m);
    }
  }
  for (size_t k = 0; k < sent.size();) {
    if (sent[k]->GetState() == MsgAcknowledged) k++;
    else platform::SleepMs(5);
  }
  std::printf("all acknowledged\n");
  std::fflush(stdout);
  for (int i = 0; i < 20; i++) {
    Message(channel, 0xFFFFFFFFu, 0)->Send(false);
    platform::SleepMs(20);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  GlobalNetLogger().SetEnabled(false);
  if (argc == 5 && std::strcmp(argv[1], "receive") == 0)
    return Receive(uint16_t(std::atoi(argv[2])), uint16_t(std::atoi(argv[3])), std::atoi(argv[4]));
  if (argc == 4 && std::strcmp(argv[1], "send") == 0) return Send(uint16_t(std::atoi(argv[2])), std::atoi(argv[3]));
  std::fprintf(stderr, "usage: net_peer_program receive <port> <relay port> <count> | send <relay port> <count>\n");
  return 2;
}
