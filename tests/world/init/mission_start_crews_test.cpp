// Mission start of a side with a crewed vehicle: the crew made of the type's crew class and
// seated, gunner ranks from the turret, cargo soldiers boarding while seats are free, the
// unit order and the vehicle's plate from the world's plate keys.

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "app/diagnostics/resource_paths.hpp"
#include "app/startup_options.hpp"
#include "core/math/random_generator.hpp"
#include "entity/network/replication_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "mission/arcade_enums.hpp"
#include "mission/arcade_template.hpp"
#include "mission/mission_world_functions.hpp"
#include "script/values/game_value.hpp"
#include "script_commands/game_data_object.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/ai_target_info.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "sim/effects/triggers/detector.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"
#include "tests/world/init/init_fixture.hpp"
#include "world/init/world_mission_functions.hpp"

namespace world_init_test {
namespace {

class MissionStartCrews : public InitTest {
protected:
  std::string ExtraConfig() const override {
    return "class CfgVehicles { class All { scope=0; model=\"\"; simulation=\"\"; };"
           "  class TMan : All { scope=2; simulation=\"soldier\"; };"
           "  class TSquadMan : TMan { formationX=5; formationZ=4; };"
           "  class TTruck : All { scope=2; simulation=\"car\"; crew=\"TMan\"; hasDriver=1; transportSoldier=1; fuelCapacity=80;"
           "    class Turrets { class Gun { primaryGunner=1; primaryObserver=0; hasGunner=1; commanding=2.4; weapons[]={}; magazines[]={}; }; }; };"
           // A tank without a driver's seat: a gunner and a commander who commands it.
           "  class TTank : All { scope=2; simulation=\"tank\"; crew=\"TMan\"; hasDriver=0;"
           "    class Turrets {"
           "      class Gun { primaryGunner=1; primaryObserver=0; hasGunner=1; commanding=0.3; weapons[]={}; magazines[]={}; };"
           "      class Cupola { primaryGunner=0; primaryObserver=1; hasGunner=1; commanding=0.4; weapons[]={}; magazines[]={}; };"
           "    }; };"
           "  class TSoundItem : All { vehicleClass=\"Sounds\"; sound=\"TShore\"; };"
           "  class TMineItem : All { vehicleClass=\"Mines\"; ammo=\"TMineAmmo\"; };"
           "};"
           "class CfgAmmo { class Default { simulation=\"\"; }; class TMineAmmo : Default { simulation=\"shotMine\"; }; };"
           "class CfgNonAIVehicles { class EmptyDetector { model=\"\"; simulation=\"detector\"; }; };"
           // WEST's column (formation 0): each unit one formation depth behind the one before;
           // its other formations keep the default line.
           "class cfgFormations { class West { class Column { Fixed[]={{-1, 0, -1, 0}}; Pattern[]={{-1, 0, -1, 0}, 1}; }; }; };";
  }
  void SetUp() override {
    InitTest::SetUp();
    world_->ClearAndReset();
    savedWorld_ = GStartupOptions.WorldName;
    GStartupOptions.WorldName = "Sara";  // its plate keys: "##-$$" over "AB"
  }
  void TearDown() override {
    GStartupOptions.WorldName = savedWorld_;
    world_.reset();
    VehicleTypes().Clear();
    InitTest::TearDown();
  }
  static ArcadeUnitInfo Item(const char* vehicle, int id, float x, int rank = 0) {
    ArcadeUnitInfo item;
    item.vehicle = vehicle;
    item.id = id;
    item.position = Vector3(x, 0.0f, 10.0f);
    item.rank = rank;
    return item;
  }
  std::string savedWorld_;
};

TEST_F(MissionStartCrews, AVehicleItemGetsItsCrewSeatedAndCargoBoardsWhileSeatsAreFree) {
  ArcadeTemplate mission;
  mission.randomSeed = 2604;
  ArcadeGroupInfo group;
  group.side = ASideWest;
  ArcadeUnitInfo truck = Item("TTruck", 7, 100.0f, 5);
  truck.text = "truck";
  group.units.Add(truck);
  for (int i = 0; i < 2; i++) {
    ArcadeUnitInfo rider = Item("TMan", 8 + i, 140.0f + 10.0f * i, 5);
    rider.special = ASpCargo;
    group.units.Add(rider);
  }
  mission.groups.Add(group);
  ASSERT_TRUE(world_->InitMission(World::kModeSingle, mission));

  Transport* vehicle = dynamic_cast<Transport*>(GAIModuleTables().vehiclesMap[7].GetLink());
  ASSERT_NE(vehicle, nullptr);
  auto* driver = dynamic_cast<Person*>(vehicle->GetDriver());
  ASSERT_NE(driver, nullptr);
  EXPECT_STREQ(driver->GetVarName().CStr(), "truckd");
  EXPECT_EQ(driver->GetInfo().rank, 5);
  ASSERT_EQ(vehicle->Turrets().size(), 1u);
  Person* gunner = vehicle->Turrets()[0]->GetGunner();
  ASSERT_NE(gunner, nullptr);
  EXPECT_STREQ(gunner->GetVarName().CStr(), "truckg");
  // Rank 5 and commanding 2.4: 7, clamped to 6.
  EXPECT_EQ(gunner->GetInfo().rank, 6);
  // The first cargo soldier takes the one seat; the second stays at his own point.
  auto* first = dynamic_cast<Person*>(GAIModuleTables().vehiclesMap[8].GetLink());
  auto* second = dynamic_cast<Person*>(GAIModuleTables().vehiclesMap[9].GetLink());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(vehicle->FindCargoSeat(first), 0);
  EXPECT_EQ(vehicle->FindCargoSeat(second), -1);
  EXPECT_FLOAT_EQ(second->Position().x, 150.0f);
  // The group holds the crew and both riders, the gunner (highest rank) first.
  AIGroup* units = world_->GetCenter(World::kSideWest)->GetGroup(0);
  EXPECT_EQ(units->UnitsCount(), 4);
  EXPECT_EQ(units->GetUnit(0)->GetPerson(), gunner);
  // The plate follows the world's format: two digits, a dash, two of its letters.
  const std::string& plate = vehicle->plateNumber;
  ASSERT_EQ(plate.size(), 5u);
  EXPECT_TRUE(isdigit(plate[0]) && isdigit(plate[1]) && plate[2] == '-') << plate;
  EXPECT_TRUE((plate[3] == 'A' || plate[3] == 'B') && (plate[4] == 'A' || plate[4] == 'B')) << plate;
  // The car's own text, which its updates carry to the other machines, is the same.
  auto* car = DynCast<Car>(vehicle);
  ASSERT_NE(car, nullptr);
  EXPECT_STREQ(car->plate.CStr(), plate.c_str());
}

// Units of equal rank: the commander's seat first, a soldier on foot, the gunner last; a higher
// rank before them all.
TEST_F(MissionStartCrews, UnitsAreOrderedByRankThenSeat) {
  ArcadeTemplate mission;
  ArcadeGroupInfo group;
  group.side = ASideWest;
  group.units.Add(Item("TTank", 1, 100.0f));
  ArcadeUnitInfo rifleman = Item("TMan", 2, 120.0f);
  rifleman.text = "rifleman";
  group.units.Add(rifleman);
  ArcadeUnitInfo officer = Item("TMan", 3, 130.0f, 3);
  officer.text = "officer";
  group.units.Add(officer);
  mission.groups.Add(group);
  ASSERT_TRUE(world_->InitMission(World::kModeSingle, mission));
  Transport* tank = dynamic_cast<Transport*>(GAIModuleTables().vehiclesMap[1].GetLink());
  ASSERT_TRUE(tank && tank->Turrets().size() == 2u);
  Person* gunner = tank->Turrets()[0]->GetGunner();
  Person* commander = tank->Turrets()[1]->GetGunner();
  ASSERT_TRUE(gunner && commander);
  AIGroup* units = world_->GetCenter(World::kSideWest)->GetGroup(0);
  ASSERT_EQ(units->UnitsCount(), 4);
  const auto mapped = [](int id) { return dynamic_cast<Entity*>(GAIModuleTables().vehiclesMap[id].GetLink()); };
  const Entity* expected[] = {mapped(3), commander, mapped(2), gunner};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(units->GetUnit(i)->GetPerson(), expected[i]) << i;
    EXPECT_EQ(units->GetUnit(i)->GetId(), i + 1) << i;
  }
}

// Empty items: a vehicle of 0 health starts at damage 0.97 and at the marker the draw picks; a
// sound item becomes a sound source, a mine item a mine among the shots.
TEST_F(MissionStartCrews, EmptyItemsBecomeVehiclesSoundsAndMines) {
  ArcadeTemplate mission;
  ArcadeMarkerInfo marker;
  marker.name = "Depot";
  marker.position = Vector3(400.0f, 0.0f, 300.0f);
  mission.markers.Add(marker);
  ArcadeUnitInfo wreck = Item("TTruck", 4, 100.0f);
  wreck.health = 0.0f;
  wreck.markers.Add(RStringCT("depot"));
  mission.emptyVehicles.Add(wreck);
  mission.emptyVehicles.Add(Item("TSoundItem", 5, 120.0f));
  mission.emptyVehicles.Add(Item("TMineItem", 6, 140.0f));
  mission.emptyVehicles.Add(Item("TNoSuchClass", 7, 160.0f));
  // The truck's draws are its presence check, the five its making takes (the phase of its
  // track clock, its pilot-light threshold and the starts of its two simulation clocks among
  // them), then its start: a seed whose seventh draw is below 0.5 picks the marker (named
  // without regard to case).
  uint32_t start = 0;
  for (;; start++) {
    RandomGenerator draws(start);
    for (int skipped = 0; skipped < 6; skipped++) draws.RandomValue();
    if (draws.RandomValue() < 0.45f) break;
  }
  const uint32_t seed = GRandGen.GetSeed();
  GRandGen.SetSeed(start);
  ASSERT_TRUE(world_->InitMission(World::kModeSingle, mission));
  GRandGen.SetSeed(seed);
  Entity* truck = dynamic_cast<Entity*>(GAIModuleTables().vehiclesMap[4].GetLink());
  ASSERT_NE(truck, nullptr);
  EXPECT_FLOAT_EQ(truck->GetTotalDamage(), 0.97f);
  EXPECT_FLOAT_EQ(truck->Position().x, 400.0f);
  int sounds = 0;
  for (int level = 0; level < EntitiesDistributed::kSubLists; level++) {
    const EntityList& list = world_->GetSlowVehicles().SubList(level);
    for (int i = 0; i < list.Size(); i++) {
      if (const auto* source = dynamic_cast<const DynSoundSource*>(list[i])) {
        sounds++;
        EXPECT_STREQ(source->GetSimulationName().CStr(), "TShore");
        EXPECT_FLOAT_EQ(source->Position().x, 120.0f);
      }
    }
  }
  EXPECT_EQ(sounds, 1);
  int mines = 0;
  for (int i = 0; i < world_->GetFastVehicles().Size(); i++) {
    if (const Entity* shot = world_->GetFastVehicles()[i]; shot && shot->Position().x == 140.0f) mines++;
  }
  EXPECT_EQ(mines, 1);
  // Sound and mine items take no VehiclesMap entry; a missing class makes nothing.
  EXPECT_LE(GAIModuleTables().vehiclesMap.Size(), 5);
}

// Presence conditions are evaluated in the mission namespace: a false one leaves the item out.
TEST_F(MissionStartCrews, APresenceConditionThatFailsLeavesTheItemOut) {
  ArcadeTemplate mission;
  ArcadeGroupInfo group;
  group.side = ASideWest;
  ArcadeUnitInfo kept = Item("TMan", 1, 10.0f);
  kept.presenceCondition = "2 > 1";
  ArcadeUnitInfo dropped = Item("TMan", 2, 20.0f);
  dropped.presenceCondition = "2 < 1";
  group.units.Add(kept);
  group.units.Add(dropped);
  mission.groups.Add(group);
  ArcadeUnitInfo emptyDropped = Item("TTruck", 3, 30.0f);
  emptyDropped.presenceCondition = "false";
  mission.emptyVehicles.Add(emptyDropped);
  ASSERT_TRUE(world_->InitMission(World::kModeSingle, mission));
  // Only item 1 was made: the table holds ids 0 and 1.
  const AIModuleTables& tables = GAIModuleTables();
  ASSERT_EQ(tables.vehiclesMap.Size(), 2);
  EXPECT_NE(tables.vehiclesMap[1].GetLink(), nullptr);
  EXPECT_EQ(world_->GetCenter(World::kSideWest)->GetGroup(0)->UnitsCount(), 1);
}

TEST_F(MissionStartCrews, AGuardedBySensorMakesAGuardingPointAndNoTrigger) {
  ArcadeTemplate mission;
  ArcadeGroupInfo group;
  group.side = ASideWest;
  ArcadeUnitInfo leader = Item("TMan", 3, 60.0f);
  leader.leader = true;
  group.units.Add(leader);
  ArcadeSensorInfo attached;
  attached.type = ASTWestGuarded;
  attached.position = Vector3(500.0f, 0.0f, 500.0f);
  group.triggers.Add(attached);
  mission.groups.Add(group);
  ArcadeSensorInfo alone;
  alone.type = ASTWestGuarded;
  alone.position = Vector3(300.0f, 0.0f, 200.0f);
  mission.triggers.Add(alone);
  ASSERT_TRUE(world_->InitMission(World::kModeSingle, mission));
  const AutoArray<GuardingPointRecord>& points = world_->GetCenter(World::kSideWest)->GetGuardingPoints();
  ASSERT_EQ(points.Size(), 2);
  // The lone sensor guards its own point; the group's guards where its leader stands.
  EXPECT_FLOAT_EQ(points[0].position.x, 300.0f);
  EXPECT_FLOAT_EQ(points[1].position.x, 60.0f);
  EXPECT_EQ(GAIModuleTables().sensorsMap.Size(), 0);
}

// Units the template asks to start in formation stand in the leader's formation, however far
// away their own points are: the default line puts the second and third unit one formation
// width to either side of the leader, all facing his way. A unit without that special keeps its
// own point.
TEST_F(MissionStartCrews, FormationUnitsStartInTheirPlacesAroundTheLeader) {
  ArcadeTemplate mission;
  ArcadeGroupInfo group;
  group.side = ASideWest;
  ArcadeUnitInfo leader = Item("TSquadMan", 1, 200.0f, 3);
  leader.leader = true;
  leader.azimut = 60.0f;
  group.units.Add(leader);
  for (int i = 0; i < 2; i++) {
    // FORM is an item's special when the template names none.
    ArcadeUnitInfo rifleman = Item("TSquadMan", 2 + i, 600.0f + 50.0f * i);
    group.units.Add(rifleman);
  }
  ArcadeUnitInfo apart = Item("TSquadMan", 4, 900.0f);
  apart.special = ASpNone;
  group.units.Add(apart);
  mission.groups.Add(group);
  ASSERT_TRUE(world_->InitMission(World::kModeSingle, mission));
  const auto mapped = [](int id) { return dynamic_cast<Entity*>(GAIModuleTables().vehiclesMap[id].GetLink()); };
  const Entity* chief = mapped(1);
  ASSERT_NE(chief, nullptr);
  Vector3 forward = chief->Orientation().Direction();
  forward.y = 0.0f;
  forward.Normalize();
  const Vector3 aside(forward.z, 0.0f, -forward.x);
  float sides[2] = {0.0f, 0.0f};
  for (int i = 0; i < 2; i++) {
    const Entity* unit = mapped(2 + i);
    ASSERT_NE(unit, nullptr);
    Vector3 offset = unit->Position() - chief->Position();
    offset.y = 0.0f;
    EXPECT_NEAR(offset.Size(), 5.0f, 1e-3f) << i;
    EXPECT_NEAR(offset.DotProduct(forward), 0.0f, 1e-3f) << i;
    sides[i] = offset.DotProduct(aside);
    EXPECT_GT(unit->Orientation().Direction().DotProduct(forward), 0.999f) << i;
  }
  EXPECT_NEAR(sides[0], -sides[1], 1e-3f);
  EXPECT_FLOAT_EQ(mapped(4)->Position().x, 900.0f);

  // A first waypoint in column: the riflemen start behind the leader, one behind the other.
  ArcadeWaypointInfo column;
  column.position = Vector3(200.0f, 0.0f, 400.0f);
  column.formation = FormColumn;
  mission.groups[0].waypoints.Add(column);
  ASSERT_TRUE(world_->InitMission(World::kModeSingle, mission));
  const Entity* head = mapped(1);
  ASSERT_NE(head, nullptr);
  for (int i = 0; i < 2; i++) {
    const Entity* unit = mapped(2 + i);
    ASSERT_NE(unit, nullptr);
    Vector3 offset = unit->Position() - head->Position();
    offset.y = 0.0f;
    EXPECT_LT(offset.DotProduct(forward), -1.0f) << i;
    EXPECT_NEAR(offset.DotProduct(aside), 0.0f, 1e-3f) << i;
  }
}

}  // namespace
}  // namespace world_init_test

