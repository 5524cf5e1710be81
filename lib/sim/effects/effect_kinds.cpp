/*
 * Connects the effect, building and marker entities to the ways the engine creates them.
 * RegisterEffectsEntityKinds installs the creators, handlers, services, messages and named classes
 * that the rest of the program calls through. A landscape model then goes through
 * CreateTypedLandscapeObject, which finds or makes its type, checks it and picks the object's
 * class by the type's simulation name. BuildingType collects path points and number plates while
 * its shape is set up, and Building later uses them to find positions and to draw its house
 * number.
 */
#include "sim/effects/destruction/laid_charge_services.hpp"
#include "sim/effects/effect_kinds.hpp"

#include <cstdio>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/strings/path_utils.hpp"
#include "entity/entity_kinds.hpp"
#include "sim/armed/ballistics/shot_launch.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/destruction/crater_messages.hpp"
#include "sim/effects/particles/blood_pool.hpp"
#include "sim/effects/postponed_events.hpp"
#include "sim/effects/shots/shot.hpp"
#include "sim/effects/shots/shot_factory.hpp"
#include "sim/effects/shots/shot_messages.hpp"
#include "sim/effects/soldier_caches.hpp"
#include "sim/effects/triggers/detector_messages.hpp"
#include "sim/soldier/person.hpp"
#include "terrain/landscape_object_factory.hpp"

SIM_DEFINE_CLASS_TOKEN(Explosion)
SIM_DEFINE_CLASS_TOKEN(Crater)
SIM_DEFINE_CLASS_TOKEN(CraterOnVehicle)
SIM_DEFINE_CLASS_TOKEN(Slop)
SIM_DEFINE_CLASS_TOKEN(LightPointEntity)
SIM_DEFINE_CLASS_TOKEN(Smoke)
SIM_DEFINE_CLASS_TOKEN(Cloudlet)
SIM_DEFINE_CLASS_TOKEN(DynSoundSource)
SIM_DEFINE_CLASS_TOKEN(CParticleSource)
SIM_DEFINE_CLASS_TOKEN(Building)
SIM_DEFINE_CLASS_TOKEN(Church)
SIM_DEFINE_CLASS_TOKEN(Fountain)
SIM_DEFINE_CLASS_TOKEN(LaserTarget)
SIM_DEFINE_CLASS_TOKEN(ArtilleryMarkerTarget)
SIM_DEFINE_CLASS_TOKEN(NVMarkerTarget)
SIM_DEFINE_CLASS_TOKEN(Door)
SIM_DEFINE_CLASS_TOKEN(BuildingType)
SIM_DEFINE_CLASS_TOKEN(ChurchType)
SIM_DEFINE_CLASS_TOKEN(FountainType)
SIM_DEFINE_CLASS_TOKEN(LaserTargetType)
SIM_DEFINE_CLASS_TOKEN(ArtilleryMarkerTargetType)
SIM_DEFINE_CLASS_TOKEN(NVMarkerTargetType)
SIM_DEFINE_CLASS_TOKEN(DoorType)
SIM_DEFINE_CLASS_TOKEN(Detector)
SIM_DEFINE_CLASS_TOKEN(Shot)
SIM_DEFINE_CLASS_TOKEN(ShotShell)
SIM_DEFINE_CLASS_TOKEN(ShotBullet)

Object* ChurchType::CreateEntity(int creationFlag) { return new Church(this, ObjectId()); }
// The object starts with a default id; whoever creates it gives it the real one through SetIds.
Object* FountainType::CreateEntity(int creationFlag) { return new Fountain(this, ObjectId()); }
Object* LaserTargetType::CreateEntity(int creationFlag) { return new LaserTarget(this, 1); }
Object* ArtilleryMarkerTargetType::CreateEntity(int creationFlag) { return new ArtilleryMarkerTarget(this, 1); }
Object* NVMarkerTargetType::CreateEntity(int creationFlag) { return new NVMarkerTarget(this, 1); }
Object* DoorType::CreateEntity(int creationFlag) { return new Door(this, 0); }
ObjectVisualState* DoorType::CreateVisualState() const { return new TransportVisualState(this); }

