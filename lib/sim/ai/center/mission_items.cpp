// Template items becoming entities: the start point, scatter, orientation, side, name, damage
// and ammunition, the placement on the surface, the world's lists, the VehiclesMap entry and a
// crewed vehicle's lock and plate; then the template's empty objects and markers.

#include <strings.h>

#include <algorithm>

#include "app/startup_options.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_entry.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/matrix3.hpp"
#include "core/math/random_generator.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "mission/arcade_enums.hpp"
#include "mission/arcade_template.hpp"
#include "mission/mission_world_functions.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/center/mission_objects.hpp"
#include "sim/ai/center/mission_start.hpp"
#include "sim/ai/turret_functors.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/soldier/person.hpp"

namespace {

// A probe height above every roadway and floor: a person is placed on the highest of them.
constexpr float kAboveAllSurfaces = 100000.0f;

MissionStartServices gBaseServices;
MissionStartServices* gServices = &gBaseServices;

RStringCT ReadClassText(const ParamEntryPtr& cls, const char* key) {
  if (cls.IsNull() || !cls->IsClass()) return RStringCT();
  const ParamEntryPtr entry = cls->FindEntry(key);
  return entry.NotNull() && !entry->IsClass() ? entry->GetValue() : RStringCT();
}

// The item's start: its position, or one of its markers by a draw of the global generator.
Vector3 StartPoint(const ArcadeUnitInfo& item, const ArcadeTemplate& mission) {
  const int k = item.markers.Size();
  if (k == 0) return item.position;
  const int i = PickStartIndex(GRandGen.RandomValue(), k);
  if (i >= k) return item.position;
  for (int m = 0; m < mission.markers.Size(); m++) {
    if (strcasecmp(mission.markers[m].name.CStr(), item.markers[i].CStr()) == 0) return mission.markers[m].position;
  }
  // A marker name the template does not have leaves the start at the item's position.
  return item.position;
}

// How old the player's side's knowledge of an item's object is, by the item's age ("ACTUAL",
// "5 MIN" .. "120 MIN", "UNKNOWN"), in seconds.
float KnownTargetAge(int age) {
  static constexpr float kAges[] = {0.0f, 300.0f, 600.0f, 900.0f, 1800.0f, 3600.0f, 7200.0f, 7200.0f};
  return kAges[std::clamp(age, 0, 7)];
}

// The plate of a crewed vehicle from the current world's "plateFormat" and "plateLetters".
std::string PlateOf(const ArcadeTemplate& mission, int itemId) {
  const ParamEntryPtr worlds = MainConfig().FindEntry("CfgWorlds");
  ParamEntryPtr world;
  if (worlds.NotNull() && worlds->IsClass() && !GStartupOptions.WorldName.empty()) {
    world = worlds->FindEntry(GStartupOptions.WorldName.c_str());
  }
  const RStringCT format = ReadClassText(world, "plateFormat");
  const RStringCT letters = ReadClassText(world, "plateLetters");
  return MissionPlateNumber(format.CStr(), letters.CStr(), mission.randomSeed, itemId);
}

Ref<Entity> CreateFromItem(const ArcadeUnitInfo& item, const ArcadeTemplate& mission, int side, bool multiplayer,
                           bool roleEmpty, bool plainPerson) {
  MissionStartServices& services = GMissionStart();
  const Ref<EntityType> type = services.Types().New(item.vehicle.CStr());
  const bool usable = type && type->IsAIType() && type->GetScope() != EntityType::kScopePrivate;
  if (!usable && !plainPerson) {
    LogMessage("Vehicle type %s does not exist", item.vehicle.CStr());
    return Ref<Entity>();
  }
  if (usable && strcasecmp(ReadClassText(type->GetParamClass(), "vehicleClass").CStr(), "Sounds") == 0) {
    return Ref<Entity>();
  }
  if (roleEmpty && type && type->IsPersonType()) return Ref<Entity>();
  Ref<Entity> entity = usable ? services.CreateEntity(type.GetRef()) : Ref<Entity>();
  // A unit whose class makes no entity (or no armed one) stands as a plain person of the type.
  if (plainPerson && !dynamic_cast<EntityAIFull*>(entity.GetRef())) {
    entity = Ref<Entity>(new Person(type.GetRef()));
    services.GiveId(entity.GetRef());
  }
  if (!entity) return entity;
  PlacementCost cost;
  cost.squareSize = services.PlacementSquareSize();
  cost.cost = [&services](int x, int z) { return services.PlacementSquareCost(x, z); };
  Vector3 point = PlaceRandomly(StartPoint(item, mission), item.placement, cost);
  entity->SetOrientation(item.Orientation());
  auto* person = dynamic_cast<Person*>(entity.GetRef());
  if (person) person->CreateBrain(false);
  auto* armed = dynamic_cast<EntityAIFull*>(entity.GetRef());
  if (armed && side != TSideUnknown) {
    armed->SetTrueSide(side);
    entity->SetTargetSide(side);
  }
  if (!item.text.IsEmpty()) entity->SetVarName(item.text);
  entity->SetDamage(StartDamage(item.health));
  if (services.IsCrewed(entity.GetRef())) services.SetFuel(entity.GetRef(), item.fuel);
  if (armed) SetVehicleAmmo(*armed, item.ammo);
  PlaceEntity(*entity, point, item.special == ASpFlying);
  if (item.special == ASpFlying) {
    if (const float height = services.StartInAir(entity.GetRef()); height > 0.0f) {
      entity->SetPosition(entity->Position() + Vector3(0, height, 0));
    }
  }
  // The entity's placement step at its start transform (armed entities make their lights).
  entity->InitState(entity->Transform(), true);
  const bool simulated = type && type->IsKindOfClass("Static");
  services.AddEntity(entity.GetRef(), simulated);
  if (multiplayer) {
    services.CreateNetworkObject(entity.GetRef(),
                                 simulated ? MissionStartServices::kNetworkListSimulated
                                           : MissionStartServices::kNetworkListVehicles,
                                 item.text, item.id);
  }
  if (AcceptVehiclesMapId(item.id)) {
    AIModuleTables& tables = GAIModuleTables();
    if (item.id >= tables.vehiclesMap.Size()) tables.vehiclesMap.Resize(item.id + 1);
    tables.vehiclesMap[item.id] = SoftLink<Object>(entity.GetRef());
  }
  // The player's side knows the objects of the others, as old as the item's age says.
  const int playerSide = GMissionWorldFunctions().GetPlayerSide();
  if (side != playerSide && armed) {
    if (AICenter* known = services.CenterOf(playerSide)) known->AddKnownTarget(armed, KnownTargetAge(item.age));
  }
  if (services.IsCrewed(entity.GetRef())) services.SetLockAndPlate(entity.GetRef(), item.lock, PlateOf(mission, item.id));
  return entity;
}

}  // namespace

