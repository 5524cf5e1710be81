#include "mission/mission_loading.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/diagnostics/resource_paths.hpp"
#include "app/tools/game_flow.hpp"
#include "config/main/main_config.hpp"
#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "mission/arcade_template.hpp"
#include "mission/config_lookup.hpp"
#include "mission/mission_file_reader.hpp"
#include "mission/mission_world_functions.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/evaluator/game_var_space.hpp"

namespace {

bool LoadingEqualsNoCase(const char* a, const char* b) { return CompareNoCase(a, b) == 0; }

// The next unit id; the counter follows ids read from files and stops at the largest value.
int TakeUnitId(ArcadeTemplate& t) { return TakeNextId(t.nextVehicleId); }

// Units a parameters entry may ask for; a count beyond it is reported and cut.
constexpr int kMaxPatchUnits = 1024;

// Units one parameters file may make in all (copies and new units); entries past it are
// reported and skipped, so a short file cannot ask for millions of units.
constexpr int kMaxPatchTotalUnits = 16 * kMaxPatchUnits;

int LimitedCount(int count, const ParamEntryPtr& entry) {
  if (count <= kMaxPatchUnits) return count;
  ReportMessage("%s: count %d cut to %d", entry->GetContext("count").CStr(), count, kMaxPatchUnits);
  return kMaxPatchUnits;
}

// What is left of kMaxPatchTotalUnits during one patch.
class PatchBudget {
public:
  // True, taking `units`, when they fit; false with a report line when they do not.
  bool Take(int units, const ParamEntryPtr& entry) {
    if (units <= 0) return true;
    if (units > left_) {
      ReportMessage("%s: more than %d units in the parameters, entry skipped", entry->GetContext().CStr(),
                    kMaxPatchTotalUnits);
      return false;
    }
    left_ -= units;
    return true;
  }

private:
  int left_ = kMaxPatchTotalUnits;
};

// Pushes a fresh local variable space as the evaluation context for the call; popped on every
// path out of it.
class LoadContext {
public:
  LoadContext() { GGameState().BeginContext(&variables_); }
  ~LoadContext() { End(); }
  void End() {
    if (!active_) return;
    active_ = false;
    GGameState().EndContext();
  }
  GameVarSpace* Variables() { return &variables_; }

private:
  GameVarSpace variables_;
  bool active_ = true;
};

float NumberOf(const ParamFile& file, const char* name) { return (file >> name)->GetFloat(); }

void SetLocal(const std::string& name, float value) {
  GGameState().VarSetLocal(name.c_str(), GameValue(value), false, false);
}

void SetParameterVariables(const ParamFile& file) {
  SetLocal("_weather", NumberOf(file, "weather"));
  SetLocal("_weatherForecast", NumberOf(file, "weatherForecast"));
  SetLocal("_fog", NumberOf(file, "fog"));
  SetLocal("_fogForecast", NumberOf(file, "fogForecast"));
  ParamEntryPtr view = file.FindEntry("viewDistance");
  SetLocal("_viewDistance", view.NotNull() ? view->GetFloat() : 900.0f);
  for (const char* name : {"year", "month", "day", "hour", "minute"}) {
    SetLocal(std::string("_") + name, static_cast<float>((file >> name)->GetInt()));
  }
  ParamEntryPtr positions = file.FindEntry("Positions");
  if (positions.NotNull() && positions->IsClass()) {
    for (int i = 0; i < positions->GetEntryCount(); i++) {
      ParamEntryPtr entry = positions->GetEntry(i);
      if (entry.IsNull() || !entry->IsArray()) continue;
      const std::string base = std::string("_") + entry->GetName().CStr();
      const char* suffixes[3] = {"_X", "_Y", "_Z"};
      for (int k = 0; k < 3; k++) {
        SetLocal(base + suffixes[k], k < entry->GetSize() ? (*entry)[k].GetFloat() : 0.0f);
      }
    }
  }
  ParamEntryPtr params = file.FindEntry("Params");
  if (params.NotNull() && params->IsClass()) {
    for (int i = 0; i < params->GetEntryCount(); i++) {
      ParamEntryPtr entry = params->GetEntry(i);
      if (entry.IsNull() || entry->IsClass()) continue;
      SetLocal(std::string("_") + entry->GetName().CStr(), (params >> entry->GetName().CStr())->GetFloat());
    }
  }
}

Vector3 ReadPosition(const ParamEntryPtr& entry) {
  if (entry.IsNull() || !entry->IsArray() || entry->GetSize() < 3) return Vector3();
  return Vector3((*entry)[0].GetFloat(), (*entry)[1].GetFloat(), (*entry)[2].GetFloat());
}

// The member classes of a group class, in order.
std::vector<ParamEntryPtr> GroupMembers(const ParamEntryPtr& group) {
  std::vector<ParamEntryPtr> members;
  if (group.IsNull()) return members;
  for (int i = 0; i < group->GetEntryCount(); i++) {
    ParamEntryPtr entry = group->GetEntry(i);
    if (entry.NotNull() && entry->IsClass()) members.push_back(entry);
  }
  return members;
}

void TakeVehicle(ArcadeUnitInfo& unit, const RStringCT& vehicle) {
  unit.vehicle = vehicle;
  unit.ResolveVehicleLook();
}

// A copy of unit 0 for the further units of a patched group.
ArcadeUnitInfo CopyForGroup(const ArcadeUnitInfo& first, ArcadeTemplate& t) {
  ArcadeUnitInfo unit;
  unit.CopyFrom(first);
  unit.description = unit.init = unit.text = RStringCT();
  unit.id = TakeUnitId(t);
  unit.leader = false;
  if (unit.player != APNonplayable) unit.player = APPlayableCDG;
  return unit;
}

void PatchUnits(ArcadeTemplate& t, const ParamEntryPtr& units, const RStringCT& parametersPath,
                GameVarSpace* variables, GameDataNamespace* ns, PatchBudget& budget) {
  const std::string missionDir = GetMissionDirectory().CStr();
  std::map<std::string, std::unique_ptr<ParamFile>> unitFiles;
  for (int e = 0; e < units->GetEntryCount(); e++) {
    ParamEntryPtr entry = units->GetEntry(e);
    if (entry.IsNull() || !entry->IsClass()) continue;
    const int index = (entry >> "group")->GetInt();
    if (index < 0 || index >= t.groups.Size()) {
      ReportMessage("Error: wrong group index %d in %s", index, parametersPath.CStr());
      continue;
    }
    ArcadeGroupInfo& group = t.groups[index];
    ParamEntryPtr fileEntry = entry->FindEntry("file");
    if (fileEntry.NotNull()) {
      const RStringCT name = fileEntry->GetValue();
      // The file name comes from outside data: it must stay inside the mission folder.
      if (!IsRelativeResourcePath(name.CStr())) {
        ReportMessage("Invalid path (only relative paths supported): '%s'", name.CStr());
        continue;
      }
      // A file that is not there (the reader would take it as empty), that does not parse or
      // that holds no unit class cannot be read as units: the group keeps its own.
      const std::string path = missionDir + name.CStr();
      // A file named by several entries is read once; the variables are the same for all.
      auto cached = unitFiles.find(path);
      if (cached == unitFiles.end()) {
        auto file = std::make_unique<ParamFile>();
        if (!BankOrDiskFileExists(path.c_str()) || !ReadMissionConfig(*file, path.c_str(), variables, ns)) {
          file.reset();
        }
        cached = unitFiles.emplace(path, std::move(file)).first;
      }
      if (!cached->second) continue;
      const ParamFile& unitsFile = *cached->second;
      std::vector<ParamEntryPtr> unitEntries;
      for (int i = 0; i < unitsFile.GetEntryCount(); i++) {
        ParamEntryPtr unitEntry = unitsFile.GetEntry(i);
        if (unitEntry.NotNull() && unitEntry->IsClass()) unitEntries.push_back(unitEntry);
      }
      const int n = static_cast<int>(unitEntries.size());
      // One file may be named by many entries: its units count against the patch's cap.
      if (n == 0 || !budget.Take(n, entry)) continue;
      AutoArray<ArcadeUnitInfo> loaded;
      loaded.Resize(n);
      for (int i = 0; i < n; i++) {
        TemplateArchiveContext context;
        context.noChecks = true;
        // Each unit is read from its own entry of the file.
        ParamArchiveLoadEntry unitArchive(std::make_unique<ParamClassEntry>(unitEntries[i]), &context);
        unitArchive.SetArVersion(11);
        ArcadeUnitInfo& unit = loaded[i];
        unit.Serialize(unitArchive);
        if (unit.id < 0) unit.id = TakeUnitId(t);
        else RaiseNextId(t.nextVehicleId, unit.id);
      }
      group.units = loaded;
      continue;
    }
    // Without a count the entry says nothing about the group; it must not empty it.
    if (entry->FindEntry("count").IsNull()) {
      ReportMessage("Error: no count in %s of %s", entry->GetContext().CStr(), parametersPath.CStr());
      continue;
    }
    const RStringCT type = MemberText(entry, "type");
    const int count = LimitedCount((entry >> "count")->GetInt(), entry);
    if (count == 0) {
      group.units.Clear();
      continue;
    }
    if (IsGroupPath(type.CStr())) {
      const std::vector<ParamEntryPtr> members = GroupMembers(FindGroupClass(type.CStr()));
      if (members.empty() || !budget.Take(static_cast<int>(members.size()) - 1, entry)) continue;
      group.units.Resize(static_cast<int>(members.size()));
      for (int i = 0; i < static_cast<int>(members.size()); i++) {
        if (i > 0) group.units[i] = CopyForGroup(group.units[0], t);
        ArcadeUnitInfo& unit = group.units[i];
        TakeVehicle(unit, MemberText(members[i], "vehicle"));
        unit.rank = RankFromName(MemberText(members[i], "rank").CStr());
        unit.skill = SkillFromRank(unit.rank);
      }
      continue;
    }
    if (count < 0 || !budget.Take(count - 1, entry)) continue;
    // An empty group gets a unit 0 of the defaults.
    if (group.units.Size() == 0) group.units.Resize(1);
    TakeVehicle(group.units[0], type);
    group.units.Resize(count);
    for (int i = 1; i < count; i++) {
      group.units[i] = CopyForGroup(group.units[0], t);
      // Ranks come from outside data and may be any value: no arithmetic below the smallest.
      group.units[i].rank = group.units[0].rank > 0 ? group.units[0].rank - 1 : 0;
      group.units[i].skill = SkillFromRank(group.units[i].rank);
    }
  }
}

void PatchAdded(ArcadeTemplate& t, const ParamEntryPtr& added, PatchBudget& budget) {
  for (int e = 0; e < added->GetEntryCount(); e++) {
    ParamEntryPtr entry = added->GetEntry(e);
    if (entry.IsNull() || !entry->IsClass()) continue;
    const int side = SideFromName(MemberText(entry, "side").CStr());
    const RStringCT type = MemberText(entry, "type");
    const Vector3 position = ReadPosition(entry->FindEntry("position"));
    const float angle = MemberFloat(entry, "angle", 0);
    if (side == ASideEmpty || side == ASideAmbientLife) {
      if (!budget.Take(1, entry)) continue;
      ArcadeUnitInfo unit;
      unit.position = position;
      unit.azimut = angle;
      unit.id = TakeUnitId(t);
      unit.side = ASideUnknown;
      TakeVehicle(unit, type);
      t.emptyVehicles.Add(unit);
      continue;
    }
    const int count = LimitedCount((entry >> "count")->GetInt(), entry);
    if (count == 0) continue;
    ArcadeGroupInfo group;
    group.side = side;
    auto makeUnit = [&](const RStringCT& vehicle) {
      ArcadeUnitInfo unit;
      unit.position = position;
      unit.azimut = angle;
      unit.id = TakeUnitId(t);
      unit.side = side;
      unit.special = ASpFlying;
      TakeVehicle(unit, vehicle);
      return unit;
    };
    if (IsGroupPath(type.CStr())) {
      const std::vector<ParamEntryPtr> members = GroupMembers(FindGroupClass(type.CStr()));
      if (!budget.Take(static_cast<int>(members.size()), entry)) continue;
      for (size_t i = 0; i < members.size(); i++) {
        ArcadeUnitInfo unit = makeUnit(MemberText(members[i], "vehicle"));
        unit.leader = i == 0;
        unit.rank = RankFromName(MemberText(members[i], "rank").CStr());
        unit.skill = SkillFromRank(unit.rank);
        unit.player = APNonplayable;
        group.units.Add(unit);
      }
    } else {
      if (!budget.Take(count, entry)) continue;
      // A count read from outside data sizes nothing but this loop; a negative one adds nothing.
      for (int i = 0; i < count; i++) {
        ArcadeUnitInfo unit = makeUnit(type);
        unit.leader = i == 0;
        group.units.Add(unit);
      }
    }
    // A group path that names no class, or a negative count, makes no unit: a group without
    // units is no group, so nothing is added (and its waypoints have no one to follow).
    if (group.units.Size() == 0) {
      ReportMessage("Error: %s of type %s adds no units", entry->GetContext().CStr(), type.CStr());
      continue;
    }
    ParamEntryPtr waypoints = entry->FindEntry("Waypoints");
    if (waypoints.NotNull() && waypoints->IsClass()) {
      for (int i = 0; i < waypoints->GetEntryCount(); i++) {
        ParamEntryPtr w = waypoints->GetEntry(i);
        ArcadeWaypointInfo waypoint;
        if (w.NotNull() && w->IsClass()) {
          waypoint.position = ReadPosition(w->FindEntry("position"));
          waypoint.type = WaypointTypeFromName(MemberText(w, "type").CStr());
          waypoint.combat = BehaviourFromName(MemberText(w, "behaviour").CStr());
          waypoint.formation = FormationFromName(MemberText(w, "formation").CStr());
          ParamEntryPtr combatMode = w->FindEntry("combatMode");
          waypoint.combatMode = combatMode.NotNull() ? CombatModeFromName(combatMode->GetValue().CStr()) : -1;
        }
        group.waypoints.Add(waypoint);
      }
    }
    t.groups.Add(group);
  }
}

// Patches the "Mission" section from the parameters file; false when an add-on is missing.
bool PatchFromParameters(ArcadeTemplate& t, const RStringCT& parametersPath, GameVarSpace* variables) {
  Ref<GameDataNamespace> ns(new GameDataNamespace(nullptr, "", false));
  ParamFile file;
  file.ParseReportingErrors(parametersPath.CStr(), variables, ns.GetRef());
  ParamEntryPtr addons = file.FindEntry("addons");
  if (addons.NotNull() && addons->IsArray() && addons->GetSize() > 0) {
    for (int i = 0; i < addons->GetSize(); i++) {
      const RStringCT name = (*addons)[i].GetValue();
      bool held = false;
      for (const RStringCT& a : t.addOns) held = held || a == name;
      if (!held) t.addOns.Add(name);
    }
    if (!CheckMissingAddons(t.addOns)) return false;
  }
  ParamEntryPtr units = file.FindEntry("Units");
  PatchBudget budget;
  if (units.NotNull() && units->IsClass()) PatchUnits(t, units, parametersPath, variables, ns.GetRef(), budget);
  ParamEntryPtr added = file.FindEntry("Added");
  if (added.NotNull() && added->IsClass()) PatchAdded(t, added, budget);
  return true;
}

}  // namespace

