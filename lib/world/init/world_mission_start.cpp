// The world's side of mission start: the centres build their groups through these services,
// which reach the world's lists, object ids, the player links and the seats of the crewed
// vehicles.

#include "world/init/world_mission_start.hpp"

#include <strings.h>

#include <algorithm>

#include "app/diagnostics/resource_paths.hpp"
#include "entity/entity_services.hpp"
#include "ingame_ui/abstract_ui.hpp"
#include "net/network_manager.hpp"
#include "script/evaluator/game_state.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/ballistics/shot_launch.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"
#include "world/world.hpp"

namespace {
// A dynamic_cast of a null pointer gives null, so callers need one test for both a missing entity
// and one that is not a transport.
Transport* AsTransport(Entity* entity) { return dynamic_cast<Transport*>(entity); }
const Transport* AsTransport(const Entity* entity) { return dynamic_cast<const Transport*>(entity); }
}  // namespace

// Installing hands back the services that were active before, and the destructor reinstates them.
// Nested instances must therefore be destroyed in reverse order of creation, or a pointer to a
// destroyed one would be put back.
WorldMissionStart::WorldMissionStart(World& world) : world_(world) { previous_ = SetMissionStartServices(this); }

WorldMissionStart::~WorldMissionStart() { SetMissionStartServices(previous_); }

// Creation does not list the entity in this method: GiveId and AddEntity are separate steps.
Ref<Entity> WorldMissionStart::CreateEntity(EntityType* type) {
  return Ref<Entity>(world_.CreateEntityOfTypeWithID(type, 0));
}

void WorldMissionStart::GiveId(Entity* entity) { world_.GiveNewId(entity); }

void WorldMissionStart::AddEntity(Entity* entity, bool simulated) {
  if (simulated) {
    world_.AddSimulatedEntity(entity);
  } else {
    world_.AddVehicle(entity);
  }
}

void WorldMissionStart::AddOutVehicle(Entity* person) { world_.AddOutVehicle(person); }

// Without a network manager this does nothing, and the entity stays as it was.
void WorldMissionStart::CreateNetworkObject(Entity* entity, int list, const RStringCT& name, int id) {
  if (INetworkManager* network = GetNetworkManager()) network->CreateVehicle(entity, list, name, id);
}

void WorldMissionStart::AddSensorRow(Entity* person) { world_.AddSensorPerson(person); }

void WorldMissionStart::AddSwitchable(Entity* person) {
  if (person) world_.AddSwitchableUnit(person);
}

// Ties the player, the camera and the interface to the unit's person. A null unit, or one without
// a person, returns before any of these links change, so the previous player stays in place.
void WorldMissionStart::StartPlayer(AIBrain* unit, bool intro) {
  Entity* person = unit ? unit->GetPerson() : nullptr;
  if (!person) return;
  // In an intro the scene is seen from the player's unit as well (an intro without scripts of
  // its own views it).
  (void)intro;
  world_.SetRealPlayerPerson(person);
  world_.SetPlayerPerson(person);
  // A player who starts in a vehicle sees from it.
  Object* vehicle = person->GetInVehicleLink();
  world_.SetCameraObject(vehicle ? vehicle : person);
  world_.SetCameraFollowsPlayer(true);
  // The interface comes last and may be absent; the player and camera links hold without it.
  if (AbstractUI* ui = world_.GetInGameUI()) ui->SetPerson(person);
}

// Builds a sound source in the world from the "#dynamicsound" type. A null reference comes back
// when the type is missing or the object made from it is not a DynSoundSource; in both cases
// nothing has been added to the world.
Ref<Entity> WorldMissionStart::CreateSoundItem(const RStringCT& sound, const Vector3& at) {
  const Ref<EntityType> type = VehicleTypes().New("#dynamicsound");
  if (type.IsNull()) return Ref<Entity>();
  Ref<Object> made(CreateObjectOfType(type.GetRef(), 0));
  auto* source = DynCast<DynSoundSource>(made.GetRef());
  if (!source) return Ref<Entity>();
  // The sound name and position are set before the source gets its id and joins the simulated
  // list, so the world receives it complete.
  source->SetSimulationName(sound);
  source->SetPosition(at);
  world_.GiveNewId(source);
  world_.AddSimulatedEntity(source);
  return Ref<Entity>(source);
}

