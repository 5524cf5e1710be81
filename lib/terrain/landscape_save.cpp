// The landscape's class of a saved game: "lastObjectID", the static objects (those with static
// ids) that changed since the world file was loaded (class "Objects" with "items" and one
// "Item%d" class per object, each its own fields from "oid" on), then the weather's rain state.
//
// Main thread only.

#include <cstdio>

#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "terrain/landscape.hpp"

namespace {

// A saved game names at most this many changed objects (more than every cell can hold).
constexpr int kMaxSavedStaticObjects = 1 << 22;

void SavedItemName(char (&buffer)[32], int index) { std::snprintf(buffer, sizeof(buffer), "Item%d", index); }

// A static object differs from the world file's when it was damaged or destroyed. One without a
// static id was never in the file: the load finds objects again only by their static ids, so
// it is not saved.
bool StaticObjectChanged(const Object& object) {
  if (!IsPrimaryObjectKind(object) || !object.GetObjectId().IsStatic()) return false;
  return object.GetTotalDamage() != 0.0f || object.IsDestroyed() || object.GetDestroyPhaseByte() != 0;
}

}  // namespace

LSError Landscape::Serialize(ParamArchive& ar) {
  int counter = objectIdCounter_;
  if (LSError e = ar.SerializeIntDef("lastObjectID", counter, 1, -1)) return e;
  // Read once, in the first pass; a save without the key leaves the counter as it is.
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst && counter >= 0) objectIdCounter_ = counter;
  if (LSError e = SerializeChangedObjects(ar)) return e;
  // The weather's rain state last.
  return weather_->Serialize(ar);
}

LSError Landscape::SerializeChangedObjects(ParamArchive& ar) {
  if (ar.GetArVersion() < 1) return LSOK;
  if (ar.IsSaving()) {
    // Cell by cell, x outer and z inner, as they stand (cells not loaded hold no changes).
    AutoArray<Ref<Object>> changed;
    for (int x = 0; x < objectGrid_.Width(); x++) {
      for (int z = 0; z < objectGrid_.Height(); z++) {
        const ObjectListFull* list = objectGrid_.Get(x, z);
        if (!list) continue;
        for (const Ref<Object>& o : list->Objects()) {
          if (o.NotNull() && StaticObjectChanged(*o)) changed.Add(o);
        }
      }
    }
    if (changed.Size() == 0) return LSOK;
    ParamArchive child;
    if (!ar.OpenSubclass("Objects", child)) return ar.OnError(ParamArchive::NoEntryError(), "Objects");
    int items = changed.Size();
    LSError result = child.Serialize("items", items, 1);
    for (int i = 0; i < items && result == LSOK; i++) {
      char name[32];
      SavedItemName(name, i);
      ParamArchive item;
      if (!child.OpenSubclass(name, item)) {
        result = child.OnError(ParamArchive::NoEntryError(), name);
        break;
      }
      result = changed[i]->Serialize(item);
      child.CloseSubclass(item);
    }
    ar.CloseSubclass(child);
    return result;
  }
  // Loading: the objects take their state in the first pass; an object the landscape cannot
  // find again is left out (its cell or the world file changed).
  if (ar.GetPass() != ParamArchive::PassFirst || !ar.HasEntry("Objects")) return LSOK;
  ParamArchive child;
  if (!ar.OpenSubclass("Objects", child)) return LSOK;
  int items = 0;
  LSError result = child.Serialize("items", items, 1);
  if (result == LSOK && (items < 0 || items > kMaxSavedStaticObjects)) {
    LogMessage("Objects: bad item count %d", items);
    result = child.OnError(ParamArchive::StructureError(), "items");
  }
  for (int i = 0; i < items && result == LSOK; i++) {
    char name[32];
    SavedItemName(name, i);
    if (!child.HasEntry(name)) continue;
    ParamArchive item;
    if (!child.OpenSubclass(name, item)) continue;
    int oid = 0;
    result = item.Serialize("oid", oid, 1);
    Object* object = result == LSOK && oid < 0 ? GetObject(ObjectId(oid)) : nullptr;
    if (object) result = object->Serialize(item);
    child.CloseSubclass(item);
  }
  ar.CloseSubclass(child);
  return result;
}