bool IsGroupPath(const char* type) {
  const char* dot = std::strchr(type, '.');
  if (!dot) return false;
  return std::string(type, dot) == "Group" || LoadingEqualsNoCase(std::string(type, dot).c_str(), "Group");
}

ParamEntryPtr FindGroupClass(const char* path) {
  std::vector<std::string> parts;
  std::string current;
  for (const char* p = path; *p; ++p) {
    if (*p == '.') {
      parts.push_back(current);
      current.clear();
    } else {
      current += *p;
    }
  }
  parts.push_back(current);
  if (parts.size() != 5) return ParamEntryPtr();
  ParamEntryPtr cls = FindConfigClass("CfgGroups", parts[1].c_str());
  for (size_t i = 2; i < parts.size() && cls.NotNull(); i++) {
    cls = cls->FindEntry(parts[i].c_str());
    if (cls.NotNull() && !cls->IsClass()) cls = ParamEntryPtr();
  }
  return cls;
}

bool LoadMissionSection(const RStringCT& section, bool allowNoPlayer, bool quiet, bool acceptEmpty) {
  ArcadeTemplate& t = CurrentTemplate;
  const std::string fileName = std::string(GetMissionDirectory().CStr()) + "mission.sqm";
  LoadContext context;
  Ref<GameDataNamespace> ns(new GameDataNamespace(nullptr, "", false));

  const RStringCT parameters = GetMissionParameters();
  if (!parameters.IsEmpty()) {
    ParamFile file;
    file.ParseReportingErrors(parameters.CStr(), context.Variables(), ns.GetRef());
    SetParameterVariables(file);
  }

  {
    MissionFileArchive file;
    if (!file.Open(fileName.c_str(), context.Variables(), ns.GetRef())) {
      context.End();
      t.Clear();
      return false;
    }
    ParamArchive& ar = file.Archive();
    TemplateArchiveContext load;
    load.quiet = quiet;
    load.noChecks = true;
    ar.SetParams(&load);
    const LSError result = ar.Serialize(section.CStr(), t, 1);
    if (result == kMissingAddonsError) {
      WarningMessage("%s", MissingAddonsText(t.missingAddons).CStr());
    } else if (result != LSOK) {
      WarningMessage("Cannot load mission");
    }
    if (ar.GetArVersion() < 7 && ar.Serialize("Intel", t.intel, 1) != LSOK) {
      WarningMessage("Cannot load intel (old mission format)");
    }
  }

  if (!parameters.IsEmpty() && LoadingEqualsNoCase(section.CStr(), "Mission")) {
    if (!PatchFromParameters(t, parameters, context.Variables())) {
      context.End();
      t.Clear();
      return false;
    }
  }
  context.End();

  if (!acceptEmpty && t.IsEmpty()) {
    t.Clear();
    return false;
  }
  if (!t.CheckPlayable(allowNoPlayer, true)) {
    t.Clear();
    return false;
  }
  if (const ArcadeUnitInfo* player = t.FindPlayer()) GMissionWorldFunctions().SetPlayerSide(player->side);
  return true;
}

bool LoadIntro(bool quiet) { return LoadMissionSection(RStringCT("Intro"), false, quiet, false); }

bool LoadMission(bool allowNoPlayer, bool quiet, bool acceptEmpty) {
  return LoadMissionSection(RStringCT("Mission"), allowNoPlayer, quiet, acceptEmpty);
}

bool LoadOutroSection(const char* section) {
  // The template still holds the mission that just ended: a file without this section must not
  // play that mission again as its outro.
  CurrentTemplate.Clear();
  LoadMissionSection(RStringCT(section), false, true, false);
  return !CurrentTemplate.IsEmpty();
}

namespace {
// The game flow's outro entry loads through this loader from start-up in every program that
// holds the loader (any program that loads missions).
const bool kOutroLoaderInstalled = (SetOutroSectionLoader(&LoadOutroSection), true);
}  // namespace
