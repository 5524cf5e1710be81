// The world's walk of the save archive: one function for both directions, the keys in their
// fixed order. Parts of the world whose owners have no archive form yet are written as empty
// classes (or not at all, for empty arrays) and read back empty.

#include <cstdio>
#include <vector>

#include "app/addon_loading.hpp"
#include "app/diagnostics/resource_paths.hpp"
#include "app/input/difficulty_settings.hpp"
#include "app/tools/game_flow.hpp"
#include "config/archive/param_archive.hpp"
#include "config/archive/param_archive_forms.hpp"
#include "config/strings/stringtable.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/time_values.hpp"
#include "core/strings/rstring.hpp"
#include "mission/mission_state.hpp"
#include "render_base/engine.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script/serialization/value_serialization.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"
#include "terrain/landscape.hpp"
#include "world/time/clock.hpp"
#include "world/time/world_times.hpp"
#include "world/utilities/world_utilities.hpp"
#include "world/world.hpp"

namespace {

constexpr int kAppVersionMajor = 1;
constexpr int kAppVersionMinor = 60;

// A flag kept as a byte, through the archive's bool default rule.
LSError FlagDef(ParamArchive& ar, const char* name, uint8_t& flag, bool defaultValue) {
  bool value = flag != 0;
  const LSError result = ar.SerializeBoolDef(name, value, 0, defaultValue);
  if (ar.IsLoading()) flag = value ? 1 : 0;
  return result;
}

// The saved campaign, mission folders, island and mission become folders of the mission and
// of its saves. They are read ahead of their keys, so that a save naming folders outside the
// data is refused before anything changes; a missing key reads as empty here and is reported
// at its own key by the walk.
LSError CheckSavedMissionNames(ParamArchive& ar) {
  const char* const keys[] = {"CurrentCampaign", "directory", "worldName", "mission", "subdirectory"};
  RStringCT names[5];
  for (int i = 0; i < 5; i++) {
    if (!ar.HasEntry(keys[i])) continue;
    if (LSError e = ar.Serialize(keys[i], names[i], 0)) return e;
  }
  if (MissionNamesAllowed(names[0], names[1], names[2], names[3], names[4])) return LSOK;
  LogMessage("Save refused: its mission names lead outside the data");
  return ar.OnError(ParamArchive::StructureError(), "mission");
}

LSError Flag(ParamArchive& ar, const char* name, uint8_t& flag) {
  bool value = flag != 0;
  const LSError result = ar.Serialize(name, value, 0);
  if (ar.IsLoading()) flag = value ? 1 : 0;
  return result;
}

// A class whose owner keeps no saved state yet: written empty, accepted missing.
LSError EmptyClass(ParamArchive& ar, const char* name) {
  if (!ar.IsSaving()) return LSOK;
  ParamArchive child;
  if (!ar.OpenSubclass(name, child)) return ar.OnError(ParamArchive::NoEntryError(), name);
  ar.CloseSubclass(child);
  return LSOK;
}

// The keys of the global event handlers, in the order of World::globalEventHandlers_.
constexpr const char* kGlobalEventHandlerNames[8] = {
    "OnMapSingleClick", "OnMapSingleClickParams", "OnHCGroupSelectionChanged", "OnCommandModeChanged",
    "OnGroupIconClick", "OnGroupIconOverEnter",   "OnGroupIconOverLeave",      "OnTeamSwitch"};

// A script value under `name`, written always; a save without it (written before the value
// existed) leaves the value as it is.
LSError OptionalValue(ParamArchive& ar, const char* name, GameValue& value) {
  ParamArchive child;
  if (!ar.OpenSubclass(name, child)) return ar.IsSaving() ? ar.OnError(ParamArchive::NoEntryError(), name) : LSOK;
  const LSError result = value.Serialize(child);
  ar.CloseSubclass(child);
  return result;
}

// A link to an entity by its object id, as the sub-class `name` holding "id"; resolved in
// pass 2 through the world's lookup. A null link is not written.
template <class Link>
LSError ObjectLink(ParamArchive& ar, const char* name, Link& link, World& world) {
  if (ar.IsSaving()) {
    auto* object = link.GetLink();
    if (!object) return LSOK;
    ParamArchive child;
    if (!ar.OpenSubclass(name, child)) return ar.OnError(ParamArchive::NoEntryError(), name);
    int id = object->GetObjectId().Value();
    const LSError result = child.Serialize("id", id, 0);
    ar.CloseSubclass(child);
    return result;
  }
  if (ar.GetPass() != ParamArchive::PassSecond) return LSOK;
  ParamArchive child;
  if (!ar.OpenSubclass(name, child)) {
    link = nullptr;
    return LSOK;
  }
  child.SetPass(ParamArchive::PassFirst);
  int id = 0;
  const LSError result = child.Serialize("id", id, 0);
  ar.CloseSubclass(child);
  if (result != LSOK) return result;
  using Target = std::remove_pointer_t<decltype(link.GetLink())>;
  link = dynamic_cast<Target*>(world.FindObjectLink(ObjectId(id)).GetLink());
  return LSOK;
}

// The colour team of each high-command group of the player's unit as "Team%d" (by name, MAIN
// not written).
LSError SerializeHighCommandTeams(ParamArchive& ar, Entity* player) {
  const auto* person = dynamic_cast<const Person*>(player);
  auto* unit = person ? dynamic_cast<AIUnit*>(person->GetBrain()) : nullptr;
  if (!unit) return LSOK;
  AutoArray<HighCommandEntry>& entries = unit->HighCommand();
  for (int i = 0; i < entries.Size(); i++) {
    char key[32];
    std::snprintf(key, sizeof(key), "Team%d", i);
    Team team = static_cast<Team>(entries[i].team);
    if (LSError e = SerializeEnumDef(ar, key, team, 0, TeamMain)) return e;
    if (ar.IsLoading()) entries[i].team = team;
  }
  return LSOK;
}

}  // namespace

