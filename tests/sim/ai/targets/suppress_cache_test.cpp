/*
 * Checks how gunfire is recorded and read back as suppression, from the cache's plain lists down
 * to the fields kept per land square. AddShotToFields gives a shooter a slot in the field of each
 * square the bullet crosses and sets that slot's bit in the cells a low bullet passes.
 * GetSuppression then turns marked cells near a point into a value, weighted by the factors the
 * asker holds for each shooter. Sources age by the global clock, so the field tests share a
 * fixture that pins it. Their expected numbers rest on 1 m cells and ground at height 10.
 */
#include "sim/ai/targets/suppress_cache.hpp"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace {

TEST(SuppressCache, CountsItsItems) {
  SuppressCache cache;
  EXPECT_EQ(cache.ItemCount(), 0);
  SuppressItem item;
  item.radius = 10.0f;
  cache.AddItem(item);
  item.radius = 20.0f;
  cache.AddItem(item);
  EXPECT_EQ(cache.ItemCount(), 2);
  cache.RemoveItem(0);
  EXPECT_EQ(cache.ItemCount(), 1);
  // The item left over has moved down to index 0, so an index held across a removal may name
  // another item.
  EXPECT_EQ(cache.Item(0).radius, 20.0f);
  // An index past the end is ignored and leaves the list as it was.
  cache.RemoveItem(5);
  EXPECT_EQ(cache.ItemCount(), 1);
}

TEST(SuppressCache, KeepsTheNewestFireLinesAndShotsOldestFirst) {
  SuppressCache cache;
  const int extra = 7;
  for (int i = 0; i < SuppressCache::kMaxFireLines + extra; i++) {
    const Vector3 from(static_cast<float>(i), 0, 0);
    cache.AddFireLine(nullptr, 1.0f, 10.0f, from, from + Vector3(0, 0, 1));
    cache.AddShot(nullptr, 1.0f, 10.0f, from, from + Vector3(0, 0, 1));
    // One limit is applied to both lists, so this test needs shots and fire lines to have the same
    // capacity.
    const int kept = std::min(i + 1, SuppressCache::kMaxFireLines);
    ASSERT_EQ(cache.FireLineCount(), kept);
    ASSERT_EQ(cache.ShotCount(), kept);
    for (int at : {0, kept / 2, kept - 1}) {
      // x numbers the entries in order of arrival. At i = kMaxFireLines + 2, three more than fit
      // have been added, so index 0 must hold 3: entries 0, 1 and 2 are gone.
      const float wanted = static_cast<float>(i + 1 - kept + at);
      ASSERT_EQ(cache.FireLineAt(at).from.x, wanted) << "line " << at << " after " << i + 1;
      ASSERT_EQ(cache.ShotAt(at).from.x, wanted) << "shot " << at << " after " << i + 1;
    }
  }
}

// The clock at a minute and a half, put back afterwards.
class SuppressFieldTest : public testing::Test {
protected:
  void SetUp() override {
    saved_ = now;
    now = Time(90000);
  }
  void TearDown() override { now = saved_; }

  // Unit vector in the ground plane: 0 degrees points along +z and 90 along +x.
  static Vector3 Heading(float degrees) {
    const float a = degrees * 3.14159265f / 180.0f;
    return Vector3(std::sin(a), 0.0f, std::cos(a));
  }
  // The squares' masks with the slot's bit set.
  static int CellsMarked(const SuppressFieldFull& field, int slot) {
    int n = 0;
    for (int z = 0; z < SuppressFieldFull::kCells; z++) {
      for (int x = 0; x < SuppressFieldFull::kCells; x++) n += (field.CellMask(x, z) >> slot) & 1u;
    }
    return n;
  }

  // Four squares of 32 m a side (1 m cells) over flat ground at height 10.
  SuppressCache cache{32.0f, 4, [](float, float) { return 10.0f; }};
  Time saved_;
};

