/*
 * Runs NetClient against a small in-test server, with real datagrams between two peers on the
 * loopback address. The Client fixture makes both peers from one pool, hangs TestServer on the
 * server peer's control channel and gives the other peer to NetClient. A test normally connects
 * first, which makes the server open its channel, and only then sends from either side. The
 * server's callbacks record what arrives under a mutex, and the tests poll those records with
 * Eventually because delivery is asynchronous. Some tests change process-wide settings, which have
 * to be put back before the next test runs.
 */
#include "net/transport/net_client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../matchmaking/nat_stand_in.hpp"
#include "net/matchmaking/mm_foundation.hpp"
#include "net/matchmaking/nat_negotiation.hpp"
#include "net/transport/net_peer_udp.hpp"
#include "net/transport/transport_config.hpp"
#include "support/eventually.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/udp_relay.hpp"
#include "transport_test_support.hpp"

namespace {

using test_support::Eventually;
using transport_test::LogCapture;

// The loopback address as a number with its first octet, 127, in the highest byte.
constexpr uint32_t kClientLoopback = 0x7F000001u;

// Reads a little-endian word byte by byte, so p may be unaligned, as at offset 182 of the connect
// request. The caller must make sure that four bytes are there. Bytes C4 00 00 00 give 196.
uint32_t ClientWord(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// The inverse of ClientWord: lowest byte first, so 5 is appended as 05 00 00 00.
void ClientPut(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}

struct ServerReceived {
  uint16_t flags;
  std::vector<uint8_t> payload;
  // Where the message came from; the reconnect test tells the old route from the new one by this
  // port.
  NetAddress from;
};

// The server side of the handshake, written from the control messages' layout: it answers a
// connect request (186 bytes, magic 0xCCCA1E12) with {0xAAA51A7E, code, player id} on a
// channel to the requester, moves that channel when a reconnect request (0x111044EC, player
// id) comes from a new address, and records what its channels receive.
class TestServer {
public:
  // The callback gets this object as its raw context, so the server must stay at one place in
  // memory for as long as it is installed.
  TestServer(NetPool* pool, NetPeerUDP* peer) : pool_(pool), peer_(peer) {
    peer_->GetControlChannel()->SetReceiveCallback(&TestServer::OnControl, this);
  }
  // Clears whatever callback the control channel has at that moment. A replacement server must
  // therefore be built after the old one is destroyed, or this would remove the new one's
  // callback.
  ~TestServer() { peer_->GetControlChannel()->SetReceiveCallback(nullptr, nullptr); }
  // Sets the code for later connect requests. A negative value makes the server count and record
  // requests but leave them unanswered.
  void Answer(int code) { code_ = code; }
  int Requests() const { return requests_; }
  std::vector<uint8_t> LastRequest() {
    std::lock_guard<std::mutex> hold(mutex_);
    return lastRequest_;
  }
  std::vector<ServerReceived> Messages() {
    std::lock_guard<std::mutex> hold(mutex_);
    return messages_;
  }
  // Hands out a Ref taken under the lock, null until the first answered request has opened the
  // channel. It locks mutex_ itself, so nobody holding that mutex may call it.
  Ref<NetChannelBasic> Channel() {
    std::lock_guard<std::mutex> hold(mutex_);
    return channel_;
  }
  NetAddress ClientAddress() {
    std::lock_guard<std::mutex> hold(mutex_);
    return client_;
  }
  // Needs an open channel, so a test connects before calling it. It goes through Channel() and
  // thus takes mutex_, which is not recursive: callers must not hold it.
  void Send(const std::vector<uint8_t>& payload, uint16_t flags) {
    Ref<NetMessage> m = GNetMessagePool().newMessage(int(payload.size()), Channel());
    m->SetFlags(0, flags);
    m->setData(payload.data(), int(payload.size()));
    // The flags are set before this point. Guaranteed messages are chained so that they are handed
    // over in the order sent, which the fragment tests depend on.
    if (flags & MSG_VIM) m->ChainAfterLast();
    m->Send(false);
  }
  static constexpr uint32_t kPlayerId = 77;

private:
  // Handles both handshake requests. A message counts only if its first word and its exact length
  // both match; anything else is ignored.
  static int OnControl(NetMessage* m, int event, void* context) {
    auto* self = static_cast<TestServer*>(context);
    // The length check comes before ClientWord reads the first four bytes.
    if (event != MsgReceived || m->GetDataLength() < 4) return MsgReceived;
    const uint8_t* p = m->GetData();
    const int n = m->GetDataLength();
    if (ClientWord(p) == 0xCCCA1E12u && n == 186) {
      {
        // The lock ends with this block, because Open and Reply below lock the same mutex and
        // would deadlock if it were still held.
        std::lock_guard<std::mutex> hold(self->mutex_);
        self->lastRequest_.assign(p, p + n);
      }
      self->requests_++;
      if (self->code_ < 0) return MsgReceived;
      self->Open(m->GetAddress());
      self->Reply(uint32_t(self->code_));
    } else if (ClientWord(p) == 0x111044ECu && n == 8 && ClientWord(p + 4) == kPlayerId && self->Channel()) {
      // The channel moves before Reply, so that the answer already travels to the new address.
      self->Channel()->Retarget(m->GetAddress());
      {
        std::lock_guard<std::mutex> hold(self->mutex_);
        self->client_ = m->GetAddress();
      }
      self->Reply(0);
    }
    return MsgReceived;
  }
  // Copies the payload into the record, since the message and its buffer belong to the transport
  // once the callback returns.
  static int OnChannel(NetMessage* m, int event, void* context) {
    auto* self = static_cast<TestServer*>(context);
    if (event != MsgReceived) return MsgReceived;
    std::lock_guard<std::mutex> hold(self->mutex_);
    self->messages_.push_back({m->GetFlags(), std::vector<uint8_t>(m->GetData(), m->GetData() + m->GetDataLength()),
                               m->GetAddress()});
    return MsgReceived;
  }
  // A repeated connect request finds channel_ set and leaves it alone, so the client is answered
  // again on the same channel. Refused clients get a channel too, because the refusal itself is
  // sent over it.
  void Open(const NetAddress& from) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (channel_) return;
    client_ = from;
    channel_ = pool_->createChannel(from, peer_);
    if (channel_) channel_->SetReceiveCallback(&TestServer::OnChannel, this);
  }
  // Builds the 12-byte answer. For code 0 its words are 0xAAA51A7E, 0 and 77. It goes out without
  // MSG_VIM, so it is neither guaranteed nor chained.
  void Reply(uint32_t code) {
    std::vector<uint8_t> answer;
    ClientPut(answer, 0xAAA51A7Eu);
    ClientPut(answer, code);
    ClientPut(answer, kPlayerId);
    Send(answer, MSG_CONTROL);
  }

  NetPool* pool_;
  NetPeerUDP* peer_;
  // Atomic because the test thread sets the code and reads the request count while callbacks may
  // be running.
  std::atomic<int> code_{0};
  std::atomic<int> requests_{0};
  std::mutex mutex_;
  std::vector<uint8_t> lastRequest_;
  std::vector<ServerReceived> messages_;
  Ref<NetChannelBasic> channel_;
  NetAddress client_;
};

// A client peer and a server peer on free ports of one pool.
class Client : public ::testing::Test {
protected:
  // Keeps a copy of the transport settings, since a test may lower a limit in them. Port 0 in the
  // set stands for a free port.
  void SetUp() override {
    saved = GTransportConfig;
    pool = new NetPool(new PeerChannelFactoryUDP);
    BitMaskMTS ports;
    ports.Set(0);
    // With the process's hook: negotiation datagrams on the game sockets reach the matchmaking client.
    clientPeer = pool->createPeer(&ports, &PeerRawPacketHook);
    serverPeer = pool->createPeer(&ports, &PeerRawPacketHook);
    ASSERT_TRUE(clientPeer && serverPeer);
    server = std::make_unique<TestServer>(pool, serverPeer);
    client = std::make_unique<NetClient>(clientPeer);
  }
  // The client goes first because its destructor sends a goodbye and still needs its peer. The
  // server then lets go of the control channel before the pool reference is dropped.
  void TearDown() override {
    client.reset();
    server.reset();
    pool = nullptr;
    ShutdownTransport();  // the process pool a client's registration made
    GTransportConfig = saved;
  }
  // Connects with fixed values that the request test looks up again in the recorded bytes. Init
  // takes the port by reference and may change it, hence the local copy.
  int Connect(const std::string& address = "", const char* password = "secret") {
    int port = serverPeer->GetPort();
    NetClientVersion version;
    version.modText = "base";
    version.version = 196;
    version.requiredVersion = 190;
    return client->Init(address.c_str(), password, false, port, "Miller", version, 0x1234, nullptr);
  }

