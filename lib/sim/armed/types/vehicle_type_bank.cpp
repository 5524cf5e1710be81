#include "sim/armed/types/vehicle_type_bank.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/diagnostics/progress.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/strings/stringtable.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/diagnostics/global_alive.hpp"
#include "core/strings/path_utils.hpp"
#include "core/strings/rstring.hpp"
#include "entity/entity.hpp"
#include "entity/entity_kinds.hpp"
#include "entity/entity_services.hpp"
#include "entity/proxy_types.hpp"
#include "sim/armed/ballistics/shot_launch.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "terrain/landscape_object_factory.hpp"

namespace {

struct SimulationRow {
  const char* simulation;
  const char* typeClass;
};

// The type class of a CfgVehicles class by its simulation, in the order the rows are tried.
constexpr SimulationRow kVehicleRows[] = {
    {"house", "BuildingType"},        {"breakablehouseanimated", "BuildingType"},
    {"fire", "BuildingType"},         {"door", "DoorType"},
    {"church", "ChurchType"},         {"fountain", "FountainType"},
    {"flagcarrier", "FlagCarrierType"}, {"tank", "TankType"},
    {"zsu", "TankType"},              {"car", "CarType"},
    {"motorcycle", "MotorcycleType"}, {"ship", "ShipType"},
    {"soldierold", "ManType"},        {"soldier", "ManType"},
    {"helicopter", "HelicopterType"}, {"parachute", "ParachuteType"},
    {"airplane", "AirplaneType"},     {"lasertarget", "LaserTargetType"},
    {"nvmarker", "NVMarkerTargetType"}, {"artillerymarker", "ArtilleryMarkerTargetType"},
    {"thing", "ThingType"},           {"breakablehousepart", "ThingType"},
    {"breakablehouseanimatedpart", "ThingType"}, {"thingeffect", "ThingType"},
    {"vasi", "VASILightsType"},       {"seagull", "SeaGullType"},
    {"camera", "EntityPlainType"},    {"camconstruct", "EntityPlainType"},
    {"invisible", "InvisibleVehicleType"},
};

// The type class of a CfgNonAIVehicles class by its simulation ("road" makes no type).
constexpr SimulationRow kNonAIRows[] = {
    {"proxysubpart", "ProxySubpartType"}, {"proxyweapon", "ProxyWeaponType"},
    {"proxysecweapon", "ProxyWeaponType"}, {"proxyhandgun", "ProxyWeaponType"},
    {"proxyinventoryold", "ProxyWeaponType"}, {"streetlamp", "StreetLampType"},
    {"proxycrew", "ProxyCrewType"},        {"flag", "FlagType"},
    {"detector", "FlagType"},              {"detectorflag", "FlagType"},
    {"seagull", "SeaGullType"},            {"maverickweapon", "EntityPlainTypeNoProxy"},
};

// CfgNonAIVehicles simulations of plain types.
constexpr const char* kPlainSimulations[] = {
    "mark",  "objview", "camera", "camconstruct", "alwaysshow", "alwayshide", "scud", "temp",
    "smoke", "track", "smokesource", "destructioneffects", "objectdestructed", "explosion", "crater",
    "crateronvehicle", "slop", "dynamicsound", "soundonvehicle", "lightpoint", "thunderbolt", "editcursor",
};

template <size_t N>
const char* TypeClassOf(const SimulationRow (&rows)[N], const char* simulation) {
  for (const SimulationRow& row : rows) {
    if (CompareNoCase(row.simulation, simulation) == 0) return row.typeClass;
  }
  return nullptr;
}

ParamEntryPtr FindRootClass(const char* root, const char* name) {
  const ParamEntryPtr r = MainConfig().FindEntry(root);
  if (r.IsNull() || !r->IsClass()) return ParamEntryPtr();
  const ParamEntryPtr cls = r->FindEntry(name);
  return cls.NotNull() && cls->IsClass() ? cls : ParamEntryPtr();
}

RStringCT LowerValue(const ParamEntryPtr& entry) {
  RStringCT value = entry->GetValue();
  value.Lower();
  return value;
}

// A new type for the class name, not yet loaded; null when no root holds the class.
EntityType* MakeType(const char* name) {
  if (name[0] == '#') return new EntityInternalType(name);
  if (const ParamEntryPtr cls = FindRootClass("CfgVehicles", name)) {
    if ((cls >> "scope")->GetInt() <= 0) return new EntityAIType(cls);
    const RStringCT simulation = LowerValue(cls >> "simulation");
    const char* typeClass = TypeClassOf(kVehicleRows, simulation.CStr());
    if (CompareNoCase(name, "QXS_alice_emptydoor") == 0 && CompareNoCase(simulation.CStr(), "car") == 0) typeClass = "DoorType";
    if (!typeClass) {
      ReportMessage("Unrecognized CfgVehicles simulation %s in %s", simulation.CStr(), cls->GetContext().CStr());
    } else if (EntityType* type = CreateEntityTypeOfClass(typeClass, cls)) {
      return type;
    }
    return new EntityAIType(cls);
  }
  if (const ParamEntryPtr cls = FindRootClass("CfgAmmo", name)) {
    return new AmmoType(cls);
  }
  if (const ParamEntryPtr cls = FindRootClass("CfgNonAIVehicles", name)) {
    const RStringCT simulation = LowerValue(cls >> "simulation");
    if (CompareNoCase(simulation.CStr(), "road") == 0) return nullptr;
    const char* typeClass = TypeClassOf(kNonAIRows, simulation.CStr());
    for (const char* plain : kPlainSimulations) {
      if (!typeClass && CompareNoCase(simulation.CStr(), plain) == 0) typeClass = "EntityPlainType";
    }
    if (!typeClass) {
      ReportMessage("Unrecognized CfgNonAIVehicles simulation %s in %s", simulation.CStr(), cls->GetContext().CStr());
    } else if (EntityType* type = CreateEntityTypeOfClass(typeClass, cls)) {
      return type;
    }
    return new EntityType(cls);
  }
  return nullptr;
}

Ref<EntityType> FindBankType(const char* name, const char* shape) { return VehicleTypes().New(name, shape); }

void CacheInBank(EntityType* type) { VehicleTypes().CacheUnused(type); }

inline uint32_t FoldByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u;
}