// The simulation name picks the class without regard to case, and an unknown name gives null,
// which the caller has to expect. The two house names are also tested in CreateBySimulation, so a
// new building simulation belongs in both places; "fire" is made only here.
Object* BuildingType::CreateEntity(int creationFlag) {
  const char* simulation = GetSimulation().CStr();
  if (CompareNoCase(simulation, "fire") == 0) return new Fireplace(this);
  if (CompareNoCase(simulation, "house") == 0 || CompareNoCase(simulation, "breakablehouseanimated") == 0) {
    return new Building(this, ObjectId(), 1);
  }
  return nullptr;
}

namespace {

// The path-level points named prefix1, prefix2, ... up to the first name the level lacks.
void ReadNumberedPathPoints(const Shape& paths, const char* prefix, AutoArray<int>& points) {
  // Emptied first, so that reading a model again does not append to the old points.
  points.Clear();
  for (int i = 1;; i++) {
    char name[32];
    std::snprintf(name, sizeof(name), "%s%d", prefix, i);
    const int point = paths.PointIndex(name);
    // Numbering must start at 1 and have no gaps: with In1, In2 and In4 the list gets two points
    // and In4 is never looked up.
    if (point < 0) return;
    points.Add(point);
  }
}

}  // namespace

// The base class goes first, because the model is read right after it. A type without a model or
// without a path level ends with both lists empty, and FindPosition then finds nothing.
void BuildingType::InitShape() {
  EntityAIType::InitShape();
  entrances.Clear();
  positions.Clear();
  const LODShape* model = GetShape();
  const int level = model ? model->FindPaths() : -1;
  const Shape* paths = level >= 0 ? model->GetLevelLocked(level) : nullptr;
  if (paths) {
    ReadNumberedPathPoints(*paths, "In", entrances);
    ReadNumberedPathPoints(*paths, "Pos", positions);
  }
  // This runs even when no path level was found.
  ReadPathGraph();
  const ParamEntryPtr& cls = GetParamClass();
  // "HouseNumbers" counts only when it is a class; a missing entry or a plain value is passed to
  // the plates as a null entry.
  const ParamEntryPtr numbers = cls.NotNull() && cls->IsClass() ? cls->FindEntry("HouseNumbers") : ParamEntryPtr();
  const ParamEntryPtr fontName = MainConfig().FindEntry("fontPlate");
  plates.Load(model, numbers.NotNull() && numbers->IsClass() ? numbers : ParamEntryPtr(),
              fontName.NotNull() ? fontName->GetValue().CStr() : "");
}

// Undoes InitShape in reverse: the plates were loaded from the model, so they are cleared before
// the base class lets its shape data go.
void BuildingType::DeinitShape() {
  plates.Clear();
  EntityAIType::DeinitShape();
}

// The plates of a level are set up from its drawn shape, so the base class has to prepare the
// level first. Without a model or that level they are left alone.
void BuildingType::InitShapeLevel(int level) {
  EntityAIType::InitShapeLevel(level);
  if (const LODShape* model = GetShape())
    if (const Shape* drawn = model->GetLevelLocked(level)) plates.InitLevel(*drawn, level);
}

// The plates are told about every level that goes, including one that InitShapeLevel skipped.
void BuildingType::DeinitShapeLevel(int level) {
  plates.DeinitLevel(level);
  EntityAIType::DeinitShapeLevel(level);
}

// Object numbers count from 0 and house numbers from 1, so object 41 shows "42". The text is made
// once here and reused by each DrawLevel; a building whose ids were never set has no number text.
void Building::SetIds(int objectNumber, ObjectId id) {
  EntityAIFull::SetIds(objectNumber, id);
  char text[16];
  std::snprintf(text, sizeof(text), "%d", objectNumber + 1);
  houseNumber_ = text;
}