  TransportConfig saved;
  Ref<NetPool> pool;
  Ref<NetPeerUDP> clientPeer, serverPeer;
  std::unique_ptr<TestServer> server;
  std::unique_ptr<NetClient> client;
};

TEST_F(Client, EmptyAddressConnectsToTheLoopbackWithTheRequestLaidOut) {
  LogCapture log;
  test_support::RecordingFrameFunctions report;
  EXPECT_EQ(Connect(), ConnectAccepted);
  EXPECT_EQ(client->GetPlayerId(), TestServer::kPlayerId);
  uint32_t ip = 0;
  uint16_t port = 0;
  ASSERT_TRUE(client->GetServerAddress(ip, port));
  EXPECT_EQ(ip, kClientLoopback);
  EXPECT_EQ(port, serverPeer->GetPort());
  const std::vector<uint8_t> r = server->LastRequest();
  // An assertion rather than an expectation: the reads below go up to byte 185 and would leave a
  // shorter vector.
  ASSERT_EQ(r.size(), 186u);
  EXPECT_EQ(ClientWord(&r[4]), 0x1234u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&r[8]), "Miller");
  EXPECT_STREQ(reinterpret_cast<const char*>(&r[48]), "secret");
  EXPECT_STREQ(reinterpret_cast<const char*>(&r[88]), "base");
  EXPECT_EQ(ClientWord(&r[168]), 196u);
  EXPECT_EQ(ClientWord(&r[172]), 190u);
  EXPECT_EQ(ClientWord(&r[176]), 88251u);
  EXPECT_EQ(r[180], 0);
  // The last field covers bytes 182 to 185 and so ends the 186-byte request exactly.
  EXPECT_GE(ClientWord(&r[182]), 20u);
  EXPECT_TRUE(log.Contains("connected"));
  // The password may travel in the request but must not show up in any log line or report.
  for (const std::string& line : log.Snapshot()) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  EXPECT_FALSE(report.AnyContains("secret"));
  EXPECT_FALSE(client->IsSessionTerminated());
}