// Sets a flag for the lifetime of the guard.
class BusyGuard {
public:
  explicit BusyGuard(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
  ~BusyGuard() { flag_ = was_; }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

private:
  bool& flag_;
  bool was_;
};

}  // namespace

// ---- EntityTypeMap

EntityTypeMap::EntityTypeMap() : buckets_(kInitialBuckets) {}

uint32_t EntityTypeMap::Hash(const char* className, const char* modelName) {
  uint32_t h = 0;
  for (const char* c = className ? className : ""; *c; c++) h = h * 33u + FoldByte(*c);
  for (const char* c = modelName ? modelName : ""; *c; c++) h = h * 33u + FoldByte(*c);
  return h;
}

bool EntityTypeMap::Matches(const Entry& e, const char* className, const char* modelName) {
  return CompareNoCase(e.type->GetName().CStr(), className) == 0 && CompareNoCase(e.model.CStr(), modelName) == 0;
}

EntityType* EntityTypeMap::Find(const char* className, const char* modelName) const {
  const uint32_t hash = Hash(className, modelName);
  for (const Entry& e : BucketOf(hash)) {
    if (e.hash == hash && Matches(e, className, modelName)) return e.type;
  }
  return nullptr;
}

template <class Accept>
EntityType* EntityTypeMap::FindIf(const char* className, const char* modelName, Accept accept) const {
  const uint32_t hash = Hash(className, modelName);
  for (const Entry& e : BucketOf(hash)) {
    if (e.hash == hash && Matches(e, className, modelName) && accept(e.type)) return e.type;
  }
  return nullptr;
}

void EntityTypeMap::Add(EntityType* type, const RStringCT& modelName) {
  const int newCount = count_ + 1;
  const int buckets = BucketCount();
  if (newCount > kEntriesPerBucket * buckets) {
    int i = buckets + 1;
    while (32 * i - 16 < newCount) i *= 2;
    Rehash(2 * i - 1);
  }
  const uint32_t hash = Hash(type->GetName().CStr(), modelName.CStr());
  buckets_[hash % buckets_.size()].push_back(Entry{type, modelName, hash});
  count_ = newCount;
}

