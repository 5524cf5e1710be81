// The side's AI centre made from the mission template without a world (the viewer and the
// tests): the centre is built as at mission start and holds the entities it made.

#include "mission/arcade_template.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/center/mission_start.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"

namespace {

// Mission start services that take their types from another bank.
class BankServices : public MissionStartServices {
public:
  // Keeps plain references, so the bank and the outer services must outlive this object;
  // BuildCenterWithBank keeps it on the stack for the length of one build.
  BankServices(VehicleTypeBank& bank, MissionStartServices& outer) : bank_(bank), outer_(outer) {}
  // The one answer that differs from the outer services. The other overrides pass straight
  // through, and a virtual added to the interface needs its own forward here, or the base's
  // version would be used instead of the outer one.
  VehicleTypeBank& Types() override { return bank_; }
  // The entity is still made by the outer services, even when its type was looked up in the
  // replaced bank.
  Ref<Entity> CreateEntity(EntityType* type) override { return outer_.CreateEntity(type); }
  void GiveId(Entity* entity) override { outer_.GiveId(entity); }
  void AddEntity(Entity* entity, bool simulated) override { outer_.AddEntity(entity, simulated); }
  void AddOutVehicle(Entity* person) override { outer_.AddOutVehicle(person); }
  void CreateNetworkObject(Entity* entity, int list, const RStringCT& name, int id) override {
    outer_.CreateNetworkObject(entity, list, name, id);
  }
  void AddSensorRow(Entity* person) override { outer_.AddSensorRow(person); }
  void AddSwitchable(Entity* person) override { outer_.AddSwitchable(person); }
  void StartPlayer(AIBrain* unit, bool intro) override { outer_.StartPlayer(unit, intro); }
  // Sides are resolved by the outer services; this wrapper keeps no record of the centre being
  // built.
  AICenter* CenterOf(int side) const override { return outer_.CenterOf(side); }
  bool StaticObjectPosition(int objectId, Vector3& at) const override { return outer_.StaticObjectPosition(objectId, at); }
  Object* StaticObject(int objectId) const override { return outer_.StaticObject(objectId); }
  bool MissionParametersSet() const override { return outer_.MissionParametersSet(); }
  bool PresenceCondition(const RStringCT& condition) override { return outer_.PresenceCondition(condition); }
  float PlacementSquareCost(int x, int z) const override { return outer_.PlacementSquareCost(x, z); }
  float PlacementSquareSize() const override { return outer_.PlacementSquareSize(); }
  Ref<Entity> CreateSoundItem(const RStringCT& sound, const Vector3& at) override {
    return outer_.CreateSoundItem(sound, at);
  }
  Ref<Entity> CreateMineItem(const RStringCT& ammo, const Vector3& at) override { return outer_.CreateMineItem(ammo, at); }
  float SoundHeight(float x, float z) const override { return outer_.SoundHeight(x, z); }
  float TerrainHeight(float x, float z) const override { return outer_.TerrainHeight(x, z); }
  bool IsCrewed(const Entity* vehicle) const override { return outer_.IsCrewed(vehicle); }
  bool HasDriverSeat(const Entity* vehicle) const override { return outer_.HasDriverSeat(vehicle); }
  AIBrain* DriverOf(const Entity* vehicle) const override { return outer_.DriverOf(vehicle); }
  bool SeatDriver(Entity* vehicle, Person* person) override { return outer_.SeatDriver(vehicle, person); }
  bool SeatCargo(Entity* vehicle, Person* person) override { return outer_.SeatCargo(vehicle, person); }
  bool SeatTurret(Entity* vehicle, const TurretContext& turret, Person* person) override {
    return outer_.SeatTurret(vehicle, turret, person);
  }
  TurretCrewInfo DescribeTurret(const TurretContext& turret) const override { return outer_.DescribeTurret(turret); }
  // Hands on a reference to the outer services' own list, so it stays valid only as long as theirs
  // does.
  const std::vector<MissionPlayerRole>& PlayerRoles() const override { return outer_.PlayerRoles(); }
  bool PlayerSquad(int player, MissionPlayerSquad& squad) const override { return outer_.PlayerSquad(player, squad); }
  bool TurretPath(const Entity* vehicle, const TurretContext& turret, std::vector<int>& path) const override {
    return outer_.TurretPath(vehicle, turret, path);
  }
  Person* GunnerAt(const Entity* vehicle, const std::vector<int>& path) const override {
    return outer_.GunnerAt(vehicle, path);
  }
  void SetLockAndPlate(Entity* vehicle, int lock, const std::string& plate) override {
    outer_.SetLockAndPlate(vehicle, lock, plate);
  }
  void SetFuel(Entity* vehicle, float fraction) override { outer_.SetFuel(vehicle, fraction); }

private:
  VehicleTypeBank& bank_;
  MissionStartServices& outer_;
};

}  // namespace

// A group without units does not count, even when its side matches.
bool IsCenterGroupOfSide(const ArcadeGroupInfo& group, int side) {
  return group.side == side && group.units.Size() > 0;
}

namespace {

// Builds the centre with the types of `types` (null: the services' own bank) and holds what it
// made.
template <class Build>
Ref<AICenter> BuildCenterWithBank(Ref<AICenter> center, VehicleTypeBank* types, Build build) {
  // Filled by the build step with what it creates, then read once below to give the centre its
  // hold on those entities.
  MissionInitList made;
  if (types) {
    // Wraps the services installed at this moment, so a replacement made earlier by a caller still
    // receives everything except the type lookup.
    BankServices services(*types, GMissionStart());
    // The replacement is global for the length of the build: any code that asks GMissionStart()
    // meanwhile gets the types of this bank.
    MissionStartServices* previous = SetMissionStartServices(&services);
    build(*center, made);
    // The previous services must be back before this block ends, because the wrapper is a local
    // and the global pointer would otherwise outlive it.
    SetMissionStartServices(previous);
  } else {
    build(*center, made);
  }
  // The list of made entities dies when this function returns, so the centre takes its hold here.
  // This runs for both branches, after the usual services are back in place.
  for (const MissionInitItem& item : made) center->HoldNewPerson(item.entity.GetRef());
  return center;
}

}  // namespace

// The caller chooses the centre mode, unlike the viewer's variant below. The centre is owned by a
// Ref before the build starts, and the lambda may capture the mission by reference because it runs
// before this function returns.
Ref<AICenter> CreateCenterFromTemplate(const ArcadeTemplate& mission, int side, int centerMode,
                                       VehicleTypeBank* types) {
  return BuildCenterWithBank(Ref<AICenter>(new AICenter(side, centerMode)), types,
                             [&mission](AICenter& center, MissionInitList& made) { center.InitMission(mission, made); });
}

// Builds from a single unit instead of a whole template and fixes the mode to AICMArcade. Apart
// from the init call, the steps are the same, including the optional bank and the hold on what was
// made.
Ref<AICenter> CreateViewerCenter(const ArcadeUnitInfo& item, int side, VehicleTypeBank* types) {
  return BuildCenterWithBank(Ref<AICenter>(new AICenter(side, AICMArcade)), types,
                             [&item](AICenter& center, MissionInitList& made) { center.InitViewerMission(item, made); });
}
