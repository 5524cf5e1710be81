// Weighted sound lists (the weighted choice, an odd item count) and the variant index of the
// two-level sound tables.

#include <gtest/gtest.h>

#include "tests/config/config_test_support.hpp"
#include "config/files/param_file.hpp"
#include "sim/armed/sound_lists.hpp"

namespace {

TEST(SoundLists, SelectSoundSubtractsProbabilitiesWithoutNormalising) {
  ParamFile file;
  // ASSERT rather than EXPECT, since the lookups below need a parsed file; ParseText returns 0 on
  // success.
  ASSERT_EQ(config_test::ParseText(file,
                                   "class Ammo { list[] = {\"a\", 0.2, \"b\", 0.3, \"c\", 0.5};"
                                   " odd[] = {\"a\", 0.2, \"b\"}; a[] = {\"a\", 1, 1}; b[] = {\"b\", 1, 1}; c[] = {\"c\", 1, 1}; };"),
            0);
  const ParamEntryPtr cls = file.FindEntry("Ammo");
  SoundProbabList list;
  LoadSoundProbabList(list, cls, "list");
  ASSERT_EQ(list.Size(), 3);
  EXPECT_FLOAT_EQ(list[1].probability, 0.3f);
  // x is reduced by each probability in turn until an entry covers what is left: 0.4 passes a,
  // leaving 0.2, which b's 0.3 covers. A boundary value such as 0.2 stays with the earlier entry,
  // a negative x takes the first, and 5.0, beyond the total, falls to the last.
  const std::pair<float, const char*> cases[] = {{0.1f, "a.wss"}, {0.2f, "a.wss"}, {0.4f, "b.wss"},
                                                 {0.9f, "c.wss"}, {5.0f, "c.wss"}, {-1.0f, "a.wss"}};
  for (const auto& [x, name] : cases) EXPECT_STREQ(SelectSound(list, x).name.CStr(), name) << x;
  // A name without its probability is left out.
  SoundProbabList odd;
  LoadSoundProbabList(odd, cls, "odd");
  ASSERT_EQ(odd.Size(), 1);
  EXPECT_STREQ(odd[0].name.CStr(), "a.wss");
  // An empty list gives a sound with an empty name.
  EXPECT_TRUE(SelectSound(SoundProbabList(), 0.5f).name.IsEmpty());
}

TEST(SoundLists, VariantIndexRoundsHalfToEvenAndClamps) {
  // With two variants, 0.5 is a tie between 0 and 1 and goes to the even 0; x = 1.0 still gives
  // the last valid index, n - 1.
  const struct {
    int n;
    float x;
    int index;
  } cases[] = {{1, 0.9f, 0}, {2, 0.0f, 0}, {2, 0.5f, 0}, {2, 0.76f, 1}, {2, 1.0f, 1},
               {4, 0.375f, 1}, {4, 0.625f, 2}, {4, 0.99f, 3}, {3, 0.5f, 1}};
  for (const auto& c : cases) EXPECT_EQ(SoundVariantIndex(c.n, c.x), c.index) << c.n << " " << c.x;
}

}  // namespace