void PlaceEntity(Entity& entity, Vector3 point, bool fly) {
  // On the surface: a person on the highest walkable one (roadways and floors), anything else on
  // the ground, where its own surface correction then fits it (a car onto its loaded springs).
  if (dynamic_cast<Person*>(&entity)) {
    point.y = GLandscapeSurface().RoadSurfaceY(Vector3(point.x, kAboveAllSurfaces, point.z), nullptr, nullptr);
    entity.SetPosition(point);
    return;
  }
  point.y = GLandscapeSurface().SurfaceY(point.x, point.z, nullptr, nullptr);
  entity.SetPosition(point);
  if (fly) return;
  Matrix4P transform = entity.Transform();
  if (entity.PlaceOnSurface(GLandscapeSurface(), transform)) entity.SetTransform(transform);
}

VehicleTypeBank& MissionStartServices::Types() { return VehicleTypes(); }

const std::vector<MissionPlayerRole>& MissionStartServices::PlayerRoles() const {
  static const std::vector<MissionPlayerRole> none;
  return none;
}

Ref<Entity> MissionStartServices::CreateEntity(EntityType* type) { return Ref<Entity>(CreateEntityOfType(type, 0)); }

MissionStartServices& GMissionStart() { return *gServices; }

MissionStartServices* SetMissionStartServices(MissionStartServices* services) {
  MissionStartServices* previous = gServices;
  gServices = services ? services : &gBaseServices;
  return previous;
}

AIBrain* MissionItemCommander(int id) {
  const AIModuleTables& tables = GAIModuleTables();
  const auto* entity = id >= 0 && id < tables.vehiclesMap.Size() ? dynamic_cast<Entity*>(tables.vehiclesMap[id].GetLink())
                                                                  : nullptr;
  return entity ? entity->CommanderUnit() : nullptr;
}

Ref<Entity> CreateVehicleFromItem(const ArcadeUnitInfo& item, const ArcadeTemplate& mission, int side,
                                  bool multiplayer, bool roleEmpty) {
  return CreateFromItem(item, mission, side, multiplayer, roleEmpty, false);
}

Ref<Entity> CreateGroupItemEntity(const ArcadeUnitInfo& item, const ArcadeTemplate& mission, int side,
                                  bool multiplayer, bool roleEmpty) {
  return CreateFromItem(item, mission, side, multiplayer, roleEmpty, true);
}

float MissionStartServices::SoundHeight(float x, float z) const {
  return GLandscapeSurface().SurfaceY(x, z, nullptr, nullptr);
}

float MissionStartServices::TerrainHeight(float x, float z) const {
  return GLandscapeSurface().SurfaceY(x, z, nullptr, nullptr);
}

