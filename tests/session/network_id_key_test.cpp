#include "session/network_id_key.hpp"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "core/containers/id_tables.hpp"

namespace {

// The network client's 16-byte object record: led by its network id.
struct ClientObjectRecord {
  NetworkId id;
  int32_t a = 0, b = 0;
};
struct ClientObjectRecordKind : NetworkIdKey {
  using Record = ClientObjectRecord;
  static Key KeyOf(const Record& r) { return r.id; }
  static void SetKey(Record& r, const Key& key) { r.id = key; }
};

TEST(NetworkIdKey, HashAndReservedIds) {
  EXPECT_EQ(NetworkIdKey::Hash(NetworkId{1, 2}), 1048578u);
  EXPECT_EQ(NetworkIdKey::Hash(NetworkId{-1, 5}), 0xFFF00005u);  // wraps in 32 bits
  IdMapMTS<int, NetworkIdKey> map(0, 0.5f, false);
  EXPECT_FALSE(map.put(NetworkId{0, 0}, 1));
  EXPECT_FALSE(map.put(NetworkId{-1, -1}, 1));
  EXPECT_EQ(map.count(), 0u);
  EXPECT_FALSE(map.put(NetworkId{1, 2}, 7));
  int v = 0;
  EXPECT_TRUE(map.get(NetworkId{1, 2}, v));
  EXPECT_EQ(v, 7);
  EXPECT_FALSE(map.contains(NetworkId{2, 1}));

  IdRecordTable<ClientObjectRecordKind> records;
  EXPECT_FALSE(records.put(ClientObjectRecord{{0, 0}, 1, 2}));
  EXPECT_EQ(records.count(), 0u);
  EXPECT_FALSE(records.put(ClientObjectRecord{{3, 4}, 1, 2}));
  ASSERT_NE(records.find(NetworkId{3, 4}), nullptr);
  EXPECT_EQ(records.find(NetworkId{3, 4})->b, 2);
}

// How far the stored keys sit from their home slots, and the longest run of occupied slots
// (what a put of a new key or a missed lookup walks through, at most).
struct Placement {
  uint32_t longestRun = 0;
  uint32_t farthest = 0;
  double meanDistance = 0;
};

template <class Table>
Placement PlacementOf(const Table& table) {
  Placement p;
  std::vector<uint32_t> slots;
  uint64_t distances = 0;
  uint32_t cursor = 0;
  typename Table::Value value{};
  NetworkId key{};
  while (table.getNext(cursor, value, &key)) {
    const uint32_t slot = cursor - 1;
    const uint32_t home = id_tables::HomeSlot<NetworkIdKey>(key, table.size());
    const uint32_t distance = (slot + table.size() - home) % table.size();
    distances += distance;
    p.farthest = std::max(p.farthest, distance);
    slots.push_back(slot);
  }
  uint32_t run = 0;
  uint32_t firstRun = 0;
  for (size_t i = 0; i < slots.size(); i++) {
    run = i > 0 && slots[i] == slots[i - 1] + 1 ? run + 1 : 1;
    if (run == i + 1) firstRun = run;
    p.longestRun = std::max(p.longestRun, run);
  }
  // A run that wraps from the last slot to slot 0.
  if (!slots.empty() && slots.front() == 0 && slots.back() == table.size() - 1 && firstRun < slots.size()) {
    p.longestRun = std::max(p.longestRun, run + firstRun);
  }
  p.meanDistance = slots.empty() ? 0 : static_cast<double>(distances) / static_cast<double>(slots.size());
  return p;
}

// The ids a session hands out: each machine (creator) numbers its objects from 1. Packed as
// creator x 2^20 + id and taken modulo a prime, the runs of two creators start a few thousand
// slots apart and overlap; the tables must still place every key near its home slot.
TEST(NetworkIdKey, ConsecutiveIdsOfSeveralCreatorsStayNearTheirHomeSlots) {
  struct Case {
    int creators;
    int idsEach;
  };
  const Case cases[] = {{2, 50000}, {8, 12500}, {3, 43000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.creators << " creators x " << c.idsEach << " ids");
    IdMapMTS<int, NetworkIdKey> map(0, 0.5f, false);
    IdRecordTable<ClientObjectRecordKind> records;
    for (int id = 1; id <= c.idsEach; id++) {
      for (int creator = 1; creator <= c.creators; creator++) {
        ASSERT_FALSE(map.put(NetworkId{creator, id}, id));
        ASSERT_FALSE(records.put(ClientObjectRecord{{creator, id}, id, 0}));
      }
    }
    const uint32_t stored = static_cast<uint32_t>(c.creators * c.idsEach);
    ASSERT_EQ(map.count(), stored);
    ASSERT_EQ(records.count(), stored);
    for (const Placement& p : {PlacementOf(map), PlacementOf(records)}) {
      EXPECT_LE(p.longestRun, 100u);
      EXPECT_LE(p.farthest, 64u);
      EXPECT_LT(p.meanDistance, 1.0);
    }
    int v = 0;
    EXPECT_TRUE(map.get(NetworkId{c.creators, c.idsEach}, v) && v == c.idsEach);
  }
}

}  // namespace