// Makes a shot of the named ammunition lying at the point. An empty name skips the type bank, and
// a name whose type is not ammunition ends with a null reference before any shot is created.
Ref<Entity> WorldMissionStart::CreateMineItem(const RStringCT& ammo, const Vector3& at) {
  const Ref<EntityType> type = ammo.IsEmpty() ? Ref<EntityType>() : VehicleTypes().New(ammo.CStr());
  auto* ammoType = DynCast<AmmoType>(type.GetRef());
  if (!ammoType) return Ref<Entity>();
  ShotRequest request;
  request.ammo = ammoType;
  Ref<Entity> shot(CreateShot(request));
  if (!shot) return shot;
  // The request carries only the ammunition, so the position is set here, before the shot is
  // handed to the entity services.
  shot->SetPosition(at);
  GEntityServices().AddShot(shot.GetRef());
  return shot;
}

// Costs are those of the world's PaperCar kind type on the square's geography. With no landscape
// or no such type each square costs 1.0, so none is preferred over another.
float WorldMissionStart::PlacementSquareCost(int x, int z) const {
  const Landscape* landscape = world_.GetScene().GetLandscape();
  const auto* type = dynamic_cast<const EntityAIType*>(world_.GetVehicleKindType(World::VehicleKind::PaperCar));
  if (!landscape || !type) return 1.0f;
  return type->GetFieldCost(landscape->GetGeography(x, z), 0);
}

// The result is above zero in every case, so it can be divided by: a missing landscape or a grid
// of zero or less gives 50.
float WorldMissionStart::PlacementSquareSize() const {
  const Landscape* landscape = world_.GetScene().GetLandscape();
  return landscape && landscape->GetLandGrid() > 0.0f ? landscape->GetLandGrid() : 50.0f;
}

bool WorldMissionStart::PresenceCondition(const RStringCT& condition) {
  // The usual condition needs no evaluation.
  if (condition.IsEmpty() || strcasecmp(condition.CStr(), "true") == 0) return true;
  // Any other text runs in the mission namespace, so it can read the mission's variables. "TRUE"
  // is caught above, while "true " with a trailing space is evaluated here.
  return GGameState().EvaluateBool(condition.CStr(), EvalOptions(), world_.GetMissionNamespace());
}

AICenter* WorldMissionStart::CenterOf(int side) const { return world_.GetCenter(side); }

// `at` is written only when the object is found; on false the caller's value is unchanged.
bool WorldMissionStart::StaticObjectPosition(int objectId, Vector3& at) const {
  Landscape* landscape = world_.GetScene().GetLandscape();
  const Object* object = landscape ? landscape->GetObject(ObjectId(objectId)) : nullptr;
  if (!object) return false;
  at = object->Position();
  return true;
}

bool WorldMissionStart::MissionParametersSet() const { return GetMissionParameters().GetLength() > 0; }

Object* WorldMissionStart::StaticObject(int objectId) const {
  Landscape* landscape = world_.GetScene().GetLandscape();
  return landscape ? landscape->GetObject(ObjectId(objectId)) : nullptr;
}

// This is a reference to the world's own list, not a copy, so it shows later changes to the roles.
const std::vector<MissionPlayerRole>& WorldMissionStart::PlayerRoles() const { return world_.GetMissionRoles(); }

// The path found here is the form GunnerAt takes to reach the same turret. Without a transport or
// a turret, `path` is left untouched.
bool WorldMissionStart::TurretPath(const Entity* vehicle, const TurretContext& turret, std::vector<int>& path) const {
  const Transport* transport = AsTransport(vehicle);
  return transport && turret.turret && transport->FindTurretPath(turret.turret, path);
}

Person* WorldMissionStart::GunnerAt(const Entity* vehicle, const std::vector<int>& path) const {
  const Transport* transport = AsTransport(vehicle);
  // An empty path names no turret, so it has no gunner.
  if (!transport || path.empty()) return nullptr;
  const Turret* turret = transport->GetTurretByPath(path.data(), static_cast<int>(path.size()));
  return turret ? turret->GetGunner() : nullptr;
}

