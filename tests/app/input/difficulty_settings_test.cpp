/*
 * Checks how difficulty levels are loaded, overlaid with the player's profile, saved again and
 * queried. Load builds the levels, their name table and the skill curves from the configuration;
 * LoadUser then applies the profile, and SaveUser writes out what the player may change. Queries
 * answer for the level that applies, which is currentLevel unless the world mode selects the
 * default one, while a session can supply its own flags. Some tests swap the globals
 * GDifficultyFunctions or GDifficultySettings and must put them back before they end.
 */
#include "app/input/difficulty_settings.hpp"

#include <gtest/gtest.h>

#include "config/tree/param_entry.hpp"
#include "config/files/param_file.hpp"
#include "input_test_support.hpp"

namespace {

using input_test::ParseText;

// Each flag is a pair: its value, then whether the player may change it. The default level is
// spelled in lower case to show that names match regardless of case, and AimingSpeed has an odd
// fifth number with no partner.
const char* const kConfig = R"(
class CfgDifficulties {
  default = "veteran";
  class Recruit {
    displayName = "Recruit";
    class Flags { Armor[] = {1, 0}; HUD[] = {1, 1}; Map[] = {0, 1}; };
    showCadetHints = 1;
    skillFriendly = 0.6; skillEnemy = 0.5;
    autoAimAngle = 10;
  };
  class Veteran {
    class Flags { HUD[] = {0, 0}; };
    skillFriendly = 1; skillEnemy = 0.2;
  };
};
class CfgAISkill { AimingSpeed[] = {0, 0, 1, 1, 5}; };
)";

// Stands in for the world and session queries. The flags pointer is null without a session, and
// otherwise points into this object, which must outlive its use.
class WorldModeAndSession : public DifficultyFunctions {
public:
  int WorldMode() const override { return mode; }
  const bool* SessionMissionFlags() const override { return session ? flags : nullptr; }
  int mode = 0;
  bool session = false;
  bool flags[kDifficultyFlagCount] = {};
};

// Precision stays at 0.1 up to skill 0.5 and at 1 from skill 1 on. Between them it rises evenly:
// 0.6 is a fifth of the way, so 0.1 + 0.2 * 0.9 = 0.28.
TEST(DifficultySettings, PrecisionFromSkillTable) {
  struct Case {
    float skill, precision;
  };
  for (const Case& c : {Case{0.5f, 0.1f}, Case{0.6f, 0.28f}, Case{1.0f, 1.0f}, Case{0.0f, 0.1f}, Case{2.0f, 1.0f}}) {
    EXPECT_NEAR(DifficultySettings::PrecisionFromSkill(c.skill), c.precision, 1e-6f) << c.skill;
  }
}

TEST(DifficultySettings, LevelsFlagsAndMayChangeBits) {
  auto cfg = ParseText(kConfig);
  DifficultySettings d;
  d.Load(*cfg);
  ASSERT_EQ(d.levels.size(), 2u);
  EXPECT_EQ(d.defaultLevel, 1);
  // Recruit gives no precision of its own, so it follows from the skills: index 0 is friendly,
  // index 1 enemy.
  EXPECT_NEAR(d.levels[0].precision[0], 0.28f, 1e-6f);
  EXPECT_NEAR(d.levels[0].precision[1], 0.1f, 1e-6f);
  // The configuration has degrees, the level keeps radians.
  EXPECT_NEAR(d.levels[0].autoAimAngle, 0.17453292f, 1e-7f);
  // Five numbers make two points; the unpaired 5 is left out.
  EXPECT_EQ(d.skillCurves[0].size(), 2u);
  d.currentLevel = 0;
  EXPECT_TRUE(d.IsEnabled(DTArmor));
  EXPECT_TRUE(d.IsEnabled(DTHUD));
  EXPECT_FALSE(d.IsEnabled(DTMap));
  // Bytes 21..41 answer whether the player may change flag n - 21; 42 the cadet hints.
  EXPECT_FALSE(d.IsEnabled(kDifficultyFlagCount + DTArmor));
  EXPECT_TRUE(d.IsEnabled(kDifficultyFlagCount + DTHUD));
  EXPECT_TRUE(d.IsEnabled(kDifficultyFlagCount + DTMap));
  EXPECT_TRUE(d.ShowCadetHints());
  // Numbers outside the known bytes answer false on both sides and are not an error.
  EXPECT_FALSE(d.IsEnabled(44));
  EXPECT_FALSE(d.IsEnabled(-1));

  // The profile changes only flags the player may change.
  auto profile = ParseText(R"(
class Difficulties { class Recruit { class Flags { Armor = 0; Map = 1; }; skillEnemy = 0.9; precisionEnemy = 0.7; }; class Unknown {}; };
showTitles = 0;
)");
  d.LoadUser(*profile, *cfg);
  d.currentLevel = 0;
  // Recruit's Armor pair is {1, 0}, so the profile's 0 is ignored, while Map with {0, 1} takes the
  // profile's 1. The class Unknown matches no level and changes nothing.
  EXPECT_TRUE(d.IsEnabled(DTArmor));
  EXPECT_TRUE(d.IsEnabled(DTMap));
  EXPECT_FLOAT_EQ(d.GetSkill(1), 0.9f);
  // A precision given in the profile is used as it is; derived from skill 0.9 it would have been
  // 0.82.
  EXPECT_FLOAT_EQ(d.GetPrecision(1), 0.7f);
  EXPECT_FALSE(d.showTitles);

  ParamFile saved;
  d.SaveUser(saved, 1, 0.5f);
  ParamEntryPtr flags = saved.FindEntryPath("Difficulties/Recruit/Flags");
  ASSERT_TRUE(flags.NotNull());
  EXPECT_TRUE(flags->FindEntry("Map").NotNull());
  EXPECT_TRUE(flags->FindEntry("Armor").IsNull());  // not changeable: not written
  EXPECT_EQ(saved.FindEntry("blood")->GetInt(), 1);
}