TEST_F(Client, RefusalsGiveTheirCodes) {
  for (int code : {ConnectBadPassword, ConnectBadVersion, ConnectSessionFull}) {
    client.reset();
    server.reset();  // before the next one takes the control channel
    server = std::make_unique<TestServer>(pool, serverPeer);
    server->Answer(code);
    client = std::make_unique<NetClient>(clientPeer);
    EXPECT_EQ(Connect("127.0.0.1"), code);
    // The server's channel of this round goes, so that the next round opens its own.
    pool->DestroyChannel(server->Channel());
  }
  // The name ends in the reserved top-level domain "invalid", so it cannot resolve, and Init has
  // to fail without an address.
  client.reset();
  client = std::make_unique<NetClient>(clientPeer);
  EXPECT_EQ(Connect("no.such.host.invalid"), ConnectFailed);
}

// The waits of the connection loop step the clock: 8 s pass at once.
struct ClientSteppedWaits {
  // Swaps in the stepping sleeper and remembers the old one for the destructor. The static clock
  // pointer must be set first, because Step dereferences it.
  ClientSteppedWaits() : previous(SetTransportSleeper(&Step)) {}
  ~ClientSteppedWaits() { SetTransportSleeper(previous); }
  static void Step(uint32_t ms) {
    // The sleeper counts in milliseconds and the clock in microseconds: a wait of 500 advances it
    // by 500000.
    clock->Advance(uint64_t(ms) * 1000);
    // The peers' threads still see each request leave.
    std::this_thread::yield();
  }
  // Static because the sleeper is a plain function pointer with no context argument.
  static inline transport_test::SteppedClock* clock = nullptr;
  TransportSleeper previous;
};

TEST_F(Client, NoAnswerForEightSecondsFailsAfterFourRequests) {
  // Declared before the waits object, so it is destroyed after it and the sleeper never steps a
  // clock that is gone.
  transport_test::SteppedClock clock;
  ClientSteppedWaits::clock = &clock;
  ClientSteppedWaits waits;
  LogCapture log;
  server->Answer(-1);
  EXPECT_EQ(Connect(), ConnectFailed);
  // Connect returns after stepped rather than real time, so the last requests may still be on
  // their way to the server.
  ASSERT_TRUE(Eventually([&] { return server->Requests() == 4; }));
  EXPECT_TRUE(log.Contains("cli(failed,8."));
}