LSError World::SerializeDistributed(ParamArchive& ar, const char* name, EntitiesDistributed& list) {
  static const char* const kSubLists[] = {"VisibleNear", "VisibleFar", "InvisibleNear", "InvisibleFar"};
  ParamArchive child;
  if (!ar.OpenSubclass(name, child)) {
    if (ar.IsLoading()) return LSOK;
    return ar.OnError(ParamArchive::NoEntryError(), name);
  }
  LSError result = LSOK;
  for (int i = 0; i < 4 && result == LSOK; i++) result = SerializeEntityList(child, kSubLists[i], list.SubList(i));
  ar.CloseSubclass(child);
  return result;
}

SaveIdentity World::CurrentMissionIdentity() const {
  // The campaign's battle and mission, the difficulty, the real file name and the mission's
  // add-ons (InitMission records them) are the world's own; the rest is the current mission.
  SaveIdentity id = saveIdentity_;
  id.campaign = GetCurrentCampaign();
  id.worldName = GetCurrentWorldName();
  if (id.worldName.IsEmpty()) {
    if (const Landscape* landscape = scene_.GetLandscape()) id.worldName = landscape->GetWorldName();
  }
  id.userMission = IsUserMission();
  id.directory = GetCampaignBaseDirectory();
  id.subdirectory = GetMissionSubdirectory();
  id.missionName = GetCurrentMissionName();
  id.missionParameters = GetMissionParameters();
  id.missionDisplayName = GetMissionDisplayName();
  return id;
}

void World::ApplyMissionIdentity() {
  SaveIdentity& id = saveIdentity_;
  // Making the mission current drops the previous mission's add-ons and their record: the
  // saved ones are activated again afterwards and are the loaded mission's record.
  const std::vector<RStringCT> addons(id.addons.Data(), id.addons.Data() + id.addons.Size());
  SetCurrentCampaignName(id.campaign);
  SetCampaignDirectory(id.userMission, id.directory, false);
  SetMission(id.worldName, id.missionName, id.subdirectory, id.missionParameters, id.missionDisplayName, false);
  ActivateAddons(addons, id.worldName.CStr());
  id.addons.Clear();
  for (const RStringCT& name : addons) id.addons.Add(name);
}

void World::SwitchIslandForLoad(const RStringCT& worldName) {
  Landscape* landscape = scene_.GetLandscape();
  if (!landscape) return;
  const RStringCT& loaded = landscape->GetWorldName();
  if (CompareNoCase(loaded.CStr(), worldName.CStr()) == 0) return;
  // The switch resets the world's state; the keys already read before the island stay.
  const int32_t mode = mode_, nextMagazineID = nextMagazineID_;
  SwitchLandscape(worldName.CStr());
  mode_ = mode;
  nextMagazineID_ = nextMagazineID;
}

