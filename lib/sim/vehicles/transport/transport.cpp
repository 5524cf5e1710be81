/*
 * Binds a crewed vehicle type to its model and configuration, and looks after the turrets and crew
 * seats of the vehicles made from it. InitShape finds get-in points, optics, turret bones and
 * displays, and DeinitShape releases points and models; the level calls do the same for one model
 * level. Turret types, live turrets and turret visual states are separate trees, and a path of
 * child indexes finds a turret in each. Animation sources read through such paths, while weapon
 * steps walk the live tree depth first, after the driver's seat.
 */
#include "sim/vehicles/transport/transport.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <iterator>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "core/math/random_generator.hpp"
#include "core/strings/path_utils.hpp"
#include "entity/animation/animation_source.hpp"
#include "entity/entity_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "model/shape_bank.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/commands/crew_radio_messages.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

SIM_DEFINE_CLASS_TOKEN(TransportType)
SIM_DEFINE_CLASS_TOKEN(Transport)

ObjectVisualState* TransportType::CreateVisualState() const { return new TransportVisualState(this); }

namespace {

// Gives -1 in two cases that differ for the user: a key that is absent or empty is accepted
// silently, while a name that the skeleton lacks is reported. A model without a skeleton reports
// each named bone.
int FindTurretBone(const Skeleton* skeleton, const TurretType& turret, const char* key, const char* what,
                   const char* model) {
  const ParamEntryPtr entry = turret.cls && turret.cls->IsClass() ? turret.cls->FindEntry(key) : ParamEntryPtr();
  const RStringCT name = entry ? entry->GetValue() : RStringCT();
  if (!name.CStr() || !*name.CStr()) return -1;
  const int bone = skeleton ? skeleton->FindBone(name.CStr()) : -1;
  if (bone < 0) {
    ErrorMessage("Error: %s: Turret %s %s not found while initializing the model %s", turret.cls->GetContext().CStr(),
                 what, name.CStr(), model);
  }
  return bone;
}

// A printf-style message as a string.
template <class... Args>
std::string Text(const char* format, Args... args) {
  // Longer messages are cut to 511 characters. Callers pass c_str() of the returned temporary
  // straight into a call, which is valid because the string lives until that full expression ends.
  char buffer[512];
  std::snprintf(buffer, sizeof(buffer), format, args...);
  return buffer;
}

// The value of a selection-name key of a class; empty when absent.
RStringCT SelectionName(const ParamEntryPtr& cls, const char* key) {
  // An array or a class under the key counts as absent too, so callers can treat the result as a
  // plain name and test it for emptiness.
  const ParamEntryPtr e = cls && cls->IsClass() ? cls->FindEntry(key) : ParamEntryPtr();
  return e && !e->IsArray() && !e->IsClass() ? e->GetValue() : RStringCT();
}

bool HasMemoryPoint(const Shape* memory, const RStringCT& name) {
  return memory && !name.IsEmpty() && memory->PointIndex(name.CStr()) >= 0;
}

// The gun's and the missile's points, the gun's neutral elevation, the turret's own hit points
// and its optics points.
void BindTurretPoints(TurretType& turret, TransportType& vehicleType, const LODShape* model, const Shape* memory) {
  const ParamEntryPtr& cls = turret.cls;
  const RStringCT gunBeg = SelectionName(cls, "gunBeg"), gunEnd = SelectionName(cls, "gunEnd");
  // These defaults, the origin and straight ahead, stay when the model lacks the gun's point, so
  // the elevation and missile fallbacks below still have a usable direction.
  turret.gunPos = Vector3(0, 0, 0);
  turret.gunDir = Vector3(0, 0, 1);
  if (model && HasMemoryPoint(memory, gunBeg)) {
    const Vector3 beg = model->MemoryPoint(gunBeg.CStr()), end = model->MemoryPoint(gunEnd.CStr());
    turret.gunPos = (beg + end) * 0.5f;
    // The direction runs from the end point to the beginning point. With beg (0, 2, 3) and end (0,
    // 2, 1) the position is (0, 2, 2) and the direction, once normalised, (0, 0, 1).
    turret.gunDir = beg - end;
    turret.gunDir.NormalizeSize();
  }
  turret.gunAimDir = turret.gunDir;
  turret.gunMemoryPoints.clear();
  turret.gunMemoryPoint = Vector3(0, 0, 0);
  // An array fills the list of points and a plain value the single point. Both were cleared above,
  // so nothing remains from an earlier model.
  if (const ParamEntryPtr e = cls && cls->IsClass() ? cls->FindEntry("memoryPointGun") : ParamEntryPtr(); e && model) {
    if (e->IsArray()) {
      for (int i = 0; i < e->GetSize(); i++) turret.gunMemoryPoints.push_back(model->MemoryPoint((*e)[i].GetValue().CStr()));
    } else if (!e->IsClass()) {
      turret.gunMemoryPoint = model->MemoryPoint(e->GetValue().CStr());
    }
  }
  // A single point at the origin stands for none: the gun's middle serves.
  if (turret.gunMemoryPoints.empty() && turret.gunMemoryPoint.SquareSize() < 0.1f) turret.gunMemoryPoint = turret.gunPos;
  // The missile starts out sharing the gun's line. Both missile points must exist to replace it,
  // and missileFromPoints records which of the two cases applies.
  turret.missilePos = turret.gunPos;
  turret.missileDir = turret.gunDir;
  turret.missileFromPoints = false;
  const RStringCT missileBeg = SelectionName(cls, "missileBeg"), missileEnd = SelectionName(cls, "missileEnd");
  if (model && HasMemoryPoint(memory, missileBeg) && HasMemoryPoint(memory, missileEnd)) {
    const Vector3 beg = model->MemoryPoint(missileBeg.CStr()), end = model->MemoryPoint(missileEnd.CStr());
    turret.missilePos = (beg + end) * 0.5f;
    turret.missileDir = beg - end;
    turret.missileDir.NormalizeSize();
    turret.missileFromPoints = true;
  }
  const Vector3& d = turret.gunDir;
  // The elevation at which the gun was modelled, in radians above the horizontal. A direction of
  // (0, 0.6, 0.8) gives about 0.6435. Because atan2 takes the two lengths separately, a gun
  // modelled straight up needs no special case.
  turret.neutralElev = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
  turret.neutralTurn = 0.0f;
  // The turret's own hit points join the vehicle's, with the vehicle's armour.
  if (const ParamEntryPtr hits = cls && cls->IsClass() ? cls->FindEntry("HitPoints") : ParamEntryPtr();
      hits && hits->IsClass()) {
    // Reset before the scan, so a class without one of the two names ends with -1 for it. The
    // indexes are those AddHitPoint returns in the vehicle's own list, not positions within the
    // turret's class.
    turret.hitTurret = turret.hitGun = -1;
    for (int i = 0; i < hits->GetEntryCount(); i++) {
      const ParamEntryPtr hit = hits->GetEntry(i);
      if (!hit->IsClass()) continue;
      const int index = vehicleType.AddHitPoint(hit, vehicleType.GetArmorValue());
      if (CompareNoCase(hit->GetName().CStr(), "HitTurret") == 0) turret.hitTurret = index;
      if (CompareNoCase(hit->GetName().CStr(), "HitGun") == 0) turret.hitGun = index;
    }
    vehicleType.CompactHitPoints();
  }
  const auto opticsPoint = [&](const char* key) {
    const RStringCT name = SelectionName(cls, key);
    // Optics points are kept as selection indexes of the memory level, with -1 for none. The gun's
    // points above are resolved to positions at once.
    return memory && !name.IsEmpty() ? memory->FindNamedSel(name.CStr()) : -1;
  };
  turret.gunnerOpticsPoint = opticsPoint("memoryPointGunnerOptics");
  turret.gunnerOutOpticsPoint = opticsPoint("memoryPointGunnerOutOptics");
  turret.BindOpticsModels();
}

void BindTurretBones(const std::vector<Ref<TurretType>>& turrets, TransportType& vehicleType, const LODShape* lodShape,
                     const Skeleton* skeleton, const char* typeName, const char* model, const Shape* memory) {
  for (const Ref<TurretType>& turret : turrets) {
    BindTurretPoints(*turret, vehicleType, lodShape, memory);
    // Cleared even when the model has no memory level, so that points of a former model cannot
    // survive a rebind.
    turret->gunnerGetInPoints.clear();
    if (memory) {
      turret->gunnerGetInPoints =
          ReadGetInPoints(*memory, SelectionName(turret->cls, "memoryPointsGetInGunner").CStr(),
                          SelectionName(turret->cls, "memoryPointsGetInGunnerDir").CStr(),
                          Text("No get in gunner point in %s (%s)", model, typeName).c_str(),
                          Text("In Vehicle: %s missing gunner get in direction point", model).c_str());
    }
    // Keeps the list from being empty: a turret without points gets one default entry, and code
    // that picks a point has something to pick.
    if (turret->gunnerGetInPoints.empty()) turret->gunnerGetInPoints.push_back(GetInPoint{});
    turret->bodyBone = FindTurretBone(skeleton, *turret, "body", "body", model);
    turret->gunBone = FindTurretBone(skeleton, *turret, "gun", "gun", model);
    // The sub-turrets are bound before the check below, which compares their body bones and would
    // otherwise see values from before this call.
    BindTurretBones(turret->turrets, vehicleType, lodShape, skeleton, typeName, model, memory);
    if (!skeleton || turret->bodyBone < 0) continue;
    for (const Ref<TurretType>& child : turret->turrets) {
      // A sub-turret's body bone must hang directly under this turret's body bone, or turning this
      // turret would not carry it along as the configuration says. A mismatch is reported and the
      // binding stays.
      if (child->bodyBone >= 0 && skeleton->GetParent(child->bodyBone) != turret->bodyBone) {
        ErrorMessage("Type %s, model %s - structure of turrets in config does not match the skeleton", typeName, model);
      }
    }
  }
}

}  // namespace

