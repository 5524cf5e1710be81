/*
 * Turns configuration classes into a list of difficulty levels and answers gameplay queries from
 * whichever level applies at that moment. LoadUser runs Load first and then lays the profile's
 * values over the result, while SaveUser writes the same overridable values back under the same
 * names. The getters go through ApplyingLevel, which asks the installed GDifficultyFunctions for
 * the world mode, and give a fixed fallback when no level applies. The name arrays tie everything
 * together: an array position is at once the flag or skill number, the storage index and the
 * configuration key.
 */
#include "app/input/difficulty_settings.hpp"

#include <cmath>

#include "app/input/user_action.hpp"
#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"

namespace {

// Order must match DifficultyFlag, since position n is the flag number and selects flagBytes[n].
// The same strings are the keys read from the configuration and read and written in the profile,
// so changing one orphans saved choices.
const char* const kFlagNames[kDifficultyFlagCount] = {
    "Armor", "FriendlyTag", "EnemyTag", "HUD", "HUDPerm", "HUDWp", "HUDWpPerm", "HUDGroupInfo",
    "AutoSpot", "Map", "WeaponCursor", "AutoGuideAT", "ClockIndicator", "3rdPersonView", "UltraAI",
    "AutoAim", "CameraShake", "UnlimitedSaves", "DeathMessages", "NetStats", "VonID"};
// Runs parallel to kFlagNames: entry n is the display key of the same flag, so both arrays must be
// reordered together.
const char* const kFlagKeys[kDifficultyFlagCount] = {
    "STR_DIFF_ARMOR", "STR_DIFF_FRIENDLY_TAG", "STR_DIFF_ENEMY_TAG", "STR_DIFF_HUD", "STR_DIFF_HUD_PERM",
    "STR_DIFF_HUD_WP", "STR_DIFF_HUD_WP_PERM", "STR_DIFF_HUD_GROUP_INFO", "STR_DIFF_AUTO_SPOT", "STR_DIFF_MAP",
    "STR_DIFF_WEAPON_CURSOR", "STR_DIFF_AUTO_GUIDE_AT", "STR_DIFF_CLOCK_INDICATOR", "STR_DIFF_3RD_PERSON_VIEW",
    "STR_ULTRA_AI", "STR_AUTO_AIM", "STR_DIFF_CAMERA_SHAKE", "STR_DIFF_UNLIMITED_SAVES",
    "STR_DIFF_DEATH_MESSAGES", "STR_DIFF_NETWORK_STATS", "STR_DIFF_VON_ID"};
// Position is the index into skillCurves as well as the value in the GetAISkillNames table.
const char* const kSkillNames[10] = {"AimingSpeed", "AimingAccuracy", "AimingShake", "Endurance", "SpotDistance",
                                     "SpotTime", "Courage", "ReloadSpeed", "Commanding", "General"};

// A name table of `names` with the values 0, 1, 2, ...; held for the whole run.
const ValueNameEntry* BuildNames(const char* const* names, int count) {
  // The extra element is left default-constructed and serves as the empty entry that ends the
  // table.
  ValueNameEntry* table = new ValueNameEntry[count + 1];
  for (int i = 0; i < count; ++i) table[i] = ValueNameEntry(i, names[i]);
  return table;
}

class NoDifficultyFunctions : public DifficultyFunctions {};
NoDifficultyFunctions GNoDifficultyFunctions;

// The raw pointer is used after the local ParamEntryPtr is gone, so it relies on the configuration
// tree keeping the entry alive.
const ParamEntry* Find(const ParamClass& cls, const char* name) {
  ParamEntryPtr entry = cls.FindEntry(name);
  return entry.IsNull() ? nullptr : entry.GetPointer();
}
const ParamClass* FindClassEntry(const ParamClass& cls, const char* name) {
  const ParamEntry* e = Find(cls, name);
  return e ? e->GetClassInterface() : nullptr;
}
// A missing entry reads as 0, so a level class that leaves out a coefficient gets 0 for it, not
// the 1 that some getters answer when no level applies.
float F(const ParamClass& cls, const char* name) {
  const ParamEntry* e = Find(cls, name);
  return e ? e->GetFloat() : 0.0f;
}
// An aim dead zone in degrees as radians; a missing, negative or non-numeric one is none.
float AimDeadZone(const ParamClass& cls, const char* name) {
  const float degrees = F(cls, name);
  // The factor is pi / 180, so 2 degrees become about 0.0349. The finite test also turns an
  // infinite value into no dead zone.
  return std::isfinite(degrees) && degrees > 0.0f ? degrees * 0.017453292f : 0.0f;
}

bool B(const ParamClass& cls, const char* name) {
  const ParamEntry* e = Find(cls, name);
  return e ? e->GetBool() : false;
}
std::string T(const ParamClass& cls, const char* name) {
  const ParamEntry* e = Find(cls, name);
  return e ? std::string(e->GetValue().CStr()) : std::string();
}

}  // namespace

