#pragma once

// Difficulty levels from the main configuration's CfgDifficulties, the player's choices kept in
// the profile, and the flag queries every part of the game asks. One global object
// (GDifficultySettings), main thread only.

#include <string>
#include <vector>

#include "config/strings/enum_names.hpp"

class ParamClass;

constexpr int kDifficultyFlagCount = 21;

enum DifficultyFlag : int {
  DTArmor, DTFriendlyTag, DTEnemyTag, DTHUD, DTHUDPerm, DTHUDWp, DTHUDWpPerm, DTHUDGroupInfo,
  DTAutoSpot, DTMap, DTWeaponCursor, DTAutoGuideAT, DTClockIndicator, DT3rdPersonView, DTUltraAI,
  DTAutoAim, DTCameraShake, DTUnlimitedSaves, DTDeathMessages, DTNetStats, DTVonID,
};

// The flag's configuration name and display-name key, by index; null outside 0..20.
const char* DifficultyFlagName(int flag);
const char* DifficultyFlagDisplayKey(int flag);

// Name tables of this unit, each ended by the empty entry: the stick sensitivities (0 "Low",
// 1 "Medium", 2 "High"), the ten AI skills (0 "AimingSpeed" .. 9 "General") and the soft
// formation kinds (0 "AwareFormationSoft", 1 "CombatFormationSoft"). Built on first use, never
// freed.
const ValueNameEntry* GetStickSensitivityNames();
const ValueNameEntry* GetAISkillNames();
const ValueNameEntry* GetFormationSoftNames();

// What the difficulty needs of the world and the network session, installed at start-up. The
// default answers: world mode 0, no session mission flags.
class DifficultyFunctions {
public:
  virtual ~DifficultyFunctions() = default;
  virtual int WorldMode() const { return 0; }
  // The 21 flags of the network session's mission, or null without such a mission.
  virtual const bool* SessionMissionFlags() const { return nullptr; }
};
extern DifficultyFunctions* GDifficultyFunctions;

struct DifficultyLevel {
  std::string name;
  std::string displayName;
  std::string description;
  // Bytes 0-20 the flags, 21-41 whether the player may change flag n - 21, 42 show cadet
  // hints, 43 show cadet waypoints.
  bool flagBytes[2 * kDifficultyFlagCount + 2] = {};
  float maxPilotHeight = 0;
  float skill[2] = {};      // friendly, enemy
  float precision[2] = {};  // friendly, enemy
  float myArmorCoef = 0;
  float groupArmorCoef = 0;
  float autoAimDistance = 0;
  float autoAimSizeFactor = 0;
  float autoAimAngle = 0;  // radians
  float peripheralVisionAid = 0;
  float visionAid = 0;
  std::string scoreImage, scoreChar, badScoreImage, badScoreChar;
  float recoilCoef = 0;
  bool autoreload = false;
  float animSpeedCoef = 0;
  // Half widths of the player's aim dead zones, radians ("aimDeadZoneX", "aimDeadZoneY" in
  // degrees): the weapon turns within the horizontal one before the body follows, the look lags
  // the weapon's pitch by at most the vertical one. None when missing.
  float aimDeadZone[2] = {};
};

class DifficultySettings {
public:
  // Precision from skill: min(1, 1.8 s - 0.8) when that is above 0.1, else 0.1.
  static float PrecisionFromSkill(float skill);

  void Load(const ParamClass& mainConfig);
  void LoadUser(const ParamClass& profile, const ParamClass& mainConfig);
  // Writes the player's choices; `blood` and `headBob` belong to the video and audio options.
  void SaveUser(ParamClass& profile, int blood, float headBob) const;
  bool IsEnabled(int flag) const;

  // The applying level: the default one while the world's mode is 2, else the current one;
  // null without levels.
  const DifficultyLevel* ApplyingLevel() const;
  bool ShowCadetHints() const;
  bool ShowCadetWaypoints() const;
  float GetSkill(int side) const;
  float GetPrecision(int side) const;
  float GetMyArmorCoef() const;
  float GetGroupArmorCoef() const;
  float GetAutoAimDistance() const;
  float GetAutoAimSizeFactor() const;
  float GetAutoAimAngle() const;
  float GetPeripheralVisionAid() const;
  float GetVisionAid() const;
  std::string GetScoreImage() const;
  std::string GetBadScoreImage() const;
  // The applying level's recoil, reloading and animation-speed values; without a level 1,
  // false and 1.
  float GetRecoilCoef() const;
  bool GetAutoReload() const;
  float GetAnimSpeedCoef() const;
  // The applying level's aim dead zones (radians, horizontal and vertical); none without a level.
  void GetAimDeadZone(float& horizontal, float& vertical) const;

  // The level names in the order of CfgDifficulties, as a name table (value = level index);
  // rebuilt by every Load.
  const ValueNameEntry* GetLevelNames() const { return levelNames_.GetTable(); }
  // The index of the level called `name` (without regard to case), or -1.
  int FindLevel(const char* name) const;

  std::vector<DifficultyLevel> levels;
  int currentLevel = 0;
  int defaultLevel = 0;
  bool showTitles = true;
  // The player's blood level ("blood": 0 none, 1 hits on soldiers bleed, 2 blood pools too).
  int blood = 1;
  bool showRadio = true;
  float optionsValue = 0.85f;
  // The player's head-bob option ("headBob" of the profile; 0 off, 1 as the moves have it); it
  // scales the positive head-bob strengths of the first-person view.
  float headBob = 1.0f;
  struct SkillPoint {
    float x, y;
  };
  // AimingSpeed, AimingAccuracy, AimingShake, Endurance, SpotDistance, SpotTime, Courage,
  // ReloadSpeed, Commanding, General.
  std::vector<SkillPoint> skillCurves[10];

private:
  DynEnum levelNames_;
};

extern DifficultySettings GDifficultySettings;

// A duration or rate with its factor at full difficulty: (k (factor - 1) + 1) base with k the
// animation-speed value of GDifficultySettings (k 0 gives the base, k 1 base x factor).
struct AnimSpeedPair {
  float base;
  float factor;
};
float ScaleByAnimSpeed(const AnimSpeedPair& pair);
