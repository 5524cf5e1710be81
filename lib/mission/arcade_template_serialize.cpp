// The mission file's records: one function per record serves both directions of the archive.

#include <cstring>

#include "config/strings/localized_format.hpp"
#include "config/strings/stringtable.hpp"
#include "mission/arcade_template.hpp"
#include "mission/mission_world_functions.hpp"
#include "mission/template_archive.hpp"

// Moves the records of a mission template between memory and an archive, with the same list of
// keys for loading and saving. ArcadeTemplate::Serialize leads: it prepares the template, then
// passes its arrays to SerializeRecordArray for the record functions to handle. Resetting,
// converting older keys and resolving names happen only in the first loading pass. A
// TemplateArchiveContext carried by the archive gathers the id counters from the records, and the
// template copies them out at the end. SIM_TRY leaves a function at the first result other than
// LSOK.
#define SIM_TRY(expr)                      \
  do {                                     \
    const LSError sim_result_ = (expr);    \
    if (sim_result_ != LSOK) return sim_result_; \
  } while (false)

LSError SerializeEnumDef(ParamArchive& ar, const char* name, int& value, int minVersion, const ValueNameEntry* table,
                         int defaultValue) {
  return ar.SerializeEnumDef(name, value, minVersion, table, defaultValue);
}

