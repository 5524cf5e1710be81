// The checks and repairs that keep the template's cross-references sound: add-on lists,
// synchronisations, id compaction, static-object links and playability.

#include <vector>

#include "config/localized_format.hpp"
#include "config/main_config.hpp"
#include "config/param_file.hpp"
#include "config/param_value.hpp"
#include "config/stringtable.hpp"
#include "mission/arcade_template.hpp"
#include "mission/config_lookup.hpp"
#include "mission/mission_world_functions.hpp"

namespace {

bool EqualsNoCase(const char* a, const char* b) { return CompareNoCase(a, b) == 0; }

bool HoldsName(const AutoArray<RStringCT>& list, const char* name) {
  for (const RStringCT& held : list) {
    if (EqualsNoCase(held.CStr(), name)) return true;
  }
  return false;
}

void AddNameUnique(AutoArray<RStringCT>& list, const RStringCT& name) {
  if (!HoldsName(list, name.CStr())) list.Add(name);
}

// The add-on that defined a configuration class: the owner its source names; empty when none.
RStringCT OwnerName(const ParamEntryPtr& cls) {
  if (cls.IsNull()) return RStringCT();
  return cls->GetSourceName();
}

// A table indexed by id; ids outside [0, size) are not in it. The ids come from the template
// (files can hold any number), so the table grows only up to the template's own counters.
struct IdTable {
  std::vector<int> values;
  explicit IdTable(int size, int fill) : values(size > 0 ? static_cast<size_t>(size) : 0, fill) {}
  bool Holds(int id) const { return id >= 0 && id < static_cast<int>(values.size()); }
  int& operator[](int id) { return values[static_cast<size_t>(id)]; }
};

template <class F>
void ForEachWaypoint(ArcadeTemplate& t, F f) {
  for (ArcadeGroupInfo& group : t.groups) {
    for (ArcadeWaypointInfo& waypoint : group.waypoints) f(waypoint);
  }
}
// Group triggers first, then the top-level ones.
template <class F>
void ForEachTrigger(ArcadeTemplate& t, F f) {
  for (ArcadeGroupInfo& group : t.groups) {
    for (ArcadeSensorInfo& trigger : group.triggers) f(trigger);
  }
  for (ArcadeSensorInfo& trigger : t.triggers) f(trigger);
}
// Group units first, then the empty vehicles.
template <class F>
void ForEachUnit(ArcadeTemplate& t, F f) {
  for (ArcadeGroupInfo& group : t.groups) {
    for (ArcadeUnitInfo& unit : group.units) f(unit);
  }
  for (ArcadeUnitInfo& unit : t.emptyVehicles) f(unit);
}

}  // namespace

// ---- add-ons ----

void FindMissingAddons(const AutoArray<RStringCT>& addOns, AutoArray<RStringCT>& missing) {
  ParamEntryPtr patches = MainConfig().FindEntry("CfgPatches");
  const int before = missing.Size();
  if (patches.NotNull() && patches->IsClass()) {
    GMissionWorldFunctions().ActivateAddons(addOns, GMissionWorldFunctions().GetWorldName());
    for (const RStringCT& name : addOns) {
      bool found = false;
      for (int i = 0; !found && i < patches->GetEntryCount(); i++) {
        ParamEntryPtr patch = patches->GetEntry(i);
        found = patch.NotNull() && EqualsNoCase(patch->GetName().CStr(), name.CStr());
      }
      if (!found) missing.Add(name);
    }
    if (missing.Size() == before) return;
  } else {
    for (const RStringCT& name : addOns) missing.Add(name);
  }
  ReportMessage("Missing addons detected:");
  for (int i = before; i < missing.Size(); i++) ReportMessage("  %s", missing[i].CStr());
}

RStringCT MissingAddonsText(const AutoArray<RStringCT>& missing) {
  std::string text = LocalizeString("STR_MSG_ADDON_MISSING").CStr();
  for (int i = 0; i < missing.Size(); i++) {
    if (i > 0) text += ", ";
    text += missing[i].CStr();
  }
  return RStringCT(text.c_str());
}

