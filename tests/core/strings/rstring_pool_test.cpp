#include "core/strings/rstring_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string Key(int i) { return "entry_" + std::to_string(i); }

TEST(RStringPool, HashIsTimes33OverUnsignedBytes) {
  EXPECT_EQ(RStringPoolCaseTraits::Hash(""), 0u);
  EXPECT_EQ(RStringPoolCaseTraits::Hash("ab"), 97u * 33u + 98u);
  EXPECT_EQ(RStringPoolCaseTraits::Hash("\xFF"), 255u);
  EXPECT_EQ(RStringPoolNoCaseTraits::Hash("AB"), RStringPoolCaseTraits::Hash("ab"));
  EXPECT_NE(RStringPoolNoCaseTraits::Hash("\xC4"), RStringPoolNoCaseTraits::Hash("\xE4"));
}

TEST(RStringPool, GrowsFrom15To31BucketsAtThe241stEntryAndTo63AtThe497th) {
  RStringPool pool;
  EXPECT_EQ(pool.NBuckets(), 15);
  EXPECT_TRUE(pool.IsNull(pool.Find("entry_0")));  // empty pool answers at once
  for (int i = 0; i < 240; i++) ASSERT_GE(pool.Add(RStringCT(Key(i).c_str())), 0);
  EXPECT_EQ(pool.NItems(), 240);
  EXPECT_EQ(pool.NBuckets(), 15);
  pool.Add(RStringCT(Key(240).c_str()));
  EXPECT_EQ(pool.NBuckets(), 31);
  for (int i = 241; i < 496; i++) pool.Add(RStringCT(Key(i).c_str()));
  EXPECT_EQ(pool.NBuckets(), 31);
  pool.Add(RStringCT(Key(496).c_str()));
  EXPECT_EQ(pool.NBuckets(), 63);
  // Every entry is still found after the rehashes, in the bucket its hash names.
  for (int i = 0; i <= 496; i++) {
    const RStringCT& slot = pool.Find(Key(i).c_str());
    ASSERT_FALSE(pool.IsNull(slot)) << i;
    EXPECT_STREQ(slot.CStr(), Key(i).c_str());
  }
  EXPECT_EQ(pool.Add(RStringCT(Key(3).c_str())),
            static_cast<int>(RStringPoolCaseTraits::Hash(Key(3).c_str()) % 63u));
}

TEST(RStringPool, AddReplacesEqualTextAndRemovingLastEntryResets) {
  RStringPool pool;
  const RStringCT first("name");
  const RStringCT second("name");
  pool.Add(first);
  EXPECT_EQ(first.GetRefCount(), 2);
  pool.Add(second);  // same text: replaced in place
  EXPECT_EQ(pool.NItems(), 1);
  EXPECT_EQ(first.GetRefCount(), 1);
  EXPECT_EQ(pool.Find("name").GetData(), second.GetData());

  for (int i = 0; i < 600; i++) pool.Add(RStringCT(Key(i).c_str()));
  EXPECT_EQ(pool.NBuckets(), 63);
  EXPECT_TRUE(pool.Remove("name"));
  EXPECT_FALSE(pool.Remove("name"));
  EXPECT_EQ(second.GetRefCount(), 1);
  for (int i = 0; i < 600; i++) ASSERT_TRUE(pool.Remove(Key(i).c_str()));
  EXPECT_EQ(pool.NItems(), 0);
  EXPECT_EQ(pool.NBuckets(), 15);
}