namespace world_init_test {
namespace {

// Multiplayer roles: a vehicle whose driver and gunner roles nobody takes (no player, no AI)
// starts empty; a soldier's held role gives him its index and its player; a cargo soldier whose
// role nobody takes is not made, one that AI may take is. The EAST group before them is not
// counted among WEST's group indices.
TEST_F(MissionStartCrews, MultiplayerRolesNobodyTakesLeaveTheirSeatsEmpty) {
  ArcadeTemplate mission;
  ArcadeGroupInfo east;
  east.side = ASideEast;
  east.units.Add(Item("TMan", 1, 900.0f));
  mission.groups.Add(east);
  ArcadeGroupInfo west;
  west.side = ASideWest;
  west.units.Add(Item("TTruck", 2, 100.0f));
  west.units.Add(Item("TMan", 3, 120.0f));
  for (int i = 0; i < 2; i++) {
    ArcadeUnitInfo rider = Item("TMan", 4 + i, 140.0f + 10.0f * i);
    rider.special = ASpCargo;
    west.units.Add(rider);
  }
  mission.groups.Add(west);
  const auto role = [](int unit, std::vector<int> turret, int player, int flags) {
    MissionPlayerRole r;
    r.side = TWest;
    r.group = 0;
    r.unit = unit;
    r.turret = std::move(turret);
    r.player = player;
    r.flags = flags;
    return r;
  };
  std::vector<MissionPlayerRole>& roles = world_->GetMissionRoles();
  roles = {role(0, {}, MissionPlayerRole::kNoPlayer, 0), role(0, {0}, MissionPlayerRole::kNoPlayer, 0),
           role(1, {}, 7, 0), role(2, {}, MissionPlayerRole::kNoPlayer, MissionPlayerRole::kAIFlag),
           role(3, {}, MissionPlayerRole::kNoPlayer, 0)};
  const bool started = world_->InitMission(World::kModeMultiplayer, mission);
  roles.clear();
  ASSERT_TRUE(started);

  const auto mapped = [](int id) -> Object* {
    const AIModuleTables& tables = GAIModuleTables();
    return id < tables.vehiclesMap.Size() ? tables.vehiclesMap[id].GetLink() : nullptr;
  };
  auto* truck = dynamic_cast<Transport*>(mapped(2));
  ASSERT_NE(truck, nullptr);
  EXPECT_EQ(truck->GetDriver(), nullptr);
  ASSERT_EQ(truck->Turrets().size(), 1u);
  EXPECT_EQ(truck->Turrets()[0]->GetGunner(), nullptr);

  auto* soldier = dynamic_cast<Person*>(mapped(3));
  ASSERT_NE(soldier, nullptr);
  ASSERT_NE(soldier->GetBrain(), nullptr);
  EXPECT_EQ(soldier->GetBrain()->GetRoleIndex(), 2);
  EXPECT_EQ(soldier->GetRemotePlayer(), 7);
  EXPECT_TRUE(soldier->GetBrain()->IsAnyPlayer());

  auto* rider = dynamic_cast<Person*>(mapped(4));
  ASSERT_NE(rider, nullptr);
  EXPECT_EQ(rider->GetBrain()->GetRoleIndex(), 3);
  EXPECT_FALSE(rider->HasRemotePlayer());
  EXPECT_FALSE(rider->GetBrain()->IsAnyPlayer());
  EXPECT_EQ(mapped(5), nullptr);
  // The soldier and the one rider; the truck without a crew gives no unit. The group is the
  // side's first.
  AIGroup* units = world_->GetCenter(World::kSideWest)->GetGroup(0);
  EXPECT_EQ(units->UnitsCount(), 2);
  EXPECT_EQ(units->GetRoleIndex(), 0);
}

// The server's session hands its roles to the world through the mission functions: the held
// role's soldier is the player's, the functions find his person's network id by the role, and
// the end check sees a living player until he dies.
TEST_F(MissionStartCrews, TheSessionsRolesGiveTheirHoldersTheirUnitsAndTheEndCheckCountsThem) {
  ArcadeTemplate mission;
  ArcadeGroupInfo west;
  west.side = ASideWest;
  west.units.Add(Item("TMan", 1, 100.0f));
  west.units.Add(Item("TMan", 2, 120.0f));
  mission.groups.Add(west);
  const std::unique_ptr<MissionWorldFunctions> functions = MakeWorldMissionFunctions(*world_);
  MissionPlayerRole held;
  held.side = TWest;
  held.group = 0;
  held.unit = 1;
  held.player = 7;
  MissionPlayerRole aiRole = held;
  aiRole.unit = 0;
  aiRole.player = MissionPlayerRole::kNoPlayer;
  aiRole.flags = MissionPlayerRole::kAIFlag;
  functions->SetPlayerRoles({aiRole, held});
  const bool started = world_->InitMission(World::kModeMultiplayer, mission);
  world_->GetMissionRoles().clear();
  ASSERT_TRUE(started);

  auto* player = dynamic_cast<Person*>(GAIModuleTables().vehiclesMap[2].GetLink());
  ASSERT_NE(player, nullptr);
  ASSERT_NE(player->GetBrain(), nullptr);
  EXPECT_EQ(player->GetRemotePlayer(), 7);
  EXPECT_EQ(player->GetBrain()->GetRoleIndex(), 1);
  int creator = 0, id = 0;
  EXPECT_FALSE(functions->RolePersonId(1, creator, id));  // no network id yet
  player->SetNetworkId(NetworkId{3, 9});
  ASSERT_TRUE(functions->RolePersonId(1, creator, id));
  EXPECT_EQ(creator, 3);
  EXPECT_EQ(id, 9);
  EXPECT_FALSE(functions->RolePersonId(2, creator, id));

  world_->CheckMissionEnd();
  EXPECT_EQ(functions->GetMissionEnd(), 0);
  player->GetBrain()->SetLifeState(AIBrain::kLifeDead);
  world_->CheckMissionEnd();
  EXPECT_EQ(functions->GetMissionEnd(), 2);  // the side lost
}

}  // namespace
}  // namespace world_init_test

