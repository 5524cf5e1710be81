/*
 * Tests a direct channel that hands messages straight to its linked partner, a peer-to-peer
 * channel on real UDP sockets, and a thread that runs callbacks for registered objects once they
 * are set. The direct channel delivers during Send, so its test compares results at once. The
 * other two call back from threads of their own, so their tests poll with Eventually, and what the
 * callbacks write is locked or atomic. The port tests first look for ports that bind on this
 * machine.
 */
#include "net/transport/direct_channel.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/startup_options.hpp"
#include "platform/net/udp_socket.hpp"
#include "support/eventually.hpp"
#include "support/recording_frame_functions.hpp"
#include "transport_test_support.hpp"

namespace {

using test_support::Eventually;
using transport_test::LogCapture;

struct LocalSeen {
  std::vector<int> events;
  std::vector<NetAddress> sources;
  std::vector<uint32_t> serials;
};

// Serves both as receive callback and as the sender's event callback. The return value names the
// next event wanted: after MsgSent it asks for MsgAcknowledged, and after any other event it asks
// for no more, so a sent message records exactly two.
int SeeLocal(NetMessage* m, int event, void* context) {
  auto* seen = static_cast<LocalSeen*>(context);
  seen->events.push_back(event);
  seen->sources.push_back(m->GetAddress());
  seen->serials.push_back(m->GetSerial());
  return event == MsgSent ? MsgAcknowledged : MsgNoMoreEvents;
}

Ref<NetMessage> LocalMessage(NetChannel* channel, int payload, uint16_t flags, LocalSeen* seen) {
  Ref<NetMessage> m = GNetMessagePool().newMessage(payload, channel);
  m->SetLength(payload);
  m->SetHeaderFlags(flags);  // the acknowledgement flag too, which users cannot set
  if (seen) m->SetCallback(&SeeLocal, MsgSent, seen);
  return m;
}

TEST(DirectChannel, LinkedEndsLoopBackAndAnUnlinkedOneDropsEverything) {
  Ref<DirectChannel> a = new DirectChannel, b = new DirectChannel;
  LocalSeen atB, sender;
  b->SetReceiveCallback(&SeeLocal, &atB);
  LocalMessage(a, 4, 0, &sender)->Send(false);  // not linked yet
  EXPECT_TRUE(atB.events.empty());
  EXPECT_TRUE(sender.events.empty());

  a->Link(b);
  b->Link(a);
  LocalMessage(a, 4, 0, &sender)->Send(false);
  LocalMessage(a, 4, MSG_VIM, &sender)->Send(false);
  LocalMessage(a, 0, MSG_ACK_ONLY, nullptr)->Send(false);  // reaches b, but is not handed on
  LocalMessage(a, kDirectChannelPayload + 1, 0, &sender)->Send(false);  // too long: not sent
  EXPECT_EQ(atB.events, (std::vector<int>{MsgReceived, MsgReceived}));
  // Counting starts at 1 here, so the message sent before linking used up no serial.
  EXPECT_EQ(atB.serials, (std::vector<uint32_t>{1, 2}));
  for (const NetAddress& from : atB.sources) EXPECT_EQ(from, (NetAddress{0x7F000001u, 0}));
  // Two events for each of the two messages that left; the one that is too long reports nothing,
  // not even a failure.
  EXPECT_EQ(sender.events, (std::vector<int>{MsgSent, MsgAcknowledged, MsgSent, MsgAcknowledged}));

  a->Close();  // closes the other end too
  EXPECT_FALSE(b->IsLinked());
  LocalMessage(b, 4, 0, &sender)->Send(false);
  // Still the four events from before, so the message on the closed end vanished without a report.
  EXPECT_EQ(sender.events.size(), 4u);
}

// Ports p, p + 12, ..., p + 168 that bind now (a base far from the game's), held by sockets
// of the test.
struct BusyPorts {
  // Takes all the ports of one base or none. If one of them fails, those already bound are
  // released, which leaves the list empty and lets the outer loop try the next base.
  explicit BusyPorts(int count) {
    for (uint16_t base = 41000; base < 60000 && sockets.empty(); base += 211) {
      for (int i = 0; i < count; i++) {
        int error = 0;
        const int s = platform::net::UdpOpen(&error);
        if (s < 0 || !platform::net::UdpBind(s, 0, uint16_t(base + 12 * i), &error)) {
          if (s >= 0) platform::net::UdpClose(s);
          Release();
          break;
        }
        sockets.push_back(s);
      }
      if (!sockets.empty()) first = base;
    }
  }
  ~BusyPorts() { Release(); }
  void Release() {
    for (int s : sockets) platform::net::UdpClose(s);
    sockets.clear();
  }
  std::vector<int> sockets;
  // Stays 0 if no base was found, so the tests check it before use. Release does not reset it, so
  // the number can still be used once the ports are free.
  uint16_t first = 0;
};

TEST(PeerToPeerChannel, ABusyPortMovesOnByTwelveAndFifteenBusyPortsFail) {
  {
    BusyPorts busy(1);
    ASSERT_NE(busy.first, 0);
    Ref<PcPeerToPeerChannel> channel = new PcPeerToPeerChannel;
    ASSERT_TRUE(channel->Init(busy.first));
    EXPECT_EQ(channel->GetPort(), busy.first + 12);
  }
  BusyPorts busy(15);
  ASSERT_NE(busy.first, 0);
  test_support::RecordingFrameFunctions report;
  const int32_t savedPort = GStartupOptions.Port;
  // The search starts three above the configured port, so this makes it begin at the first busy
  // one. The 15 held ports, 12 apart, then cover each one it tries.
  GStartupOptions.Port = busy.first - 3;
  const Ref<PcPeerToPeerChannel> channel = CreatePeerToPeerChannel();
  GStartupOptions.Port = savedPort;
  EXPECT_FALSE(channel);
  EXPECT_EQ(report.Reports(), std::vector<std::string>{"Peer to peer channel init failed"});
}

// Shared between the channel's thread, which writes, and the test, which polls: the mutex guards
// the texts, and the idle count is atomic.
struct Datagrams {
  std::mutex mutex;
  std::vector<std::string> texts;
  std::atomic<int> idles{0};
};

void TakeDatagram(const uint8_t* bytes, int size, const NetAddress&, void* context) {
  auto* d = static_cast<Datagrams*>(context);
  std::lock_guard<std::mutex> hold(d->mutex);
  // The bytes carry no terminating zero, so the length is given.
  d->texts.emplace_back(reinterpret_cast<const char*>(bytes), size_t(size));
}
void CountIdle(void* context) { static_cast<Datagrams*>(context)->idles++; }

TEST(PeerToPeerChannel, DatagramsReachTheReceiveCallbackAndIdleRunsOnEveryPass) {
  BusyPorts base(1);  // a port range known to bind
  ASSERT_NE(base.first, 0);
  base.Release();
  // Made before the channels, so it outlives their threads, which call into it until they stop.
  Datagrams got;
  Ref<PcPeerToPeerChannel> a = new PcPeerToPeerChannel, b = new PcPeerToPeerChannel;
  ASSERT_TRUE(a->Init(base.first));
  ASSERT_TRUE(b->Init(uint16_t(base.first + 1)));
  b->SetReceiveCallback(&TakeDatagram, &got);
  // No context is given here, yet CountIdle casts its argument to Datagrams. It relies on getting
  // the one set with the receive callback.
  b->SetIdleCallback(&CountIdle);
  const uint8_t hello[] = {'v', 'o', 'n'};
  // Init may have moved on from the port asked for, so the target is the port b reports.
  ASSERT_EQ(a->SendTo(NetAddress{0x7F000001u, b->GetPort()}, hello, 3), 3);
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard<std::mutex> hold(got.mutex);
    return got.texts == std::vector<std::string>{"von"};
  }));
  ASSERT_TRUE(Eventually([&] { return got.idles.load() > 1; }));
}

