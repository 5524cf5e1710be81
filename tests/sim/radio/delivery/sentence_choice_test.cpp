// The variant a sentence's weights choose for a draw, and the lists that choose none.

#include <gtest/gtest.h>

#include <string>

#include "config/files/param_file.hpp"
#include "sim/radio/radio_sentence.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// Feeds weighted variant lists to the selection with fixed draws in place of random ones, then
// checks the chosen class and what was logged.
const char* const kSentences = R"(
class OneThree { versions[] = {"A", "1", "B", "3"}; class A {}; class B {}; };
class NoWeight { versions[] = {"A", "0", "B", "0"}; class A {}; class B {}; };
class ZeroOne { versions[] = {"A", "0", "B", "1"}; class A {}; class B {}; };
class Three { versions[] = {"A", "1", "B"}; class A {}; class B {}; };
class EmptyName { versions[] = {"", "1"}; };
)";

TEST(SentenceChoice, TheDrawWalksTheWeightsAndAWeightOfNothingIsNeverChosen) {
  test_support::RecordingFrameFunctions log;
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, kSentences), 0);
  struct Case {
    const char* sentence;
    float x;
    const char* chosen;
  };
  // With a draw of 0.25, r = 4 x 0.25 = 1 and the first pair leaves 0, so the boundary belongs to
  // the earlier variant. In ZeroOne r is 0 from the start, yet the weightless A is passed over.
  // "-" stands for a null result.
  const Case cases[] = {
      // r = 4 x 0.5 = 2; the first pair leaves 1: the second.
      {"OneThree", 0.5f, "B"},
      {"OneThree", 0.25f, "A"},
      {"NoWeight", 0.5f, "-"},
      {"ZeroOne", 0.0f, "B"},
      {"EmptyName", 0.5f, "-"},
  };
  for (const Case& c : cases) {
    const ParamEntryPtr variant = SelectSentenceVariant(nullptr, *file.FindEntry(c.sentence), c.x);
    EXPECT_EQ(variant.IsNull() ? std::string("-") : std::string(variant->GetName().CStr()), c.chosen)
        << c.sentence << " " << c.x;
  }
  // Checked before the odd list is tried: a total weight of zero and an empty name choose nothing
  // silently, while the three-entry list logs one message.
  EXPECT_TRUE(log.Logs().empty());
  EXPECT_TRUE(SelectSentenceVariant(nullptr, *file.FindEntry("Three"), 0.5f).IsNull());
  ASSERT_EQ(log.Logs().size(), 1u);
  EXPECT_EQ(log.Logs()[0], "Sentence Three - size of variants should be even");
}

}  // namespace
