// The mission and campaign statistics: the score table's order and the local player's row, the
// kill counters, the campaign grades, the "USER" event, the start date, Clear, and the save.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "config/archive/param_archive.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "sim/ai/stats/ai_stats.hpp"
#include "stats_world_scope.hpp"

namespace {

// Checks the mission and campaign statistics from hand-made worlds, kills, rows and events, with
// no running game. Where a test depends on world settings, a StatsWorldScope installs them first,
// because the statistics code asks the installed world whether AI kills count and who the local
// player is. The builders below make victims and score rows, the mission object turns them into
// counters, totals and places, and the campaign object grades a finished mission. The last test
// sends both through the archive, from text to objects and back to text.
AIStatsWorld CountingWorld(int ownPlayer = 1) {
  AIStatsWorld world;
  world.multiplayer = [] { return true; };
  world.aiKills = [] { return true; };
  world.playerId = [ownPlayer] { return ownPlayer; };
  return world;
}

// Kind 1 is what sends the kill to the armour counter, worth three points each in the total.
StatsKilledType Armour() {
  StatsKilledType type;
  type.present = true;
  type.vehicleKind = 1;
  return type;
}

StatsKilledType Soldier() {
  StatsKilledType type;
  type.present = true;
  type.man = true;
  return type;
}

// Fills the counters directly, so UpdateTotal must run afterwards: sorting goes by the stored
// total. With infantry kills alone the total equals their number, which lets a test choose a row's
// score.
Ref<AIStatsMPRow> Row(const char* name, int dpid, int infantry, int deaths) {
  Ref<AIStatsMPRow> row(new AIStatsMPRow());
  row->name = RStringCT(name);
  row->dpid = dpid;
  row->killsInfantry = infantry;
  row->killed = deaths;
  row->UpdateTotal();
  return row;
}

}  // namespace

TEST(AIStats, TableSortsByTotalThenDeathsAndKeepsTheLocalPlayerAmongTheTenShown) {
  {
    // The block ends this scope before the next one is installed, so the worlds are put back in
    // order. Player 1 owns none of these three rows, so none is moved for the local player.
    StatsWorldScope scope(CountingWorld());
    AIStatsMission mission;
    mission.Rows().Add(Row("a", 2, 10, 2));
    // "z" ties with "a" at 10 points but has no deaths against two, so it must come out ahead
    // although it was added later.
    mission.Rows().Add(Row("z", 3, 10, 0));
    mission.Rows().Add(Row("c", 4, 12, 5));
    mission.SortTable();
    ASSERT_EQ(mission.Rows().Size(), 3);
    EXPECT_EQ(mission.Rows()[0]->total, 12);
    EXPECT_EQ(mission.Rows()[0]->place, 1);
    EXPECT_EQ(std::string(mission.Rows()[1]->name.CStr()), "z");
    EXPECT_EQ(mission.Rows()[1]->place, 2);
    EXPECT_EQ(mission.Rows()[2]->killed, 2);
    EXPECT_EQ(mission.Rows()[2]->place, 3);
  }
  // Fifteen rows; this machine's player (id 7) is 14th by score.
  StatsWorldScope scope(CountingWorld(7));
  AIStatsMission mission;
  for (int i = 0; i < 15; i++) {
    // The other ids run from 100 to 114, so only the row with score 87 belongs to player 7.
    const int dpid = i == 13 ? 7 : 100 + i;
    mission.Rows().Add(Row(("p" + std::to_string(i)).c_str(), dpid, 100 - i, 0));
  }
  mission.SortTable();
  // The local row trades slots with the tenth one. Place keeps the true rank while the index is
  // only the display slot: index 9 holds place 14, and index 13 holds the displaced place 10.
  EXPECT_EQ(mission.Rows()[9]->dpid, 7);
  EXPECT_EQ(mission.Rows()[9]->place, 14);
  EXPECT_EQ(mission.Rows()[13]->place, 10);
}