bool CheckMissingAddons(const AutoArray<RStringCT>& addOns) {
  AutoArray<RStringCT> missing;
  FindMissingAddons(addOns, missing);
  if (missing.Size() == 0) return true;
  WarningMessage("%s", MissingAddonsText(missing).CStr());
  return false;
}

void ArcadeUnitInfo::CollectAddons(AutoArray<RStringCT>& list) const {
  ParamEntryPtr patches = MainConfig().FindEntry("CfgPatches");
  if (patches.NotNull() && patches->IsClass()) {
    bool matched = false;
    for (int i = 0; !matched && i < patches->GetEntryCount(); i++) {
      ParamEntryPtr patch = patches->GetEntry(i);
      if (patch.IsNull() || !patch->IsClass()) continue;
      ParamEntryPtr units = patch->FindEntry("units");
      if (units.IsNull() || !units->IsArray()) continue;
      for (int j = 0; j < units->GetSize(); j++) {
        if (EqualsNoCase((*units)[j].GetValue().CStr(), vehicle.CStr())) {
          AddNameUnique(list, RStringCT(patch->GetName().CStr()));
          matched = true;
          break;
        }
      }
    }
  }
  const RStringCT owner = OwnerName(FindConfigClass("CfgVehicles", vehicle.CStr()));
  if (!owner.IsEmpty()) AddNameUnique(list, owner);
}

void ArcadeGroupInfo::CollectAddons(AutoArray<RStringCT>& list) const {
  for (const ArcadeUnitInfo& unit : units) unit.CollectAddons(list);
}

void ArcadeTemplate::CollectAddons(AutoArray<RStringCT>& list, const char* worldName) const {
  for (const ArcadeGroupInfo& group : groups) group.CollectAddons(list);
  for (const ArcadeUnitInfo& unit : emptyVehicles) unit.CollectAddons(list);
  const RStringCT owner = OwnerName(FindConfigClass("CfgWorlds", worldName));
  if (!owner.IsEmpty()) AddNameUnique(list, owner);
}

void ArcadeTemplate::UpdateAddons(const char* worldName) {
  const AutoArray<RStringCT> previous = addOnsAuto;
  addOnsAuto.Clear();
  CollectAddons(addOnsAuto, worldName);
  for (const RStringCT& name : previous) {
    if (HoldsName(addOnsAuto, name.CStr())) continue;
    for (int i = 0; i < addOns.Size(); i++) {
      if (EqualsNoCase(addOns[i].CStr(), name.CStr())) {
        addOns.Delete(i);
        break;
      }
    }
  }
  for (const RStringCT& name : addOnsAuto) AddNameUnique(addOns, name);
}

// ---- synchronisations ----

void ArcadeTemplate::CheckSynchronizations() {
  int highest = -1;
  ForEachWaypoint(*this, [&](ArcadeWaypointInfo& w) {
    for (int id : w.synchronizations) highest = std::max(highest, id);
  });
  ForEachTrigger(*this, [&](ArcadeSensorInfo& s) {
    for (int id : s.synchronizations) highest = std::max(highest, id);
  });
  nextSyncId = highest + 1;
  IdTable waypointCount(nextSyncId, 0), triggerCount(nextSyncId, 0);
  ForEachWaypoint(*this, [&](ArcadeWaypointInfo& w) {
    for (int id : w.synchronizations) {
      if (waypointCount.Holds(id)) waypointCount[id]++;
    }
  });
  ForEachTrigger(*this, [&](ArcadeSensorInfo& s) {
    for (int id : s.synchronizations) {
      if (triggerCount.Holds(id)) triggerCount[id]++;
    }
  });
  ForEachWaypoint(*this, [&](ArcadeWaypointInfo& w) {
    for (int i = w.synchronizations.Size() - 1; i >= 0; i--) {
      const int id = w.synchronizations[i];
      if (!waypointCount.Holds(id) || waypointCount[id] + triggerCount[id] <= 1) w.synchronizations.Delete(i);
    }
  });
  ForEachTrigger(*this, [&](ArcadeSensorInfo& s) {
    for (int i = s.synchronizations.Size() - 1; i >= 0; i--) {
      const int id = s.synchronizations[i];
      if (!waypointCount.Holds(id) || waypointCount[id] == 0) s.synchronizations.Delete(i);
    }
  });

  int highestUnit = -1;
  ForEachUnit(*this, [&](ArcadeUnitInfo& u) { highestUnit = std::max(highestUnit, u.id); });
  nextVehicleId = highestUnit + 1;
  IdTable used(nextVehicleId, 0);
  ForEachUnit(*this, [&](ArcadeUnitInfo& u) {
    if (used.Holds(u.id)) used[u.id] = 1;
  });
  ForEachUnit(*this, [&](ArcadeUnitInfo& u) {
    for (int i = u.synchronizations.Size() - 1; i >= 0; i--) {
      const int id = u.synchronizations[i];
      if (!used.Holds(id) || !used[id]) u.synchronizations.Delete(i);
    }
  });
  ForEachTrigger(*this, [&](ArcadeSensorInfo& s) {
    if (s.activationBy == ASAVehicle && (!used.Holds(s.idVehicle) || !used[s.idVehicle])) {
      s.activationBy = ASANone;
      s.idVehicle = -1;
    }
  });
}

