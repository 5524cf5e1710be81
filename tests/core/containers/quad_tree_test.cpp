/*
 * Exercises a quad tree that stores a grid of 8-bit or 16-bit cells in small leaf words and builds
 * nodes only where cells differ. A write that differs from its surroundings creates the path of
 * nodes down to its leaf, and a write that makes a block uniform again collapses it, so RootIsNode
 * and NodeCount show whether the tree is as small as it can be. The randomized check compares the
 * tree with a plain map cell by cell, then restores the fill value and expects a single leaf.
 */
#include "core/containers/quad_tree.hpp"

#include <cstdint>
#include <map>
#include <utility>

#include <gtest/gtest.h>

#include "support/recording_frame_functions.hpp"

namespace {

TEST(QuadTree, SizesFollowTheLeafShape) {
  struct Case { int w, h; int bx8, by8, bx16, by16; };
  // The expected bits are 1 + 2k on both axes for 8-bit cells, and 1 + 2k by 2k for 16-bit cells,
  // with the smallest k that covers both sides. For 2 x 2 cells of 16 bits, k = 0 leaves no bit
  // for y, so k = 1 gives 3 and 2. For 256 x 16 the width alone sets k = 4.
  const Case cases[] = {
      {1024, 1024, 11, 11, 11, 10},
      {1, 1, 1, 1, 1, 0},
      {2, 2, 1, 1, 3, 2},
      {3, 1, 3, 3, 3, 2},
      {256, 16, 9, 9, 9, 8},
  };
  for (const Case& c : cases) {
    const QuadTree<uint8_t> t8(c.w, c.h, 0);
    EXPECT_EQ(t8.XBits(), c.bx8) << c.w << "x" << c.h;
    EXPECT_EQ(t8.YBits(), c.by8) << c.w << "x" << c.h;
    const QuadTree<uint16_t> t16(c.w, c.h, 0);
    EXPECT_EQ(t16.XBits(), c.bx16) << c.w << "x" << c.h;
    EXPECT_EQ(t16.YBits(), c.by16) << c.w << "x" << c.h;
  }
  const QuadTree<uint8_t> t(1024, 1024, 7);
  EXPECT_EQ(t.InternalWidth(), 2048);
  EXPECT_EQ(t.InternalHeight(), 2048);
  const QuadTree<uint16_t> t16(1024, 1024, 7);
  EXPECT_EQ(t16.InternalWidth(), 2048);
  EXPECT_EQ(t16.InternalHeight(), 1024);
}

TEST(QuadTree, ReadsOutsideGiveTheOutsideValue) {
  QuadTree<uint8_t> t(1024, 1024, 3);
  // Beyond the requested 1024 but inside the internal 2048, so the cell is stored like any other.
  t.Set(1500, 1500, 9);
  EXPECT_EQ(t.Get(1500, 1500), 9);
  EXPECT_EQ(t.Get(2048, 0), 3);
  // Get returns a reference, and reads outside the grid share one stored value. Fill replaces that
  // value too, which is why the read at (0, 5000) gives 4 below.
  EXPECT_EQ(&t.Get(2048, 0), &t.Get(-1, 5));
  t.Fill(4);
  EXPECT_EQ(t.Get(1500, 1500), 4);
  EXPECT_EQ(t.Get(0, 5000), 4);
  EXPECT_FALSE(t.RootIsNode());
}

TEST(QuadTree, OneChangedCellBuildsAPathAndCollapsesWhenRestored) {
  QuadTree<uint16_t> t(1024, 1024, 5);  // 11 x 10 bits: five node levels
  t.Set(700, 300, 1234);
  EXPECT_TRUE(t.RootIsNode());
  // The leaf word resolves one bit of x and none of y. The remaining 10 x 10 bits go two per axis
  // to each level, hence one node on each of five levels.
  EXPECT_EQ(t.NodeCount(), 5);
  EXPECT_EQ(t.Get(700, 300), 1234);
  // 701 shares the leaf word of 700, while 699 lies in the word before it; neither may be
  // disturbed by the write.
  EXPECT_EQ(t.Get(701, 300), 5);
  EXPECT_EQ(t.Get(699, 300), 5);
  t.Set(700, 300, 1234);  // same value: nothing changes
  EXPECT_EQ(t.NodeCount(), 5);
  t.Set(700, 300, 5);
  EXPECT_FALSE(t.RootIsNode());
  EXPECT_EQ(t.NodeCount(), 0);
}

TEST(QuadTree, EightBitNeighboursShareOneLeafWord) {
  QuadTree<uint8_t> t(64, 64, 0);
  t.Set(0, 0, 1);
  t.Set(1, 0, 2);
  t.Set(0, 1, 3);
  t.Set(1, 1, 4);
  // The four bytes of one word, in slot order (x & 1) + 2 * (y & 1).
  const uint8_t* base = &t.Get(0, 0);
  EXPECT_EQ(&t.Get(1, 0), base + 1);
  EXPECT_EQ(&t.Get(0, 1), base + 2);
  EXPECT_EQ(&t.Get(1, 1), base + 3);
  EXPECT_EQ(base[3], 4);
  EXPECT_NE(&t.Get(2, 0), base + 4);
}

TEST(QuadTree, OutOfRangeWritesAreLoggedAndIgnored) {
  test_support::RecordingFrameFunctions frame;
  QuadTree<uint8_t> t(100, 100, 0);
  t.Set(-1, 0, 5);
  t.Set(0, 128, 5);
  // Both coordinates are outside, but x is tested first and ends the call, so three bad writes
  // give three log lines. The limit is the internal side of 128, not the requested 100.
  t.Set(200, 200, 5);
  const auto logs = frame.Logs();
  ASSERT_EQ(logs.size(), 3u);
  EXPECT_EQ(logs[0], "x (-1) out of range <0, 128)");
  EXPECT_EQ(logs[1], "y (128) out of range <0, 128)");
  EXPECT_EQ(logs[2], "x (200) out of range <0, 128)");
  EXPECT_FALSE(t.RootIsNode());
}

TEST(QuadTree, HostileSizesAreClamped) {
  test_support::RecordingFrameFunctions frame;
  const QuadTree<uint16_t> t(-5, 0x7FFFFFFF, 1);
  EXPECT_FALSE(frame.Logs().empty());
  EXPECT_GE(t.InternalWidth(), 1);
  // With at most 30 bits, the side 1 << 30 still fits in an int.
  EXPECT_LE(t.YBits(), 30);
  EXPECT_EQ(t.Get(0, 0), 1);
}

// Sets a pattern of cells and checks every cell of the grid against a plain map, then
// restores the fill value everywhere and expects a single leaf again.
template <class T>
void CheckAgainstMap(int w, int h, T fill, uint32_t seed) {
  QuadTree<T> t(w, h, fill);
  std::map<std::pair<int, int>, T> expected;
  uint32_t s = seed;
  // A fixed seed makes each run repeat the same writes. The low 8 bits are dropped because in a
  // generator of this kind they repeat after very few steps.
  auto next = [&s] { s = s * 1664525u + 1013904223u; return s >> 8; };
  for (int i = 0; i < 600; ++i) {
    const int x = int(next() % uint32_t(w)), y = int(next() % uint32_t(h));
    // Few distinct values, in clusters, so that collapses happen along the way.
    const T v = T(next() % 3 == 0 ? fill : T(1 + next() % 2));
    t.Set(x, y, v);
    // A cell drawn twice keeps the later value, as it does in the tree.
    expected[{x, y}] = v;
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto it = expected.find({x, y});
      ASSERT_EQ(t.Get(x, y), it == expected.end() ? fill : it->second) << x << "," << y;
    }
  // Cells that were not drawn still hold the fill value, so restoring the drawn ones makes the
  // whole grid uniform.
  for (const auto& [pos, v] : expected) t.Set(pos.first, pos.second, fill);
  EXPECT_FALSE(t.RootIsNode());
  EXPECT_EQ(t.Get(w / 2, h / 2), fill);
}

TEST(QuadTree, MatchesAPlainGridAfterManyWrites) {
  CheckAgainstMap<uint8_t>(37, 70, 0, 1);
  CheckAgainstMap<uint8_t>(128, 128, 9, 2);
  CheckAgainstMap<uint16_t>(37, 70, 0, 3);
  CheckAgainstMap<uint16_t>(100, 20, 0xBEEF, 4);
}

TEST(QuadTree, FillingABlockCollapsesItToOneWord) {
  QuadTree<uint8_t> t(32, 32, 0);  // 5 bits per axis: two node levels
  // 32 x 32 is exactly the internal size, so no cell keeps the old 0 and the last write lets the
  // root become a leaf again.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) t.Set(x, y, 6);
  EXPECT_FALSE(t.RootIsNode());
  EXPECT_EQ(t.Get(17, 3), 6);
  // A single-cell grid keeps its value in the root word.
  QuadTree<uint16_t> tiny(1, 1, 0);
  // Legal although the grid was asked for as 1 x 1: the 16-bit leaf word is two cells wide, and
  // both values fit in it without a node.
  tiny.Set(1, 0, 8);
  tiny.Set(0, 0, 9);
  EXPECT_FALSE(tiny.RootIsNode());
  EXPECT_EQ(tiny.Get(0, 0), 9);
  EXPECT_EQ(tiny.Get(1, 0), 8);
}

}  // namespace
