// The keys of an entity in the saved game, after the object's: hit points, identity, motion,
// links, attachment and animation phases. Loading runs twice: values in pass 1, links in pass 2.

#include <cstdio>

#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/animation/animation_source.hpp"
#include "entity/archive/object_link.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity.hpp"
#include "entity/entity_activity.hpp"
#include "entity/names/entity_names.hpp"
#include "entity/network/replication_services.hpp"

#define CHECK_LS(expr)             \
  do {                             \
    const LSError err_ = (expr);   \
    if (err_ != LSOK) return err_; \
  } while (false)

namespace {

// Link arrays longer than this are refused when loading: a damaged count must not size them.
constexpr int kMaxSavedLinks = 100000;
// How far the load's progress moves for each entity read.
constexpr float kLoadingUnitsPerEntity = 200000.0f;

bool ReadsValues(const ParamArchive& ar) { return ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst; }
bool ReadsLinks(const ParamArchive& ar) { return ar.IsLoading() && ar.GetPass() == ParamArchive::PassSecond; }

void ItemName(char (&buffer)[32], int index) { std::snprintf(buffer, sizeof(buffer), "Item%d", index); }

// n floats as one array. Loading (pass 1) needs at least n items.
LSError SerializeFloats(ParamArchive& ar, const char* name, float* values, int n, int minVersion) {
  if (ar.GetArVersion() < minVersion) return LSOK;
  if (ar.IsSaving()) {
    std::unique_ptr<ClassEntry> array = ar.GetEntry() ? ar.GetEntry()->AddArray(name) : nullptr;
    if (!array) return ar.OnError(ParamArchive::NoEntryError(), name);
    array->ArrayReserve(n);
    for (int i = 0; i < n; i++) array->ArrayAddFloat(values[i]);
    ar.CloseArray(*array);
    return LSOK;
  }
  if (!ReadsValues(ar)) return LSOK;
  std::unique_ptr<ClassEntry> array = ar.GetEntry() ? ar.GetEntry()->FindEntry(name) : nullptr;
  if (!array) return ar.OnError(ParamArchive::NoEntryError(), name);
  if (array->GetArraySize() < n) return ar.OnError(ParamArchive::StructureError(), name);
  for (int i = 0; i < n; i++) {
    std::unique_ptr<ClassArrayItem> item = array->GetArrayItem(i);
    values[i] = item ? item->GetFloat() : 0.0f;
  }
  return LSOK;
}

// A transform as 12 floats: the aside, up and direction columns, then the position.
LSError SerializeTransform(ParamArchive& ar, const char* name, Matrix4P& transform, int minVersion) {
  float v[12];
  for (int i = 0; i < 12; i++) v[i] = transform.Element(i);
  CHECK_LS(SerializeFloats(ar, name, v, 12, minVersion));
  if (ReadsValues(ar)) {
    for (int i = 0; i < 12; i++) transform.SetElement(i, v[i]);
  }
  return LSOK;
}

// A 3x3 matrix as 9 floats (aside, up, direction), not written when it is the default; a
// missing one loads the default.
LSError SerializeMatrix3Def(ParamArchive& ar, const char* name, Matrix3& m, int minVersion, const Matrix3& def) {
  if (ar.GetArVersion() < minVersion) {
    if (ReadsValues(ar)) m = def;
    return LSOK;
  }
  if (ar.IsSaving() && m == def) return LSOK;
  if (ReadsValues(ar) && !ar.HasEntry(name)) {
    m = def;
    return LSOK;
  }
  float v[9];
  for (int c = 0; c < 3; c++) {
    for (int r = 0; r < 3; r++) v[c * 3 + r] = m.Get(r, c);
  }
  CHECK_LS(SerializeFloats(ar, name, v, 9, minVersion));
  if (ReadsValues(ar)) {
    for (int c = 0; c < 3; c++) {
      for (int r = 0; r < 3; r++) m.Set(r, c, v[c * 3 + r]);
    }
  }
  return LSOK;
}

// A float array; an empty one is not written and a missing one loads empty.
LSError SerializeFloatArray(ParamArchive& ar, const char* name, AutoArray<float>& values, int minVersion) {
  if (ar.GetArVersion() < minVersion) return LSOK;
  if (ar.IsSaving()) {
    if (values.Size() == 0) return LSOK;
    return SerializeFloats(ar, name, values.Data(), values.Size(), minVersion);
  }
  if (!ReadsValues(ar)) return LSOK;
  std::unique_ptr<ClassEntry> array = ar.GetEntry() ? ar.GetEntry()->FindEntry(name) : nullptr;
  if (!array) {
    values.Clear();
    return LSOK;
  }
  // The count is that of an array already in memory.
  values.Resize(array->GetArraySize());
  for (int i = 0; i < values.Size(); i++) {
    std::unique_ptr<ClassArrayItem> item = array->GetArrayItem(i);
    values[i] = item ? item->GetFloat() : 0.0f;
  }
  return LSOK;
}

// The entity a saved object id names: a landscape object for a negative id, else the world's
// entity of that id; anything that is no entity reads as none.
Entity* ResolveEntity(int oid) { return DynCast<Entity>(ResolveSavedObjectId(oid)); }

// A link: the sub-class `name` holding the target's "oid" (nothing for none). Pass 2 of a load
// resolves it; a missing sub-class is a null link.
LSError SaveLinkClass(ParamArchive& ar, const char* name, const Object* object) {
  if (!object) return LSOK;
  ParamArchive child;
  if (!ar.OpenSubclass(name, child)) return ar.OnError(ParamArchive::NoEntryError(), name);
  int oid = object->GetObjectId().Value();
  const LSError result = child.Serialize("oid", oid, 1);
  ar.CloseSubclass(child);
  return result;
}

LSError LoadLinkClass(ParamArchive& ar, const char* name, Entity*& out) {
  out = nullptr;
  if (!ar.HasEntry(name)) return LSOK;
  ParamArchive child;
  if (!ar.OpenSubclass(name, child)) return LSOK;
  // The reference's own field is a plain value, read as in pass 1.
  child.SetPass(ParamArchive::PassFirst);
  int oid = 0;
  const LSError result = child.Serialize("oid", oid, 1);
  ar.CloseSubclass(child);
  if (result != LSOK) return result;
  out = ResolveEntity(oid);
  return LSOK;
}

template <class Link>
LSError SerializeLink(ParamArchive& ar, const char* name, Link& link, int minVersion) {
  if (ar.GetArVersion() < minVersion) return LSOK;
  if (ar.IsSaving()) return SaveLinkClass(ar, name, link.GetLink());
  if (!ReadsLinks(ar)) return LSOK;
  Entity* entity = nullptr;
  CHECK_LS(LoadLinkClass(ar, name, entity));
  link = entity;
  return LSOK;
}

// An array of entity links: the class `name` with "items" and one "Item%d" per non-null link.
LSError SerializeLinkArray(ParamArchive& ar, const char* name, SoftLinkArray<Entity>& links, int minVersion) {
  if (ar.GetArVersion() < minVersion) return LSOK;
  if (ar.IsSaving()) {
    if (links.Size() == 0) return LSOK;
    ParamArchive child;
    if (!ar.OpenSubclass(name, child)) return ar.OnError(ParamArchive::NoEntryError(), name);
    int items = links.Size();
    LSError result = child.Serialize("items", items, 0);
    for (int i = 0; i < items && result == LSOK; i++) {
      char itemName[32];
      ItemName(itemName, i);
      result = SaveLinkClass(child, itemName, links[i].GetLink());
    }
    ar.CloseSubclass(child);
    return result;
  }
  if (!ReadsLinks(ar)) return LSOK;
  links.Clear();
  if (!ar.HasEntry(name)) return LSOK;
  ParamArchive child;
  if (!ar.OpenSubclass(name, child)) return LSOK;
  child.SetPass(ParamArchive::PassFirst);
  int items = 0;
  LSError result = child.Serialize("items", items, 0);
  child.SetPass(ParamArchive::PassSecond);
  if (result == LSOK && (items < 0 || items > kMaxSavedLinks)) {
    LogMessage("%s: bad item count %d", name, items);
    result = child.OnError(ParamArchive::StructureError(), "items");
  }
  for (int i = 0; i < items && result == LSOK; i++) {
    char itemName[32];
    ItemName(itemName, i);
    Entity* entity = nullptr;
    result = LoadLinkClass(child, itemName, entity);
    links.Add(SoftLink<Entity>(entity));
  }
  ar.CloseSubclass(child);
  return result;
}

// The ambient-life controller: the sub-class `name` holding the area's own keys (its name);
// loading (pass 2) finds the world's area of that name.
LSError SerializeAmbient(ParamArchive& ar, const char* name, Ref<IAmbLifeArea>& area) {
  if (ar.IsSaving()) {
    if (!area) return LSOK;
    ParamArchive child;
    if (!ar.OpenSubclass(name, child)) return ar.OnError(ParamArchive::NoEntryError(), name);
    const LSError result = area->SerializeName(child);
    ar.CloseSubclass(child);
    return result;
  }
  if (!ReadsLinks(ar)) return LSOK;
  area = nullptr;
  if (!ar.HasEntry(name)) return LSOK;
  ParamArchive child;
  if (!ar.OpenSubclass(name, child)) return LSOK;
  child.SetPass(ParamArchive::PassFirst);
  RStringCT areaName;
  const LSError result = child.Serialize("name", areaName, 1);
  ar.CloseSubclass(child);
  if (result != LSOK) return result;
  area = GReplicationServices().FindAmbientArea(areaName.CStr());
  return LSOK;
}

// The activities: the class `name` with "items" and one sub-class "Item%d" per activity holding
// "className" and the activity's keys. Pass 1 makes each activity by its class name (an unknown
// one leaves an empty entry) and lets it read its keys; pass 2 lets each read them again and
// then drops the empty entries, keeping the order.
LSError SerializeActivities(ParamArchive& ar, const char* name, RefArray<EntityActivity>& activities) {
  if (ar.IsSaving()) {
    if (activities.Size() == 0) return LSOK;
    ParamArchive child;
    if (!ar.OpenSubclass(name, child)) return ar.OnError(ParamArchive::NoEntryError(), name);
    int items = activities.Size();
    LSError result = child.Serialize("items", items, 1);
    for (int i = 0; i < items && result == LSOK; i++) {
      EntityActivity* activity = activities[i].GetRef();
      if (!activity) continue;
      char itemName[32];
      ItemName(itemName, i);
      ParamArchive item;
      if (!child.OpenSubclass(itemName, item)) {
        result = child.OnError(ParamArchive::NoEntryError(), itemName);
        break;
      }
      RStringCT className(activity->GetClassName());
      result = item.Serialize("className", className, 1);
      if (result == LSOK) result = activity->Serialize(item);
      child.CloseSubclass(item);
    }
    ar.CloseSubclass(child);
    return result;
  }
  const bool first = ReadsValues(ar);
  if (first) activities.Clear();
  if (!ar.HasEntry(name)) return LSOK;
  ParamArchive child;
  if (!ar.OpenSubclass(name, child)) return LSOK;
  int items = first ? 0 : activities.Size();
  LSError result = first ? child.Serialize("items", items, 1) : LSOK;
  if (result == LSOK && (items < 0 || items > kMaxSavedLinks)) {
    LogMessage("%s: bad item count %d", name, items);
    result = child.OnError(ParamArchive::StructureError(), "items");
  }
  for (int i = 0; i < items && result == LSOK; i++) {
    char itemName[32];
    ItemName(itemName, i);
    Ref<EntityActivity> activity = first ? Ref<EntityActivity>() : activities[i];
    ParamArchive item;
    if (!child.OpenSubclass(itemName, item)) {
      if (first) activities.Add(activity);
      continue;
    }
    if (first) {
      RStringCT className;
      result = item.Serialize("className", className, 1);
      if (result == LSOK) {
        activity = CreateEntityActivity(className.CStr());
        if (!activity) LogMessage("Unknown activity class %s", className.CStr());
      }
      activities.Add(activity);
    }
    if (result == LSOK && activity) result = activity->Serialize(item);
    child.CloseSubclass(item);
  }
  ar.CloseSubclass(child);
  if (result == LSOK && !first) {
    for (int i = activities.Size() - 1; i >= 0; i--) {
      if (!activities[i]) activities.Delete(i);
    }
  }
  return result;
}

}  // namespace