namespace world_init_test {
namespace {

// The unit the player starts in takes the player's name; the other units keep theirs.
TEST_F(MissionStartCrews, ThePlayersUnitTakesThePlayersName) {
  const RStringCT saved = GetCurrentPlayerName();
  SetCurrentPlayerName(RStringCT("Tester"));
  ArcadeTemplate mission;
  ArcadeGroupInfo group;
  group.side = ASideWest;
  ArcadeUnitInfo player = Item("TMan", 1, 100.0f);
  player.player = APPlayerCommander;
  player.leader = true;
  group.units.Add(player);
  group.units.Add(Item("TMan", 2, 110.0f));
  mission.groups.Add(group);
  const bool started = world_->InitMission(World::kModeSingle, mission);
  SetCurrentPlayerName(saved);
  ASSERT_TRUE(started);
  auto* mine = dynamic_cast<Person*>(GAIModuleTables().vehiclesMap[1].GetLink());
  auto* other = dynamic_cast<Person*>(GAIModuleTables().vehiclesMap[2].GetLink());
  ASSERT_TRUE(mine && other);
  EXPECT_STREQ(mine->GetInfo().name.CStr(), "Tester");
  EXPECT_STRNE(other->GetInfo().name.CStr(), "Tester");
}

}  // namespace
}  // namespace world_init_test

