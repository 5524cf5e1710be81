/*
 * Turns references to objects into saved ids and back. Saving takes the id from the live object;
 * loading hands it to one resolver that picks a lookup by the id's sign, so the object must
 * already be known there. A network identity is stored differently, as two values in a sub-class
 * of its own.
 */
#include "entity/archive/object_link.hpp"

#include "entity/damage/damage_services.hpp"

Object* ResolveSavedObjectId(int oid) {
  const ObjectId id(oid);
  return oid < 0 ? GDamageServices().StaticObjectLink(id).GetLink() : GDamageServices().ObjectLink(id).GetLink();
}

LSError Object::SerializeRef(ParamArchive& ar, Object*& object) {
  int oid = object && ar.IsSaving() ? object->GetObjectId().Value() : 0;
  if (const LSError e = ar.Serialize("oid", oid, 1)) return e;
  if (ar.IsLoading()) object = ResolveSavedObjectId(oid);
  return LSOK;
}

LSError SaveLinkOid(ParamArchive& ar, const Object* object) {
  int oid = object ? object->GetObjectId().Value() : 0;
  return ar.SerializeIntDef("oid", oid, 1, 0);
}

LSError LoadLinkByOid(ParamArchive& ar, Object*& object, bool (*keep)(const Object& object)) {
  int oid = 0;
  if (const LSError e = ar.SerializeIntDef("oid", oid, 1, 0)) return e;
  // Zero stands for no object and skips the lookup; -7 would be looked up among the landscape's
  // objects and 7 among the world's.
  Object* found = oid != 0 ? ResolveSavedObjectId(oid) : nullptr;
  object = found && (!keep || keep(*found)) ? found : nullptr;
  return LSOK;
}

LSError SerializeObjectLink(ParamArchive& ar, const char* name, PinnedSoftLink<Object>& link) {
  return ar.SerializeLink(name, link, 1);
}

LSError AttachmentRecord::Serialize(ParamArchive& ar) {
  if (const LSError e = SerializeObjectLink(ar, "Entity", entity)) return e;
  if (const LSError e = ar.SerializeVector3("pos", pos, 1)) return e;
  return ar.SerializeVector3("dir", dir, 1);
}

LSError SerializeNetworkIdClass(ParamArchive& ar, NetworkId& id, bool& found) {
  found = false;
  if (ar.IsSaving() && id.IsNull()) return LSOK;
  ParamArchive child;
  if (!ar.OpenSubclass("NetworkId", child)) {
    return ar.IsSaving() ? ar.OnError(ParamArchive::NoEntryError(), "NetworkId") : LSOK;
  }
  if (!ar.IsSaving() && (!child.GetEntry() || !child.GetEntry()->IsClass())) {
    ar.CloseSubclass(child);
    return LSOK;
  }
  // Reading fills a copy, so when "creator" loads but "id" fails, the caller's identity is
  // untouched and `found` stays false.
  NetworkId value = id;
  LSError result = child.Serialize("creator", value.creator, 1);
  if (result == LSOK) result = child.Serialize("id", value.id, 1);
  ar.CloseSubclass(child);
  if (result == LSOK && !ar.IsSaving()) {
    id = value;
    found = true;
  }
  return result;
}
