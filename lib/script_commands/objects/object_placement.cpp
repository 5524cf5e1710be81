/*
 * Creates, places, moves and deletes entities for script commands. CreateVehicleAt gets the entity
 * from the services behind GScriptWorld, finds it a spot, fits it to the surface, then enters it
 * in a world list and announces it where a network manager applies. PlaceTransformOnSurface does
 * the fitting, and GetObjectPositionAGL measures an EntityAI's height against that same fitting,
 * so the two must change together. GetPlacementPosition and FindSpecialPlacement turn script
 * arguments into a position and a placement code. The code shares the installed services and the
 * markers and vehiclesMap of GAIModuleTables; until SetScriptWorldServices installs other
 * services, creation yields nothing.
 */
#include "script_commands/objects/object_placement.hpp"

#include <strings.h>

#include <algorithm>
#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "entity/entity.hpp"
#include "entity/entity_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "net/network_manager.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/conversions/argument_conversions.hpp"
#include "script_commands/objects/script_world_services.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/paths/waypoint_placement.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/shots/shot.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/commands/crew_functors.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "terrain/landscape.hpp"

namespace {

// Above every surface a person may stand on: the walkable-surface search starts from here.
constexpr float kAboveAllSurfaces = 1e4f;

// The world list codes of creation announcements.
constexpr int kNetworkListVehicles = 0;
constexpr int kNetworkListAnimals = 1;
constexpr int kNetworkListSimulated = 6;

// Without a loaded landscape the height comes from the general surface service. dX and dZ receive
// the slopes and may be left null.
float SurfaceAboveWater(float x, float z, float* dX = nullptr, float* dZ = nullptr) {
  if (TheLandscape) return TheLandscape->SurfaceYAboveWater(x, z, dX, dZ);
  return GLandscapeSurface().SurfaceY(x, z, dX, dZ);
}

// The highest walkable surface (roadways and floors, else the terrain), raised to the waves
// where it lies under water.
float WalkableSurface(float x, float z) {
  const float road = GLandscapeSurface().RoadSurfaceY(Vector3(x, kAboveAllSurfaces, z), nullptr, nullptr);
  // The larger of the two wins, so a bridge above the sea gives its deck and a sunken road gives
  // the water surface.
  return std::max(road, SurfaceAboveWater(x, z));
}

// The index of a name is the code FindSpecialPlacement returns, so the order must agree with the
// kPlacement constants: FLY is 2 and CAN_COLLIDE is 4.
const char* const kPlacementNames[] = {"NONE", "CARGO", "FLY", "FORM", "CAN_COLLIDE"};

ScriptWorldServices gBaseScriptWorld;
// Never null: it points at the base services until others are installed, so GScriptWorld can
// return a reference.
ScriptWorldServices* gScriptWorld = &gBaseScriptWorld;

}  // namespace

// The base services create nothing. CreateVehicleAt takes the empty Ref as a failure and returns
// an empty one itself.
Ref<Entity> ScriptWorldServices::CreateEntity(EntityType*) { return Ref<Entity>(); }

ScriptWorldServices& GScriptWorld() { return *gScriptWorld; }

// Returns the services used before, so a caller can put them back later. Null goes back to the
// base services. The pointer is not owned, so the services must outlive their use here.
ScriptWorldServices* SetScriptWorldServices(ScriptWorldServices* services) {
  ScriptWorldServices* previous = gScriptWorld;
  gScriptWorld = services ? services : &gBaseScriptWorld;
  return previous;
}

// Ignores case, so "fly" and "FLY" both give 2.
int FindSpecialPlacement(const char* name) {
  for (int i = 0; i < static_cast<int>(sizeof(kPlacementNames) / sizeof(kPlacementNames[0])); i++) {
    if (strcasecmp(name, kPlacementNames[i]) == 0) return i;
  }
  return kPlacementUnknown;
}

