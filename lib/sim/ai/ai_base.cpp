#include "sim/ai/ai_base.hpp"

#include "config/archive/param_archive.hpp"
#include "entity/archive/object_link.hpp"

LSError AI::SerializeNetworkId(ParamArchive& ar) {
  if (!ar.IsSaving() && (ar.GetPass() != ParamArchive::PassFirst || ar.GetArVersion() < 1)) return LSOK;
  // Names are compared without case: an older save's plain "networkId" answers the class's
  // name too, and is told apart by not being a class.
  NetworkId id = GetNetworkId();
  bool found = false;
  const LSError result = SerializeNetworkIdClass(ar, id, found);
  if (ar.IsSaving() || found || result != LSOK) {
    if (found) SetNetworkId(id);
    return result;
  }
  if (!ar.HasEntry("networkCreator") && !ar.HasEntry("networkId")) return LSOK;
  NetworkId plain;
  if (LSError e = ar.SerializeIntDef("networkCreator", plain.creator, 1, 0)) return e;
  if (LSError e = ar.SerializeIntDef("networkId", plain.id, 1, 0)) return e;
  SetNetworkId(plain);
  return LSOK;
}