// A pool emptied after growing (its storage kept for regrowth) grows again exactly as a new
// one: the same bucket counts at the same entries and every entry in the bucket of its hash;
// removal by buffer leaves an equal text held in another buffer alone.
TEST(RStringPool, RefilledPoolGrowsAndPlacesAsANewOne) {
  RStringPool pool;
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    std::vector<RStringCT> held;
    for (int i = 0; i < 1100; i++) {
      held.emplace_back(Key(i).c_str());
      pool.Add(held.back());
      if (i == 239) { EXPECT_EQ(pool.NBuckets(), 15); }
      if (i == 240) { EXPECT_EQ(pool.NBuckets(), 31); }
      if (i == 496) { EXPECT_EQ(pool.NBuckets(), 63); }
    }
    EXPECT_EQ(pool.NBuckets(), 127);
    for (int i = 0; i < 1100; i++) {
      const int bucket = static_cast<int>(RStringPoolCaseTraits::Hash(Key(i).c_str()) % 127u);
      EXPECT_EQ(pool.Add(held[static_cast<size_t>(i)]), bucket) << i;
      EXPECT_EQ(held[static_cast<size_t>(i)].GetRefCount(), 2) << i;
    }
    const RStringCT other(Key(5).c_str());
    EXPECT_FALSE(pool.RemoveBuffer(Key(5).c_str(), other.GetData()));
    EXPECT_EQ(pool.NItems(), 1100);
    for (int i = 0; i < 1100; i++) {
      ASSERT_TRUE(pool.RemoveBuffer(Key(i).c_str(), held[static_cast<size_t>(i)].GetData())) << i;
      EXPECT_EQ(held[static_cast<size_t>(i)].GetRefCount(), 1) << i;
    }
    EXPECT_EQ(pool.NItems(), 0);
    EXPECT_EQ(pool.NBuckets(), 15);
    EXPECT_TRUE(pool.IsNull(pool.Find(Key(0).c_str())));
  }
}

// Reserving grows the table straight to the count that adding that many entries reaches (on
// an empty pool and on one holding entries, which move to the buckets of their hashes), and
// the pool then grows by the usual rule past it; a smaller reservation changes nothing.
TEST(RStringPool, ReserveJumpsToTheCountTheGrowthRuleReaches) {
  const struct {
    int before, reserved, buckets;
  } cases[] = {{0, 240, 15}, {0, 241, 31}, {0, 1100, 127}, {300, 1100, 127}, {300, 200, 31}, {0, 20000, 2047}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " then " << c.reserved);
    RStringPool pool;
    for (int i = 0; i < c.before; i++) pool.Add(RStringCT(Key(i).c_str()));
    pool.Reserve(c.reserved);
    EXPECT_EQ(pool.NBuckets(), c.buckets);
    EXPECT_EQ(pool.NItems(), c.before);
    for (int i = 0; i < c.before; i++) {
      const int bucket = static_cast<int>(RStringPoolCaseTraits::Hash(Key(i).c_str()) % static_cast<uint32_t>(c.buckets));
      ASSERT_EQ(pool.Add(RStringCT(Key(i).c_str())), bucket) << i;
    }
    // Filling up to the reservation keeps the count; the next growth doubles it as usual.
    for (int i = c.before; i < std::max(c.reserved, c.before); i++) pool.Add(RStringCT(Key(i).c_str()));
    EXPECT_EQ(pool.NBuckets(), c.buckets);
    const int full = 16 * c.buckets;
    for (int i = pool.NItems(); i <= full; i++) pool.Add(RStringCT(Key(i).c_str()));
    EXPECT_EQ(pool.NBuckets(), 2 * c.buckets + 1);
    EXPECT_FALSE(pool.IsNull(pool.Find(Key(0).c_str())));
  }
}

TEST(RStringPool, CaseInsensitiveTwinFindsAnyCase) {
  RStringPoolNoCase noCase;
  RStringPool withCase;
  noCase.Add(RStringCT("Tank"));
  withCase.Add(RStringCT("Tank"));
  EXPECT_STREQ(noCase.Find("TANK").CStr(), "Tank");
  EXPECT_TRUE(withCase.IsNull(withCase.Find("TANK")));
  EXPECT_TRUE(noCase.Remove("tank"));
}

struct WalkState {
  RStringPool* pool;
  int calls = 0;
  std::vector<std::string> seen;
};

