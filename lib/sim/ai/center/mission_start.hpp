#pragma once

// What mission start needs of the world above the AI: entity creation with object ids, the
// world's lists, the seats of crewed vehicles, the player's unit and the camera. The world
// installs its own while it exists; the base (installed by default) makes entities through the
// type's factory, lists nothing and seats nobody, so that the centres build their groups of
// soldiers without a world.
//
// The init list: every entity that mission start created, in creation order, with the
// template's init statement (empty when it has none); the world names, initialises and runs
// them after all sides and the empty objects are built.
//
// Main thread only.

#include <string>
#include <vector>

#include "core/containers/ref_count.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "mission/mission_player_role.hpp"

class AIBrain;
class AICenter;
class Entity;
class EntityType;
class Person;
class VehicleTypeBank;
struct TurretContext;

struct MissionInitItem {
  Ref<Entity> entity;
  RStringCT init;
};
using MissionInitList = std::vector<MissionInitItem>;

// What the session knows of a player's squad.
struct MissionPlayerSquad {
  std::string title;
  std::string nick;
  std::string picture;
};

// A turret as the crew creation sees it.
struct TurretCrewInfo {
  bool hasGunner = false;
  bool primaryGunner = false;
  bool primaryObserver = false;
  float commanding = 0.0f;
};

class MissionStartServices {
public:
  virtual ~MissionStartServices() = default;
  // The bank the items' types come from (the global one).
  virtual VehicleTypeBank& Types();
  // A new entity of the type with a fresh object id; null when the type makes none.
  virtual Ref<Entity> CreateEntity(EntityType* type);
  // Gives an entity made outside CreateEntity a fresh object id.
  virtual void GiveId(Entity* entity) {}
  // Puts a created entity into the world: the simulated-entity list for `simulated`, else the
  // vehicle list.
  virtual void AddEntity(Entity* entity, bool simulated) {}
  // A person that is not in any list yet and rides in a vehicle (the out-vehicle list).
  virtual void AddOutVehicle(Entity* person) {}
  // In a multiplayer mission: the session announces a created entity to the other machines,
  // with the list it is in (kNetworkList...), its variable name and its template id (-1: none).
  static constexpr int kNetworkListVehicles = 0;
  static constexpr int kNetworkListMines = 4;
  static constexpr int kNetworkListOutVehicles = 5;
  static constexpr int kNetworkListSimulated = 6;
  virtual void CreateNetworkObject(Entity* entity, int list, const RStringCT& name, int id) {}
  // The observer row of a unit's person in the unit-by-target sensor matrix.
  virtual void AddSensorRow(Entity* person) {}
  // The unit the player may switch to.
  virtual void AddSwitchable(Entity* person) {}
  // The unit the mission starts the player in: in an intro the camera only views it.
  virtual void StartPlayer(AIBrain* unit, bool intro) {}

  // A sound item: a dynamic sound source of the sound's class at the point; a mine item: a shot
  // of the ammunition class made by the shot factory at the point. Null when none is made.
  virtual Ref<Entity> CreateSoundItem(const RStringCT& sound, const Vector3& at) { return Ref<Entity>(); }
  virtual Ref<Entity> CreateMineItem(const RStringCT& ammo, const Vector3& at) { return Ref<Entity>(); }
  // The heights a sound and a mine stand at: the surface raised to the water where it is
  // under water, and the bare terrain.
  virtual float SoundHeight(float x, float z) const;
  virtual float TerrainHeight(float x, float z) const;
  // The movement cost of the landscape square (x, z) for the scatter of placed items (above
  // 1e10: impassable) and the squares' size; the base: every square costs 1, 50 m.
  virtual float PlacementSquareCost(int x, int z) const { return 1.0f; }
  virtual float PlacementSquareSize() const { return 50.0f; }
  // Whether an item's presence condition holds in the mission namespace (the base: always).
  virtual bool PresenceCondition(const RStringCT& condition) { return true; }
  // The centre of a side (null: none).
  virtual AICenter* CenterOf(int side) const { return nullptr; }
  // Where the landscape's object of the object id stands; false when there is none.
  virtual bool StaticObjectPosition(int objectId, Vector3& at) const { return false; }
  // The landscape's object of the object id; null when there is none.
  virtual Object* StaticObject(int objectId) const { return nullptr; }
  // The mission was started with a parameter string: its waypoints then stand on the roadway
  // or ground (the base: none was given).
  virtual bool MissionParametersSet() const { return false; }

  // ---- Multiplayer roles. The base has none.
  virtual const std::vector<MissionPlayerRole>& PlayerRoles() const;
  // The squad of a player the session knows; false when it knows none.
  virtual bool PlayerSquad(int player, MissionPlayerSquad& squad) const { return false; }
  // The path of child indices of a vehicle's turret; false when it is none of the vehicle's.
  virtual bool TurretPath(const Entity* vehicle, const TurretContext& turret, std::vector<int>& path) const {
    return false;
  }
  // The gunner of the vehicle's turret at the path; null when there is none.
  virtual Person* GunnerAt(const Entity* vehicle, const std::vector<int>& path) const { return nullptr; }

  // ---- Crewed vehicles. The base knows of none.
  virtual bool IsCrewed(const Entity* vehicle) const { return false; }
  virtual bool HasDriverSeat(const Entity* vehicle) const { return false; }
  virtual AIBrain* DriverOf(const Entity* vehicle) const { return nullptr; }
  virtual bool SeatDriver(Entity* vehicle, Person* person) { return false; }
  // Into a free cargo seat; false when none is free.
  virtual bool SeatCargo(Entity* vehicle, Person* person) { return false; }
  virtual bool SeatTurret(Entity* vehicle, const TurretContext& turret, Person* person) { return false; }
  virtual TurretCrewInfo DescribeTurret(const TurretContext& turret) const { return TurretCrewInfo(); }
  // The lock state and the plate text of a crewed vehicle.
  virtual void SetLockAndPlate(Entity* vehicle, int lock, const std::string& plate) {}
  // The fuel a crewed vehicle starts with: `fraction` of its type's capacity.
  virtual void SetFuel(Entity* vehicle, float fraction) {}
  // A flying start of a vehicle placed on the ground: the aircraft's flight orders, and the
  // height above the ground to raise it by (0: it stays on the ground, as every vehicle of the
  // base does).
  virtual float StartInAir(Entity* vehicle) { return 0.0f; }
};

// The commander of the entity mission start made for template item `id` (its VehiclesMap
// entry); null when none was made or it has none.
AIBrain* MissionItemCommander(int id);

// Never null; the base until the world installs its own.
MissionStartServices& GMissionStart();
// Installs services (null puts the base back); the ones replaced.
MissionStartServices* SetMissionStartServices(MissionStartServices* services);