void TransportType::InitShape() {
  EntityAIType::InitShape();
  const LODShape* model = GetShape();
  // The model, its skeleton and its memory level can each be missing. They are passed on as null,
  // and the steps below fall back to defaults.
  const Skeleton* skeleton = model ? model->GetSkeleton() : nullptr;
  const char* modelName = model ? model->GetName().CStr() : "";
  const char* typeName = GetName().CStr();
  const Shape* memory = model ? model->MemoryLevel() : nullptr;
  const ParamEntryPtr cls = GetParamClass();
  const ParamEntryPtr fontName = MainConfig().FindEntry("fontClanName");
  squadTitles.Load(model, cls && cls->IsClass() ? cls->FindEntry("SquadTitles") : ParamEntryPtr(),
                   fontName.NotNull() ? fontName->GetValue().CStr() : "");
  // Binding builds a new list and leaves the class's own one unbound, so the displays can be bound
  // afresh each time the shape comes back.
  mfds = BindMFDList(mfdClasses.GetRef(), model);
  driverGetInPoints.clear();
  cargoGetInPoints.clear();
  // The driver's optics point: the first of the names that is a selection of the memory level.
  driverOpticsPoint = -1;
  if (const ParamEntryPtr e = cls && cls->IsClass() ? cls->FindEntry("memoryPointDriverOptics") : ParamEntryPtr();
      e && memory) {
    // A single name is handled as a list of one. The loop ends at the first name that gives an
    // index of 0 or more, so the order in the configuration sets the preference.
    const int count = e->IsArray() ? e->GetSize() : 1;
    for (int i = 0; i < count && driverOpticsPoint < 0 && !e->IsClass(); i++) {
      const RStringCT name = e->IsArray() ? (*e)[i].GetValue() : e->GetValue();
      if (!name.IsEmpty()) driverOpticsPoint = memory->FindNamedSel(name.CStr());
    }
  }
  // Dropped first, so a class without the key, or a run without a shape bank, ends with no model
  // instead of the previous one.
  driverOpticsModel = nullptr;
  if (const RStringCT name = SelectionName(cls, "driverOpticsModel"); !name.IsEmpty()) {
    if (ShapeBank* bank = ShapeBank::Instance()) {
      driverOpticsModel = bank->New(NormalizeShapeName(name).CStr(), false, false, false).GetRef();
    }
    if (driverOpticsModel) driverOpticsModel->AddSpecialFlags(0x800000);
  }
  LoadOpticsEffects(driverOpticsEffect, cls && cls->IsClass() ? cls->FindEntry("driverOpticsEffect") : ParamEntryPtr());
  if (memory) {
    driverGetInPoints = ReadGetInPoints(*memory, SelectionName(cls, "memoryPointsGetInDriver").CStr(),
                                        SelectionName(cls, "memoryPointsGetInDriverDir").CStr(),
                                        Text("No get in driver point in %s (%s)", modelName, typeName).c_str(),
                                        Text("In Vehicle: %s missing driver get in direction point", modelName).c_str());
    const ParamEntryPtr cargo = cls && cls->IsClass() ? cls->FindEntry("memoryPointsGetInCargo") : ParamEntryPtr();
    if (cargo && cargo->IsArray()) {
      // One list per seat, each with its own direction selection (the last one for the rest).
      const ParamEntryPtr dirs = cls->FindEntry("memoryPointsGetInCargoDir");
      const int n = dirs && dirs->IsArray() ? dirs->GetSize() : 0;
      for (int i = 0; i < cargo->GetSize(); i++) {
        const RStringCT points = (*cargo)[i].GetValue();
        // The index stops at the last direction: with four seats and two directions the seats use
        // 0, 1, 1 and 1. Without a direction array the reader gets a null name.
        const RStringCT dir = n > 0 ? (*dirs)[std::min(i, n - 1)].GetValue() : RStringCT();
        cargoGetInPoints.push_back(
            ReadGetInPoints(*memory, points.CStr(), n > 0 ? dir.CStr() : nullptr,
                            Text("No get in cargo %d point in %s (%s)", i, modelName, typeName).c_str(),
                            Text("In Vehicle: %s missing cargo %d get in direction point", modelName, i).c_str()));
      }
    } else if (cargo) {
      const GetInPoints seats =
          ReadGetInPoints(*memory, SelectionName(cls, "memoryPointsGetInCargo").CStr(),
                          SelectionName(cls, "memoryPointsGetInCargoDir").CStr(),
                          Text("No get in cargo point in %s (%s)", modelName, typeName).c_str(),
                          Text("In Vehicle: %s missing cargo get in direction point", modelName).c_str());
      const GetInPoints coDriver =
          ReadGetInPoints(*memory, SelectionName(cls, "memoryPointsGetInCoDriver").CStr(),
                          SelectionName(cls, "memoryPointsGetInCoDriverDir").CStr(),
                          Text("No get in co-driver point in %s (%s)", modelName, typeName).c_str(),
                          Text("In Vehicle: %s missing codriver get in direction point", modelName).c_str());
      // `cargoIsCoDriver` picks the co-driver's points or the cargo's for each list.
      const ParamEntryPtr flags = cls->FindEntry("cargoIsCoDriver");
      const int count = flags && flags->IsArray() ? flags->GetSize() : 0;
      if (count == 0) cargoGetInPoints.push_back(seats);
      for (int i = 0; i < count; i++) cargoGetInPoints.push_back((*flags)[i].GetBool() ? coDriver : seats);
    }
  }
  // The order of these fallbacks matters. The driver's list gets its default entry first, and the
  // cargo lists then borrow from it, so afterwards no get-in list here is empty and there is at
  // least one cargo list.
  if (driverGetInPoints.empty()) driverGetInPoints.push_back(GetInPoint{});
  if (cargoGetInPoints.empty()) cargoGetInPoints.push_back(driverGetInPoints);
  for (GetInPoints& list : cargoGetInPoints) {
    if (list.empty()) list = driverGetInPoints;
  }
  BindTurretBones(turretTypes, *this, model, skeleton, typeName, modelName, memory);
  for (const Ref<TurretType>& turret : turretTypes) {
    if (turret) turret->InitMuzzleFlash(GetShape());
  }
}