bool EntityTypeMap::Contains(const EntityType* type, const char* modelName) const {
  const uint32_t hash = Hash(type->GetName().CStr(), modelName);
  for (const Entry& e : BucketOf(hash)) {
    if (e.type == type && CompareNoCase(e.model.CStr(), modelName) == 0) return true;
  }
  return false;
}

bool EntityTypeMap::Remove(const EntityType* type, const char* modelName) {
  const uint32_t hash = Hash(type->GetName().CStr(), modelName);
  Bucket& bucket = buckets_[hash % buckets_.size()];
  for (auto it = bucket.begin(); it != bucket.end(); ++it) {
    if (it->type != type || CompareNoCase(it->model.CStr(), modelName) != 0) continue;
    bucket.erase(it);
    if (--count_ == 0) Clear();
    return true;
  }
  return false;
}

void EntityTypeMap::Clear() {
  std::vector<Bucket> fresh(kInitialBuckets);
  buckets_.swap(fresh);
  count_ = 0;
}

void EntityTypeMap::Compact() {
  const double wanted = std::nearbyint(std::floor(count_ / static_cast<double>(kEntriesPerBucket)) + 1.5);
  int power = 1;
  while (power < wanted) power *= 2;
  const int buckets = std::max(power - 1, kInitialBuckets);
  if (buckets < BucketCount()) Rehash(buckets);
}

void EntityTypeMap::Rehash(int bucketCount) {
  std::vector<Bucket> fresh(static_cast<size_t>(bucketCount));
  // Old buckets in order: entries of one key keep their order (the first entered answers).
  for (Bucket& bucket : buckets_) {
    for (Entry& e : bucket) fresh[e.hash % fresh.size()].push_back(std::move(e));
  }
  buckets_.swap(fresh);
}

// ---- VehicleTypeBank

EntityType* VehicleTypeBank::FindTypeOfShape(const LODShape* shape, const char* simulation) const {
  if (!shape) return nullptr;
  EntityType* exact = nullptr;
  EntityType* any = nullptr;
  map_.ForEach([&](EntityType* type, const RStringCT&) {
    if (exact || type->GetShape() != shape) return;
    if (CompareNoCase(type->GetSimulation().CStr(), simulation) == 0) exact = type;
    if (!any) any = type;
  });
  return exact ? exact : any;
}

VehicleTypeBank::VehicleTypeBank() : global_(true) {
  RegisterEntityFrameworkKinds();
  RegisterArmedEntityKinds();
  SetEntityTypeFinder(&FindBankType);
  SetEntityTypeCache(&CacheInBank);
  RegisterFreeOnDemandMemory(this);
}

VehicleTypeBank::VehicleTypeBank(PrivateTag) {
  // The type classes and the lookups are the global bank's.
  VehicleTypes();
}

VehicleTypeBank::~VehicleTypeBank() {
  // Types released after the global bank is gone are deleted.
  if (global_ && GetEntityTypeCache() == &CacheInBank) SetEntityTypeCache(nullptr);
  // At exit the weapon and magazine banks may be gone already: they are left alone.
  ClearTypes(false);
}

Ref<EntityType> VehicleTypeBank::New(const char* name, const char* shape) {
  if (!name || !*name) return Ref<EntityType>();
  const char* model = shape ? shape : "";
  EntityType* found = map_.Find(name, model);
  if (!found && *model) {
    // Types handed to the bank by code answer for every model; a type loaded without a model
    // name answers for its class's own model by name too (a creation message or a save names
    // the model the type loaded).
    const RStringCT normalized = NormalizeShapeName(RStringCT(model));
    found = map_.FindIf(name, "", [&](const EntityType* type) {
      return type->GetParamClass().IsNull() ||
             (!type->GetModelPath().IsEmpty() && CompareNoCase(type->GetModelPath().CStr(), normalized.CStr()) == 0);
    });
  }
  if (found) {
    if (found->GetCacheStamp() >= 0) TakeFromCache(found);
    return Ref<EntityType>(found);
  }
  if (name[0] != '#') OpenRoots();
  Ref<EntityType> type(MakeType(name));
  if (!type) return type;
  if (name[0] == '#') type->InitInternal(name, model);
  else if (type->GetParamClass().NotNull()) type->Load(type->GetParamClass(), model);
  List(type.GetRef(), RStringCT(model));
  return type;
}