namespace {

// The start of a sound or a mine: among the item's position and markers, then uniform inside
// the placement circle (pairs of draws until one falls inside), without a cost filter.
Vector3 ScatterPoint(const ArcadeUnitInfo& item, const ArcadeTemplate& mission) {
  Vector3 point = StartPoint(item, mission);
  const float r = item.placement;
  if (r > 0.0f) {
    for (;;) {
      const float dx = GRandGen.PlusMinus(0.0f, r);
      const float dz = GRandGen.PlusMinus(0.0f, r);
      if (dx * dx + dz * dz > r * r) continue;
      point.x += dx;
      point.z += dz;
      break;
    }
  }
  return point;
}

// "Sounds" items name their sound class by "sound", "Mines" items their ammunition by "ammo".
Ref<Entity> CreateSpecialItem(const ArcadeUnitInfo& item, const ArcadeTemplate& mission, const ParamEntryPtr& cls,
                              bool sound, bool multiplayer) {
  MissionStartServices& services = GMissionStart();
  Vector3 point = ScatterPoint(item, mission);
  if (sound) {
    point.y = services.SoundHeight(point.x, point.z);
    Ref<Entity> made = services.CreateSoundItem(ReadClassText(cls, "sound"), point);
    if (made && multiplayer) {
      services.CreateNetworkObject(made.GetRef(), MissionStartServices::kNetworkListSimulated, RStringCT(), -1);
    }
    return made;
  }
  point.y = services.TerrainHeight(point.x, point.z);
  Ref<Entity> made = services.CreateMineItem(ReadClassText(cls, "ammo"), point);
  if (made && multiplayer) {
    services.CreateNetworkObject(made.GetRef(), MissionStartServices::kNetworkListMines, RStringCT(), -1);
  }
  return made;
}

}  // namespace

void CreateEmptyObjects(const ArcadeTemplate& mission, MissionInitList& initList, int mode) {
  const bool multiplayer = mode == 3;
  const ParamEntryPtr vehicles = MainConfig().FindEntry("CfgVehicles");
  for (int i = 0; i < mission.emptyVehicles.Size(); i++) {
    const ArcadeUnitInfo& item = mission.emptyVehicles[i];
    if (GRandGen.RandomValue() > item.presence) continue;
    if (!GMissionStart().PresenceCondition(item.presenceCondition)) continue;
    ParamEntryPtr cls;
    if (vehicles.NotNull() && vehicles->IsClass()) cls = vehicles->FindEntry(item.vehicle.CStr());
    if (cls.IsNull() || !cls->IsClass()) {
      LogMessage("Vehicle type %s does not exist", item.vehicle.CStr());
      continue;
    }
    const RStringCT vehicleClass = ReadClassText(cls, "vehicleClass");
    Ref<Entity> made;
    if (strcasecmp(vehicleClass.CStr(), "Sounds") == 0 || strcasecmp(vehicleClass.CStr(), "Mines") == 0) {
      made = CreateSpecialItem(item, mission, cls, strcasecmp(vehicleClass.CStr(), "Sounds") == 0, multiplayer);
    } else {
      made = CreateVehicleFromItem(item, mission, TSideUnknown, multiplayer, false);
    }
    if (!made) continue;
    initList.push_back({made, item.init});
    // The commanders of the items the vehicle is synchronised with know of it (one way).
    for (int s = 0; s < item.synchronizations.Size(); s++) {
      if (AIBrain* commander = MissionItemCommander(item.synchronizations[s])) commander->AddSynchronizedObject(made.GetRef());
    }
  }
  // Guarded-by sensors: a point the side's centre guards, at the leader of the group the sensor
  // belongs to, else at the landscape object it is attached to, else at the mission object it
  // names, else at its own position.
  const auto guard = [](const ArcadeSensorInfo& sensor, const ArcadeGroupInfo* group) {
    if (sensor.type < ASTEastGuarded || sensor.type > ASTGuerrilaGuarded) return;
    AICenter* center = GMissionStart().CenterOf(sensor.type - ASTEastGuarded);
    if (!center) return;
    const AIModuleTables& tables = GAIModuleTables();
    const auto objectAt = [&tables](int id) -> Object* {
      return id >= 0 && id < tables.vehiclesMap.Size() ? tables.vehiclesMap[id].GetLink() : nullptr;
    };
    Vector3 point = sensor.position;
    Object* leader = nullptr;
    for (int u = 0; group && u < group->units.Size() && !leader; u++) {
      if (group->units[u].leader) leader = objectAt(group->units[u].id);
    }
    if (leader) {
      point = leader->Position();
    } else if (sensor.idObject != 0 && GMissionStart().StaticObjectPosition(sensor.idObject, point)) {
      // at its static object
    } else if (Object* object = objectAt(sensor.idVehicle)) {
      point = object->Position();
    }
    center->AddGuardingPoint(point);
  };
  for (int i = 0; i < mission.triggers.Size(); i++) guard(mission.triggers[i], nullptr);
  for (int g = 0; g < mission.groups.Size(); g++) {
    for (int i = 0; i < mission.groups[g].triggers.Size(); i++) guard(mission.groups[g].triggers[i], &mission.groups[g]);
  }
  GAIModuleTables().markers = mission.markers;
}
