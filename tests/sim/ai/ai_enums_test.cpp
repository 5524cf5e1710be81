/*
 * Checks the name tables of the AI enumerations and the archive helpers that store enum fields by
 * name. A table is a list of name and value pairs ended by an empty name; names may share a value,
 * and the first of them is used for saving. One test walks whole tables, one pins chosen entries
 * and aliases, and the last saves fields to text, then loads a hand-written text with an alias, a
 * missing key and an unknown name.
 */
#include "sim/ai/ai_enums.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "tests/support/recording_frame_functions.hpp"

using test_support::RecordingFrameFunctions;

namespace {

// One enumeration of the AI: its table and the number of names it holds.
struct TableCase {
  const char* type;
  const ValueNameEntry* table;
  // Counts entries, not distinct values, so an alias adds one.
  int names;
};

// The argument to GetEnumNames picks the table by its type. The counts are written by hand: adding
// or removing a name means changing its number here, or the round-trip test fails for that type.
std::vector<TableCase> AllTables() {
  return {
      {"GroupMissionState", GetEnumNames(GroupMissionState{}), 66},
      {"Semaphore", GetEnumNames(Semaphore{}), 6},
      {"Formation", GetEnumNames(Formation{}), 10},
      {"Rank", GetEnumNames(Rank{}), 8},
      {"AIStatsEventType", GetEnumNames(AIStatsEventType{}), 14},
      {"AIStatsKillCategory", GetEnumNames(AIStatsKillCategory{}), 12},
      {"EndMode", GetEnumNames(EndMode{}), 9},
      {"AICenterMode", GetEnumNames(AICenterMode{}), 6},
      {"MissionAction", GetEnumNames(MissionAction{}), 3},
      {"Team", GetEnumNames(Team{}), 5},
      {"RadioMessageType", GetEnumNames(RadioMessageType{}), 57},
      {"AIAnswer", GetEnumNames(AIAnswer{}), 18},
      {"ReportSubject", GetEnumNames(ReportSubject{}), 2},
      {"OpenFireState", GetEnumNames(OpenFireState{}), 5},
      {"FormationPos", GetEnumNames(FormationPos{}), 5},
      {"UnitPosition", GetEnumNames(UnitPosition{}), 4},
      {"CommandMessage", GetEnumNames(CommandMessage{}), 24},
      {"CommandDiscretion", GetEnumNames(CommandDiscretion{}), 6},
      {"CommandMovement", GetEnumNames(CommandMovement{}), 5},
      {"CommandContext", GetEnumNames(CommandContext{}), 9},
      {"ThinkPrecision", GetEnumNames(ThinkPrecision{}), 4},
      {"SubgroupMode", GetEnumNames(SubgroupMode{}), 3},
      {"BrainFsmKind", GetEnumNames(BrainFsmKind{}), 1},
      {"DangerFsmKind", GetEnumNames(DangerFsmKind{}), 1},
      {"SuppressiveFireMode", GetEnumNames(SuppressiveFireMode{}), 4},
      {"ReportState", GetEnumNames(ReportState{}), 3},
      {"MoveMode", GetEnumNames(MoveMode{}), 4},
      {"PlanningMode", GetEnumNames(PlanningMode{}), 6},
      {"UnitPlanState", GetEnumNames(UnitPlanState{}), 11},
      {"WatchMode", GetEnumNames(WatchMode{}), 7},
      {"LifeState", GetEnumNames(LifeState{}), 6},
      {"DisabledAIFlag", GetEnumNames(DisabledAIFlag{}), 6},
  };
}

// Every name loads as its value, and every value saves as a name that loads back to it (the
// first name of an aliased value).
TEST(AIEnums, EveryValueOfEveryTableRoundTripsByName) {
  for (const TableCase& c : AllTables()) {
    int count = 0;
    // The walk stops at the entry with an empty name, so a table without one would be read past
    // its end.
    for (const ValueNameEntry* e = c.table; !e->name.IsEmpty(); e++, count++) {
      // For AICenterMode the entry "TRAINING" has value 1, FindEnumName gives "ARCADE" for 1, and
      // both names must load as the same number. The next check ties that number to the entry's
      // own value.
      EXPECT_EQ(FindEnumValue(c.table, e->name.CStr()), FindEnumValue(c.table, FindEnumName(c.table, e->value).CStr()))
          << c.type << " " << e->name.CStr();
      EXPECT_EQ(FindEnumValue(c.table, FindEnumName(c.table, e->value).CStr()), e->value) << c.type << " " << e->value;
    }
    EXPECT_EQ(count, c.names) << c.type;
  }
}

struct NameCase {
  const ValueNameEntry* table;
  const char* name;
  int value;
  const char* written;  // the name the value saves as
};

TEST(AIEnums, AliasesLoadAsTheirValueAndSaveUnderTheFirstName) {
  // The digits for OpenFireState are names, not values: "0" loads as 1 and saves as "HOLD FIRE".
  // "down" and "plan and go" show that lookup ignores case, and 267 in a table of 57 names shows
  // that a value is not an index.
  const NameCase cases[] = {
      {GetEnumNames(AICenterMode{}), "NORMAL", 1, "ARCADE"},
      {GetEnumNames(AICenterMode{}), "TRAINING", 1, "ARCADE"},
      {GetEnumNames(MissionAction{}), "TRAINING", 1, "ARCADE"},
      {GetEnumNames(OpenFireState{}), "0", 1, "HOLD FIRE"},
      {GetEnumNames(OpenFireState{}), "1", 2, "OPEN FIRE"},
      {GetEnumNames(CommandDiscretion{}), "NORMAL NO HIDE", 3, "NORMAL"},
      {GetEnumNames(WatchMode{}), "AROUND", 5, "AROUND"},
      {GetEnumNames(WatchMode{}), "TGT-GLANCE", 6, "TGT-GLANCE"},
      {GetEnumNames(UnitPosition{}), "down", 2, "Down"},
      {GetEnumNames(UnitPosition{}), "AUTO", 3, "Auto"},
      {GetEnumNames(Semaphore{}), "NO CHANGE", -1, "NO CHANGE"},
      {GetEnumNames(Rank{}), "UNDEFINED", -1, "UNDEFINED"},
      {GetEnumNames(AIAnswer{}), "NO ANSWER", -1, "NO ANSWER"},
      {GetEnumNames(CommandMessage{}), "FIRE AT POSITION", 31, "FIRE AT POSITION"},
      {GetEnumNames(RadioMessageType{}), "V WATCH POS", 267, "V WATCH POS"},
      {GetEnumNames(EndMode{}), "END6", 8, "END6"},
      {GetEnumNames(SubgroupMode{}), "plan and go", 1, "PLAN AND GO"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(FindEnumValue(c.table, c.name), c.value) << c.name;
    EXPECT_STREQ(FindEnumName(c.table, c.value).CStr(), c.written) << c.name;
  }
  // Values without a name in their tables.
  EXPECT_STREQ(FindEnumName(RMTReloading).CStr(), "");
  EXPECT_STREQ(FindEnumName(static_cast<CommandDiscretion>(2)).CStr(), "");
  EXPECT_STREQ(FindEnumName(static_cast<AIAnswer>(514)).CStr(), "");
  EXPECT_STREQ(FindEnumName(static_cast<DisabledAIFlag>(32)).CStr(), "");
  EXPECT_STREQ(FindEnumName(static_cast<BrainFsmKind>(1)).CStr(), "");
  // -1 could not signal an unknown name, because Semaphore, Rank and AIAnswer use it as a real
  // value.
  EXPECT_EQ(FindEnumValue(GetEnumNames(Team{}), "PURPLE"), INT_MIN);
}

// Saving and loading through the archive: defaults are not written, a missing key loads the
// default, an unknown name loads INT_MIN with one report line and loading goes on.
TEST(AIEnums, ArchiveFieldsByNameWithDefaultsAndUnknownNames) {
  RecordingFrameFunctions rec;
  std::string text;
  {
    ParamArchiveSave save(1);
    AICenterMode mode = AICMArcade;
    Team team = TeamBlue;
    WatchMode watch = WMAround;
    CommandDiscretion discretion = CDNormal;
    // The last argument is the default, the one before it the lowest archive version that has the
    // field. Here mode equals its default and is skipped, while team differs from TeamMain and is
    // written.
    ASSERT_EQ(SerializeEnumDef(save, "mode", mode, 0, AICMArcade), LSOK);
    ASSERT_EQ(SerializeEnumDef(save, "team", team, 0, TeamMain), LSOK);
    ASSERT_EQ(SerializeEnumValue(save, "watchMode", watch, 0), LSOK);
    ASSERT_EQ(SerializeEnumValue(save, "discretion", discretion, 0), LSOK);
    QOStrStream out;
    ASSERT_TRUE(save.SaveToStream(out));
    text.assign(out.str(), out.pcount());
  }
  // The search is case-sensitive, so the "Mode" in "watchMode" does not count as a hit.
  EXPECT_EQ(text.find("mode"), std::string::npos) << text;
  EXPECT_NE(text.find("team=\"BLUE\""), std::string::npos) << text;
  EXPECT_NE(text.find("watchMode=\"AROUND\""), std::string::npos) << text;
  EXPECT_NE(text.find("discretion=\"NORMAL\""), std::string::npos) << text;

  // Written by hand: a centre mode under an alias, an unknown team, no watch mode.
  const std::string hand = "version=1;\nmode=\"TRAINING\";\nteam=\"PURPLE\";\nopen=\"0\";\n";
  QIStrStream in(hand.data(), static_cast<uint32_t>(hand.size()));
  ParamArchiveLoad load;
  ASSERT_TRUE(load.LoadStream(in));
  // These starting values differ from the values expected below, so a variable the load left
  // untouched would fail its check.
  AICenterMode mode = AICMDisabled;
  Team team = TeamRed;
  WatchMode watch = WMDir;
  OpenFireState open = OFSNeverFire;
  EXPECT_EQ(SerializeEnumDef(load, "mode", mode, 0, AICMIntro), LSOK);
  EXPECT_EQ(mode, AICMArcade);
  const size_t logsBefore = rec.Logs().size();
  EXPECT_EQ(SerializeEnumDef(load, "team", team, 0, TeamMain), LSOK);
  // The call above still returned LSOK, so the result code does not reveal an unknown name; code
  // using a loaded value must expect INT_MIN, which has no enumerator.
  EXPECT_EQ(static_cast<int>(team), INT_MIN);
  const std::vector<std::string> logs = rec.Logs();
  ASSERT_EQ(logs.size(), logsBefore + 1);
  EXPECT_NE(logs.back().find("Unknown enum value PURPLE"), std::string::npos) << logs.back();
  EXPECT_EQ(SerializeEnumDef(load, "watchMode", watch, 0, WMNo), LSOK);
  EXPECT_EQ(watch, WMNo);
  EXPECT_EQ(SerializeEnumDef(load, "open", open, 0, OFSOpenFire), LSOK);
  // The text "0" loads by name as HOLD FIRE, value 1; it is neither read as a number nor replaced
  // by the OFSOpenFire default.
  EXPECT_EQ(open, OFSHoldFire);
  // A field without a default must be there.
  EXPECT_EQ(SerializeEnumValue(load, "watchMode", watch, 0), ParamArchive::NoEntryError());
  // An archive older than the field's version loads the default and writes nothing.
  EXPECT_EQ(SerializeEnumDef(load, "mode", mode, 5, AICMNetwork), LSOK);
  // The text has version 1 and the field needs 5, so mode="TRAINING" is ignored although present,
  // and the call still succeeds.
  EXPECT_EQ(mode, AICMNetwork);
}

}  // namespace