// Each kind has its own air start, so the casts pick the first that fits: airplane, parachute,
// then helicopter. Any other entity is left alone and gives 0.
float WorldMissionStart::StartInAir(Entity* vehicle) {
  if (auto* plane = DynCast<AirplaneAuto>(vehicle)) return plane->StartInAir();
  if (auto* chute = DynCast<ParachuteAuto>(vehicle)) return chute->StartInAir();
  auto* heli = DynCast<HelicopterAuto>(vehicle);
  return heli ? heli->StartInAir() : 0.0f;
}

// This goes by the entity's class, not its occupants: an empty transport answers true.
bool WorldMissionStart::IsCrewed(const Entity* vehicle) const { return AsTransport(vehicle) != nullptr; }

bool WorldMissionStart::HasDriverSeat(const Entity* vehicle) const {
  const Transport* transport = AsTransport(vehicle);
  if (!transport) return false;
  const TransportType* type = transport->GetTransportType();
  // A transport without a type is taken to have a driver seat.
  return type ? type->hasDriver : true;
}

AIBrain* WorldMissionStart::DriverOf(const Entity* vehicle) const {
  const Transport* transport = AsTransport(vehicle);
  return transport ? transport->DriverBrain() : nullptr;
}

// The transport is asked first, so a refusal returns false with nobody moved.
bool WorldMissionStart::SeatDriver(Entity* vehicle, Person* person) {
  Transport* transport = AsTransport(vehicle);
  if (!transport || !person || !transport->CanGetInDriver(person)) return false;
  transport->GetInDriver(person, false);
  return true;
}

bool WorldMissionStart::SeatCargo(Entity* vehicle, Person* person) {
  Transport* transport = AsTransport(vehicle);
  if (!transport || !person) return false;
  const int seat = transport->FreeCargoSeat(person, -1);
  // The seat must be a valid index and also read as empty before the person is put in.
  if (seat < 0 || transport->GetCargo(seat)) return false;
  transport->GetInCargo(person, false, seat);
  // Success is read back from the transport. If seat 2 was free, the answer is true only when the
  // person is then found in seat 2.
  return transport->FindCargoSeat(person) == seat;
}

bool WorldMissionStart::SeatTurret(Entity* vehicle, const TurretContext& turret, Person* person) {
  Transport* transport = AsTransport(vehicle);
  if (!transport || !person || !turret.turret || !transport->CanGetInTurret(turret.turret, person)) return false;
  transport->GetInTurret(turret.turret, person, false);
  return true;
}

// Without a turret type the caller gets a default-constructed description.
TurretCrewInfo WorldMissionStart::DescribeTurret(const TurretContext& turret) const {
  TurretCrewInfo info;
  const TurretType* type = turret.turretType;
  if (!type) return info;
  info.hasGunner = type->hasGunner;
  info.primaryGunner = type->primaryGunner;
  info.primaryObserver = type->primaryObserver;
  info.commanding = type->commanding;
  return info;
}

void WorldMissionStart::SetFuel(Entity* vehicle, float fraction) {
  Transport* transport = AsTransport(vehicle);
  auto* state = transport ? DynCast<TransportVisualState>(transport->GetVisualState()) : nullptr;
  const TransportType* type = transport ? transport->GetTransportType() : nullptr;
  if (!state || !type) return;
  // The fraction becomes an amount of fuel: 0.5 with a capacity of 80 stores 40. A negative
  // capacity counts as 0, while the fraction is used as given.
  state->fuel = fraction * std::max(type->_fuelCapacity, 0.0f);
}

// The plate text is written to the transport and again to the car or motorcycle below, so a change
// to how it is stored must cover each of these places.
void WorldMissionStart::SetLockAndPlate(Entity* vehicle, int lock, const std::string& plate) {
  Transport* transport = AsTransport(vehicle);
  if (!transport) return;
  transport->lock = lock;
  transport->plateNumber = plate;
  // Cars and motorcycles keep the text their updates send to the other machines.
  if (auto* car = DynCast<Car>(vehicle)) car->plate = RStringCT(plate.c_str());
  if (auto* bike = DynCast<Motorcycle>(vehicle)) bike->plateNumber = RStringCT(plate.c_str());
}