void TransportType::DeinitShape() {
  squadTitles.Clear();
  // Releases this type's reference only. A render task still waiting holds its own, so the list
  // goes when the last of them is done.
  mfds = nullptr;
  driverGetInPoints.clear();
  cargoGetInPoints.clear();
  driverOpticsPoint = -1;
  driverOpticsModel = nullptr;
  driverOpticsEffect.Clear();
  // The search serves as a walk: the function returns false for each turret type, so it is not
  // stopped early and sub-turrets are reached as well.
  FindTurretTypeIf(turretTypes, [](TurretType& turret) {
    turret.gunnerGetInPoints.clear();
    turret.ReleaseOpticsModels();
    return false;
  });
  // The base comes last here and first in InitShape, so this class lets go of its data while the
  // base part is still set up.
  EntityAIType::DeinitShape();
}

void TransportType::InitShapeLevel(int level) {
  EntityAIType::InitShapeLevel(level);
  const LODShape* model = GetShape();
  // The level may be absent, in which case the titles are skipped; the crew proxies and muzzle
  // flashes are still given the level number.
  if (const Shape* shape = model ? model->GetLevelLocked(level) : nullptr) squadTitles.InitLevel(*shape, level);
  InitCrewProxies(level);
  for (const Ref<TurretType>& turret : turretTypes) {
    if (turret) turret->InitMuzzleFlashLevel(GetShape(), level);
  }
}

