/*
 * Checks how a UDP peer validates datagrams, routes them to channels, sends, and picks its port.
 * PeerRoute feeds bytes straight into a peer that has no socket, so its results are there as soon
 * as the call returns. PeerPair uses two real peers from one pool, where callbacks run on the
 * peers' threads and tests must wait for atomics to change. The last tests cover the port sets and
 * the process-wide peers, whose startup port is global state that has to be restored.
 */
#include "net/transport/net_peer_udp.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "app/startup_options.hpp"
#include "platform/net/udp_socket.hpp"
#include "support/eventually.hpp"
#include "transport_test_support.hpp"

namespace {

using transport_test::LogCapture;
using transport_test::MakePacket;

constexpr uint32_t kLoopback = 0x7F000001u;

// Atomic because with real peers the callback writes these on another thread while the test polls
// them.
struct Seen {
  std::atomic<int> count{0};
  std::atomic<int> lastLength{0};
};

int CountReceived(NetMessage* m, int event, void* context) {
  auto* seen = static_cast<Seen*>(context);
  if (event == MsgReceived) {
    // The length is stored before the count goes up, so a test that has seen the new count also
    // sees the length that belongs to it.
    seen->lastLength = m->GetDataLength();
    seen->count++;
  }
  return MsgReceived;
}

// Global because the hook has no context argument; PeerRoute sets it back to zero before each
// test.
std::atomic<int> gHookCalls{0};
bool CountingHook(const uint8_t*, int, const NetAddress&) {
  gHookCalls++;
  return true;
}

// A peer without socket or thread: the datagram check and route alone.
class PeerRoute : public ::testing::Test {
protected:
  void SetUp() override {
    gHookCalls = 0;
    // No pool and socket -1: datagrams enter only through Deliver. The control channel and the
    // channel for the known address get separate counters, which shows where each packet went.
    peer = new NetPeerUDP(nullptr, -1, 2302, 0, &CountingHook);
    peer->GetControlChannel()->SetReceiveCallback(&CountReceived, &control);
    channel = new NetChannelBasic(false);
    ASSERT_EQ(channel->Open(peer, known), 1);
    channel->SetReceiveCallback(&CountReceived, &normal);
  }
  void TearDown() override {
    channel->Close();
    peer->Close();
  }
  void Deliver(const std::vector<uint8_t>& bytes, const NetAddress& from) {
    peer->HandleDatagram(bytes.data(), int(bytes.size()), from);
  }
  NetAddress known{kLoopback, 3000};
  NetAddress stranger{kLoopback, 3001};
  Ref<NetPeerUDP> peer;
  Ref<NetChannelBasic> channel;
  Seen control, normal;
};

TEST_F(PeerRoute, MalformedDatagramsNeverReachAChannel) {
  LogCapture log;
  std::vector<uint8_t> good = MakePacket(1, 0, 1, 0, 0, {1, 2, 3});
  // 23 bytes, one short of the 24-byte header.
  std::vector<uint8_t> shortOne(good.begin(), good.begin() + 23);
  std::vector<uint8_t> wrongLength = good;
  // The packet has 24 + 3 = 27 bytes, but its length byte now says 28.
  wrongLength[0] = uint8_t(good.size() + 1);
  std::vector<uint8_t> badCrc = good;
  // Flips one bit in the second payload byte; the length stays right, so only the checksum can
  // tell.
  badCrc[25] ^= 0x40;
  // Consistent in itself, but at 2048 bytes it is one longer than the most a peer reads.
  std::vector<uint8_t> huge = MakePacket(1, 0, 1, 0, 0, std::vector<uint8_t>(2048 - 24, 7));
  ASSERT_EQ(huge.size(), 2048u);

  Deliver(shortOne, known);
  Deliver(wrongLength, known);
  EXPECT_EQ(gHookCalls, 2);
  const size_t linesBefore = log.Snapshot().size();
  Deliver(badCrc, known);
  EXPECT_EQ(log.Snapshot().size(), linesBefore);  // silent
  Deliver(huge, known);
  // Still 2: the short packet and the one with the wrong length were offered to the hook, the bad
  // checksum and the overlong one were not.
  EXPECT_EQ(gHookCalls, 2);
  EXPECT_EQ(normal.count + control.count, 0);
  // Only the overlong datagram counts as rejected. The hook took the first two, and a bad checksum
  // is dropped without counting.
  EXPECT_EQ(peer->GetRejectedCount(), 1u);

  Deliver(good, known);
  EXPECT_EQ(normal.count, 1);
  EXPECT_EQ(normal.lastLength, 3);
}

// A flood of datagrams that are not transport packets writes ten lines a second, then one
// line that counts what it held back.
TEST_F(PeerRoute, BadDatagramLinesAreRateLimited) {
  transport_test::SteppedClock clock;
  LogCapture log;
  const std::vector<uint8_t> junk(2048, 0xEE);  // longer than a peer reads: the hook never sees it
  const auto errorLines = [&log] {
    int n = 0;
    // Matches the opening bracket after err-l, so the summary line "err-l: 16 more" is not counted
    // as an error line.
    for (const std::string& line : log.Snapshot()) n += line.find("):err-l(") != std::string::npos;
    return n;
  };
  for (int i = 0; i < 25; i++) Deliver(junk, stranger);
  EXPECT_EQ(errorLines(), 10);
  EXPECT_EQ(peer->GetRejectedCount(), 25u);
  // One microsecond short of a full second. The next datagram is held back as well, which makes 15
  // + 1 = 16 unlogged.
  clock.Advance(999999);
  Deliver(junk, stranger);
  EXPECT_EQ(errorLines(), 10);
  clock.Advance(1);
  Deliver(junk, stranger);
  EXPECT_EQ(errorLines(), 11);
  EXPECT_TRUE(log.Contains("err-l: 16 more not logged"));
}

TEST_F(PeerRoute, StrangersAndPeerControlGoToTheControlChannel) {
  Deliver(MakePacket(1, 0), stranger);
  EXPECT_EQ(control.count, 1);
  // The flag wins over the address: this sender has a channel, yet the packet goes to the control
  // channel.
  Deliver(MakePacket(1, MSG_PEER_CONTROL), known);
  EXPECT_EQ(control.count, 2);
  EXPECT_EQ(normal.count, 0);
  Deliver(MakePacket(1, 0), known);
  EXPECT_EQ(normal.count, 1);
}

// Two peers on the loopback address.
class PeerPair : public ::testing::Test {
protected:
  void SetUp() override {
    pool = new NetPool(new PeerChannelFactoryUDP);
    BitMaskMTS ports;
    ports.Set(0);  // a free port each: test programs run side by side
    a = pool->createPeer(&ports, nullptr);
    b = pool->createPeer(&ports, nullptr);
    ASSERT_TRUE(a && b);
    ASSERT_NE(a->GetPort(), b->GetPort());
  }
  void TearDown() override { pool = nullptr; }
  Ref<NetPool> pool;
  Ref<NetPeerUDP> a, b;
};

TEST_F(PeerPair, GuaranteedMessageCrossesAndOversizedDatagramIsDropped) {
  Seen seen;
  // Each side needs a channel to the other's address; without toA, b would treat the message as
  // coming from a stranger.
  Ref<NetChannelBasic> toB = pool->createChannel(NetAddress{kLoopback, b->GetPort()}, a);
  Ref<NetChannelBasic> toA = pool->createChannel(NetAddress{kLoopback, a->GetPort()}, b);
  ASSERT_TRUE(toB && toA);
  toA->SetReceiveCallback(&CountReceived, &seen);

  // Straight to b's socket: a datagram longer than a peer reads, whose first 2047 bytes would
  // pass every check of a packet.
  std::vector<uint8_t> head = MakePacket(1, 0, 1, 0, 0, std::vector<uint8_t>(2047 - 24, 1));
  // A reader that cut this datagram at 2047 bytes would be left with the valid packet in head, so
  // the peer has to notice the excess length itself.
  std::vector<uint8_t> oversized = head;
  oversized.resize(2100, 9);
  int error = 0;
  const int s = platform::net::UdpOpen(&error);
  ASSERT_GE(s, 0);
  ASSERT_EQ(platform::net::UdpSendTo(s, oversized.data(), oversized.size(), kLoopback, b->GetPort(), &error), 2100);

  Ref<NetMessage> m = GNetMessagePool().newMessage(5, toB);
  m->setData("hello", 5);
  m->SetFlags(0, MSG_VIM);
  m->Send(false);
  ASSERT_TRUE(test_support::Eventually([&] { return seen.count.load() == 1; }));
  EXPECT_EQ(seen.lastLength, 5);
  // Waits until the oversized datagram has been dealt with; only then does the unchanged count
  // below prove that it was not delivered.
  ASSERT_TRUE(test_support::Eventually([&] { return b->GetRejectedCount() == 1; }));
  EXPECT_EQ(seen.count, 1);
  ASSERT_TRUE(test_support::Eventually([&] { return m->GetState() == MsgAcknowledged; }));
  platform::net::UdpClose(s);
}

struct Closing {
  NetPool* pool = nullptr;
  NetChannelBasic* channel = nullptr;
  std::atomic<bool> done{false};
};

// Destroys the channel from inside its own sent callback, once only. done is set after the
// destruction, so a test that sees it can rely on the channel being gone from the peer.
int DestroyOnSent(NetMessage*, int event, void* context) {
  auto* closing = static_cast<Closing*>(context);
  if (event == MsgSent && !closing->done) {
    closing->pool->DestroyChannel(closing->channel);
    closing->done = true;
  }
  return MsgSent;
}

// The sent callback runs on the send thread; closing its own channel there leaves the peer's
// sending sound, and the peer's other channels keep working.
TEST_F(PeerPair, SentCallbackMayDestroyItsChannel) {
  Seen seen;
  Ref<NetChannelBasic> toB = pool->createChannel(NetAddress{kLoopback, b->GetPort()}, a);
  // Flipping the lowest bit gives a port different from b's (5000 becomes 5001), hence a second
  // channel on the same peer. Its message is not guaranteed and needs no answer.
  Ref<NetChannelBasic> other = pool->createChannel(NetAddress{kLoopback, uint16_t(b->GetPort() ^ 1)}, a);
  Ref<NetChannelBasic> toA = pool->createChannel(NetAddress{kLoopback, a->GetPort()}, b);
  ASSERT_TRUE(toB && other && toA);
  toA->SetReceiveCallback(&CountReceived, &seen);
  Closing closing;
  closing.pool = pool;
  closing.channel = other;
  Ref<NetMessage> m = GNetMessagePool().newMessage(3, other);
  m->setData("bye", 3);
  m->SetCallback(&DestroyOnSent, MsgSent, &closing);
  m->Send(false);
  ASSERT_TRUE(test_support::Eventually([&] { return closing.done.load(); }));
  // The Ref keeps the destroyed channel's object alive, so its address can still be asked for.
  EXPECT_EQ(a->FindChannel(other->GetRemoteAddress()), nullptr);
  Ref<NetMessage> after = GNetMessagePool().newMessage(5, toB);
  after->setData("still", 5);
  after->SetFlags(0, MSG_VIM);
  after->Send(false);
  ASSERT_TRUE(test_support::Eventually([&] { return seen.count.load() == 1; }));
}

// The flags pass control back and forth: inCallback lets the test thread start, diagnosticsDone
// lets the callback go on, and finished tells the test that the callback no longer needs this
// object.
struct HeldSend {
  std::atomic<bool> inCallback{false}, diagnosticsDone{false}, sawDiagnostics{false}, finished{false};
};

// Waits, on the send thread and so under the peer's lock, for the test thread's diagnostics.
int WaitForDiagnostics(NetMessage*, int event, void* context) {
  auto* held = static_cast<HeldSend*>(context);
  // exchange lets only the first sent event wait, even if the callback is called again.
  if (event == MsgSent && !held->inCallback.exchange(true)) {
    held->sawDiagnostics = test_support::Eventually([&] { return held->diagnosticsDone.load(); });
    held->finished = true;
  }
  return MsgSent;
}

// A channel's diagnostics (under the channel's lock) name the local address while the send
// thread holds the peer's lock and wants the channel's: neither waits for the other.
TEST_F(PeerPair, DiagnosticsDoNotWaitForTheSendThread) {
  Ref<NetChannelBasic> toB = pool->createChannel(NetAddress{kLoopback, b->GetPort()}, a);
  ASSERT_TRUE(toB);
  HeldSend held;
  Ref<NetMessage> m = GNetMessagePool().newMessage(4, toB);
  m->setData("held", 4);
  m->SetCallback(&WaitForDiagnostics, MsgSent, &held);
  m->Send(false);
  ASSERT_TRUE(test_support::Eventually([&] { return held.inCallback.load(); }));
  char text[1024] = "";
  // If this needed the peer's lock, it would block until the callback's wait ran out, and
  // sawDiagnostics would be false.
  toB->GetDiagnostics(text, sizeof text);
  held.diagnosticsDone = true;
  // Also keeps held alive until the callback has stopped using it.
  ASSERT_TRUE(test_support::Eventually([&] { return held.finished.load(); }));
  EXPECT_TRUE(held.sawDiagnostics);
  EXPECT_NE(std::strstr(text, "NetChannelBasic:"), nullptr);
}

TEST_F(PeerPair, NoFreePortLogsAndFails) {
  LogCapture log;
  BitMaskMTS busy;
  // The set holds only ports that a and b already occupy, so every candidate fails.
  busy.Set(a->GetPort());
  busy.Set(b->GetPort());
  EXPECT_FALSE(pool->createPeer(&busy, nullptr));
  EXPECT_TRUE(log.Contains("Fac:cp: no free ports are available!"));
}

TEST_F(PeerPair, ConnectionResetOnSendRecreatesAndRetries) {
  LogCapture log;
  Ref<NetMessage> m = GNetMessagePool().newMessage(0, nullptr);
  const NetAddress to{kLoopback, b->GetPort()};
  // One reset: the first try fails, the socket is recreated and the single retry succeeds.
  platform::net::InjectUdpSendResets(1);
  EXPECT_EQ(a->SendPacket(*m, to), MsgSent);
  EXPECT_TRUE(log.Contains("rec-retry"));
  EXPECT_GE(a->GetSocket(), 0);
  // The first try and its 12 retries use up all 13 resets, so the send gives up with 0.
  platform::net::InjectUdpSendResets(13);
  EXPECT_EQ(a->SendPacket(*m, to), 0);
  platform::net::InjectUdpSendResets(0);
  int retries = 0;
  for (const std::string& line : log.Snapshot()) retries += line.find("rec-retry") != std::string::npos;
  EXPECT_EQ(retries, 1 + 12);
  EXPECT_EQ(a->SendPacket(*m, to), MsgSent);  // the recreated socket works
}

TEST(PeerPortSet, ClientAndServerCandidates) {
  BitMaskMTS client, server;
  BuildPeerPortSet(client, false);
  BuildPeerPortSet(server, true);
  EXPECT_EQ(client.Count(), 15);
  EXPECT_EQ(client.FirstSet(), 2304);
  // The 15 ports lie 12 apart, so the last is 2304 + 14 * 12 = 2472.
  EXPECT_EQ(client.LastSet(), 2304 + 168);
  EXPECT_TRUE(client.Get(2316));
  EXPECT_FALSE(client.Get(2305));
  EXPECT_EQ(server.FirstSet(), 2302);
  EXPECT_EQ(server.Count(), 15);
}

}  // namespace

