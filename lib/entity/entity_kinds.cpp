/*
 * Keeps two tables searched by name, one of object factories and one of type makers, and two
 * single hooks, the type finder and the type cache. Registering a name again overwrites its entry,
 * so a name occurs at most once and a search can stop at the first match. The create functions
 * look a name up and call what was installed for it, or give null.
 */
#include "entity/entity_kinds.hpp"

#include "entity/entity_type.hpp"

#include <vector>

namespace {

struct KindClassEntry {
  RStringCT name;
  EntityFactory factory;
};

std::vector<KindClassEntry>& Classes() {
  static std::vector<KindClassEntry> classes;
  return classes;
}

struct TypeClassEntry {
  RStringCT name;
  EntityTypeMaker maker;
};

std::vector<TypeClassEntry>& TypeClasses() {
  static std::vector<TypeClassEntry> classes;
  return classes;
}

EntityTypeFinder gTypeFinder = nullptr;
EntityTypeCache gTypeCache = nullptr;

}  // namespace

void RegisterEntityClass(const char* className, EntityFactory factory) {
  for (KindClassEntry& e : Classes()) {
    if (CompareNoCase(e.name.CStr(), className) == 0) {
      e.factory = factory;
      return;
    }
  }
  Classes().push_back({RStringCT(className), factory});
}

EntityFactory FindEntityClass(const char* className) {
  for (const KindClassEntry& e : Classes()) {
    if (CompareNoCase(e.name.CStr(), className) == 0) return e.factory;
  }
  return nullptr;
}

Object* CreateEntityOfClass(const char* className, EntityType* type, int creationFlag) {
  const EntityFactory factory = FindEntityClass(className);
  return factory ? factory(type, creationFlag) : nullptr;
}

// Null is accepted and uninstalls the cache; the returned hook lets a caller put the earlier one
// back.
EntityTypeCache SetEntityTypeCache(EntityTypeCache cache) {
  const EntityTypeCache previous = gTypeCache;
  gTypeCache = cache;
  return previous;
}

EntityTypeCache GetEntityTypeCache() { return gTypeCache; }

EntityTypeFinder SetEntityTypeFinder(EntityTypeFinder finder) {
  const EntityTypeFinder previous = gTypeFinder;
  gTypeFinder = finder;
  return previous;
}

// A null or empty name gives a null reference without reaching the finder, while the shape is
// passed on unchecked, null included.
Ref<EntityType> FindEntityTypeByName(const char* className, const char* shape) {
  if (!gTypeFinder || !className || !*className) return Ref<EntityType>();
  return gTypeFinder(className, shape);
}

void RegisterEntityTypeClass(const char* typeClassName, EntityTypeMaker maker) {
  for (TypeClassEntry& e : TypeClasses()) {
    if (CompareNoCase(e.name.CStr(), typeClassName) == 0) {
      e.maker = maker;
      return;
    }
  }
  TypeClasses().push_back({RStringCT(typeClassName), maker});
}

// Registering a null maker turns a class name off again, since the entry is found but nothing is
// called.
EntityType* CreateEntityTypeOfClass(const char* typeClassName, const ParamEntryPtr& cls) {
  for (const TypeClassEntry& e : TypeClasses()) {
    if (CompareNoCase(e.name.CStr(), typeClassName) == 0) return e.maker ? e.maker(cls) : nullptr;
  }
  return nullptr;
}