namespace world_init_test {
namespace {

// Ground rising with x, roadways on it.
class SlopedGround : public LandscapeSurface {
public:
  float SurfaceY(float x, float, float*, float*) const override { return 0.25f * x; }
  float RoadSurfaceY(const Vector3& p, float*, float*) const override { return 0.25f * p.x; }
};

// The template's triggers: one of a group watches the group its units were made into, a named
// one is a mission variable of that name, and each stands on the ground under its point.
TEST_F(MissionStartCrews, AGroupsTriggerWatchesTheGroupAndANamedTriggerIsAVariable) {
  ArcadeTemplate mission;
  ArcadeGroupInfo group;
  group.side = ASideWest;
  ArcadeUnitInfo absent = Item("TMan", 1, 60.0f);
  absent.presence = -1.0f;  // never made: the group is found through the next unit
  group.units.Add(absent);
  group.units.Add(Item("TMan", 2, 80.0f));
  ArcadeSensorInfo watch;
  watch.name = "watch";
  watch.activationBy = ASAGroup;
  watch.position = Vector3(200.0f, 0.0f, 40.0f);
  group.triggers.Add(watch);
  mission.groups.Add(group);
  ArcadeSensorInfo alone;
  alone.position = Vector3(320.0f, 99.0f, 40.0f);
  mission.triggers.Add(alone);
  const SlopedGround ground;
  const LandscapeSurface* previous = SetLandscapeSurface(&ground);
  const bool started = world_->InitMission(World::kModeSingle, mission);
  SetLandscapeSurface(previous);
  ASSERT_TRUE(started);

  const AIModuleTables& tables = GAIModuleTables();
  ASSERT_EQ(tables.sensorsMap.Size(), 2);
  auto* lone = dynamic_cast<Detector*>(tables.sensorsMap[0].GetLink());
  auto* watcher = dynamic_cast<Detector*>(tables.sensorsMap[1].GetLink());
  ASSERT_TRUE(lone && watcher);
  EXPECT_EQ(watcher->GetAssignedGroup(), world_->GetCenter(World::kSideWest)->GetGroup(0));
  EXPECT_EQ(lone->GetAssignedGroup(), nullptr);
  EXPECT_FLOAT_EQ(watcher->Position().y, 50.0f);
  EXPECT_FLOAT_EQ(lone->Position().y, 80.0f);
  GameValue value;
  ASSERT_TRUE(world_->GetMissionNamespace()->VarGet("watch", value));
  EXPECT_EQ(GetObjectFromValue(value), watcher);
  EXPECT_STREQ(watcher->GetVarName().CStr(), "watch");
}

// The player's side (WEST) knows another side's objects from the start, as old as their items'
// ages say (an UNKNOWN age is forgotten knowledge); its own it does not list. A vehicle starts
// with its item's share of its tank.
TEST_F(MissionStartCrews, ThePlayersSideKnowsTheOthersObjectsByTheirAgeAndTanksHoldTheItemsFuel) {
  ArcadeTemplate mission;
  ArcadeGroupInfo west;
  west.side = ASideWest;
  west.units.Add(Item("TMan", 1, 100.0f));
  mission.groups.Add(west);
  ArcadeGroupInfo east;
  east.side = ASideEast;
  ArcadeUnitInfo sentry = Item("TMan", 2, 300.0f);
  sentry.age = AA5Min;
  east.units.Add(sentry);
  ArcadeUnitInfo lookout = Item("TMan", 3, 320.0f);
  lookout.age = AAActual;
  east.units.Add(lookout);
  mission.groups.Add(east);
  ArcadeUnitInfo truck = Item("TTruck", 4, 500.0f);
  truck.fuel = 0.25f;
  mission.emptyVehicles.Add(truck);
  const int savedSide = GMissionWorldFunctions().GetPlayerSide();
  GMissionWorldFunctions().SetPlayerSide(TWest);
  const bool started = world_->InitMission(World::kModeSingle, mission);
  GMissionWorldFunctions().SetPlayerSide(savedSide);
  ASSERT_TRUE(started);

  const auto mapped = [](int id) { return dynamic_cast<Entity*>(GAIModuleTables().vehiclesMap[id].GetLink()); };
  AICenter* known = world_->GetCenter(World::kSideWest);
  const AITargetInfo* sentryInfo = known->FindTargetInfo(mapped(2));
  const AITargetInfo* lookoutInfo = known->FindTargetInfo(mapped(3));
  const AITargetInfo* truckInfo = known->FindTargetInfo(mapped(4));
  ASSERT_TRUE(sentryInfo && lookoutInfo && truckInfo);
  EXPECT_NEAR(lookoutInfo->time - sentryInfo->time, 300.0f, 1.0f);
  EXPECT_FLOAT_EQ(sentryInfo->accuracyType, 1.0f);
  EXPECT_FLOAT_EQ(truckInfo->accuracyType, 0.0f);  // the truck's age is UNKNOWN
  EXPECT_EQ(known->FindTargetInfo(mapped(1)), nullptr);
  EXPECT_EQ(world_->GetCenter(World::kSideEast)->FindTargetInfo(mapped(1)), nullptr);

  auto* vehicle = dynamic_cast<Transport*>(mapped(4));
  ASSERT_NE(vehicle, nullptr);
  const auto* state = DynCast<const TransportVisualState>(vehicle->GetVisualState());
  ASSERT_NE(state, nullptr);
  EXPECT_FLOAT_EQ(state->fuel, 20.0f);
}

}  // namespace
}  // namespace world_init_test

