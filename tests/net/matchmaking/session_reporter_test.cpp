#include "net/matchmaking/session_reporter.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/matchmaking/mm_foundation.hpp"
#include "net/transport/net_peer_udp.hpp"
#include "platform/net/udp_socket.hpp"
#include "master_stand_in.hpp"
#include "net/transport/net_server.hpp"
#include "support/eventually.hpp"
#include "../transport/transport_test_support.hpp"

namespace {

namespace udp = platform::net;
using namespace std::string_literals;
using test_support::Eventually;

constexpr uint32_t kReporterLoopback = 0x7F000001u;

// A socket on 127.0.0.1 that takes what the reporter sends to it: the master stand-in, a
// browser, or the game socket the reporter sends from.
class Endpoint {
public:
  explicit Endpoint(uint32_t ip = kReporterLoopback) : ip_(ip) {
    socket_ = udp::UdpOpen(nullptr);
    udp::UdpBind(socket_, ip, 0, nullptr);
    port_ = udp::UdpLocalPort(socket_);
  }
  ~Endpoint() { udp::UdpClose(socket_); }
  int Socket() const { return socket_; }
  NetAddress Address() const { return NetAddress{ip_, port_}; }
  // The next datagram within the wait bound; empty when none came.
  std::vector<uint8_t> Next() {
    std::vector<uint8_t> out;
    Eventually([&] {
      if (udp::UdpPoll(socket_, 0) <= 0) return false;
      uint8_t buffer[2048];
      uint32_t ip = 0;
      uint16_t port = 0;
      const int n = udp::UdpReceiveFrom(socket_, buffer, sizeof buffer, &ip, &port, nullptr);
      if (n > 0) out.assign(buffer, buffer + n);
      return true;
    });
    return out;
  }
  bool Idle() { return udp::UdpPoll(socket_, 0) <= 0; }

private:
  uint32_t ip_;
  int socket_ = -1;
  uint16_t port_ = 0;
};

// The session's keys: hostname, mapname and numplayers of the server, player_ and score_ of
// two players, no teams.
struct Session {
  std::string host = "Host";
  int players = 2;
  int serverKeys = 3;
  std::vector<uint32_t> cookies;
  std::vector<int> errors;
  static void ServerKey(int key, ReportBuffer* b, void* u) {
    auto* s = static_cast<Session*>(u);
    if (key == 1) ReportBufferAddString(b, s->host.c_str());
    else if (key == 5) ReportBufferAddString(b, "Island");
    else if (key == 8) ReportBufferAddInt(b, s->players);
    else if (key >= 100) ReportBufferAddString(b, std::string(90, char('a' + key % 26)).c_str());
  }
  static void PlayerKey(int key, int index, ReportBuffer* b, void*) {
    if (key == 21) ReportBufferAddString(b, ("P" + std::to_string(index)).c_str());
    else if (key == 22) ReportBufferAddInt(b, index * 10);
  }
  static void TeamKey(int, int, ReportBuffer*, void*) {}
  static void KeyList(int kind, ::KeyList* list, void* u) {
    auto* s = static_cast<Session*>(u);
    if (kind == 0) {
      const int base[] = {1, 5, 8};
      for (int i = 0; i < 3; i++) KeyListAdd(list, base[i]);
      for (int i = 3; i < s->serverKeys; i++) KeyListAdd(list, 100 + (i - 3));
    } else if (kind == 1) {
      KeyListAdd(list, 21);
      KeyListAdd(list, 22);
    }
  }
  static int Count(int kind, void* u) { return kind == 1 ? static_cast<Session*>(u)->players : 0; }
  static void Error(int code, const char*, void* u) { static_cast<Session*>(u)->errors.push_back(code); }
  static void Cookie(uint32_t cookie, void* u) { static_cast<Session*>(u)->cookies.push_back(cookie); }
};

std::string Text(const std::vector<uint8_t>& d, size_t from = 0) {
  return std::string(reinterpret_cast<const char*>(d.data()) + from, d.size() - from);
}

class Reporter : public ::testing::Test {
protected:
  void SetUp() override {
    saved = GMatchmakingSettings;
    GMatchmakingSettings.masterHostPattern = "127.0.0.1";
    GMatchmakingSettings.masterPort = master.Address().port;
    SessionReporterSetMasterHost("");
    // The tests' browsers share 127.0.0.1: the answer limit is the rate test's alone.
    SessionReporterSetAnswersPerSecond(nullptr, 1 << 30);
    ASSERT_EQ(Init(true), 0);
  }
  void TearDown() override {
    SessionReporterSetAnswersPerSecond(nullptr, 20);
    SessionReporterShutdown(nullptr);
    GMatchmakingSettings = saved;
  }
  int Init(bool isPublic) {
    return SessionReporterInit(nullptr, game.Socket(), 2302, "vexa2dmpc", "Key123", isPublic, true,
                               &Session::ServerKey, &Session::PlayerKey, &Session::TeamKey, &Session::KeyList,
                               &Session::Count, &Session::Error, &session);
  }
  // The instance key from the first heartbeat.
  std::vector<uint8_t> FirstHeartbeat() {
    SessionReporterThink(nullptr);
    std::vector<uint8_t> beat = master.Next();
    if (beat.size() >= 5) key.assign(beat.begin() + 1, beat.begin() + 5);
    return beat;
  }
  void Deliver(uint8_t type, const std::vector<uint8_t>& k, const std::vector<uint8_t>& payload,
               const NetAddress& from) {
    std::vector<uint8_t> d = {0xFE, 0xFD, type};
    d.insert(d.end(), k.begin(), k.end());
    d.insert(d.end(), payload.begin(), payload.end());
    SessionReporterProcessPacket(nullptr, d.data(), int(d.size()), from);
  }
  void FromMaster(uint8_t type, const std::vector<uint8_t>& payload) {
    Deliver(type, key, payload, master.Address());
  }
  void Query(const std::vector<uint8_t>& payload) { Deliver(0, {1, 2, 3, 4}, payload, browser.Address()); }

