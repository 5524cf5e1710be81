/*
 * Checks how the enumerator asks for sessions and keeps its list of answers. Some tests start a
 * real server and wait for its reply over loopback; the others build description blocks by hand
 * and pass them to the client peer as if they had come from a chosen address. The second way needs
 * no waiting, so lengths, limits and expiry can be checked exactly. Replies count only between
 * StartEnum and StopEnum, which is why those tests start an enumeration first.
 */
#include "net/transport/net_session_enum.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "net/transport/net_peer_udp.hpp"
#include "net/transport/net_server.hpp"
#include "net/transport/transport_config.hpp"
#include "support/eventually.hpp"
#include "support/recording_frame_functions.hpp"
#include "transport_test_support.hpp"

namespace {

using test_support::Eventually;
using transport_test::MakePacket;

constexpr uint32_t kEnumMagic = 0x25252525u;

// Little-endian, written over existing bytes; the vector must already reach `at + 4`.
void EnumPut(std::vector<uint8_t>& out, int at, uint32_t v) {
  for (int i = 0; i < 4; i++) out[size_t(at + i)] = uint8_t(v >> (8 * i));
}

// A description block from its layout, of 446 or 352 bytes.
std::vector<uint8_t> Block(size_t size, const std::string& name) {
  // Zero filling ends each text and leaves the fields that are not set at 0.
  std::vector<uint8_t> b(size, 0);
  EnumPut(b, 0, 0xFFF1E8ACu);
  std::memcpy(&b[4], name.data(), name.size());
  EnumPut(b, 260, 160);
  EnumPut(b, 264, 150);
  std::memcpy(&b[268], "1.60", 4);
  b[276] = 33;
  std::memcpy(&b[277], "STR_MISSION", 11);
  std::memcpy(&b[316], "Island", 6);
  EnumPut(b, 332, 7);
  EnumPut(b, 336, 10);
  // Two bits at once: 2 is the password, as in the server's own block, and 1 is read back as
  // flag0.
  b[340] = 3;
  EnumPut(b, 344, 4);
  // The short block ends at 352, so these writes would run past it. Its reader has to do without
  // mods and the last three values.
  if (size == 446) {
    std::memcpy(&b[352], "base;extra", 10);
    b[432] = 1;
    EnumPut(b, 434, 11);
    EnumPut(b, 438, 12);
    EnumPut(b, 442, 13);
  }
  return b;
}

class Enumeration : public ::testing::Test {
protected:
  void SetUp() override {
    pool = new NetPool(new PeerChannelFactoryUDP);
    BitMaskMTS ports;
    ports.Set(0);
    clientPeer = pool->createPeer(&ports, &PeerRawPacketHook);
    serverPeer = pool->createPeer(&ports, &PeerRawPacketHook);
    ASSERT_TRUE(clientPeer && serverPeer);
    enumerator = std::make_unique<NetSessionEnum>(clientPeer);
    ASSERT_TRUE(enumerator->Init(kEnumMagic));
  }
  // Enumerator and server use the pool's peers, so they go before the pool.
  void TearDown() override {
    enumerator.reset();
    server.reset();
    pool = nullptr;
    ShutdownTransport();
  }
  void StartServer() {
    server = std::make_unique<NetServer>(serverPeer);
    NetClientVersion version;
    version.version = 160;
    version.requiredVersion = 150;
    version.modText = "base";
    ASSERT_TRUE(server->Init("Listed", "", 10, 0, 0, 0, version, false, kEnumMagic));
  }
  // A reply that arrived from `from` as the client peer's socket would hand it over.
  void Inject(const std::vector<uint8_t>& block, const NetAddress& from) {
    // Handled within the call, so a test can look at the list right afterwards without polling.
    const std::vector<uint8_t> p = MakePacket(1, MSG_CONTROL | MSG_PEER_CONTROL, 0, 0, 0, block);
    clientPeer->HandleDatagram(p.data(), int(p.size()), from);
  }
  std::vector<SessionInfo> Sessions() {
    std::vector<SessionInfo> out;
    enumerator->GetSessions(out);
    return out;
  }