TEST(DifficultySettings, SessionFlagsAndWorldModeOverride) {
  auto cfg = ParseText(kConfig);
  DifficultySettings d;
  d.Load(*cfg);
  d.currentLevel = 0;
  WorldModeAndSession fake;
  // The fake is a local object, so the global has to be restored before this test returns. The
  // checks in between are EXPECT, which carry on after a failure and so reach that line.
  DifficultyFunctions* saved = GDifficultyFunctions;
  GDifficultyFunctions = &fake;
  EXPECT_TRUE(d.IsEnabled(DTHUD));
  fake.mode = 2;  // the default level (Veteran) applies
  EXPECT_FALSE(d.IsEnabled(DTHUD));
  EXPECT_FLOAT_EQ(d.GetSkill(0), 1.0f);
  fake.mode = 0;
  // The session's flags are all false here and hide Recruit's enabled HUD.
  fake.session = true;
  EXPECT_FALSE(d.IsEnabled(DTHUD));
  fake.flags[DTHUD] = true;
  EXPECT_TRUE(d.IsEnabled(DTHUD));
  EXPECT_TRUE(d.IsEnabled(kDifficultyFlagCount + DTHUD));  // outside 0..20: the level's byte
  GDifficultyFunctions = saved;

  // Without levels, flags are off and coefficients are neutral, with no need to call Load first.
  DifficultySettings empty;
  EXPECT_FALSE(empty.IsEnabled(DTHUD));
  EXPECT_FLOAT_EQ(empty.GetMyArmorCoef(), 1.0f);
  EXPECT_STREQ(DifficultyFlagDisplayKey(DT3rdPersonView), "STR_DIFF_3RD_PERSON_VIEW");
}

TEST(DifficultySettings, NameTablesOfLevelsSensitivitiesSkillsAndFormations) {
  auto cfg = ParseText(kConfig);
  DifficultySettings d;
  d.Load(*cfg);
  // Names are found regardless of case, and the value is the level's position in the
  // configuration.
  EXPECT_EQ(FindEnumValue(d.GetLevelNames(), "recruit"), 0);
  EXPECT_EQ(FindEnumValue(d.GetLevelNames(), "Veteran"), 1);
  EXPECT_EQ(FindEnumValue(d.GetLevelNames(), "Expert"), kEnumValueNotFound);
  EXPECT_STREQ(FindEnumName(d.GetLevelNames(), 1).CStr(), "Veteran");
  // A second load rebuilds the table from the new configuration.
  auto other = ParseText("class CfgDifficulties { class Expert {}; };\n");
  // The table is asked for again after this load, as the levels it described are replaced.
  d.Load(*other);
  EXPECT_EQ(FindEnumValue(d.GetLevelNames(), "Expert"), 0);
  EXPECT_EQ(FindEnumValue(d.GetLevelNames(), "Recruit"), kEnumValueNotFound);

  struct Case {
    const ValueNameEntry* table;
    int value;
    const char* name;
  };
  const Case cases[] = {
      {GetStickSensitivityNames(), 0, "Low"},         {GetStickSensitivityNames(), 2, "High"},
      {GetAISkillNames(), 0, "AimingSpeed"},          {GetAISkillNames(), 7, "ReloadSpeed"},
      {GetAISkillNames(), 9, "General"},              {GetFormationSoftNames(), 0, "AwareFormationSoft"},
      {GetFormationSoftNames(), 1, "CombatFormationSoft"},
  };
  // Each pair is checked in both directions, so a name and its value cannot drift apart.
  for (const Case& c : cases) {
    EXPECT_STREQ(FindEnumName(c.table, c.value).CStr(), c.name);
    EXPECT_EQ(FindEnumValue(c.table, c.name), c.value);
  }
  // The value just past the last entry gives an empty name.
  EXPECT_TRUE(FindEnumName(GetStickSensitivityNames(), 3).IsEmpty());
  EXPECT_TRUE(FindEnumName(GetAISkillNames(), 10).IsEmpty());
}

}  // namespace

