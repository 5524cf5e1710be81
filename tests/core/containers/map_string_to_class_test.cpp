#include "core/containers/map_string_to_class.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/containers/llink.hpp"
#include "core/containers/ref_count.hpp"

namespace {

struct Entry {
  RStringCT name;
  int value = 0;
  const char* GetKey() const { return name.CStr(); }
};

using Map = MapStringToClass<Entry>;
using MapNoCase = MapStringToClass<Entry, AutoArray<Entry>, MapClassTraitsNoCase<Entry>>;

Entry Make(const char* name, int value) {
  Entry e;
  e.name = name;
  e.value = value;
  return e;
}

std::string Key(int i) {
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "key%d", i);
  return buffer;
}

// h = h * 33 + byte, written out for "ab": 97 * 33 + 98.
TEST(MapStringToClass, HashIsTimes33PlusByteModuloBuckets) {
  Map map;
  EXPECT_EQ(map.HashKey("ab"), (97 * 33 + 98) % 15);
  EXPECT_EQ(map.HashKey("ab", 31), (97 * 33 + 98) % 31);
  EXPECT_EQ(HashStringCase(""), 0u);
  EXPECT_EQ(HashStringNoCase("AB"), HashStringCase("ab"));
  // Bytes are unsigned and never folded above 0x7F.
  EXPECT_EQ(HashStringNoCase("\xC4"), 0xC4u);
}

// The hash taken several bytes a step gives the byte-by-byte value at every length and for
// every kind of byte (capitals, high bytes, the folding edges '@', '[', '`', '{').
TEST(MapStringToClass, HashMatchesTheBytewiseRuleAtEveryLength) {
  const char alphabet[] = "AZaz@[`{\x80\xC4\xFF" "09_\\.";
  std::string text;
  for (int length = 0; length <= 41; length++) {
    uint32_t hashCase = 0;
    uint32_t hashNoCase = 0;
    for (const char c : text) {
      const uint32_t u = static_cast<unsigned char>(c);
      hashCase = hashCase * 33 + u;
      hashNoCase = hashNoCase * 33 + ((u >= 'A' && u <= 'Z') ? u + 32 : u);
    }
    EXPECT_EQ(HashStringCase(text.c_str()), hashCase) << length;
    EXPECT_EQ(HashStringNoCase(text.c_str()), hashNoCase) << length;
    text.push_back(alphabet[(length * 7) % (sizeof(alphabet) - 1)]);
  }
}

TEST(MapStringToClass, NewMapFindsNothingWithoutBuckets) {
  Map map;
  EXPECT_TRUE(map.IsNull(map.Find("anything")));
  EXPECT_FALSE(map.HasBuckets());
  EXPECT_EQ(map.NBuckets(), 15);
  EXPECT_EQ(map.NItems(), 0);
}

TEST(MapStringToClass, GrowsTo2PowKMinus1WhenItemsExceed16PerBucket) {
  Map map;
  for (int i = 0; i < 240; i++) map.Add(Make(Key(i).c_str(), i));
  EXPECT_EQ(map.NBuckets(), 15);
  map.Add(Make(Key(240).c_str(), 240));
  EXPECT_EQ(map.NBuckets(), 31);
  for (int i = 241; i < 496; i++) map.Add(Make(Key(i).c_str(), i));
  EXPECT_EQ(map.NBuckets(), 31);
  map.Add(Make(Key(496).c_str(), 496));
  EXPECT_EQ(map.NBuckets(), 63);
  EXPECT_EQ(map.NItems(), 497);
  for (int i = 0; i < 497; i++) {
    const Entry& e = map.Find(Key(i).c_str());
    ASSERT_TRUE(map.NotNull(e)) << i;
    EXPECT_EQ(e.value, i);
  }
}

TEST(MapStringToClass, BucketsKeepInsertionOrderUntilARehash) {
  Map map;
  for (int i = 0; i < 240; i++) map.Add(Make(Key(i).c_str(), i));
  const AutoArray<Entry>* bucket = map.Bucket(map.HashKey("key7"));
  ASSERT_NE(bucket, nullptr);
  int last = -1;
  for (const Entry& e : *bucket) {
    EXPECT_EQ(map.HashKey(e.GetKey()), map.HashKey("key7"));
    EXPECT_GT(e.value, last);
    last = e.value;
  }
  // A rehash appends bucket by bucket: each new bucket holds its items in old-bucket order.
  map.Add(Make(Key(240).c_str(), 240));
  for (int b = 0; b < map.NBuckets(); b++) {
    int lastOldBucket = -1;
    for (const Entry& e : *map.Bucket(b)) {
      const int oldBucket = map.HashKey(e.GetKey(), 15);
      if (e.value == 240) continue;  // added after the rehash
      EXPECT_GE(oldBucket, lastOldBucket);
      lastOldBucket = oldBucket;
    }
  }
}

