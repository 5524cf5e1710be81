/*
 * Checks the matchmaking foundation (array, string pool, random sequence, machine identifier),
 * then the availability check and NAT negotiation over real loopback sockets. The network tests
 * share global state: the fixtures save GMatchmakingSettings, point it at a local service and put
 * it back afterwards, and they reset AvailabilityState because negotiation reads it before
 * starting. Nothing advances by itself on the client side, so each test must keep calling
 * AvailabilityCheckPoll or NNThink until a result shows up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "nat_stand_in.hpp"
#include "net/matchmaking/mm_foundation.hpp"
#include "net/matchmaking/nat_negotiation.hpp"
#include "platform/net/udp_socket.hpp"
#include "platform/os/registry.hpp"
#include "platform/os/system_registry.hpp"
#include "support/temp_dir.hpp"
#include "support/eventually.hpp"
#include "../transport/transport_test_support.hpp"

namespace {

namespace udp = platform::net;
using test_support::Eventually;

// Plain subtraction is enough for ordering here: the values compared lie between -3 and 100, so
// the difference cannot overflow.
int CompareInts(const void* a, const void* b) { return *static_cast<const int*>(a) - *static_cast<const int*>(b); }

TEST(MmArray, GrowsByItsStepAndSearchesWithinItsBounds) {
  // A step of 0 selects the default of 8, which is both the first capacity and the amount added
  // when the ninth element arrives.
  MmArray* a = MmArrayNew(sizeof(int), 0, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->capacity, 8);
  for (int i = 0; i < 8; i++) MmArrayAppend(a, &i);
  EXPECT_EQ(a->capacity, 8);
  // The value 8 lands at index 8, so every element equals its own index and a search result can be
  // read as either.
  const int ninth = 8;
  MmArrayAppend(a, &ninth);
  EXPECT_EQ(a->capacity, 16);
  EXPECT_EQ(MmArrayAt(a, -1), nullptr);
  EXPECT_EQ(MmArrayAt(a, MmArrayCount(a)), nullptr);
  EXPECT_EQ(*static_cast<int*>(MmArrayAt(a, 8)), 8);
  // -3 sorts before every element and 100 after every one, so the misses cover both ends. In the
  // last search the start index 6 already lies past the match at index 5, hence -1.
  const int present = 5, absent = 100, between = -3;
  EXPECT_EQ(MmArraySearch(a, &present, &CompareInts, 0, true), 5);
  EXPECT_EQ(MmArraySearch(a, &absent, &CompareInts, 0, true), -1);
  EXPECT_EQ(MmArraySearch(a, &between, &CompareInts, 2, true), -1);
  EXPECT_EQ(MmArraySearch(a, &present, &CompareInts, 6, false), -1);
  MmArrayFree(a);
}

// The first spelling interned is the one kept: "HostName" gets the pointer of "hostname" and adds
// a reference, so each intern needs its own release.
TEST(MmStringPool, InterningIgnoresCaseAndCountsReferences) {
  const char* first = MmStringIntern("hostname");
  const char* again = MmStringIntern("HostName");
  EXPECT_EQ(first, again);
  EXPECT_STREQ(again, "hostname");
  EXPECT_EQ(MmStringReferences("HOSTNAME"), 2);
  MmStringRelease(again);
  EXPECT_EQ(MmStringReferences("hostname"), 1);
  MmStringRelease(first);
  EXPECT_EQ(MmStringReferences("hostname"), 0);
  MmStringPoolFreeIfEmpty();
  // The hash of the service: h = lower(c) - h x 1664117991.
  uint32_t h = 0;
  // Unsigned arithmetic wraps modulo 2^32. For "ab": h is 97 after 'a', then 98 - 97 x 1664117991
  // wraps to 1789312219, which gives bucket 219 of 500. Hashing "AB" must land there too, since
  // letters are lowered first.
  for (char c : std::string("ab")) h = uint32_t(uint8_t(c)) - h * 1664117991u;
  EXPECT_EQ(MmStringHash("AB", 500), int(h % 500));
}

// Each value is the previous one times 16807 modulo 2^31 - 1. From seed 1 the second is 16807 x
// 16807 = 282475249, still below the modulus. A range whose ends are equal yields that end.
TEST(MmRandom, MinimalStandardSequence) {
  MmRandomSeed(1);
  EXPECT_EQ(MmRandomNext(), 16807u);
  EXPECT_EQ(MmRandomNext(), 282475249u);
  EXPECT_EQ(MmRandomRange(4, 4), 4);
}

// The identifier in a key store of the test's own.
TEST(MachineId, KeptWhenNineteenCharactersLongElseMadeAnew) {
  test_support::TempDir dir;
  platform::Registry store;
  ASSERT_TRUE(store.Open(dir.Path().string()));
  // MachineIdGet reads and writes through the system registry, so the test's store takes its place
  // until the previous one is put back at the end.
  platform::Registry* previous = platform::SetSystemRegistry(&store);
  const std::string key =
      platform::RegistryKeyPath(platform::kRegistryCurrentUser, GMatchmakingSettings.registrationKey);
  ASSERT_TRUE(store.CreateKey(key));
  // Four groups of four and three dashes make 19 characters; the identifier handed out is the 16
  // without dashes.
  ASSERT_TRUE(store.SetString(key, "Crypt", "abcd-efgh-ijkl-mnop"));
  EXPECT_STREQ(MachineIdGet(), "abcdefghijklmnop");
  // One character short (18) and one too many (20): both must be replaced in the store by a fresh
  // identifier of the right shape.
  for (const char* wrong : {"abcd-efgh-ijkl-mno", "abcd-efgh-ijkl-mnopq"}) {
    ASSERT_TRUE(store.SetString(key, "Crypt", wrong));
    const std::string made = MachineIdGet();
    std::string stored;
    ASSERT_TRUE(store.GetString(key, "Crypt", &stored));
    ASSERT_EQ(stored.size(), 19u) << wrong;
    EXPECT_EQ(stored[4], '-');
    EXPECT_EQ(stored[9], '-');
    EXPECT_EQ(stored[14], '-');
    EXPECT_EQ(made.size(), 16u);
    std::string undashed;
    for (char c : stored)
      if (c != '-') undashed.push_back(c);
    EXPECT_EQ(made, undashed);
  }
  platform::SetSystemRegistry(previous);
}

// The availability host: a socket of the test on 127.0.0.1.
class Availability : public ::testing::Test {
protected:
  // Binding to port 0 lets the system pick a free port, which is then read back into the settings;
  // the check must start after this to reach the test's socket.
  void SetUp() override {
    saved = GMatchmakingSettings;
    int error = 0;
    service = udp::UdpOpen(&error);
    ASSERT_TRUE(service >= 0 && udp::UdpBind(service, 0x7F000001u, 0, &error));
    GMatchmakingSettings.availabilityHost = "127.0.0.1";
    GMatchmakingSettings.availabilityPort = udp::UdpLocalPort(service);
  }
  void TearDown() override {
    udp::UdpClose(service);
    GMatchmakingSettings = saved;
    AvailabilityState = 0;
  }
  // The next request the service gets; its sender.
  std::vector<uint8_t> TakeRequest(NetAddress& from) {
    // An empty result means that no request came within the wait; a failed receive is clamped to
    // zero bytes and looks the same to the caller.
    std::vector<uint8_t> d(128);
    int error = 0;
    if (udp::UdpPoll(service, 5000) != 1) return {};
    const int n = udp::UdpReceiveFrom(service, d.data(), d.size(), &from.ip, &from.port, &error);
    d.resize(size_t(std::max(n, 0)));
    return d;
  }
  // The status travels big-endian after the three header bytes, so status 1 is sent as 00 00 00
  // 01. The socket is a parameter so that a test can also answer from the wrong sender.
  void Answer(int socket, const NetAddress& to, uint32_t status) {
    const uint8_t d[7] = {0xFE, 0xFD, 0x09, uint8_t(status >> 24), uint8_t(status >> 16), uint8_t(status >> 8),
                          uint8_t(status)};
    int error = 0;
    udp::UdpSendTo(socket, d, sizeof d, to.ip, to.port, &error);
  }
  MatchmakingSettings saved;
  int service = -1;
};

TEST_F(Availability, AnswerFromTheServiceOnlyAndItsStatusBits) {
  AvailabilityCheckStart("vexa2dmpc");
  NetAddress client;
  const std::vector<uint8_t> request = TakeRequest(client);
  // sizeof counts the literal's closing NUL, which is part of the request: 1 type byte, 4 zero
  // bytes, 9 name characters and the NUL make 15.
  const char expected[] = "\x09\0\0\0\0vexa2dmpc";
  ASSERT_EQ(request, std::vector<uint8_t>(expected, expected + sizeof expected));
  EXPECT_STREQ(MatchmakingGameName(), "vexa2dmpc");
  // From a stranger, and too short: ignored.
  int error = 0;
  // The stranger sends a well-formed answer, so only its source address can get it refused; the
  // service's own six-byte answer is one byte short of the status.
  const int stranger = udp::UdpOpen(&error);
  ASSERT_GE(stranger, 0);
  Answer(stranger, client, 1);
  const uint8_t shortAnswer[6] = {0xFE, 0xFD, 0x09, 0, 0, 0};
  udp::UdpSendTo(service, shortAnswer, sizeof shortAnswer, client.ip, client.port, &error);
  std::this_thread::yield();
  EXPECT_EQ(AvailabilityCheckPoll(), 0);
  Answer(service, client, 1);
  ASSERT_TRUE(Eventually([] { return AvailabilityCheckPoll() != 0; }));
  EXPECT_EQ(AvailabilityState, 2);
  udp::UdpClose(stranger);

  // A new start has to clear the earlier result, otherwise the poll below would return the old 2
  // at once. Status 1 ends in state 2, status 2 in state 3.
  AvailabilityCheckStart("vexa2dmpc");
  TakeRequest(client);
  Answer(service, client, 2);
  ASSERT_TRUE(Eventually([] { return AvailabilityCheckPoll() != 0; }));
  EXPECT_EQ(AvailabilityState, 3);
}

TEST_F(Availability, SilenceCountsAsAvailableAfterOneResend) {
  // The stepped clock must be in place before the start, so that the send time and the later polls
  // use the same time. Its steps are microseconds.
  transport_test::SteppedClock clock;
  AvailabilityCheckStart("vexa2dmpc");
  NetAddress client;
  ASSERT_FALSE(TakeRequest(client).empty());
  clock.Advance(2000000);
  EXPECT_EQ(AvailabilityCheckPoll(), 0);
  clock.Advance(1000);
  EXPECT_EQ(AvailabilityCheckPoll(), 0);  // sent again
  ASSERT_FALSE(TakeRequest(client).empty());
  // The resend starts a second wait of 2 s. At exactly 2000000 the check is still pending; only
  // the step beyond it gives up and reports 1, available.
  clock.Advance(2000000);
  EXPECT_EQ(AvailabilityCheckPoll(), 0);
  clock.Advance(1000);
  EXPECT_EQ(AvailabilityCheckPoll(), 1);
}

TEST_F(Availability, NoServiceHostAnswersUnavailableWithoutSending) {
  GMatchmakingSettings.availabilityHost.clear();
  AvailabilityCheckStart("vexa2dmpc");
  EXPECT_EQ(AvailabilityCheckPoll(), 2);
  EXPECT_NE(udp::UdpPoll(service, 0), 1);
}

// A result of -1 means that the callback has not run, which the tests use both to wait for
// completion and to prove that none happened.
struct Outcome {
  int result = -1;
  int socket = -1;
  NetAddress peer{0, 0};
};

void Completed(int result, int socket, const NetAddress& peer, void* userData) {
  auto* o = static_cast<Outcome*>(userData);
  o->result = result;
  o->socket = socket;
  o->peer = peer;
}

class Negotiation : public ::testing::Test {
protected:
  void SetUp() override {
    saved = GMatchmakingSettings;
    ASSERT_TRUE(standIn.IsOpen());
    standIn.PointSettingsHere();
    // State 1 stands for a finished check with the service available; with state 3 a negotiation
    // is refused at the start.
    AvailabilityState = 1;
  }
  void TearDown() override {
    NatNegotiationFreeAll();
    GMatchmakingSettings = saved;
    AvailabilityState = 0;
  }
  nat_test::NatStandIn standIn;
  MatchmakingSettings saved;
};

TEST_F(Negotiation, TwoSidesOfOneCookieMeetAndFinishWithZero) {
  Outcome joining, hosting;
  ASSERT_EQ(NNBeginNegotiationWithSocket(-1, 1234, 0, nullptr, &Completed, &joining), 0);
  ASSERT_EQ(NNBeginNegotiationWithSocket(-1, 1234, 1, nullptr, &Completed, &hosting), 0);
  ASSERT_TRUE(Eventually([&] {
    NNThink();
    return joining.result != -1 && hosting.result != -1;
  }));
  EXPECT_EQ(joining.result, 0);
  EXPECT_EQ(hosting.result, 0);
  // Each side's socket is its own, left open for it; the peer is the other one's.
  EXPECT_EQ(joining.peer.port, udp::UdpLocalPort(hosting.socket));
  // The callback comes before a negotiation is dropped: it lives on while its report is
  // outstanding, so thinking must go on until the count is zero.
  EXPECT_EQ(hosting.peer.port, udp::UdpLocalPort(joining.socket));
  ASSERT_TRUE(Eventually([&] {
    NNThink();
    return NNNegotiationCount() == 0;
  }));
  EXPECT_GE(standIn.reports.load(), 2);
  udp::UdpClose(joining.socket);
  udp::UdpClose(hosting.socket);
}

// A datagram of a CONNECT from outside the service, and a PING from elsewhere than the
// CONNECT named, change nothing; cancelling one negotiation leaves the other running.
TEST_F(Negotiation, StrangersChangeNothingAndCancellingOneLeavesTheOther) {
  Outcome first, second;
  ASSERT_EQ(NNBeginNegotiationWithSocket(-1, 77, 0, nullptr, &Completed, &first), 0);
  ASSERT_EQ(NNBeginNegotiationWithSocket(-1, 88, 0, nullptr, &Completed, &second), 0);
  // The layout is magic, version 4, type 5 for CONNECT, the cookie big-endian in bytes 8 to 11,
  // the peer's address in 12 to 15 and its port in 16 and 17 (0x1388 is 5000).
  uint8_t connect[20] = {};
  std::memcpy(connect, kNatMagic, 6);
  connect[6] = 4;
  connect[7] = 5;
  connect[11] = 77;
  connect[12] = 10;  // 10.0.0.9:5000
  connect[15] = 9;
  connect[16] = 0x13;
  connect[17] = 0x88;
  EXPECT_TRUE(NatNegotiationProcessPacket(connect, 20, NetAddress{0x7F000009u, 27901}));
  uint8_t ping[20] = {};
  // The PING reuses magic, version and cookie, and comes from the very address the forged CONNECT
  // named. Had that CONNECT been accepted, this would move the negotiation forward.
  std::memcpy(ping, connect, 12);
  ping[7] = 7;
  ping[18] = ping[19] = 1;
  EXPECT_TRUE(NatNegotiationProcessPacket(ping, 20, NetAddress{0x0A000009u, 5000}));
  const uint8_t other[12] = {1, 2, 3};
  // The return value tells whether the datagram belongs to negotiation, not whether it had an
  // effect: the two ignored ones give true, and one without the magic gives false.
  EXPECT_FALSE(NatNegotiationProcessPacket(other, 12, NetAddress{0x7F000009u, 1}));
  for (int i = 0; i < 5; i++) NNThink();
  EXPECT_EQ(first.result, -1);
  EXPECT_EQ(NNNegotiationCount(), 2);
  // Cancelling removes the negotiation without calling back, which is why first.result is still -1
  // at the end.
  NNCancelNegotiation(77, 0);
  EXPECT_EQ(NNNegotiationCount(), 1);
  // The other one still runs: with its partner it finishes.
  Outcome partner;
  ASSERT_EQ(NNBeginNegotiationWithSocket(-1, 88, 1, nullptr, &Completed, &partner), 0);
  ASSERT_TRUE(Eventually([&] {
    NNThink();
    return second.result != -1 && partner.result != -1;
  }));
  EXPECT_EQ(second.result, 0);
  EXPECT_EQ(first.result, -1);
  udp::UdpClose(second.socket);
  udp::UdpClose(partner.socket);
}

TEST_F(Negotiation, ServiceErrorsAndAnUnavailableServiceGiveTheirResults) {
  standIn.connectError = 1;
  Outcome a, b;
  ASSERT_EQ(NNBeginNegotiationWithSocket(-1, 5, 0, nullptr, &Completed, &a), 0);
  ASSERT_EQ(NNBeginNegotiationWithSocket(-1, 5, 1, nullptr, &Completed, &b), 0);
  ASSERT_TRUE(Eventually([&] {
    NNThink();
    return a.result != -1 && b.result != -1;
  }));
  EXPECT_EQ(a.result, 1);
  EXPECT_EQ(a.socket, -1);
  // An unavailable service is reported by the return value of the call itself, so there is no need
  // to think or wait for a callback.
  AvailabilityState = 3;
  EXPECT_EQ(NNBeginNegotiationWithSocket(-1, 6, 0, nullptr, &Completed, &a), 2);
}

}  // namespace
