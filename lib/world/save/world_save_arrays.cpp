// The object arrays of the saved world: a class named after the array with "items" and one
// "Item%d" per element. An empty array is not written; a missing class loads empty.

#include <cstdio>

#include "config/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "script/fsm/fsm.hpp"
#include "script/sequential/script.hpp"
#include "script/vm/script_vm.hpp"
#include "world/world.hpp"

namespace {

// Arrays longer than this are refused when loading: far more elements than a mission makes,
// and a bound on what a damaged count can make the loader create.
constexpr int kMaxSavedArrayItems = 100000;

void ItemName(char (&buffer)[32], int index) { std::snprintf(buffer, sizeof(buffer), "Item%d", index); }

// The saved count of the array class `child`: -1 (reported) when it is missing or out of range.
int LoadedCount(ParamArchive& child, const char* name) {
  const int pass = child.GetPass();
  child.SetPass(ParamArchive::PassFirst);
  int items = 0;
  const LSError result = child.Serialize("items", items, 0);
  child.SetPass(pass);
  if (result != LSOK) return -1;
  if (items < 0 || items > kMaxSavedArrayItems) {
    child.OnError(LSStructure, "items");
    LogMessage("%s: bad item count %d", name, items);
    return -1;
  }
  return items;
}

}  // namespace

LSError World::SerializeLocations(ParamArchive& ar) {
  constexpr int kVersion = 18;
  if (ar.GetArVersion() < kVersion) {
    if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) locations_.Clear();
    return LSOK;
  }
  const char* name = "Locations";
  if (ar.IsSaving()) {
    if (locations_.Size() == 0) return LSOK;
    ParamArchive child;
    if (!ar.OpenSubclass(name, child)) return ar.OnError(ParamArchive::NoEntryError(), name);
    int items = locations_.Size();
    LSError result = child.Serialize("items", items, 0);
    for (int i = 0; i < items && result == LSOK; i++) {
      char itemName[32];
      ItemName(itemName, i);
      ParamArchive sub;
      if (!child.OpenSubclass(itemName, sub)) {
        result = child.OnError(ParamArchive::NoEntryError(), itemName);
        break;
      }
      result = locations_[i]->Serialize(sub);
      child.CloseSubclass(sub);
    }
    ar.CloseSubclass(child);
    return result;
  }
  const bool firstPass = ar.GetPass() == ParamArchive::PassFirst;
  ParamArchive child;
  if (!ar.OpenSubclass(name, child)) {
    if (firstPass) locations_.Clear();
    return LSOK;
  }
  const int items = LoadedCount(child, name);
  LSError result = items < 0 ? LSStructure : LSOK;
  if (result == LSOK && firstPass) {
    locations_.Clear();
    for (int i = 0; i < items; i++) locations_.Add(new DynamicLocation(nullptr, Vector3(0.0f, 0.0f, 0.0f), 0.0f, 0.0f));
  }
  for (int i = 0; result == LSOK && i < items && i < locations_.Size(); i++) {
    char itemName[32];
    ItemName(itemName, i);
    ParamArchive sub;
    if (!child.OpenSubclass(itemName, sub)) {
      result = child.OnError(ParamArchive::NoEntryError(), itemName);
      break;
    }
    result = locations_[i]->Serialize(sub);
    child.CloseSubclass(sub);
  }
  ar.CloseSubclass(child);
  if (result != LSOK && firstPass) locations_.Clear();
  return result;
}

LSError World::SerializeSwitchableUnits(ParamArchive& ar) {
  const char* name = "SwitchableUnits";
  if (ar.IsSaving()) {
    AutoArray<int> ids;
    for (const SoftLink<Entity>& link : switchableUnits_) {
      if (Entity* unit = link.GetLink()) ids.Add(unit->GetObjectId().Value());
    }
    if (ids.Size() == 0) return LSOK;
    ParamArchive child;
    if (!ar.OpenSubclass(name, child)) return ar.OnError(ParamArchive::NoEntryError(), name);
    int items = ids.Size();
    LSError result = child.Serialize("items", items, 0);
    for (int i = 0; i < items && result == LSOK; i++) {
      char itemName[32];
      ItemName(itemName, i);
      ParamArchive sub;
      if (!child.OpenSubclass(itemName, sub)) {
        result = child.OnError(ParamArchive::NoEntryError(), itemName);
        break;
      }
      result = sub.Serialize("id", ids[i], 0);
      child.CloseSubclass(sub);
    }
    ar.CloseSubclass(child);
    return result;
  }
  // Links are resolved in pass 2, when every saved object exists.
  if (ar.GetPass() != ParamArchive::PassSecond) return LSOK;
  switchableUnits_.clear();
  ParamArchive child;
  if (!ar.OpenSubclass(name, child)) return LSOK;
  const int items = LoadedCount(child, name);
  LSError result = items < 0 ? LSStructure : LSOK;
  child.SetPass(ParamArchive::PassFirst);
  for (int i = 0; result == LSOK && i < items; i++) {
    char itemName[32];
    ItemName(itemName, i);
    ParamArchive sub;
    if (!child.OpenSubclass(itemName, sub)) {
      result = child.OnError(ParamArchive::NoEntryError(), itemName);
      break;
    }
    int id = 0;
    result = sub.Serialize("id", id, 0);
    child.CloseSubclass(sub);
    if (result == LSOK) AddSwitchableUnit(dynamic_cast<Entity*>(FindObjectLink(ObjectId(id)).GetLink()));
  }
  ar.CloseSubclass(child);
  return result;
}

