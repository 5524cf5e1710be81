#include "armed/vehicle_type_bank.hpp"

#include "armed/entity_ai.hpp"
#include "config/main/main_config.hpp"
#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/strings/path_utils.hpp"
#include "core/strings/rstring.hpp"
#include "entity/entity.hpp"
#include "entity/entity_kinds.hpp"
#include "entity/proxy_types.hpp"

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
    if (EntityType* type = CreateEntityTypeOfClass("AmmoType", cls)) return type;
    return new EntityType(cls);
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

}  // namespace

EntityType* VehicleTypeBank::FindTypeOfShape(const LODShape* shape, const char* simulation) const {
  if (!shape) return nullptr;
  EntityType* any = nullptr;
  for (const auto& entry : byName_) {
    for (EntityType* type : entry.second) {
      if (type->GetShape() != shape) continue;
      if (CompareNoCase(type->GetSimulation().CStr(), simulation) == 0) return type;
      if (!any) any = type;
    }
  }
  return any;
}

VehicleTypeBank::VehicleTypeBank() : global_(true) {
  RegisterEntityFrameworkKinds();
  RegisterArmedEntityKinds();
  SetEntityTypeFinder(&FindBankType);
  SetEntityTypeCache(&CacheInBank);
}

VehicleTypeBank::VehicleTypeBank(PrivateTag) {
  // The type classes and the lookups are the global bank's.
  VehicleTypes();
}

VehicleTypeBank::~VehicleTypeBank() {
  // Types released after the global bank is gone are deleted.
  if (global_ && GetEntityTypeCache() == &CacheInBank) SetEntityTypeCache(nullptr);
  Clear();
}

namespace {

std::string LowerName(const char* name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

Ref<EntityType> VehicleTypeBank::New(const char* name, const char* shape) {
  if (!name || !*name) return Ref<EntityType>();
  const char* model = shape ? shape : "";
  const auto named = byName_.find(LowerName(name));
  if (named != byName_.end()) {
    for (EntityType* type : named->second) {
      // Types handed to the bank by code answer for every model; loaded ones for their own.
      bool found = type->GetParamClass().IsNull() || CompareNoCase(type->GetShapeNameOverride().CStr(), model) == 0;
      // A type loaded without an override answers for its class's own model by name too (a
      // creation message or a save names the model the type loaded).
      found = found || (type->GetShapeNameOverride().IsEmpty() && !type->GetModelPath().IsEmpty() &&
                        CompareNoCase(type->GetModelPath().CStr(), NormalizeShapeName(RStringCT(model)).CStr()) == 0);
      if (!found) continue;
      TakeFromCache(type);
      return Ref<EntityType>(type);
    }
  }
  Ref<EntityType> type(MakeType(name));
  if (!type) return type;
  if (name[0] == '#') type->InitInternal(name, model);
  else if (type->GetParamClass().NotNull()) type->Load(type->GetParamClass(), model);
  List(type.GetRef());
  return type;
}

void VehicleTypeBank::Add(EntityType* type) {
  // A type without a class name is never asked for by name (and is deleted, not cached).
  if (type && !type->GetName().IsEmpty() && !Lists(type)) List(type);
}

void VehicleTypeBank::List(EntityType* type) {
  if (!listed_.insert(type).second) return;
  byName_[LowerName(type->GetName().CStr())].push_back(type);
}

bool VehicleTypeBank::Lists(const EntityType* type) const { return listed_.count(type) != 0; }

bool VehicleTypeBank::IsCached(const EntityType* type) const { return cachePlace_.count(type) != 0; }

void VehicleTypeBank::TakeFromCache(EntityType* type) {
  const auto place = cachePlace_.find(type);
  if (place == cachePlace_.end()) return;
  cache_.erase(place->second);
  cachePlace_.erase(place);
  for (CacheTotal& total : totals_) {
    total.types--;
    total.bytes -= type->GetCachedSize();
  }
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
  cachePlace_[type] = cache_.insert(cache_.end(), type);
  for (CacheTotal& total : totals_) {
    total.types++;
    total.bytes += size;
  }
  type->SetCacheRecord(size, stamp_);
}

void VehicleTypeBank::Clear() {
  byName_.clear();
  listed_.clear();
  // A deleted type releases its parent, which then comes back here unlisted and goes too; a
  // cached type that something holds again is only forgotten (it goes with its last holder).
  while (!cache_.empty()) {
    EntityType* type = cache_.back();
    TakeFromCache(type);
    if (type->RefCounter() == 0) EntityType::DeleteUnused(type);
  }
}

VehicleTypeBank& VehicleTypes() {
  static VehicleTypeBank bank;
  return bank;
}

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

Entity* CreateEntityOfType(EntityType* type, int creationFlag) {
  if (!type) return nullptr;
  if (type->GetScope() == EntityType::kScopePrivate) {
    LogMessage("Cannot create entity with abstract type %s (scope = private?)", type->GetName().CStr());
    return nullptr;
  }
  // The type's model data stays built for the call; the new entity holds its own reference.
  type->AddShapeRef();
  Entity* entity = KeepEntity(type->CreateEntity(creationFlag));
  type->ReleaseShapeRef();
  return entity;
}

Entity* CreateVehicleByName(const char* name, const char* shape, int creationFlag) {
  const Ref<EntityType> type = VehicleTypes().New(name, shape);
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
  type->AddShapeRef();
  Object* object = type->CreateEntity(creationFlag);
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
  Entity* entity = KeepEntity(CreateObjectOfType(type, creationFlag));
  if (!entity) {
    LogMessage("Cannot create non-ai vehicle %s,%s", name ? name : "", shape ? shape : "");
    return nullptr;
  }
  MarkCreatedByName(entity);
  return entity;
}
