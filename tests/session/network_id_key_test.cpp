#include "session/network_id_key.hpp"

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

}  // namespace