TEST(AIStats, KillsChangeTheirCounterByTheVictimsKindAndDeathsNoTotal) {
  StatsWorldScope scope(CountingWorld());
  AIStatsMission mission;
  const RStringCT name("gunner");
  mission.AddKill(name, 1, 5, 0, Armour(), false, true);
  mission.AddKill(name, 1, 5, 0, Armour(), false, true);
  // Both kills must land in one row; a second row would split the gunner's score.
  ASSERT_EQ(mission.Rows().Size(), 1);
  AIStatsMPRow& row = *mission.Rows()[0];
  EXPECT_EQ(row.killsArmor, 2);
  EXPECT_EQ(row.total, 6);
  // A friendly armoured kill takes one from the armour count and three from the total.
  mission.AddKill(name, 1, 5, 0, Armour(), false, false);
  EXPECT_EQ(row.killsArmor, 1);
  EXPECT_EQ(row.total, 3);
  // A death (no killed type) counts only as a death.
  mission.AddKill(name, 1, 5, 0, StatsKilledType(), false, false);
  EXPECT_EQ(row.killed, 1);
  EXPECT_EQ(row.total, 3);
  // A killed player counts among the players too; a static object and a person that is not
  // a man count nowhere.
  mission.AddKill(name, 1, 5, 0, Soldier(), true, true);
  EXPECT_EQ(row.killsInfantry, 1);
  EXPECT_EQ(row.killsPlayers, 1);
  StatsKilledType building;
  // Without this flag the victim would count as no killed type, and the call would add a death to
  // the row instead of testing the static case.
  building.present = true;
  building.isStatic = true;
  StatsKilledType animal = Soldier();
  animal.nonManPerson = true;
  mission.AddKill(name, 1, 5, 0, building, false, true);
  mission.AddKill(name, 1, 5, 0, animal, false, true);
  // The soldier raised the total from 3 to 4. Being a player raised killsPlayers but earned no
  // further point, and the building and the animal added nothing.
  EXPECT_EQ(row.total, 4);
  EXPECT_EQ(row.killsInfantry, 1);
  // Counters from a save or a peer may be as large as they come: the total stays in range.
  AIStatsMPRow huge;
  // Adding two counters of this size in plain int arithmetic would overflow, which is undefined
  // behaviour for signed numbers.
  huge.killsAir = 2147483647;
  huge.killsArmor = 2147483647;
  huge.UpdateTotal();
  EXPECT_EQ(huge.total, 2147483647);
  huge.customScore = -2147483647;
  AIStatsMPRow::AddClamped(huge.customScore, -10);
  // The lowest int is written as a subtraction because 2147483648 alone does not fit an int.
  EXPECT_EQ(huge.customScore, -2147483647 - 1);
  // A row held by another machine is not changed here.
  row.SetLocal(false);
  mission.AddKill(name, 1, 5, 0, Soldier(), false, true);
  EXPECT_EQ(row.killsInfantry, 1);
}

TEST(AIStats, RowsAreMadeOnlyWhenAIKillsCountOrForced) {
  AIStatsWorld world = CountingWorld();
  world.aiKills = [] { return false; };
  StatsWorldScope scope(std::move(world));
  AIStatsMission mission;
  mission.AddKill(RStringCT("x"), 1, 5, 0, Soldier(), false, true);
  EXPECT_EQ(mission.Rows().Size(), 0);
  // The trailing true forces the row in a world where AI kills do not count. The result is the
  // row's index, so zero is a success.
  EXPECT_GE(mission.AddRow(RStringCT("x"), 1, 5, 0, true), 0);
  // This call is forced too, yet makes no row and reports -1; the extra false at the end sets it
  // apart.
  EXPECT_EQ(mission.AddRow(RStringCT("dog"), 1, 6, 1, true, false), -1);
  mission.AddScore(RStringCT("x"), 1, 5, 0, 7);
  EXPECT_EQ(mission.SideScore(1), 7);
  EXPECT_EQ(mission.SideScore(0), 0);
}

TEST(AIStats, CampaignGradesClampAndSurviveAZeroSpan) {
  struct Case {
    float delta, minScore, avgScore, maxScore;
    int grade;
  };
  // Below the average, the distance is scaled to three grades: a delta of 25 gives (25 - 50) / (50
  // - 0) x 3 = -1.5, which truncation would turn into -1. The top grade is 4, so the two halves
  // differ in scale. Where a half has no width, a delta beyond the average takes that end's grade.
  const Case cases[] = {
      {50, 0, 50, 100, 0},    // at the average
      {0, 0, 50, 100, -3},    // at the minimum
      {-500, 0, 50, 100, -3}, // below: clamped
      {100, 0, 50, 100, 4},   // at the maximum
      {900, 0, 50, 100, 4},   // above: clamped
      {25, 0, 50, 100, -2},   // -1.5 rounds to the even -2
      {10, 50, 50, 100, -3},  // average equal to minimum: no division
      {60, 0, 50, 50, 4},     // average equal to maximum
      {50, 50, 50, 50, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AIStatsCampaign::Grade(c.delta, c.minScore, c.avgScore, c.maxScore), c.grade) << c.delta;
  }
}

