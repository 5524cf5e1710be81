/*
 * Drives one network channel by hand and checks how it paces sending, measures latency, grades
 * loss and decides that the link is gone. The fixture opens the channel on a fake peer; the tests
 * then feed it made-up packets, call its upkeep and drain what it sends. Time comes from a stepped
 * clock that the tests advance, so rates and timeouts can be compared with exact numbers. The
 * transport settings are global, so they are saved before each test and put back after it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "net/transport/net_channel.hpp"
#include "net/transport/transport_config.hpp"
#include "transport_test_support.hpp"

namespace {

using transport_test::FakePeer;
using transport_test::LogCapture;
using transport_test::MakePacket;
using transport_test::SentPacket;
using transport_test::SteppedClock;

class Control : public ::testing::Test {
protected:
  void SetUp() override {
    saved = GTransportConfig;
    peer = new FakePeer;
    channel = new NetChannelBasic(false);
    ASSERT_EQ(channel->Open(peer, remote), 1);
  }
  void TearDown() override {
    channel->Close();
    GTransportConfig = saved;
  }
  void Feed(const std::vector<uint8_t>& packet) { channel->Receive(packet.data(), int(packet.size()), remote); }
  // Passes no queue statistics, so pacing holds nothing back and the queue empties in one call.
  // Earlier packets are cleared first, so the result holds just this call's packets.
  std::vector<SentPacket> Drain() {
    peer->sent.clear();
    uint64_t burst = 0;
    while (SendNextPacket(*channel, nullptr, burst)) {
    }
    return peer->sent;
  }
  void QueueData(int n) {
    for (int i = 0; i < n; i++) {
      Ref<NetMessage> m = GNetMessagePool().newMessage(100, channel);
      m->SetLength(100);
      m->Send(false);
    }
  }
  NetBandwidthStats Stats() {
    NetBandwidthStats s;
    channel->GetBandwidth(&s);
    return s;
  }

  // As the first member it is destroyed after the channel and the peer.
  SteppedClock clock;
  TransportConfig saved;
  NetAddress remote{0x0A000002u, 2302};
  Ref<FakePeer> peer;
  Ref<NetChannelBasic> channel;
};

TEST_F(Control, FreshChannelPacesAtTheInitialBandwidth) {
  NetBandwidthStats s;
  EXPECT_EQ(channel->GetBandwidth(&s), 32000u);
  EXPECT_EQ(s.ackRate, 32000u);
  EXPECT_EQ(s.goodAckBandwidth, 32000u);
  EXPECT_EQ(s.growthState, 3);
  // Sending stops once the bucket holds a tenth of a second's worth, 3200 bytes: 22 packets of
  // 100 + 24 + 28 bytes.
  QueueData(40);
  NetQueueStats stats;
  uint64_t burst = 0;
  int sent = 0;
  while (SendNextPacket(*channel, &stats, burst)) sent++;
  // 21 packets of 152 bytes make 3192, still under 3200, so a 22nd leaves and lifts the bucket to
  // 3344.
  EXPECT_EQ(sent, 22);
  clock.Advance(5000);  // 160 bytes drain at 32000 B/s in 5 ms
  // The drain leaves 3344 - 160 = 3184, under the limit again. One packet raises that to 3336, so
  // the next is refused.
  EXPECT_TRUE(SendNextPacket(*channel, &stats, burst));
  EXPECT_FALSE(SendNextPacket(*channel, &stats, burst));
}

TEST_F(Control, FirstPingAnswerSetsLatencyTimeoutAndKeepAlive) {
  LogCapture log;
  clock.Advance(3000001);
  channel->Heartbeat(0);
  const std::vector<SentPacket> ping = Drain();
  ASSERT_EQ(ping.size(), 1u);
  ASSERT_TRUE(ping[0].Flags() & MSG_PING);
  // An answer whose hold time exceeds the round trip measures nothing.
  clock.Advance(100000);
  // The answer names the ping by its serial and carries the time the peer held it. Here 100000 us
  // have passed but 150000 are claimed, so the latency stays 0.
  Feed(MakePacket(1, MSG_INSTANT | MSG_ACK_ONLY, ping[0].Serial(), 0, 150000));
  EXPECT_EQ(channel->GetLatency(nullptr, nullptr), 0u);
  EXPECT_EQ(channel->GetTimeout(), 1000000u);
  clock.Advance(20000);
  // Now 120000 us have passed and 20000 were spent at the peer, which leaves 100000. The packet
  // has a new serial, as a repeated one would count as a duplicate.
  Feed(MakePacket(2, MSG_INSTANT | MSG_ACK_ONLY, ping[0].Serial(), 0, 20000));
  uint64_t act = 0, minimum = 0;
  EXPECT_EQ(channel->GetLatency(&act, &minimum), 100000u);
  EXPECT_EQ(act, 100000u);
  EXPECT_EQ(minimum, 100000u);
  EXPECT_EQ(channel->GetTimeout(), 700000u);
  EXPECT_EQ(channel->GetAckDelay(), 400000u);
  EXPECT_TRUE(log.Contains("uRTT(100.00,2,"));
}

struct LossCase {
  int sent;
  // Indexes from 0 in sending order, not serials.
  std::vector<int> lost;
  int grade;
};

class LossGrade : public Control, public ::testing::WithParamInterface<LossCase> {};

TEST_P(LossGrade, FromTheLossWindow) {
  const LossCase& c = GetParam();
  // Two seconds of start-up growth first: 32000 -> 41650 -> 44800 (1.4 x goodAckBandwidth).
  for (int i = 0; i < 2; i++) {
    clock.Advance(1000001);
    channel->Maintain();
  }
  EXPECT_EQ(Stats().growthState, 3);
  const uint32_t grown = channel->GetBandwidth(nullptr);
  EXPECT_NEAR(grown, 44800, 1);  // float steps, truncated
  QueueData(c.sent);
  const std::vector<SentPacket> sent = Drain();
  const uint32_t first = sent.front().Serial(), last = sent.back().Serial();
  clock.Advance(60000);
  channel->Maintain();  // the window upkeep
  uint64_t mask = 0;
  // Bit 0 stands for the last serial and higher bits for older ones, so the span must fit in 64
  // serials. With 20 packets, lost index 2 clears bit 19 - 2 = 17.
  for (uint32_t s = first; s <= last; s++) mask |= uint64_t(1) << (last - s);
  for (int k : c.lost) mask &= ~(uint64_t(1) << (last - (first + k)));
  Feed(MakePacket(1, 0, last, mask));
  NetQueueStats stats;
  channel->SelectNext(&stats);
  const NetBandwidthStats s = Stats();
  EXPECT_EQ(s.lossGrade, c.grade);
  // The bound is 38400, below the grown 44800, so grade -2 must have cut the bandwidth.
  if (c.grade == -2) EXPECT_LE(channel->GetBandwidth(nullptr), uint32_t(1.2 * 32000));
  else EXPECT_EQ(channel->GetBandwidth(nullptr), grown);
}

// Of 20 packets, 4 lost (20%) grade as -2 and 2 lost (10%) as 0. Of only 10 packets, 4 lost still
// grade as 2, so the share alone does not decide.
INSTANTIATE_TEST_SUITE_P(Cases, LossGrade,
                         ::testing::Values(LossCase{20, {2, 6, 10, 14}, -2}, LossCase{20, {2, 6}, 0},
                                           LossCase{20, {}, 2}, LossCase{10, {2, 4, 6, 8}, 2}));

TEST_F(Control, StartUpGrowthStopsAtTheAcknowledgedRateCap) {
  std::vector<uint32_t> bands;
  for (int i = 0; i < 3; i++) {
    clock.Advance(1000001);
    channel->Maintain();
    bands.push_back(channel->GetBandwidth(nullptr));
  }
  ASSERT_EQ(bands.size(), 3u);
  EXPECT_NEAR(bands[0], 41650, 1);  // 32000 x 1.3 + 50
  // Without the cap this step would give 41650 x 1.3 + 50 = 54195. Nothing is acknowledged in this
  // test, so the cap does not move.
  EXPECT_NEAR(bands[1], 44800, 1);  // 1.4 x goodAckBandwidth 32000
  EXPECT_EQ(bands[2], bands[1]);
}

TEST_F(Control, DroppedOnlyWithoutPacketsAndWithoutPingAnswers) {
  LogCapture log;
  clock.Advance(89000000);
  EXPECT_FALSE(channel->IsDropped());  // no ping answer for 95 s, but a packet 89 s ago
  Feed(MakePacket(1, 0));
  clock.Advance(89000000);
  EXPECT_FALSE(channel->IsDropped());
  // 91 s since the packet fed above, and still no ping answer.
  clock.Advance(2000000);
  EXPECT_TRUE(channel->IsDropped());
  EXPECT_TRUE(log.Contains("drop("));
  // With a drop gap shorter than the ping rule, a ping answer keeps the channel for 12 s
  // although no packet came for longer than the gap.
  GTransportConfig.dropGap = 5;
  // TearDown closes just the fixture's channel, so this one is closed at the end of the test.
  Ref<NetChannelBasic> other = new NetChannelBasic(false);
  Ref<FakePeer> otherPeer = new FakePeer;
  ASSERT_EQ(other->Open(otherPeer, remote), 1);
  clock.Advance(3000001);
  other->Heartbeat(0);
  uint64_t burst = 0;
  ASSERT_TRUE(SendNextPacket(*other, nullptr, burst));
  const uint32_t pingSerial = otherPeer->sent.back().Serial();
  clock.Advance(1000);
  std::vector<uint8_t> answer = MakePacket(1, MSG_INSTANT | MSG_ACK_ONLY, pingSerial, 0, 0);
  other->Receive(answer.data(), int(answer.size()), remote);
  clock.Advance(11000000);
  EXPECT_FALSE(other->IsDropped());  // no packet for 11 s, the answer 11 s old
  // Now 12.000001 s since the answer, just past what it covers.
  clock.Advance(1000001);
  EXPECT_TRUE(other->IsDropped());
  other->Close();
}

}  // namespace
