#pragma once

// Saved links to objects: a link is the sub-class named after it holding the object's id
// ("oid"); an empty link writes nothing. Loading reads links in the second pass only, once
// every object exists: a missing sub-class empties the link, a negative id names a landscape
// object, any other id one of the world's objects. The soft-link kinds take part in
// ParamArchive::SerializeLink through the overloads below.
//
// Main thread only.

#include "config/archive/param_archive.hpp"
#include "core/containers/soft_link.hpp"
#include "core/math/vector3.hpp"
#include "entity/object.hpp"

template <class T>
T* GetLinkTarget(const SoftLink<T>& link) {
  return link.GetLink();
}
template <class T>
void SetLinkTarget(SoftLink<T>& link, T* target) {
  link = target;
}
template <class T>
T* GetLinkTarget(const PinnedSoftLink<T>& link) {
  return link.GetLink();
}
// The link is pinned to the object it now names.
template <class T>
void SetLinkTarget(PinnedSoftLink<T>& link, T* target) {
  link = target ? PinnedSoftLink<T>(target) : PinnedSoftLink<T>();
}

// The object a saved id names: the landscape's for a negative id, else the world's; null when
// none is known.
Object* ResolveSavedObjectId(int oid);

// A linked object by its id alone, as the key "oid" of the archive's own class: saving writes
// the object's id (nothing for no object or an id of 0); loading reads it (0 when absent) and
// keeps the object it names only when `keep` accepts it (any object without a test). A read
// error is returned as it is.
LSError SaveLinkOid(ParamArchive& ar, const Object* object);
LSError LoadLinkByOid(ParamArchive& ar, Object*& object, bool (*keep)(const Object& object) = nullptr);

// A link to an object as the sub-class `name`.
LSError SerializeObjectLink(ParamArchive& ar, const char* name, PinnedSoftLink<Object>& link);

// Where an attached object sits on the object carrying it: "Entity" (the carrier's link),
// "pos" and "dir". After the second loading pass the owner places itself from them again.
struct AttachmentRecord : SerializeClass {
  PinnedSoftLink<Object> entity;
  Vector3 pos;
  Vector3 dir;
  LSError Serialize(ParamArchive& ar) override;
};

// A network identity as the sub-class "NetworkId" ("creator", "id"): saving writes nothing for a
// null identity; loading leaves `id` as it is and `found` false when the archive holds no such
// class (an older save's plain "networkId" value is no class), else reads it and sets `found`.
LSError SerializeNetworkIdClass(ParamArchive& ar, NetworkId& id, bool& found);
