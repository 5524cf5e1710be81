// The object arrays of the saved world: a class named after the array with "items" and one
// "Item%d" per element. An empty array is not written; a missing class loads empty.

#include <algorithm>
#include <cstdio>

#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "script/fsm/fsm.hpp"
#include "script/sequential/script.hpp"
#include "script/vm/script_vm.hpp"
#include "world/save/saved_object_count.hpp"
#include "world/world.hpp"

namespace {

// Taking the array by reference keeps sizeof at 32; a pointer parameter would give the size of the
// pointer.
void ArrayItemName(char (&buffer)[32], int index) { std::snprintf(buffer, sizeof(buffer), "Item%d", index); }

// Walks the elements "Item0" .. "Item<count - 1>" of the array class `child`, handing each
// element's class to `element(sub, index)`; stops at the first error.
template <class Element>
LSError SerializeItems(ParamArchive& child, int count, Element element) {
  for (int i = 0; i < count; i++) {
    char itemName[32];
    ArrayItemName(itemName, i);
    ParamArchive sub;
    // The count is binding: a gap in the numbering is an error, not an element to skip.
    if (!child.OpenSubclass(itemName, sub)) return child.OnError(ParamArchive::NoEntryError(), itemName);
    const LSError result = element(sub, i);
    // Closed before the result is examined, so a failed element does not leave its class open.
    child.CloseSubclass(sub);
    if (result != LSOK) return result;
  }
  return LSOK;
}

}  // namespace