  MatchmakingSettings saved;
  Endpoint master, game, browser;
  Session session;
  std::vector<uint8_t> key;
};

TEST_F(Reporter, TheHeartbeatCarriesItsSectionsInOrderAndFallsBackToTheServerSection) {
  const std::string beat = Text(FirstHeartbeat());
  ASSERT_GE(beat.size(), 5u);
  EXPECT_EQ(beat[0], 3);
  const std::string body = beat.substr(5);
  const size_t port = body.find("localport\0" "2302\0"s);
  const size_t nat = body.find("natneg\0" "1\0"s);
  const size_t state = body.find("statechanged\0" "3\0"s);
  const size_t game = body.find("gamename\0vexa2dmpc\0"s);
  const size_t server = body.find("hostname\0Host\0mapname\0Island\0numplayers\0" "2\0\0"s);
  const size_t players = body.find("\0\x02player_\0score_\0\0P0\0" "0\0P1\0" "10\0"s);
  ASSERT_NE(port, std::string::npos);
  EXPECT_LT(port, nat);
  EXPECT_LT(nat, state);
  EXPECT_LT(state, game);
  EXPECT_LT(game, server);
  ASSERT_NE(server, std::string::npos);
  EXPECT_NE(players, std::string::npos);
  EXPECT_LT(server, players);
  // The heartbeat was the keep-alive too: a think at once sends nothing more.
  SessionReporterThink(nullptr);
  EXPECT_TRUE(master.Idle());
  // Player values that pass 1400 bytes: the heartbeat keeps the server section alone.
  session.players = 400;
  SessionReporterShutdown(nullptr);
  master.Next();  // the goodbye
  ASSERT_EQ(Init(true), 0);
  const std::vector<uint8_t> big = FirstHeartbeat();
  EXPECT_LE(big.size(), 1400u);
  const std::string text = Text(big);
  EXPECT_NE(text.find("numplayers\0" "400\0\0"s), std::string::npos);
  EXPECT_EQ(text.find("player_"), std::string::npos);
}

// The cipher and the encoding, written here from their description.
std::string ModelResponse(const std::string& text, const std::string& secret) {
  unsigned char s[256];
  for (int i = 0; i < 256; i++) s[i] = static_cast<unsigned char>(i);
  for (int i = 0, j = 0; i < 256; i++) {
    j = (j + s[i] + static_cast<unsigned char>(secret[size_t(i) % secret.size()])) % 256;
    std::swap(s[i], s[j]);
  }
  std::string c;
  for (int i = 0, j = 0, k = 0; k < int(text.size()); k++) {
    const unsigned char p = static_cast<unsigned char>(text[size_t(k)]);
    i = (i + 1 + p) % 256;
    j = (j + s[i]) % 256;
    std::swap(s[i], s[j]);
    c += char(p ^ s[(s[i] + s[j]) % 256]);
  }
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  while (c.size() % 3) c += '\0';
  for (size_t a = 0; a < c.size(); a += 3) {
    const unsigned v = unsigned(static_cast<unsigned char>(c[a])) << 16 |
                       unsigned(static_cast<unsigned char>(c[a + 1])) << 8 | static_cast<unsigned char>(c[a + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += alphabet[(v >> shift) & 63];
  }
  return out;
}

TEST_F(Reporter, TheChallengeIsAnsweredWithTheEncipheredText) {
  FirstHeartbeat();
  const std::string challenge = "Zq9xT4" "00" "0A0B0C0D" "1F90";  // options, address, port
  std::vector<uint8_t> payload(challenge.begin(), challenge.end());
  payload.push_back(0);
  FromMaster(1, payload);
  const std::vector<uint8_t> reply = master.Next();
  ASSERT_GE(reply.size(), 6u);
  EXPECT_EQ(reply[0], 1);
  EXPECT_EQ(std::vector<uint8_t>(reply.begin() + 1, reply.begin() + 5), key);
  EXPECT_EQ(Text(reply, 5), ModelResponse(challenge, "Key123") + std::string(1, '\0'));
}

// The public address the master tells in its challenge goes to the callback and into the next
// heartbeat as the signed number whose little-endian bytes are the address in network order.
TEST_F(Reporter, TheMastersViewOfOurAddressReachesTheCallbackAndTheNextHeartbeat) {
  static uint32_t seenIp;
  static uint16_t seenPort;
  seenIp = 0, seenPort = 0;
  const uint64_t start = GetTimeMicros();
  transport_test::SteppedClock clock;
  clock.Advance(start - transport_test::SteppedClock::Now() + 1000000);
  SessionReporterSetPublicAddressCallback(nullptr, [](uint32_t ip, uint16_t port, void*) {
    seenIp = ip;
    seenPort = port;
  });
  FirstHeartbeat();
  const std::string challenge = "Zq9xT4" "00" "01020304" "1F90";
  std::vector<uint8_t> payload(challenge.begin(), challenge.end());
  payload.push_back(0);
  FromMaster(1, payload);
  master.Next();  // the answer
  EXPECT_EQ(seenIp, 0x01020304u);
  EXPECT_EQ(seenPort, 8080);
  SessionReporterStateChanged(nullptr);  // held until 10 s after the last heartbeat
  clock.Advance(10001000);
  SessionReporterThink(nullptr);
  const std::string beat = Text(master.Next());
  EXPECT_NE(beat.find("publicip\0" "67305985\0publicport\0" "8080\0"s), std::string::npos);
  SessionReporterSetPublicAddressCallback(nullptr, nullptr);
}

TEST_F(Reporter, QueriesGetTheKeysTheyAskFor) {
  // 1 (hostname), 0, 0: the host name's value alone.
  Query({1, 1, 0, 0});
  EXPECT_EQ(Text(browser.Next()), "\x00\x01\x02\x03\x04Host\0"s);
  // Counts that promise more ids than the query carries, and a query of two bytes: no answer
  // (the next answer is that of the query after them).
  Query({3, 1, 5});
  Query({255, 0});
  Query({0, 255, 0});
  const std::string players = Text(browser.Next());
  EXPECT_EQ(players, "\x00\x01\x02\x03\x04\x00\x02player_\0score_\0\0P0\0" "0\0P1\0" "10\0"s);
  // All of all three kinds in one datagram.
  Query({255, 255, 255});
  const std::string all = Text(browser.Next());
  EXPECT_NE(all.find("hostname\0Host\0"s), std::string::npos);
  EXPECT_NE(all.find("player_"), std::string::npos);
  EXPECT_TRUE(browser.Idle());
}

TEST_F(Reporter, ASplitAnswerTakesAtMostEightDatagrams) {
  session.serverKeys = 3 + 150;  // 150 values of 90 characters: more than 8 datagrams hold
  Query({0, 0, 0, 1});
  std::vector<std::vector<uint8_t>> parts;
  for (;;) {
    std::vector<uint8_t> d = browser.Next();
    ASSERT_FALSE(d.empty());
    ASSERT_GE(d.size(), 15u);
    EXPECT_EQ(Text(d).substr(5, 9), "splitnum\0"s);
    EXPECT_EQ(d[14] & 0x7F, int(parts.size()));
    EXPECT_LE(d.size(), 1400u);
    parts.push_back(d);
    if ((d[14] & 0x80) || parts.size() == 8) break;
  }
  EXPECT_EQ(parts.size(), 8u);
  EXPECT_EQ(parts[0][15], 0);  // the server section first
  EXPECT_NE(Text(parts[0]).find("hostname\0Host\0"s), std::string::npos);
  // A small session fits in one, marked last, with the player section after the server's.
  session.serverKeys = 3;
  Query({0, 0, 0, 1});
  const std::vector<uint8_t> one = browser.Next();
  ASSERT_GE(one.size(), 15u);
  EXPECT_EQ(one[14], 0x80);
  EXPECT_NE(Text(one).find("player_\0\0P0\0P1\0\0"s), std::string::npos);
}

TEST_F(Reporter, QueryChallengesAreLimitedPerSourceAndExpire) {
  const uint64_t start = GetTimeMicros();
  transport_test::SteppedClock clock;
  clock.Advance(start - transport_test::SteppedClock::Now());
  FirstHeartbeat();
  FromMaster(1, {'a', 'b', 'c', 'd', '8', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', 0});
  master.Next();
  // Options bit 7: queries need a challenge.
  Query({1, 1, 0, 0});
  for (int i = 0; i < 6; i++) {
    Deliver(9, {9, 9, 9, 9}, {}, browser.Address());
    EXPECT_EQ(browser.Next()[0], 9) << i;
  }
  Deliver(9, {9, 9, 9, 9}, {}, browser.Address());  // a seventh while six live
  Query({0, 0, 0});                                    // needs a challenge: nothing either
  EXPECT_TRUE(browser.Idle());
  clock.Advance(4001000);
  SessionReporterThink(nullptr);
  Deliver(9, {9, 9, 9, 9}, {}, browser.Address());
  const std::vector<uint8_t> answer = browser.Next();
  ASSERT_GE(answer.size(), 6u);
  const int32_t value = int32_t(std::strtol(Text(answer, 5).c_str(), nullptr, 10));
  const uint32_t v = uint32_t(value);
  const std::vector<uint8_t> query = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), 1, 1, 0, 0};
  Query(query);
  EXPECT_EQ(Text(browser.Next()), "\x00\x01\x02\x03\x04Host\0"s);
  Query(query);  // once only
  EXPECT_TRUE(browser.Idle());
}

TEST_F(Reporter, PastTheAnswerRateASourceGetsNoQueryAnswerThatSecond) {
  const uint64_t start = GetTimeMicros();
  transport_test::SteppedClock clock;
  clock.Advance(start - transport_test::SteppedClock::Now() + 1000000);  // a second of its own
  SessionReporterSetAnswersPerSecond(nullptr, 2);
  for (int i = 0; i < 3; i++) Query({1, 1, 0, 0});
  Deliver(9, {9, 9, 9, 9}, {}, browser.Address());
  Endpoint other(0x7F000002u);
  Deliver(0, {1, 2, 3, 4}, {1, 1, 0, 0}, other.Address());
  EXPECT_EQ(Text(other.Next()), "\x00\x01\x02\x03\x04Host\0"s);
  EXPECT_FALSE(browser.Next().empty());
  EXPECT_FALSE(browser.Next().empty());
  EXPECT_TRUE(browser.Idle());  // the third query and the challenge request
  clock.Advance(1000000);
  Query({1, 1, 0, 0});
  EXPECT_FALSE(browser.Next().empty());
}

// A split answer counts as its most datagrams (8): with 8 a second it leaves no room for another.
TEST_F(Reporter, ASplitAnswerSpendsEightOfTheSourcesAnswersThatSecond) {
  const uint64_t start = GetTimeMicros();
  transport_test::SteppedClock clock;
  clock.Advance(start - transport_test::SteppedClock::Now() + 1000000);  // a second of its own
  SessionReporterSetAnswersPerSecond(nullptr, 8);
  Query({255, 255, 255, 1});
  EXPECT_FALSE(browser.Next().empty());
  while (!browser.Idle()) browser.Next();
  Query({1, 1, 0, 0});
  EXPECT_TRUE(browser.Idle());
  SessionReporterSetAnswersPerSecond(nullptr, 7);
  clock.Advance(1000000);
  Query({255, 255, 255, 1});  // more than a second's answers: refused outright
  EXPECT_TRUE(browser.Idle());
  Query({1, 1, 0, 0});
  EXPECT_FALSE(browser.Next().empty());
}

TEST_F(Reporter, MasterDatagramsCountOnlyFromTheMaster) {
  FirstHeartbeat();
  Endpoint stranger;
  const std::vector<uint8_t> cookieMessage = {0, 0, 0, 7, 0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2, 0x00, 0x00, 0x30, 0x39};
  SessionReporterSetNatCookieCallback(nullptr, &Session::Cookie);
  Deliver(6, key, cookieMessage, stranger.Address());
  Deliver(4, key, {1, 'x', 0}, stranger.Address());
  EXPECT_TRUE(session.cookies.empty());
  EXPECT_TRUE(session.errors.empty());
  EXPECT_TRUE(stranger.Idle());
  // From the master: the cookie reaches the callback once, however often the message comes.
  FromMaster(6, cookieMessage);
  FromMaster(6, cookieMessage);
  EXPECT_EQ(session.cookies, std::vector<uint32_t>{12345u});
  for (int i = 0; i < 2; i++) {
    const std::vector<uint8_t> ack = master.Next();
    ASSERT_EQ(ack.size(), 9u);
    EXPECT_EQ(ack[0], 7);
    EXPECT_EQ(ack[8], 7);
  }
}

TEST_F(Reporter, WithoutTheMasterNothingIsAnnounced) {
  SessionReporterShutdown(nullptr);
  master.Next();
  GMatchmakingSettings.masterHostPattern.clear();
  EXPECT_EQ(Init(true), 3);  // no host: the server leaves reporting off
  ASSERT_EQ(Init(false), 0);
  SessionReporterThink(nullptr);
  SessionReporterStateChanged(nullptr);
  EXPECT_TRUE(master.Idle());
  Query({1, 1, 0, 0});  // queries are still answered
  EXPECT_EQ(Text(browser.Next()), "\x00\x01\x02\x03\x04Host\0"s);
}

TEST_F(Reporter, TheHookHandsQueriesOverOnlyWhileReportingIsActive) {
  const std::vector<uint8_t> query = {0xFE, 0xFD, 0, 1, 2, 3, 4, 1, 1, 0, 0};
  EXPECT_FALSE(PeerRawPacketHook(query.data(), int(query.size()), browser.Address()));
  SetQueryReportActive(true);
  EXPECT_TRUE(PeerRawPacketHook(query.data(), int(query.size()), browser.Address()));
  SetQueryReportActive(false);
  EXPECT_EQ(Text(browser.Next()), "\x00\x01\x02\x03\x04Host\0"s);
}

// The shipped road: the server's game socket, the peer's raw-packet hook while reporting is
// active, the reporter; the master stand-in talks to the game port as the service would.
TEST(ReporterOnTheGameSocket, TheMastersCookieReachesTheServerThroughThePeersHook) {
  const MatchmakingSettings saved = GMatchmakingSettings;
  master_test::MasterStandIn master;
  ASSERT_TRUE(master.IsOpen());
  master.PointSettingsHere();
  SessionReporterSetMasterHost("");
  Ref<NetPool> pool = new NetPool(new PeerChannelFactoryUDP);
  BitMaskMTS ports;
  ports.Set(0);
  Ref<NetPeerUDP> peer = pool->createPeer(&ports, &PeerRawPacketHook);
  ASSERT_TRUE(peer);
  {
    NetServer server(peer);
    ASSERT_EQ(GetServerSocket(), peer->GetSocket());
    Session session;
    ASSERT_EQ(SessionReporterInit(nullptr, GetServerSocket(), server.GetPort(), "vexa2dmpc", MatchmakingSecretKey(),
                                  true, true, &Session::ServerKey, &Session::PlayerKey, &Session::TeamKey,
                                  &Session::KeyList, &Session::Count, &Session::Error, &session),
              0);
    SessionReporterSetNatCookieCallback(nullptr, &Session::Cookie);
    SetQueryReportActive(true);
    SessionReporterThink(nullptr);
    const std::vector<uint8_t> beat = master.Next();
    ASSERT_FALSE(beat.empty());
    EXPECT_EQ(beat[0], 3);
    master.SendNatCookie(77, 4242);
    const std::vector<uint8_t> ack = master.Next();  // through the peer's thread and hook
    ASSERT_EQ(ack.size(), 9u);
    EXPECT_EQ(ack[0], 7);
    // The callback runs on the peer's thread, under the matchmaking lock.
    EXPECT_TRUE(Eventually([&] {
      platform::ScopedCriticalSection hold(MatchmakingLock());
      return session.cookies == std::vector<uint32_t>{4242u};
    }));
    SetQueryReportActive(false);
    SessionReporterShutdown(nullptr);
    master.Next();
  }
  pool = nullptr;
  ShutdownTransport();
  GMatchmakingSettings = saved;
}

}  // namespace
