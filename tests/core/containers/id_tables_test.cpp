#include "core/containers/id_tables.hpp"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The slot a key sits in, found by walking the table in slot order.
template <class Table>
int SlotOfKey(const Table& table, uint32_t key) {
  uint32_t cursor = 0;
  typename Table::Value value{};
  uint32_t k = 0;
  while (table.getNext(cursor, value, &k)) {
    if (k == key) return static_cast<int>(cursor) - 1;
  }
  return -1;
}

TEST(IdMapMTS, GrowsThroughThePrimeSizes) {
  // (keys stored) -> size after the put of that key.
  struct Step { uint32_t keys; uint32_t size; uint32_t threshold; };
  const Step steps[] = {{1, 5, 3}, {2, 5, 3}, {3, 13, 7}, {6, 13, 7}, {7, 31, 16},
                        {15, 31, 16}, {16, 61, 31}, {31, 127, 64}, {64, 251, 126}, {126, 509, 255}};
  IdMapMTS<int> map(0, 0.5f);
  EXPECT_EQ(map.size(), 0u);
  uint32_t next = 0;
  for (const Step& s : steps) {
    while (next < s.keys) {
      EXPECT_FALSE(map.put(next * 7, static_cast<int>(next) + 1));
      next++;
    }
    EXPECT_EQ(map.size(), s.size) << s.keys;
    EXPECT_EQ(map.threshold(), s.threshold) << s.keys;
    EXPECT_EQ(map.count(), s.keys);
  }
  for (uint32_t k = 0; k < next; k++) {
    int v = 0;
    ASSERT_TRUE(map.get(k * 7, v)) << k;
    EXPECT_EQ(v, static_cast<int>(k) + 1);
  }
}

TEST(IdMapMTS, PutReplacesAndReportsTheOldValue) {
  IdMapMTS<int> map;
  int old = -1;
  EXPECT_FALSE(map.put(4, 10, &old));
  EXPECT_EQ(old, 0);
  EXPECT_TRUE(map.put(4, 11, &old));
  EXPECT_EQ(old, 10);
  EXPECT_EQ(map.count(), 1u);
  // The empty value is a removal with the same output.
  EXPECT_TRUE(map.put(4, 0, &old));
  EXPECT_EQ(old, 11);
  EXPECT_FALSE(map.contains(4));
  EXPECT_EQ(map.deleted(), 1u);
  int* address = nullptr;
  map.put(9, 3);
  address = map.find(9);
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(*address, 3);
  EXPECT_EQ(map.find(4), nullptr);
}

TEST(IdMapMTS, ReservedKeysAreRefused) {
  IdMapMTS<int> map;
  for (uint32_t key : {0xFFFFFFFFu, 0xFFFFFFFEu}) {
    int old = 5;
    EXPECT_FALSE(map.put(key, 1, &old)) << key;
    EXPECT_EQ(old, 0);
    EXPECT_FALSE(map.contains(key));
  }
  EXPECT_EQ(map.count(), 0u);
  EXPECT_EQ(map.size(), 0u);  // refused before the first sizing
  IdMapMTS<int, IdKey64> wide;
  EXPECT_FALSE(wide.put(0xFFFFFFFFFFFFFFFFull, 1));
  EXPECT_FALSE(wide.put(0xFFFFFFFFFFFFFFFEull, 1));
  EXPECT_TRUE(!wide.put(0x00000001FFFFFFFFull, 1) && wide.contains(0x00000001FFFFFFFFull));
}

TEST(IdMapMTS, RemoveThenPutReusesTheFartherTombstone) {
  IdMapMTS<int> map;
  // 13 slots: 1, 14 and 27 all start probing at slot 1.
  map.put(1, 1);
  map.put(14, 2);
  map.put(27, 3);
  ASSERT_EQ(map.size(), 13u);
  EXPECT_EQ(SlotOfKey(map, 27), 3);
  EXPECT_TRUE(map.remove(1));
  EXPECT_TRUE(map.remove(14));
  EXPECT_EQ(map.deleted(), 2u);
  // Lookups pass over the tombstones.
  EXPECT_TRUE(map.contains(27));
  // The new key goes into the later of the two tombstones (slot 2), not the first.
  EXPECT_FALSE(map.put(40, 4));
  EXPECT_EQ(SlotOfKey(map, 40), 2);
  EXPECT_EQ(map.deleted(), 1u);
  EXPECT_EQ(map.size(), 13u);
  // Putting a removed key back reuses the tombstone left on its path; no growth.
  EXPECT_FALSE(map.put(1, 5));
  EXPECT_EQ(SlotOfKey(map, 1), 1);
  EXPECT_EQ(map.deleted(), 0u);
  EXPECT_EQ(map.size(), 13u);
}

TEST(IdMapMTS, GrowthExtraFollowsTheTombstones) {
  struct Case { uint32_t deleted; uint32_t extra; };
  const Case cases[] = {{0, 1}, {1, 6}, {5, 6}, {6, 4}, {7, 4}, {12, 7}, {13, 7}};
  for (const Case& c : cases) EXPECT_EQ(id_tables::GrowthExtra(c.deleted), c.extra) << c.deleted;

  // 13 slots, one key and five tombstones away from slot 10: the put grows for 1 + 6 keys
  // (31 slots), where a margin of one key would have shrunk the table to 5.
  IdMapMTS<int> map;
  for (uint32_t k = 0; k < 6; k++) map.put(k, 1);
  ASSERT_EQ(map.size(), 13u);
  for (uint32_t k = 1; k < 6; k++) map.remove(k);
  ASSERT_EQ(map.deleted(), 5u);
  map.put(10, 1);
  EXPECT_EQ(map.size(), 31u);
  EXPECT_EQ(map.deleted(), 0u);
  EXPECT_EQ(map.count(), 2u);
  EXPECT_TRUE(map.contains(0) && map.contains(10) && !map.contains(3));
}