namespace {

// A building without an AI type counts as not showing its weapon cargo.
bool ShowsWeaponCargo(const Building& building) {
  const EntityAIType* type = building.GetAIType();
  return type && type->_showWeaponCargo;
}

}  // namespace

// A building whose type shows weapon cargo is never drawn instanced; for the others the base class
// decides. CanInstanceShadow makes the same test, so keep the two alike, or a building and its
// shadow would be treated differently.
bool Building::CanDrawInstanced(int level, float distance2, const DrawParameters& dp) const {
  return !ShowsWeaponCargo(*this) && EntityAIFull::CanDrawInstanced(level, distance2, dp);
}

bool Building::CanInstanceShadow(int level) const {
  return !ShowsWeaponCargo(*this) && EntityAIFull::CanInstanceShadow(level);
}

void Building::DrawLevel(int context, int level, uint32_t clipFlags, uint32_t specialMask, const DrawParameters& dp,
                         float lodTarget, float distance2, const Matrix4P& transform, const ProxyDrawContext* proxy) {
  EntityAIFull::DrawLevel(context, level, clipFlags, specialMask, dp, lodTarget, distance2, transform, proxy);
  // The plates come after the building itself and use the same level and transform, so the number
  // follows the house.
  if (const auto* type = DynCast<const BuildingType>(GetEntityType())) type->plates.Draw(level, transform, houseNumber_.CStr());
}

// Returns the index into the type's positions, not the vertex index, or -1 when nothing fits. The
// first position within the limit wins, even if a later one is nearer. With positions {12, 30} and
// a point at vertex 30 the answer is 1. The limit is a squared distance: 0.25 allows half a metre.
int Building::FindPosition(const Vector3& point, float maxDistance2) const {
  const BuildingType* type = DynCast<const BuildingType>(GetEntityType());
  const LODShape* model = GetShape();
  const int level = model ? model->FindPaths() : -1;
  const Shape* paths = level >= 0 ? model->GetLevelLocked(level) : nullptr;
  if (!type || !paths) return -1;
  for (int i = 0; i < type->positions.Size(); i++) {
    const int index = type->positions[i];
    // An index outside the path level's vertices is skipped, but it keeps its place, so the
    // numbers of later positions do not shift.
    if (index < 0 || index >= paths->NVertices()) continue;
    // Path points are in model space and the given point is in world space, hence the transform
    // before the subtraction.
    if ((Transform() * paths->Pos(index) - point).SquareSize() <= maxDistance2) return i;
  }
  return -1;
}

namespace {

bool Is(const RStringCT& text, const char* name) { return CompareNoCase(text.CStr(), name) == 0; }

// The object of a building-like type's simulation; null for a plain object.
Object* CreateBySimulation(EntityType* type, LODShape* model, const RStringCT& modelClass) {
  const RStringCT& simulation = type->GetSimulation();
  if (Is(simulation, "house") || Is(simulation, "breakablehouseanimated")) return new Building(type, ObjectId(), 1);
  if (Is(simulation, "church")) return new Church(type, ObjectId());
  if (Is(simulation, "fountain")) return new Fountain(type, ObjectId());
  if (Is(simulation, "vasi")) {
    // The lights need their own type class; a type with this simulation but another class gives
    // null without a report.
    VASILightsType* vasi = DynCast<VASILightsType>(type);
    return vasi ? new VASILights(vasi, ObjectId()) : nullptr;
  }
  // These two names are expected here and give null quietly, while any other unknown name is
  // reported below.
  if (Is(simulation, "flagcarrier") || Is(simulation, "collection")) return nullptr;
  ReportMessage("Bad simulation %s, type %s (class=%s), %s", simulation.CStr(), type->GetName().CStr(),
                modelClass.CStr(), model->GetName().CStr());
  return nullptr;
}

}  // namespace