  Ref<NetPool> pool;
  Ref<NetPeerUDP> clientPeer, serverPeer;
  std::unique_ptr<NetSessionEnum> enumerator;
  std::unique_ptr<NetServer> server;
};

TEST_F(Enumeration, AServerTwelvePortsUpIsListedWithItsOwnPort) {
  StartServer();
  const int port = serverPeer->GetPort();
  // Keeps the base port below above zero.
  ASSERT_GT(port, 12);
  // The enumeration starts at a base port and tries others above it, 15 requests for one host. A
  // server on 2314 is thus found from 2302, and must be listed under 2314.
  ASSERT_TRUE(enumerator->StartEnum("127.0.0.1", port - 12, {}));
  EXPECT_EQ(enumerator->GetRequestCount(), 15u);
  std::vector<SessionInfo> sessions;
  ASSERT_TRUE(Eventually([&] {
    sessions = Sessions();
    return !sessions.empty();
  }));
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_STREQ(sessions[0].address.CStr(), ("127.0.0.1:" + std::to_string(port)).c_str());
  EXPECT_STREQ(sessions[0].name.CStr(), "Listed");
  EXPECT_EQ(sessions[0].actualVersion, 160);
  EXPECT_EQ(sessions[0].requiredVersion, 150);
  EXPECT_EQ(sessions[0].maxPlayers, 10);
  EXPECT_STREQ(sessions[0].mods.CStr(), "base");
  EXPECT_STREQ(sessions[0].blank.CStr(), " ");
  EXPECT_GE(sessions[0].ping, 0);
}

TEST_F(Enumeration, BothBlockLengthsAreRead) {
  // Only opens the enumeration, so that the injected replies count.
  enumerator->StartEnum("127.0.0.1", 1, {});
  // Each block comes from a different address and so makes a session of its own.
  Inject(Block(446, "New"), NetAddress{0x0A000001u, 2302});
  Inject(Block(352, "Old"), NetAddress{0x0A000002u, 2302});
  Inject(Block(400, "Odd"), NetAddress{0x0A000003u, 2302});  // neither length
  const std::vector<SessionInfo> s = Sessions();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_STREQ(s[0].name.CStr(), "New");
  EXPECT_STREQ(s[0].mods.CStr(), "base;extra");
  EXPECT_TRUE(s[0].equalMods);
  EXPECT_EQ(s[0].valueB, 11);
  EXPECT_EQ(s[0].valueC, 12);
  EXPECT_EQ(s[0].valueD, 13);
  EXPECT_STREQ(s[1].name.CStr(), "Old");
  EXPECT_STREQ(s[1].mods.CStr(), "");
  EXPECT_FALSE(s[1].equalMods);
  EXPECT_EQ(s[1].valueB, 0);
  EXPECT_EQ(s[1].valueC, 0);
  EXPECT_EQ(s[1].valueD, 0);
  // The fields before offset 352 read the same from both lengths.
  for (const SessionInfo& i : s) {
    EXPECT_TRUE(i.password);
    EXPECT_TRUE(i.flag0);
    EXPECT_EQ(i.missionKind, 1);
    EXPECT_STREQ(i.missionText.CStr(), "STR_MISSION");
    EXPECT_STREQ(i.world.CStr(), "Island");
    EXPECT_STREQ(i.versionText.CStr(), "1.60");
    EXPECT_EQ(i.numPlayers, 4);
    EXPECT_EQ(i.valueA, 7);
  }
}

TEST_F(Enumeration, RecentAnswersSpareTheQueryAndSilenceForgetsTheSession) {
  const uint64_t start = GetTimeMicros();
  transport_test::SteppedClock clock;
  clock.Advance(start - transport_test::SteppedClock::Now());
  enumerator->StartEnum("10.0.0.5", 2302, {});
  const uint32_t first = enumerator->GetRequestCount();
  // The reply comes from port 2314, not from the 2302 that was asked for, and still spares the
  // host its next query.
  Inject(Block(446, "Far"), NetAddress{0x0A000005u, 2314});
  clock.Advance(2000000);
  enumerator->StartEnum("10.0.0.5", 2302, {});
  EXPECT_EQ(enumerator->GetRequestCount(), first);  // answered 2 s ago
  // 2 s + 3 s = 5 s since the answer: old enough for another 15 requests, but the session is still
  // listed.
  clock.Advance(3000000);
  enumerator->StartEnum("10.0.0.5", 2302, {});
  EXPECT_EQ(enumerator->GetRequestCount(), first + 15);  // 5 s ago
  EXPECT_EQ(Sessions().size(), 1u);
  clock.Advance(11000000);  // 16 s of silence
  EXPECT_TRUE(Sessions().empty());
}

TEST_F(Enumeration, SixteenSessionsAtMost) {
  enumerator->StartEnum("127.0.0.1", 1, {});
  // 17 sessions from different addresses. S15 in the last place shows that a full list turns the
  // newcomer S16 away and does not push out an older one.
  for (uint32_t i = 0; i < 17; i++) Inject(Block(446, "S" + std::to_string(i)), NetAddress{0x0A000100u + i, 2302});
  const std::vector<SessionInfo> s = Sessions();
  ASSERT_EQ(s.size(), 16u);
  EXPECT_STREQ(s[15].name.CStr(), "S15");
}

TEST_F(Enumeration, RepliesCountOnlyWhileEnumerating) {
  enumerator->StartEnum("127.0.0.1", 1, {});
  enumerator->StopEnum();
  Inject(Block(446, "Late"), NetAddress{0x0A000001u, 2302});
  EXPECT_EQ(enumerator->GetSessionCount(), 0);
}

TEST_F(Enumeration, ListedHostsAreQueriedOnTheirPorts) {
  StartServer();
  // The general port is one above the server's, so only the listed entry names the port where it
  // listens.
  ASSERT_TRUE(enumerator->StartEnum("", serverPeer->GetPort() + 1, {{"mine", "127.0.0.1", serverPeer->GetPort()}}));
  ASSERT_TRUE(Eventually([&] { return enumerator->GetSessionCount() == 1; }));
}

}  // namespace