namespace {

// The cast cannot check the type, so whoever sets the archive's params must pass a
// TemplateArchiveContext or null. Callers test for null.
TemplateArchiveContext* ContextOf(ParamArchive& ar) { return static_cast<TemplateArchiveContext*>(ar.GetParams()); }

// True only in the first loading pass, so work guarded by it is not repeated in a later pass or
// done while saving.
bool ReadsValues(ParamArchive& ar) { return ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst; }

// Shows each id to RaiseNextId so that the context's counter takes the loaded ids into account.
// The template zeroes the counter before its records and stores it afterwards. Without a context
// nothing happens.
void RaiseSyncCounter(ParamArchive& ar, const AutoArray<int>& ids) {
  TemplateArchiveContext* context = ContextOf(ar);
  if (!context) return;
  for (int id : ids) {
    RaiseNextId(context->nextSyncId, id);
  }
}

// The effects keys; `conditionVersion` is the first version with "condition" (older archives
// hold "playerOnly"), `soundVersion` that of "voice", "soundEnv" and "soundDet".
LSError SerializeEffects(ParamArchive& ar, ArcadeEffects& e, int conditionVersion, int soundVersion) {
  // Turns the older flag into a condition text. With the limit of 9 for mission files, a version 8
  // file with playerOnly set gets "thisList", and one without the key gets "true". Saving takes
  // the other branch, whatever the version.
  if (ReadsValues(ar) && ar.GetArVersion() < conditionVersion) {
    bool playerOnly = false;
    SIM_TRY(ar.SerializeBoolDef("playerOnly", playerOnly, 1, false));
    e.condition = playerOnly ? "thisList" : "true";
  } else {
    SIM_TRY(ar.SerializeStringDefCStr("condition", e.condition, conditionVersion, "true"));
  }
  SIM_TRY(ar.SerializeStringDefCStr("sound", e.sound, 1, "$NONE$"));
  SIM_TRY(ar.SerializeStringDefCStr("voice", e.voice, soundVersion, ""));
  SIM_TRY(ar.SerializeStringDefCStr("soundEnv", e.soundEnv, soundVersion, ""));
  SIM_TRY(ar.SerializeStringDefCStr("soundDet", e.soundDet, soundVersion, ""));
  SIM_TRY(ar.SerializeStringDefCStr("track", e.track, 1, "$NONE$"));
  SIM_TRY(SerializeEnumDef(ar, "titleType", e.titleType, 1, GetEnumNames(TitleType{}), TitleNone));
  SIM_TRY(SerializeEnumDef(ar, "titleEffect", e.titleEffect, 1, GetEnumNames(TitEffectName{}), TitPlain));
  return ar.SerializeStringDefCStr("title", e.title, 1, "");
}

// The waypoint keys shared by the mission file and saved games. `idStatic` is null in the
// saved-game form, which also has other minimum versions (`textVersion`, `houseVersion`,
// `combatVersion`) and reads "show" below `showVersion`.
struct WaypointForm {
  int32_t* idStatic;
  int textVersion;
  int houseVersion;
  int combatVersion;
  int showVersion;
  bool stateEffects;
};

LSError SerializeWaypoint(ParamArchive& ar, WaypointInfo& w, const WaypointForm& form) {
  SIM_TRY(ar.SerializeVector3("position", w.position, 1));
  SIM_TRY(ar.SerializeFloatDef("placement", w.placement, 1, 0));
  SIM_TRY(ar.SerializeFloatDef("completitionRadius", w.completitionRadius, 1, 0));
  SIM_TRY(ar.SerializeIntDef("id", w.id, 1, -1));
  if (form.idStatic) SIM_TRY(ar.SerializeIntDef("idStatic", *form.idStatic, 1, -1));
  SIM_TRY(ar.SerializeIntDef("idObject", w.idObject, 1, 0));
  SIM_TRY(ar.SerializeIntDef("housePos", w.housePos, form.houseVersion, -1));
  SIM_TRY(SerializeEnumDef(ar, "type", w.type, 1, GetEnumNames(ArcadeWaypointType{}), ACMOVE));
  SIM_TRY(SerializeEnumDef(ar, "combatMode", w.combatMode, 1, GetEnumNames(Semaphore{}), SemaphoreNoChange));
  SIM_TRY(SerializeEnumDef(ar, "formation", w.formation, 1, GetEnumNames(Formation{}), FormNoChange));
  SIM_TRY(SerializeEnumDef(ar, "speed", w.speed, 1, GetEnumNames(SpeedMode{}), SpeedUnchanged));
  SIM_TRY(SerializeEnumDef(ar, "combat", w.combat, form.combatVersion, GetEnumNames(CombatMode{}), CMUnchanged));
  SIM_TRY(ar.SerializeStringDefCStr("description", w.description, 1, ""));
  SIM_TRY(ar.SerializeStringDefCStr("expCond", w.expCond, form.textVersion, "true"));
  SIM_TRY(ar.SerializeStringDefCStr("expActiv", w.expActiv, form.textVersion, ""));
  SIM_TRY(ar.SerializeBoolDef("visible", w.visible, 1, true));
  // Must follow expCond and expActiv, so that both texts hold their loaded values by the time they
  // are compiled.
  if (ReadsValues(ar)) w.CompileExpressions();
  SIM_TRY(ar.SerializeStringDefCStr("script", w.script, form.textVersion, ""));
  SIM_TRY(ar.SerializeIntArray("synchronizations", w.synchronizations, 1));
  if (form.stateEffects) {
    ParamArchive child;
    // If the class cannot be opened, saving reports it through OnError, while loading fails with
    // LSStructure: here Effects is not optional.
    if (!ar.OpenSubclass("Effects", child)) return ar.IsSaving() ? ar.OnError(ParamArchive::NoEntryError(), "Effects") : LSStructure;
    const LSError result = w.effects.SerializeState(child);
    // Closed before the result is tested, so that an error inside SerializeState does not leave
    // the subclass open.
    ar.CloseSubclass(child);
    SIM_TRY(result);
  } else {
    SIM_TRY(ar.Serialize("Effects", w.effects, 1));
  }
  SIM_TRY(ar.SerializeFloatDef("timeoutMin", w.timeoutMin, 1, 0));
  SIM_TRY(ar.SerializeFloatDef("timeoutMid", w.timeoutMid, 1, 0));
  SIM_TRY(ar.SerializeFloatDef("timeoutMax", w.timeoutMax, 1, 0));
  // Older archives hold a flag instead of the enum. With the mission limit of 10, a version 9 file
  // with show set gives ShowEasy, but one without it gives ShowNever, unlike the ShowEasy default
  // of showWP.
  if (ReadsValues(ar) && ar.GetArVersion() < form.showVersion) {
    bool show = false;
    SIM_TRY(ar.SerializeBoolDef("show", show, 1, false));
    w.showWP = show ? ShowEasy : ShowNever;
    return LSOK;
  }
  return SerializeEnumDef(ar, "showWP", w.showWP, 1, GetEnumNames(AWPShow{}), ShowEasy);
}

}  // namespace

