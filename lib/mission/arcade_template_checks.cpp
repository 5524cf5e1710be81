// The checks and repairs that keep the template's cross-references sound: add-on lists,
// synchronisations, id compaction, static-object links and playability.

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "config/strings/localized_format.hpp"
#include "config/main/main_config.hpp"
#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"
#include "config/strings/stringtable.hpp"
#include "mission/arcade_template.hpp"
#include "mission/config_lookup.hpp"
#include "mission/mission_world_functions.hpp"

namespace {

// Add-on names and config class names are matched through this one comparison, so "Foo" and "foo"
// count as the same name throughout the add-on code.
bool EqualsNoCase(const char* a, const char* b) { return CompareNoCase(a, b) == 0; }

bool HoldsName(const AutoArray<RStringCT>& list, const char* name) {
  for (const RStringCT& held : list) {
    if (EqualsNoCase(held.CStr(), name)) return true;
  }
  return false;
}

// The spelling added first stays: adding "foo" to a list that holds "Foo" changes nothing.
void AddNameUnique(AutoArray<RStringCT>& list, const RStringCT& name) {
  if (!HoldsName(list, name.CStr())) list.Add(name);
}

// A null class gives the empty string, which callers test with IsEmpty before adding a name.
RStringCT OwnerName(const ParamEntryPtr& cls) { return cls.IsNull() ? RStringCT() : ConfigOwnerName(*cls); }

// Ids held by the template, in ascending order without repeats; an id's new number is its
// position. Ids come from files and servers and may be any 32-bit value, so nothing is sized by
// an id's value: the cost follows the number of references.
class IdSet {
public:
  // Only appends; the ids are neither sorted nor unique until Seal has run, so call Seal after the
  // last Add and before any look-up.
  void Add(int id) { ids_.push_back(id); }
  // The sort has to come first, because std::unique drops only neighbouring repeats. Ids 7, 3, 12,
  // 7 become 3, 7, 12.
  void Seal() {
    std::sort(ids_.begin(), ids_.end());
    ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
  }
  // The id's position, or -1 when it is not held.
  int IndexOf(int id) const {
    // The binary search relies on the sealed order and lands on the first id not below the wanted
    // one, so equality must still be tested. With 3, 7, 12 held, 7 gives 1, while 8 lands on 12
    // and gives -1.
    auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
    return it != ids_.end() && *it == id ? static_cast<int>(it - ids_.begin()) : -1;
  }
  bool Holds(int id) const { return IndexOf(id) >= 0; }
  int Size() const { return static_cast<int>(ids_.size()); }

private:
  std::vector<int> ids_;
};

// How many references hold each id.
class IdCounts {
public:
  // operator[] creates a missing entry with the value 0, so the first reference to an id counts as
  // 1.
  void Count(int id) { counts_[id]++; }
  // Looks up with find rather than operator[], so asking about an unknown id gives 0 without
  // adding an entry.
  int Of(int id) const {
    auto it = counts_.find(id);
    return it == counts_.end() ? 0 : it->second;
  }

private:
  std::unordered_map<int, int> counts_;
};

// The callback gets a reference and may edit the item in place, but it must not add or remove
// items in the lists being walked, since that would upset the running loops.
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
  // The caller's list may already hold names. Remembering its size lets the early return and the
  // report below consider just the names this call appends.
  const int before = missing.Size();
  if (patches.NotNull() && patches->IsClass()) {
    // Runs before the look-up loop, so the names are compared with the CfgPatches entries as they
    // stand after activation.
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
    // Without a CfgPatches class no add-on can be confirmed, so the whole list counts as missing.
    for (const RStringCT& name : addOns) missing.Add(name);
  }
  ReportMessage("Missing addons detected:");
  for (int i = before; i < missing.Size(); i++) ReportMessage("  %s", missing[i].CStr());
}

RStringCT MissingAddonsText(const AutoArray<RStringCT>& missing) {
  std::string text = LocalizeString("STR_MSG_ADDON_MISSING").CStr();
  for (int i = 0; i < missing.Size(); i++) {
    // The separator goes before each name but the first, so names A and B end the text as "A, B".
    if (i > 0) text += ", ";
    text += missing[i].CStr();
  }
  return RStringCT(text.c_str());
}

bool CheckMissingAddons(const AutoArray<RStringCT>& addOns) {
  AutoArray<RStringCT> missing;
  FindMissingAddons(addOns, missing);
  if (missing.Size() == 0) return true;
  // The text goes in as an argument, not as the format, so a percent sign in an add-on name is not
  // read as a format specifier.
  WarningMessage("%s", MissingAddonsText(missing).CStr());
  return false;
}

