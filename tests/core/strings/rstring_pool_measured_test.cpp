// Interning a text whose length the caller already knows must give exactly what interning the
// same text as a C string gives: the same entry, the same counts, the same removal.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/strings/rstring_pool.hpp"

namespace {

// Texts cut out of a longer line (not NUL-terminated where they end), both ways round, on a
// pool of each case rule; random order, repeats and case variants.
template <class Traits>
void CheckMeasuredInterning(bool fold) {
  RStringPoolT<Traits> pool;
  const std::string line = "scope armor Gun GUN gun displayName Turret turret \xC4rger \xE4rger elevation x";
  std::vector<std::pair<size_t, size_t>> words;  // start, length
  for (size_t at = 0; at < line.size();) {
    const size_t end = line.find(' ', at);
    const size_t stop = end == std::string::npos ? line.size() : end;
    words.emplace_back(at, stop - at);
    at = stop + 1;
  }
  std::mt19937 random(11);
  std::vector<RStringCT> held;  // the references AcquireData handed out
  std::map<RStringData*, int> acquired;
  for (int step = 0; step < 4000; step++) {
    const auto [at, n] = words[random() % words.size()];
    const std::string text = line.substr(at, n);
    RStringData* measured;
    if (random() % 2) {
      measured = pool.FindOrAddData(line.c_str() + at, static_cast<int>(n));
    } else {
      measured = pool.AcquireData(line.c_str() + at, static_cast<int>(n));
      held.emplace_back();
      held.back().Adopt(measured);
      acquired[measured]++;
    }
    RStringData* plain = pool.FindOrAddData(text.c_str());
    ASSERT_EQ(measured, plain) << text;
    ASSERT_EQ(pool.Find(text.c_str()).GetData(), plain);
    if (fold) {
      ASSERT_EQ(CompareNoCase(plain->Data(), text.c_str()), 0);
    } else {
      ASSERT_STREQ(plain->Data(), text.c_str());
    }
    // The pool's reference plus one per reference handed out.
    ASSERT_EQ(plain->RefCount(), 1 + acquired[plain]) << text;
  }
  EXPECT_EQ(pool.NItems(), fold ? 9 : 12);
}

TEST(RStringPoolMeasured, MeasuredTextFindsTheSameEntryAsItsCString) {
  CheckMeasuredInterning<RStringPoolCaseTraits>(false);
  CheckMeasuredInterning<RStringPoolNoCaseTraits>(true);
}

// Interned strings made from a measured text and from a C string share the pool's buffer and
// count as its holders; the last one to go takes the text out of the pool.
TEST(RStringPoolMeasured, InternedStringsOfBothFormsShareAndLeaveThePool) {
  RStringPool& pool = RStringPool::Global();
  const int before = pool.NItems();
  const char* line = "measuredName=1";
  {
    RStringPooled a(line, 12);
    RStringPooled b("measuredName");
    const RStringPooled c(line, 12);
    EXPECT_EQ(a.GetData(), b.GetData());
    EXPECT_EQ(a.GetData(), c.GetData());
    EXPECT_EQ(a.GetRefCount(), 4);
    EXPECT_STREQ(a.CStr(), "measuredName");
    EXPECT_EQ(pool.NItems(), before + 1);
    a.Release();
    EXPECT_EQ(b.GetRefCount(), 3);
    EXPECT_TRUE(RStringPooled(line, 0).IsEmpty());
    EXPECT_TRUE(RStringPooled(nullptr, 5).IsEmpty());
  }
  EXPECT_TRUE(pool.IsNull(pool.Find("measuredName")));
  EXPECT_EQ(pool.NItems(), before);
}

}  // namespace