// Null means that no typed object was made, and the caller has to handle it. On success the caller
// gets a new object with its number and id already set.
Object* CreateTypedLandscapeObject(LODShape* model, const RStringCT& modelClass, int objectNumber, ObjectId id) {
  if (!model) return nullptr;
  EntityType* type = VehicleTypes().FindTypeOfShape(model, modelClass.CStr());
  // The first object of a model whose type nothing has made yet makes it: the island's houses,
  // churches and fountains are typed by the "Land_" class of their model file before the first
  // of them is created (the objects then hold the type).
  Ref<EntityType> made;
  if (!type) {
    // The reference keeps a newly made type alive until the function returns, because type itself
    // is only a raw pointer. If no object takes the type, this reference is dropped on return.
    made = VehicleTypes().NewForModel(model->GetName().CStr());
    // The type made for the name is accepted only if its model path, ignoring case, equals this
    // model's normalized name. Otherwise the object would get a type that describes another model.
    if (!made || CompareNoCase(made->GetModelPath().CStr(), NormalizeShapeName(model->GetName()).CStr()) != 0) return nullptr;
    type = made.GetRef();
  }
  // Street lamps are recognized by the model's class, not by the type's simulation, and leave
  // before the checks below, so a lamp type needs neither a simulation nor a public scope. The id
  // goes in through the constructor, which leaves only the number to set.
  if (Is(modelClass, "streetlamp")) {
    StreetLampType* lampType = DynCast<StreetLampType>(type);
    if (!lampType) return nullptr;
    StreetLamp* lamp = new StreetLamp(model, lampType, id);
    lamp->SetObjectNumber(objectNumber);
    return lamp;
  }
  if (!DynCast<EntityAIType>(type)) {
    ReportMessage("Non-ai EntityAIType");
    return nullptr;
  }
  if (type->GetSimulation().IsEmpty()) {
    ReportMessage("No simulation: %s", type->GetName().CStr());
    return nullptr;
  }
  // Scope 0 or less is refused; 1 and above pass.
  if (type->GetScope() <= 0) {
    ReportMessage("Cannot create object with abstract type %s (scope = private?)", type->GetName().CStr());
    return nullptr;
  }
  // The model data stays built while the object takes it.
  type->AddShapeRef();
  // Nothing may return between AddShapeRef and ReleaseShapeRef, or the type would keep its model
  // data for good. The release therefore comes before the null test on the object.
  Object* object = CreateBySimulation(type, model, modelClass);
  type->ReleaseShapeRef();
  // The call is virtual: for a building it also writes the house number.
  if (object) object->SetIds(objectNumber, id);
  return object;
}