void TransportType::DeinitShapeLevel(int level) {
  // The entry is replaced by an empty one and not erased, since the position in the vector is the
  // level number and the other levels must keep theirs.
  if (level >= 0 && level < static_cast<int>(crewProxies_.size())) crewProxies_[static_cast<size_t>(level)] = CrewProxyLevel();
  std::vector<TurretType*> stack;
  for (const Ref<TurretType>& t : turretTypes) stack.push_back(t.GetRef());
  // Walks the turret types with a list of its own instead of recursion. The order of visits does
  // not matter, because each turret drops just its own data for this level.
  while (!stack.empty()) {
    TurretType* turret = stack.back();
    stack.pop_back();
    if (!turret) continue;
    if (level >= 0 && level < static_cast<int>(turret->gunnerProxies.size())) turret->gunnerProxies[static_cast<size_t>(level)] = ManProxy();
    turret->fireAnimSection.DeinitLevel(GetShape(), level);
    for (const Ref<TurretType>& child : turret->turrets) stack.push_back(child.GetRef());
  }
  squadTitles.DeinitLevel(level);
  EntityAIType::DeinitShapeLevel(level);
}

namespace {

// One g as a factor: 1 / 9.80665.
constexpr float kInvGravity = 0.10197215f;

// The speed along the vehicle's own axis without its sign: reversing at 5 m/s reads 5, and
// sideways sliding adds nothing.
float SpeedPhase(const Entity&, const EntityVisualState& s) { return std::fabs(s.ModelSpeed().z); }
float DirectionPhase(const Entity&, const EntityVisualState& s) {
  const Vector3& direction = s.Transform().Direction();
  // Radians from -pi to pi, with 0 along z and a quarter turn along x. The displays' heading uses
  // the same two arguments but converts to degrees from 0 to 360.
  return std::atan2(direction.x, direction.z);
}
// The length of the acceleration in units of one g, so 19.6133 m/s2 reads 2. The three functions
// that follow give one signed component, taken along the vehicle's axes and not the world's.
float GMeterPhase(const Entity&, const EntityVisualState& s) { return s.Acceleration().Size() * kInvGravity; }
float GMeterXPhase(const Entity&, const EntityVisualState& s) {
  return s.DirectionWorldToModel(s.Acceleration()).x * kInvGravity;
}
float GMeterYPhase(const Entity&, const EntityVisualState& s) {
  return s.DirectionWorldToModel(s.Acceleration()).y * kInvGravity;
}
float GMeterZPhase(const Entity&, const EntityVisualState& s) {
  return s.DirectionWorldToModel(s.Acceleration()).z * kInvGravity;
}

// The height above the surface of the point under the model origin at the model's lowest
// height (of its land-contact level, else its geometry level, else the whole model): against
// the roadways too below 50 m/s, against the terrain alone when faster.
float AltRadarPhase(const Entity& entity, const EntityVisualState& s) {
  float bottom = 0.0f;
  if (const LODShape* model = entity.GetShape()) {
    const Shape* lowest = model->GetLevelLocked(model->FindLandContactLevel());
    if (!lowest) lowest = model->GetLevelLocked(model->FindGeometryLevel());
    bottom = lowest ? lowest->Min().y : model->Min().y;
  }
  // Uses the full transform, so a tilted vehicle's lowest point is tilted with it. For an upright
  // vehicle at height 101.5 whose model reaches down to -1.5 the point is at 100, and over ground
  // at 98 the result is 2.
  const Vector3 point = s.Transform().TransformPoint(Vector3(0.0f, bottom, 0.0f));
  const LandscapeSurface& surface = GLandscapeSurface();
  // Compares squares to spare a root; 2500 is 50 m/s squared.
  const float ground = s.ModelSpeed().SquareSize() < 2500.0f ? surface.RoadSurfaceY(point, nullptr, nullptr)
                                                              : surface.SurfaceY(point.x, point.z, nullptr, nullptr);
  return point.y - ground;
}

float AltBaroPhase(const Entity&, const EntityVisualState& s) { return s.Position().y; }
float VertSpeedPhase(const Entity&, const EntityVisualState& s) { return s.Speed().y; }
float HatchDriverPhase(const Entity&, const EntityVisualState& s) {
  const auto* state = DynCast<const TransportVisualState>(&s);
  // The state stores how far the driver is hidden and the hatch is its complement: hidden 0.25
  // gives 0.75. A state of another kind counts as fully open.
  return state ? 1.0f - state->driverHidden : 1.0f;
}
// The heading of the primary gunner's turret, else of the vehicle.
float TurretDirPhase(const Entity& entity, const EntityVisualState& s) {
  const auto* vehicle = DynCast<const Transport>(&entity);
  const TurretVisualState* turret = vehicle ? vehicle->PrimaryGunnerVisualState(s) : nullptr;
  Vector3 direction = s.Transform().Direction();
  // A positive yRot turns towards negative x. For a vehicle facing along z and a turret at pi / 2
  // the direction is (-1, 0, 0), and the result is -pi / 2.
  if (turret) direction = s.Transform().Orientation() * Vector3(-std::sin(turret->yRot), 0.0f, std::cos(turret->yRot));
  return std::atan2(direction.x, direction.z);
}
// The bank: the horizontal line at right angles to the heading, in model space, seen end on.
float HorizonBankPhase(const Entity&, const EntityVisualState& s) {
  const Vector3& dir = s.Transform().Direction();
  // For a vehicle facing along z this is the world's (1, 0, 0). Held level it has no y part in
  // model space and the bank is 0; the more the vehicle rolls, the more of it moves into y.
  const Vector3 side = s.DirectionWorldToModel(Vector3(dir.z, 0.0f, -dir.x));
  const float size = std::sqrt(side.x * side.x + side.y * side.y);
  // A vehicle pointing straight up or down has no heading, the line has no length, and the bank
  // reads 0 instead of dividing by zero.
  if (size <= 0.0f) return 0.0f;
  return std::atan2(-side.y / size, side.x / size);
}
float HorizonDivePhase(const Entity&, const EntityVisualState& s) {
  // Rounding can push the component slightly past 1, where asin gives NaN, so it is clamped. Nose
  // up is positive, with pi / 2 for straight up.
  return std::asin(std::clamp(s.Transform().Direction().y, -1.0f, 1.0f));
}
float FuelPhase(const Entity& entity, const EntityVisualState& s) {
  const auto* type = DynCast<const EntityAIType>(entity.GetEntityType());
  const auto* state = DynCast<const TransportVisualState>(&s);
  // A type without a tank reads as empty. The amount comes from the visual state passed in, not
  // from the live vehicle, so the gauge fits the state being drawn.
  if (!type || !state || type->_fuelCapacity <= 0.0f) return 0.0f;
  return state->fuel / type->_fuelCapacity;
}

// The names are compared without regard to case and the first match wins, so a new entry needs a
// name that differs from these by more than case.
constexpr VehicleSourceEntry kTransportSources[] = {
    {"altRadar", AltRadarPhase},
    {"altBaro", AltBaroPhase},
    {"speed", SpeedPhase},
    {"vertSpeed", VertSpeedPhase},
    {"direction", DirectionPhase},
    {"turretDir", TurretDirPhase},
    {"hatchDriver", HatchDriverPhase},
    {"horizonBank", HorizonBankPhase},
    {"horizonDive", HorizonDivePhase},
    {"fuel", FuelPhase},
    {"gmeter", GMeterPhase},
    {"gmeterx", GMeterXPhase},
    {"gmetery", GMeterYPhase},
    {"gmeterz", GMeterZPhase},
};

// The sources that read a member of the vehicle itself; they come before the table above.
struct TransportMemberSource {
  const char* name;
  float (Transport::*reader)(const EntityVisualState& state) const;
};
constexpr TransportMemberSource kTransportMemberSources[] = {
    {"rpm", &Transport::EngineSpeed},
    {"drivingWheel", &Transport::DrivingWheel},
};

// Makes a new source on each match and hands it over as a raw pointer, so the caller has to take
// it into its own keeping. Null means that the name is not one of these and the caller may try
// elsewhere.
AnimationSource* TransportSourceNamed(const char* name) {
  if (!name) return nullptr;
  for (const TransportMemberSource& source : kTransportMemberSources) {
    if (CompareNoCase(name, source.name) == 0) {
      return new AnimationSourceMemberFuncVisualState(std::make_unique<ConstMembFunc1<Transport>>(source.reader));
    }
  }
  return VehicleSourceNamed(name, kTransportSources, static_cast<int>(std::size(kTransportSources)));
}

AnimationSource* TransportSourceByName(const ParamEntryPtr& sourceClass) {
  const ParamEntryPtr source = sourceClass && sourceClass->IsClass() ? sourceClass->FindEntry("source") : ParamEntryPtr();
  return source ? TransportSourceNamed(source->GetValue().CStr()) : nullptr;
}

// A turret's body turn, gun elevation or open hatch, read from the state of the turret at its
// path; 0 while the vehicle has no turret there.
class AnimationSourceTurret : public AnimationSource {
public:
  enum Kind { kBody, kGun, kHatch };
  AnimationSourceTurret(const char* name, Kind kind, std::vector<int> path)
      : AnimationSource(name), kind_(kind), path_(std::move(path)) {}
  float GetPhase(const Entity* entity, const EntityVisualState& s) const override {
    const auto* vehicle = DynCast<const Transport>(entity);
    // Two trees are checked. The live vehicle must still have a turret at the path, and the state
    // must reach as deep, since the state's lists may be shorter.
    if (!vehicle || !vehicle->GetTurretByPath(path_.data(), static_cast<int>(path_.size()))) return 0.0f;
    const TurretVisualState* state = TurretStateByPath(s, path_.data(), static_cast<int>(path_.size()));
    if (!state) return 0.0f;
    switch (kind_) {
      case kBody: return state->yRot;
      case kGun: return state->xRot;
      // Turned round like the driver's hatch: a fully hidden gunner gives 0, a closed hatch.
      case kHatch: return 1.0f - state->crewHidden;
    }
    return 0.0f;
  }

private:
  Kind kind_;
  // Indexes from the top list downwards, so {0, 1} is the second sub-turret of the first turret.
  // The source keeps a path and not a turret pointer because it is made from the type, and
  // GetPhase is told which vehicle to read.
  std::vector<int> path_;
};

// The first turret type, depth first, that drives the named source.
AnimationSource* TurretSource(const std::vector<Ref<TurretType>>& types, const char* name, std::vector<int>& path) {
  for (size_t i = 0; i < types.size(); i++) {
    const TurretType& type = *types[i];
    // The path is built up and taken back during the search. A match copies it into the new source
    // and returns without taking it back, which is harmless because CreateTurretSource throws its
    // path away.
    path.push_back(static_cast<int>(i));
    // A turret type may have no name for a source; its null text must not reach the comparison.
    const auto names = [&](const RStringCT& source) { return source.CStr() && CompareNoCase(source.CStr(), name) == 0; };
    if (names(type.animationSourceBody)) return new AnimationSourceTurret(name, AnimationSourceTurret::kBody, path);
    if (names(type.animationSourceGun)) return new AnimationSourceTurret(name, AnimationSourceTurret::kGun, path);
    if (names(type.animationSourceHatch)) return new AnimationSourceTurret(name, AnimationSourceTurret::kHatch, path);
    // A turret's own three names are tried before its sub-turrets, so an outer turret wins over an
    // inner one that uses the same name.
    if (AnimationSource* child = TurretSource(type.turrets, name, path)) return child;
    path.pop_back();
  }
  return nullptr;
}

}  // namespace

