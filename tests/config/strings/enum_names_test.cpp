/*
 * Checks the two ways of pairing names with numbers: fixed tables ended by a default entry, and
 * DynEnum, which numbers names as they arrive. Tables are searched by FindEnumValue and
 * FindEnumName, and a closed DynEnum offers its names as such a table. Failed lookups differ:
 * tables answer kEnumValueNotFound, DynEnum answers -1. The display text test goes through the
 * global string tables, which it clears before and after.
 */
#include "config/strings/enum_names.hpp"

#include <gtest/gtest.h>

#include <string>

#include "config/strings/stringtable.hpp"
#include "core/io/qi_stream.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

// The table is static, so the returned pointer stays valid. The default entry at the end stops the
// searches, as no length is passed.
const ValueNameEntry* EvalErrorNames() {
  static const ValueNameEntry table[] = {
      {0, "OK"},  {1, "GEN"},     {2, "EXPO"},     {3, "NUM"}, {4, "VAR"},
      {5, "BAD_VAR"}, {6, "DIV_ZERO"}, ValueNameEntry(),
  };
  return table;
}

// The value 5 sits at index 2, so a search that took values for indexes would fail here.
const ValueNameEntry* GappedNames() {
  static const ValueNameEntry table[] = {{0, "zero"}, {1, "one"}, {5, "five"}, ValueNameEntry()};
  return table;
}

TEST(EnumNames, ConvertBothWaysIgnoringCase) {
  EXPECT_EQ(FindEnumValue(EvalErrorNames(), "div_zero"), 6);
  EXPECT_EQ(FindEnumValue(EvalErrorNames(), RStringCT("Bad_Var")), 5);
  EXPECT_STREQ(FindEnumName(EvalErrorNames(), 3).CStr(), "NUM");
  EXPECT_EQ(FindEnumValue(GappedNames(), "FIVE"), 5);
  EXPECT_STREQ(FindEnumName(GappedNames(), 5).CStr(), "five");
}

TEST(EnumNames, AbsentGivesSentinelAndEmptyName) {
  EXPECT_EQ(kEnumValueNotFound, static_cast<int>(0x80000000u));
  EXPECT_EQ(FindEnumValue(EvalErrorNames(), "nonsense"), kEnumValueNotFound);
  // The terminator's empty name is never matched.
  EXPECT_EQ(FindEnumValue(EvalErrorNames(), ""), kEnumValueNotFound);
  EXPECT_TRUE(FindEnumName(GappedNames(), 2).IsEmpty());
  // The gap value 2 and the negative value both give the empty name, not a neighbour.
  EXPECT_TRUE(FindEnumName(GappedNames(), -1).IsEmpty());
}

// AddLowerCase stores the name in lower case and answers the old number for a known one, so "walk"
// gives 0 again. GetValue folds its argument before searching, whereas FindValue compares as given
// and misses "WALK".
TEST(DynEnum, HandsOutValuesInOrderOfArrival) {
  DynEnum moves;
  EXPECT_EQ(moves.AddLowerCase("Walk"), 0);
  EXPECT_EQ(moves.AddLowerCase("run"), 1);
  EXPECT_EQ(moves.AddLowerCase("walk"), 0);
  EXPECT_EQ(moves.NNames(), 2);
  EXPECT_EQ(moves.GetValue("WALK"), 0);
  EXPECT_EQ(moves.FindValue("WALK"), -1);
  EXPECT_STREQ(moves.GetName(1).CStr(), "run");
  // Names added with Add keep their case; GetValue folds and so misses them.
  EXPECT_EQ(moves.Add(RStringPooled("Crouch")), 2);
  EXPECT_EQ(moves.FindValue("Crouch"), 2);
  EXPECT_EQ(moves.GetValue("Crouch"), -1);
  EXPECT_EQ(moves.GetValue("absent"), -1);
}

TEST(DynEnum, ClosedEnumIsATableAndRefusesNewNames) {
  test_support::RecordingFrameFunctions log;
  const RStringPooled names[] = {RStringPooled("stand"), RStringPooled("prone")};
  // Building from an array closes the enum at once, with the array's order as the numbers.
  DynEnum e(names, 2);
  EXPECT_TRUE(e.IsClosed());
  // The terminating entry: a valid index with the empty name, no report.
  EXPECT_TRUE(e.GetName(2).IsEmpty());
  EXPECT_TRUE(log.Logs().empty());
  EXPECT_EQ(FindEnumValue(e.GetTable(), "PRONE"), 1);
  EXPECT_STREQ(FindEnumName(e.GetTable(), 0).CStr(), "stand");

  EXPECT_EQ(e.Add(RStringPooled("kneel")), -1);
  EXPECT_EQ(e.AddNew(RStringPooled("kneel")), -1);
  // A known name still gives its number when closed; only new names are refused.
  EXPECT_EQ(e.Add(RStringPooled("prone")), 1);
  EXPECT_EQ(e.FindValue("kneel"), -1);
  EXPECT_EQ(e.NNames(), 2);
  EXPECT_EQ(FindEnumValue(e.GetTable(), "prone"), 1);
  EXPECT_TRUE(log.AnyContains("DynEnum has already been closed, cannot add more items"));

  // Clearing also opens the enum again, and numbering restarts at 0.
  e.Clear();
  EXPECT_FALSE(e.IsClosed());
  EXPECT_EQ(e.AddLowerCase("Kneel"), 0);
}

TEST(DynEnum, OutOfRangeNameIsEmptyAndReported) {
  test_support::RecordingFrameFunctions log;
  DynEnum e;
  e.AddLowerCase("a");
  // With one name only 0 is valid. Value 1 is reported here because the enum is open, while a
  // closed one has its terminating entry at that place.
  for (int value : {-1, 1, 1000000}) {
    EXPECT_TRUE(e.GetName(value).IsEmpty()) << value;
  }
  EXPECT_EQ(log.Logs().size(), 3u);
  EXPECT_TRUE(log.AnyContains("out of range"));
}

TEST(DynEnum, LongNamesCompareOnlyTheirFirst255Characters) {
  DynEnum e;
  const std::string longName(300, 'M');
  const int value = e.AddLowerCase(longName.c_str());
  EXPECT_EQ(e.GetName(value).GetLength(), 255);
  std::string other = longName;
  // Position 280 lies behind the 255 characters that are kept, so both names count as the same
  // one.
  other[280] = 'x';
  EXPECT_EQ(e.GetValue(other.c_str()), value);
  EXPECT_EQ(e.AddLowerCase(other.c_str()), value);
}

TEST(EnumNames, DisplayTextComesFromRegisteredString) {
  test_support::RecordingFrameFunctions log;
  ClearStringtables();
  const std::string csv = "LANGUAGE,English\nSTR_SIDE_WEST,BLUFOR\n";
  QIStrStream in(csv.data(), static_cast<uint32_t>(csv.size()));
  GStringtableBank().AddStringtable("Global", in, 0.0f, false, kStringtableCSV);
  // The entry is given the address of this number, not the number itself; being static, it
  // outlives the entry.
  static int westId = -1;
  westId = RegisterString("STR_SIDE_WEST");
  const ValueNameEntry entry(1, "WEST", &westId);
  EXPECT_STREQ(entry.GetDisplayText().CStr(), "BLUFOR");
  // An entry without a registered string has no display text, and its plain name is not used
  // instead.
  EXPECT_TRUE(ValueNameEntry(2, "EAST").GetDisplayText().IsEmpty());
  ClearStringtables();
}

}  // namespace