TEST_F(SuppressFieldTest, ShotsOfOneShooterWithin15DegreesAndThreeCellsMergeFartherOnesTakeTheirOwnSlot) {
  SupressIdList list;
  list.landGrid = 32.0f;  // cells of 1 m
  const Vector3 at(10.0f, 0.0f, 10.0f);
  EXPECT_EQ(list.AddSource(0, at, Heading(0), 5.0f, 100.0f), -1) << "no shooter";
  EXPECT_EQ(list.AddSource(7, at, Heading(0), 5.0f, 100.0f), 0);
  struct Case {
    const char* what;
    int id;
    float dx, degrees, factor;
    int slot;
  } cases[] = {
      {"10 degrees off, 2 m away", 7, 2.0f, 10.0f, 5.0f, 0},
      {"20 degrees off", 7, 0.0f, 20.0f, 5.0f, 1},
      {"4 m away", 7, 4.0f, 0.0f, 5.0f, 2},
      {"another round", 7, 0.0f, 0.0f, 6.0f, 3},
      {"another shooter", 8, 0.0f, 0.0f, 5.0f, 4},
  };
  // The cases share one list and their order matters: the first merges into slot 0, and each later
  // one takes the next free slot, so its number also shows that nothing before it took an extra
  // one.
  for (const Case& c : cases) {
    EXPECT_EQ(list.AddSource(c.id, at + Vector3(c.dx, 0.0f, 0.0f), Heading(c.degrees), c.factor, 100.0f), c.slot)
        << c.what;
  }
}

TEST_F(SuppressFieldTest, ASourceCountsFullyFor5SecondsAndFallsTo1PercentAt60) {
  // Between 5 s and 60 s the fall is linear: 32.5 s is halfway, so 1 - 0.99 * 27.5 / 55 = 0.505.
  const struct {
    float seconds, factor;
  } cases[] = {{0.0f, 1.0f}, {4.0f, 1.0f}, {5.0f, 1.0f}, {32.5f, 0.505f}, {60.0f, 0.01f}, {61.0f, 0.01f}};
  for (const auto& c : cases) EXPECT_NEAR(SuppressAgeFactor(c.seconds), c.factor, 1e-5f) << c.seconds << " s";

  SupressIdList list;
  SuppressFactors factors;
  factors.Add(7, 1000.0f);
  ASSERT_EQ(list.AddSource(7, Vector3(0.0f, 0.0f, 0.0f), Heading(0), 2.0f, 50.0f), 0);
  // The shooter's 1000 times the round's factor 2, at full age weight; the strength of 50 does not
  // enter the value.
  EXPECT_FLOAT_EQ(list.SourceValue(0, factors), 2000.0f);
  now = Time(now.Ms() + 4000);
  EXPECT_FLOAT_EQ(list.TotalValue(factors), 2000.0f);
  // 4 s and 56 s make 60 s in all, where 1 percent of 2000 is left.
  now = Time(now.Ms() + 56000);
  EXPECT_NEAR(list.TotalValue(factors), 20.0f, 0.01f);
}

TEST_F(SuppressFieldTest, AWeakerSourceThanAll32KeptIsDroppedAStrongerOneTakesTheWeakestSlotAndItsCells) {
  SuppressFieldFull field(0, 0);
  field.landGrid = 32.0f;
  for (int i = 0; i < SupressIdList::kSlots; i++) {
    // A different shooter id for each slot keeps these otherwise equal shots from merging. Slot 5
    // is made the weakest, with 10 against 50.
    ASSERT_EQ(field.AddSource(100 + i, Vector3(0.0f, 0.0f, 0.0f), Heading(0), 1.0f, i == 5 ? 10.0f : 50.0f), i);
  }
  // Two slots share the cell, so the check below can tell clearing one bit from wiping the whole
  // mask. A stale bit would credit the new source with a cell it never crossed.
  field.cells[3] = (1u << 5) | (1u << 6);
  EXPECT_EQ(field.AddSource(200, Vector3(0.0f, 0.0f, 0.0f), Heading(0), 1.0f, 9.0f), -1);
  EXPECT_EQ(field.AddSource(200, Vector3(0.0f, 0.0f, 0.0f), Heading(0), 1.0f, 11.0f), 5);
  EXPECT_EQ(field.Source(5).sourceId, 200);
  EXPECT_EQ(field.cells[3], 1u << 6) << "the reused slot's bit is cleared";
}