// Starts from the given position, may swap it for a mission marker's, then scatters it within the
// radius. On false the error is set, or the position could not be read, and the output may already
// have changed, so the caller must not use it.
bool GetPlacementPosition(GameState& state, const GameValue& positionValue, const GameValue& markersValue,
                          const GameValue& radiusValue, Vector3& position) {
  if (!GetWorldPosFromValue(&state, position, positionValue)) return false;
  if (markersValue.GetType() != ARRAY) {
    state.TypeError(ARRAY, markersValue.GetType());
    return false;
  }
  const GameArrayType& markers = markersValue.GetArrayConst();
  const int n = markers.Size();
  const AutoArray<ArcadeMarkerInfo>& mission = GAIModuleTables().markers;
  for (int i = 0; i < n; i++) {
    if (markers[i].GetType() != STRING) {
      state.TypeError(STRING, markers[i].GetType());
      return false;
    }
    // Uniform over the n names and the position itself (n keeps the position).
    const int k = static_cast<int>(std::nearbyint(GRandGen.RandomValue() * static_cast<float>(n + 1) - 0.5f));
    // k may point past the element checked so far, hence the second type test. A wrong type there
    // is skipped now and reported when i reaches it.
    if (k < 0 || k >= n || markers[k].GetType() != STRING) continue;
    const char* name = markers[k].GetString().CStr();
    for (int m = 0; m < mission.Size(); m++) {
      // Marker names match without regard to case and the first match counts. An unknown name
      // leaves the position as it was.
      if (strcasecmp(mission[m].name.CStr(), name) == 0) {
        position = mission[m].position;
        break;
      }
    }
  }
  if (radiusValue.GetType() != SCALAR) {
    state.TypeError(SCALAR, radiusValue.GetType());
    return false;
  }
  const float radius = radiusValue.GetScalar();
  float dx = 0.0f, dz = 0.0f;
  // A uniform point of the disc (none for a radius of 0 or less).
  if (radius > 0.0f) {
    // Draws points in the square around the circle until one falls inside, which keeps the spread
    // even; picking an angle and a plain random distance would crowd the centre.
    do {
      dx = (2.0f * GRandGen.RandomValue() - 1.0f) * radius;
      dz = (2.0f * GRandGen.RandomValue() - 1.0f) * radius;
    } while (dx * dx + dz * dz > radius * radius);
  }
  // The height above the surface is taken before the shift and added back after it. At y 12 over
  // ground at 10 the height is 2, so a new spot with ground at 15 gets y 17.
  const float height = position.y - SurfaceAboveWater(position.x, position.z);
  position.x += dx;
  position.z += dz;
  position.y = SurfaceAboveWater(position.x, position.z) + height;
  return true;
}

// Prefers the land contact level, then the geometry level, then level 0, and falls back to the
// bounds of the whole shape. No shape gives 0.
float ShapeLowestY(const LODShape* shape) {
  if (!shape) return 0.0f;
  int level = shape->FindLandContactLevel();
  if (level < 0) level = shape->FindGeometryLevel();
  if (level < 0 && shape->NLevels() > 0) level = 0;
  if (level >= 0) {
    if (const Shape* s = shape->GetLevelLocked(level)) return s->Min().y;
  }
  return shape->Min().y;
}

// An entity is measured by its lowest point, other objects by their bounding centre, negated.
Vector3 GetLandContactOffset(const Object& object) {
  if (object.GetKind() == KindEntity) return Vector3(0.0f, ShapeLowestY(object.GetShape()), 0.0f);
  const LODShape* shape = object.GetShape();
  return shape ? -shape->BoundingCenter() : Vector3(0.0f, 0.0f, 0.0f);
}

// Overwrites the height in the transform and keeps x and z. A person goes on the walkable surface,
// such as a floor or road, and skips the fitting; anything else starts from the terrain or water
// and is then adjusted by its own PlaceOnSurface.
void PlaceTransformOnSurface(const Object& object, Matrix4P& transform) {
  Vector3 at = transform.Position();
  if (dynamic_cast<const Person*>(&object)) {
    at.y = WalkableSurface(at.x, at.z);
    transform.SetPosition(at);
    return;
  }
  at.y = SurfaceAboveWater(at.x, at.z);
  transform.SetPosition(at);
  // The entity's own fitting (a car onto its springs) works on a copy of the transform only.
  const_cast<Object&>(object).PlaceOnSurface(GLandscapeSurface(), transform);
}

// For an EntityAI, 0 means standing as PlaceTransformOnSurface would put it, springs included. For
// others the lowest point counts: with y 11, ground at 10 and a lowest point of -1 the result is
// 11 - (10 + 1) = 0.
Vector3 GetObjectPositionAGL(const Object& object, const ObjectVisualState& state) {
  Vector3 at = state.Position();
  if (dynamic_cast<const EntityAI*>(&object)) {
    Matrix4P placed = object.GetTransformInState(state);
    PlaceTransformOnSurface(object, placed);
    at.y -= placed.Position().y;
    return at;
  }
  at.y -= SurfaceAboveWater(at.x, at.z) - ShapeLowestY(object.GetShape());
  return at;
}