void ArcadeTemplate::Compact() {
  const int n = nextVehicleId;
  const int m = nextSyncId;
  IdTable unitIds(n, -1);
  ForEachUnit(*this, [&](ArcadeUnitInfo& u) {
    if (unitIds.Holds(u.id)) unitIds[u.id] = 0;
  });
  int count = 0;
  for (int id = 0; id < n; id++) {
    if (unitIds[id] == 0) unitIds[id] = count++;
  }
  nextVehicleId = count;
  const char* mission = intel.briefingName.CStr();
  auto renumberUnit = [&](ArcadeUnitInfo& u) {
    u.id = unitIds.Holds(u.id) ? unitIds[u.id] : -1;
    for (int i = u.synchronizations.Size() - 1; i >= 0; i--) {
      const int id = u.synchronizations[i];
      if (id < 0 || id >= n) {
        u.synchronizations.Delete(i);
        ReportMessage("Wrong unit synchronization fixed in mission %s", mission);
      } else {
        u.synchronizations[i] = unitIds[id];
      }
    }
  };
  // A unit reference past the old counter names no unit: reported and cleared, as the top-level
  // triggers' bindings are.
  auto renumberReference = [&](int& id, const char* message) {
    if (id < 0) return;
    if (id >= n) {
      ReportMessage(message, mission);
      id = -1;
      return;
    }
    id = unitIds[id];
  };
  for (ArcadeUnitInfo& unit : emptyVehicles) renumberUnit(unit);
  for (ArcadeSensorInfo& trigger : triggers) {
    renumberReference(trigger.idVehicle, "Wrong vehicle synchronization fixed in mission %s");
  }
  for (ArcadeGroupInfo& group : groups) {
    for (ArcadeUnitInfo& unit : group.units) renumberUnit(unit);
    for (ArcadeSensorInfo& trigger : group.triggers) {
      renumberReference(trigger.idVehicle, "Wrong vehicle synchronization fixed in mission %s");
    }
    for (ArcadeWaypointInfo& waypoint : group.waypoints) {
      renumberReference(waypoint.id, "Wrong vehicle synchronization fixed in mission %s");
    }
  }

  IdTable syncIds(m, -1);
  auto markSync = [&](const AutoArray<int>& ids) {
    for (int id : ids) {
      if (syncIds.Holds(id)) syncIds[id] = 0;
    }
  };
  ForEachTrigger(*this, [&](ArcadeSensorInfo& s) { markSync(s.synchronizations); });
  ForEachWaypoint(*this, [&](ArcadeWaypointInfo& w) { markSync(w.synchronizations); });
  int syncCount = 0;
  for (int id = 0; id < m; id++) {
    if (syncIds[id] == 0) syncIds[id] = syncCount++;
  }
  nextSyncId = syncCount;
  auto renumberSync = [&](AutoArray<int>& ids) {
    for (int i = ids.Size() - 1; i >= 0; i--) {
      if (syncIds.Holds(ids[i])) ids[i] = syncIds[ids[i]];
      else ids.Delete(i);
    }
  };
  ForEachTrigger(*this, [&](ArcadeSensorInfo& s) { renumberSync(s.synchronizations); });
  ForEachWaypoint(*this, [&](ArcadeWaypointInfo& w) { renumberSync(w.synchronizations); });
}

