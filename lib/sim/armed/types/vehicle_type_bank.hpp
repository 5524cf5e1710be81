#pragma once

// VehicleTypeBank: the entity-type bank, by which the world creates entities by class name. A
// name it does not hold yet makes a type: a "#" name an internal type; a class of "CfgVehicles"
// the type class its simulation names (a plain AI type for scope 0 or an unknown simulation,
// reported), a class of "CfgAmmo" an ammunition type, a class of "CfgNonAIVehicles" the type
// class of its simulation ("road" makes none); the type is then loaded from its class. Types
// handed to it with Add answer for their name too.
//
// The bank's map links its types without holding them, by {class name, model name}. A listed
// type whose last reference goes enters the bank's idle cache, which owns it from then on and
// hands it out again when it is asked for; a type the bank does not list is deleted then. The
// idle cache keeps three generations (youngest first); every usage period of the memory manager
// moves each idle type one generation older, and when memory runs short the manager frees them
// one at a time from the oldest non-empty generation (FreeOneItem).
//
// Main thread only.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/containers/ref_count.hpp"
#include "core/memory/memory_free_on_demand.hpp"
#include "core/strings/rstring.hpp"

class Entity;
class EntityType;
class LODShape;
class Object;

// The bank's map: {class name, model name} to a type, names compared without case. Buckets
// are growable arrays; the bucket count starts at 15 and grows to 31, 63 ... once the entries
// would exceed 16 a bucket. Holds no reference.
class EntityTypeMap {
public:
  EntityTypeMap();
  // h = h * 33 + c over the class name from 0, then over the model name, c the byte with A-Z
  // folded to lower case (unsigned 32-bit).
  static uint32_t Hash(const char* className, const char* modelName);

  // The first type entered under the key; null when none is.
  EntityType* Find(const char* className, const char* modelName) const;
  // The first type of the class name entered under `modelName` that `accept` takes.
  template <class Accept>
  EntityType* FindIf(const char* className, const char* modelName, Accept accept) const;
  // Enters the type under {its name, modelName}.
  void Add(EntityType* type, const RStringCT& modelName);
  // True when the type is entered under {its name, modelName}.
  bool Contains(const EntityType* type, const char* modelName) const;
  // Takes the type out (from under {its name, modelName}); false when it was not there. The last
  // entry out resets the map to 15 buckets.
  bool Remove(const EntityType* type, const char* modelName);
  void Clear();
  // Rehashes to 2^k - 1 buckets when that is fewer, 2^k the smallest power of two at or above
  // round-half-even(floor(count / 16) + 1.5), never below 15.
  void Compact();

  int Count() const { return count_; }
  int BucketCount() const { return static_cast<int>(buckets_.size()); }
  template <class Fn>
  void ForEach(Fn fn) const {
    for (const Bucket& bucket : buckets_) {
      for (const Entry& e : bucket) fn(e.type, e.model);
    }
  }

  static constexpr int kInitialBuckets = 15;
  static constexpr int kEntriesPerBucket = 16;

private:
  struct Entry {
    EntityType* type;
    RStringCT model;
    uint32_t hash;
  };
  using Bucket = std::vector<Entry>;
  static bool Matches(const Entry& e, const char* className, const char* modelName);
  const Bucket& BucketOf(uint32_t hash) const { return buckets_[hash % buckets_.size()]; }
  void Rehash(int bucketCount);

  std::vector<Bucket> buckets_;
  int count_ = 0;
};

class VehicleTypeBank : public MemoryFreeOnDemandHelper {
public:
  // Installs the bank's type classes, its lookup by name for the types' parent classes and its
  // cache for released types (the global bank, VehicleTypes), and registers the cache with the
  // memory manager.
  VehicleTypeBank();
  // A bank of a caller's own (the model viewer's): it makes and lists types like the global
  // one, finds their parent classes through the global bank and leaves the installed lookup
  // and cache alone. Released types go to the installed cache, which does not list them and
  // deletes them: the caller holds the types it was given for as long as it keeps the bank,
  // and asks the bank for nothing after letting one go.
  enum PrivateTag { kPrivate };
  explicit VehicleTypeBank(PrivateTag);
  ~VehicleTypeBank() override;
  VehicleTypeBank(const VehicleTypeBank&) = delete;
  VehicleTypeBank& operator=(const VehicleTypeBank&) = delete;

