/*
 * Stores a network id as a NetworkId subclass holding creator and id, and on loading reads that
 * subclass or, failing that, two plain integers, handing the id to SetNetworkId only after both
 * numbers were read without error.
 */
#include "ai/ai_base.hpp"

#include "config/archive/param_archive.hpp"

LSError AI::SerializeNetworkId(ParamArchive& ar) {
  if (ar.IsSaving()) {
    NetworkId id = GetNetworkId();
    // A null id leaves no entry behind, so loading finds nothing and keeps the id the object has.
    if (id.IsNull()) return LSOK;
    ParamArchive child;
    if (!ar.OpenSubclass("NetworkId", child)) return ar.OnError(ParamArchive::NoEntryError(), "NetworkId");
    LSError result = child.Serialize("creator", id.creator, 1);
    if (result == LSOK) result = child.Serialize("id", id.id, 1);
    ar.CloseSubclass(child);
    return result;
  }
  if (ar.GetPass() != ParamArchive::PassFirst || ar.GetArVersion() < 1) return LSOK;
  // Names are compared without case: an older save's plain "networkId" answers the class's
  // name too, and is told apart by not being a class.
  ParamArchive child;
  if (ar.OpenSubclass("NetworkId", child) && child.GetEntry() && child.GetEntry()->IsClass()) {
    NetworkId id;
    LSError result = child.Serialize("creator", id.creator, 1);
    if (result == LSOK) result = child.Serialize("id", id.id, 1);
    ar.CloseSubclass(child);
    if (result == LSOK) SetNetworkId(id);
    return result;
  }
  // One entry is enough to go on; the absent half then takes the default 0.
  if (!ar.HasEntry("networkCreator") && !ar.HasEntry("networkId")) return LSOK;
  NetworkId id;
  if (LSError e = ar.SerializeIntDef("networkCreator", id.creator, 1, 0)) return e;
  if (LSError e = ar.SerializeIntDef("networkId", id.id, 1, 0)) return e;
  SetNetworkId(id);
  return LSOK;
}