// Not interchangeable with SerializeState, whose limits are 5 and 1: at version 6 a mission file
// is still read for playerOnly, a saved game already for condition.
LSError ArcadeEffects::Serialize(ParamArchive& ar) { return SerializeEffects(ar, *this, 9, 5); }

LSError ArcadeEffects::SerializeState(ParamArchive& ar) { return SerializeEffects(ar, *this, 5, 1); }

LSError WaypointInfo::Serialize(ParamArchive& ar) {
  if (ReadsValues(ar)) Init();
  // The saved-game form: no idStatic, text, housePos and combat keys from version 1, showWP from
  // 9, effects through SerializeState.
  const WaypointForm form{nullptr, 1, 1, 1, 9, true};
  return SerializeWaypoint(ar, *this, form);
}

// Calls the shared body directly instead of WaypointInfo::Serialize, which would apply the
// saved-game form. Here texts start at version 7, housePos at 2, combat at 4 and showWP at 10.
LSError ArcadeWaypointInfo::Serialize(ParamArchive& ar) {
  if (ReadsValues(ar)) Init();
  const WaypointForm form{&idStatic, 7, 2, 4, 10, false};
  SIM_TRY(SerializeWaypoint(ar, *this, form));
  if (ReadsValues(ar)) RaiseSyncCounter(ar, synchronizations);
  return LSOK;
}

// Copies the keys first; then, in the first loading pass only, settles the vehicle's look, the id
// counter and the skill. These depend on keys read above, so they stay last.
LSError ArcadeUnitInfo::Serialize(ParamArchive& ar) {
  const bool reading = ReadsValues(ar);
  if (reading) Init();
  SIM_TRY(ar.SerializeFloatDef("presence", presence, 1, 1.0f));
  SIM_TRY(ar.SerializeStringDefCStr("presenceCondition", presenceCondition, 1, "true"));
  SIM_TRY(ar.SerializeVector3("position", position, 1));
  SIM_TRY(ar.SerializeFloatDef("placement", placement, 1, 0));
  SIM_TRY(ar.SerializeFloatDef("azimut", azimut, 1, 0));
  SIM_TRY(SerializeEnumDef(ar, "special", special, 1, GetEnumNames(ArcadeUnitSpecial{}), ASpForm));
  SIM_TRY(SerializeEnumDef(ar, "age", age, 1, GetEnumNames(ArcadeUnitAge{}), AAUnknown));
  SIM_TRY(ar.Serialize("id", id, 1));
  SIM_TRY(ar.SerializeSideEnum("side", side, 1));
  SIM_TRY(ar.Serialize("vehicle", vehicle, 1));
  SIM_TRY(SerializeEnumDef(ar, "player", player, 1, GetEnumNames(ArcadeUnitPlayer{}), APNonplayable));
  SIM_TRY(ar.SerializeBoolDef("forceInServer", forceInServer, 1, false));
  SIM_TRY(ar.SerializeBoolDef("leader", leader, 1, false));
  // Archives below version 11 hold a bool, looked for from version 7 on. A version 10 file with
  // locked set gives LSLocked; a false or absent flag gives LSDefault.
  if (reading && ar.GetArVersion() < 11) {
    bool locked = false;
    SIM_TRY(ar.SerializeBoolDef("locked", locked, 7, false));
    lock = locked ? LSLocked : LSDefault;
  } else {
    SIM_TRY(SerializeEnumDef(ar, "lock", lock, 1, GetEnumNames(LockState{}), LSDefault));
  }
  SIM_TRY(SerializeEnumDef(ar, "rank", rank, 1, GetEnumNames(Rank{}), RankPrivate));
  SIM_TRY(ar.SerializeFloatDef("skill", skill, 1, -1.0f));
  SIM_TRY(ar.SerializeFloatDef("health", health, 1, 1.0f));
  SIM_TRY(ar.SerializeFloatDef("fuel", fuel, 1, 1.0f));
  SIM_TRY(ar.SerializeFloatDef("ammo", ammo, 1, 1.0f));
  SIM_TRY(ar.SerializeStringDefCStr("text", text, 7, ""));
  SIM_TRY(ar.SerializeStringArray("markers", markers, 1));
  SIM_TRY(ar.SerializeStringDefCStr("init", init, 7, ""));
  SIM_TRY(ar.SerializeStringDefCStr("description", description, 1, ""));
  SIM_TRY(ar.SerializeIntArray("synchronizations", synchronizations, 1));
  if (!reading) return LSOK;
  // An unresolved vehicle class only causes a warning, and the load goes on. The archive entry
  // supplies the place named in the message, or the word "vehicle" if there is no entry.
  if (!ResolveVehicleLook()) {
    const RStringCT context = ar.GetEntry() ? ar.GetEntry()->GetContext("vehicle") : RStringCT("vehicle");
    WarningMessage("%s: Vehicle class %s no longer exists", context.CStr(), vehicle.CStr());
  }
  if (TemplateArchiveContext* context = ContextOf(ar)) {
    RaiseNextId(context->nextVehicleId, id);
  }
  // A negative skill, such as the -1 default for an absent key, is replaced by one taken from the
  // rank. The result stays in the field, so a later save passes on that value and not the -1.
  if (skill < 0) skill = SkillFromRank(rank);
  return LSOK;
}