const ValueNameEntry* GetStickSensitivityNames() {
  static const char* const kNames[3] = {"Low", "Medium", "High"};
  // The function-local static runs BuildNames on the first call only; later calls return the same
  // pointer, so callers may keep it.
  static const ValueNameEntry* const table = BuildNames(kNames, 3);
  return table;
}
const ValueNameEntry* GetAISkillNames() {
  static const ValueNameEntry* const table = BuildNames(kSkillNames, 10);
  return table;
}
const ValueNameEntry* GetFormationSoftNames() {
  static const char* const kNames[2] = {"AwareFormationSoft", "CombatFormationSoft"};
  static const ValueNameEntry* const table = BuildNames(kNames, 2);
  return table;
}

// Queries dereference this pointer without a null check, so it starts at the default object and a
// replacement must be non-null too.
DifficultyFunctions* GDifficultyFunctions = &GNoDifficultyFunctions;
DifficultySettings GDifficultySettings;

const char* DifficultyFlagName(int flag) { return flag >= 0 && flag < kDifficultyFlagCount ? kFlagNames[flag] : nullptr; }
const char* DifficultyFlagDisplayKey(int flag) {
  return flag >= 0 && flag < kDifficultyFlagCount ? kFlagKeys[flag] : nullptr;
}

// Skill 0.75 gives 1.8 x 0.75 - 0.8 = 0.55, skill 1 gives 1, and skills up to about 0.5 give the
// floor of 0.1. A NaN fails the first comparison and also ends at 0.1.
float DifficultySettings::PrecisionFromSkill(float skill) {
  const float p = 1.8f * skill - 0.8f;
  if (p > 0.1f) return p < 1.0f ? p : 1.0f;
  return 0.1f;
}