TEST(MapStringToClass, AddingAPresentKeyReplacesTheItem) {
  Map map;
  const int bucket = map.Add(Make("tank", 1));
  EXPECT_EQ(bucket, map.HashKey("tank"));
  EXPECT_EQ(map.Add(Make("tank", 2)), bucket);
  EXPECT_EQ(map.NItems(), 1);
  EXPECT_EQ(map.Find("tank").value, 2);
}

TEST(MapStringToClass, RemovingTheLastItemResetsTheTable) {
  Map map;
  for (int i = 0; i < 497; i++) map.Add(Make(Key(i).c_str(), i));
  ASSERT_EQ(map.NBuckets(), 63);
  EXPECT_FALSE(map.Remove("missing"));
  for (int i = 0; i < 497; i++) ASSERT_TRUE(map.Remove(Key(i).c_str()));
  EXPECT_EQ(map.NItems(), 0);
  EXPECT_EQ(map.NBuckets(), 15);
  EXPECT_FALSE(map.HasBuckets());
}

TEST(MapStringToClass, CaseRuleComesFromTheTraits) {
  Map withCase;
  MapNoCase noCase;
  withCase.Add(Make("Tank", 1));
  noCase.Add(Make("Tank", 1));
  EXPECT_TRUE(withCase.IsNull(withCase.Find("TANK")));
  EXPECT_TRUE(withCase.NotNull(withCase.Find("Tank")));
  EXPECT_EQ(noCase.Find("TANK").value, 1);
  noCase.Add(Make("TANK", 2));  // same key without case: replaced
  EXPECT_EQ(noCase.NItems(), 1);
  EXPECT_TRUE(noCase.Remove("tank"));
}

TEST(MapStringToClass, CompactShrinksToTheItemCount) {
  struct Case {
    int items;
    int buckets;
  };
  for (const Case c : {Case{100, 15}, Case{480, 31}, Case{0 + 1, 15}}) {
    Map map;
    for (int i = 0; i < 497; i++) map.Add(Make(Key(i).c_str(), i));
    for (int i = c.items; i < 497; i++) map.Remove(Key(i).c_str());
    ASSERT_EQ(map.NBuckets(), 63);
    map.Compact();
    EXPECT_EQ(map.NBuckets(), c.buckets) << c.items;
    for (int i = 0; i < c.items; i++) ASSERT_TRUE(map.NotNull(map.Find(Key(i).c_str())));
  }
  Map small;
  small.Add(Make("a", 1));
  small.Compact();  // never grows, never below 15
  EXPECT_EQ(small.NBuckets(), 15);
}

TEST(MapStringToClass, ForEachVisitsEveryItemAndRestartsAfterARehash) {
  Map map;
  for (int i = 0; i < 100; i++) map.Add(Make(Key(i).c_str(), i));
  int sum = 0;
  map.ForEach([](const Entry& e, void* context) { *static_cast<int*>(context) += e.value; }, &sum);
  EXPECT_EQ(sum, 99 * 100 / 2);

  // The callback adds enough items to rehash; the walk starts again and still ends.
  int calls = 0;
  map.ForEachF([&](Entry& e) {
    calls++;
    if (map.NItems() < 300) {
      for (int i = 0; i < 200; i++) map.Add(Make(("x" + Key(i)).c_str(), 0));
    }
  });
  EXPECT_EQ(map.NBuckets(), 31);
  EXPECT_GE(calls, 300);
  // Early stop.
  int seen = 0;
  EXPECT_TRUE(map.ForEachF([&](const Entry&) { return ++seen == 3; }));
  EXPECT_EQ(seen, 3);
}

class Named : public RefCount {
public:
  explicit Named(const char* name) : name_(name) {}
  const char* GetKey() const { return name_.CStr(); }

private:
  RStringCT name_;
};