LSError ArcadeSensorInfo::Serialize(ParamArchive& ar) {
  const bool reading = ReadsValues(ar);
  if (reading) Init();
  SIM_TRY(ar.SerializeVector3("position", position, 1));
  SIM_TRY(ar.SerializeFloatDef("a", a, 1, 50.0f));
  SIM_TRY(ar.SerializeFloatDef("b", b, 1, 50.0f));
  SIM_TRY(ar.SerializeFloatDef("angle", angle, 1, 0));
  SIM_TRY(ar.SerializeBoolDef("rectangular", rectangular, 7, false));
  SIM_TRY(SerializeEnumDef(ar, "activationBy", activationBy, 1, GetEnumNames(ArcadeSensorActivation{}), ASANone));
  SIM_TRY(SerializeEnumDef(ar, "activationType", activationType, 1, GetEnumNames(ArcadeSensorActivationType{}),
                           ASATPresent));
  SIM_TRY(ar.SerializeBoolDef("repeating", repeating, 1, false));
  SIM_TRY(ar.SerializeFloatDef("timeoutMin", timeoutMin, 1, 0));
  SIM_TRY(ar.SerializeFloatDef("timeoutMid", timeoutMid, 1, 0));
  SIM_TRY(ar.SerializeFloatDef("timeoutMax", timeoutMax, 1, 0));
  SIM_TRY(ar.SerializeBoolDef("interruptable", interruptable, 1, false));
  SIM_TRY(SerializeEnumDef(ar, "type", type, 1, GetEnumNames(ArcadeSensorType{}), ASTNone));
  SIM_TRY(ar.SerializeStringDefCStr("object", object, 1, "EmptyDetector"));
  SIM_TRY(ar.SerializeEnum("age", age, 1, GetEnumNames(ArcadeUnitAge{})));
  SIM_TRY(ar.SerializeIntDef("idStatic", idStatic, 1, -1));
  SIM_TRY(ar.SerializeIntDef("idObject", idObject, 1, 0));
  SIM_TRY(ar.SerializeIntDef("idVehicle", idVehicle, 1, -1));
  SIM_TRY(ar.SerializeStringDefCStr("text", text, 3, ""));
  SIM_TRY(ar.SerializeStringDefCStr("name", name, 7, ""));
  SIM_TRY(ar.SerializeStringDefCStr("expCond", expCond, 1, "this"));
  SIM_TRY(ar.SerializeStringDefCStr("expActiv", expActiv, 1, ""));
  SIM_TRY(ar.SerializeStringDefCStr("expDesactiv", expDesactiv, 1, ""));
  // A trigger without effects is a trigger that has none: a missing class reads as the defaults
  // (the record's Init), and the class is always written.
  if (ar.IsSaving() || ar.HasEntry("Effects")) SIM_TRY(ar.Serialize("Effects", effects, 1));
  SIM_TRY(ar.SerializeIntArray("synchronizations", synchronizations, 1));
  if (reading) RaiseSyncCounter(ar, synchronizations);
  return LSOK;
}