AnimationSource* VehicleSourceNamed(const char* name, const VehicleSourceEntry* table, int count) {
  if (!name) return nullptr;
  for (int i = 0; i < count; i++) {
    if (CompareNoCase(name, table[i].name) == 0) return new AnimationSourceMemberFuncVisualState(table[i].func);
  }
  return nullptr;
}

AnimationSource* VehicleSourceByName(const ParamEntryPtr& sourceClass, const VehicleSourceEntry* table, int count) {
  const ParamEntryPtr source = sourceClass && sourceClass->IsClass() ? sourceClass->FindEntry("source") : ParamEntryPtr();
  if (!source) return nullptr;
  return VehicleSourceNamed(source->GetValue().CStr(), table, count);
}

AnimationSource* TransportType::CreateAnimationSource(const AnimationType* animation, const ParamEntryPtr& sourceClass) {
  // The three stages go from the vehicle's fixed names to the turrets' configured names and then
  // to the base class. TankType tries its damper name ahead of all of them.
  if (AnimationSource* own = TransportSourceByName(sourceClass)) return own;
  const ParamEntryPtr source = sourceClass && sourceClass->IsClass() ? sourceClass->FindEntry("source") : ParamEntryPtr();
  if (source) {
    const RStringCT name = source->GetValue();
    if (AnimationSource* turret = CreateTurretSource(name.CStr())) return turret;
  }
  return EntityAIType::CreateAnimationSource(animation, sourceClass);
}