// Up to two names are added per unit: the first CfgPatches class whose "units" array lists the
// vehicle, and the owner of the vehicle's CfgVehicles class. If both are the same add-on, the
// unique add keeps one.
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
          // Leaves just the inner loop; the matched flag then ends the outer one, so later patches
          // listing the same vehicle are not considered.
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

// Adds to what the list already holds and does not clear it; a caller wanting a fresh result
// clears it first, as UpdateAddons does.
void ArcadeTemplate::CollectAddons(AutoArray<RStringCT>& list, const char* worldName) const {
  for (const ArcadeGroupInfo& group : groups) group.CollectAddons(list);
  for (const ArcadeUnitInfo& unit : emptyVehicles) unit.CollectAddons(list);
  const RStringCT owner = OwnerName(FindConfigClass("CfgWorlds", worldName));
  if (!owner.IsEmpty()) AddNameUnique(list, owner);
}

// Replaces the automatically found part of addOns and keeps the rest. With addOnsAuto {A, B},
// addOns {A, B, X} and a template that now needs B and C, A is removed, X stays and C is appended:
// {B, X, C}.
void ArcadeTemplate::UpdateAddons(const char* worldName) {
  // The copy must be taken before the Clear below, as it is the record of which names in addOns
  // came from the previous collection.
  const AutoArray<RStringCT> previous = addOnsAuto;
  addOnsAuto.Clear();
  CollectAddons(addOnsAuto, worldName);
  for (const RStringCT& name : previous) {
    if (HoldsName(addOnsAuto, name.CStr())) continue;
    for (int i = 0; i < addOns.Size(); i++) {
      if (EqualsNoCase(addOns[i].CStr(), name.CStr())) {
        addOns.Delete(i);
        // Stopping right after the deletion avoids going on with an index that the removal has
        // shifted.
        break;
      }
    }
  }
  for (const RStringCT& name : addOnsAuto) AddNameUnique(addOns, name);
}

// ---- synchronisations ----

void ArcadeTemplate::CheckSynchronizations() {
  // Starting at -1 makes the counter 0 when no synchronisation exists.
  int highest = -1;
  ForEachWaypoint(*this, [&](ArcadeWaypointInfo& w) {
    for (int id : w.synchronizations) highest = std::max(highest, id);
  });
  ForEachTrigger(*this, [&](ArcadeSensorInfo& s) {
    for (int id : s.synchronizations) highest = std::max(highest, id);
  });
  // Ids come from files: the largest value has no successor, and keeps its own.
  nextSyncId = highest < INT32_MAX ? highest + 1 : INT32_MAX;
  // Only ids 0 .. nextSyncId - 1 are counted: a negative id links nothing.
  IdCounts waypointCount, triggerCount;
  ForEachWaypoint(*this, [&](ArcadeWaypointInfo& w) {
    for (int id : w.synchronizations) {
      if (id >= 0) waypointCount.Count(id);
    }
  });
  ForEachTrigger(*this, [&](ArcadeSensorInfo& s) {
    for (int id : s.synchronizations) {
      if (id >= 0) triggerCount.Count(id);
    }
  });
  // The ids are removed on the counts taken beforehand, and the counts are not lowered. That holds
  // up: a waypoint loses an id when it is the sole reference, so no trigger can be relying on it.
  // Negative ids were not counted, give 0 and go as well.
  ForEachWaypoint(*this, [&](ArcadeWaypointInfo& w) {
    for (int i = w.synchronizations.Size() - 1; i >= 0; i--) {
      const int id = w.synchronizations[i];
      if (waypointCount.Of(id) + triggerCount.Of(id) <= 1) w.synchronizations.Delete(i);
    }
  });
  // A trigger's id needs a waypoint at the other end. An id held by two triggers and no waypoint
  // is dropped from both, whereas one held by a waypoint and a trigger totals 2 and stays in both.
  ForEachTrigger(*this, [&](ArcadeSensorInfo& s) {
    for (int i = s.synchronizations.Size() - 1; i >= 0; i--) {
      if (waypointCount.Of(s.synchronizations[i]) == 0) s.synchronizations.Delete(i);
    }
  });

  int highestUnit = -1;
  ForEachUnit(*this, [&](ArcadeUnitInfo& u) { highestUnit = std::max(highestUnit, u.id); });
  nextVehicleId = highestUnit < INT32_MAX ? highestUnit + 1 : INT32_MAX;
  IdSet used;
  // Negative ids stay out of the set, so a link or trigger binding with a negative id fails the
  // Holds tests below and is cleared.
  ForEachUnit(*this, [&](ArcadeUnitInfo& u) {
    if (u.id >= 0) used.Add(u.id);
  });
  used.Seal();
  ForEachUnit(*this, [&](ArcadeUnitInfo& u) {
    // Walking backwards keeps the indices still to be visited valid when an entry is deleted.
    for (int i = u.synchronizations.Size() - 1; i >= 0; i--) {
      if (!used.Holds(u.synchronizations[i])) u.synchronizations.Delete(i);
    }
  });
  ForEachTrigger(*this, [&](ArcadeSensorInfo& s) {
    // The activation is reset together with the id, so no trigger is left in vehicle mode without
    // a vehicle.
    if (s.activationBy == ASAVehicle && !used.Holds(s.idVehicle)) {
      s.activationBy = ASANone;
      s.idVehicle = -1;
    }
  });
}