std::string VehicleTypeBank::LandClassName(const char* modelPath) { return LandClassOfModel(modelPath).CStr(); }

Ref<EntityType> VehicleTypeBank::NewForModel(const char* modelPath) {
  return New(LandClassName(modelPath).c_str(), "");
}

Ref<EntityType> VehicleTypeBank::TypeForModel(const char* modelPath, const char* simulation) {
  if (Ref<EntityType> type = NewForModel(modelPath)) return type;
  EntityType* first = nullptr;
  const RStringCT normalized = NormalizeShapeName(RStringCT(modelPath ? modelPath : ""));
  map_.ForEach([&](EntityType* type, const RStringCT&) {
    if (first || type->GetScope() <= 0 || CompareNoCase(type->GetModelPath().CStr(), normalized.CStr()) != 0) return;
    if (simulation && CompareNoCase(type->GetSimulation().CStr(), simulation) != 0) return;
    first = type;
  });
  if (first && first->GetCacheStamp() >= 0) TakeFromCache(first);
  return Ref<EntityType>(first);
}

void VehicleTypeBank::Add(EntityType* type) {
  // A type without a class name is never asked for by name (and is deleted, not cached).
  if (type && !type->GetName().IsEmpty() && !Lists(type)) List(type, RStringCT());
}

void VehicleTypeBank::List(EntityType* type, const RStringCT& model) {
  const BusyGuard guard(busy_);
  map_.Add(type, model);
}

bool VehicleTypeBank::Lists(const EntityType* type) const {
  return map_.Contains(type, type->GetShapeNameOverride().CStr()) || map_.Contains(type, "");
}

bool VehicleTypeBank::IsCached(const EntityType* type) const { return cachePlace_.count(type) != 0; }

int VehicleTypeBank::GenerationOf(const EntityType* type) const {
  return std::min(stamp_ - type->GetCacheStamp(), kGenerations - 1);
}

VehicleTypeBank::CacheTotal VehicleTypeBank::GetCacheTotal(int i) const {
  CacheTotal total;
  for (int g = 0; g <= i && g < kGenerations; g++) {
    total.types += genTotals_[g].types;
    total.bytes += genTotals_[g].bytes;
  }
  return total;
}

void VehicleTypeBank::TakeFromCache(EntityType* type) {
  const auto place = cachePlace_.find(type);
  if (place == cachePlace_.end()) return;
  const BusyGuard guard(busy_);
  const int g = GenerationOf(type);
  gens_[g].erase(place->second);
  cachePlace_.erase(place);
  genTotals_[g].types--;
  genTotals_[g].bytes -= type->GetCachedSize();
  type->SetCacheRecord(0, -1);
}

void VehicleTypeBank::CacheUnused(EntityType* type) {
  if (!type) return;
  // A type handed out raw while cached and then held and released again comes back once.
  TakeFromCache(type);
  // A type the bank does not list can never be asked for again.
  if (!Lists(type)) {
    EntityType::DeleteUnused(type);
    return;
  }
  const int size = type->TypeSize();
  const BusyGuard guard(busy_);
  cachePlace_[type] = gens_[0].insert(gens_[0].end(), type);
  genTotals_[0].types++;
  genTotals_[0].bytes += size;
  type->SetCacheRecord(size, stamp_);
}

void VehicleTypeBank::Age() {
  const BusyGuard guard(busy_);
  // Records stay in their lists (splice keeps the places valid); the stamp tells the generation.
  for (int g = kGenerations - 1; g > 0; g--) {
    gens_[g].splice(gens_[g].end(), gens_[g - 1]);
    genTotals_[g].types += genTotals_[g - 1].types;
    genTotals_[g].bytes += genTotals_[g - 1].bytes;
    genTotals_[g - 1] = CacheTotal();
  }
  // Types older than the oldest generation stay in it: their age is capped when read.
  stamp_++;
}

