/*
 * Looks up an object by its saved id and stores it in a typed link.
 */
#include "sim/armed/entity_links.hpp"

#include "entity/archive/object_link.hpp"
#include "sim/armed/entity_ai.hpp"

LSError LoadEntityLinkByOid(ParamArchive& ar, SoftLink<EntityAI>& link) {
  Object* object = nullptr;
  const LSError e = LoadLinkByOid(ar, object, [](const Object& o) { return DynCast<const EntityAI>(&o) != nullptr; });
  // A failed load leaves the caller's link unchanged.
  if (e != LSOK) return e;
  link = DynCast<EntityAI>(object);
  return LSOK;
}
