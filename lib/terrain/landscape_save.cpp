// The landscape's class of a saved game: "lastObjectID", the static objects that changed since
// the world file was loaded (class "Objects" with "items" and one "Item%d" class per object,
// each its own fields from "oid" on, then for a moved object its transform as "aside", "up",
// "dir" and "pos"), then the weather's rain state. Loading runs in two passes: the first finds
// each object again by its "oid" and gives it its state, the second lets it restore its links.
//
// Main thread only.

#include <algorithm>
#include <cstdio>

#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "terrain/landscape.hpp"

namespace {

void SavedItemName(char (&buffer)[32], int index) { std::snprintf(buffer, sizeof(buffer), "Item%d", index); }

// A static object differs from the world file's when its own save test says so (damage and
// whatever state its class keeps), when it was destroyed or moved. One without a static id was
// never in the file: the load finds objects again only by their static ids, so it is not saved.
bool StaticObjectChanged(const Landscape& land, const Object& object) {
  if (!IsPrimaryObjectKind(object) || !object.GetObjectId().IsStatic()) return false;
  return object.NeedsSaving() || object.GetTotalDamage() != 0.0f || object.IsDestroyed() ||
         object.GetDestroyPhaseByte() != 0 || land.WasStaticObjectMoved(object.GetObjectId());
}

LSError SerializeTransform(ParamArchive& ar, Matrix4P& t) {
  Vector3 aside = t.Orientation().Aside(), up = t.Orientation().Up();
  Vector3 dir = t.Orientation().Direction(), pos = t.Position();
  if (LSError e = ar.SerializeVector3("aside", aside, 1)) return e;
  if (LSError e = ar.SerializeVector3("up", up, 1)) return e;
  if (LSError e = ar.SerializeVector3("dir", dir, 1)) return e;
  if (LSError e = ar.SerializeVector3("pos", pos, 1)) return e;
  if (ar.IsLoading()) t = Matrix4P(Matrix3(aside, up, dir), pos);
  return LSOK;
}

}  // namespace

void Landscape::MarkStaticObjectMoved(ObjectId id) {
  auto it = std::lower_bound(movedStatic_.begin(), movedStatic_.end(), id.Value());
  if (it == movedStatic_.end() || *it != id.Value()) movedStatic_.insert(it, id.Value());
}

bool Landscape::WasStaticObjectMoved(ObjectId id) const {
  return std::binary_search(movedStatic_.begin(), movedStatic_.end(), id.Value());
}

LSError Landscape::Serialize(ParamArchive& ar) {
  int counter = objectIdCounter_;
  if (LSError e = ar.SerializeIntDef("lastObjectID", counter, 1, -1)) return e;
  // Read once, in the first pass; an old save without the key gives -1.
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) objectIdCounter_ = counter;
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
          if (o.NotNull() && StaticObjectChanged(*this, *o)) changed.Add(o);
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
      Object& o = *changed[i];
      result = o.Serialize(item);
      if (result == LSOK && WasStaticObjectMoved(o.GetObjectId())) {
        Matrix4P t = o.Transform();
        result = SerializeTransform(item, t);
      }
      child.CloseSubclass(item);
    }
    ar.CloseSubclass(child);
    return result;
  }
  // Loading: missing class, nothing changed.
  if (!ar.HasEntry("Objects")) return LSOK;
  ParamArchive child;
  if (!ar.OpenSubclass("Objects", child)) return LSOK;
  const int pass = ar.GetPass();
  // The count loads in the first pass only; the second reads it the same way.
  child.SetPass(ParamArchive::PassFirst);
  int items = 0;
  LSError result = child.Serialize("items", items, 1);
  // Every item is a class of its own next to "items": the count is checked against the
  // entries present, and the walk ends once every present item was met, so a damaged count
  // costs nothing. A negative count is a damaged save.
  const int present = std::max(child.GetEntryCount() - 1, 0);
  if (result == LSOK && items < 0) {
    LogMessage("Objects: bad item count %d", items);
    result = child.OnError(ParamArchive::StructureError(), "items");
  }
  if (result == LSOK && items != present) LogMessage("Objects: %d items saved, %d present", items, present);
  int met = 0;
  for (int i = 0; i < items && met < present && result == LSOK; i++) {
    char name[32];
    SavedItemName(name, i);
    // A missing item leaves its slot empty; the others are restored.
    if (!child.HasEntry(name)) continue;
    met++;
    ParamArchive item;
    if (!child.OpenSubclass(name, item)) continue;
    item.SetPass(ParamArchive::PassFirst);
    int oid = 0;
    result = item.Serialize("oid", oid, 1);
    // An object the landscape cannot find again is left out (its cell or the world file
    // changed).
    Object* object = result == LSOK && oid < 0 ? GetObject(ObjectId(oid)) : nullptr;
    if (object) {
      item.SetPass(pass);
      result = object->Serialize(item);
      if (result == LSOK && pass == ParamArchive::PassFirst && item.HasEntry("pos")) {
        Matrix4P t = object->Transform();
        result = SerializeTransform(item, t);
        if (result == LSOK) MoveObject(object, t);
      }
    }
    child.CloseSubclass(item);
  }
  ar.CloseSubclass(child);
  return result;
}