// Loading runs in two passes over the same objects: the first creates them, and both let each one
// read its own class. The list must therefore keep its order and length between the passes.
LSError World::SerializeLocations(ParamArchive& ar) {
  constexpr int kVersion = 18;
  if (ar.GetArVersion() < kVersion) {
    if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) locations_.Clear();
    return LSOK;
  }
  const char* name = "Locations";
  if (ar.IsSaving()) {
    // Writing nothing is enough, because the load takes a missing class as an empty list.
    if (locations_.Size() == 0) return LSOK;
    ParamArchive child;
    if (!ar.OpenSubclass(name, child)) return ar.OnError(ParamArchive::NoEntryError(), name);
    int items = locations_.Size();
    LSError result = child.Serialize("items", items, 0);
    if (result == LSOK) {
      result = SerializeItems(child, items, [&](ParamArchive& sub, int i) { return locations_[i]->Serialize(sub); });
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
  const int items = saved_world::LoadedArrayCount(child, name);
  LSError result = items < 0 ? LSStructure : LSOK;
  if (result == LSOK && firstPass) {
    locations_.Clear();
    // These are placeholders with no type and zero sizes, to be filled by Serialize below. They
    // are created only after LoadedArrayCount has bounded the count.
    for (int i = 0; i < items; i++) locations_.Add(new DynamicLocation(nullptr, Vector3(0.0f, 0.0f, 0.0f), 0.0f, 0.0f));
  }
  if (result == LSOK) {
    // The second pass creates nothing, so the smaller of the two numbers keeps the index inside
    // the list if it is shorter than the saved count.
    result = SerializeItems(child, std::min(items, locations_.Size()),
                            [&](ParamArchive& sub, int i) { return locations_[i]->Serialize(sub); });
  }
  ar.CloseSubclass(child);
  // A failed first pass leaves no half-read locations behind; a failure in the second pass keeps
  // the list.
  if (result != LSOK && firstPass) locations_.Clear();
  return result;
}

LSError World::SerializeSwitchableUnits(ParamArchive& ar) {
  const char* name = "SwitchableUnits";
  if (ar.IsSaving()) {
    // The live units are gathered first so that the count and the item numbers leave out dead
    // links: of three links with the middle one dead, "items" is 2 and the elements are Item0 and
    // Item1.
    AutoArray<int> ids;
    for (const SoftLink<Entity>& link : switchableUnits_) {
      if (Entity* unit = link.GetLink()) ids.Add(unit->GetObjectId().Value());
    }
    if (ids.Size() == 0) return LSOK;
    ParamArchive child;
    if (!ar.OpenSubclass(name, child)) return ar.OnError(ParamArchive::NoEntryError(), name);
    int items = ids.Size();
    LSError result = child.Serialize("items", items, 0);
    if (result == LSOK) {
      result = SerializeItems(child, items, [&](ParamArchive& sub, int i) { return sub.Serialize("id", ids[i], 0); });
    }
    ar.CloseSubclass(child);
    return result;
  }
  // Links are resolved in pass 2, when every saved object exists.
  if (ar.GetPass() != ParamArchive::PassSecond) return LSOK;
  // Cleared before the class is opened, so a save without the class ends with an empty list.
  switchableUnits_.clear();
  ParamArchive child;
  if (!ar.OpenSubclass(name, child)) return LSOK;
  const int items = saved_world::LoadedArrayCount(child, name);
  LSError result = items < 0 ? LSStructure : LSOK;
  // Plain values load only in the first pass, and LoadedArrayCount has just restored the second,
  // so the pass is switched again before the ids are read.
  child.SetPass(ParamArchive::PassFirst);
  if (result == LSOK) {
    result = SerializeItems(child, items, [&](ParamArchive& sub, int) {
      int id = 0;
      const LSError read = sub.Serialize("id", id, 0);
      // The cast gives null when the id leads to no object or to one that is not an Entity, and
      // that null is passed on.
      if (read == LSOK) AddSwitchableUnit(dynamic_cast<Entity*>(FindObjectLink(ObjectId(id)).GetLink()));
      return read;
    });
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
  // False while saving, so the clearing and creating steps below belong to loading alone.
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
    items = saved_world::LoadedArrayCount(child, name);
    if (items < 0) result = LSStructure;
    if (firstPass) list.clear();
  }
  if (result == LSOK) {
    result = SerializeItems(child, items, [&](ParamArchive& sub, int i) {
      ParamArchive object;
      if (!sub.OpenSubclass(itemClass, object)) return sub.OnError(ParamArchive::NoEntryError(), itemClass);
      LSError element = LSOK;
      if (firstPass) {
        typename Vec::value_type loaded{};
        // The maker sees the element's opened class, which lets the FSM array choose what to
        // create from the saved data.
        loaded.item = make(object);
        if (!loaded.item) {
          element = object.OnError(LSStructure, "");
        } else {
          // Appended before it is read, so that list[i] below is this element. The second pass
          // finds the same object by position.
          list.push_back(std::move(loaded));
        }
      }
      // In the second pass the list may be shorter than the saved count; elements beyond its end
      // are passed over without an error.
      if (element == LSOK && static_cast<size_t>(i) < list.size()) element = list[i].item->Serialize(object);
      // "age" belongs to the element's class, beside the object's class and not inside it, so the
      // object is closed first.
      sub.CloseSubclass(object);
      if (element == LSOK && static_cast<size_t>(i) < list.size()) {
        element = sub.SerializeFloatDef("age", list[i].waiting, 0, 0.0f);
      }
      return element;
    });
  }
  ar.CloseSubclass(child);
  if (result != LSOK && firstPass) list.clear();
  return result;
}

}  // namespace

Script* World::GetScriptAtIndex(int index) const {
  if (index < 0) return nullptr;
  for (const auto& entry : scripts_) {
    // Empty entries do not count, which matches the numbering after SerializeScripts has removed
    // them. For the entries A, empty, B, index 1 returns B, and B is saved as Item1.
    if (!entry.item) continue;
    if (index-- == 0) return entry.item.GetRef();
  }
  return nullptr;
}

// Handles scripts, then VMs, then FSMs, and stops at the first error. Each array has its own
// minimum archive version: loading version 18 reads the first two and empties fsms_.
LSError World::SerializeScripts(ParamArchive& ar) {
  if (ar.IsSaving()) {
    // The step drops finished spawned scripts; empty entries are dropped here.
    for (size_t i = vms_.size(); i-- > 0;) {
      // Empty entries have to go because SerializeWaitingArray uses each item without a null test.
      // Walking backwards means an erase shifts only entries already visited.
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
