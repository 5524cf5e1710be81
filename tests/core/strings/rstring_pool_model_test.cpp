// The string pools against a plain model of their rule: buckets as vectors of texts in
// insertion order, h * 33 + byte mod the bucket count, growth past 16 entries per bucket
// through 2^k - 1, replacement in place, removal keeping order, reset to 15 when emptied.
// A long random sequence of every pool operation (interning, adding, finding, removing by text
// and by buffer, emptying and refilling) must give the model's answers, bucket counts and
// walk order at every step, and interning must answer with the pool's own entry buffer.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/strings/rstring_pool.hpp"

namespace {

template <bool kFold>
struct ModelPool {
  int nBuckets = 15;
  int nItems = 0;
  bool hasArray = false;
  std::vector<std::vector<std::string>> buckets;

  static uint32_t Hash(const std::string& text) {
    uint32_t h = 0;
    for (unsigned char c : text) {
      if (kFold && c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
      h = h * 33 + c;
    }
    return h;
  }
  static bool Equal(const std::string& a, const std::string& b) {
    return kFold ? CompareNoCase(a.c_str(), b.c_str()) == 0 : a == b;
  }
  int BucketOf(const std::string& text) const { return static_cast<int>(Hash(text) % static_cast<uint32_t>(nBuckets)); }
  // Bucket and index of the entry equal to text, or index -1.
  std::pair<int, int> Locate(const std::string& text) const {
    if (nItems == 0 || !hasArray) return {-1, -1};
    const int b = BucketOf(text);
    for (size_t i = 0; i < buckets[static_cast<size_t>(b)].size(); i++) {
      if (Equal(buckets[static_cast<size_t>(b)][i], text)) return {b, static_cast<int>(i)};
    }
    return {b, -1};
  }
  const std::string* Find(const std::string& text) const {
    const auto [b, i] = Locate(text);
    return i < 0 ? nullptr : &buckets[static_cast<size_t>(b)][static_cast<size_t>(i)];
  }
  int Add(const std::string& text) {
    const auto [fb, fi] = Locate(text);
    if (fi >= 0) {
      buckets[static_cast<size_t>(fb)][static_cast<size_t>(fi)] = text;
      return fb;
    }
    if (nItems + 1 > 16 * nBuckets) {
      int64_t k = 2 * (static_cast<int64_t>(nBuckets) + 1);
      while (nItems + 1 > 16 * k - 16) k *= 2;
      const int n = static_cast<int>(k - 1);
      if (hasArray) {
        std::vector<std::vector<std::string>> fresh(static_cast<size_t>(n));
        for (const auto& bucket : buckets) {
          for (const std::string& t : bucket) fresh[Hash(t) % static_cast<uint32_t>(n)].push_back(t);
        }
        buckets.swap(fresh);
      }
      nBuckets = n;
    }
    if (!hasArray) {
      buckets.assign(static_cast<size_t>(nBuckets), {});
      hasArray = true;
    }
    const int b = BucketOf(text);
    buckets[static_cast<size_t>(b)].push_back(text);
    nItems++;
    return b;
  }
  bool Remove(const std::string& text) {
    const auto [b, i] = Locate(text);
    if (i < 0) return false;
    auto& bucket = buckets[static_cast<size_t>(b)];
    bucket.erase(bucket.begin() + i);
    if (--nItems == 0) {
      buckets.clear();
      hasArray = false;
      nBuckets = 15;
    }
    return true;
  }
  std::vector<std::string> Walk() const {
    std::vector<std::string> all;
    for (const auto& bucket : buckets) all.insert(all.end(), bucket.begin(), bucket.end());
    return all;
  }
};

template <class Pool>
std::vector<std::string> Walk(const Pool& pool) {
  std::vector<std::string> all;
  pool.ForEach([](const RStringCT& entry, void* context) { static_cast<std::vector<std::string>*>(context)->emplace_back(entry.CStr()); },
               &all);
  return all;
}

// Texts of many lengths, pairs of equal hash and length ("ab" and "bA": 97 * 33 + 98 and
// 98 * 33 + 65), and case variants of the same words.
std::vector<std::string> Vocabulary() {
  std::vector<std::string> words;
  for (int i = 0; i < 2500; i++) words.push_back("n" + std::to_string(i * 7919 % 100000) + std::string(static_cast<size_t>(i % 9), 'x'));
  for (const char* pair : {"ab", "bA", "xab", "xbA", "abab", "abbA", "bAab"}) words.emplace_back(pair);
  for (const char* word : {"Tank", "TANK", "tank", "tAnK", "Gun", "GUN", "gun", "\xC4rger", "\xE4rger", "[", "{"}) words.emplace_back(word);
  return words;
}

template <class Traits, bool kFold>
void RunAgainstModel(uint32_t seed) {
  SCOPED_TRACE(seed);
  RStringPoolT<Traits> pool;
  ModelPool<kFold> model;
  const std::vector<std::string> words = Vocabulary();
  std::mt19937 random(seed);
  auto pick = [&]() -> const std::string& { return words[random() % words.size()]; };
  for (int step = 0; step < 60000; step++) {
    const unsigned op = random() % 100;
    // Every 15000 steps the pool is drained completely: it must reset and then regrow as new.
    if (step % 15000 == 14999) {
      for (const std::string& text : model.Walk()) {
        ASSERT_TRUE(pool.Remove(text.c_str()));
        ASSERT_TRUE(model.Remove(text));
      }
      ASSERT_EQ(pool.NItems(), 0);
      ASSERT_EQ(pool.NBuckets(), 15);
      continue;
    }
    const std::string& text = pick();
    if (op < 40) {
      const std::string* before = model.Find(text);
      const std::string expected = before ? *before : text;
      if (!before) model.Add(text);
      RStringData* data = pool.FindOrAddData(text.c_str());
      ASSERT_NE(data, nullptr);
      ASSERT_STREQ(data->Data(), expected.c_str());
      ASSERT_EQ(data, pool.Find(text.c_str()).GetData());
    } else if (op < 52) {
      const std::string* before = model.Find(text);
      const std::string expected = before ? *before : text;
      if (!before) model.Add(text);
      ASSERT_STREQ(pool.FindOrAdd(text.c_str()).CStr(), expected.c_str());
    } else if (op < 64) {
      const RStringCT entry(text.c_str());
      ASSERT_EQ(pool.Add(entry), model.Add(text));
      ASSERT_EQ(pool.Find(text.c_str()).GetData(), entry.GetData());
    } else if (op < 76) {
      const std::string* found = model.Find(text);
      const RStringCT& slot = pool.Find(text.c_str());
      ASSERT_EQ(pool.IsNull(slot), found == nullptr);
      if (found) { ASSERT_STREQ(slot.CStr(), found->c_str()); }
    } else if (op < 88) {
      ASSERT_EQ(pool.Remove(text.c_str()), model.Remove(text));
    } else {
      // By buffer: a foreign buffer of equal text is left alone, the pool's own one goes.
      const RStringCT foreign(text.c_str());
      ASSERT_FALSE(pool.RemoveBuffer(text.c_str(), foreign.GetData()));
      const RStringCT own = pool.Find(text.c_str());
      ASSERT_EQ(pool.RemoveBuffer(text.c_str(), own.GetData()), model.Remove(text));
    }
    ASSERT_EQ(pool.NItems(), model.nItems) << step;
    ASSERT_EQ(pool.NBuckets(), model.nBuckets) << step;
    if (step % 997 == 0) { ASSERT_EQ(Walk(pool), model.Walk()) << step; }
  }
  ASSERT_EQ(Walk(pool), model.Walk());
}

TEST(RStringPoolModel, RandomOperationsMatchThePlainRule) {
  for (uint32_t seed : {1u, 2u, 3u}) RunAgainstModel<RStringPoolCaseTraits, false>(seed);
  for (uint32_t seed : {4u, 5u}) RunAgainstModel<RStringPoolNoCaseTraits, true>(seed);
}

// Interned strings share the pool's entry; an entry that left the pool (last holder gone) is
// never answered again, even for a text interned a moment before.
TEST(RStringPoolModel, InterningAlwaysAnswersThePoolsCurrentEntry) {
  RStringPool& pool = RStringPool::Global();
  const int before = pool.NItems();
  std::mt19937 random(7);
  const std::vector<std::string> words = Vocabulary();
  std::vector<RStringPooled> held;
  for (int step = 0; step < 40000; step++) {
    if (held.empty() || random() % 100 < 55) {
      const std::string& text = words[random() % 40];  // a few names, interned again and again
      held.emplace_back(text.c_str());
      const RStringCT& entry = pool.Find(text.c_str());
      ASSERT_FALSE(pool.IsNull(entry));
      ASSERT_EQ(held.back().GetData(), entry.GetData());
      ASSERT_STREQ(held.back().CStr(), text.c_str());
    } else {
      const size_t i = random() % held.size();
      const std::string text = held[i].CStr();
      const int holders = held[i].GetRefCount() - 1;
      std::swap(held[i], held.back());
      held.pop_back();
      ASSERT_EQ(pool.IsNull(pool.Find(text.c_str())), holders == 1);
    }
  }
  held.clear();
  EXPECT_EQ(pool.NItems(), before);
}

}  // namespace