namespace world_init_test {
namespace {

// Items that name each other's ids: two units know each other, an empty vehicle is known to the
// commander of the unit it names (one way); an id that names nothing made is passed over.
TEST_F(MissionStartCrews, SynchronisedItemsKnowEachOther) {
  ArcadeTemplate mission;
  ArcadeGroupInfo group;
  group.side = ASideWest;
  group.units.Add(Item("TMan", 1, 100.0f));
  ArcadeUnitInfo second = Item("TMan", 2, 110.0f);
  second.synchronizations.Add(1);
  second.synchronizations.Add(99);
  group.units.Add(second);
  mission.groups.Add(group);
  ArcadeUnitInfo truck = Item("TTruck", 3, 200.0f);
  truck.synchronizations.Add(2);
  mission.emptyVehicles.Add(truck);
  ASSERT_TRUE(world_->InitMission(World::kModeSingle, mission));
  const auto mapped = [](int id) { return dynamic_cast<Person*>(GAIModuleTables().vehiclesMap[id].GetLink()); };
  Person* first = mapped(1);
  Person* other = mapped(2);
  ASSERT_TRUE(first && other);
  const AutoArray<SoftLink<Object>>& firstKnows = first->GetBrain()->GetSynchronizedObjects();
  const AutoArray<SoftLink<Object>>& otherKnows = other->GetBrain()->GetSynchronizedObjects();
  ASSERT_EQ(firstKnows.Size(), 1);
  EXPECT_EQ(firstKnows[0].GetLink(), other);
  ASSERT_EQ(otherKnows.Size(), 2);
  EXPECT_EQ(otherKnows[0].GetLink(), first);
  EXPECT_EQ(otherKnows[1].GetLink(), GAIModuleTables().vehiclesMap[3].GetLink());
}

}  // namespace
}  // namespace world_init_test