LSError ArcadeMarkerInfo::Serialize(ParamArchive& ar) {
  const bool reading = ReadsValues(ar);
  if (reading) Init();
  SIM_TRY(ar.SerializeVector3("position", position, 1));
  SIM_TRY(ar.Serialize("name", name, 1));
  SIM_TRY(ar.SerializeStringDefCStr("text", text, 1, ""));
  SIM_TRY(SerializeEnumDef(ar, "markerType", markerType, 1, GetEnumNames(MarkerType{}), MTIcon));
  SIM_TRY(ar.Serialize("type", type, 1));
  SIM_TRY(ar.SerializeStringDefCStr("colorName", colorName, 1, "Default"));
  SIM_TRY(ar.SerializeFloatDef("alpha", alpha, 1, 1.0f));
  SIM_TRY(ar.SerializeStringDefCStr("fillName", fillName, 1, "Solid"));
  SIM_TRY(ar.SerializeFloatDef("a", a, 1, 1.0f));
  SIM_TRY(ar.SerializeFloatDef("b", b, 1, 1.0f));
  SIM_TRY(ar.SerializeFloatDef("angle", angle, 1, 0));
  SIM_TRY(ar.SerializeBoolDef("drawBorder", drawBorder, 1, false));
  // Comes after type, colorName and fillName, so that the look-ups can work from the loaded names.
  if (reading) {
    ResolveIcon();
    ResolveColor();
    ResolveBrush();
  }
  return LSOK;
}

LSError ArcadeIntel::Serialize(ParamArchive& ar) {
  const bool reading = ReadsValues(ar);
  SIM_TRY(ar.SerializeStringDefCStr("briefingName", briefingName, 2, ""));
  SIM_TRY(ar.SerializeStringDefCStr("briefingDescription", briefingDescription, 2, ""));
  // Local copies, because the values are reached through getters and SetResistance. They supply
  // the numbers when saving and collect them when loading.
  float west = ResistanceWest();
  float east = ResistanceEast();
  // Below version 10 one number serves both sides: 0.25 becomes 0.25 for west and 0.75 for east.
  // An absent key gives 1 and 0, matching the defaults of the two newer keys.
  if (reading && ar.GetArVersion() < 10) {
    float resistance = 1.0f;
    SIM_TRY(ar.SerializeFloatDef("resistance", resistance, 1, 1.0f));
    west = resistance;
    east = 1.0f - resistance;
  } else {
    SIM_TRY(ar.SerializeFloatDef("resistanceWest", west, 1, 1.0f));
    SIM_TRY(ar.SerializeFloatDef("resistanceEast", east, 1, 0));
  }
  if (reading) SetResistance(west, east);
  SIM_TRY(ar.SerializeFloatDef("startWeather", weather, 1, 0.5f));
  SIM_TRY(ar.SerializeFloatDef("startFog", fog, 1, 0));
  SIM_TRY(ar.SerializeFloatDef("forecastWeather", weatherForecast, 1, 0.5f));
  SIM_TRY(ar.SerializeFloatDef("forecastFog", fogForecast, 1, 0));
  SIM_TRY(ar.SerializeFloatDef("viewDistance", viewDistance, 1, 0));
  SIM_TRY(ar.SerializeIntDef("year", year, 1, 1985));
  SIM_TRY(ar.SerializeIntDef("month", month, 1, 5));
  SIM_TRY(ar.SerializeIntDef("day", day, 1, 10));
  SIM_TRY(ar.SerializeIntDef("hour", hour, 1, 7));
  return ar.SerializeIntDef("minute", minute, 1, 30);
}