TEST(RStringPool, ForEachRestartsWhenACallbackRehashesTheTable) {
  RStringPool pool;
  for (int i = 0; i < 240; i++) pool.Add(RStringCT(Key(i).c_str()));
  WalkState state{&pool, 0, {}};
  pool.ForEach(
      [](const RStringCT& entry, void* context) {
        auto* s = static_cast<WalkState*>(context);
        s->seen.emplace_back(entry.CStr());
        if (s->calls++ == 0) s->pool->Add(RStringCT("added"));  // 241st entry: 15 -> 31 buckets
      },
      &state);
  EXPECT_EQ(pool.NBuckets(), 31);
  // One call before the rehash, then a full walk of all 241 entries.
  EXPECT_EQ(state.calls, 242);
  EXPECT_NE(std::find(state.seen.begin() + 1, state.seen.end(), "added"), state.seen.end());
}

// A callback that removes an entry the walk has passed and then adds to that bucket while it is
// full: the entries after it are still visited exactly once, in their order, and the added one
// after them (no entry moves under the walk).
TEST(RStringPool, ForEachVisitsTheRestOfABucketThatACallbackChanges) {
  // Texts of one bucket of a 15-bucket pool (h = h * 33 + byte, bucket = h mod 15).
  std::vector<std::string> same;
  for (int i = 0; same.size() < 5; i++) {
    const std::string text = "w" + std::to_string(i);
    uint32_t h = 0;
    for (unsigned char c : text) h = h * 33u + c;
    if (h % 15 == 7) same.push_back(text);
  }
  RStringPool pool;
  for (int i = 0; i < 4; i++) pool.Add(RStringCT(same[i].c_str()));
  struct State {
    RStringPool* pool;
    const std::vector<std::string>* same;
    std::vector<std::string> seen;
  } state{&pool, &same, {}};
  pool.ForEach(
      [](const RStringCT& entry, void* context) {
        auto* s = static_cast<State*>(context);
        s->seen.emplace_back(entry.CStr());
        if (s->seen.size() == 3) {
          EXPECT_TRUE(s->pool->Remove((*s->same)[0].c_str()));
          s->pool->Add(RStringCT((*s->same)[4].c_str()));
        }
      },
      &state);
  EXPECT_EQ(state.seen, same);
  EXPECT_EQ(pool.NItems(), 4);
}

TEST(RStringPooled, EqualTextsShareOneBufferThatLeavesThePoolWithTheLastHolder) {
  RStringPool& pool = RStringPool::Global();
  const int before = pool.NItems();
  {
    RStringPooled a("pooled_share_test");
    RStringPooled b(RStringCT("pooled_share_test"));
    EXPECT_EQ(a.GetData(), b.GetData());
    EXPECT_EQ(a.GetRefCount(), 3);  // two holders and the pool
    EXPECT_TRUE(a == b);
    EXPECT_EQ(pool.NItems(), before + 1);
    EXPECT_FALSE(pool.IsNull(pool.Find("pooled_share_test")));
    b.Release();
    EXPECT_EQ(a.GetRefCount(), 2);
    EXPECT_FALSE(pool.IsNull(pool.Find("pooled_share_test")));
  }
  EXPECT_TRUE(pool.IsNull(pool.Find("pooled_share_test")));
  EXPECT_EQ(pool.NItems(), before);
}

TEST(RStringPooled, PlainCopiesKeepTheEntryInThePool) {
  RStringPool& pool = RStringPool::Global();
  RStringCT plain;
  {
    RStringPooled a("pooled_plain_copy");
    plain = a;  // shares through the conversion to RStringCT
    EXPECT_EQ(plain.GetData(), a.GetData());
  }
  EXPECT_EQ(plain.GetRefCount(), 2);  // the plain copy and the pool
  EXPECT_FALSE(pool.IsNull(pool.Find("pooled_plain_copy")));
  RStringPooled again("pooled_plain_copy");
  EXPECT_EQ(again.GetData(), plain.GetData());
  pool.Remove("pooled_plain_copy");
}

