/*
 * Checks the tables that tie enumeration names to numbers in three directions: name to value,
 * value to name, and the list of entries offered for choice. The lookups take a table pointer,
 * which GetEnumNames picks by the type of its argument. The from-name helpers and the editor's
 * fixed names are checked at the end.
 */
#include "mission/arcade_enums.hpp"

#include <gtest/gtest.h>

#include <string>

#include "mission/editor_names.hpp"
#include "script/evaluator/game_var_space.hpp"

namespace {

struct ParseCase {
  // A function pointer lets one case list mix the tables of different enumerations.
  const ValueNameEntry* (*table)();
  const char* name;
  int value;
};

const ValueNameEntry* PlayerTable() { return GetEnumNames(ArcadeUnitPlayer{}); }
const ValueNameEntry* SensorTypeTable() { return GetEnumNames(ArcadeSensorType{}); }
const ValueNameEntry* WaypointTable() { return GetEnumNames(ArcadeWaypointType{}); }
const ValueNameEntry* ActivationTable() { return GetEnumNames(ArcadeSensorActivation{}); }
const ValueNameEntry* AgeTable() { return GetEnumNames(ArcadeUnitAge{}); }
const ValueNameEntry* ScopeTable() { return GetEnumNames(EditorObjectScope{}); }
const ValueNameEntry* FormationTable() { return GetEnumNames(Formation{}); }

TEST(ArcadeEnums, NamesParseWithoutCaseAndAliasesMapToTheirValue) {
  // Numeric text is looked up as a name, not converted: "0" gives 10 and "2.000000" gives 1. The
  // whole name must match, so "PLAY" is found but "PLAY CDGX" is not.
  const ParseCase cases[] = {
      {PlayerTable, "PLAY CDG", 10},     {PlayerTable, "play cdg", 10},   {PlayerTable, "Play CdG", 10},
      {PlayerTable, "PLAY", 10},         {PlayerTable, "0", 10},          {PlayerTable, "0.000000", 10},
      {PlayerTable, "-1", 0},            {PlayerTable, "P2 GUNNER", 3},   {PlayerTable, "2.000000", 1},
      {SensorTypeTable, "WIN", 5},       {SensorTypeTable, "loose", 11},  {WaypointTable, "UNDEF", 0},
      {WaypointTable, "getin nearest", 18}, {WaypointTable, "TR UNLOAD", 11}, {ActivationTable, "MEMBER", 257},
      {AgeTable, "120 min", 6},          {ScopeTable, "allnotree", 6},    {FormationTable, "stag column", 1},
      {PlayerTable, "PLAY CDGX", kEnumValueNotFound}, {ScopeTable, "", kEnumValueNotFound},
      {SensorTypeTable, "END7", kEnumValueNotFound},
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(FindEnumValue(c.table(), c.name), c.value) << c.name;
  }
}

TEST(ArcadeEnums, ValuesAreWrittenByTheirFirstName) {
  // Several names share 10, and writing picks one. Likewise "WIN" parses to 5, but 5 is written as
  // "END1", so a round trip can change the spelling.
  EXPECT_STREQ(FindEnumName(PlayerTable(), 10).CStr(), "PLAY CDG");
  EXPECT_STREQ(FindEnumName(PlayerTable(), 1).CStr(), "PLAYER COMMANDER");
  EXPECT_STREQ(FindEnumName(SensorTypeTable(), 5).CStr(), "END1");
  // A value without a name gives an empty string, not null.
  EXPECT_STREQ(FindEnumName(ActivationTable(), 252).CStr(), "");
  EXPECT_STREQ(FindEnumName(GetEnumNames(Semaphore{}), -1).CStr(), "NO CHANGE");
  EXPECT_STREQ(FindEnumName(GetEnumNames(EditorMode{}), 1).CStr(), "3D");
}

// A null text matches on the value alone.
bool Lists(const ValueNameEntry* table, const char* text, int value) {
  AutoArray<EnumListItem> items;
  ListEnumEntries(table, items);
  for (const EnumListItem& item : items) {
    if (item.value == value && (!text || std::string(item.text.CStr()) == text)) return true;
  }
  return false;
}

TEST(ArcadeEnums, ListsSkipHiddenEntriesAndShowRawNamesWithoutDisplayTexts) {
  // Hidden only from the list: "UNDEF" still parses to 0.
  EXPECT_FALSE(Lists(WaypointTable(), nullptr, 0));
  EXPECT_TRUE(Lists(WaypointTable(), nullptr, 1));
  AutoArray<EnumListItem> items;
  ListEnumEntries(SensorTypeTable(), items);
  EXPECT_EQ(items.Size(), 12);  // "WIN" is not offered
  EXPECT_TRUE(Lists(PlayerTable(), "PLAY CDG", 10));
  // The parser also takes "P2 GUNNER" for 3, but the list shows this name.
  EXPECT_TRUE(Lists(PlayerTable(), "P1 GUNNER", 3));
  EXPECT_TRUE(Lists(GetEnumNames(UnitSpeedMode{}), "FAST", 3));
}

TEST(ArcadeEnums, NameParsersOfTheLoaderUseTheirTables) {
  EXPECT_EQ(RankFromName("colonel"), 6);
  // -1 is a value the table holds under this name; an unknown name gives kEnumValueNotFound, as
  // the last check shows.
  EXPECT_EQ(RankFromName("UNDEFINED"), -1);
  EXPECT_EQ(BehaviourFromName("STEALTH"), 5);
  EXPECT_EQ(CombatModeFromName("NO CHANGE"), -1);
  EXPECT_EQ(FormationFromName("FILE"), 8);
  EXPECT_EQ(WaypointTypeFromName("CYCLE"), 8);
  EXPECT_EQ(SideFromName("AMBIENT LIFE"), 9);
  EXPECT_EQ(SideFromName("MARTIAN"), kEnumValueNotFound);
}

TEST(EditorNames, ModeNamesRoundTripAndFolderNamesEndWithABackslash) {
  for (int mode = 0; mode < 3; mode++) {
    const ValueNameEntry* table = GetEnumNames(EditorMode{});
    EXPECT_EQ(FindEnumValue(table, FindEnumName(table, mode).CStr()), mode);
  }
  // The trailing backslash lets a file name be appended directly.
  EXPECT_STREQ(MissionsFolderName().CStr(), "missions\\");
  EXPECT_STREQ(MPMissionsFolderName().CStr(), "mpmissions\\");
  EXPECT_STREQ(AnimsFolderName().CStr(), "anims\\");
  EXPECT_EQ(EditorMenuAttributeNames().GetValue("position"), 2);
  ASSERT_NE(ParsingNamespace(), nullptr);
  EXPECT_STREQ(ParsingNamespace()->GetName().CStr(), "parsing");
}

}  // namespace
