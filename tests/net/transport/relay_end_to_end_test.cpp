// Two peers on the loopback address talking through the impairment relay: 2 % lost, every
// 50th datagram twice, one pair swapped, 30 ms each way.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "net/transport/net_peer_udp.hpp"
#include "support/udp_relay.hpp"
#include "transport_test_support.hpp"

namespace {

constexpr uint32_t kRelayLoopback = 0x7F000001u;
constexpr int kMessages = 2000;
constexpr int kExpiring = 20;

struct Inbox {
  std::mutex mutex;
  std::vector<uint32_t> order;  // index | 0x80000000 for urgent ones
};

int Collect(NetMessage* m, int event, void* context) {
  if (event != MsgReceived || m->GetDataLength() < 5) return MsgReceived;
  auto* inbox = static_cast<Inbox*>(context);
  const uint8_t* p = m->GetData();
  const uint32_t index = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  std::lock_guard<std::mutex> hold(inbox->mutex);
  inbox->order.push_back(index | (p[4] ? 0x80000000u : 0));
  return MsgReceived;
}

std::atomic<int> gDroppedEvents{0};
int CountDropped(NetMessage*, int event, void*) {
  if (event == MsgDropped) gDroppedEvents++;
  return MsgDropped;
}

// A bound for a hang, not a timing: a loaded machine may take long.
template <class F>
bool WaitFor(F f) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!f()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(RelayEndToEnd, GuaranteedMessagesArriveOnceInOrderUrgentFirst) {
  Inbox inbox;  // outlives the pool, whose threads deliver into it
  Ref<NetPool> pool = new NetPool(new PeerChannelFactoryUDP);
  BitMaskMTS ports;
  ports.Set(0);
  Ref<NetPeerUDP> client = pool->createPeer(&ports, nullptr);
  Ref<NetPeerUDP> server = pool->createPeer(&ports, nullptr);
  ASSERT_TRUE(client && server);
  test_support::UdpImpairment impairment;
  impairment.dropShare = 0.02;
  impairment.duplicateEvery = 50;
  impairment.reorderEvery = 1500;
  impairment.delayMs = 30;
  impairment.seed = 7;
  test_support::UdpRelay relay(server->GetPort(), impairment);
  ASSERT_TRUE(relay.IsOpen());
  const NetAddress via{kRelayLoopback, relay.Port()};
  Ref<NetChannelBasic> out = pool->createChannel(via, client);
  Ref<NetChannelBasic> in = pool->createChannel(via, server);
  ASSERT_TRUE(out && in);
  in->SetReceiveCallback(&Collect, &inbox);
  gDroppedEvents = 0;

  // The normal ones are queued first; the urgent ones (every tenth index) after them overtake.
  int urgentCount = 0;
  for (int pass = 0; pass < 2; pass++) {
    for (int i = 0; i < kMessages; i++) {
      const bool urgent = i % 10 == 0;
      if (urgent != (pass == 1)) continue;
      urgentCount += urgent;
      Ref<NetMessage> m = GNetMessagePool().newMessage(5, out);
      const uint8_t payload[5] = {uint8_t(i), uint8_t(i >> 8), 0, 0, uint8_t(urgent)};
      m->setData(payload, 5);
      m->SetFlags(0, urgent ? MSG_VIM | MSG_URGENT : MSG_VIM);
      m->ChainAfterLast();
      m->Send(false);
      // Behind half the normal ones, which go first: they wait far longer than their expiry.
      if (!urgent && i > kMessages / 2 && i % (kMessages / 2 / kExpiring) == 1) {
        Ref<NetMessage> e = GNetMessagePool().newMessage(5, out);
        const uint8_t late[5] = {0xFF, 0xFF, 0, 0, 0};
        e->setData(late, 5);
        e->SetExpiry(2000);  // microseconds
        e->SetCallback(&CountDropped, MsgSent, nullptr);
        e->Send(false);
      }
    }
  }
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> hold(inbox.mutex);
    return inbox.order.size() >= size_t(kMessages);
  }));
  ASSERT_TRUE(WaitFor([&] { return gDroppedEvents.load() == kExpiring; }));
  std::vector<uint32_t> order;
  {
    std::lock_guard<std::mutex> hold(inbox.mutex);
    order = inbox.order;
  }
  EXPECT_EQ(order.size(), size_t(kMessages));  // each once, no expired one
  int lastNormal = -1, lastUrgent = -1, normalsSeen = 0;
  double urgentPositions = 0, normalPositions = 0;
  for (size_t k = 0; k < order.size(); k++) {
    const int index = int(order[k] & 0x7FFFFFFF);
    if (order[k] & 0x80000000u) {
      EXPECT_EQ(index, lastUrgent + (lastUrgent < 0 ? 1 : 10)) << k;
      lastUrgent = index;
      urgentPositions += double(k);
    } else {
      const int next = (lastNormal + 1) % 10 == 0 ? lastNormal + 2 : lastNormal + 1;  // skips the urgent ones
      EXPECT_EQ(index, next) << k;
      lastNormal = index;
      normalsSeen++;
      normalPositions += double(k);
    }
  }
  EXPECT_EQ(lastUrgent, kMessages - 10);
  EXPECT_EQ(lastNormal, kMessages - 1);
  EXPECT_EQ(normalsSeen, kMessages - urgentCount);
  // The urgent queue goes first: on the mean, urgent ones arrive well ahead of the others.
  EXPECT_LT(urgentPositions / urgentCount, 0.5 * normalPositions / normalsSeen);
  EXPECT_GT(relay.Dropped(), 0u);
  EXPECT_GT(relay.Duplicated(), 0u);
  EXPECT_GE(relay.Reordered(), 1u);
  pool = nullptr;
}

}  // namespace