// The groups of a vehicle's crew, each once.
class CrewGroups final : public ICrewFunc {
public:
  bool operator()(Person* person) override {
    AIBrain* brain = person ? person->GetBrain() : nullptr;
    AIGroup* group = brain ? brain->GetGroup() : nullptr;
    if (group && groups.Find(group) < 0) groups.Add(group);
    return false;
  }
  AutoArray<AIGroup*> groups;
};

// Detaches the entity from its brain, group and crew before marking it for deletion. A player's
// soldier and objects of another kind are left untouched.
void ScriptDeleteVehicle(Entity& entity) {
  if (entity.GetKind() != KindEntity) return;
  if (auto* person = DynCast<Person>(&entity)) {
    if (AIBrain* brain = person->GetBrain()) {
      if (brain->IsAnyPlayer()) return;
      // Keeps the brain alive through the next two steps, since the group and the person may each
      // give up a reference to it.
      Ref<AIBrain> hold(brain);
      if (AIGroup* group = brain->GetGroup()) group->RemoveUnit(brain);
      person->SetBrain(nullptr);
    }
  }
  if (auto* vehicle = DynCast<Transport>(&entity)) {
    // Out at once; their groups give the vehicle up.
    CrewGroups crew;
    // The groups must be gathered while the crew still sits inside; after EjectCrew there would be
    // no crew to find them by.
    vehicle->ForEachCrew(crew);
    vehicle->EjectCrew();
    for (int i = 0; i < crew.groups.Size(); i++) crew.groups[i]->LeaveVehicle(vehicle);
  }
  entity.SetDelete();
}

// A seated person is first taken out of the vehicle at the new place. Only the position of the
// transform is used then, and the person keeps the orientation he had.
void ScriptMoveObject(Object& object, const Matrix4P& transform) {
  if (auto* person = dynamic_cast<Person*>(&object)) {
    // The link alone is not enough: the person is taken out only if the vehicle also counts him
    // among its occupants. Otherwise he is moved like any other object.
    auto* vehicle = dynamic_cast<Transport*>(person->GetInVehicleLink());
    if (vehicle && vehicle->ContainsPerson(person)) {
      Matrix4P placement = person->Transform();
      placement.SetPosition(transform.Position());
      if (person == vehicle->GetDriver()) {
        vehicle->GetOutDriver(placement, true, true);
      } else if (Turret* turret = vehicle->SeatTurret(person)) {
        vehicle->GetOutTurret(turret, placement, true);
      } else {
        vehicle->GetOutCargo(person, placement, true);
      }
      person->SetSpeed(Vector3(0.0f, 0.0f, 0.0f));
      if (GScriptWorld().IsPlayerPerson(person)) GScriptWorld().CameraFollows(person);
      return;
    }
  }
  // Drops the stored visual states, which still hold the old place, before the jump.
  object.ResetVisualStateHistory();
  if (object.IsLocal()) {
    object.SetTransform(transform);
  } else {
    GetNetworkManager()->AskForMoveMatrix(&object, transform);
  }
}