namespace {

TEST(DifficultySettings, RecoilReloadAndAnimationSpeedOfTheApplyingLevel) {
  // ScaleByAnimSpeed reads the global settings, so the test works on them and keeps a full copy to
  // put back.
  DifficultySettings saved = GDifficultySettings;
  GDifficultySettings.levels.clear();
  // Without a level: the neutral values, and ScaleByAnimSpeed gives base x factor.
  EXPECT_EQ(GDifficultySettings.GetRecoilCoef(), 1.0f);
  EXPECT_FALSE(GDifficultySettings.GetAutoReload());
  EXPECT_EQ(GDifficultySettings.GetAnimSpeedCoef(), 1.0f);
  EXPECT_FLOAT_EQ(ScaleByAnimSpeed({2.0f, 3.0f}), 6.0f);
  DifficultyLevel easy, hard;
  easy.recoilCoef = 0.5f;
  easy.autoreload = true;
  easy.animSpeedCoef = 0.5f;
  hard.recoilCoef = 1.0f;
  hard.animSpeedCoef = 0.0f;
  GDifficultySettings.levels = {easy, hard};
  GDifficultySettings.currentLevel = 0;
  EXPECT_EQ(GDifficultySettings.GetRecoilCoef(), 0.5f);
  EXPECT_TRUE(GDifficultySettings.GetAutoReload());
  // The level's coefficient blends the factor towards 1: 2 * (1 + (3 - 1) * 0.5) = 4. At 0, as in
  // the hard level, only the base 2 is left.
  EXPECT_FLOAT_EQ(ScaleByAnimSpeed({2.0f, 3.0f}), 4.0f);
  GDifficultySettings.currentLevel = 1;
  EXPECT_FALSE(GDifficultySettings.GetAutoReload());
  EXPECT_FLOAT_EQ(ScaleByAnimSpeed({2.0f, 3.0f}), 2.0f);
  GDifficultySettings = saved;
}

// The player's head-bob option comes from the profile and the aim dead zones from the level
// (degrees in the configuration, radians out); none given: a bob of 1 and no dead zones.
TEST(DifficultySettings, TheHeadBobOptionAndTheAimDeadZones) {
  auto cfg = ParseText(R"(
class CfgDifficulties {
  default = "Recruit";
  class Recruit { aimDeadZoneX = 5; aimDeadZoneY = 2; };
  class Veteran { aimDeadZoneX = -3; };
};
)");
  DifficultySettings d;
  d.Load(*cfg);
  EXPECT_FLOAT_EQ(d.headBob, 1.0f);
  // Starting at -1 tells a written 0 from an output left alone.
  float x = -1.0f, y = -1.0f;
  d.currentLevel = 1;
  d.GetAimDeadZone(x, y);
  EXPECT_EQ(x, 0.0f);  // a negative zone is none
  EXPECT_EQ(y, 0.0f);
  d.currentLevel = 0;
  d.GetAimDeadZone(x, y);
  EXPECT_NEAR(x, 5.0f * 0.017453292f, 1e-7f);
  EXPECT_NEAR(y, 2.0f * 0.017453292f, 1e-7f);
  // With no levels the zones are still written: x holds 5 degrees in radians from the call before
  // and must go back to 0.
  d.levels.clear();
  d.GetAimDeadZone(x, y);
  EXPECT_EQ(x, 0.0f);

  struct Case {
    const char* profile;
    float want;
  };
  const Case cases[] = {{"headBob = 0.25;", 0.25f}, {"headBob = 0;", 0.0f}, {"blood = 1;", 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    auto profile = ParseText(c.profile);
    // A value that is neither the default nor a wanted one shows that a profile without headBob
    // resets it to 1 instead of keeping the old one. A stored 0 is a real choice, not a missing
    // entry.
    d.headBob = 0.5f;
    d.LoadUser(*profile, *cfg);
    EXPECT_FLOAT_EQ(d.headBob, c.want);
  }
}

}  // namespace