// The landscape's class: the object-id counter, so that an entity made after the load gets an id
// that no saved entity holds. A save being checked leaves the landscape alone.
LSError World::SerializeLandscapeState(ParamArchive& ar) {
  Landscape* landscape = scene_.GetLandscape();
  if (!landscape || (ar.IsLoading() && loadCheck_)) return EmptyClass(ar, "Landscape");
  ParamArchive child;
  if (!ar.OpenSubclass("Landscape", child)) {
    if (ar.IsSaving()) return ar.OnError(ParamArchive::NoEntryError(), "Landscape");
    return LSOK;
  }
  const LSError result = landscape->Serialize(child);
  ar.CloseSubclass(child);
  return result;
}

// The running camera effect as the class "CameraEffect", an empty class when none runs. It is
// read in the first pass, after the entity lists, so the object it shows is found by its id.
LSError World::SerializeRunningCameraEffect(ParamArchive& ar) {
  if (ar.IsSaving()) {
    if (!cameraEffect_) return EmptyClass(ar, "CameraEffect");
    return SerializeCameraEffectRef(ar, "CameraEffect", cameraEffect_);
  }
  if (ar.GetPass() != ParamArchive::PassFirst) return LSOK;
  bool running = false;
  ParamArchive child;
  if (ar.HasEntry("CameraEffect") && ar.OpenSubclass("CameraEffect", child)) {
    running = child.HasEntry("type");
    ar.CloseSubclass(child);
  }
  if (!running) {
    cameraEffect_ = nullptr;
    return LSOK;
  }
  return SerializeCameraEffectRef(ar, "CameraEffect", cameraEffect_);
}

LSError World::Serialize(ParamArchive& ar) {
  savingInProgress_ = 1;
  const LSError result = SerializeWorldKeys(ar);
  savingInProgress_ = 0;
  return result;
}

LSError World::SerializeEntityLists(ParamArchive& ar) {
  if (LSError e = SerializeEntityList(ar, "FastVehicles", fastVehicles_)) return e;
  if (LSError e = SerializeDistributed(ar, "Vehicles", vehicles_)) return e;
  if (LSError e = SerializeDistributed(ar, "Animals", animals_)) return e;
  if (LSError e = SerializeDistributed(ar, "SlowVehicles", slowVehicles_)) return e;
  if (LSError e = SerializeEntityList(ar, "VerySlowVehicles", verySlowVehicles_)) return e;
  if (LSError e = SerializeOutVehicles(ar)) return e;
  // The loaded entities of Vehicles and Animals take their transforms as their state once all
  // links are resolved.
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassSecond && !loadCheck_) {
    for (EntitiesDistributed* list : {&vehicles_, &animals_}) {
      for (int k = 0; k < EntitiesDistributed::kSubLists; k++) {
        world_utils::ReinitializeRange(list->SubList(k), 0, list->SubList(k).Size());
      }
    }
  }
  if (LSError e = ar.Serialize("NearImportance", nearImportanceTime_, 0)) return e;
  return ar.Serialize("FarImportance", farImportanceTime_, 0);
}