TEST(AIStats, AddMissionScoresTheDeltaAndCountsEventsButNotTheUserOne) {
  // The braces matter: with parentheses this would declare a function and install no world.
  StatsWorldScope scope{AIStatsWorld()};
  AIStatsMission mission;
  mission.Clear();
  mission.AddEvent(SETUnitLost, Vector3(0, 0, 0), RStringCT("lost"), nullptr, nullptr);
  mission.AddEvent(SETKillsEnemyArmor, Vector3(0, 0, 0), RStringCT(), nullptr, nullptr);
  mission.AddEvent(SETKillsCivilAir, Vector3(0, 0, 0), RStringCT(), nullptr, nullptr);
  mission.AddEvent(SETUser, Vector3(0, 0, 0), RStringCT(), nullptr, nullptr);
  AIStatsCampaign campaign;
  campaign.Clear();
  campaign.playerInfo.hasUnit = true;
  campaign.playerInfo.experience = 100.0f;
  // The mission's delta is the unit's experience less the campaign's, 150 - 100 = 50, and the
  // campaign then takes over the 150.
  campaign.playerInfo.unitExperience = 150.0f;
  campaign.score = 2.0f;
  AIStatsCampaign::MissionScores scores;
  scores.defined = true;
  scores.minScore = 0;
  scores.avgScore = 50;
  scores.maxScore = 100;
  scores.inCampaign = true;
  scores.stats = RStringCT("Normal");
  scores.hasCoef = true;
  scores.coef = 10.0f;
  campaign.AddMission(mission, scores);
  EXPECT_EQ(campaign.lastScore, 2.0f);
  EXPECT_EQ(campaign.score, 2.0f);        // a delta of 50 grades 0
  // Adding 3 lifts the lowest grade, -3, to zero, so a positive coefficient never gives a negative
  // result.
  EXPECT_EQ(campaign.liveScore, 30.0f);  // (0 + 3) x coef
  EXPECT_EQ(campaign.playerInfo.experience, 150.0f);
  EXPECT_EQ(campaign.casualties, 1.0f);
  // Summing every counter would expose the lost unit or the user event in whichever one it had
  // landed.
  int counted = 0;
  for (int k : campaign.kills) counted += k;
  EXPECT_EQ(counted, 2);
  EXPECT_EQ(campaign.kills[SKCEnemyArmor], 1);
  EXPECT_EQ(campaign.kills[SKCCivilAir], 1);
  // Without the stats class the live score stays.
  scores.hasCoef = false;
  campaign.AddMission(mission, scores);
  EXPECT_EQ(campaign.liveScore, 30.0f);
}