// The ids a counter stands past: 0 .. bound - 1. A counter stopped at the largest value stands
// past every id, the largest included.
static int64_t IdBound(int32_t counter) { return counter == INT32_MAX ? int64_t{INT32_MAX} + 1 : counter; }

// Closes the gaps in unit and synchronisation ids while keeping their relative order: unit ids 2,
// 5, 9 become 0, 1, 2 and nextVehicleId becomes 3. Both counters must already stand past the ids
// in use, as CheckSynchronizations leaves them, because ids at or above a counter are treated as
// invalid.
void ArcadeTemplate::Compact() {
  // Both bounds are saved in advance because the counters are overwritten below while the lambdas
  // still need the old limits. They are 64-bit so that the bound can exceed the largest id.
  const int64_t n = IdBound(nextVehicleId);
  const int64_t m = IdBound(nextSyncId);
  IdSet unitIds;
  ForEachUnit(*this, [&](ArcadeUnitInfo& u) {
    if (u.id >= 0 && u.id < n) unitIds.Add(u.id);
  });
  unitIds.Seal();
  nextVehicleId = unitIds.Size();
  const char* mission = intel.briefingName.CStr();
  auto renumberUnit = [&](ArcadeUnitInfo& u) {
    // An id outside the old range is not in the set and becomes -1.
    u.id = unitIds.IndexOf(u.id);
    for (int i = u.synchronizations.Size() - 1; i >= 0; i--) {
      const int id = u.synchronizations[i];
      if (id < 0 || id >= n) {
        u.synchronizations.Delete(i);
        ReportMessage("Wrong unit synchronization fixed in mission %s", mission);
      } else {
        // An id in range that no unit holds would turn into -1 here instead of being deleted;
        // CheckSynchronizations removes such links when it runs first.
        u.synchronizations[i] = unitIds.IndexOf(id);
      }
    }
  };
  // A unit reference past the old counter names no unit: reported and cleared, as the top-level
  // triggers' bindings are.
  auto renumberReference = [&](int& id) {
    if (id < 0) return;
    if (id >= n) {
      ReportMessage("Wrong vehicle synchronization fixed in mission %s", mission);
      id = -1;
      return;
    }
    id = unitIds.IndexOf(id);
  };
  for (ArcadeUnitInfo& unit : emptyVehicles) renumberUnit(unit);
  for (ArcadeSensorInfo& trigger : triggers) renumberReference(trigger.idVehicle);
  for (ArcadeGroupInfo& group : groups) {
    for (ArcadeUnitInfo& unit : group.units) renumberUnit(unit);
    for (ArcadeSensorInfo& trigger : group.triggers) renumberReference(trigger.idVehicle);
    // A waypoint's id is a unit reference like a trigger's idVehicle, so it has to follow the
    // renumbering or it would point at a different unit.
    for (ArcadeWaypointInfo& waypoint : group.waypoints) renumberReference(waypoint.id);
  }

  IdSet syncIds;
  auto markSync = [&](const AutoArray<int>& ids) {
    for (int id : ids) {
      if (id >= 0 && id < m) syncIds.Add(id);
    }
  };
  // Triggers and waypoints feed one set, and both lists are marked before either is renumbered, so
  // the two ends of a link receive the same new number.
  ForEachTrigger(*this, [&](ArcadeSensorInfo& s) { markSync(s.synchronizations); });
  ForEachWaypoint(*this, [&](ArcadeWaypointInfo& w) { markSync(w.synchronizations); });
  syncIds.Seal();
  nextSyncId = syncIds.Size();
  auto renumberSync = [&](AutoArray<int>& ids) {
    for (int i = ids.Size() - 1; i >= 0; i--) {
      // markSync used the same range test on the same lists, so an id in range is found here;
      // those outside it give -1 and are deleted without a report.
      const int index = ids[i] >= 0 && ids[i] < m ? syncIds.IndexOf(ids[i]) : -1;
      if (index >= 0) ids[i] = index;
      else ids.Delete(i);
    }
  };
  ForEachTrigger(*this, [&](ArcadeSensorInfo& s) { renumberSync(s.synchronizations); });
  ForEachWaypoint(*this, [&](ArcadeWaypointInfo& w) { renumberSync(w.synchronizations); });
}