size_t VehicleTypeBank::FreeOneItem() {
  // Asked from inside the bank's own work (an allocation while a container changes): nothing.
  if (busy_) return 0;
  EntityType* type = nullptr;
  for (int g = kGenerations - 1; g >= 0 && !type; g--) {
    if (!gens_[g].empty()) type = gens_[g].front();
  }
  if (!type) return 0;
  const size_t bytes = static_cast<size_t>(type->GetCachedSize());
  TakeFromCache(type);
  {
    const BusyGuard guard(busy_);
    if (!map_.Remove(type, type->GetShapeNameOverride().CStr())) map_.Remove(type, "");
  }
  // Out of every container first: deleting the type releases its parent, which comes back here.
  if (type->RefCounter() == 0) EntityType::DeleteUnused(type);
  return bytes;
}

struct VehicleTypeBank::Roots {
  ParamEntryPtr root[kRootCount];
};

void VehicleTypeBank::OpenRoots() {
  if (roots_) return;
  roots_ = std::make_unique<Roots>();
  for (int i = 0; i < kRootCount; i++) {
    ParamEntryPtr& root = roots_->root[i];
    root = MainConfig().FindEntry(kRootNames[i]);
    if (root.IsNull()) continue;
    // A root still to be streamed in is read piecemeal by every creation.
    if (root->GetPlaceholderInterface()) {
      LogMessage("Warning: %s missing in PreloadConfig - may slow down vehicle creation", kRootNames[i]);
    }
    if (root->IsClass()) root->OptimizeFind();
  }
}

bool VehicleTypeBank::IsClassReady(const char* name) {
  if (!name || name[0] == '#') return true;
  OpenRoots();
  for (const ParamEntryPtr& root : roots_->root) {
    ParamClass* cls = root.GetClass();
    // The own entry, loaded or still a placeholder: looking it up by inheritance would read it.
    if (cls && cls->FindOwnEntry(name)) return cls->Request(name, true);
  }
  return true;
}

void VehicleTypeBank::Preload() {
  OpenRoots();
  for (const ParamEntryPtr& root : roots_->root) {
    if (root.IsNull() || !root->IsClass()) continue;
    for (int i = 0; i < root->GetEntryCount(); i++) {
      const ParamEntryPtr cls = root->GetEntry(i);
      if (cls.IsNull() || !cls->IsClass()) continue;
      ProgressRefresh();
      GlobalAlive();
      if (const ParamEntryPtr kind = cls->FindEntry("vehicleClass"); kind.NotNull() && !kind->IsClass()) {
        const RStringCT value = kind->GetValue();
        if (CompareNoCase(value.CStr(), "Sounds") == 0 || CompareNoCase(value.CStr(), "Mines") == 0) continue;
      }
      if (const ParamEntryPtr scope = cls->FindEntry("scope"); scope.NotNull() && !scope->IsClass() && scope->GetInt() > 0) {
        continue;
      }
      // Made and let go at once: the type waits in the idle cache.
      (void)New(cls->GetName().CStr(), "");
    }
  }
}

void VehicleTypeBank::Clear() { ClearTypes(global_); }

void VehicleTypeBank::ClearTypes(bool weaponBanks) {
  // The weapon and magazine types go with the global bank: they lock their configuration
  // classes as the entity types do, and the ammunition types they let go come back to the cache
  // emptied below.
  if (weaponBanks) {
    WeaponTypes().Clear();
    MagazineTypes().Clear();
  }
  // The idle types go, the map is reset, and the idle types that came back meanwhile (a deleted
  // type releases its parent, which then enters the cache) go too.
  FreeIdleTypes();
  {
    const BusyGuard guard(busy_);
    map_.Clear();
  }
  FreeIdleTypes();
  roots_.reset();
}

void VehicleTypeBank::FreeIdleTypes() {
  // A deleted type releases its parent, which may enter the cache and goes in turn.
  const auto idle = [this] {
    return !gens_[0].empty() || !gens_[1].empty() || !gens_[2].empty();
  };
  while (!busy_ && idle()) FreeOneItem();
}

VehicleTypeBank& VehicleTypes() {
  static VehicleTypeBank bank;
  return bank;
}

bool VehicleTypeModelTest(const char* modelName, int loadFlags) { return IsPlainOrVegetationModel(modelName, loadFlags); }