namespace world_init_test {
namespace {

// In a multiplayer mission the session announces what mission start made: a soldier with his
// variable name, a vehicle and its crew, each under a network id of the server's machine, and
// the side's group.
TEST_F(MissionStartCrews, AMultiplayerStartAnnouncesItsEntitiesToTheOtherMachines) {
  ReplicationServices peerWorld;
  InProcessMachine server(2, &peerWorld);
  server.SetServer(true);
  INetworkManager* previous = SetNetworkManager(&server);
  ArcadeTemplate mission;
  ArcadeGroupInfo group;
  group.side = ASideWest;
  ArcadeUnitInfo lead = Item("TMan", 1, 100.0f);
  lead.text = "lead";
  group.units.Add(lead);
  ArcadeUnitInfo truck = Item("TTruck", 2, 120.0f);
  truck.text = "truck";
  group.units.Add(truck);
  mission.groups.Add(group);
  const bool started = world_->InitMission(World::kModeMultiplayer, mission);
  SetNetworkManager(previous);
  ASSERT_TRUE(started);

  auto* soldier = dynamic_cast<Person*>(GAIModuleTables().vehiclesMap[1].GetLink());
  auto* vehicle = dynamic_cast<Transport*>(GAIModuleTables().vehiclesMap[2].GetLink());
  ASSERT_TRUE(soldier && vehicle && vehicle->GetDriver() && vehicle->Turrets()[0]->GetGunner());
  for (const Entity* e : {static_cast<const Entity*>(soldier), static_cast<const Entity*>(vehicle),
                          static_cast<const Entity*>(vehicle->GetDriver()),
                          static_cast<const Entity*>(vehicle->Turrets()[0]->GetGunner())}) {
    EXPECT_EQ(e->GetNetworkId().creator, 2) << e->GetDebugName().CStr();
    EXPECT_EQ(server.FindObject(e->GetNetworkId()), e) << e->GetDebugName().CStr();
  }
  // The side's centre goes out with its group, the group under an id of the server's.
  const AIGroup* units = world_->GetCenter(World::kSideWest)->GetGroup(0);
  ASSERT_NE(units, nullptr);
  EXPECT_EQ(units->GetNetworkId().creator, 2);
  EXPECT_TRUE(units->IsLocal());
  EXPECT_EQ(server.SentCount(81), 1);
  EXPECT_EQ(server.SentCount(82), 1);
}

}  // namespace
}  // namespace world_init_test