// Rebuilds the levels, their name table and the skill curves from nothing, which invalidates
// pointers obtained from ApplyingLevel. currentLevel and blood are not touched and keep their
// values across a reload.
void DifficultySettings::Load(const ParamClass& cfg) {
  levels.clear();
  levelNames_.Clear();
  defaultLevel = 0;
  if (const ParamClass* all = FindClassEntry(cfg, "CfgDifficulties")) {
    for (int i = 0; i < all->GetEntryCount(); ++i) {
      const ParamClass* cls = all->GetEntry(i)->GetClassInterface();
      // Plain values such as "default" sit among the level classes and are skipped. A level's
      // index therefore counts classes, not entries: with "default" first, the class at entry 1
      // becomes level 0.
      if (!cls) continue;
      DifficultyLevel level;
      level.name = cls->GetKey();
      // Added in the same pass as the push_back below, so that table values and level indices stay
      // equal.
      levelNames_.AddNew(RStringPooled(cls->GetKey()));
      level.displayName = T(*cls, "displayName");
      level.description = T(*cls, "description");
      if (const ParamClass* flags = FindClassEntry(*cls, "Flags")) {
        for (int f = 0; f < kDifficultyFlagCount; ++f) {
          const ParamEntry* e = Find(*flags, kFlagNames[f]);
          if (!e || !e->IsArray()) continue;
          // The array holds the flag's value, then whether the player may change it. For HUD (flag
          // 3), {1, 0} sets byte 3 and clears byte 24, giving a flag that is on and locked. A
          // one-element array is locked as well, and an entry that is no array leaves both bytes
          // false.
          level.flagBytes[f] = e->GetSize() > 0 && (*e)[0].GetFloat() != 0;
          level.flagBytes[kDifficultyFlagCount + f] = e->GetSize() > 1 && (*e)[1].GetFloat() != 0;
        }
      }
      level.flagBytes[42] = B(*cls, "showCadetHints");
      level.flagBytes[43] = B(*cls, "showCadetWP");
      level.maxPilotHeight = F(*cls, "maxPilotHeight");
      level.skill[0] = F(*cls, "skillFriendly");
      level.skill[1] = F(*cls, "skillEnemy");
      // Precision starts out derived from the configured skill; LoadUser may later replace it with
      // a stored number.
      level.precision[0] = PrecisionFromSkill(level.skill[0]);
      level.precision[1] = PrecisionFromSkill(level.skill[1]);
      level.myArmorCoef = F(*cls, "myArmorCoef");
      level.groupArmorCoef = F(*cls, "groupArmorCoef");
      level.autoAimDistance = F(*cls, "autoAimDistance");
      level.autoAimSizeFactor = F(*cls, "autoAimSizeFactor");
      level.autoAimAngle = F(*cls, "autoAimAngle") * 0.017453292f;
      level.peripheralVisionAid = F(*cls, "peripheralVisionAid");
      level.visionAid = F(*cls, "visionAid");
      level.scoreImage = T(*cls, "scoreImage");
      level.scoreChar = T(*cls, "scoreChar");
      level.badScoreImage = T(*cls, "badScoreImage");
      level.badScoreChar = T(*cls, "badScoreChar");
      level.recoilCoef = F(*cls, "recoilCoef");
      level.autoreload = B(*cls, "autoreload");
      level.animSpeedCoef = F(*cls, "animSpeedCoef");
      level.aimDeadZone[0] = AimDeadZone(*cls, "aimDeadZoneX");
      level.aimDeadZone[1] = AimDeadZone(*cls, "aimDeadZoneY");
      levels.push_back(level);
    }
    // The default is given by name, so it can only be resolved once all levels are in the list. A
    // name that matches no level leaves index 0.
    const int def = FindLevel(T(*all, "default").c_str());
    if (def >= 0) defaultLevel = def;
  }
  levelNames_.Close();
  showTitles = true;
  showRadio = true;
  optionsValue = 0.85f;
  headBob = 1.0f;
  // Cleared before the class is looked up, so without CfgAISkill the curves end up empty instead
  // of keeping old points.
  for (auto& curve : skillCurves) curve.clear();
  if (const ParamClass* skills = FindClassEntry(cfg, "CfgAISkill")) {
    for (int s = 0; s < 10; ++s) {
      const ParamEntry* e = Find(*skills, kSkillNames[s]);
      if (!e || !e->IsArray()) continue;
      // The array is a flat run of x, y pairs: {0, 0.2, 1, 1} gives the points (0, 0.2) and (1,
      // 1). The k + 1 bound drops an unpaired last number.
      for (int k = 0; k + 1 < e->GetSize(); k += 2) skillCurves[s].push_back(SkillPoint{(*e)[k].GetFloat(), (*e)[k + 1].GetFloat()});
    }
  }
}

// Searches in index order, so the first of several equal names wins.
int DifficultySettings::FindLevel(const char* name) const {
  for (size_t i = 0; i < levels.size(); ++i) {
    if (EqualTextNoCase(levels[i].name.c_str(), name)) return static_cast<int>(i);
  }
  return -1;
}