TEST(AIStats, MissionStartGivesTheLocalStartDateOnlyInMultiplayerAndClearKeepsIt) {
  const char* oldTz = std::getenv("TZ");
  // Copied before setenv, which may invalidate the text getenv pointed to. Afterwards oldTz serves
  // only to tell whether the variable existed.
  const std::string saved = oldTz ? oldTz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  std::tm date{};
  date.tm_year = 2024 - 1900;
  // Months count from 0 here, so 2 is March and the expected field is 3.
  date.tm_mon = 2;
  date.tm_mday = 3;
  date.tm_hour = 14;
  date.tm_min = 5;
  date.tm_sec = 9;
  AIStatsMission mission;
  mission.SetStartDate(static_cast<int64_t>(timegm(&date)));
  mission.SetLives(2);
  mission.Rows().Add(Row("a", 2, 1, 0));
  mission.Clear();
  EXPECT_EQ(mission.GetLives(), -1);
  EXPECT_EQ(mission.Rows().Size(), 0);
  EXPECT_EQ(mission.Events().Size(), 0);
  EXPECT_FALSE(mission.Style().loaded);
  int fields[6];
  mission.MissionStart(true, fields);
  const int expected[6] = {2024, 3, 3, 14, 5, 9};
  for (int i = 0; i < 6; i++) EXPECT_EQ(fields[i], expected[i]) << i;
  // The array still holds the date from the call above, so the zeros prove that it is overwritten.
  mission.MissionStart(false, fields);
  for (int i = 0; i < 6; i++) EXPECT_EQ(fields[i], 0) << i;
  // An unset variable must be removed, not set to an empty text. The checks above are all EXPECT,
  // since a failing ASSERT would return early and leave the process in UTC.
  if (oldTz) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(AIStats, TimeTextDropsFractions) {
  EXPECT_EQ(std::string(StatsTimeText(0.5f).CStr()), " 12:00");
  // The argument is a fraction of a day. 59.9 minutes past nine must not round up to 10:00.
  EXPECT_EQ(std::string(StatsTimeText((9.0f + 59.9f / 60.0f) / 24.0f).CStr()), " 9:59");
}

TEST(AIStats, TheSaveKeepsEventsRowsAndTheCampaignAndIgnoresUnknownKillIndices) {
  StatsWorldScope scope(CountingWorld());
  // Written by hand in the saved-state text form.
  const std::string text =
      "version = 3;\n"
      "class Mission {\n"
      " lives = 3;\n"
      " start = -10;\n"
      " class Events { items = 1; class Item0 { type = \"ENEMY ARMOR\"; time = 4.5; position[] = {1, 2, 3};"
      " message = \"hit\"; killedName = \"Ivan\"; killerPlayer = 1; }; };\n"
      " class tableMP { items = 1; class Item0 { dpid = 9; role = 2; name = \"Anna\"; side = 0; karm = 2;"
      " customScore = 1; killed = 4; }; };\n"
      "};\n"
      "class Campaign {\n"
      " class PlayerInfo { index = 3; experience = 250; rank = 2; };\n"
      " awards[] = {\"medal\"};\n"
      " casualities = 2; inCombat = 600;\n"
      " class Kills { items = 2; class Item0 { index = 3; value = 5; }; class Item1 { index = 40; value = 9; }; };\n"
      " score = 4; lastScore = 1; liveScore = 20; date = 77;\n"
      "};\n";
  AIStats stats;
  {
    QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
    ParamArchiveLoad ar;
    ASSERT_TRUE(ar.LoadStream(in));
    ASSERT_EQ(stats.Serialize(ar), LSOK);
    // The same archive is read again in its second pass; the sizes checked below show that events
    // and rows are not added twice.
    ar.SetPass(ParamArchive::PassSecond);
    ASSERT_EQ(stats.Serialize(ar), LSOK);
  }
  EXPECT_EQ(stats.mission.GetLives(), 3);
  EXPECT_EQ(stats.campaign.date, 77);
  ASSERT_EQ(stats.mission.Events().Size(), 1);
  EXPECT_EQ(stats.mission.Events()[0].type, SETKillsEnemyArmor);
  // The text names no killed type, so loading supplies this one.
  EXPECT_EQ(std::string(stats.mission.Events()[0].killedType.CStr()), "AllVehicles");
  EXPECT_TRUE(stats.mission.Events()[0].killerPlayer);
  EXPECT_EQ(stats.mission.GetLives(), 3);
  ASSERT_EQ(stats.mission.Rows().Size(), 1);
  // The text holds no total; it is worked out on load as 2 armour x 3 + 1 custom = 7, and the four
  // deaths take nothing off.
  EXPECT_EQ(stats.mission.Rows()[0]->total, 7);
  // The row is local although its id, 9, is not this machine's player, 1.
  EXPECT_TRUE(stats.mission.Rows()[0]->IsLocal());
  EXPECT_EQ(stats.campaign.playerInfo.index, 3);
  EXPECT_EQ(stats.campaign.kills[3], 5);
  // The saved key is spelled "casualities", and the text must use that spelling to be read.
  EXPECT_EQ(stats.campaign.casualties, 2.0f);
  EXPECT_EQ(stats.campaign.date, 77);

  // Saved and loaded again, it is the same.
  ParamArchiveSave save(1);
  ASSERT_EQ(stats.Serialize(save), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  const std::string again(out.str(), out.pcount());
  // A fresh object, so values left from the first load cannot satisfy the checks.
  AIStats loaded;
  QIStrStream in(again.data(), static_cast<uint32_t>(again.size()));
  ParamArchiveLoad ar;
  ASSERT_TRUE(ar.LoadStream(in));
  ASSERT_EQ(loaded.Serialize(ar), LSOK);
  ASSERT_EQ(loaded.mission.Rows().Size(), 1);
  EXPECT_EQ(std::string(loaded.mission.Rows()[0]->name.CStr()), "Anna");
  EXPECT_EQ(loaded.mission.Rows()[0]->killsArmor, 2);
  EXPECT_EQ(loaded.campaign.kills[3], 5);
  EXPECT_EQ(std::string(loaded.mission.Events()[0].message.CStr()), "hit");
  EXPECT_EQ(loaded.campaign.awards.Size(), 1);
}