AnimationSource* TransportType::CreateTurretSource(const char* name) const {
  // An empty name is refused here, because it would compare equal to a turret's empty source name
  // and wrongly drive that turret.
  if (!name || !*name || turretTypes.empty()) return nullptr;
  std::vector<int> path;
  return TurretSource(turretTypes, name, path);
}

AnimationSource* TransportType::CreateAnimationSourceByName(const AnimationType* animation, const char* sourceName) {
  // The vehicle's own sources win against a turret naming one of its sources the same way.
  if (AnimationSource* own = TransportSourceNamed(sourceName)) return own;
  if (AnimationSource* turret = CreateTurretSource(sourceName)) return turret;
  return EntityAIType::CreateAnimationSourceByName(animation, sourceName);
}

void Transport::StartFadeIn() { AddActivity(new ActivityFadeIn); }

void Transport::AttenuateSound(const Entity* person, float& occlusion, float& obstruction, int mode) const {
  // No person, and the vehicle itself for its own sound from inside, count as inside.
  const bool inside = person == nullptr || person == this || IsInsideHull(person);
  // Modes 0 and 2 act on sounds from inside and mode 1 on sounds from outside; in the other
  // combinations both values stay untouched.
  const bool applies = inside ? (mode == 0 || mode == 2) : mode == 1;
  if (!applies || !transportType_) return;
  float occlude = transportType_->occludeSoundsWhenIn;
  float obstruct = transportType_->obstructSoundsWhenIn;
  if (mode == 2) {
    // Mode 2 sets a floor under the factors. A configured 0.3 becomes 0.5 for occlusion and 0.8
    // for obstruction, while 0.9 stays as it is.
    occlude = std::max(occlude, 0.5f);
    obstruct = std::max(obstruct, 0.8f);
  }
  // The factors are multiplied into what the caller passes, so both values must be set beforehand,
  // and repeated calls add up their effect.
  occlusion *= occlude;
  obstruction *= obstruct;
}

Turret* Transport::GetTurretByPath(const int* path, int length) const {
  if (length <= 0) return nullptr;
  const std::vector<std::unique_ptr<Turret>>* list = &turrets_;
  Turret* turret = nullptr;
  for (int i = 0; i < length; i++) {
    // Checked at each depth, so a path from configuration or another vehicle gives null instead of
    // reading past a list. The path {1, 0} goes to the second turret and then to its first
    // sub-turret.
    if (path[i] < 0 || path[i] >= static_cast<int>(list->size())) return nullptr;
    turret = (*list)[static_cast<size_t>(path[i])].get();
    list = &turret->Turrets();
  }
  return turret;
}

Turret* Transport::PrimaryGunnerTurret() const {
  // Turrets without a type are passed over. A null result means that the driver's seat takes the
  // role, as GetPrimaryGunnerTurret below has it.
  return FindTurretIf(turrets_, [](Turret& t) { return t.GetType() && t.GetType()->primaryGunner; });
}

namespace {
bool ForEachTurretIn(std::vector<std::unique_ptr<Turret>>& turrets, EntityAIFull& entity, ITurretFunc& func) {
  for (const std::unique_ptr<Turret>& turret : turrets) {
    // A true result from the function ends the walk, and it is passed up so that the outer lists
    // stop as well.
    if (turret->ForEachTurret(entity, func)) return true;
  }
  return false;
}
}  // namespace

bool Transport::ForEachTurret(ITurretFunc& func) {
  // The driver's seat comes first, taken or not.
  TurretContext own;
  // The context for the driver's seat has no turret set, which is how InitWeaponStateFunc tells it
  // apart from a turret. A driver who is not a Person, or an empty seat, gives a null gunner.
  own.gunner = DynCast<Person>(GetDriver());
  own.weapons = &GetWeapons();
  if (func(*this, own)) return true;
  return ForEachTurretIn(turrets_, *this, func);
}

namespace {

// Where the player's lock-warning target stands during the weapon step: whether he is aboard,
// and then his locked target.
struct PlayerLockTarget {
  bool aboard = false;
  Object* target = nullptr;
  // Fills both members in one call: the vehicle returns the target and sets the flag through its
  // argument.
  void Find(const Transport& vehicle) { target = vehicle.PlayerLockWarningTarget(aboard); }
  // The position's lock-warning target, as LockWarningTarget finds it.
  const Object* Of(const WeaponsState& weapons) const { return aboard ? target : weapons.fireTarget.GetLink(); }
};

// The weapon step of one position, the turret's or (null) the vehicle's own seat, built as
// ForEachTurret builds it. The step may have moved the player: his target is looked up again.
// Kept apart from the walk, which mostly finds the positions at rest.
[[gnu::noinline]] void StepWeaponPosition(Transport& vehicle, Turret* turret, float dt, PlayerLockTarget& player) {
  TurretContext context;
  if (turret) {
    // The turret describes itself. The other branch has to match what ForEachTurret builds for the
    // driver's seat, or the weapon step would see a different position from the other walks.
    context = turret->Context();
  } else {
    context.gunner = DynCast<Person>(vehicle.GetDriver());
    context.weapons = &vehicle.GetWeapons();
  }
  vehicle.SimulateWeaponActivity(context, dt);
  player.Find(vehicle);
}

// Declared ahead because the two overloads call each other: the one for a single turret goes down
// into its list, and the one for a list goes through its turrets.
void StepTurretWeapons(Transport& vehicle, const std::vector<std::unique_ptr<Turret>>& turrets, float dt,
                       PlayerLockTarget& player);

// The weapon step of the turret, then of its sub-turrets depth first, as Turret::ForEachTurret
// visits them.
inline void StepTurretWeapons(Transport& vehicle, Turret& turret, float dt, PlayerLockTarget& player) {
  const WeaponsState& weapons = turret.GetWeapons();
  // The player is passed by reference, so a target refreshed by this step is already used in the
  // tests of the turrets that follow.
  if (!weapons.ActivityAtRest(player.Of(weapons), false)) StepWeaponPosition(vehicle, &turret, dt, player);
  if (!turret.Turrets().empty()) StepTurretWeapons(vehicle, turret.Turrets(), dt, player);
}

// The same for each turret of the list.
void StepTurretWeapons(Transport& vehicle, const std::vector<std::unique_ptr<Turret>>& turrets, float dt,
                       PlayerLockTarget& player) {
  for (const std::unique_ptr<Turret>& turret : turrets) StepTurretWeapons(vehicle, *turret, dt, player);
}

}  // namespace

