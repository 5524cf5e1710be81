/*
 * Runs a server on a real UDP socket and talks to it over loopback, either with hand-built packets
 * from bare sockets or through a real client on a second peer of the same pool. The fixture builds
 * pool, peers and server before a test and takes them down in a fixed order afterwards. Requests
 * are handled on the peer's own thread, so answers are polled for, and a later request's answer
 * serves as proof that earlier ones were handled. Player changes and messages wait in the server
 * until a test collects them. Tests about time or pauses swap in a stepped clock or a sleeper of
 * their own.
 */
#include "net/transport/net_server.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/tools/game_flow.hpp"
#include "config/tree/param_entry.hpp"
#include "net/transport/net_channel.hpp"
#include "net/transport/net_peer_udp.hpp"
#include "net/transport/transport_config.hpp"
#include "platform/net/udp_socket.hpp"
#include "support/eventually.hpp"
#include "support/recording_frame_functions.hpp"
#include "transport_test_support.hpp"

namespace {

using test_support::Eventually;
using transport_test::LogCapture;
using transport_test::MakePacket;
namespace udp = platform::net;

constexpr uint32_t kServerLoopback = 0x7F000001u;
// Server, client and hand-built requests must all carry this value; an enumeration request with
// another one stays unanswered.
constexpr uint32_t kServerMagic = 0x25252525u;

// Reads little-endian, byte by byte, so it works at odd offsets such as 182 or 434 and on any host
// byte order. The caller must make sure that four bytes are there.
uint32_t SrvWord(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// Writes over bytes that already exist and never grows the vector, so `out` must reach at least
// `at + 4`. 160 is stored as A0 00 00 00.
void SrvPut(std::vector<uint8_t>& out, int at, uint32_t v) {
  for (int i = 0; i < 4; i++) out[size_t(at + i)] = uint8_t(v >> (8 * i));
}
// Copies no terminating NUL; the zero-filled buffer supplies it. A text as long as its field
// therefore ends without one.
void SrvText(std::vector<uint8_t>& out, int at, const std::string& text) {
  std::memcpy(&out[size_t(at)], text.data(), text.size());
}

// The connect request from its layout: magic, session magic, name[40], password[40],
// mod[80], version, required version, build, local byte, 0, proposed id.
std::vector<uint8_t> Ask(uint32_t proposed, const std::string& name = "Miller", const std::string& password = "pw",
                         bool local = false, uint32_t version = 160, uint32_t build = 88251) {
  // The last word starts at 182 and ends at 186, the full size. Zero filling also ends the short
  // texts and leaves byte 181 at 0.
  std::vector<uint8_t> a(186, 0);
  SrvPut(a, 0, 0xCCCA1E12u);
  SrvPut(a, 4, kServerMagic);
  // Cut to the field's 40 bytes, since 8 + 40 = 48 is where the password begins.
  SrvText(a, 8, name.substr(0, 40));
  SrvText(a, 48, password);
  SrvText(a, 88, "base");
  SrvPut(a, 168, version);
  SrvPut(a, 172, 150);
  SrvPut(a, 176, build);
  a[180] = local ? 1 : 0;
  SrvPut(a, 182, proposed);
  return a;
}

// The vector gets its full size first because SrvPut only overwrites: two words make 8 bytes, at
// offsets 0 and 4.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out(words.size() * 4);
  int at = 0;
  for (uint32_t w : words) {
    SrvPut(out, at, w);
    at += 4;
  }
  return out;
}

// What Requester keeps of a packet: two header fields and the bytes after the 24-byte header.
struct Datagram {
  uint16_t flags = 0;
  uint32_t serial = 0;
  std::vector<uint8_t> payload;
  // `at` is a byte offset, not a word index, and is not checked. In an answer to a connect or
  // reconnect, Word(4) is the result code and Word(8) the player id.
  uint32_t Word(int at) const { return SrvWord(&payload[size_t(at)]); }
};

// A bare UDP socket on 127.0.0.1 that speaks the packet format by hand: it sends control
// packets and reads whatever comes back.
class Requester {
public:
  explicit Requester(uint32_t ip = kServerLoopback) : ip_(ip) {
    socket_ = udp::UdpOpen(nullptr);
    udp::UdpBind(socket_, ip, 0, nullptr);
    port_ = udp::UdpLocalPort(socket_);
  }
  ~Requester() { udp::UdpClose(socket_); }
  uint16_t Port() const { return port_; }
  NetAddress Address() const { return NetAddress{ip_, port_}; }
  void Send(uint16_t to, const std::vector<uint8_t>& payload, uint16_t flags = MSG_CONTROL | MSG_PEER_CONTROL) {
    const std::vector<uint8_t> p = MakePacket(++serial_, flags, 0, 0, 0, payload);
    udp::UdpSendTo(socket_, p.data(), p.size(), kServerLoopback, to, nullptr);
  }
  // Datagrams until one whose payload starts with `magic` arrives (true) or 5 s pass.
  bool WaitFor(uint32_t magic, Datagram* found = nullptr) {
    // Searches everything kept so far, oldest first, and not just what arrives during the call. An
    // earlier answer with the same magic ends the wait at once, so a second ask from the same
    // requester needs Forget() before it.
    return Eventually([&] {
      Pump();
      for (const Datagram& d : received_) {
        // The length has to be tested first, because Word would read past a shorter payload.
        if (d.payload.size() >= 4 && d.Word(0) == magic) {
          if (found) *found = d;
          return true;
        }
      }
      return false;
    });
  }
  // The distinct packets (by serial, or each out-of-band one) whose payload starts with `magic`.
  int Count(uint32_t magic) {
    // Takes in what has arrived but does not wait for more. A count is only meaningful after
    // something has shown that the server is done, such as the answer to a later request.
    Pump();
    std::set<uint32_t> serials;
    int outOfBand = 0;
    for (const Datagram& d : received_) {
      if (d.payload.size() < 4 || d.Word(0) != magic) continue;
      // A resent packet keeps its serial and falls together in the set: serial 5 received twice
      // counts once. Packets with serial 0 or one of these two flags are counted one by one, even
      // if their serials are equal.
      if (d.serial == 0 || (d.flags & MSG_OUT_OF_BAND) || (d.flags & MSG_PEER_CONTROL)) outOfBand++;
      else serials.insert(d.serial);
    }
    return int(serials.size()) + outOfBand;
  }
  // Drops only what was already read. A datagram still waiting in the socket turns up at the next
  // Pump.
  void Forget() { received_.clear(); }

private:
  // Empties the socket without waiting, so it can be called again and again from the polling in
  // WaitFor.
  void Pump() {
    uint8_t buffer[2048];
    while (udp::UdpPoll(socket_, 0) > 0) {
      uint32_t ip = 0;
      uint16_t port = 0;
      const int n = udp::UdpReceiveFrom(socket_, buffer, sizeof buffer, &ip, &port, nullptr);
      // Skips packets shorter than the header and also a negative result, which would otherwise
      // give a bad range for the payload. Exactly 24 bytes pass and leave an empty payload.
      if (n < 24) continue;
      Datagram d;
      d.flags = uint16_t(buffer[2] | buffer[3] << 8);
      d.serial = SrvWord(buffer + 8);
      d.payload.assign(buffer + 24, buffer + n);
      received_.push_back(d);
    }
  }
  uint32_t ip_;
  int socket_ = -1;
  uint16_t port_ = 0;
  uint32_t serial_ = 0;
  std::vector<Datagram> received_;
};

// Collects the reports of one ProcessPlayers call. The callbacks are static, so the object travels
// as the context pointer and must outlive the call.
struct PlayerEvents {
  std::vector<NetPlayerInfo> created;
  std::vector<int> destroyed;
  static void OnCreated(int id, bool local, int, const char* name, const char* mod, uint32_t ip, void* context) {
    NetPlayerInfo info;
    info.id = uint32_t(id);
    info.local = local;
    info.name = name;
    info.modText = mod;
    info.ip = ip;
    static_cast<PlayerEvents*>(context)->created.push_back(info);
  }
  static void OnDestroyed(int id, void* context) { static_cast<PlayerEvents*>(context)->destroyed.push_back(id); }
};

// Copies each message, so that it can be compared after ProcessReceived has returned.
struct Received {
  std::vector<std::pair<int, std::vector<uint8_t>>> messages;
  static void On(int player, const uint8_t* data, int length, void* context) {
    static_cast<Received*>(context)->messages.push_back({player, std::vector<uint8_t>(data, data + length)});
  }
};

// Byte i is i * 7 + seed modulo 256: seed 1 gives 1, 8, 15, and at i = 37 the sum 260 wraps to 4.
// As 7 is odd, the pattern repeats only every 256 bytes, so fragments that are missing or out of
// place show up in a comparison unless shifted by a multiple of that.
std::vector<uint8_t> Pattern(int size, int seed) {
  std::vector<uint8_t> out(static_cast<size_t>(size));
  for (int i = 0; i < size; i++) out[size_t(i)] = uint8_t(i * 7 + seed);
  return out;
}

// A server on a free port of its own pool, with a client peer beside it.
class Server : public ::testing::Test {
protected:
  void SetUp() override {
    // The transport configuration is global and a test may change it, so it is copied here and put
    // back in TearDown.
    saved = GTransportConfig;
    pool = new NetPool(new PeerChannelFactoryUDP);
    BitMaskMTS ports;
    ports.Set(0);
    serverPeer = pool->createPeer(&ports, &PeerRawPacketHook);
    clientPeer = pool->createPeer(&ports, &PeerRawPacketHook);
    // A failed assertion here skips the test body, but TearDown still runs; it copes with a server
    // and client that were never made.
    ASSERT_TRUE(serverPeer && clientPeer);
    server = std::make_unique<NetServer>(serverPeer);
    NetClientVersion version;
    version.version = 160;
    version.requiredVersion = 150;
    version.modText = "base";
    // The defaults of Ask() match these values: password "pw", and version 160 against the
    // required 150. A test that wants a refusal changes one of them.
    ASSERT_TRUE(server->Init("Test session", "pw", 0, 2302, 5, 6, version, false, kServerMagic));
  }
  // Client and server work on the pool's peers, so they go before the pool, and the transport is
  // shut down after that. The configuration comes back last, so the whole teardown still runs with
  // the values of the test.
  void TearDown() override {
    client.reset();
    server.reset();
    pool = nullptr;
    ShutdownTransport();
    GTransportConfig = saved;
  }
  uint16_t Port() const { return serverPeer->GetPort(); }
  // Connects a real client with the server's own version data and returns its result code. The
  // client stays in the fixture, so the connection lasts until a test resets it or TearDown runs.
  int Connect(const char* password = "pw", const char* name = "Miller") {
    client = std::make_unique<NetClient>(clientPeer);
    int port = Port();
    NetClientVersion version;
    version.version = 160;
    version.requiredVersion = 150;
    version.modText = "base";
    return client->Init("127.0.0.1", password, false, port, name, version, kServerMagic, nullptr);
  }
  // Each call takes the waiting reports away: the next one returns only what happened since. Tests
  // also call it just to clear the creation report of a player.
  PlayerEvents Players() {
    PlayerEvents events;
    server->ProcessPlayers(&PlayerEvents::OnCreated, &PlayerEvents::OnDestroyed, &events);
    return events;
  }
  // The answer a requester gets to a connect request.
  Datagram AskAndAnswer(Requester& r, const std::vector<uint8_t>& ask) {
    Datagram answer;
    r.Send(Port(), ask);
    EXPECT_TRUE(r.WaitFor(MAGIC_ANSWER, &answer));
    return answer;
  }