namespace {
// The kind a type's factory gives a new object when it is primary, and the one of objects made
// by name.
constexpr int kStateCreated = KindPrimary;
constexpr int kStateCreatedByName = KindEntity;

void MarkCreatedByName(Entity* entity) {
  if (entity && entity->GetObjectState() == kStateCreated) entity->SetObjectState(kStateCreatedByName);
}

// Keeps an object that is an entity; anything else is released.
Entity* KeepEntity(Object* object) {
  Entity* entity = DynCast<Entity>(object);
  if (!entity && object) {
    Ref<Object> release(object);
  }
  return entity;
}
}  // namespace

namespace {
// A class whose add-on the mission does not list is warned about and used all the same. An AI
// type warns once: without a main display (a dedicated server) the check answers false for
// every class of an unlisted add-on, and a line per entity would flood the report.
void CheckAddon(EntityType* type) {
  const ParamClass* cls = type->GetParamClass().GetClass();
  if (!cls || GEntityServices().IsClassActive(*cls)) return;
  EntityAIType* ai = DynCast<EntityAIType>(type);
  if (ai && ai->_addonWarned) return;
  if (ai) ai->_addonWarned = true;
  WarningMessage("%s\n%s", LocalizeString("STR_MSG_ADDON_MISSING").CStr(), cls->GetSourceName().CStr());
}
// Finishes a newly made object: an armed entity takes its type's weapons now that its own
// overrides are in place.
Object* FinishCreatedObject(Object* object) {
  if (EntityAIFull* armed = DynCast<EntityAIFull>(object)) armed->InitWeaponsFromType();
  return object;
}
}  // namespace

Entity* CreateEntityOfType(EntityType* type, int creationFlag) {
  if (!type) return nullptr;
  CheckAddon(type);
  if (type->GetScope() <= EntityType::kScopePrivate) {
    LogMessage("Cannot create entity with abstract type %s (scope = private?)", type->GetName().CStr());
    return nullptr;
  }
  // The type's model data stays built for the call; the new entity holds its own reference.
  type->AddShapeRef();
  Entity* entity = KeepEntity(FinishCreatedObject(type->CreateEntity(creationFlag)));
  type->ReleaseShapeRef();
  return entity;
}

Entity* CreateVehicleByName(const char* name, const char* shape, int creationFlag) {
  const Ref<EntityType> type = VehicleTypes().New(name, shape);
  ProgressRefresh();
  if (!type || !type->IsAIType()) {
    SeverityMessage(3, "Bad vehicle type %s", name ? name : "");
    return nullptr;
  }
  Entity* entity = CreateEntityOfType(type, creationFlag);
  MarkCreatedByName(entity);
  return entity;
}

Object* CreateObjectOfType(EntityType* type, int creationFlag) {
  if (!type) return nullptr;
  // A light-effect class builds the drifting light only for a ThingType (its factory refuses
  // any other type, which then takes the ordinary road).
  if (CompareNoCase(type->GetSimulation().CStr(), "thingeffect") == 0) {
    type->AddShapeRef();
    Object* light = CreateEntityOfClass(kThingEffectLightClass, type, creationFlag);
    type->ReleaseShapeRef();
    if (light) return light;
  }
  if (type->IsAIType()) return CreateEntityOfType(type, creationFlag);
  // Ammunition makes the shot of its kind, with no shooter.
  if (AmmoType* ammo = DynCast<AmmoType>(type)) {
    ShotRequest request;
    request.ammo = ammo;
    return CreateShot(request);
  }
  type->AddShapeRef();
  Object* object = FinishCreatedObject(type->CreateEntity(creationFlag));
  type->ReleaseShapeRef();
  return object;
}

Entity* CreateNonAIVehicle(EntityType* type, const char* shape) {
  Entity* entity = KeepEntity(CreateObjectOfType(type, 0));
  if (!entity) {
    LogMessage("Cannot create non-ai vehicle %s,%s", type ? type->GetName().CStr() : "", shape ? shape : "");
    return nullptr;
  }
  MarkCreatedByName(entity);
  return entity;
}

Entity* CreateNonAIVehicle(const char* name, const char* shape, int creationFlag) {
  const Ref<EntityType> type = VehicleTypes().New(name, shape);
  ProgressRefresh();
  Entity* entity = KeepEntity(CreateObjectOfType(type, creationFlag));
  if (!entity) {
    LogMessage("Cannot create non-ai vehicle %s,%s", name ? name : "", shape ? shape : "");
    return nullptr;
  }
  MarkCreatedByName(entity);
  return entity;
}