namespace {

// The script arrays: each element {the class `itemClass` holding the object, float "age" (its
// waiting time, default 0)}. `make(sub)` makes an empty object to read into from the element's
// class (null refuses the element). Pass 2 lets every element read its class again.
template <class Vec, class Make>
LSError SerializeWaitingArray(ParamArchive& ar, const char* name, int minVersion, Vec& list, const char* itemClass,
                              Make make) {
  if (ar.GetArVersion() < minVersion) {
    if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) list.clear();
    return LSOK;
  }
  const bool firstPass = ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst;
  if (ar.IsSaving() && list.empty()) return LSOK;
  ParamArchive child;
  if (!ar.OpenSubclass(name, child)) {
    if (ar.IsSaving()) return ar.OnError(ParamArchive::NoEntryError(), name);
    if (firstPass) list.clear();
    return LSOK;
  }
  int items = static_cast<int>(list.size());
  LSError result = LSOK;
  if (ar.IsSaving()) {
    result = child.Serialize("items", items, 0);
  } else {
    items = LoadedCount(child, name);
    if (items < 0) result = LSStructure;
    if (firstPass) list.clear();
  }
  for (int i = 0; result == LSOK && i < items; i++) {
    char itemName[32];
    ItemName(itemName, i);
    ParamArchive sub;
    if (!child.OpenSubclass(itemName, sub)) {
      result = child.OnError(ParamArchive::NoEntryError(), itemName);
      break;
    }
    ParamArchive object;
    if (!sub.OpenSubclass(itemClass, object)) {
      result = sub.OnError(ParamArchive::NoEntryError(), itemClass);
    } else {
      if (firstPass) {
        typename Vec::value_type element{};
        element.item = make(object);
        if (!element.item) {
          result = object.OnError(LSStructure, "");
        } else {
          list.push_back(std::move(element));
        }
      }
      if (result == LSOK && static_cast<size_t>(i) < list.size()) result = list[i].item->Serialize(object);
      sub.CloseSubclass(object);
    }
    if (result == LSOK && static_cast<size_t>(i) < list.size()) {
      result = sub.SerializeFloatDef("age", list[i].waiting, 0, 0.0f);
    }
    child.CloseSubclass(sub);
  }
  ar.CloseSubclass(child);
  if (result != LSOK && firstPass) list.clear();
  return result;
}

}  // namespace

LSError World::SerializeScripts(ParamArchive& ar) {
  if (ar.IsSaving()) {
    // The step drops finished spawned scripts; empty entries are dropped here.
    for (size_t i = vms_.size(); i-- > 0;) {
      if (!vms_[i].item) vms_.erase(vms_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    for (size_t i = scripts_.size(); i-- > 0;) {
      if (!scripts_[i].item) scripts_.erase(scripts_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    for (size_t i = fsms_.size(); i-- > 0;) {
      if (!fsms_[i].item) fsms_.erase(fsms_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  GameDataNamespace* ns = missionNamespace_.GetRef();
  if (LSError e = SerializeWaitingArray(ar, "Scripts", 3, scripts_, "Script",
                                        [ns](ParamArchive&) { return Ref<Script>(new Script(ns)); })) {
    return e;
  }
  if (LSError e = SerializeWaitingArray(ar, "VMs", 16, vms_, "Script",
                                        [](ParamArchive&) { return Ref<ScriptVM>(new ScriptVM()); })) {
    return e;
  }
  return SerializeWaitingArray(ar, "FSMs", 22, fsms_, "FSM",
                               [](ParamArchive& object) { return std::unique_ptr<FSM>(CreateFSMFromArchive(object)); });
}
