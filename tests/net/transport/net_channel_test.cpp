#include "net/transport/net_channel.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "net/transport/transport_config.hpp"
#include "transport_test_support.hpp"

namespace {

using transport_test::FakePeer;
using transport_test::LogCapture;
using transport_test::MakePacket;
using transport_test::SentPacket;
using transport_test::SteppedClock;

struct Delivery {
  std::vector<uint32_t> serials;
  std::vector<int> events;
};

int Record(NetMessage* m, int event, void* context) {
  auto* d = static_cast<Delivery*>(context);
  d->serials.push_back(m->GetSerial());
  d->events.push_back(event);
  return MsgReceived;
}

int RecordEvents(NetMessage*, int event, void* context) {
  static_cast<Delivery*>(context)->events.push_back(event);
  return MsgSent;
}

// A normal channel over a fake peer with a stepped clock.
class Channel : public ::testing::Test {
protected:
  void SetUp() override {
    saved = GTransportConfig;
    peer = new FakePeer;
    channel = new NetChannelBasic(false);
    ASSERT_EQ(channel->Open(peer, remote), 1);
    channel->SetReceiveCallback(&Record, &delivered);
  }
  void TearDown() override {
    channel->Close();
    GTransportConfig = saved;
  }
  void Feed(const std::vector<uint8_t>& packet) { channel->Receive(packet.data(), int(packet.size()), remote); }
  Ref<NetMessage> Queue(uint16_t flags, int payload = 4) {
    Ref<NetMessage> m = GNetMessagePool().newMessage(payload, channel);
    m->SetLength(payload);
    m->SetFlags(0, flags);
    m->Send(false);
    return m;
  }
  // Sends everything queued (no pacing), returns the packets.
  std::vector<SentPacket> Drain() {
    peer->sent.clear();
    uint64_t burst = 0;
    while (SendNextPacket(*channel, nullptr, burst)) {
    }
    return peer->sent;
  }
  SentPacket SendOne() {
    Queue(0);
    std::vector<SentPacket> sent = Drain();
    EXPECT_FALSE(sent.empty());
    return sent.empty() ? SentPacket{} : sent.back();
  }