TEST_F(SuppressFieldTest, ALowBulletMarksTheCellsItCrossesAHighOneOnlyAddsItsSourceAVerticalOneNothing) {
  // Along z at x = 5.5, from z = 2 to z = 50: through square (0, 0) into (0, 1).
  cache.AddShotToFields(7, Vector3(5.5f, 11.0f, 0.0f), 3.0f, 100.0f, Vector3(5.5f, 11.5f, 2.0f),
                        Vector3(5.5f, 11.5f, 50.0f));
  // Counted before the lookups below, so both fields must have been made by the shot itself.
  ASSERT_EQ(cache.GetFieldCount(), 2);
  SuppressFieldFull* first = cache.GetField(0, 0, SuppressCache::kLookOnly);
  SuppressFieldFull* second = cache.GetField(0, 1, SuppressCache::kLookOnly);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(CellsMarked(*first, 0), 30) << "cells z = 2 .. 31 of column x = 5";
  EXPECT_EQ(first->CellMask(5, 2), 1u);
  EXPECT_EQ(first->CellMask(4, 2), 0u);
  EXPECT_EQ(CellsMarked(*second, 0), 18) << "cells z = 32 .. 49 (the bullet stops at 50)";
  // The range the bullet had left where it entered each square.
  EXPECT_FLOAT_EQ(first->Source(0).strength, 300.0f);
  // 100 m were left at z = 2; the border at z = 32 lies 30 m on, which leaves 70.
  EXPECT_NEAR(second->Source(0).strength, 3.0f * 70.0f, 0.01f);

  // 2.5 m above the ground: a source, no cell.
  cache.AddShotToFields(8, Vector3(20.5f, 12.5f, 0.0f), 3.0f, 100.0f, Vector3(20.5f, 12.5f, 1.0f),
                        Vector3(20.5f, 12.5f, 20.0f));
  EXPECT_EQ(first->Source(1).sourceId, 8);
  EXPECT_EQ(CellsMarked(*first, 1), 0);

  // Straight up: nothing at all.
  cache.AddShotToFields(9, Vector3(40.0f, 10.0f, 40.0f), 3.0f, 100.0f, Vector3(40.0f, 10.0f, 40.0f),
                        Vector3(40.0f, 60.0f, 40.0f));
  // The point (40, 40) lies in square (1, 1), which had no field, so an unchanged count shows that
  // none was made for it.
  EXPECT_EQ(cache.GetFieldCount(), 2);
  // Outside the grid: no field.
  cache.AddShotToFields(9, Vector3(-50.0f, 10.0f, 5.0f), 3.0f, 100.0f, Vector3(-50.0f, 10.0f, 5.0f),
                        Vector3(-40.0f, 10.0f, 5.0f));
  EXPECT_EQ(cache.GetFieldCount(), 2);
  EXPECT_EQ(cache.GetField(-1, 0, 0), nullptr);
}

TEST_F(SuppressFieldTest, TheSuppressionAroundAPointWeighsNearCellsMoreAndCountsOnlyTheShootersTheUnitFears) {
  // The clock stands still in this test, so the source keeps its full age weight of 1.
  cache.AddShotToFields(7, Vector3(5.5f, 11.0f, 0.0f), 2.0f, 100.0f, Vector3(5.5f, 11.0f, 1.0f),
                        Vector3(5.5f, 11.0f, 30.0f));
  SuppressFactors fears;
  fears.Add(7, 1000.0f);
  SuppressFactors strangers;
  strangers.Add(8, 1000.0f);
  // Radius 3 m on 1 m cells: r = 4 (an exact odd 3.5 rounds to 4), cells within 4 of the centre.
  const Vector3 onTrack(5.5f, 10.0f, 15.5f);
  const float on = cache.GetSuppression(onTrack, 3.0f, fears);
  // Along the column x = 5 through the centre cell (5, 15): weights 1 - |dz| / 4 for |dz| < 4,
  // 1 + 2 (0.75 + 0.5 + 0.25) = 4 cells' worth, each 2 x 1000.
  EXPECT_NEAR(on, 4.0f * 2000.0f, 1.0f);
  EXPECT_EQ(cache.GetSuppression(onTrack, 3.0f, strangers), 0.0f);
  // The centre moves to cell (7, 15), two columns from the track, so the marked cells in reach
  // weigh less than on it.
  const float beside = cache.GetSuppression(onTrack + Vector3(2.0f, 0.0f, 0.0f), 3.0f, fears);
  EXPECT_GT(beside, 0.0f);
  EXPECT_LT(beside, on);
  // Here the track is ten columns away, beyond the reach of 4 cells.
  EXPECT_EQ(cache.GetSuppression(onTrack + Vector3(10.0f, 0.0f, 0.0f), 3.0f, fears), 0.0f);
  // Squares the query reaches that no shot crossed are not made.
  EXPECT_EQ(cache.GetFieldCount(), 1);
}

}  // namespace
