/*
 * Checks how translated texts are filled with arguments, where a format may be wrong and must
 * still give a predictable result. FormatLocalizedText handles %s and %% only, LocalizedFormat
 * looks up its parts in the string tables first, and FormatLocalizedNumber places a single number.
 * The fixture loads a small table before each of its tests and clears it afterwards, because the
 * tables are global.
 */
#include "config/strings/localized_format.hpp"

#include <gtest/gtest.h>

#include <string>

#include "config/strings/stringtable.hpp"
#include "core/io/qi_stream.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

struct FormatCase {
  const char* name;
  const char* format;
  int nArguments;
  const char* expected;
};

class FormatLocalizedTextCases : public ::testing::TestWithParam<FormatCase> {};

// The array always holds two texts, and nArguments says how many may be used, so it must not
// exceed 2.
TEST_P(FormatLocalizedTextCases, FormatsOnlySAndPercent) {
  const FormatCase& c = GetParam();
  const RStringCT arguments[] = {RStringCT("one"), RStringCT("two")};
  EXPECT_STREQ(FormatLocalizedText(c.format, arguments, c.nArguments).CStr(), c.expected);
}

// A missing argument gives nothing. For other conversions the percent sign is dropped and the
// letter stays, without using up an argument: "%d%n%x %s" gives "dnx one".
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatLocalizedTextCases,
    ::testing::Values(FormatCase{"ArgumentsInOrder", "%s and %s", 2, "one and two"},
                      FormatCase{"MissingArgumentGivesNothing", "%s and %s", 1, "one and "},
                      FormatCase{"DoublePercent", "100%% %s", 1, "100% one"},
                      FormatCase{"TrailingPercentDropped", "rate %", 0, "rate "},
                      FormatCase{"OtherConversionsAreText", "%d%n%x %s", 1, "dnx one"},
                      FormatCase{"ArgumentTextIsNotAFormat", "%s", 2, "one"},
                      FormatCase{"NoArguments", "%s%s%s", 0, ""}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

// Inserted text is not scanned again, so percent signs in a player's name or the like come out as
// they are.
TEST(FormatLocalizedText, PercentInsideArgumentsIsCopied) {
  const RStringCT arguments[] = {RStringCT("%s%n%%")};
  EXPECT_STREQ(FormatLocalizedText("<%s>", arguments, 1).CStr(), "<%s%n%%>");
}

class LocalizedFormatTest : public ::testing::Test {
protected:
  void SetUp() override {
    ClearStringtables();
    const std::string csv = "LANGUAGE,English\nSTR_KILLED,%s was killed by %s\nSTR_WEST,BLUFOR\n";
    QIStrStream in(csv.data(), static_cast<uint32_t>(csv.size()));
    GStringtableBank().AddStringtable("Global", in, 0.0f, false, kStringtableCSV);
  }
  void TearDown() override { ClearStringtables(); }
  // Built with the fixture, before SetUp, so the check for an empty log also covers the loading of
  // the table.
  test_support::RecordingFrameFunctions log_;
};

TEST_F(LocalizedFormatTest, LooksUpKeysAndKeepsLiterals) {
  LocalizedFormat message;
  // The first part added is the format and the later ones fill its %s in order. Size counts the
  // format too, which makes 3 here.
  message.Add(RStringCT("STR_KILLED"), LocalizedString::kKey);
  message.Add(RStringCT("Private Smith"), LocalizedString::kLiteral);
  message.Add(RStringCT("STR_WEST"), LocalizedString::kKey);
  EXPECT_EQ(message.Size(), 3);
  EXPECT_STREQ(message.Format().CStr(), "Private Smith was killed by BLUFOR");
  EXPECT_TRUE(log_.Logs().empty());
}

TEST_F(LocalizedFormatTest, LiteralFormatAndMissingKey) {
  LocalizedFormat message;
  message.Add(RStringCT("[%s]"), LocalizedString::kLiteral);
  message.Add(RStringCT("STR_ABSENT"), LocalizedString::kKey);
  // The absent key becomes an empty argument and a log entry, and the rest of the message is still
  // built.
  EXPECT_STREQ(message.Format().CStr(), "[]");
  EXPECT_TRUE(log_.AnyContains("String STR_ABSENT not found"));
}

TEST_F(LocalizedFormatTest, EmptyMessageIsLogged) {
  LocalizedFormat message;
  EXPECT_TRUE(message.Format().IsEmpty());
  EXPECT_TRUE(log_.AnyContains("No localization format string"));
}

// A text from a string table carries one number: only the first conversion shows it, and no
// conversion can reach past it.
TEST(FormatLocalizedNumber, ShowsTheOneNumberByTheFormatsConversion) {
  struct Case {
    const char* format;
    double value;
    const char* text;
  };
  // The number is rounded by %.0f, so 0.6 gives 1, but cut by %d, so 7.9 gives 7. It is used up by
  // the first conversion: in "%s%s%s%n%p" the second and third %s give nothing, and %n and %p
  // leave only their letters.
  const Case cases[] = {
      {"Respawn in %.0f seconds", 0.6, "Respawn in 1 seconds"},
      {"Respawn in %.1f s", 12.34, "Respawn in 12.3 s"},
      {"%d left", 7.9, "7 left"},
      {"%05.1f|%-4d|", 3.14159, "003.1||"},  // the second conversion gives nothing
      {"%s s", 2.5, "2.5 s"},
      {"100%% in %g", 3.0, "100% in 3"},
      {"%s%s%s%n%p", 1.0, "1np"},            // no second argument, no pointer conversions
      {"%123f", 1.0, "123f"},                // an oversized width is not a conversion
      {"%.999f", 1.0, ".999f"},
      {"trailing %", 1.0, "trailing "},
      {"", 1.0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(FormatLocalizedNumber(c.format, c.value).CStr(), c.text) << c.format;
  }
  // A null format is accepted and gives the empty text.
  EXPECT_TRUE(FormatLocalizedNumber(nullptr, 1.0).IsEmpty());
}

}  // namespace