TEST(MapStringToClass, CountedItemsAreReleasedOnReplaceAndClear) {
  MapStringToClass<Ref<Named>> map;
  Ref<Named> first = new Named("gun");
  Ref<Named> second = new Named("gun");
  map.Add(first);
  EXPECT_EQ(first->RefCounter(), 2);
  map.Add(second);
  EXPECT_EQ(first->RefCounter(), 1);
  EXPECT_EQ(second->RefCounter(), 2);
  EXPECT_EQ(map.Find("gun").GetRef(), second.GetRef());
  MapStringToClass<Ref<Named>> copy = map;
  EXPECT_EQ(second->RefCounter(), 3);
  map.Clear(true);
  copy.Clear(false);
  EXPECT_EQ(second->RefCounter(), 1);
}

// Last added first: each removal takes its bucket's last item (its object released), and a
// lookup of it then misses without looking at the item that was there.
TEST(MapStringToClass, ARemovedLastItemOfItsBucketIsMissed) {
  MapStringToClass<Ref<Named>> map;
  for (int i = 0; i < 100; i++) map.Add(Ref<Named>(new Named(Key(i).c_str())));
  for (int i = 99; i > 0; i--) {
    ASSERT_TRUE(map.Remove(Key(i).c_str()));
    ASSERT_TRUE(map.IsNull(map.Find(Key(i).c_str()))) << Key(i);
    ASSERT_STREQ(map.Find(Key(i - 1).c_str())->GetKey(), Key(i - 1).c_str());
  }
}

TEST(MapStringToClass, ClearKeepingStorageEmptiesASmallMapAndKeepsItsBuckets) {
  MapStringToClass<Ref<Named>> map;
  Ref<Named> gun = new Named("gun");
  map.Add(gun);
  map.Add(Ref<Named>(new Named("tank")));
  map.ClearKeepingStorage();
  EXPECT_EQ(map.NItems(), 0);
  EXPECT_EQ(gun->RefCounter(), 1);
  EXPECT_TRUE(map.IsNull(map.Find("gun")));
  EXPECT_TRUE(map.IsNull(map.Find("tank")));
  EXPECT_TRUE(map.HasBuckets());
  EXPECT_EQ(map.NBuckets(), 15);
  // Refilled, it finds and orders its items as a new map does.
  Map kept;
  Map fresh;
  for (int i = 0; i < 40; i++) kept.Add(Make(Key(i).c_str(), i));
  kept.ClearKeepingStorage();
  for (int i = 40; i > 0; i--) {
    kept.Add(Make(Key(i).c_str(), i));
    fresh.Add(Make(Key(i).c_str(), i));
  }
  ASSERT_EQ(kept.NItems(), 40);
  for (int b = 0; b < fresh.NBuckets(); b++) {
    ASSERT_EQ(kept.Bucket(b)->Size(), fresh.Bucket(b)->Size());
    for (int i = 0; i < fresh.Bucket(b)->Size(); i++) {
      EXPECT_EQ((*kept.Bucket(b))[i].value, (*fresh.Bucket(b))[i].value);
    }
  }
  EXPECT_TRUE(kept.IsNull(kept.Find(Key(0).c_str())));
  EXPECT_EQ(kept.Find(Key(40).c_str()).value, 40);
}

// The bucket hint only spares the search: a right hint, a wrong one, one out of range and a
// map of more items all end empty with their buckets kept, the items released.
TEST(MapStringToClass, ClearKeepingStorageWithAHintEmptiesTheMapWhateverTheHint) {
  Ref<Named> gun = new Named("gun");
  MapStringToClass<Ref<Named>> probe;
  const int right = probe.Add(gun);
  probe.Clear(true);
  for (const int hint : {right, (right + 1) % 15, -1, 15}) {
    SCOPED_TRACE(hint);
    MapStringToClass<Ref<Named>> map;
    map.Add(gun);
    ASSERT_EQ(gun->RefCounter(), 2);
    map.ClearKeepingStorage(hint);
    EXPECT_EQ(map.NItems(), 0);
    EXPECT_EQ(gun->RefCounter(), 1);
    EXPECT_TRUE(map.IsNull(map.Find("gun")));
    EXPECT_TRUE(map.HasBuckets());
    map.Add(gun);
    EXPECT_EQ(map.Find("gun").GetRef(), gun.GetRef());
  }
  MapStringToClass<Ref<Named>> two;
  const int hint = two.Add(gun);
  two.Add(Ref<Named>(new Named("tank")));
  two.ClearKeepingStorage(hint);
  EXPECT_EQ(two.NItems(), 0);
  EXPECT_EQ(gun->RefCounter(), 1);
  EXPECT_TRUE(two.IsNull(two.Find("tank")));
}