LSError World::SerializeWorldKeys(ParamArchive& ar) {
  const bool firstPass = ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst;
  // Steps whose effects lie outside the walk's own members run only when the save is applied,
  // not while it is checked.
  const bool applying = firstPass && !loadCheck_;
  // 1. The program version: a save of another version is refused before anything changes, as
  // is a save whose mission names lead outside the data.
  if (ar.IsSaving() || firstPass) {
    int major = kAppVersionMajor, minor = kAppVersionMinor;
    if (LSError e = ar.Serialize("appVersionMajor", major, 0)) return e;
    if (LSError e = ar.Serialize("appVersionMinor", minor, 0)) return e;
    if (major != kAppVersionMajor || minor != kAppVersionMinor) {
      const bool older = major < kAppVersionMajor || (major == kAppVersionMajor && minor < kAppVersionMinor);
      ReportMessage("%s (%d.%02d)", LocalizeString("STR_LOAD_GAME_INCOMPATIBLE").CStr(), major, minor);
      return older ? LSVersionTooOld : LSVersionTooNew;
    }
  }
  if (firstPass) {
    if (LSError e = CheckSavedMissionNames(ar)) return e;
  }
  // 2.-4. Game time and the campaign and mission names.
  int gameTime = GWorldTimes.gameTime;
  if (LSError e = ar.Serialize("GlobTime", gameTime, 0)) return e;
  if (applying) {
    GWorldTimes.gameTime = gameTime;
    now = Time(gameTime);
  }
  // A save records the current mission: the campaign, the island and the mission's folder.
  if (ar.IsSaving()) saveIdentity_ = CurrentMissionIdentity();
  SaveIdentity& id = saveIdentity_;
  if (LSError e = ar.Serialize("CurrentCampaign", id.campaign, 0)) return e;
  if (LSError e = ar.Serialize("CurrentBattle", id.battle, 0)) return e;
  if (LSError e = ar.Serialize("CurrentMission", id.mission, 0)) return e;
  // 5.-12. Mode, mission end and the global switches.
  int mode = mode_;
  if (LSError e = ar.Serialize("mode", mode, 0)) return e;
  if (firstPass) mode_ = mode;
  savedMode_ = mode_;
  // By its EndMode name; saves written before the names hold the number.
  if (LSError e = ar.SerializeEnumOrNumber("endMission", endMission_, 0, GetEnumNames(EndMode{}))) return e;
  if (LSError e = FlagDef(ar, "endMissionCheated", endMissionCheated_, false)) return e;
  if (LSError e = FlagDef(ar, "savingEnabled", savingEnabled_, true)) return e;
  if (ar.IsSaving()) {
    const int level = GDifficultySettings.currentLevel;
    if (level >= 0 && level < static_cast<int>(GDifficultySettings.levels.size())) {
      id.difficulty = RStringCT(GDifficultySettings.levels[level].name.c_str());
    }
  }
  if (LSError e = ar.Serialize("difficulty", id.difficulty, 0)) return e;
  if (applying) {
    // A level this installation does not have selects the default one.
    const int level = GDifficultySettings.FindLevel(id.difficulty.CStr());
    GDifficultySettings.currentLevel = level >= 0 ? level : GDifficultySettings.defaultLevel;
  }
  if (LSError e = ar.SerializeIntDef("nextMagazineID", nextMagazineID_, 0, 0)) return e;
  if (LSError e = FlagDef(ar, "showSubtitles", showSubtitles_, true)) return e;
  if (LSError e = FlagDef(ar, "enableRadio", enableRadio_, true)) return e;
  if (LSError e = FlagDef(ar, "enableSentences", enableSentences_, true)) return e;
  if (LSError e = EmptyClass(ar, "Radio")) return e;
  // 14.-17. The island, its add-ons, the landscape's state and the mission's identity.
  if (LSError e = ar.Serialize("worldName", id.worldName, 0)) return e;
  // A save without an island (written before saves recorded one) stays on the loaded island.
  if (firstPass && id.worldName.IsEmpty()) {
    if (const Landscape* landscape = scene_.GetLandscape()) id.worldName = landscape->GetWorldName();
  }
  if (applying) {
    ClearEntityLists();
    SwitchIslandForLoad(id.worldName);
  }
  if (LSError e = ar.SerializeStringArray("addons", id.addons, 0)) return e;
  if (firstPass) {
    // A save that needs an add-on this installation lacks cannot be played: code 11, which
    // the loader does not report as a damaged save.
    for (int i = 0; i < id.addons.Size(); i++) {
      if (!FindAddon(id.addons[i].CStr())) {
        LogMessage("Save needs the missing add-on %s", id.addons[i].CStr());
        return static_cast<LSError>(11);
      }
    }
  }
  if (LSError e = SerializeLandscapeState(ar)) return e;
  // The lists emptied above take the landscape's simulated objects again; the saved entities
  // join them below.
  if (applying) {
    if (Landscape* landscape = scene_.GetLandscape()) landscape->RegisterStaticEntities();
  }
  if (LSError e = ar.Serialize("userMission", id.userMission, 0)) return e;
  if (LSError e = ar.Serialize("directory", id.directory, 0)) return e;
  if (LSError e = ar.Serialize("subdirectory", id.subdirectory, 0)) return e;
  if (LSError e = ar.Serialize("mission", id.missionName, 0)) return e;
  if (LSError e = ar.Serialize("missionParameters", id.missionParameters, 0)) return e;
  if (LSError e = ar.Serialize("missionDisplayName", id.missionDisplayName, 0)) return e;
  if (LSError e = ar.Serialize("filenameReal", id.filenameReal, 0)) return e;
  // The saved mission becomes the current one, with its add-ons active for the island.
  if (applying) ApplyMissionIdentity();
  // 18.-19. View limits and the AI feature mask.
  if (LSError e = ar.SerializeFloatDef("viewDistMin", viewDistMin_, 0, 0.0f)) return e;
  if (LSError e = ar.SerializeFloatDef("viewDistHard", viewDistHard_, 0, 0.0f)) return e;
  if (LSError e = ar.SerializeFloatDef("terrainGridHard", terrainGridHard_, 0, 0.0f)) return e;
  if (LSError e = ar.Serialize("aiFeatures", aiFeatureMask_, 0)) return e;
  if (applying) UpdateViewDistance();
  // 20. The entity lists.
  if (LSError e = SerializeEntityLists(ar)) return e;
  // 21. Run-time locations.
  if (LSError e = SerializeLocations(ar)) return e;
  // 22.-23. Agents and teams have no owners yet (empty arrays are not written); switchable units.
  if (LSError e = SerializeSwitchableUnits(ar)) return e;
  if (LSError e = FlagDef(ar, "teamSwitchEnabled", teamSwitchEnabled_, true)) return e;
  if (LSError e = FlagDef(ar, "artilleryEnabled", artilleryEnabled_, true)) return e;
  if (LSError e = EmptyClass(ar, "SensorList")) return e;
  if (LSError e = ar.Serialize("Clock", GClock, 0)) return e;
  // 27. The mission namespace's variables, as the map "Variables" of the class "GameState".
  {
    ParamArchive child;
    if (!ar.OpenSubclass("GameState", child)) {
      if (ar.IsSaving()) return ar.OnError(ParamArchive::NoEntryError(), "GameState");
      if (firstPass && missionNamespace_) missionNamespace_->_variables.Clear();
    } else if (missionNamespace_) {
      LSError result = LSOK;
      if (ar.IsSaving() || child.HasEntry("Variables")) {
        result = child.SerializeVariableMap("Variables", missionNamespace_->_variables, 0);
      } else if (firstPass) {
        missionNamespace_->_variables.Clear();
      }
      ar.CloseSubclass(child);
      if (result != LSOK) return result;
    } else {
      ar.CloseSubclass(child);
    }
  }
  // 28. Weather.
  if (LSError e = ar.Serialize("actualOvercast", actualOvercast_, 0)) return e;
  if (LSError e = ar.Serialize("wantedOvercast", wantedOvercast_, 0)) return e;
  if (LSError e = ar.Serialize("actualFog", actualFog_, 0)) return e;
  if (LSError e = ar.Serialize("wantedFog", wantedFog_, 0)) return e;
  if (LSError e = ar.Serialize("speedOvercast", speedOvercast_, 0)) return e;
  // The weather times are kept in double and saved as floats.
  float weatherTime = static_cast<float>(weatherTime_);
  float nextWeatherChange = static_cast<float>(nextWeatherChange_);
  if (LSError e = ar.Serialize("weatherTime", weatherTime, 0)) return e;
  if (LSError e = ar.Serialize("nextWeatherChange", nextWeatherChange, 0)) return e;
  if (ar.IsLoading()) {
    weatherTime_ = weatherTime;
    nextWeatherChange_ = nextWeatherChange;
  }
  // 29.-30. Player and camera links and the player flags.
  if (LSError e = ObjectLink(ar, "playerOn", playerOn_, *this)) return e;
  if (LSError e = ObjectLink(ar, "cameraOn", cameraOn_, *this)) return e;
  if (LSError e = ObjectLink(ar, "realPlayer", realPlayer_, *this)) return e;
  // The loaded player's unit is played by the player again.
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassSecond && !loadCheck_) {
    const auto* player = dynamic_cast<const Person*>(realPlayer_.GetLink());
    if (AIBrain* brain = player ? player->GetBrain() : nullptr) brain->SetAnyPlayer(true);
  }
  if (LSError e = Flag(ar, "playerManual", playerManual_)) return e;
  if (LSError e = Flag(ar, "playerSuspended", playerSuspended_)) return e;
  // 31. The AI centres, then the AI module's mission-wide tables and statistics. A side without
  // a centre writes nothing; loading makes the centre of each class present and installs it
  // (a save being checked only reads them); a side whose class is missing stays without one, its
  // running centre gone with the entity lists the load cleared.
  {
    const char* const names[] = {"EastCenter", "WestCenter", "GuerrilaCenter", "CivilianCenter", "LogicCenter"};
    const int sides[] = {kSideEast, kSideWest, kSideGuerrila, kSideCivilian, kSideLogic};
    static Ref<AICenter> loaded[5];
    // The links the centres' second pass resolves (a command's join subgroup, a group of any
    // side) name the loaded centres, not the ones they replace.
    struct LoadedCentresLookup {
      LoadedCentresLookup(World& world, const int (&sides)[5], bool active) : active_(active) {
        if (!active_) return;
        previous_ = SetSavedCenterLookup([&world, &sides](int side) -> AICenter* {
          for (int i = 0; i < 5; i++) {
            if (sides[i] == side && loaded[i]) return loaded[i].GetRef();
          }
          return world.GetCenter(side);
        });
      }
      ~LoadedCentresLookup() {
        if (!active_) return;
        SetSavedCenterLookup(std::move(previous_));
        for (Ref<AICenter>& centre : loaded) centre = nullptr;
      }
      bool active_;
      SavedCenterLookup previous_;
    } lookup(*this, sides, ar.IsLoading() && !firstPass);
    for (int i = 0; i < 5; i++) {
      if (ar.IsSaving()) {
        Ref<AICenter> centre(GetCenter(sides[i]));
        if (LSError e = ar.SerializeOwned(names[i], centre, 0, [] { return Ref<AICenter>(); })) return e;
        continue;
      }
      if (firstPass) loaded[i] = nullptr;
      const int side = sides[i];
      if (LSError e = ar.SerializeOwned(names[i], loaded[i], 0, [side] { return Ref<AICenter>(new AICenter(side, 0)); }))
        return e;
      if (!firstPass && loaded[i] && !loadCheck_) SetCenter(loaded[i].GetRef());
    }
  }
  {
    // A save being checked is walked into tables of its own.
    static AIModuleTables checked;
    if (loadCheck_ && firstPass) checked.Clear();
    if (LSError e = SerializeAIGlobals(ar, loadCheck_ && ar.IsLoading() ? checked : GAIModuleTables())) return e;
  }
  // 32.-35. Scripts, spawned scripts and state machines.
  if (LSError e = SerializeScripts(ar)) return e;
  if (LSError e = ar.SerializeIntDef("nextFSMId", nextFSMId_, 0, 1)) return e;
  // 36. The global event handlers scripts set.
  for (size_t i = 0; i < globalEventHandlers_.size(); i++) {
    if (LSError e = OptionalValue(ar, kGlobalEventHandlerNames[i], globalEventHandlers_[i])) return e;
  }
  // 37.-39. Camera effect and view.
  if (LSError e = SerializeRunningCameraEffect(ar)) return e;
  if (LSError e = ar.Serialize("camType", camType_, 0)) return e;
  if (LSError e = Flag(ar, "cameraExternal", cameraExternal_)) return e;
  // 40. The colour team of each high-command group of the player's unit.
  if (LSError e = SerializeHighCommandTeams(ar, playerOn_.GetLink())) return e;
  // 41. The pending question of a conversation: the two units. The question object is written
  // by the conversation that holds it; none is held here.
  if (LSError e = ObjectLink(ar, "askingUnit", askingUnit_, *this)) return e;
  if (LSError e = ObjectLink(ar, "askedUnit", askedUnit_, *this)) return e;
  // 42. In-game interface flags.
  if (LSError e = FlagDef(ar, "drawGroupIcons2D", drawGroupIcons2D_, false)) return e;
  if (LSError e = FlagDef(ar, "drawGroupIcons3D", drawGroupIcons3D_, false)) return e;
  if (LSError e = FlagDef(ar, "selectableGroupIcons", selectableGroupIcons_, false)) return e;
  if (LSError e = FlagDef(ar, "drawHCCommand", drawHCCommand_, false)) return e;
  if (LSError e = FlagDef(ar, "showHUD", showHUD_, true)) return e;
  // 43. The network session's state, in multiplayer only.
  if (savedMode_ == kModeMultiplayer) {
    if (LSError e = EmptyClass(ar, "MPInfo")) return e;
  }
  // 44. The renderer's post effects (the built-in instances, the special effects and the custom
  // effects with their handles), in the world's own class. A save being checked leaves the
  // renderer's effects alone.
  if (engine_ && !(ar.IsLoading() && loadCheck_)) {
    if (LSError e = static_cast<LSError>(engine_->SerializePostEffects(ar))) return e;
  }
  return LSOK;
}
