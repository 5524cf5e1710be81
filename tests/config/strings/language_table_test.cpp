#include "config/strings/language_table.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/recording_frame_functions.hpp"

namespace {

TEST(LanguageTable, NamesMatchWithoutCase) {
  test_support::RecordingFrameFunctions log;
  EXPECT_EQ(LanguageIdFromName("korean"), 18);
  EXPECT_EQ(LanguageIdFromName("SERBOCROATIAN"), 26);
  EXPECT_EQ(LanguageIdFromName("English"), 9);
  EXPECT_EQ(LanguageIdFromName("Turkish"), 31);
  EXPECT_TRUE(log.Logs().empty());
}

TEST(LanguageTable, UnknownNameLogsAndGivesEnglish) {
  test_support::RecordingFrameFunctions log;
  EXPECT_EQ(LanguageIdFromName("Klingon"), 9);
  EXPECT_EQ(LanguageIdFromName(""), 9);
  ASSERT_EQ(log.Logs().size(), 2u);
  EXPECT_EQ(log.Logs()[0], "Unsupported language: Klingon");
}

TEST(LanguageTable, IdsGiveNames) {
  test_support::RecordingFrameFunctions log;
  EXPECT_STREQ(LanguageNameFromId(9), "English");
  EXPECT_STREQ(LanguageNameFromId(4), "Chinese");
  EXPECT_STREQ(LanguageNameFromId(10), "Spanish");
  EXPECT_TRUE(log.Logs().empty());
  EXPECT_STREQ(LanguageNameFromId(1), "English");
  ASSERT_EQ(log.Logs().size(), 1u);
  EXPECT_EQ(log.Logs()[0], "Unsupported language: 1");
}

TEST(LanguageTable, EveryRowRoundTripsAndIdsAreUnique) {
  ASSERT_EQ(kLanguageCount, 23);
  for (int i = 0; i < kLanguageCount; i++) {
    EXPECT_EQ(LanguageIdFromName(kLanguages[i].name), kLanguages[i].id);
    EXPECT_STREQ(LanguageNameFromId(kLanguages[i].id), kLanguages[i].name);
  }
}

TEST(LanguageTable, SetLanguageSetsTheCurrentId) {
  test_support::RecordingFrameFunctions log;
  EXPECT_EQ(GetLanguageId(), 9);
  SetLanguage("german");
  EXPECT_EQ(GetLanguageId(), 7);
  EXPECT_EQ(CurrentLanguageId, 7);
  SetLanguage("Atlantean");
  EXPECT_EQ(GetLanguageId(), 9);
}

// --- Hangul -------------------------------------------------------------------------------------

struct HangulCase {
  int initial, medial, final;  // Johab field codes
  uint16_t glyphs[3];
};

class HangulToGlyphsTest : public ::testing::TestWithParam<HangulCase> {};

TEST_P(HangulToGlyphsTest, ComposesGlyphs) {
  const HangulCase& c = GetParam();
  // The top bit marks a Hangul code in Johab; the fields ignore it.
  const unsigned code = 0x8000u | unsigned(c.initial) << 10 | unsigned(c.medial) << 5 | unsigned(c.final);
  const unsigned char bytes[2] = {static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code)};
  uint16_t glyphs[3] = {0, 0, 0};
  EXPECT_TRUE(HangulToGlyphs(bytes, glyphs));
  EXPECT_EQ(glyphs[0], c.glyphs[0]);
  EXPECT_EQ(glyphs[1], c.glyphs[1]);
  EXPECT_EQ(glyphs[2], c.glyphs[2]);
}

// Worked by hand from the field maps and the set tables:
// initial = 128 + set*20 + i, medial = 288 + set*22 + m, final = 376 + set*28 + f.
INSTANTIATE_TEST_SUITE_P(
    Syllables, HangulToGlyphsTest,
    ::testing::Values(
        // i 1, m 1, no final: sets 0, 0.
        HangulCase{2, 3, 1, {129, 289, 128}},
        // The same with final code 2 (f 1): initial set 5, medial set 2, final set 0.
        HangulCase{2, 3, 2, {229, 333, 377}},
        // Final code 18 names no letter: read as no final.
        HangulCase{2, 3, 18, {129, 289, 128}},
        // i 19, m 21, f 27 (the last of each): sets 5, 3, 1.
        HangulCase{20, 29, 29, {247, 375, 431}},
        // i 9, m 13 (code 19), no final: initial set 1, medial set 1.
        HangulCase{10, 19, 1, {157, 323, 128}},
        // i 9, m 10 (code 14), f 17 (code 19): initial set 7, medial set 3, final set 0.
        HangulCase{10, 14, 19, {277, 364, 393}},
        // i 16 (code 17), m 6 (code 10), f 16 (code 17): initial set 5, medial set 2, final set 2.
        HangulCase{17, 10, 17, {244, 338, 448}},
        // Only a medial (initial code 1 is the fill): initial empty, medial set 0.
        HangulCase{1, 3, 1, {128, 289, 128}},
        // Medial code 8 names no letter: medial empty, the initial takes set 0.
        HangulCase{2, 8, 1, {129, 128, 128}},
        // Initial code 21 and up name no letter.
        HangulCase{21, 3, 1, {128, 289, 128}}));

}  // namespace