// ---- static-object links ----

namespace {
bool StaticLinkValid(int idStatic, int idObject) {
  return GMissionWorldFunctions().StaticObjectIdOf(idObject) == idStatic;
}
}  // namespace

void ArcadeWaypointInfo::RepairStaticLink() {
  if (idStatic == -1 || StaticLinkValid(idStatic, idObject)) return;
  idObject = GMissionWorldFunctions().FindStaticObjectId(idStatic, position);
}

bool ArcadeWaypointInfo::CheckStaticLink() {
  if (idStatic == -1 || StaticLinkValid(idStatic, idObject)) return true;
  RepairStaticLink();
  return false;
}

void ArcadeSensorInfo::RepairStaticLink() {
  if (idStatic == -1 || StaticLinkValid(idStatic, idObject)) return;
  idObject = GMissionWorldFunctions().FindStaticObjectId(idStatic, position);
}

bool ArcadeSensorInfo::CheckStaticLink() const { return idStatic == -1 || StaticLinkValid(idStatic, idObject); }

bool ArcadeGroupInfo::CheckStaticLinks() {
  bool ok = true;
  for (ArcadeWaypointInfo& waypoint : waypoints) ok = waypoint.CheckStaticLink() && ok;
  for (const ArcadeSensorInfo& trigger : triggers) ok = trigger.CheckStaticLink() && ok;
  return ok;
}

void ArcadeGroupInfo::RepairStaticLinks() {
  for (ArcadeWaypointInfo& waypoint : waypoints) waypoint.RepairStaticLink();
  for (ArcadeSensorInfo& trigger : triggers) trigger.RepairStaticLink();
}

bool ArcadeTemplate::CheckStaticLinks() {
  bool ok = true;
  for (ArcadeGroupInfo& group : groups) ok = group.CheckStaticLinks() && ok;
  for (const ArcadeSensorInfo& trigger : triggers) ok = trigger.CheckStaticLink() && ok;
  return ok;
}

void ArcadeTemplate::RepairStaticLinks() {
  for (ArcadeGroupInfo& group : groups) group.RepairStaticLinks();
  for (ArcadeSensorInfo& trigger : triggers) trigger.RepairStaticLink();
}

// ---- playability ----

bool ArcadeTemplate::CheckPlayable(bool allowNoPlayer, bool showWarnings) const {
  int perSide[8] = {};
  int players = 0;
  for (const ArcadeGroupInfo& group : groups) {
    switch (group.side) {
      case ASideEast:
      case ASideWest:
      case ASideGuerrila:
      case ASideCivilian:
      case ASideLogic:
        perSide[group.side]++;
        break;
      default:
        ReportMessage("Side !!!");
        ReportMessage("Side %d", group.side);
        break;
    }
    for (const ArcadeUnitInfo& unit : group.units) {
      if (unit.player >= 1 && unit.player <= 3) players++;
      if (!GMissionWorldFunctions().IsAIVehicleType(unit.vehicle.CStr())) {
        ReportMessage("Type %s is not VehicleType", unit.vehicle.CStr());
      }
    }
  }
  for (const ArcadeUnitInfo& unit : emptyVehicles) {
    if (unit.player >= 1 && unit.player <= 3) players++;
  }
  if (!allowNoPlayer && players == 0) {
    if (showWarnings) WarningMessage("%s", LocalizeString("STR_MSG_NO_PLAYER").CStr());
    return false;
  }
  const int maxGroups = GMissionWorldFunctions().MaxGroupsPerSide();
  bool fits = true;
  for (int count : perSide) fits = fits && count <= maxGroups;
  if (fits) return true;
  if (showWarnings) {
    // The text's number is given as text through the counted formatter ("%d" read as "%s").
    std::string format = LocalizeString("STR_MSG_LOT_GROUPS").CStr();
    for (size_t at = format.find("%d"); at != std::string::npos; at = format.find("%d", at + 2)) format[at + 1] = 's';
    const RStringCT number = RStringFromInt(maxGroups);
    WarningMessage("%s", FormatLocalizedText(format.c_str(), &number, 1).CStr());
  }
  return false;
}