  // The type of that class name (compared without case) and model name (a type requested with
  // a model loads that model; its class's own model by name is the type without one), or null
  // for an unknown or empty name. A cached type leaves the cache.
  Ref<EntityType> New(const char* name, const char* shape = nullptr);
  // New for a model file: the class "Land_" + the file title of the model path (after the last
  // backslash, cut at the first dot), spaces turned to underscores; no model name.
  Ref<EntityType> NewForModel(const char* modelPath);
  static std::string LandClassName(const char* modelPath);
  // NewForModel, else the first listed type of scope above 0 whose model name equals the
  // given one (without case) and, with a simulation given, whose simulation equals it.
  Ref<EntityType> TypeForModel(const char* modelPath, const char* simulation = nullptr);
  // Whether the class can be made without waiting for configuration still to be streamed in:
  // a "#" name always is; otherwise the first root holding an entry of that name is asked to
  // make it (and its bases) available and answers; a name no root holds counts as ready.
  bool IsClassReady(const char* name);
  // The same for the "Land_" class of a model file.
  bool IsModelClassReady(const char* modelPath) { return IsClassReady(LandClassName(modelPath).c_str()); }
  // Makes a type with a class name known to the bank.
  void Add(EntityType* type);
  // The listed type bound to the model: first one whose simulation equals `simulation` (without
  // case), else any; null when none is.
  EntityType* FindTypeOfShape(const LODShape* shape, const char* simulation) const;
  // Takes a type whose last reference went: appended to the youngest generation, each of the
  // three totals gains one type and its TypeSize bytes, and the type records its size and the
  // current stamp.
  void CacheUnused(EntityType* type);
  // Forgets every type; the cached ones are deleted and the roots let go. The global bank
  // empties the weapon and magazine type banks first.
  void Clear();
  // Takes and locks the roots CfgVehicles, CfgAmmo and CfgNonAIVehicles once (a root still to
  // be streamed in is reported) and builds their name indexes. New does it before its first
  // creation from configuration.
  void OpenRoots();
  // Makes a type of every class of the roots, in root order, but those of vehicleClass
  // "Sounds" or "Mines" and those whose scope is given and above 0; each waits in the idle
  // cache until it is asked for.
  void Preload();
  static constexpr int kRootCount = 3;
  static constexpr const char* kRootNames[kRootCount] = {"CfgVehicles", "CfgAmmo", "CfgNonAIVehicles"};
  // Rehashes the map to fit its count (the world calls it when a mission starts or is loaded).
  void Compact() { map_.Compact(); }

  // ---- Idle cache
  // Moves every idle type one generation older (the oldest absorbs the middle one).
  void Age();
  // Frees one type of the oldest non-empty generation: out of the map and the cache, deleted;
  // its bytes, 0 with an empty cache. Safe to call from inside the bank's own work (it then
  // frees nothing).
  size_t FreeOneItem() override;
  // Frees idle types until the cache is empty; the bytes freed.
  size_t FreeAllIdle() { return FreeAll(); }
  float Priority() const override { return 0.2f; }
  RStringCT GetDebugName() const override { return RStringCT("VehTypes"); }
  size_t MemoryControlled() const override { return static_cast<size_t>(GetCacheTotal(kGenerations - 1).bytes); }
  void NewUsagePeriod() override { Age(); }

  static constexpr int kGenerations = 3;
  // The cache's cumulative totals: i counts the generations 0 (youngest) .. i.
  struct CacheTotal {
    int types = 0;
    int64_t bytes = 0;
  };
  CacheTotal GetCacheTotal(int i) const;
  // The idle types of one generation (0 youngest), oldest first.
  const std::list<EntityType*>& Generation(int g) const { return gens_[g]; }
  int GetCacheStamp() const { return stamp_; }
  bool IsCached(const EntityType* type) const;
  const EntityTypeMap& Map() const { return map_; }

private:
  // Clear, emptying the weapon and magazine banks first when asked.
  void ClearTypes(bool weaponBanks);
  // Deletes every idle type nothing holds again, out of the map and the cache.
  void FreeIdleTypes();
  bool Lists(const EntityType* type) const;
  void List(EntityType* type, const RStringCT& model);
  // Out of the cache's list, its bytes out of the totals; nothing for a type not in it.
  void TakeFromCache(EntityType* type);
  int GenerationOf(const EntityType* type) const;

  bool global_ = false;
  // The locked roots once opened (null before).
  struct Roots;
  std::unique_ptr<Roots> roots_;
  // Set while the bank changes its containers; a release asked for then frees nothing.
  bool busy_ = false;
  EntityTypeMap map_;
  // Idle types, owned, by generation (youngest first), each oldest first; with each one's place.
  std::list<EntityType*> gens_[kGenerations];
  std::unordered_map<const EntityType*, std::list<EntityType*>::iterator> cachePlace_;
  CacheTotal genTotals_[kGenerations];
  int stamp_ = 0;
};

// The model test of the landscape's object loading: the model (cut to 255 characters, folded to
// lower case) is in the shape bank with the load flags and its class property is empty or one
// of "treehard", "treesoft", "bushhard", "bushsoft".
bool VehicleTypeModelTest(const char* modelName, int loadFlags);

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