struct Served {
  std::array<std::atomic<int>, 64> counts{};
};
// CountServed finds an object's index through these globals and ignores its context. They must be
// set before the thread can call it and stay set until it has stopped.
Served* gServed = nullptr;
std::vector<platform::Event*>* gEvents = nullptr;

void CountServed(platform::Waitable* object, void*) {
  for (size_t i = 0; i < gEvents->size(); i++)
    if ((*gEvents)[i] == object) gServed->counts[i]++;
}

// 64 registered objects and the wake-up semaphore make 65: the 64th registered is not waited
// on (the line says so once) until another leaves the set.
TEST(EventToCallback, TheSixtyFourthObjectWaitsUntilASlotFrees) {
  LogCapture log;
  Served served;
  std::vector<std::unique_ptr<platform::Event>> owned;
  std::vector<platform::Event*> events;
  for (int i = 0; i < 64; i++) {
    owned.push_back(std::make_unique<platform::Event>(false, false));
    events.push_back(owned.back().get());
  }
  gServed = &served;
  gEvents = &events;
  {
    Ref<EventToCallback> thread = new EventToCallback;
    ASSERT_TRUE(thread->IsRunning());
    for (platform::Event* e : events) thread->Register(e, &CountServed, nullptr, true);
    // Set before the others, so it is already pending while they are served. A count of 0
    // afterwards then means that it is not waited on, not that it came too late.
    events[63]->Set();
    for (int i = 0; i < 63; i++) events[i]->Set();
    ASSERT_TRUE(Eventually([&] {
      for (int i = 0; i < 63; i++)
        if (served.counts[size_t(i)] != 1) return false;
      return true;
    }));
    EXPECT_EQ(served.counts[63], 0);
    // The signal is not lost: the event is still set, so it is served once a slot frees, without a
    // second Set.
    EXPECT_TRUE(events[63]->IsSet());
    // A disabled object is not served; freeing a slot brings the last one in.
    thread->SetEnabled(events[1], false);
    thread->Unregister(events[0]);
    ASSERT_TRUE(Eventually([&] { return served.counts[63].load() == 1; }));
    events[1]->Set();
    thread->Unregister(events[2]);  // a round of the thread after the set
    // The 1 is from the first round. Without the Unregister before it, this check could pass
    // merely because the thread had not looked yet.
    EXPECT_EQ(served.counts[1], 1);
  }
  int lines = 0;
  // Each exact match adds one, so a line repeated on every round of the thread would fail the
  // check below.
  for (const std::string& line : log.Snapshot()) lines += line == "EventToCallback: Too many VoN players involved!";
  EXPECT_EQ(lines, 1);
  gServed = nullptr;
  gEvents = nullptr;
}

}  // namespace