TEST_F(Client, LongGuaranteedMessagesTravelAsFragmentsAndArriveWhole) {
  ASSERT_EQ(Connect(), ConnectAccepted);
  const int m = client->GetChannel()->GetMaxPayload();
  // One byte more than three full payloads, which gives fragments of m, m, m and 1 bytes.
  std::vector<uint8_t> big(size_t(3 * m + 1));
  // Neighbouring bytes differ (3, 10, 17 and so on), so lost or shifted bytes show in the
  // comparison.
  for (size_t i = 0; i < big.size(); i++) big[i] = uint8_t(i * 7 + 3);
  uint32_t sequence = 0;
  ASSERT_TRUE(client->SendMsg(big.data(), int(big.size()), sequence, 1));
  ASSERT_TRUE(Eventually([&] { return server->Messages().size() == 4; }));
  std::vector<uint8_t> joined;
  const std::vector<ServerReceived> parts = server->Messages();
  for (size_t i = 0; i < parts.size(); i++) {
    EXPECT_TRUE(parts[i].flags & MSG_FRAGMENT) << i;
    EXPECT_EQ((parts[i].flags & MSG_LAST_FRAGMENT) != 0, i == 3) << i;
    joined.insert(joined.end(), parts[i].payload.begin(), parts[i].payload.end());
  }
  EXPECT_EQ(joined, big);

  // The other way: four fragments from the server are one message for the session layer,
  // after a plain one sent before them.
  server->Send({1, 2, 3}, MSG_VIM);
  for (int i = 0; i < 4; i++) {
    // For i = 3 the range runs from 3m to min(3m + 1, 4m), which is the single last byte.
    const size_t from = size_t(i) * size_t(m), to = std::min(big.size(), from + size_t(m));
    server->Send(std::vector<uint8_t>(big.begin() + from, big.begin() + to),
                 uint16_t(MSG_VIM | MSG_FRAGMENT | (i == 3 ? MSG_LAST_FRAGMENT : 0)));
  }
  std::vector<std::vector<uint8_t>> got;
  // Without captures the lambda converts to the function pointer ProcessReceived takes; the list
  // to fill comes in through the context.
  const auto take = [](const uint8_t* data, int length, void* context) {
    static_cast<std::vector<std::vector<uint8_t>>*>(context)->emplace_back(data, data + length);
  };
  // Each poll appends to the same list. Waiting for at least two and then asserting exactly two
  // also catches fragments handed over one by one.
  ASSERT_TRUE(Eventually([&] {
    client->ProcessReceived(take, &got);
    return got.size() >= 2;
  }));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(got[1], big);
}

// Fragments past the merged bound are dropped up to their last one; what follows arrives.
TEST_F(Client, FragmentsPastTheMergedBoundAreDropped) {
  ASSERT_EQ(Connect(), ConnectAccepted);
  const int m = client->GetChannel()->GetMaxPayload();
  // Two pieces fit the bound exactly and the third passes it. The limit is lowered after
  // connecting, and TearDown restores it.
  GTransportConfig.maxMergedBytes = uint32_t(2 * m);
  const std::vector<uint8_t> piece(size_t(m), 4);
  for (int i = 0; i < 3; i++) server->Send(piece, uint16_t(MSG_VIM | MSG_FRAGMENT | (i == 2 ? MSG_LAST_FRAGMENT : 0)));
  server->Send({9}, MSG_VIM);
  std::vector<std::vector<uint8_t>> got;
  const auto take = [](const uint8_t* data, int length, void* context) {
    static_cast<std::vector<std::vector<uint8_t>>*>(context)->emplace_back(data, data + length);
  };
  ASSERT_TRUE(Eventually([&] {
    client->ProcessReceived(take, &got);
    return !got.empty();
  }));
  // The 9 was chained behind the fragments, so once it is here their fate is settled: nothing of
  // them may be in the list.
  EXPECT_EQ(got, (std::vector<std::vector<uint8_t>>{{9}}));
}