// Vehicles means the group's units here, while the same key directly in the template holds
// emptyVehicles. Sensors likewise appears at both levels.
LSError ArcadeGroupInfo::Serialize(ParamArchive& ar) {
  SIM_TRY(ar.SerializeSideEnum("side", side, 1));
  SIM_TRY(SerializeRecordArray(ar, "Vehicles", units, 1));
  SIM_TRY(SerializeRecordArray(ar, "Waypoints", waypoints, 1));
  return SerializeRecordArray(ar, "Sensors", triggers, 1);
}

// Saving can change this object, since add-on lists, synchronizations and static links are put in
// order before the records are written. The first loading pass needs a context and replaces the
// contents; later passes go straight to the shared keys.
LSError ArcadeTemplate::Serialize(ParamArchive& ar) {
  TemplateArchiveContext* context = ContextOf(ar);
  if (ar.IsSaving()) {
    // Has to run before the two lists are written below. A null context counts as leave to update
    // and check.
    if (!context || !context->noAddonUpdate) UpdateAddons(GMissionWorldFunctions().GetWorldName().CStr());
    SIM_TRY(ar.SerializeStringArray("addOns", addOns, 1));
    SIM_TRY(ar.SerializeStringArray("addOnsAuto", addOnsAuto, 1));
    if (!context || !context->noChecks) {
      CheckSynchronizations();
      Compact();
    }
    RepairStaticLinks();
  } else if (ar.GetPass() == ParamArchive::PassFirst) {
    addOns.Clear();
    missingAddons.Clear();
    SIM_TRY(ar.SerializeStringArray("addOns", addOns, 1));
    FindMissingAddons(addOns, missingAddons);
    // Returns before Clear, so the earlier records stay in place. By then addOns and missingAddons
    // have already been replaced, and the latter tells the caller what is lacking.
    if (missingAddons.Size() > 0) return kMissingAddonsError;
    if (!context) {
      ReportMessage("Params needed");
      return LSStructure;
    }
    // The list had to be read before Clear for the add-on check, so it is carried across and put
    // back.
    const AutoArray<RStringCT> kept = addOns;
    Clear();
    addOns = kept;
    // LoadMissionSections uses one context for up to four templates. Without this reset, ids from
    // one section would raise the counters of the next.
    context->nextSyncId = 0;
    context->nextVehicleId = 0;
  }
  SIM_TRY(ar.SerializeBoolDef("showHUD", showHUD, 8, true));
  SIM_TRY(ar.SerializeBoolDef("showMap", showMap, 8, true));
  SIM_TRY(ar.SerializeBoolDef("showWatch", showWatch, 8, true));
  SIM_TRY(ar.SerializeBoolDef("showCompass", showCompass, 8, true));
  SIM_TRY(ar.SerializeBoolDef("showNotepad", showNotepad, 8, true));
  SIM_TRY(ar.SerializeBoolDef("showGPS", showGPS, 8, false));
  SIM_TRY(ar.SerializeIntDef("randomSeed", randomSeed, 1, 1));
  // Sections are read for their own Intel only from version 7; for older files LoadMissionSections
  // fills it in afterwards.
  SIM_TRY(ar.Serialize("Intel", intel, 7));
  SIM_TRY(SerializeRecordArray(ar, "Groups", groups, 1));
  SIM_TRY(SerializeRecordArray(ar, "Vehicles", emptyVehicles, 1));
  SIM_TRY(SerializeRecordArray(ar, "Markers", markers, 1));
  SIM_TRY(SerializeRecordArray(ar, "Sensors", triggers, 1));
  if (!ReadsValues(ar) || !context) return LSOK;
  nextSyncId = context->nextSyncId;
  nextVehicleId = context->nextVehicleId;
  if (!context->noChecks) {
    CheckSynchronizations();
    Compact();
  }
  // Bad links bring a warning, not a failed load. When quiet is set, CheckStaticLinks is not even
  // called.
  if (!context->quiet && !CheckStaticLinks()) {
    const RStringCT name = LocalizeStringRef(intel.briefingName.CStr());
    const RStringCT text = FormatLocalizedText(LocalizeString("STR_BAD_OBJECT_ID").CStr(), &name, 1);
    WarningMessage("%s", text.CStr());
  }
  return LSOK;
}