  SteppedClock clock;
  TransportConfig saved;
  NetAddress remote{0x0A000002u, 2302};
  Ref<FakePeer> peer;
  Ref<NetChannelBasic> channel;
  Delivery delivered;
};

TEST_F(Channel, FirstHeaderAcknowledgesNothing) {
  const SentPacket p = SendOne();
  EXPECT_EQ(p.Serial(), 1u);
  EXPECT_EQ(p.AckSerial(), 1u);
  EXPECT_EQ(p.Mask(), 0u);
}

TEST_F(Channel, EachReceivedPacketIsAcknowledgedByTwoHeaders) {
  for (uint32_t s = 1; s <= 5; s++) Feed(MakePacket(s, 0));
  for (int i = 0; i < 3; i++) {
    const SentPacket p = SendOne();
    EXPECT_EQ(p.AckSerial(), 5u) << i;
    EXPECT_EQ(p.Mask(), 0x1Fu) << i;
  }
}

TEST_F(Channel, OwedAcknowledgementsLeadTheWindowAndADuplicateRearmsThem) {
  for (uint32_t s = 1; s <= 100; s++) Feed(MakePacket(s, MSG_VIM));
  std::vector<uint32_t> tops;
  for (int i = 0; i < 5; i++) {
    Queue(0);
    for (const SentPacket& p : Drain()) tops.push_back(p.AckSerial());  // the first with a heartbeat
  }
  // Serials 1..64 owed twice, then 65..100 twice, then nothing is owed.
  EXPECT_EQ(tops, (std::vector<uint32_t>{64, 64, 100, 100, 100, 100}));
  Feed(MakePacket(3, MSG_VIM));  // a duplicate
  EXPECT_EQ(delivered.serials.size(), 100u);
  tops.clear();
  for (int i = 0; i < 3; i++) tops.push_back(SendOne().AckSerial());
  EXPECT_EQ(tops, (std::vector<uint32_t>{66, 66, 100}));
}

TEST_F(Channel, SerialsWrapPastZero) {
  channel->SetNextSerial(0xFFFFFFFFu);
  EXPECT_EQ(SendOne().Serial(), 0xFFFFFFFFu);
  EXPECT_EQ(SendOne().Serial(), 1u);
  EXPECT_EQ(SendOne().Serial(), 2u);
  EXPECT_LT(channel->GetSentWords(), 64);  // the sent sets never span the whole serial range
}

// A sender may walk its serials up to the wrap in steps of the serial span (as a hostile
// one can on purpose): across 0xFFFFFFFF -> 1 the new serials are still new, ordered
// delivery and the acknowledgement mask span the wrap, and old serials stay duplicates.
TEST_F(Channel, ReceivedSerialsWrapPastZero) {
  GTransportConfig.maxChannelBitMask = 1u << 20;
  uint32_t s = 1;
  Feed(MakePacket(s, 0));
  while (0xFFFFFFF0u - s > (1u << 20)) {
    s += 1u << 20;
    Feed(MakePacket(s, 0));
  }
  ASSERT_EQ(channel->GetInputMax(), s);
  delivered.serials.clear();
  const uint16_t ordered = MSG_VIM | MSG_ORDERED;
  Feed(MakePacket(0xFFFFFFFEu, MSG_VIM));
  Feed(MakePacket(2, ordered, 1, 0, 1));  // held until 1
  Feed(MakePacket(0xFFFFFFFFu, ordered, 1, 0, 0xFFFFFFFEu));
  Feed(MakePacket(1, ordered, 1, 0, 0xFFFFFFFFu));
  EXPECT_EQ(delivered.serials, (std::vector<uint32_t>{0xFFFFFFFEu, 0xFFFFFFFFu, 1, 2}));
  EXPECT_EQ(channel->GetHeldCount(), 0u);
  EXPECT_EQ(channel->GetInputMax(), 2u);
  const SentPacket p = SendOne();
  EXPECT_EQ(p.AckSerial(), 2u);
  EXPECT_EQ(p.Mask() & 0xF, 0xFu);  // 2, 1, 0xFFFFFFFF, 0xFFFFFFFE
  // Duplicates on both sides of the wrap, and a serial half the cycle back, are not delivered.
  Feed(MakePacket(0xFFFFFFFFu, MSG_VIM));
  Feed(MakePacket(1, MSG_VIM));
  Feed(MakePacket(0x80000010u, MSG_VIM));
  Feed(MakePacket(3, MSG_VIM));
  EXPECT_EQ(delivered.serials, (std::vector<uint32_t>{0xFFFFFFFEu, 0xFFFFFFFFu, 1, 2, 3}));
  EXPECT_LE(channel->GetReceivedWords(), 2 * ((1 << 20) / 32 + 2));
}

// An acknowledgement whose window reaches back across the wrap acknowledges what left
// before it.
TEST_F(Channel, AcknowledgementsReachAcrossTheWrap) {
  channel->SetNextSerial(0xFFFFFFFEu);
  std::vector<Ref<NetMessage>> sent;
  for (int i = 0; i < 3; i++) sent.push_back(Queue(MSG_VIM));
  const std::vector<SentPacket> out = Drain();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[2].Serial(), 1u);
  Feed(MakePacket(1, 0, 1, 0b111));
  for (const auto& m : sent) EXPECT_EQ(m->GetState(), MsgAcknowledged);
}

