/*
 * Checks the tree grid through its cell reads and writes, its iteration order and its serialised
 * bytes, for cells of 8, 16 and 32 bits and for pointers. Results are compared with hand-worked
 * values, with plain arrays and maps filled alongside, or with bytes put together by the Put
 * helpers. Those helpers build the format without the grid's own writer, so a mistake made alike
 * in writing and reading still shows. Save and Load run the grid's single Transfer over in-memory
 * streams, one in each direction.
 */
#include "terrain/tree_grid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "core/io/serialize_bin_stream.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// Serialised grids written from the format: a head byte, then a leaf word or a node (uint16
// mask, 16 slots).
void PutU16(Bytes& b, uint16_t v) {
  // Low byte first, whatever the machine's own byte order: 0xABCD becomes CD AB.
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void PutU32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// A node whose slots are all leaves, `words[i]` for slot i.
void PutLeafNode(Bytes& b, const std::vector<uint32_t>& words) {
  // Mask 0 means that no slot holds a child node. Slots past the end of `words` are written as 0,
  // so the node always takes 2 + 16 x 4 = 66 bytes.
  PutU16(b, 0);
  for (int i = 0; i < 16; ++i) PutU32(b, i < int(words.size()) ? words[size_t(i)] : 0u);
}

template <class T>
Bytes Save(TreeGrid<T>& grid) {
  QOStrStream out;
  {
    SerializeBinStream s(&out);
    grid.Transfer(s);
    // A failed save is reported here but doesn't stop the test; the caller still gets the bytes
    // written so far.
    EXPECT_EQ(s.GetError(), LSOK);
  }
  return Bytes(out.str(), out.str() + out.pcount());
}

template <class T>
LSError Load(TreeGrid<T>& grid, const Bytes& bytes) {
  QIStrStream in(bytes.data(), uint32_t(bytes.size()));
  SerializeBinStream s(&in);
  grid.Transfer(s);
  // The error is returned and not checked here, because the tests of refused data expect one.
  return s.GetError();
}

// One requested size and cell width, with the extents (as powers of two) and the tree depth they
// must lead to.
struct ExtentCase {
  int w, h;
  int bits;  // cell width
  int logX, logZ, levels;
};

}  // namespace

TEST(TreeGrid, ExtentsFollowTheCellWidth) {
  // A leaf word has 32 bits: one 32-bit cell, 2 x 1 cells of 16 bits or 2 x 2 of 8 bits. Each
  // level splits both axes by 4, and the longer axis in words sets the depth for both. Example:
  // 128 x 512 at 16 bits is 64 x 512 words; 512 needs 5 levels (4^5 = 1024), so z has 10 bits and
  // x has 10 + 1 = 11.
  const ExtentCase cases[] = {
      {256, 256, 32, 8, 8, 4}, {256, 256, 16, 9, 8, 4}, {256, 256, 8, 9, 9, 4},
      {1, 1, 32, 0, 0, 0},     {1, 1, 16, 1, 0, 0},     {1, 1, 8, 1, 1, 0},
      {16, 16, 32, 4, 4, 2},   {4, 4, 8, 3, 3, 1},      {512, 128, 32, 10, 10, 5},
      {128, 512, 16, 11, 10, 5}, {300, 200, 32, 10, 10, 5}, {4096, 4096, 8, 13, 13, 6},
  };
  for (const ExtentCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " at " + std::to_string(c.bits));
    int logX = 0, logZ = 0, levels = 0;
    if (c.bits == 32) {
      TreeGrid<int32_t> g(c.w, c.h, -1);
      logX = g.LogX(), logZ = g.LogZ(), levels = g.Levels();
    } else if (c.bits == 16) {
      TreeGrid<uint16_t> g(c.w, c.h);
      logX = g.LogX(), logZ = g.LogZ(), levels = g.Levels();
    } else {
      TreeGrid<uint8_t> g(c.w, c.h);
      logX = g.LogX(), logZ = g.LogZ(), levels = g.Levels();
    }
    EXPECT_EQ(logX, c.logX);
    EXPECT_EQ(logZ, c.logZ);
    EXPECT_EQ(levels, c.levels);
  }
}

