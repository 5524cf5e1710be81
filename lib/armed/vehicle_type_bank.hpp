#pragma once

// VehicleTypeBank: the entity-type bank, by which the world creates entities by class name. A
// name it does not hold yet makes a type: a "#" name an internal type; a class of "CfgVehicles"
// the type class its simulation names (a plain AI type for scope 0 or an unknown simulation,
// reported), a class of "CfgAmmo" an ammunition type, a class of "CfgNonAIVehicles" the type
// class of its simulation ("road" makes none); the type is then loaded from its class. Types
// handed to it with Add answer for their name too.
//
// The bank lists its types without holding them. A listed type whose last reference goes
// enters the bank's cache of released types, which owns it from then on and hands it out again
// when it is asked for; a type the bank does not list is deleted then. Least form of the cache:
// it only grows (nothing ages its types or frees them when memory is short) until Clear.
//
// Main thread only.

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/containers/ref_count.hpp"

class Entity;
class EntityType;
class LODShape;
class Object;

class VehicleTypeBank {
public:
  // Installs the bank's type classes, its lookup by name for the types' parent classes and its
  // cache for released types (the global bank, VehicleTypes).
  VehicleTypeBank();
  // A bank of a caller's own (the model viewer's): it makes and lists types like the global
  // one, finds their parent classes through the global bank and leaves the installed lookup
  // and cache alone. Released types go to the installed cache, which does not list them and
  // deletes them: the caller holds the types it was given for as long as it keeps the bank,
  // and asks the bank for nothing after letting one go.
  enum PrivateTag { kPrivate };
  explicit VehicleTypeBank(PrivateTag);
  ~VehicleTypeBank();
  VehicleTypeBank(const VehicleTypeBank&) = delete;
  VehicleTypeBank& operator=(const VehicleTypeBank&) = delete;

  // The type of that class name (compared without case) and model name (a type requested with
  // a model loads that model; its class's own model by name is the type without one), or null
  // for an unknown or empty name. A cached type leaves the cache.
  Ref<EntityType> New(const char* name, const char* shape = nullptr);
  // Makes a type with a class name known to the bank.
  void Add(EntityType* type);
  // The listed type bound to the model: first one whose simulation equals `simulation` (without
  // case), else any; null when none is.
  EntityType* FindTypeOfShape(const LODShape* shape, const char* simulation) const;
  // Takes a type whose last reference went: appended to the cache's list, each of the three
  // totals gains one type and its TypeSize bytes, and the type records its size and the current
  // stamp.
  void CacheUnused(EntityType* type);
  // Forgets every type; the cached ones are deleted.
  void Clear();

  // The cache's cumulative totals (0 youngest .. 2 all generations).
  struct CacheTotal {
    int types = 0;
    int64_t bytes = 0;
  };
  const CacheTotal& GetCacheTotal(int i) const { return totals_[i]; }
  int GetCacheStamp() const { return stamp_; }
  bool IsCached(const EntityType* type) const;

private:
  bool Lists(const EntityType* type) const;
  void List(EntityType* type);
  // Out of the cache's list, its bytes out of the totals; nothing for a type not in it.
  void TakeFromCache(EntityType* type);

  bool global_ = false;
  // Listed types, not held: by lower-case class name in the order they were listed (the first
  // that answers for a model wins), and the set of all of them. A chain of classes loads each
  // parent by name, so look-ups must not walk the whole bank.
  std::unordered_map<std::string, std::vector<EntityType*>> byName_;
  std::unordered_set<const EntityType*> listed_;
  // Released types, owned, oldest first, with each one's place in the list.
  std::list<EntityType*> cache_;
  std::unordered_map<const EntityType*, std::list<EntityType*>::iterator> cachePlace_;
  CacheTotal totals_[3];
  int stamp_ = 0;
};

// The global bank; exists for the program's lifetime.
VehicleTypeBank& VehicleTypes();

// Creates an entity from a type; a private type gives "Cannot create entity with abstract type
// %s (scope = private?)" and null.
Entity* CreateEntityOfType(EntityType* type, int creationFlag);
// Creates an AI entity from a class name; a class that is no AI type gives "Bad vehicle type %s"
// (severity 3) and null. The new object's state value 1 becomes 8.
Entity* CreateVehicleByName(const char* name, const char* shape, int creationFlag);
// The class name under which the effects library installs the drifting light effect's factory;
// the factory makes one only for a ThingType.
inline constexpr const char* kThingEffectLightClass = "ThingEffectLight";
// Creates an object of any type: a light effect for a type whose simulation is "thingeffect"
// (when its factory takes the type), an entity of an AI type as CreateEntityOfType does, else
// what the type's own creation makes (null for an unknown simulation).
Object* CreateObjectOfType(EntityType* type, int creationFlag);
// Creates a non-AI vehicle (any object that is an entity, AI types included) from a class name
// or a type and a shape name; anything else is released and "Cannot create non-ai vehicle
// %s,%s" reported. The new object's state value 1 becomes 8.
Entity* CreateNonAIVehicle(const char* name, const char* shape, int creationFlag);
Entity* CreateNonAIVehicle(EntityType* type, const char* shape);