TEST_F(Channel, OrderedPacketWaitsForItsPredecessor) {
  const uint16_t ordered = MSG_VIM | MSG_ORDERED;
  Feed(MakePacket(1, MSG_VIM));
  Feed(MakePacket(2, ordered, 1, 0, 1));
  Feed(MakePacket(4, ordered, 1, 0, 3));
  Feed(MakePacket(5, ordered, 1, 0, 4));
  EXPECT_EQ(delivered.serials, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(channel->GetHeldCount(), 2u);
  Feed(MakePacket(3, ordered, 1, 0, 2));
  EXPECT_EQ(delivered.serials, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(channel->GetHeldCount(), 0u);
}

// The first delivery of a released chain closes the channel: the rest of the chain, already
// taken from the held table, is not delivered after Close.
int CloseOnFirst(NetMessage* m, int event, void* context) {
  Record(m, event, context);
  if (m->GetOwner()) static_cast<NetChannelBasic*>(m->GetOwner())->Close();
  return MsgReceived;
}

TEST_F(Channel, NoCallbackRunsAfterClose) {
  const uint16_t ordered = MSG_VIM | MSG_ORDERED;
  Feed(MakePacket(2, ordered, 1, 0, 1));
  Feed(MakePacket(3, ordered, 1, 0, 2));
  ASSERT_EQ(channel->GetHeldCount(), 2u);
  channel->SetReceiveCallback(&CloseOnFirst, &delivered);
  Feed(MakePacket(1, MSG_VIM));
  EXPECT_EQ(delivered.serials, (std::vector<uint32_t>{1}));
  EXPECT_FALSE(channel->IsOpen());
}

TEST_F(Channel, HeldTableOverflowDropsTheChannel) {
  GTransportConfig.maxHeldMessages = 3;
  LogCapture log;
  for (uint32_t s = 2; s <= 5; s++) Feed(MakePacket(s, MSG_VIM | MSG_ORDERED, 1, 0, 1));
  EXPECT_TRUE(log.Contains("held overflow"));
  EXPECT_EQ(channel->GetHeldCount(), 0u);
  EXPECT_TRUE(channel->IsDropped());
  Feed(MakePacket(1, MSG_VIM));
  EXPECT_TRUE(delivered.serials.empty());
}

// One lost message on a busy link: 200-byte messages at 1 MB/s for the two seconds its first
// resends may take are held back, then all come out in order and the channel stays.
TEST_F(Channel, HeldTableHoldsALossOnABusyLink) {
  const uint16_t ordered = MSG_VIM | MSG_ORDERED;
  const std::vector<uint8_t> payload(176, 0x5A);
  constexpr uint32_t kLast = 10001;
  for (uint32_t s = 2; s <= kLast; s++) Feed(MakePacket(s, ordered, 1, 0, s - 1, payload));
  ASSERT_EQ(channel->GetHeldCount(), kLast - 1);
  ASSERT_FALSE(channel->IsDropped());
  Feed(MakePacket(1, MSG_VIM, 1, 0, 0, payload));
  ASSERT_EQ(delivered.serials.size(), size_t(kLast));
  for (uint32_t s = 1; s <= kLast; s++) ASSERT_EQ(delivered.serials[s - 1], s);
  EXPECT_EQ(channel->GetHeldCount(), 0u);
}

TEST_F(Channel, UnacknowledgedResendKeepsItsSerialAndGrowsToSevenSeconds) {
  LogCapture log;
  Ref<NetMessage> m = Queue(MSG_VIM);
  ASSERT_EQ(Drain().size(), 1u);
  EXPECT_EQ(m->GetState(), MsgSent);
  std::vector<uint64_t> timeouts{m->timeout_};
  for (int i = 0; i < 8; i++) {
    clock.Advance(m->timeout_ + 1);
    channel->Maintain();
    const std::vector<SentPacket> sent = Drain();
    ASSERT_FALSE(sent.empty()) << i;
    EXPECT_EQ(sent.front().Serial(), 1u);
    EXPECT_EQ(m->GetState(), MsgResent);
    timeouts.push_back(m->timeout_);
  }
  EXPECT_EQ(timeouts, (std::vector<uint64_t>{1000000, 2000000, 3000000, 4000000, 5000000, 6000000, 7000000, 7000000,
                                             7000000}));
  EXPECT_TRUE(log.Contains("sRetry(4,1,4000.00)"));
  EXPECT_FALSE(log.Contains("sRetry(4,1,3000.00)"));
  // An acknowledgement ends the resends.
  Feed(MakePacket(1, 0, 1, 1));
  EXPECT_EQ(m->GetState(), MsgAcknowledged);
  clock.Advance(8000000);
  channel->Maintain();
  for (const SentPacket& p : Drain()) EXPECT_NE(p.Serial(), 1u);
}

TEST_F(Channel, FarFutureSerialIsDroppedAndTheSetsStayBounded) {
  Feed(MakePacket(1, 0));
  Feed(MakePacket(0x80000005u, 0));
  Feed(MakePacket(1 + 65537, 0));
  EXPECT_EQ(delivered.serials, (std::vector<uint32_t>{1}));
  EXPECT_EQ(channel->GetInputMax(), 1u);
  EXPECT_LE(channel->GetReceivedWords(), 4);
  // Steps within the span move the base up: what lies below counts as received.
  Feed(MakePacket(60000, 0));
  Feed(MakePacket(120000, 0));
  EXPECT_EQ(channel->GetInputMax(), 120000u);
  EXPECT_LE(channel->GetReceivedWords(), 2 * (65536 / 32 + 2));
  Feed(MakePacket(5, 0));
  EXPECT_EQ(delivered.serials, (std::vector<uint32_t>{1, 60000, 120000}));
}

std::vector<uint8_t> ExtendedAck(uint32_t top, uint32_t bottom, const std::vector<uint32_t>& words) {
  std::vector<uint8_t> payload;
  const auto put = [&payload](uint32_t v) {
    for (int i = 0; i < 4; i++) payload.push_back(uint8_t(v >> (8 * i)));
  };
  put(0xB18AC212u);
  put(0);
  put(top);
  put(bottom);
  for (uint32_t w : words) put(w);
  return payload;
}

std::vector<uint8_t> ExtendedAckWithRate(uint32_t rate, uint32_t top, uint32_t bottom, const std::vector<uint32_t>& words) {
  std::vector<uint8_t> payload = ExtendedAck(top, bottom, words);
  for (int i = 0; i < 4; i++) payload[4 + i] = uint8_t(rate >> (8 * i));
  return payload;
}

TEST_F(Channel, ExtendedAcknowledgementWithinItsBytesOnly) {
  std::vector<Ref<NetMessage>> sent;
  for (int i = 0; i < 70; i++) sent.push_back(Queue(MSG_VIM));
  ASSERT_EQ(Drain().size(), 70u);
  const auto states = [&sent] {
    std::vector<int> out;
    for (const auto& m : sent) out.push_back(m->GetState());
    return out;
  };
  const std::vector<int> none(70, MsgSent);
  // Claims two words, carries one; claims serials never sent; carries less than one word; is a
  // data packet (not an acknowledgement packet) whose payload merely starts like one.
  Feed(MakePacket(1, MSG_ACK_ONLY, 1, 0, 0, ExtendedAck(64, 1, {0xFFFFFFFFu})));
  Feed(MakePacket(2, MSG_ACK_ONLY, 1, 0, 0, ExtendedAck(96, 1, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu})));
  Feed(MakePacket(3, MSG_ACK_ONLY, 1, 0, 0, ExtendedAck(20, 1, {0xFFFFFFFFu})));
  Feed(MakePacket(4, MSG_VIM, 1, 0, 0, ExtendedAck(32, 1, {0xFFFFFFFFu})));
  EXPECT_EQ(states(), none);
  EXPECT_EQ(delivered.serials, (std::vector<uint32_t>{4}));
  NetAckStats ack;
  channel->GetAckStats(ack);
  EXPECT_EQ(ack.lostCount, 0u);
  // One word with serials 13..16 clear, and a rate: the rest of 1..32 is acknowledged, the
  // gaps count as lost, the rate is the peer's report.
  Feed(MakePacket(5, MSG_ACK_ONLY, 1, 0, 0, ExtendedAckWithRate(50000, 32, 1, {0xFFFF0FFFu})));
  for (int i = 0; i < 70; i++) {
    const bool gap = i >= 12 && i < 16;
    EXPECT_EQ(sent[i]->GetState(), i < 32 && !gap ? MsgAcknowledged : MsgSent) << i;
  }
  channel->GetAckStats(ack);
  EXPECT_EQ(ack.lostCount, 4u);
  NetBandwidthStats band;
  channel->GetBandwidth(&band);
  EXPECT_EQ(band.peerRate, 50000u);
  EXPECT_EQ(delivered.serials, (std::vector<uint32_t>{4}));  // acknowledgement packets are never delivered
}

// Expiring messages that wait 1 s: the one of 800 ms is dropped with event 10, the one of
// 1200 ms still leaves, as does one without expiry.
TEST_F(Channel, ExpiredNonGuaranteedMessageIsDropped) {
  Delivery events;
  std::vector<Ref<NetMessage>> queued;
  for (uint32_t expiry : {800000u, 1200000u, 0u}) {
    Ref<NetMessage> m = GNetMessagePool().newMessage(4, channel);
    m->SetLength(4);
    m->SetExpiry(expiry);
    m->SetCallback(&RecordEvents, MsgSent, &events);
    m->Send(false);
    queued.push_back(m);
  }
  clock.Advance(1000000);
  EXPECT_EQ(Drain().size(), 2u);
  EXPECT_EQ(queued[0]->GetState(), MsgDropped);
  EXPECT_EQ(queued[1]->GetState(), MsgSent);
  EXPECT_EQ(queued[2]->GetState(), MsgSent);
  EXPECT_EQ(events.events, (std::vector<int>{MsgDropped, MsgSent, MsgSent}));
}

TEST_F(Channel, IdleChannelSendsHeartbeatsAndPings) {
  clock.Advance(1000000);
  channel->Heartbeat(0);
  std::vector<SentPacket> sent = Drain();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Flags(), MSG_ACK_ONLY | MSG_PING);
  EXPECT_EQ(sent[0].bytes.size(), 24u);
  channel->Heartbeat(0);  // just sent: nothing
  EXPECT_TRUE(Drain().empty());
  clock.Advance(1000001);
  channel->Heartbeat(0);
  sent = Drain();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Flags(), MSG_ACK_ONLY);
}