void Transport::SimulateWeaponPositions(float dt) {
  // A position at rest has nothing to step whatever its lock-warning target is, so only that
  // target is looked at: the player's locked one while he is aboard, else the position's fire
  // target.
  PlayerLockTarget player;
  // Looked up once for the whole walk and again only after a position has really been stepped, so
  // a vehicle at rest pays for one lookup however many turrets it has.
  player.Find(*this);
  const WeaponsState& own = GetWeapons();
  if (!own.ActivityAtRest(player.Of(own), true)) StepWeaponPosition(*this, nullptr, dt, player);
  // The driver's seat has gone first and the turrets follow in list order, which is the order of
  // ForEachTurret.
  for (const std::unique_ptr<Turret>& turret : turrets_) StepTurretWeapons(*this, *turret, dt, player);
}

bool Transport::GetPrimaryGunnerTurret(TurretContext& context) const {
  // The context is written in full from the turret; without such a turret the base class fills it
  // and its answer is returned.
  if (Turret* turret = PrimaryGunnerTurret()) {
    context = turret->Context();
    return true;
  }
  // The driver's seat; the driver comes with the crew.
  return EntityAIFull::GetPrimaryGunnerTurret(context);
}

// ---- Turret types of the vehicle class.

void TransportType::LoadTurrets(const ParamEntryPtr& cls) {
  turretTypes.clear();
  if (const ParamEntryPtr list = cls->FindEntry("Turrets"); list && list->IsClass()) {
    for (int i = 0; i < list->GetEntryCount(); i++) {
      const ParamEntryPtr entry = list->GetEntry(i);
      // Entries that are not classes are skipped without using up an index. With a class, a plain
      // value and a class, the second class gets index 1, and paths count in that numbering.
      if (entry->IsClass()) turretTypes.push_back(Ref<TurretType>(new TurretType(entry)));
    }
  }
  // The three flags are derived from the finished list and must be worked out again if it changes.
  // The driver commands when no turret type found has a commanding value above 0, so also in a
  // vehicle without turrets.
  hasPrimaryGunner = FindTurretTypeIf(turretTypes, [](const TurretType& t) { return t.primaryGunner; });
  hasPrimaryObserver = FindTurretTypeIf(turretTypes, [](const TurretType& t) { return t.primaryObserver; });
  driverIsCommander = !FindTurretTypeIf(turretTypes, [](const TurretType& t) { return t.commanding > 0.0f; });
}

bool TransportType::ForEachTurretType(ITurretTypeFunc& func) const {
  std::vector<int> path(1);
  for (size_t i = 0; i < turretTypes.size(); i++) {
    // Set back to a single index for each top turret, since the walk below receives the path for
    // writing and may leave it longer.
    path.assign(1, static_cast<int>(i));
    if (turretTypes[i]->ForEachTurret(*this, path, func)) return true;
  }
  return false;
}

const TurretType* TransportType::GetTurretType(const int* path, int depth) const {
  if (depth <= 0 || path[0] < 0 || path[0] >= static_cast<int>(turretTypes.size())) return nullptr;
  // The first index is used up here and the rest of the path goes to the child lookup, so a path
  // of one index passes on a depth of 0.
  return turretTypes[static_cast<size_t>(path[0])]->GetChildByPath(path + 1, depth - 1);
}

// ---- The vehicle's turrets.

Transport::Transport(TransportType* type, Person* driver, bool fillSupply)
    : EntityAIFull(type, nullptr, fillSupply), transportType_(type) {
  kindBits_ |= kKindTransport;
  // Runs before the driver is seated, because it creates the cargo seats, the turrets and their
  // weapons that a crew relies on.
  InitCrew();
  if (!driver) return;
  SetDriver(driver);
  // A driver without a brain is still seated, but is not given the link back to the vehicle.
  if (driver->GetBrain()) {
    driver->SetInVehicleLink(this);
    driver->SetInVehicle(1);
  }
}

AIBrain* Transport::GetDriverAssigned() const { return driverAssigned_.GetLink(); }
void Transport::SetDriverAssigned(AIBrain* unit) { driverAssigned_ = unit; }

AIBrain* Transport::GetCargoAssigned(int seat) const {
  // A seat number out of range reads as unassigned, and the setter below ignores it, so callers
  // need not check the number of seats.
  return seat >= 0 && seat < cargoAssigned_.Size() ? cargoAssigned_[seat].GetLink() : nullptr;
}

void Transport::SetCargoAssigned(int seat, AIBrain* unit) {
  if (seat >= 0 && seat < cargoAssigned_.Size()) cargoAssigned_[seat] = unit;
}

