#include "core/strings/recent_interned.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Texts that share a slot (same length, same first and last eight bytes, different middles)
// and texts of every length up to and past eight bytes: each answer is the pool's own string
// for its text, whatever was cached before, and the cache's references go with it.
TEST(RecentInterned, AnswersThePoolsOwnStringForEveryText) {
  const int before = RStringPool::Global().NItems();
  std::vector<std::string> texts = {"VehicleNumberA_Suffix", "VehicleNumberB_Suffix", "VehicleNumberC_Suffix"};
  for (int n = 1; n <= 12; n++) texts.push_back(std::string(n, 'x'));
  texts.push_back("scope");
  texts.push_back("Scope");
  {
    RecentInterned<4> cache;
    for (int round = 0; round < 3; round++) {
      for (const std::string& text : texts) {
        const RStringPooled& got = cache.Intern(text.data(), static_cast<uint32_t>(text.size()));
        const RStringPooled expected(text.c_str());
        EXPECT_EQ(got.GetData(), expected.GetData()) << text;
        EXPECT_STREQ(got.CStr(), text.c_str());
      }
    }
    EXPECT_TRUE(cache.Intern("", 0).IsEmpty());
  }
  EXPECT_EQ(RStringPool::Global().NItems(), before);
}

}  // namespace
