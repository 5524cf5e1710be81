#include "core/containers/bit_mask.hpp"

#include <climits>
#include <set>

#include <gtest/gtest.h>

namespace {

// Every set index of the mask, walked with NextSet.
std::set<int> Members(const BitMask& m) {
  std::set<int> out;
  for (int i = m.FirstSet(); i != INT_MAX; i = m.NextSet(i)) out.insert(i);
  return out;
}

TEST(BitMask, EmptyMaskHasNoWindowAndNoMembers) {
  const BitMask m;
  EXPECT_EQ(m.WordCount(), 0);
  EXPECT_EQ(m.FirstSet(), INT_MAX);
  EXPECT_EQ(m.LastSet(), INT_MAX);
  EXPECT_EQ(m.NextSet(-100), INT_MAX);
  EXPECT_EQ(m.Count(), 0);
}

TEST(BitMask, WindowGrowsAtEitherEnd) {
  struct Step { int set; int base; int64_t end; };
  const Step steps[] = {
      {-5, -32, 0},    // first word holds -32..-1
      {100, -32, 128}, // grows upwards to exactly the word of 100
      {-65, -96, 128}, // grows downwards by two words
      {0, -96, 128},   // inside: nothing moves
  };
  BitMask m;
  for (const Step& s : steps) {
    m.Set(s.set);
    EXPECT_EQ(m.Base(), s.base) << s.set;
    EXPECT_EQ(m.End(), s.end) << s.set;
    EXPECT_EQ(m.End() - m.Base(), 32 * int64_t(m.WordCount()));
  }
  EXPECT_EQ(Members(m), (std::set<int>{-65, -5, 0, 100}));
  EXPECT_EQ(m.LastSet(), 100);
  m.Clear(-5);
  m.Clear(5000);  // outside: ignored
  EXPECT_EQ(Members(m), (std::set<int>{-65, 0, 100}));
  EXPECT_EQ(m.Count(), 3);

  BitMask grow;
  grow.Set(0);
  grow.Set(100);
  EXPECT_EQ(grow.WordCount(), 4);
  EXPECT_EQ(grow.End(), 128);
}

TEST(BitMask, SetRangeWritesBitsAndWholeWords) {
  BitMask m;
  m.SetRange(10, 100, true);
  EXPECT_EQ(m.Base(), 0);
  EXPECT_EQ(m.End(), 128);
  EXPECT_EQ(m.Count(), 100);
  EXPECT_EQ(m.FirstSet(), 10);
  EXPECT_EQ(m.LastSet(), 109);
  EXPECT_FALSE(m.Get(9));
  EXPECT_FALSE(m.Get(110));

  // Clearing is clipped to the window and never grows it.
  m.SetRange(-50, 70, false);
  EXPECT_EQ(m.Base(), 0);
  EXPECT_EQ(m.FirstSet(), 20);
  m.SetRange(100, 1000, false);
  EXPECT_EQ(m.End(), 128);
  EXPECT_EQ(m.LastSet(), 99);
  EXPECT_EQ(m.Count(), 80);
  m.SetRange(30, 0, true);
  m.SetRange(30, -4, true);
  EXPECT_EQ(m.Count(), 80);
}

TEST(BitMask, CompactSlidesTheWindowOverEmptyWords) {
  // Front: only bit 70 set in [0, 128): two whole words drop, the window keeps its size.
  BitMask m;
  m.Set(0);
  m.Set(127);
  m.Clear(0);
  m.Clear(127);
  m.Set(70);
  m.Compact(true, INT_MAX);
  EXPECT_EQ(m.Base(), 64);
  EXPECT_EQ(m.End(), 192);
  EXPECT_TRUE(m.Get(70));
  EXPECT_EQ(m.Count(), 1);

  // Back: bit 33 in [0, 64): 30 free bits above it are fewer than a word.
  BitMask b;
  b.Set(0);
  b.Set(63);
  b.Clear(0);
  b.Clear(63);
  b.Set(33);
  b.Compact(false, INT_MAX);
  EXPECT_EQ(b.Base(), 0);
  EXPECT_EQ(b.End(), 64);

  // Back with room: bit 5 in [0, 128) drops the three words above it.
  BitMask c;
  c.Set(127);
  c.Clear(127);
  c.Set(5);
  c.Compact(false, INT_MAX);
  EXPECT_EQ(c.Base(), -96);
  EXPECT_EQ(c.End(), 32);
  EXPECT_EQ(Members(c), std::set<int>{5});
}

TEST(BitMask, CompactMovesAnEmptyWindowToTheNewBase) {
  BitMask m;
  m.SetRange(0, 64, true);
  m.SetRange(0, 64, false);
  m.Compact(true, 1000);
  EXPECT_EQ(m.Base(), 992);
  EXPECT_EQ(m.End(), 1056);
  m.Compact(false, 1000);
  EXPECT_EQ(m.End(), 1024);
  EXPECT_EQ(m.Base(), 960);
  m.Compact(true, INT_MAX);  // no bit and no base: stays
  EXPECT_EQ(m.Base(), 960);
}

TEST(BitMask, SlidingAcknowledgementWindowKeepsItsSize) {
  // A window of live sequence numbers moving forward, as the transport uses it.
  BitMask m;
  for (int seq = 0; seq < 5000; ++seq) {
    m.Set(seq);
    if (seq >= 40) m.Clear(seq - 40);
    m.Compact(true, INT_MAX);
    ASSERT_LE(m.WordCount(), 3) << seq;
    ASSERT_EQ(m.Count(), seq >= 40 ? 40 : seq + 1);
  }
  EXPECT_EQ(m.FirstSet(), 4960);
  EXPECT_EQ(m.LastSet(), 4999);
}

TEST(BitMask, ExtremeIndicesStayRepresentable) {
  BitMask m;
  m.Set(INT_MAX - 1);
  m.SetRange(INT_MAX - 40, 1000, true);  // clipped at INT_MAX
  EXPECT_EQ(m.Base(), INT_MAX - 63);
  EXPECT_EQ(m.End(), int64_t(INT_MAX) + 1);
  EXPECT_EQ(m.FirstSet(), INT_MAX - 40);
  EXPECT_EQ(m.Count(), 41);
  m.SetRange(INT_MAX - 40, 9, false);
  m.Compact(true, INT_MAX);
  EXPECT_EQ(m.Base(), INT_MAX - 31);
  EXPECT_EQ(m.End(), int64_t(INT_MAX) + 33);
  EXPECT_EQ(m.Count(), 32);
  m.Reset();
  m.Set(INT_MIN);
  m.Set(INT_MIN + 40);
  m.Compact(false, INT_MAX);  // cannot move below INT_MIN
  EXPECT_EQ(m.Base(), INT_MIN);
  EXPECT_TRUE(m.Get(INT_MIN));
}

TEST(BitMask, CopiesAreIndependent) {
  BitMask a;
  a.SetRange(-40, 90, true);
  BitMask b(a);
  b.Clear(0);
  EXPECT_TRUE(a.Get(0));
  EXPECT_FALSE(b.Get(0));
  EXPECT_EQ(b.Base(), a.Base());
  EXPECT_EQ(b.End(), a.End());
  BitMask c;
  c.Set(7);
  c = a;
  EXPECT_EQ(Members(c), Members(a));
  auto& self = c;  // assigned through a reference: a self-assignment the compiler does not flag
  c = self;
  EXPECT_EQ(Members(c), Members(a));

  BitMaskMTS mts;
  mts.Set(3);
  BitMaskMTS mts2(mts);
  mts2.Set(300);
  EXPECT_EQ(mts.Count(), 1);
  EXPECT_EQ(mts2.Count(), 2);
  mts = mts2;
  EXPECT_TRUE(mts.Get(300));
}

}  // namespace