// Load must come first, because the profile only overrides what it names and everything else keeps
// the configured value. The loop runs over the configured levels, so profile classes for other
// level names are ignored.
void DifficultySettings::LoadUser(const ParamClass& profile, const ParamClass& cfg) {
  Load(cfg);
  if (const ParamClass* all = FindClassEntry(profile, "Difficulties")) {
    for (DifficultyLevel& level : levels) {
      const ParamClass* cls = FindClassEntry(*all, level.name.c_str());
      if (!cls) continue;
      if (const ParamClass* flags = FindClassEntry(*cls, "Flags")) {
        for (int f = 0; f < kDifficultyFlagCount; ++f) {
          // A locked flag keeps its configured value even when the profile contains an entry for
          // it.
          if (!level.flagBytes[kDifficultyFlagCount + f]) continue;
          if (const ParamEntry* e = Find(*flags, kFlagNames[f])) level.flagBytes[f] = e->GetBool();
        }
      }
      // Each of the four numbers is overridden on its own. A profile with a skill but no precision
      // keeps the precision derived from the configured skill, as it is not recomputed here.
      if (const ParamEntry* e = Find(*cls, "skillFriendly")) level.skill[0] = e->GetFloat();
      if (const ParamEntry* e = Find(*cls, "skillEnemy")) level.skill[1] = e->GetFloat();
      if (const ParamEntry* e = Find(*cls, "precisionFriendly")) level.precision[0] = e->GetFloat();
      if (const ParamEntry* e = Find(*cls, "precisionEnemy")) level.precision[1] = e->GetFloat();
    }
  }
  if (const ParamEntry* e = Find(profile, "blood")) blood = e->GetInt();
  if (const ParamEntry* e = Find(profile, "showTitles")) showTitles = e->GetBool();
  if (const ParamEntry* e = Find(profile, "showRadio")) showRadio = e->GetBool();
  // A value that is no number keeps the moves' own bob.
  if (const ParamEntry* e = Find(profile, "headBob")) {
    const float value = e->GetFloat();
    headBob = std::isfinite(value) ? value : 1.0f;
  }
}

// The parameters hide the members of the same name, so the arguments are what gets written, not
// this object's blood and headBob.
void DifficultySettings::SaveUser(ParamClass& profile, int blood, float headBob) const {
  // Removing the old class first keeps entries of vanished levels or newly locked flags from
  // surviving in the profile.
  profile.Delete("Difficulties");
  if (ParamClass* all = profile.AddClass("Difficulties")) {
    for (const DifficultyLevel& level : levels) {
      ParamClass* cls = all->AddClass(level.name.c_str());
      if (!cls) continue;
      if (ParamClass* flags = cls->AddClass("Flags")) {
        for (int f = 0; f < kDifficultyFlagCount; ++f) {
          // Stores only the flags the player may change, mirroring the test in LoadUser.
          if (level.flagBytes[kDifficultyFlagCount + f]) flags->Add(kFlagNames[f], level.flagBytes[f] ? 1 : 0);
        }
      }
      cls->Add("skillFriendly", level.skill[0]);
      cls->Add("skillEnemy", level.skill[1]);
      cls->Add("precisionFriendly", level.precision[0]);
      cls->Add("precisionEnemy", level.precision[1]);
    }
  }
  profile.Add("blood", blood);
  profile.Add("headBob", headBob);
  profile.Add("showTitles", showTitles ? 1 : 0);
  profile.Add("showRadio", showRadio ? 1 : 0);
}

// The result points into the levels vector, so use it at once and do not hold it across a Load.
const DifficultyLevel* DifficultySettings::ApplyingLevel() const {
  const int index = GDifficultyFunctions->WorldMode() == 2 ? defaultLevel : currentLevel;
  // Needed because currentLevel is a public member that Load does not reset, so it can lie beyond
  // a shorter new list.
  if (index < 0 || index >= static_cast<int>(levels.size())) return nullptr;
  return &levels[index];
}

// Also answers for the bytes past the flags: IsEnabled(24) tells whether the player may change
// flag 3.
bool DifficultySettings::IsEnabled(int flag) const {
  if (flag >= 0 && flag < kDifficultyFlagCount) {
    // A session mission's array covers flags 0 to 20 only and overrides the level for them; higher
    // indices fall through to the level.
    if (const bool* session = GDifficultyFunctions->SessionMissionFlags()) return session[flag];
  }
  const DifficultyLevel* level = ApplyingLevel();
  // Outside the level's 44 bytes the answer is false rather than a read past them.
  if (!level || flag < 0 || flag >= 2 * kDifficultyFlagCount + 2) return false;
  return level->flagBytes[flag];
}