  TransportConfig saved;
  Ref<NetPool> pool;
  Ref<NetPeerUDP> serverPeer, clientPeer;
  std::unique_ptr<NetServer> server;
  std::unique_ptr<NetClient> client;
};

TEST_F(Server, RefusalsGoOutOfBandAndOpenNoChannel) {
  struct Case {
    const char* what;
    std::vector<uint8_t> ask;
    int code;
  };
  const Case cases[] = {
      {"wrong password", Ask(40, "A", "nope"), ConnectBadPassword},
      {"old version", Ask(40, "A", "pw", false, 140), ConnectBadVersion},
      {"old build", Ask(40, "A", "pw", false, 160, 100), ConnectBadVersion},
  };
  // This setting lives outside the server object, so it is reset to 0 below. The default build
  // 88251 meets it and leaves the first two cases to fail for their own reasons; build 100 does
  // not.
  SetServerRequiredBuild(88000);
  for (const Case& c : cases) {
    // A new requester for each case means a new port, so no answer or channel of an earlier case
    // can be mistaken for this one's.
    Requester r;
    const Datagram answer = AskAndAnswer(r, c.ask);
    EXPECT_EQ(answer.Word(4), uint32_t(c.code)) << c.what;
    EXPECT_EQ(answer.Word(8), 0u) << c.what;
    EXPECT_TRUE(answer.flags & MSG_OUT_OF_BAND) << c.what;
    EXPECT_EQ(serverPeer->FindChannel(r.Address()), nullptr) << c.what;
  }
  SetServerRequiredBuild(0);
  EXPECT_TRUE(Players().created.empty());
}

TEST_F(Server, AcceptedPlayersGetTheirIdsAndTheSessionFills) {
  // The limit leaves room for three requesters: with two present, 2 + 1 < 4 still lets the third
  // in.
  server->SetMaxPlayers(4);
  Requester a, b, c, d;
  // The same proposed id from two addresses: v and v + 1.
  const Datagram first = AskAndAnswer(a, Ask(500, "A"));
  const Datagram second = AskAndAnswer(b, Ask(500, "B"));
  EXPECT_EQ(first.Word(4), 0u);
  EXPECT_EQ(first.Word(8), 500u);
  EXPECT_EQ(second.Word(8), 501u);
  EXPECT_TRUE(first.flags & MSG_VIM);
  EXPECT_EQ(AskAndAnswer(c, Ask(900, "C")).Word(8), 900u);
  // 3 present, 3 + 1 >= 4.
  EXPECT_EQ(AskAndAnswer(d, Ask(901, "D")).Word(4), uint32_t(ConnectSessionFull));
  const PlayerEvents events = Players();
  ASSERT_EQ(events.created.size(), 3u);
  EXPECT_EQ(events.created[0].name, "A");
  EXPECT_EQ(events.created[0].modText, "base");
  EXPECT_EQ(events.created[0].ip, kServerLoopback);
  EXPECT_EQ(server->GetPlayerCount(), 3);
}

TEST_F(Server, ARepeatedAskIsAnsweredOnce) {
  Requester r;
  AskAndAnswer(r, Ask(70));
  // Also clears the creation report, so that the later check sees only what the repeat caused.
  EXPECT_EQ(Players().created.size(), 1u);
  Ref<NetChannelBasic> before, after;
  ASSERT_TRUE(server->GetPlayerChannel(before, 70));
  r.Send(Port(), Ask(70));
  // Answered after the repeat was handled: the peer's thread takes them in order.
  r.Send(Port(), Words({MAGIC_ENUM_REQUEST, kServerMagic}));
  ASSERT_TRUE(r.WaitFor(MAGIC_ENUM_REPLY));
  // The first answer is still among the received packets, so 1 means that the repeat added none. A
  // resent copy of the first would not count, as it has the same serial.
  EXPECT_EQ(r.Count(MAGIC_ANSWER), 1);
  // The player and its channel stay as they were.
  const PlayerEvents events = Players();
  EXPECT_TRUE(events.created.empty());
  EXPECT_TRUE(events.destroyed.empty());
  ASSERT_TRUE(server->GetPlayerChannel(after, 70));
  // Compares the objects themselves; a new channel under the same id 70 would fail here.
  EXPECT_EQ(after.GetRef(), before.GetRef());
}

// Counts the replacement pauses (100 ms) instead of sleeping; other waits return at once.
struct CountedPauses {
  // The sleeper takes no context, so the counter has to be static. It outlives the object and is
  // therefore set to 0 for each use.
  CountedPauses() : previous(SetTransportSleeper(&Pause)) { pauses = 0; }
  ~CountedPauses() { SetTransportSleeper(previous); }
  static void Pause(uint32_t ms) {
    if (ms == 100) pauses++;
  }
  // Atomic because the pause is counted on the thread that handles the ask and read on the test's.
  static inline std::atomic<int> pauses{0};
  TransportSleeper previous;
};

TEST_F(Server, AnAskThatReplacesAPlayerPausesOncePerAddressASecond) {
  // Taken before the stepped clock exists, so it is real time. Moving the clock up to it keeps
  // times already recorded in SetUp from lying in the future.
  const uint64_t start = GetTimeMicros();
  transport_test::SteppedClock clock;
  clock.Advance(start - transport_test::SteppedClock::Now());
  CountedPauses counted;
  Requester r;
  ASSERT_EQ(AskAndAnswer(r, Ask(70)).Word(8), 70u);
  // Ids outside 70 - 11 .. 70: the old player of the address makes way each time.
  const uint32_t asks[] = {200, 400, 600};
  // Each id also lies outside the window of the one before: 400 is not in 189..200, and 600 is not
  // in 389..400. All three replacements happen within the same stepped second, so only the first
  // one pauses.
  for (uint32_t v : asks) {
    // Otherwise WaitFor would find the previous answer again, with the previous id.
    r.Forget();
    const Datagram answer = AskAndAnswer(r, Ask(v));
    EXPECT_EQ(answer.Word(4), 0u) << v;
    EXPECT_EQ(answer.Word(8), v) << v;
  }
  EXPECT_EQ(CountedPauses::pauses.load(), 1);
  Ref<NetChannelBasic> channel;
  EXPECT_FALSE(server->GetPlayerChannel(channel, 70));
  EXPECT_FALSE(server->GetPlayerChannel(channel, 400));
  EXPECT_TRUE(server->GetPlayerChannel(channel, 600));
  // A second on, the address gets its pause again.
  clock.Advance(1000000);
  r.Forget();
  EXPECT_EQ(AskAndAnswer(r, Ask(800)).Word(8), 800u);
  EXPECT_EQ(CountedPauses::pauses.load(), 2);
}

// The receive thread's replacement pause holds until the server's destruction has begun; the
// destruction's own wait holds until the handler that paused is done.
struct PauseAcrossDestruction {
  // Installs the sleeper for the object's lifetime and clears the static flags, which would
  // otherwise keep their values from an earlier use.
  PauseAcrossDestruction() : previous(SetTransportSleeper(&Pause)) {
    paused = destroying = handled = false;
  }
  ~PauseAcrossDestruction() { SetTransportSleeper(previous); }
  static void Pause(uint32_t ms) {
    // Called from two threads: 100 ms is the replacement pause on the receive thread, 500 ms the
    // wait in the server's destruction. Both waits are bounded, so a step that never comes fails
    // the test instead of hanging it.
    if (ms == 100) {
      paused = true;
      test_support::Eventually([] { return destroying.load(); });
    } else if (ms == 500) {
      destroying = true;
      test_support::Eventually([] { return handled.load(); });
    }
  }
  static inline std::atomic<bool> paused{false}, destroying{false}, handled{false};
  TransportSleeper previous;
};

TEST_F(Server, AnAskPausedWhileTheServerGoesAwayAddsNoPlayer) {
  LogCapture log;
  PauseAcrossDestruction pause;
  Requester r, other, after;
  ASSERT_EQ(AskAndAnswer(r, Ask(70)).Word(8), 70u);
  ASSERT_EQ(AskAndAnswer(other, Ask(300)).Word(8), 300u);  // so that destruction waits for its kick
  // 200 is outside the window of player 70, so this ask replaces that player and runs into the
  // pause.
  r.Send(Port(), Ask(200));
  // Queued behind the ask on the same thread: its answer says the ask's handler is done.
  after.Send(Port(), Words({MAGIC_RECONNECT, 12345}));
  // Destruction may start only once the handler is inside its pause; earlier, the ask might not
  // have been taken up at all.
  ASSERT_TRUE(Eventually([] { return PauseAcrossDestruction::paused.load(); }));
  // Needs a thread of its own, because the destruction waits for `handled`, which this thread sets
  // further down.
  std::thread destroy([this] { server.reset(); });
  // An EXPECT and not an ASSERT: returning from here with the thread not yet joined would end the
  // whole program.
  EXPECT_TRUE(after.WaitFor(MAGIC_ANSWER));
  PauseAcrossDestruction::handled = true;
  destroy.join();
  // Looks for a log entry that joins the default name with the id asked for, as the server is gone
  // and cannot be queried.
  EXPECT_FALSE(log.Contains(",'Miller',200,"));
}

TEST_F(Server, TheLocalBitCountsOnlyFromThisMachine) {
  // An injected request from a foreign address that says "local".
  const std::vector<uint8_t> foreign = MakePacket(1, MSG_CONTROL | MSG_PEER_CONTROL, 0, 0, 0, Ask(30, "Far", "pw", true));
  serverPeer->HandleDatagram(foreign.data(), int(foreign.size()), NetAddress{0x0A000007u, 5000});
  Requester r;
  AskAndAnswer(r, Ask(60, "Near", "pw", true));
  const PlayerEvents events = Players();
  ASSERT_EQ(events.created.size(), 2u);
  EXPECT_EQ(events.created[0].name, "Far");
  EXPECT_FALSE(events.created[0].local);
  EXPECT_EQ(events.created[1].name, "Near");
  EXPECT_TRUE(events.created[1].local);
}

TEST_F(Server, NamesAndPasswordsAreReadWithinTheirFields) {
  // 40 characters of name without a NUL, then the password field.
  std::vector<uint8_t> ask = Ask(80, std::string(40, 'N'));
  Requester r;
  EXPECT_EQ(AskAndAnswer(r, ask).Word(4), 0u);
  const PlayerEvents events = Players();
  ASSERT_EQ(events.created.size(), 1u);
  // Reading on past the field would append the password, which follows directly at offset 48.
  EXPECT_EQ(events.created[0].name, std::string(40, 'N'));
}

TEST_F(Server, ReconnectMovesThePortButNotTheAddress) {
  LogCapture log;
  Requester a;
  const uint32_t id = AskAndAnswer(a, Ask(90)).Word(8);
  // From another IPv4 address: refused, the channel stays.
  const std::vector<uint8_t> other = MakePacket(1, MSG_CONTROL | MSG_PEER_CONTROL, 0, 0, 0, Words({MAGIC_RECONNECT, id}));
  serverPeer->HandleDatagram(other.data(), int(other.size()), NetAddress{0x0A000009u, 4000});
  EXPECT_TRUE(log.Contains("reconnect refused"));
  NetAddress at;
  ASSERT_TRUE(server->GetPlayerAddress(int(id), at));
  EXPECT_EQ(at, a.Address());
  // From the same address on a new port: accepted on the moved channel.
  Requester b;
  b.Send(Port(), Words({MAGIC_RECONNECT, id}));
  Datagram answer;
  ASSERT_TRUE(b.WaitFor(MAGIC_ANSWER, &answer));
  EXPECT_EQ(answer.Word(4), 0u);
  EXPECT_EQ(answer.Word(8), id);
  ASSERT_TRUE(server->GetPlayerAddress(int(id), at));
  EXPECT_EQ(at, b.Address());
  // An unknown player: code 3.
  Requester c;
  c.Send(Port(), Words({MAGIC_RECONNECT, 12345}));
  ASSERT_TRUE(c.WaitFor(MAGIC_ANSWER, &answer));
  EXPECT_EQ(answer.Word(4), 3u);
}

TEST_F(Server, AReconnectToAnAddressInUseLeavesThePlayerWhereItWas) {
  Requester a, b;
  const uint32_t id = AskAndAnswer(a, Ask(90)).Word(8);
  ASSERT_EQ(AskAndAnswer(b, Ask(300)).Word(8), 300u);
  Ref<NetChannelBasic> channel;
  ASSERT_TRUE(server->GetPlayerChannel(channel, int(id)));
  // From the address of b, which has a channel already: refused.
  b.Forget();
  // b was accepted with code 0 before; without the Forget above, that answer would be found
  // instead of the refusal.
  b.Send(Port(), Words({MAGIC_RECONNECT, id}));
  Datagram answer;
  ASSERT_TRUE(b.WaitFor(MAGIC_ANSWER, &answer));
  EXPECT_EQ(answer.Word(4), 3u);
  NetAddress at;
  ASSERT_TRUE(server->GetPlayerAddress(int(id), at));
  EXPECT_EQ(at, a.Address());
  // The channel is still registered under a's address and is the same object as before the
  // attempt.
  EXPECT_EQ(serverPeer->FindChannel(a.Address()), channel);
}

TEST_F(Server, EnumerationAnswersCarryTheDescription) {
  // The last two values swap places in the block: 9 is found at 442 and 8 at 438. The 5 at 434
  // comes from Init in SetUp.
  server->SetSessionInfo(7, "1.60", "Mission One", 1, "Island", 9, 8);
  Requester r;
  r.Send(Port(), Words({MAGIC_ENUM_REQUEST, 0x11111111u}));  // a foreign session: no answer
  r.Send(Port(), Words({MAGIC_ENUM_REQUEST, kServerMagic}));
  Datagram reply;
  ASSERT_TRUE(r.WaitFor(MAGIC_ENUM_REPLY, &reply));
  EXPECT_EQ(r.Count(MAGIC_ENUM_REPLY), 1);
  // Must stop the test on failure, since the checks below read at fixed offsets up to 446.
  ASSERT_EQ(reply.payload.size(), 446u);
  const uint8_t* p = reply.payload.data();
  EXPECT_STREQ(reinterpret_cast<const char*>(p + 4), "Test session");
  EXPECT_EQ(SrvWord(p + 260), 160u);
  EXPECT_EQ(SrvWord(p + 264), 150u);
  EXPECT_STREQ(reinterpret_cast<const char*>(p + 268), "1.60");
  // The 1 passed after the mission name shows up as 33 here; the enumeration tests read 33 back as
  // missionKind 1.
  EXPECT_EQ(p[276], 33);
  EXPECT_STREQ(reinterpret_cast<const char*>(p + 277), "Mission One");
  EXPECT_STREQ(reinterpret_cast<const char*>(p + 316), "Island");
  EXPECT_EQ(SrvWord(p + 332), 7u);
  EXPECT_EQ(p[340] | p[341] << 8, 2);  // a password
  EXPECT_EQ(p[342] | p[343] << 8, Port());
  EXPECT_EQ(SrvWord(p + 344), 1u);  // the host's own player
  EXPECT_EQ(SrvWord(p + 348), 2u);  // the serial of the request answered
  EXPECT_STREQ(reinterpret_cast<const char*>(p + 352), "base");
  EXPECT_EQ(SrvWord(p + 434), 5u);
  EXPECT_EQ(SrvWord(p + 438), 8u);
  EXPECT_EQ(SrvWord(p + 442), 9u);
}

TEST_F(Server, PastTheAnswerRateAnAddressGetsNoEnumerationAnswerThatSecond) {
  const uint64_t start = GetTimeMicros();
  transport_test::SteppedClock clock;
  clock.Advance(start - transport_test::SteppedClock::Now());  // on from the real time, not back
  // With a limit of 3, the fourth of a's requests goes unanswered, while b has a count of its own
  // and still gets its reply.
  server->SetAnswersPerSecond(3);
  Requester a, b(0x7F000002u);  // another source address
  for (int i = 0; i < 4; i++) a.Send(Port(), Words({MAGIC_ENUM_REQUEST, kServerMagic}));
  // b asks after a's four: its answer says they were all handled.
  b.Send(Port(), Words({MAGIC_ENUM_REQUEST, kServerMagic}));
  ASSERT_TRUE(b.WaitFor(MAGIC_ENUM_REPLY));
  EXPECT_EQ(a.Count(MAGIC_ENUM_REPLY), 3);
  clock.Advance(1000000);
  // The three replies from the second before would satisfy the wait below.
  a.Forget();
  a.Send(Port(), Words({MAGIC_ENUM_REQUEST, kServerMagic}));
  EXPECT_TRUE(a.WaitFor(MAGIC_ENUM_REPLY));
}

TEST_F(Server, FragmentedMessagesCrossBothWays) {
  ASSERT_EQ(Connect(), ConnectAccepted);
  const int id = int(client->GetPlayerId());
  // Both sizes exceed one packet, and different seeds keep the two directions from being confused.
  const std::vector<uint8_t> up = Pattern(5000, 1), down = Pattern(7000, 2);
  uint32_t sequence = 0;
  ASSERT_TRUE(client->SendMsg(up.data(), int(up.size()), sequence, 1));
  Received atServer;
  ASSERT_TRUE(Eventually([&] {
    // Messages are handed over only during this call, so it has to be repeated until the last
    // fragment is in and the whole message is ready.
    server->ProcessReceived(&Received::On, &atServer);
    return !atServer.messages.empty();
  }));
  EXPECT_EQ(atServer.messages[0].first, id);
  EXPECT_EQ(atServer.messages[0].second, up);
  ASSERT_TRUE(server->SendMsg(id, down.data(), int(down.size()), sequence, 1));
  std::vector<uint8_t> got;
  ASSERT_TRUE(Eventually([&] {
    client->ProcessReceived(
        [](const uint8_t* data, int length, void* context) {
          static_cast<std::vector<uint8_t>*>(context)->assign(data, data + length);
        },
        &got);
    return !got.empty();
  }));
  EXPECT_EQ(got, down);
}

TEST_F(Server, SendingRefusesWhatCannotLeave) {
  LogCapture log;
  test_support::RecordingFrameFunctions report;
  const std::vector<uint8_t> big = Pattern(5000, 3);
  uint32_t sequence = 0;
  // To all players, a guaranteed message above one packet is too large.
  EXPECT_FALSE(server->SendMsg(0, big.data(), int(big.size()), sequence, 1));
  EXPECT_TRUE(log.Contains("tooLargeS(0,5000,1)"));
  EXPECT_TRUE(report.AnyContains("too large non-guaranteed message (5000 bytes long"));
  // Ten bytes pass the size check, so the send fails on the unknown player 55.
  EXPECT_FALSE(server->SendMsg(55, big.data(), 10, sequence, 1));
  EXPECT_TRUE(report.AnyContains("users.get failed when sending to 55"));
  // Player 55 is still unknown, yet the report is about the empty message: the length is checked
  // before the player is looked up.
  EXPECT_FALSE(server->SendMsg(55, big.data(), 0, sequence, 1));
  EXPECT_TRUE(report.AnyContains("trying to send empty message to 55"));
}

TEST_F(Server, AMergedMessagePastTheBoundDropsItsSender) {
  ASSERT_EQ(Connect(), ConnectAccepted);
  const int id = int(client->GetPlayerId());
  // Clears the creation report. Left waiting, it would be cancelled against the removal and the
  // destroyed list below would stay empty.
  EXPECT_EQ(Players().created.size(), 1u);
  // Below the 5000 bytes sent, though each fragment alone is smaller. Sending still succeeds,
  // because the bound applies where the parts are merged.
  GTransportConfig.maxMergedBytes = 3000;
  const std::vector<uint8_t> up = Pattern(5000, 4);
  uint32_t sequence = 0;
  ASSERT_TRUE(client->SendMsg(up.data(), int(up.size()), sequence, 1));
  Ref<NetChannelBasic> channel;
  ASSERT_TRUE(Eventually([&] { return !server->GetPlayerChannel(channel, id); }));
  EXPECT_EQ(Players().destroyed, std::vector<int>{id});
  Received atServer;
  server->ProcessReceived(&Received::On, &atServer);
  EXPECT_TRUE(atServer.messages.empty());
}

TEST_F(Server, AKickedPlayerIsDestroyedOnceItsKickLeft) {
  ASSERT_EQ(Connect(), ConnectAccepted);
  const int id = int(client->GetPlayerId());
  EXPECT_EQ(Players().created.size(), 1u);
  server->KickOff(id, 3, "too many teamkills");
  // Not on the spot: the kick has to leave first.
  Ref<NetChannelBasic> channel;
  EXPECT_TRUE(server->GetPlayerChannel(channel, id));
  ASSERT_TRUE(Eventually([&] { return client->IsSessionTerminated(); }));
  EXPECT_EQ(client->GetTerminationReason(), 3);
  EXPECT_EQ(client->GetTerminationText(), "too many teamkills");
  std::vector<int> destroyed;
  // Each call to Players() takes the reports away, so they are gathered over all rounds; keeping
  // only the last result could lose the one that matters.
  ASSERT_TRUE(Eventually([&] {
    const PlayerEvents events = Players();
    destroyed.insert(destroyed.end(), events.destroyed.begin(), events.destroyed.end());
    return !destroyed.empty();
  }));
  EXPECT_EQ(destroyed, std::vector<int>{id});
  EXPECT_FALSE(server->GetPlayerChannel(channel, id));
}

TEST_F(Server, APlayerMadeAndGoneBetweenTwoReportsIsReportedNeitherWay) {
  test_support::RecordingFrameFunctions report;
  // Players() is deliberately not called after this, so the creation is still unreported when the
  // player leaves.
  ASSERT_EQ(Connect(), ConnectAccepted);
  const int id = int(client->GetPlayerId());
  client.reset();  // says goodbye
  Ref<NetChannelBasic> channel;
  // The goodbye is handled on the server's side later, so the test waits for the channel to go
  // before it asks for reports.
  ASSERT_TRUE(Eventually([&] { return !server->GetPlayerChannel(channel, id); }));
  const PlayerEvents events = Players();
  EXPECT_TRUE(events.created.empty());
  EXPECT_TRUE(events.destroyed.empty());
  EXPECT_TRUE(report.AnyContains("DESTROY immediately after CREATE, both cancelled"));
  EXPECT_EQ(server->GetPlayerCount(), 0);
}

TEST_F(Server, CDPInitServerMakesTheServerThroughTheInstalledCreator) {
  server.reset();
  ParamClass config;
  NetTranspServer* made = CDPInitServer("Hosted", "", 8, 2302, config);
  ASSERT_NE(made, nullptr);
  std::string name;
  made->GetSessionName(name);
  EXPECT_EQ(name, "Hosted");
  EXPECT_GT(made->GetPort(), 0);
  EXPECT_EQ(GetServerSocket(), GetServerPeer()->GetSocket());
  // The caller owns the returned server. Deleting it also resets the global socket to -1.
  delete made;
  EXPECT_EQ(GetServerSocket(), -1);
}

}  // namespace