TEST_F(Client, PlainMessagesTooLongAreRefusedAndSentOnesAreReported) {
  ASSERT_EQ(Connect(), ConnectAccepted);
  const int m = client->GetChannel()->GetMaxPayload();
  // One byte over the payload limit. Only guaranteed messages are split, so the plain send with a
  // last argument of 0 must refuse it.
  std::vector<uint8_t> data(size_t(m + 1), 5);
  uint32_t sequence = 0;
  {
    test_support::RecordingFrameFunctions report;
    EXPECT_FALSE(client->SendMsg(data.data(), int(data.size()), sequence, 0));
    EXPECT_EQ(report.Reports(), std::vector<std::string>{"NetClient: trying to send too large non-guaranteed message (" +
                                                         std::to_string(m + 1) + " bytes long)"});
  }
  // An empty message is refused even when it is guaranteed.
  EXPECT_FALSE(client->SendMsg(data.data(), 0, sequence, 1));
  ASSERT_TRUE(client->SendMsg(data.data(), 10, sequence, 0));
  std::vector<std::pair<uint32_t, bool>> reports;
  const auto note = [](uint32_t s, bool sent, void* context) {
    static_cast<std::vector<std::pair<uint32_t, bool>>*>(context)->emplace_back(s, sent);
  };
  ASSERT_TRUE(Eventually([&] {
    client->ProcessSentNotifications(note, &reports);
    return !reports.empty();
  }));
  // The notification carries the number that SendMsg wrote into sequence, which lets a caller
  // match it to its message.
  EXPECT_EQ(reports.front(), std::make_pair(sequence, true));
}

TEST_F(Client, KickEndsTheSessionWithItsReasonAndText) {
  ASSERT_EQ(Connect(), ConnectAccepted);
  // The kick is 15 bytes: its magic word, reason 5, text length 3, then the three characters
  // without a terminating zero.
  std::vector<uint8_t> kick;
  ClientPut(kick, 0x777814A1u);
  ClientPut(kick, 5);
  ClientPut(kick, 3);
  for (char c : std::string("abc")) kick.push_back(uint8_t(c));
  server->Send(kick, MSG_CONTROL | MSG_VIM);
  ASSERT_TRUE(Eventually([&] { return client->IsSessionTerminated(); }));
  EXPECT_EQ(client->GetTerminationReason(), 5);
  EXPECT_EQ(client->GetTerminationText(), "abc");
}

TEST_F(Client, LeavingSendsTheFourByteGoodbye) {
  ASSERT_EQ(Connect(), ConnectAccepted);
  // Destroying the client is what sends the goodbye, and the server's own channel records it.
  client.reset();
  ASSERT_TRUE(Eventually([&] {
    for (const ServerReceived& r : server->Messages())
      if ((r.flags & MSG_CONTROL) && r.payload.size() == 4 && ClientWord(r.payload.data()) == 0xDDD15072u) return true;
    return false;
  }));
}

// The client's datagrams reach the server through two relays in a row; switching the first
// one's target to a third relay gives the client a new address as the server sees it.
TEST_F(Client, ReconnectFromANewAddressKeepsTheChannelAndThePlayer) {
  // Both far relays lead to the server, so the route is client, near, farA or farB, server. The
  // server sees only the port of the last relay.
  test_support::UdpRelay near(0, {}), farA(serverPeer->GetPort(), {}), farB(serverPeer->GetPort(), {});
  ASSERT_TRUE(near.IsOpen() && farA.IsOpen() && farB.IsOpen());
  near.SetTargetPort(farA.Port());
  int port = near.Port();
  NetClientVersion version;
  ASSERT_EQ(client->Init("127.0.0.1", "", false, port, "Miller", version, 1, nullptr), ConnectAccepted);
  EXPECT_EQ(server->ClientAddress().port, farA.Port());
  NetChannelBasic* channel = client->GetChannel();
  near.SetTargetPort(farB.Port());
  // The reconnect request now leaves through farB. The server recognises the player id and
  // retargets its existing channel instead of opening another.
  EXPECT_EQ(client->Reconnect(), ConnectAccepted);
  EXPECT_EQ(server->ClientAddress().port, farB.Port());
  EXPECT_EQ(client->GetChannel(), channel);
  EXPECT_EQ(client->GetPlayerId(), TestServer::kPlayerId);
  const uint8_t hello[] = {'h', 'i'};
  uint32_t sequence = 0;
  ASSERT_TRUE(client->SendMsg(hello, 2, sequence, 1));
  ASSERT_TRUE(Eventually([&] {
    for (const ServerReceived& r : server->Messages())
      if (r.payload.size() == 2 && r.from.port == farB.Port()) return true;
    return false;
  }));
}