TEST(IdMapMTS, WalkAndClear) {
  IdMapMTS<int> map;
  uint32_t cursor = 0;
  int value = 7;
  uint32_t key = 0;
  EXPECT_FALSE(map.getNext(cursor, value, &key));
  EXPECT_EQ(cursor, 0xFFFFFFFFu);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(key, 0xFFFFFFFFu);

  for (uint32_t k : {12u, 3u, 8u}) map.put(k, static_cast<int>(k));
  std::vector<uint32_t> seen;
  cursor = 0;
  while (map.getNext(cursor, value, &key)) seen.push_back(key);
  EXPECT_EQ(seen, (std::vector<uint32_t>{3, 8, 12}));  // slot order in 13 slots

  map.clear();
  EXPECT_EQ(map.count(), 0u);
  EXPECT_EQ(map.size(), 13u);
  cursor = 0;
  EXPECT_FALSE(map.getNext(cursor, value));
  for (uint32_t k = 0; k < 6; k++) map.put(k, 1);
  EXPECT_EQ(map.size(), 13u);  // the slots were kept
}

class TableItem : public RefCount {
public:
  explicit TableItem(uint32_t id) : id(id) {}
  uint32_t id;
};

struct TableItemById {
  using Key = uint32_t;
  static Key EmptyKey() { return IdKey32::EmptyKey(); }
  static bool IsReserved(Key key) { return IdKey32::IsReserved(key); }
  static uint32_t Hash(Key key) { return key; }
  static bool Same(Key a, Key b) { return a == b; }
  static Key KeyOf(const TableItem& c) { return c.id; }
};

TEST(IdObjectTable, HoldsCountedReferencesAndReleasesThem) {
  Ref<TableItem> a = new TableItem(3);
  Ref<TableItem> b = new TableItem(16);  // same home slot as 3 in 13 slots
  {
    IdObjectTable<TableItem, TableItemById> table;
    EXPECT_FALSE(table.put(a));
    EXPECT_FALSE(table.put(b));
    EXPECT_EQ(a->RefCounter(), 2);
    Ref<TableItem> got;
    EXPECT_TRUE(table.get(16, got));
    EXPECT_EQ(got.GetRef(), b.GetRef());
    EXPECT_EQ(b->RefCounter(), 3);
    got.Free();
    Ref<TableItem> old;
    // Putting the null reference removes the key and hands back the old value.
    EXPECT_TRUE(table.put(3u, Ref<TableItem>(), &old));
    EXPECT_EQ(old.GetRef(), a.GetRef());
    old.Free();
    EXPECT_EQ(a->RefCounter(), 1);
    EXPECT_TRUE(table.contains(16));  // past the tombstone
    EXPECT_EQ(table.find(16), b.GetRef());
    for (uint32_t k = 100; k < 110; k++) table.put(new TableItem(k));
    EXPECT_EQ(table.count(), 11u);
    EXPECT_EQ(b->RefCounter(), 2);  // moved by the rebuilds, not copied
  }
  EXPECT_EQ(b->RefCounter(), 1);
}

struct TableRecord16 {
  uint32_t key;
  uint32_t a, b, c;
};

struct TableRecord16ById {
  using Key = uint32_t;
  using Record = TableRecord16;
  static Key EmptyKey() { return 0; }
  static Key DeletedKey() { return 0xFFFFFFFFu; }
  static bool IsReserved(Key key) { return key == 0 || key == 0xFFFFFFFFu; }
  static uint32_t Hash(Key key) { return key; }
  static bool Same(Key a, Key b) { return a == b; }
  static Key KeyOf(const Record& r) { return r.key; }
  static void SetKey(Record& r, Key key) { r.key = key; }
};

TEST(IdRecordTable, RecordsLedByTheirKey) {
  IdRecordTable<TableRecord16ById> table;
  EXPECT_FALSE(table.put(TableRecord16{0, 1, 2, 3}));  // the empty record's key
  EXPECT_EQ(table.count(), 0u);
  EXPECT_FALSE(table.put(TableRecord16{7, 1, 2, 3}));
  TableRecord16 old{};
  EXPECT_TRUE(table.put(TableRecord16{7, 4, 5, 6}, &old));
  EXPECT_EQ(old.a, 1u);
  TableRecord16* found = table.find(7);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->c, 6u);
  EXPECT_TRUE(table.remove(7, &old));
  EXPECT_EQ(old.b, 5u);
  EXPECT_FALSE(table.contains(7));
}

// Any thread may call at any time: four threads put, get and remove their own keys and walk
// the whole table while it grows (run under the thread sanitizer too).
TEST(IdMapMTS, FourThreadsShareOneTable) {
  IdMapMTS<uint32_t> map;
  constexpr uint32_t kPerThread = 2000;
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 4; t++) {
    threads.emplace_back([&map, t] {
      for (uint32_t i = 0; i < kPerThread; i++) {
        const uint32_t key = i * 4 + t;
        map.put(key, key + 1);
        uint32_t v = 0;
        if (!map.get(key, v) || v != key + 1) ADD_FAILURE() << key;
        if (i % 3 == 0) map.remove(key);
        if (i % 500 == 0) {
          uint32_t cursor = 0;
          while (map.getNext(cursor, v)) {
          }
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  uint32_t expected = 0;
  for (uint32_t i = 0; i < kPerThread; i++) expected += (i % 3 == 0) ? 0 : 4;
  EXPECT_EQ(map.count(), expected);
  for (uint32_t key = 0; key < kPerThread * 4; key++) EXPECT_EQ(map.contains(key), (key / 4) % 3 != 0) << key;
}

}  // namespace