TEST(RStringPooled, AssignmentLowerCaseAndEmptyForms) {
  RStringPooled empty(static_cast<const char*>(nullptr));
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(RStringPooled("").GetData(), nullptr);

  RStringPooled lower = RStringPooled::FromLowerCase("MixedCase_X");
  EXPECT_STREQ(lower.CStr(), "mixedcase_x");
  RStringPooled same("mixedcase_x");
  EXPECT_EQ(lower.GetData(), same.GetData());

  RStringPooled a("pooled_assign_a");
  RStringPooled b("pooled_assign_b");
  a = b;
  EXPECT_EQ(a.GetData(), b.GetData());
  EXPECT_TRUE(RStringPool::Global().IsNull(RStringPool::Global().Find("pooled_assign_a")));
  auto& self = a;  // assigned through a reference: a self-assignment the compiler does not flag
  a = self;
  EXPECT_EQ(a.GetRefCount(), 3);
  EXPECT_STREQ(a.CStr(), "pooled_assign_b");
}

TEST(RStringPooledNoCase, DifferentCaseSharesTheFirstSpelling) {
  RStringPooledNoCase a("NoCaseName");
  RStringPooledNoCase b("NOCASENAME");
  EXPECT_EQ(a.GetData(), b.GetData());
  EXPECT_STREQ(b.CStr(), "NoCaseName");
}

TEST(RStringPooled, ArrayOfPooledStringsReleasesEntries) {
  RStringPool& pool = RStringPool::Global();
  const int before = pool.NItems();
  {
    AutoArray<RStringPooled> names;
    for (int i = 0; i < 100; i++) names.Add(RStringPooled(("array_pooled_" + std::to_string(i % 10)).c_str()));
    EXPECT_EQ(pool.NItems(), before + 10);
  }
  EXPECT_EQ(pool.NItems(), before);
}

// A release announced with a hash (the tree walk's) leaves the pool whatever the hash is: the
// buffer's own, another text's, a hint meant for another buffer, or one used up already. The
// other entries stay, and an unused hint changes nothing.
TEST(RStringPooled, AnnouncedReleaseLeavesThePoolWhateverTheHint) {
  RStringPool& pool = RStringPool::Global();
  enum Hint { kOwnHash, kOtherTextsHash, kOtherBuffer, kUsedUp };
  for (Hint hint : {kOwnHash, kOtherTextsHash, kOtherBuffer, kUsedUp}) {
    SCOPED_TRACE(static_cast<int>(hint));
    const int before = pool.NItems();
    auto name = std::make_unique<RStringPooled>("announced_release");
    RStringPooled other("announced_other");
    RStringPooled first("announced_first");
    const uint32_t own = RStringPoolCaseTraits::Hash("announced_release");
    const uint32_t otherHash = RStringPoolCaseTraits::Hash("announced_other");
    switch (hint) {
      case kOwnHash: pool.ExpectRelease(name->GetData(), own); break;
      case kOtherTextsHash: pool.ExpectRelease(name->GetData(), otherHash); break;
      case kOtherBuffer: pool.ExpectRelease(other.GetData(), own); break;
      case kUsedUp:
        pool.ExpectRelease(first.GetData(), RStringPoolCaseTraits::Hash("announced_first"));
        first.Release();
        EXPECT_TRUE(pool.IsNull(pool.Find("announced_first")));
        break;
    }
    name.reset();
    EXPECT_TRUE(pool.IsNull(pool.Find("announced_release")));
    EXPECT_EQ(pool.Find("announced_other").GetData(), other.GetData());
    if (hint != kUsedUp) {
      EXPECT_FALSE(pool.IsNull(pool.Find("announced_first")));
    }
    other.Release();
    first.Release();
    EXPECT_EQ(pool.NItems(), before);
  }
}

}  // namespace
