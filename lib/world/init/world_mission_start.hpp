#pragma once

// The world's mission start services, installed while the world builds a mission's sides and
// empty objects (the previous ones are put back when it goes). Main thread only.

#include "sim/ai/center/mission_start.hpp"

class World;

class WorldMissionStart : public MissionStartServices {
public:
  explicit WorldMissionStart(World& world);
  ~WorldMissionStart() override;
  WorldMissionStart(const WorldMissionStart&) = delete;
  WorldMissionStart& operator=(const WorldMissionStart&) = delete;

  Ref<Entity> CreateEntity(EntityType* type) override;
  void GiveId(Entity* entity) override;
  void AddEntity(Entity* entity, bool simulated) override;
  void AddOutVehicle(Entity* person) override;
  void AddSensorRow(Entity* person) override;
  void AddSwitchable(Entity* person) override;
  void StartPlayer(AIBrain* unit, bool intro) override;
  Ref<Entity> CreateSoundItem(const RStringCT& sound, const Vector3& at) override;
  Ref<Entity> CreateMineItem(const RStringCT& ammo, const Vector3& at) override;
  bool PresenceCondition(const RStringCT& condition) override;
  // The field cost of the square's geography for the "PaperCar" kind the world loads.
  float PlacementSquareCost(int x, int z) const override;
  float PlacementSquareSize() const override;
  AICenter* CenterOf(int side) const override;
  // The world's roles (multiplayer missions only read them).
  const std::vector<MissionPlayerRole>& PlayerRoles() const override;
  bool TurretPath(const Entity* vehicle, const TurretContext& turret, std::vector<int>& path) const override;
  Person* GunnerAt(const Entity* vehicle, const std::vector<int>& path) const override;
  bool IsCrewed(const Entity* vehicle) const override;
  bool HasDriverSeat(const Entity* vehicle) const override;
  AIBrain* DriverOf(const Entity* vehicle) const override;
  bool SeatDriver(Entity* vehicle, Person* person) override;
  bool SeatCargo(Entity* vehicle, Person* person) override;
  bool SeatTurret(Entity* vehicle, const TurretContext& turret, Person* person) override;
  TurretCrewInfo DescribeTurret(const TurretContext& turret) const override;
  void SetLockAndPlate(Entity* vehicle, int lock, const std::string& plate) override;
  void SetFuel(Entity* vehicle, float fraction) override;
  void CreateNetworkObject(Entity* entity, int list, const RStringCT& name, int id) override;
  bool StaticObjectPosition(int objectId, Vector3& at) const override;
  Object* StaticObject(int objectId) const override;
  // A mission parameter string was given on the command line.
  bool MissionParametersSet() const override;
  // Helicopters take their flying start; other vehicles stay on the ground.
  float StartInAir(Entity* vehicle) override;

private:
  World& world_;
  MissionStartServices* previous_ = nullptr;
};