void DifficultySettings::GetAimDeadZone(float& horizontal, float& vertical) const {
  const DifficultyLevel* level = ApplyingLevel();
  horizontal = level ? level->aimDeadZone[0] : 0.0f;
  vertical = level ? level->aimDeadZone[1] : 0.0f;
}

float DifficultySettings::GetRecoilCoef() const {
  const DifficultyLevel* level = ApplyingLevel();
  return level ? level->recoilCoef : 1.0f;
}
bool DifficultySettings::GetAutoReload() const {
  const DifficultyLevel* level = ApplyingLevel();
  return level ? level->autoreload : false;
}
float DifficultySettings::GetAnimSpeedCoef() const {
  const DifficultyLevel* level = ApplyingLevel();
  return level ? level->animSpeedCoef : 1.0f;
}

// With base 2, factor 1.5 and k 0.5 the result is (0.5 x 0.5 + 1) x 2 = 2.5. Without a level k is
// 1, so the factor applies in full.
float ScaleByAnimSpeed(const AnimSpeedPair& pair) {
  const float k = GDifficultySettings.GetAnimSpeedCoef();
  return (k * (pair.factor - 1.0f) + 1.0f) * pair.base;
}

// Byte 42 lies above the flag range, so session mission flags do not affect this answer.
bool DifficultySettings::ShowCadetHints() const { return IsEnabled(42); }
bool DifficultySettings::ShowCadetWaypoints() const { return IsEnabled(43); }
// Side 0 is friendly and 1 enemy; another side gives 0, as does having no level.
float DifficultySettings::GetSkill(int side) const {
  const DifficultyLevel* l = ApplyingLevel();
  return l && (side == 0 || side == 1) ? l->skill[side] : 0.0f;
}
float DifficultySettings::GetPrecision(int side) const {
  const DifficultyLevel* l = ApplyingLevel();
  return l && (side == 0 || side == 1) ? l->precision[side] : 0.0f;
}
// The fallback of 1 leaves a multiplied value unchanged, and applies only when there is no level
// at all.
float DifficultySettings::GetMyArmorCoef() const {
  const DifficultyLevel* l = ApplyingLevel();
  return l ? l->myArmorCoef : 1.0f;
}
float DifficultySettings::GetGroupArmorCoef() const {
  const DifficultyLevel* l = ApplyingLevel();
  return l ? l->groupArmorCoef : 1.0f;
}
// With no level the aiming and vision aids from here on answer 0, unlike the armor coefficients.
float DifficultySettings::GetAutoAimDistance() const {
  const DifficultyLevel* l = ApplyingLevel();
  return l ? l->autoAimDistance : 0.0f;
}
float DifficultySettings::GetAutoAimSizeFactor() const {
  const DifficultyLevel* l = ApplyingLevel();
  return l ? l->autoAimSizeFactor : 0.0f;
}
// Already in radians, converted by Load.
float DifficultySettings::GetAutoAimAngle() const {
  const DifficultyLevel* l = ApplyingLevel();
  return l ? l->autoAimAngle : 0.0f;
}
float DifficultySettings::GetPeripheralVisionAid() const {
  const DifficultyLevel* l = ApplyingLevel();
  return l ? l->peripheralVisionAid : 0.0f;
}
float DifficultySettings::GetVisionAid() const {
  const DifficultyLevel* l = ApplyingLevel();
  return l ? l->visionAid : 0.0f;
}
// Returns a copy, so the text stays valid after the levels are reloaded.
std::string DifficultySettings::GetScoreImage() const {
  const DifficultyLevel* l = ApplyingLevel();
  return l ? l->scoreImage : std::string();
}
std::string DifficultySettings::GetBadScoreImage() const {
  const DifficultyLevel* l = ApplyingLevel();
  return l ? l->badScoreImage : std::string();
}