// Returns an empty Ref on failure, and every refusal comes before the entity enters a world list.
// The steps depend on their order: place, fit, make airborne, initialise, then register and
// announce.
Ref<Entity> CreateVehicleAt(Vector3 position, const char* typeName, bool local, bool init, int special,
                            bool refuseCommanded, bool keepHeight) {
  ScriptWorldServices& world = GScriptWorld();
  // Must be read before the search below moves the position. For an EntityAI asked for at y 13
  // over ground at 10 it is 3, added again above the ground of the final spot.
  const float kept = keepHeight ? position.y - SurfaceAboveWater(position.x, position.z) : 0.0f;
  Vector3 up(0.0f, 1.0f, 0.0f);
  Ref<EntityType> type = VehicleTypes().New(typeName);
  Ref<Entity> entity = type ? world.CreateEntity(type.GetRef()) : Ref<Entity>();
  if (!entity) {
    // Only an unknown type is logged; a known type the services do not create fails silently.
    if (!type) LogMessage("Cannot create non-ai vehicle %s,%s", typeName, "");
    return Ref<Entity>();
  }
  if (dynamic_cast<Transport*>(entity.GetRef())) {
    const LODShape* model = entity->GetShape();
    if (!model || model->NLevels() == 0) return Ref<Entity>();
  }
  auto* ai = dynamic_cast<EntityAI*>(entity.GetRef());
  if (refuseCommanded && ai && ai->EffectiveCommanderBrain()) {
    ReportMessage("UnExpected call of CreateVehicle for '%s', pos(%f.2,%f.2,%f.2). Vehicles with brain cannot be "
                  "created using 'createVehicle'!",
                  typeName, position.x, position.y, position.z);
    return Ref<Entity>();
  }
  const bool person = dynamic_cast<Person*>(entity.GetRef()) != nullptr;
  // CAN_COLLIDE skips the search, so the entity keeps its x and z even if something stands there,
  // and stays upright before the fitting.
  if (ai && special != kPlacementCanCollide) {
    Vector3 moved = position;
    if (FindNearestFreePosition(moved, VehicleGround(type, AIBrain::kCombatAware))) {
      position.x = moved.x;
      position.z = moved.z;
    } else {
      // No free spot: the centre of the path-planning field that holds the point.
      const PlacementGround ground = VehicleGround(type, AIBrain::kCombatAware);
      const float size = ground.squareSize > 0.0f ? ground.squareSize : 50.0f;
      // With squares of 50, x 120 lies in square 2 and becomes (2 + 0.5) * 50 = 125.
      position.x = (std::floor(position.x / size) + 0.5f) * size;
      position.z = (std::floor(position.z / size) + 0.5f) * size;
    }
    float dX = 0.0f, dZ = 0.0f;
    position.y = person ? WalkableSurface(position.x, position.z) : SurfaceAboveWater(position.x, position.z, &dX, &dZ);
    // The slopes give the surface normal, so a vehicle tilts with the ground: a rise of 0.5 along
    // x leans it to (-0.5, 1, 0). A person stays upright.
    if (!person) up = Vector3(-dX, 1.0f, -dZ);
  }
  Matrix4P transform;
  Matrix3 orientation;
  orientation.SetUpAndDirection(up, Vector3(0.0f, 0.0f, 1.0f));
  transform.SetOrientation(orientation);
  transform.SetPosition(position);
  if (ai) PlaceTransformOnSurface(*entity, transform);
  if (keepHeight) transform.SetPosition(transform.Position() + Vector3(0.0f, kept, 0.0f));
  entity->SetTransform(transform);
  if (special == kPlacementFly && ai && type->IsKindOfClass("Air")) {
    const float height = world.MakeAirborne(entity.GetRef());
    // position.y still holds the height from before the fitting, so the airborne height counts
    // from there: 40 plus 100 gives 140.
    position.y += height;
    transform.SetPosition(position);
    entity->SetTransform(transform);
  }
  if (init) {
    entity->InitState(transform, true);
    if (ai) ai->OnEvent(13);
  }
  // The "or" binds before the "?", so either a local entity or a nonzero mission mode leaves the
  // network out, and nothing below is announced.
  INetworkManager* network = local || world.MissionMode() != 0 ? nullptr : GetNetworkManager();
  // Tested before the general EntityAI case, because a static one goes to the simulated list and
  // takes no slot in vehiclesMap.
  if (ai && type->IsKindOfClass("Static")) {
    world.AddSimulated(entity.GetRef());
    if (network) network->CreateVehicle(entity.GetRef(), kNetworkListSimulated, RStringCT(), -1);
  } else if (ai) {
    AutoArray<SoftLink<Object>>& vehiclesMap = GAIModuleTables().vehiclesMap;
    const int id = vehiclesMap.Size();
    // The slot is taken before AddVehicle and the announcement, so the id sent is the index the
    // entity gets here. With 5 entries the id is 5 and the list grows to 6.
    vehiclesMap.Resize(id + 1);
    world.AddVehicle(entity.GetRef());
    if (network) network->CreateVehicle(entity.GetRef(), kNetworkListVehicles, RStringCT(), id);
    vehiclesMap[id] = SoftLink<Object>(entity.GetRef());
  } else if (dynamic_cast<Shot*>(entity.GetRef())) {
    GEntityServices().AddShot(entity.GetRef());
    if (network) network->CreateVehicle(entity.GetRef(), 4, RStringCT(), -1);
  } else {
    world.AddAnimal(entity.GetRef());
    if (network) network->CreateVehicle(entity.GetRef(), kNetworkListAnimals, RStringCT(), -1);
  }
  return entity;
}