TEST(MapStringToClass, ClearKeepingStorageResetsAGrownMap) {
  Map map;
  for (int i = 0; i < 241; i++) map.Add(Make(Key(i).c_str(), i));
  ASSERT_GT(map.NBuckets(), 15);
  map.ClearKeepingStorage();
  EXPECT_EQ(map.NItems(), 0);
  EXPECT_EQ(map.NBuckets(), 15);
  EXPECT_FALSE(map.HasBuckets());
}

// A bank that holds its objects through links; a dead link yields an empty key.
class Shape : public RemoveLLinks {
public:
  explicit Shape(const char* name) : name_(name) {}
  const char* GetKey() const { return name_.CStr(); }

private:
  RStringCT name_;
};
// Keys whose hashes are all equal: every lookup finds its hash at each place of the bucket, and
// only the key comparison tells the items apart.
struct SameHashTraits : MapClassTraits<Entry> {
  static unsigned int CalculateHashValue(const char*) { return 7u; }
};
// One bucket of 15 and one tag (the upper half) for every key, the full hashes all different:
// "key<i>" hashes to 0xABCD0000 + 15 i.
struct SameTagTraits : MapClassTraits<Entry> {
  static unsigned int CalculateHashValue(const char* key) {
    const unsigned int i = std::strncmp(key, "key", 3) == 0 ? static_cast<unsigned int>(std::atoi(key + 3)) : 999u;
    return 0xABCD0000u + 15u * i;
  }
};

template <class Traits>
class CrowdedBucket : public ::testing::Test {};
using CrowdedTraits = ::testing::Types<SameHashTraits, SameTagTraits>;
TYPED_TEST_SUITE(CrowdedBucket, CrowdedTraits);

// 37 items in one bucket: the 24 that have tags, then two groups of eight hashes and a tail.
TYPED_TEST(CrowdedBucket, ItemsAreFoundAtEveryPlaceOfTheirBucketAndMissedWhenAbsent) {
  MapStringToClass<Entry, AutoArray<Entry>, TypeParam> map;
  constexpr int kCount = 37;
  for (int i = 0; i < kCount; i++) map.Add(Make(Key(i).c_str(), i));
  ASSERT_EQ(map.NItems(), kCount);
  ASSERT_EQ(map.NBuckets(), 15);
  for (int i = 0; i < kCount; i++) {
    ASSERT_TRUE(map.NotNull(map.Find(Key(i).c_str()))) << i;
    EXPECT_EQ(map.Find(Key(i).c_str()).value, i);
    EXPECT_EQ(map.FindIndex(Key(i).c_str()), i);
  }
  EXPECT_TRUE(map.IsNull(map.Find("key99")));
  EXPECT_EQ(map.FindIndex(""), -1);
  // Removing shifts the later items down, the first of those past the tags into them; each
  // item is still found where it now lies, and the removed ones are missed.
  ASSERT_TRUE(map.Remove(Key(3).c_str()));
  ASSERT_TRUE(map.Remove(Key(12).c_str()));
  ASSERT_TRUE(map.Remove(Key(36).c_str()));
  for (int gone : {3, 12, 36}) EXPECT_TRUE(map.IsNull(map.Find(Key(gone).c_str()))) << gone;
  for (int i : {0, 4, 8, 11, 13, 16, 20, 23, 24, 25, 26, 27, 31, 35}) {
    EXPECT_EQ(map.Find(Key(i).c_str()).value, i) << i;
    EXPECT_EQ(map.FindIndex(Key(i).c_str()), i - (i > 3) - (i > 12)) << i;
  }
}

struct ShapeBankTraits : MapClassTraits<LLink<Shape>> {
  static const char* GetKey(const LLink<Shape>& link) {
    Shape* s = link.GetLink();
    return s ? s->GetKey() : "";
  }
};

TEST(MapStringToClass, LinkBucketsHoldObjectsWithoutKeepingThemAlive) {
  MapStringToClass<LLink<Shape>, LLinkArray<Shape>, ShapeBankTraits> bank;
  Ref<Shape> shape = new Shape("tree");
  bank.Add(LLink<Shape>(shape.GetRef()));
  EXPECT_EQ(bank.Find("tree").GetLink(), shape.GetRef());
  shape.Free();
  EXPECT_TRUE(bank.IsNull(bank.Find("tree")));
  EXPECT_EQ(bank.NItems(), 1);
}

}  // namespace
