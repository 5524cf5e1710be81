// The world's side of mission start: the centres build their groups through these services,
// which reach the world's lists, object ids, the player links and the seats of the crewed
// vehicles.

#include "world/init/world_mission_start.hpp"

#include "ai/ai_brain.hpp"
#include "ingame_ui/abstract_ui.hpp"
#include "soldier/person.hpp"
#include "vehicles/transport.hpp"
#include "vehicles/turret.hpp"
#include "world/world.hpp"

namespace {
Transport* AsTransport(Entity* entity) { return dynamic_cast<Transport*>(entity); }
const Transport* AsTransport(const Entity* entity) { return dynamic_cast<const Transport*>(entity); }
}  // namespace

WorldMissionStart::WorldMissionStart(World& world) : world_(world) { previous_ = SetMissionStartServices(this); }

WorldMissionStart::~WorldMissionStart() { SetMissionStartServices(previous_); }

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

void WorldMissionStart::AddSensorRow(Entity* person) { world_.AddSensorPerson(person); }

void WorldMissionStart::AddSwitchable(Entity* person) {
  if (person) world_.AddSwitchableUnit(person);
}

void WorldMissionStart::StartPlayer(AIBrain* unit, bool intro) {
  Entity* person = unit ? unit->GetPerson() : nullptr;
  if (!person) return;
  // In an intro the scene is seen from the player's unit as well (an intro without scripts of
  // its own views it).
  (void)intro;
  world_.SetRealPlayerPerson(person);
  world_.SetPlayerPerson(person);
  world_.SetCameraObject(person);
  if (AbstractUI* ui = world_.GetInGameUI()) ui->SetPerson(person);
}

AICenter* WorldMissionStart::CenterOf(int side) const { return world_.GetCenter(side); }

bool WorldMissionStart::IsCrewed(const Entity* vehicle) const { return AsTransport(vehicle) != nullptr; }

bool WorldMissionStart::HasDriverSeat(const Entity* vehicle) const {
  const Transport* transport = AsTransport(vehicle);
  if (!transport) return false;
  const TransportType* type = transport->GetTransportType();
  return type ? type->hasDriver : true;
}

AIBrain* WorldMissionStart::DriverOf(const Entity* vehicle) const {
  const Transport* transport = AsTransport(vehicle);
  return transport ? transport->DriverBrain() : nullptr;
}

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
  if (seat < 0 || transport->GetCargo(seat)) return false;
  transport->GetInCargo(person, false, seat);
  return transport->FindCargoSeat(person) == seat;
}

bool WorldMissionStart::SeatTurret(Entity* vehicle, const TurretContext& turret, Person* person) {
  Transport* transport = AsTransport(vehicle);
  if (!transport || !person || !turret.turret || !transport->CanGetInTurret(turret.turret, person)) return false;
  transport->GetInTurret(turret.turret, person, false);
  return true;
}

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

void WorldMissionStart::SetLockAndPlate(Entity* vehicle, int lock, const std::string& plate) {
  Transport* transport = AsTransport(vehicle);
  if (!transport) return;
  transport->lock = lock;
  transport->plateNumber = plate;
}
