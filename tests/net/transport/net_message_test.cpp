#include "net/transport/net_message.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_frame_functions.hpp"
#include "transport_test_support.hpp"

namespace {

TEST(NetMessage, FreshMessageHeader) {
  GNetMessagePool().FreeAll();  // a free message of a few bytes would serve a request for 0
  Ref<NetMessage> m = GNetMessagePool().newMessage(0, nullptr);
  EXPECT_EQ(m->GetCapacity(), 24u);
  EXPECT_EQ(m->GetLength(), 24);
  EXPECT_EQ(m->GetDataLength(), 0);
  EXPECT_EQ(m->GetAckSerial(), 1u);
  EXPECT_EQ(m->GetFlags(), 0);
  EXPECT_EQ(m->GetSerial(), 0u);
  EXPECT_EQ(m->GetState(), MsgFree);
  // Header bytes as laid out: length 24 at 0, ackSerial 1 at 12.
  const uint8_t* h = m->GetHeader();
  EXPECT_EQ(h[0], 24);
  EXPECT_EQ(h[1], 0);
  EXPECT_EQ(h[12], 1);
}

TEST(NetMessage, SetFlagsKeepsTransportBitsAndRefusesThem) {
  Ref<NetMessage> m = GNetMessagePool().newMessage(8, nullptr);
  m->SetFlags(0, 0xFFFF);
  EXPECT_EQ(m->GetFlags(), 0xDA3F);
  m->SetHeaderFlags(0xFFFF);
  m->SetFlags(0, 0);
  EXPECT_EQ(m->GetFlags(), 0x25C0);
  m->SetFlags(MSG_VIM, MSG_URGENT);
  EXPECT_EQ(m->GetFlags(), 0x25C0 | MSG_URGENT);  // VIM was clear, so keep has nothing to keep
}

TEST(NetMessagePool, FreeListServesWithinItsWindowOnly) {
  NetMessagePool& pool = GNetMessagePool();
  pool.FreeAll();
  NetMessage* raw = nullptr;
  {
    Ref<NetMessage> m = pool.newMessage(100, nullptr);
    raw = m;
    m->setData("abc", 3);
  }
  EXPECT_EQ(pool.FreeCount(100), 1u);
  {
    // 60 looks in 60..91: capacity 100 is outside.
    Ref<NetMessage> small = pool.newMessage(60, nullptr);
    EXPECT_NE(static_cast<NetMessage*>(small), raw);
    EXPECT_EQ(small->GetCapacity(), 84u);
  }
  Ref<NetMessage> reused = pool.newMessage(90, nullptr);
  EXPECT_EQ(static_cast<NetMessage*>(reused), raw);
  EXPECT_EQ(reused->GetCapacity(), 124u);
  EXPECT_EQ(reused->GetLength(), 24);  // reset on reuse
  EXPECT_EQ(reused->GetData()[0], 0);
  EXPECT_EQ(pool.FreeCount(100), 0u);
  reused = nullptr;
  pool.FreeAll();
  EXPECT_EQ(pool.GetFreeBytes(), 0u);
}

TEST(NetMessagePool, LargeMessagesAreNeverPooled) {
  NetMessagePool& pool = GNetMessagePool();
  pool.FreeAll();
  const size_t live = pool.LiveCount();
  {
    Ref<NetMessage> m = pool.newMessage(600, nullptr);
    EXPECT_EQ(pool.LiveCount(), live + 1);
  }
  EXPECT_EQ(pool.LiveCount(), live);
  EXPECT_EQ(pool.FreeCount(600), 0u);
  EXPECT_EQ(pool.GetFreeBytes(), 0u);
}

TEST(NetMessage, SetDataOverflowReportsAndCuts) {
  test_support::RecordingFrameFunctions record;
  Ref<NetMessage> m = GNetMessagePool().newMessage(10, nullptr);
  std::vector<uint8_t> bytes(m->GetCapacity() + 1, 0x5A);
  m->setData(bytes.data(), int(bytes.size()));
  EXPECT_EQ(m->GetDataLength(), int(m->GetCapacity()) - 24);
  EXPECT_EQ(m->GetLength(), m->GetCapacity());
  const std::string expected =
      "setData length " + std::to_string(bytes.size()) + ">" + std::to_string(m->GetCapacity() - 24);
  EXPECT_TRUE(record.AnyContains(expected));
  EXPECT_TRUE(record.AnyContains("Message data buffer overflow"));
}

TEST(NetMessage, ChainAfterGuaranteedPredecessor) {
  Ref<NetMessage> first = GNetMessagePool().newMessage(0, nullptr);
  Ref<NetMessage> second = GNetMessagePool().newMessage(0, nullptr);
  second->ChainAfter(first);  // not guaranteed: no change
  EXPECT_EQ(second->GetFlags(), 0);
  first->SetFlags(0, MSG_VIM);
  second->ChainAfter(first);
  EXPECT_EQ(second->GetFlags(), MSG_VIM | MSG_ORDERED);
  EXPECT_EQ(static_cast<NetMessage*>(second->previous_), static_cast<NetMessage*>(first));
  first->SetSerial(7);
  second->ChainAfter(first);
  EXPECT_EQ(second->GetWord20(), 7u);
  second->ChainAfter(nullptr);
  EXPECT_EQ(second->GetFlags(), MSG_VIM);
}

}  // namespace

// An ordered queue's messages each hold the one before: the last holder of the newest lets the
// whole chain go back to the pool without recursing through it (a deep chain overflowed the
// stack when a player with a long queue left).
TEST(NetMessagePool, ALongChainOfQueuedMessagesIsReleasedWhole) {
  NetMessagePool& pool = GNetMessagePool();
  pool.FreeAll();
  constexpr size_t kChain = 200000;
  Ref<NetMessage> newest;
  for (size_t i = 0; i < kChain; i++) {
    Ref<NetMessage> m = pool.newMessage(40, nullptr);
    m->previous_ = newest;
    newest = m;
  }
  // A message still held elsewhere stays whole, with its own predecessors.
  Ref<NetMessage> held = newest->previous_->previous_;
  newest = nullptr;
  EXPECT_EQ(pool.FreeCount(40), 2u);
  ASSERT_TRUE(held->previous_);
  held = nullptr;
  EXPECT_EQ(pool.FreeCount(40), kChain);
  pool.FreeAll();
}