// ---- static-object links ----

namespace {
// The link holds when the world maps the stored idObject back to the same idStatic.
bool StaticLinkValid(int idStatic, int idObject) {
  return GMissionWorldFunctions().StaticObjectIdOf(idObject) == idStatic;
}
}  // namespace

// idStatic and the position are the inputs and idObject is the value recomputed from them. An
// idStatic of -1 means no link, and a link that still matches is left alone.
void ArcadeWaypointInfo::RepairStaticLink() {
  if (idStatic == -1 || StaticLinkValid(idStatic, idObject)) return;
  idObject = GMissionWorldFunctions().FindStaticObjectId(idStatic, position);
}

bool ArcadeWaypointInfo::CheckStaticLink() {
  if (idStatic == -1 || StaticLinkValid(idStatic, idObject)) return true;
  RepairStaticLink();
  // Reports the state found on entry, so the result is false even when the repair above has just
  // restored the link.
  return false;
}

void ArcadeSensorInfo::RepairStaticLink() {
  if (idStatic == -1 || StaticLinkValid(idStatic, idObject)) return;
  idObject = GMissionWorldFunctions().FindStaticObjectId(idStatic, position);
}

// Unlike the waypoint version, this one changes nothing; a broken trigger link stays until
// RepairStaticLink is called.
bool ArcadeSensorInfo::CheckStaticLink() const { return idStatic == -1 || StaticLinkValid(idStatic, idObject); }

bool ArcadeGroupInfo::CheckStaticLinks() {
  bool ok = true;
  // The call stands left of && so that it runs even after an earlier failure; the other way round,
  // the first broken link would stop later waypoints from being checked and repaired.
  for (ArcadeWaypointInfo& waypoint : waypoints) ok = waypoint.CheckStaticLink() && ok;
  for (const ArcadeSensorInfo& trigger : triggers) ok = trigger.CheckStaticLink() && ok;
  return ok;
}

void ArcadeGroupInfo::RepairStaticLinks() {
  for (ArcadeWaypointInfo& waypoint : waypoints) waypoint.RepairStaticLink();
  for (ArcadeSensorInfo& trigger : triggers) trigger.RepairStaticLink();
}

// Has a side effect: broken waypoint links are repaired during the check, while trigger links are
// just tested. RepairStaticLinks is what covers the triggers.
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
  // Indexed by side value, with ASideLogic (7) as the last slot. The switch below lets through
  // just the listed sides, so an unexpected value from a file cannot index past the array.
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
      // An unsuitable vehicle type is reported but does not affect the result.
      if (!GMissionWorldFunctions().IsAIVehicleType(unit.vehicle.CStr())) {
        ReportMessage("Type %s is not VehicleType", unit.vehicle.CStr());
      }
    }
  }
  for (const ArcadeUnitInfo& unit : emptyVehicles) {
    // A player placed in an empty vehicle counts too, so a template without a player in its groups
    // can still pass.
    if (unit.player >= 1 && unit.player <= 3) players++;
  }
  // Tested before the group limit, so at most one warning is shown per call.
  if (!allowNoPlayer && players == 0) {
    if (showWarnings) WarningMessage("%s", LocalizeString("STR_MSG_NO_PLAYER").CStr());
    return false;
  }
  const int maxGroups = GMissionWorldFunctions().MaxGroupsPerSide();
  bool fits = true;
  // The limit applies to each side separately: with a limit of 10, ten groups on two sides fit,
  // but eleven on one side do not.
  for (int count : perSide) fits = fits && count <= maxGroups;
  if (fits) return true;
  if (showWarnings) {
    // The text's number is given as text through the counted formatter ("%d" read as "%s").
    std::string format = LocalizeString("STR_MSG_LOT_GROUPS").CStr();
    // Swapping the letter keeps the string's length, so the search can resume two characters on,
    // just past the specifier it has changed.
    for (size_t at = format.find("%d"); at != std::string::npos; at = format.find("%d", at + 2)) format[at + 1] = 's';
    const RStringCT number = RStringFromInt(maxGroups);
    WarningMessage("%s", FormatLocalizedText(format.c_str(), &number, 1).CStr());
  }
  return false;
}