TEST(TreeGrid, OneDifferentCellGrowsOneNodePerLevelAndCollapsesBack) {
  TreeGrid<int32_t> g(256, 256, -1);
  g.Set(17, 203, 5);
  EXPECT_TRUE(g.IsTree());
  // 256 = 4^4, so the path from the root to a single cell passes through 4 nodes.
  EXPECT_EQ(g.NodeCount(), 4);
  EXPECT_EQ(g.Get(17, 203), 5);
  EXPECT_EQ(g.Get(16, 203), -1);
  EXPECT_EQ(g.Get(17, 202), -1);
  // With the odd cell back at -1 the lowest node's 16 slots are equal and it folds into one word,
  // which makes its parent uniform in turn, up to the root.
  g.Set(17, 203, -1);
  EXPECT_FALSE(g.IsTree());
  EXPECT_EQ(g.NodeCount(), 0);
  // Head byte 0 announces a single leaf word, here -1.
  EXPECT_EQ(Save(g), (Bytes{0, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(TreeGrid, PointerGridsHoldOneCellPerSlot) {
  int a = 0, b = 0;
  TreeGrid<int*> lists(64, 64, nullptr);
  lists.Set(63, 0, &a);
  lists.Set(62, 0, &b);
  EXPECT_EQ(lists.Get(63, 0), &a);
  EXPECT_EQ(lists.Get(62, 0), &b);
  EXPECT_EQ(lists.Get(61, 0), nullptr);
  // 64 x 64 cells take exactly 3 levels, so the extents end at 64 and this read falls outside
  // them.
  EXPECT_EQ(lists.Get(64, 0), nullptr);
  lists.Set(63, 0, nullptr);
  lists.Set(62, 0, nullptr);
  EXPECT_FALSE(lists.IsTree());
}

TEST(TreeGrid, ReadsOutsideTheExtentsGiveTheDefault) {
  TreeGrid<int32_t> offsets(256, 256, -1);
  // Filling the int32_t grid changes its cells but not what lies outside: the reads below still
  // give -1 there, while (255, 255) gives 0.
  offsets.Fill(0);
  EXPECT_EQ(offsets.Get(-1, 0), -1);
  EXPECT_EQ(offsets.Get(256, 0), -1);
  EXPECT_EQ(offsets.Get(0, 256), -1);
  EXPECT_EQ(offsets.Get(255, 255), 0);

  TreeGrid<uint16_t> geography(256, 256, 3);
  // 300 is past the requested 256 but inside the x extent, so this reads a cell never written; the
  // z read below is really outside. Both give 3.
  EXPECT_EQ(geography.Get(300, 0), 3);  // x extent 512
  EXPECT_EQ(geography.Get(0, 300), 3);
  geography.Fill(9);
  EXPECT_EQ(geography.Get(600, 0), 9);  // the fill became the default
}

TEST(TreeGrid, WritesOutsideTheExtentsAreLoggedAndIgnored) {
  test_support::RecordingFrameFunctions log;
  TreeGrid<uint16_t> g(256, 256);
  g.Set(0, 600, 4);
  g.Set(-2, 0, 4);
  g.Set(512, 0, 4);
  // A refused write must not grow nodes either. The limits in the messages are the extents, not
  // the requested size: x runs to 512 for 16-bit cells, and z is logged as y.
  EXPECT_FALSE(g.IsTree());
  EXPECT_EQ(log.Logs(), (std::vector<std::string>{"y (600) out of range <0, 256)",
                                                 "x (-2) out of range <0, 512)",
                                                 "x (512) out of range <0, 512)"}));
}

TEST(TreeGrid, PackedNeighboursShareOneLeafWordInTheirOwnPart) {
  // 16-bit 2 x 1 grid: no levels, the root word holds cells (0, 0) and (1, 0).
  TreeGrid<uint16_t> wide(2, 1);
  wide.Set(1, 0, 0xABCD);
  EXPECT_EQ(wide.Get(0, 0), 0);
  EXPECT_EQ(wide.Get(1, 0), 0xABCD);
  // Cell (1, 0) is the upper half of the word, 0xABCD0000, which is stored low byte first as 00 00
  // CD AB.
  EXPECT_EQ(Save(wide), (Bytes{0, 0x00, 0x00, 0xCD, 0xAB}));

  // 8-bit 4 x 4 grid: 8 x 8 cells, one level; (1, 0) and (0, 1) share slot 0's word.
  TreeGrid<uint8_t> env(4, 4);
  env.Set(1, 0, 7);
  env.Set(0, 1, 9);
  env.Set(3, 3, 5);  // slot 1 ((3 >> 1) & 3 = 1 in x, 1 in z): slot 1 + 4 = 5, byte 3
  Bytes expected{1};
  // A cell's byte within its word is (x & 1) + 2 x (z & 1): (1, 0) puts 07 in byte 1 and (0, 1)
  // puts 09 in byte 2, giving 0x00090700.
  PutLeafNode(expected, {0x00090700u, 0, 0, 0, 0, 0x05000000u});
  EXPECT_EQ(Save(env), expected);
  EXPECT_EQ(env.Get(0, 0), 0);
  EXPECT_EQ(env.Get(1, 1), 0);
  EXPECT_EQ(env.Get(3, 3), 5);
}

TEST(TreeGrid, IteratesBlocksOfFourByFourDepthFirst) {
  TreeGrid<int32_t> g(16, 16, -1);
  std::vector<std::pair<int, int>> order;
  int x = 0, z = 0;
  // Next leaves both x and z at their extents after the last cell, so testing x alone ends the
  // walk.
  while (x < g.XExtent()) {
    order.emplace_back(x, z);
    g.Next(x, z);
  }
  EXPECT_EQ(z, g.ZExtent());
  ASSERT_EQ(order.size(), 256u);
  const std::set<std::pair<int, int>> distinct(order.begin(), order.end());
  // 256 steps over 256 distinct cells: none is visited twice, none left out.
  EXPECT_EQ(distinct.size(), 256u);
  const std::vector<std::pair<int, int>> head{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1},
                                              {2, 1}, {3, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2},
                                              {0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 0}};
  const std::vector<std::pair<int, int>> first17(order.begin(), order.begin() + 17);
  EXPECT_EQ(first17, head);
  EXPECT_EQ(order.back(), std::make_pair(15, 15));
}

TEST(TreeGrid, ARectangleIsWalkedInIterationOrderWithoutItsOutside) {
  TreeGrid<int32_t> g(16, 16, -1);
  // The iteration order, each cell's place in it.
  std::map<std::pair<int, int>, int> place;
  int x = 0, z = 0;
  // Numbers the cells by the full walk, to compare the order of the rectangle walks with it.
  for (int i = 0; x < g.XExtent(); i++, g.Next(x, z)) place[{x, z}] = i;
  // Rectangles across block borders, empty ones and one reaching past the extents.
  struct Case {
    int x0, z0, x1, z1;
    size_t cells;
  };
  // The upper bounds are exclusive: 3..9 by 2..7 is 6 x 5 = 30 cells. Parts past the extents are
  // cut off, so 14..40 leaves 2 x 2 cells and -3..1 leaves only (0, 0).
  for (const Case& c : {Case{3, 2, 9, 7, 30}, Case{0, 0, 16, 16, 256}, Case{5, 5, 5, 9, 0}, Case{14, 14, 40, 40, 4},
                        Case{-3, -3, 1, 1, 1}}) {
    std::vector<std::pair<int, int>> walked;
    g.ForEachInRect(c.x0, c.z0, c.x1, c.z1, [&](int cx, int cz) { walked.emplace_back(cx, cz); });
    ASSERT_EQ(walked.size(), c.cells) << c.x0 << "," << c.z0;
    for (size_t i = 0; i < walked.size(); i++) {
      EXPECT_TRUE(walked[i].first >= c.x0 && walked[i].first < c.x1 && walked[i].second >= c.z0 &&
                  walked[i].second < c.z1);
      if (i > 0) {
        // Strictly rising places also rule out a cell visited twice.
        EXPECT_LT(place[walked[i - 1]], place[walked[i]]) << walked[i].first << "," << walked[i].second;
      }
    }
  }
}

// The walk past a value visits exactly the other cells of the rectangle, once each, on a sparse
// pointer grid (blocks of empty cells collapsed), on a uniform one and on one of filled blocks.
TEST(TreeGrid, ARectangleWalkPastAValueVisitsEveryOtherCellOnce) {
  constexpr int kW = 64;
  int items[8] = {};
  TreeGrid<int*> sparse(kW, kW, nullptr), uniform(kW, kW, nullptr), full(kW, kW, nullptr);
  uint32_t seed = 777;
  // A fixed seed makes the sequence repeatable. The shift drops the low bits, which repeat after
  // short periods in a generator modulo 2^32.
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  // C++ leaves open the order in which the arguments draw their numbers, so the layout may differ
  // between compilers. The check doesn't depend on it, as it compares with what Get returns.
  for (int i = 0; i < 60; ++i) sparse.Set(int(next() % kW), int(next() % kW), &items[next() % 8]);
  // Filled blocks of one value but for two cells, so whole leaves cross the rectangles' edges.
  for (int z = 0; z < kW; ++z)
    for (int x = 0; x < kW; ++x) full.Set(x, z, &items[0]);
  full.Set(5, 5, &items[1]);
  // An empty cell inside a filled block: the walk has to skip it alone and still give its 15
  // neighbours.
  full.Set(40, 40, nullptr);
  struct Rect {
    int x0, z0, x1, z1;
  };
  for (const TreeGrid<int*>* g : {&sparse, &uniform, &full}) {
    for (const Rect& r : {Rect{0, 0, kW, kW}, Rect{3, 17, 29, 40}, Rect{-5, -5, 7, 9}, Rect{60, 50, 90, 99},
                          Rect{20, 20, 20, 30}}) {
      std::map<std::pair<int, int>, int*> walked;
      g->ForEachInRectExcept(r.x0, r.z0, r.x1, r.z1, nullptr, [&](int x, int z, int* value) {
        // emplace fails for a key already present, so a second visit to a cell is caught here; the
        // map comparison alone would miss it.
        EXPECT_TRUE(walked.emplace(std::make_pair(x, z), value).second) << x << "," << z;
      });
      std::map<std::pair<int, int>, int*> expected;
      for (int z = std::max(r.z0, 0); z < std::min(r.z1, kW); ++z) {
        for (int x = std::max(r.x0, 0); x < std::min(r.x1, kW); ++x) {
          if (g->Get(x, z)) expected[{x, z}] = g->Get(x, z);
        }
      }
      EXPECT_EQ(walked, expected) << r.x0 << "," << r.z0;
    }
  }
}

TEST(TreeGrid, RangesAndOffsetShiftsFollowTheIterationOrder) {
  // Offsets written in iteration order, empty cells (-1) left alone by AddToAll.
  TreeGrid<int32_t> g(6, 6, -1);  // 16 x 16 extents
  int x = 0, z = 0, offset = 100;
  while (x < g.XExtent()) {
    // The walk also passes the padding cells up to 16 x 16, hence the bounds. (1, 0) gets 110 and
    // (2, 0) gets 120; cells whose x + z divides by 3 stay at -1.
    if (x < 6 && z < 6 && (x + z) % 3 != 0) g.Set(x, z, offset += 10);
    g.Next(x, z);
  }
  g.AddToAll(1000);
  EXPECT_EQ(g.Get(0, 0), -1);
  EXPECT_EQ(g.Get(1, 0), 1110);
  EXPECT_EQ(g.Get(2, 0), 1120);

  // A range runs from the cell's own offset to the offset of the cell after it in iteration order.
  const TreeGrid<int32_t>::Range first = g.GetRange(1, 0);
  EXPECT_TRUE(first.hasNext);
  EXPECT_EQ(first.start, 1110);
  EXPECT_EQ(first.next, 1120);
  EXPECT_FALSE(g.GetRange(5, 5).hasNext);  // the last requested cell
  EXPECT_FALSE(g.GetRange(5, 3).hasNext);  // followed by (6, 3), outside the 6 x 6 cells
  // (3, 3) itself is empty (6 divides by 3): hasNext tells only whether a following cell exists
  // within the requested ones.
  EXPECT_TRUE(g.GetRange(3, 3).hasNext);   // followed by (4, 0)
  EXPECT_EQ(g.GetRange(3, 3).next, g.Get(4, 0));
}

TEST(TreeGrid, RandomWritesMatchAPlainArrayAndSurviveARoundTrip) {
  constexpr int kW = 40, kH = 24;
  TreeGrid<int32_t> g(kW, kH, -1);
  TreeGrid<uint16_t> g16(kW, kH);
  TreeGrid<uint8_t> g8(kW, kH);
  std::vector<int32_t> ref(kW * kH, -1);
  std::vector<uint16_t> ref16(kW * kH, 0);
  std::vector<uint8_t> ref8(kW * kH, 0);
  uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (int i = 0; i < 3000; ++i) {
    const int x = int(next() % kW), z = int(next() % kH);
    const int v = int(next() % 3);  // few values, so areas collapse again
    // v - 1 is -1, 0 or 1, so a third of the writes put the default back. The 16-bit values 300
    // and 600 below need both of their bytes.
    g.Set(x, z, v - 1);
    g16.Set(x, z, uint16_t(v * 300));
    g8.Set(x, z, uint8_t(v * 7));
    ref[size_t(z * kW + x)] = v - 1;
    ref16[size_t(z * kW + x)] = uint16_t(v * 300);
    ref8[size_t(z * kW + x)] = uint8_t(v * 7);
  }
  TreeGrid<int32_t> back(kW, kH, -1);
  TreeGrid<uint16_t> back16(kW, kH);
  TreeGrid<uint8_t> back8(kW, kH);
  // The receiving grid is built with the same size, as the bytes hold only the tree and not its
  // extents.
  ASSERT_EQ(Load(back, Save(g)), LSOK);
  ASSERT_EQ(Load(back16, Save(g16)), LSOK);
  ASSERT_EQ(Load(back8, Save(g8)), LSOK);
  for (int z = 0; z < kH; ++z) {
    for (int x = 0; x < kW; ++x) {
      const size_t i = size_t(z * kW + x);
      ASSERT_EQ(g.Get(x, z), ref[i]) << x << "," << z;
      ASSERT_EQ(g16.Get(x, z), ref16[i]) << x << "," << z;
      ASSERT_EQ(g8.Get(x, z), ref8[i]) << x << "," << z;
      ASSERT_EQ(back.Get(x, z), ref[i]) << x << "," << z;
      ASSERT_EQ(back16.Get(x, z), ref16[i]) << x << "," << z;
      ASSERT_EQ(back8.Get(x, z), ref8[i]) << x << "," << z;
    }
  }
  // A read tree keeps its break counts: clearing every cell collapses it to one word.
  for (int z = 0; z < kH; ++z)
    for (int x = 0; x < kW; ++x) back.Set(x, z, -1);
  EXPECT_FALSE(back.IsTree());
  EXPECT_EQ(back.NodeCount(), 0);
}

struct FixtureCase {
  const char* name;
  Bytes bytes;
  std::vector<std::pair<std::pair<int, int>, int32_t>> cells;  // expected values
};

TEST(TreeGrid, ReadsUniformAndSplitGridsWrittenFromTheFormat) {
  // 16 x 16 offset grid: two levels of 4 x 4.
  Bytes uniform{0};
  PutU32(uniform, 77);
  Bytes oneLevel{1};
  // A leaf in the root's slot covers 4 x 4 cells here: (3, 3) still reads slot 0, (4, 0) slot 1
  // and (0, 4) slot 4.
  PutLeafNode(oneLevel, {1, 2, 3, 4, 5});
  Bytes twoLevels{1};
  PutU16(twoLevels, 1u << 5);  // slot 5 (cells 4..7 x 4..7) is a node
  // Slots follow one another in order, with a child node written in full in its slot's place: five
  // leaves, the child, then the ten leaves left.
  for (int i = 0; i < 5; ++i) PutU32(twoLevels, 10);
  PutLeafNode(twoLevels, {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35});
  for (int i = 6; i < 16; ++i) PutU32(twoLevels, 10);

  const FixtureCase cases[] = {
      {"uniform", uniform, {{{0, 0}, 77}, {{15, 15}, 77}, {{16, 0}, -1}}},
      {"one level", oneLevel, {{{0, 0}, 1}, {{3, 3}, 1}, {{4, 0}, 2}, {{12, 0}, 4}, {{0, 4}, 5}, {{15, 15}, 0}}},
      {"two levels", twoLevels, {{{0, 0}, 10}, {{4, 4}, 20}, {{5, 4}, 21}, {{4, 5}, 24}, {{7, 7}, 35}, {{8, 8}, 10}}},
  };
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.name);
    TreeGrid<int32_t> g(16, 16, -1);
    ASSERT_EQ(Load(g, c.bytes), LSOK);
    for (const auto& [cell, value] : c.cells) EXPECT_EQ(g.Get(cell.first, cell.second), value);
    // Saving gives the same bytes again, so reading kept the tree's shape as well as its values.
    EXPECT_EQ(Save(g), c.bytes);
  }
}

TEST(TreeGrid, RefusesDeepOrTruncatedTrees) {
  Bytes deep{1};
  PutU16(deep, 1);  // slot 0 a node ...
  PutU16(deep, 1);  // ... whose slot 0 is a node below the second level
  // Enough filler for the nodes above, so that the depth is what gets refused and not a shortage
  // of data.
  for (int i = 0; i < 40; ++i) PutU32(deep, 0);
  Bytes truncated{1};
  PutLeafNode(truncated, {1, 2, 3});
  // 63 bytes follow the head byte, 3 fewer than a node needs.
  truncated.resize(truncated.size() - 3);
  Bytes endless{1};  // reads past the end deliver 0xFF bytes: every mask bit set
  Bytes shortChild{1};  // the child fits the bytes left, the root's last slots do not
  PutU16(shortChild, 1);
  PutLeafNode(shortChild, {});
  Bytes treeWithoutLevels{1};
  PutLeafNode(treeWithoutLevels, {});

  struct Case {
    const char* name;
    Bytes bytes;
    int size;
    const char* message;
  } cases[] = {
      {"deeper mask bit", deep, 16, "Tree grid: node below the last level (3 of 2)"},
      {"truncated", truncated, 16, "Tree grid node: count 1 exceeds the data left"},
      {"short after a child", shortChild, 16, "Tree grid: the data ends inside the grid"},
      {"empty", endless, 256, "Tree grid node: count 1 exceeds the data left"},
      {"1 x 1 grid", treeWithoutLevels, 1, "Tree grid: node below the last level (1 of 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::RecordingFrameFunctions log;
    TreeGrid<int32_t> g(c.size, c.size, -1);
    // The written 8 must be gone after the refused load: the grid ends as one uniform word of its
    // default, with neither old cells nor half-read ones.
    g.Set(0, 0, 8);
    EXPECT_EQ(Load(g, c.bytes), LSUnsupportedFormat);
    EXPECT_TRUE(log.AnyContains(c.message));
    EXPECT_FALSE(g.IsTree());
    EXPECT_EQ(g.Get(0, 0), -1);
  }
}