namespace {

// Puts back the startup port and takes the process's peers down, whatever way the test ends.
struct ProcessPeersGuard {
  // A destructor also runs when a failed assertion leaves the test early. After a normal end this
  // is the second shutdown in a row.
  ~ProcessPeersGuard() {
    ShutdownTransport();
    GStartupOptions.Port = savedPort;
  }
  // Copied when the guard is constructed, so the guard must be declared before the test changes
  // the port.
  int savedPort = GStartupOptions.Port;
};

TEST(ProcessPeers, MadeOnFirstUseOnTheirPortsAndGoneAtShutdown) {
  ProcessPeersGuard guard;
  GStartupOptions.Port = 46100;  // away from a game running on this machine
  NetPeerUDP* client = GetClientPeer();
  NetPeerUDP* server = GetServerPeer();
  ASSERT_TRUE(client && server);
  EXPECT_EQ(GetClientPeer(), client);  // one of each
  // Client ports start two above the startup port and server ports at it, both in steps of 12. The
  // remainder is checked because an occupied port makes the peer take a later one.
  EXPECT_EQ((client->GetPort() - 46102) % 12, 0);
  EXPECT_EQ((server->GetPort() - 46100) % 12, 0);
  EXPECT_EQ(GetClientPeerId(), client->GetId());
  EXPECT_NE(GetServerPeerId(), 0u);
  ShutdownTransport();
  // An id of 0 means that there is no such peer.
  EXPECT_EQ(GetClientPeerId(), 0u);
  EXPECT_EQ(GetServerPeerId(), 0u);
}

}  // namespace