struct ServerSide {
  std::atomic<int> result{-1};
};
void ServerNegotiated(int result, int, const NetAddress&, void* userData) {
  static_cast<ServerSide*>(userData)->result = result;
}

// "host#1234": both sides negotiate through the stand-in's negotiation hosts on their game
// sockets, then the client connects to the address the server pinged from and messages flow.
TEST_F(Client, NegotiatedAddressConnectsThroughTheNegotiationHosts) {
  nat_test::NatStandIn standIn;
  ASSERT_TRUE(standIn.IsOpen());
  // The fixture restores only GTransportConfig, so this test has to put the matchmaking settings
  // and AvailabilityState back itself.
  const MatchmakingSettings savedSettings = GMatchmakingSettings;
  standIn.PointSettingsHere();
  AvailabilityState = 1;
  ServerSide serverSide;
  {
    platform::ScopedCriticalSection hold(MatchmakingLock());
    // The server side starts first, with the same number that the client takes from behind the #
    // in its address.
    ASSERT_EQ(NNBeginNegotiationWithSocket(serverPeer->GetSocket(), 1234, 1, nullptr, &ServerNegotiated, &serverSide), 0);
  }
  int port = 0;
  NetClientVersion version;
  EXPECT_EQ(client->Init("host#1234", "", false, port, "Miller", version, 1, nullptr), ConnectAccepted);
  // Init was given port 0 and has overwritten it with the port the negotiation found.
  EXPECT_EQ(port, serverPeer->GetPort());
  EXPECT_EQ(server->ClientAddress().port, clientPeer->GetPort());
  const uint8_t hello[] = {'h', 'i'};
  uint32_t sequence = 0;
  ASSERT_TRUE(client->SendMsg(hello, 2, sequence, 1));
  ASSERT_TRUE(Eventually([&] {
    for (const ServerReceived& r : server->Messages())
      if (r.payload == std::vector<uint8_t>{'h', 'i'}) return true;
    return false;
  }));
  // A cancelled negotiation gives 3 and leaves the other negotiations alone.
  client.reset();
  client = std::make_unique<NetClient>(clientPeer);
  {
    platform::ScopedCriticalSection hold(MatchmakingLock());
    // Clears earlier negotiations, so that number 99 is the only one besides the client's own.
    NatNegotiationFreeAll();
    ASSERT_EQ(NNBeginNegotiationWithSocket(-1, 99, 1, nullptr, &ServerNegotiated, &serverSide), 0);
  }
  {
    test_support::RecordingFrameFunctions report;
    // The last argument is asked whether to go on; returning false cancels the attempt.
    EXPECT_EQ(client->Init("host#4321", "", false, port, "Miller", version, 1, [] { return false; }), ConnectFailed);
    EXPECT_TRUE(report.AnyContains("  NAT Negotiation failed (NNThink - result 4)"));
  }
  {
    platform::ScopedCriticalSection hold(MatchmakingLock());
    // The client's negotiation 4321 is gone and number 99 is still there.
    EXPECT_EQ(NNNegotiationCount(), 1);
    // Negotiation 99 holds a pointer to serverSide and must be freed before that local goes out of
    // scope.
    NatNegotiationFreeAll();
  }
  GMatchmakingSettings = savedSettings;
  AvailabilityState = 0;
}

TEST(ClientAlone, WithoutChannelEveryQueryHasItsDefault) {
  // With a null peer no channel can exist, yet the client still registers itself as the current
  // one, which the end of the test checks.
  NetClient client(nullptr);
  EXPECT_TRUE(client.IsSessionTerminated());
  int latency = 0, band = 0;
  EXPECT_FALSE(client.GetLatencyAndBandwidth(latency, band));
  EXPECT_EQ(client.GetTimeSinceLastArrival(), 1.0f);
  EXPECT_EQ(client.Reconnect(), ConnectFailed);
  char text[128];
  client.GetDiagnostics(text, sizeof text);
  EXPECT_STREQ(text, "No NetChannel is connected to this NetClient");
  EXPECT_EQ(GetCurrentClient(), &client);
  // There is no fixture here, so the test itself takes down what the registration made.
  ShutdownTransport();
}

}  // namespace