void Transport::InitCrew() {
  const Time now(time_detail::Saturate(GEntityServices().SimulationTimeMs()));
  // Set 60 before the present, so on a new vehicle the time since the last get-out starts at 60
  // and not at 0.
  getoutTime = now - 60.0f;
  randomPhase = GRandGen.RandomValue();
  pilotLightThreshold_ = GRandGen.RandomValue();
  const ParamEntryPtr channels = MainConfig().FindEntry("RadioChannels");
  // The channel's configuration may be missing; a null entry is then passed to the radio. This is
  // done before the type is tested, so a vehicle without a type has a radio too.
  radio_ = std::make_unique<RadioChannel>(
      4, channels && channels->IsClass() ? channels->FindEntry("VehicleChannel") : ParamEntryPtr());
  InstallCrewRadioMessageFactory();
  if (!transportType_) return;
  // A vehicle is no building: one that would crumble without deforming burns out as an engine.
  if (transportType_->destrType == DestructBuildingNoDeformation) SetDestructionKind(DestructEngine);
  driverZoom.Init(transportType_->viewOptics);
  // A vision mode is set up just when the optics list at least one.
  if (transportType_->viewOptics.visionModes.Size() > 0) transportType_->viewOptics.InitVisionMode(visionMode, tiIndex);
  driverHiddenWanted = transportType_->hideProxyInCombat ? 1.0f : 0.0f;
  // Both lists grow together, so one seat number is valid in each: the first holds who sits there,
  // the second the unit it is kept for.
  for (int i = 0; i < transportType_->transportSoldier; i++) {
    cargo_.Add(SoftLink<Entity>());
    cargoAssigned_.Add(LLink<AIBrain>());
  }
  // Adds the turrets in the order of their types, which is what lets one path of indexes serve
  // both trees. The weapon walk has to come after this loop, or it would find no turrets.
  for (const Ref<TurretType>& type : transportType_->turretTypes) AddTurret(type.GetRef());
  // Every turret of the tree, sub-turrets too, gets the weapons of its type.
  InitWeaponStateFunc init;
  ForEachTurret(init);
}

bool InitWeaponStateFunc::operator()(EntityAIFull& vehicle, TurretContext& context) {
  // The driver's seat arrives without a turret and is skipped here.
  if (context.turret && context.turretType && context.weapons) {
    context.weapons->Init(context.turretType->magazines, context.turretType->weapons, &vehicle, true);
    // The muzzle effects come from the vehicle's class, not from the turret's, and are loaded
    // after the weapons have been set up.
    if (const EntityType* type = vehicle.GetEntityType()) context.weapons->LoadMuzzleEffects(type->GetParamClass());
  }
  // Returns false whatever happened, so that the walk goes on to the last turret.
  return false;
}

namespace {

bool FindPathIn(const std::vector<std::unique_ptr<Turret>>& list, const Turret* turret, std::vector<int>& path) {
  for (size_t i = 0; i < list.size(); i++) {
    path.push_back(static_cast<int>(i));
    // On a match the indexes stay in place from the top list down. A failed branch has taken back
    // its own, so the path is as it was before the next turret is tried.
    if (list[i].get() == turret || FindPathIn(list[i]->Turrets(), turret, path)) return true;
    path.pop_back();
  }
  return false;
}

}  // namespace

bool Transport::FindTurretPath(const Turret* turret, std::vector<int>& path) const {
  // A null turret gives false with an empty path, and so does a turret of another vehicle.
  path.clear();
  return turret && FindPathIn(turrets_, turret, path);
}

const TurretVisualState* TurretStateByPath(const EntityVisualState& state, const int* path, int length) {
  // The same walk as GetTurretByPath, over the state's tree. The pointer returned leads into the
  // state's own vectors, so it must not be kept once they are resized.
  const auto* vehicle = DynCast<const TransportVisualState>(&state);
  if (!vehicle || length <= 0) return nullptr;
  const std::vector<TurretVisualState>* list = &vehicle->turrets;
  const TurretVisualState* turret = nullptr;
  for (int i = 0; i < length; i++) {
    if (path[i] < 0 || path[i] >= static_cast<int>(list->size())) return nullptr;
    turret = &(*list)[static_cast<size_t>(path[i])];
    list = &turret->turrets;
  }
  return turret;
}

const TurretVisualState* Transport::PrimaryGunnerVisualState(const EntityVisualState& state) const {
  const Turret* turret = PrimaryGunnerTurret();
  std::vector<int> path;
  // The live tree tells which turret it is and the path carries that over to the given state, so a
  // drawn state can be asked about as well as the current one.
  if (!turret || !FindTurretPath(turret, path)) return nullptr;
  return TurretStateByPath(state, path.data(), static_cast<int>(path.size()));
}

void Transport::CompensateTurrets(const Matrix3& previous, const Matrix3& current) {
  auto* state = DynCast<TransportVisualState>(GetVisualState());
  if (!state) return;
  // The state may hold fewer seats than there are turrets; it is grown so that the index below is
  // valid, and the new seats start with default angles.
  if (state->turrets.size() < turrets_.size()) state->turrets.resize(turrets_.size());
  for (size_t i = 0; i < turrets_.size(); i++) {
    const Turret& turret = *turrets_[i];
    const TurretType* type = turret.GetType();
    if (!type || !turret.IsStabilized()) continue;
    TurretVisualState& seat = state->turrets[i];
    float elevation = seat.xRot, turn = seat.yRot;
    // The angles go to world space with the old hull orientation and back with the new one. The
    // gun keeps pointing where it did while the hull turns beneath it. Both calls change the two
    // locals in place.
    Turret::AnglesToWorld(elevation, turn, previous);
    Turret::AnglesToVehicle(elevation, turn, current);
    // The shorter way round from the old angles, so that a turn across the rear does not spin.
    turn = seat.yRot + AngleDifference(turn, seat.yRot);
    // The limits are applied after the turn has been unwound. From 3.1 to a raw -3.1 the unwound
    // angle is about 3.18, which is compared with maxTurn; the raw value would have been held
    // against minTurn at the opposite end.
    seat.xRot = std::min(std::max(elevation, type->minElev), type->maxElev);
    seat.yRot = std::min(std::max(turn, type->minTurn), type->maxTurn);
  }
}

bool Transport::SimulateTurrets(float dt) { return Turret::SimulateVehicle(*this, turrets_, dt); }