LSError Entity::Serialize(ParamArchive& ar) {
  const bool network = IsNetworkArchiveVersion(ar.GetArVersion());
  const bool primary = GetKind() == KindPrimary;
  const bool full = !network && !primary;
  // 1.-2.
  if (full) {
    Matrix4P transform = Transform();
    CHECK_LS(SerializeTransform(ar, EntityKeyTransform.CStr(), transform, 1));
    if (ReadsValues(ar)) SetTransformCheckUniform(transform);
    if (ReadsValues(ar)) {
      int oid = -1;
      CHECK_LS(ar.Serialize(EntityKeyOid.CStr(), oid, 1));
      if (oid >= 0) SetIds((oid & 0x7FFFFFFF) - 1, ObjectId(oid));
    }
  }
  // 3.-5.
  CHECK_LS(Object::Serialize(ar));
  CHECK_LS(SerializeFloatArray(ar, "hit", hitDamages_, 1));
  CHECK_LS(SerializeLinkArray(ar, "hitEffects", hitEffects_, 1));
  // 6.
  if (ReadsLinks(ar)) {
    const int n = GetEntityType() ? GetEntityType()->HitPoints().Size() : 0;
    const int old = hitDamages_.Size();
    hitDamages_.Resize(n);
    for (int i = old; i < n; i++) hitDamages_[i] = 0.0f;
    hitEffects_.Resize(n);
  } else if (ReadsValues(ar)) {
    GReplicationServices().AdvanceLoadingProgress(kLoadingUnitsPerEntity);
  } else if (ar.IsSaving()) {
    RStringCT type = GetEntityType() ? GetEntityType()->GetName() : RStringCT();
    RStringCT shape = GetEntityType() ? GetEntityType()->GetModelPath() : RStringCT();
    CHECK_LS(ar.Serialize(EntityKeyType.CStr(), type, 1));
    CHECK_LS(ar.Serialize(EntityKeyShape.CStr(), shape, 1));
  }
  // 7.
  RStringCT varName = varName_;
  CHECK_LS(ar.SerializeStringDef("varName", varName, 1, RStringCT()));
  if (ReadsValues(ar)) varName_ = varName;
  // 8.-10.
  if (!network) {
    if (!primary) {
      Vector3 speed = Speed();
      Vector3 momentum = angularMomentum_;
      CHECK_LS(ar.SerializeVector3Def(EntityKeySpeed.CStr(), speed, 1, Vector3()));
      CHECK_LS(ar.SerializeVector3Def(EntityKeyAngMomentum.CStr(), momentum, 1, Vector3()));
      if (ReadsValues(ar)) {
        areaReadyFrame_ = -1;
        SetSpeed(speed);
        SetAngularMomentum(momentum);
        CurrentState().SetAcceleration(Vector3());
        pendingImpulse_ = Vector3();
        pendingAngularImpulse_ = Vector3();
      }
      // The container: a loaded link puts the entity inside it unless it is carried.
      const bool linked = ar.GetArVersion() >= 1;
      if (linked && ar.IsSaving()) {
        CHECK_LS(SaveLinkClass(ar, "hierParent", GetContainer()));
      } else if (linked && ReadsLinks(ar)) {
        Entity* container = nullptr;
        CHECK_LS(LoadLinkClass(ar, "hierParent", container));
        if (container) {
          container_ = PinnedSoftLink<Object>(container);
          if (containment_ == 0) containment_ = 1;
        }
      }
      if (linked) CHECK_LS(SerializeAmbient(ar, "ambient", ambientArea_));
    }
    CHECK_LS(ar.SerializeSideEnum("targetSide", targetSide_, 1));
    bool invisible = invisible_;
    CHECK_LS(ar.Serialize("invisible", invisible, 1));
    if (ReadsValues(ar)) invisible_ = invisible;
  }
  // 11.
  CHECK_LS(SerializeActivities(ar, "activities", activities_));
  // 12.
  {
    SoftLink<Entity> parent = attachedTo_;
    CHECK_LS(SerializeLink(ar, EntityKeyAttachedTo.CStr(), parent, 1));
    if (ReadsLinks(ar)) attachedTo_ = parent;
  }
  CHECK_LS(ar.SerializeVector3Def(EntityKeyAttachedOffset.CStr(), attachedOffset_, 1, Vector3()));
  CHECK_LS(SerializeMatrix3Def(ar, EntityKeyAttachedTrans.CStr(), attachedTrans_, 1, M3Identity));
  CHECK_LS(ar.SerializeIntDef(EntityKeyAttachedMemPointIndex.CStr(), attachedMemPointIndex_, 1, -1));
  CHECK_LS(SerializeLinkArray(ar, EntityKeyAttachedObjects.CStr(), attachedObjects_, 1));
  // 13.-14.
  CHECK_LS(SerializeAnimationStates(ar, "animationStates", CurrentState().SourceValues()));
  bool editorDisabled = editorSimulationDisabled_;
  CHECK_LS(ar.Serialize("editorSimulationDisabled", editorDisabled, 1));
  if (ReadsValues(ar)) editorSimulationDisabled_ = editorDisabled;
  return LSOK;
}

LSError EntityAnimator::Serialize(ParamArchive& ar) {
  CHECK_LS(Entity::Serialize(ar));
  // The building whose phases it runs.
  return ar.SerializeLink("active", building_, 1);
}