TEST_F(Channel, PingIsAnsweredWithItsSerialAndHoldTime) {
  Feed(MakePacket(7, MSG_PING | MSG_ACK_ONLY));
  clock.Advance(2500);
  const std::vector<SentPacket> sent = Drain();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].Flags() & MSG_INSTANT);
  EXPECT_EQ(sent[0].AckSerial(), 7u);
  EXPECT_EQ(sent[0].Word(20), 2500u);
}

TEST_F(Channel, APingFloodLeavesOneAnswerForTheLatest) {
  for (uint32_t s = 1; s <= 200; s++) {
    Feed(MakePacket(s, MSG_PING | MSG_ACK_ONLY));
    clock.Advance(10);
  }
  clock.Advance(2490);
  int answers = 0;
  for (const SentPacket& p : Drain()) {
    if (!(p.Flags() & MSG_INSTANT)) continue;
    answers++;
    EXPECT_EQ(p.AckSerial(), 200u);
    EXPECT_EQ(p.Word(20), 2500u);
  }
  EXPECT_EQ(answers, 1);
}

}  // namespace

namespace {

TEST_F(Channel, RetargetMovesTheRegistration) {
  const NetAddress moved{0x0A000003u, 2400};
  EXPECT_EQ(channel->Retarget(moved), 1);
  EXPECT_EQ(channel->GetRemoteAddress(), moved);
  EXPECT_EQ(peer->registered, channel.GetRef());
  Ref<NetChannelBasic> closed = new NetChannelBasic(false);
  EXPECT_EQ(closed->Retarget(moved), 0);
}

}  // namespace