// Has to run before landscape objects, shots or entities are created by name, since those paths go
// through what is installed here. A new entity class that is to be created by name needs its own
// line below.
void RegisterEffectsEntityKinds() {
  SetTypedLandscapeObjectCreator(&CreateTypedLandscapeObject);
  SetShotFactory(&NewShot);
  // Nothing happens if the missile is not a shot. A countermeasure that is not a shot is passed on
  // as null, so OnCounterMeasure must accept that.
  SetCounterMeasureHandler([](Entity* missile, Entity* countermeasure, int count) {
    if (auto* shot = DynCast<Shot>(missile)) shot->OnCounterMeasure(DynCast<Shot>(countermeasure), count);
  });
  InstallDestructionFactory();
  InstallSoldierCaches();
  // The services look up the soldier cache on each call, not when installed. The returned previous
  // services are dropped, so nothing puts them back.
  InstallLaidChargeServices();
  InstallBloodPools();
  InstallFootprints();
  // The person code gets its healing event through this hook: firstAid picks the action, and the
  // treated person goes in as its target.
  Person::SetHealingEventMaker([](Person* medic, Person* treated, bool firstAid) {
    return NewHealingEvent(medic, HealingAction{firstAid ? HealingFirstAid : HealingHealSoldier, treated});
  });
  RegisterShotMessages();
  RegisterDetectorMessages();
  RegisterCraterMessages();
  RegisterFireplaceMessages();
  RegisterFlagMessages();
  RegisterDoorMessages();
  RegisterDestructionMessages();
  // Each of these makers builds a type from a config class, with the string as the key it is found
  // by.
  RegisterEntityTypeClass("ThingType", [](const ParamEntryPtr& cls) -> EntityType* { return new ThingType(cls); });
  RegisterEntityTypeClass("BuildingType", [](const ParamEntryPtr& cls) -> EntityType* { return new BuildingType(cls); });
  RegisterEntityTypeClass("ChurchType", [](const ParamEntryPtr& cls) -> EntityType* { return new ChurchType(cls); });
  RegisterEntityTypeClass("FountainType", [](const ParamEntryPtr& cls) -> EntityType* { return new FountainType(cls); });
  RegisterEntityTypeClass("StreetLampType", [](const ParamEntryPtr& cls) -> EntityType* { return new StreetLampType(cls); });
  RegisterEntityTypeClass("VASILightsType", [](const ParamEntryPtr& cls) -> EntityType* { return new VASILightsType(cls); });
  RegisterEntityTypeClass("LaserTargetType", [](const ParamEntryPtr& cls) -> EntityType* { return new LaserTargetType(cls); });
  RegisterEntityTypeClass("ArtilleryMarkerTargetType", [](const ParamEntryPtr& cls) -> EntityType* { return new ArtilleryMarkerTargetType(cls); });
  RegisterEntityTypeClass("NVMarkerTargetType", [](const ParamEntryPtr& cls) -> EntityType* { return new NVMarkerTargetType(cls); });
  RegisterEntityTypeClass("FlagType", [](const ParamEntryPtr& cls) -> EntityType* { return new FlagType(cls); });
  RegisterEntityTypeClass("FlagCarrierType", [](const ParamEntryPtr& cls) -> EntityType* { return new FlagCarrierType(cls); });
  RegisterEntityTypeClass("DoorType", [](const ParamEntryPtr& cls) -> EntityType* { return new DoorType(cls); });
  // The light is made only for a ThingType; any other type gives null.
  RegisterEntityClass(kThingEffectLightClass, [](EntityType* type, int creationFlag) -> Object* {
    return DynCast<ThingType>(type) ? new ThingEffectLight(type) : nullptr;
  });
  // These makers pass on the type alone and ignore the creation flag, so the entity starts with
  // its default state.
  RegisterEntityClass("SmokeSourceVehicle", [](EntityType* type, int creationFlag) -> Object* { return new SmokeSourceVehicle(type); });
  RegisterEntityClass("Explosion", [](EntityType* type, int creationFlag) -> Object* { return new Explosion(type); });
  RegisterEntityClass("Crater", [](EntityType* type, int creationFlag) -> Object* { return new Crater(type); });
  RegisterEntityClass("CraterOnVehicle", [](EntityType* type, int creationFlag) -> Object* { return new CraterOnVehicle(type); });
  RegisterEntityClass("Slop", [](EntityType* type, int creationFlag) -> Object* { return new Slop(type); });
  RegisterEntityClass("LightPointEntity", [](EntityType* type, int creationFlag) -> Object* { return new LightPointEntity(type); });
  RegisterEntityClass("Smoke", [](EntityType* type, int creationFlag) -> Object* { return new Smoke(type); });
  RegisterEntityClass("DynSoundSource", [](EntityType* type, int creationFlag) -> Object* { return new DynSoundSource(type); });
  RegisterEntityClass("SoundOnVehicle", [](EntityType* type, int creationFlag) -> Object* { return new SoundOnVehicle(type); });
  // This driver starts without an object; until SetObject or a loaded save names one, it has
  // nothing to destroy.
  RegisterEntityClass("ObjectDestructed", [](EntityType* type, int creationFlag) -> Object* { return new ObjectDestructed(type); });
  // Made without an object or effects, so Init, a creation message or a save has to fill it.
  RegisterEntityClass("DestructionEffects", [](EntityType* type, int creationFlag) -> Object* { return new DestructionEffects(type); });
  RegisterEntityClass("CParticleSource", [](EntityType* type, int creationFlag) -> Object* { return new CParticleSource(type); });
}
