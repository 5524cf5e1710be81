// The sample mission's west squad in a dedicated server's frames: its leader walks towards the
// group's first waypoint and the rifleman keeps to his formation place beside him, both
// steered by the AI units the world installs for its soldiers.

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "app/diagnostics/app_state.hpp"
#include "app/diagnostics/resource_paths.hpp"
#include "app/shared/file_bank_list.hpp"
#include "config/main/main_config.hpp"
#include "core/files/file_bank.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "mission/arcade_template.hpp"
#include "mission/mission_file.hpp"
#include "mission/mission_world_functions.hpp"
#include "model/animation/animation_rt_bank.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_value.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/command/ai_command_services.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/paths/waypoint_placement.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/targets/ai_target_info.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/effects/sounds/sound_objects.hpp"
#include "sim/effects/triggers/detector.hpp"
#include "sim/soldier/pose/soldier_ik.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/world/init/init_fixture.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"
#include "world/titles/title_effect.hpp"

namespace world_init_test {
namespace {

class MissionSquadMoves : public DedicatedFramesWithMoves {};

// The sample mission loaded into a single-player world.
void StartSample(World& world) {
  ASSERT_NO_FATAL_FAILURE(ReadConfig());
  ASSERT_NO_FATAL_FAILURE(StartSampleMission(world));
}

// The sample mission with more triggers: the text changed by `edit` (false: it found nothing
// to change), written where the test may read it back.
void StartEditedSample(World& world, bool (*edit)(std::string&)) {
  StartEditedSampleMission(world, "mpmissions/sample.SampleIsland", edit);
}

// A single player's mission: the player is the driver of the truck waiting at the squad's start,
// so that the squad's own leader leads it.
void MakeTheTruckDriverThePlayer(World& world) {
  AICenter* west = world.GetCenter(World::kSideWest);
  Entity* driver = nullptr;
  for (int g = 0; g < west->GroupCount() && driver == nullptr; g++) {
    AIBrain* l = west->GetGroup(g) ? west->GetGroup(g)->GetLeader() : nullptr;
    if (l && l->GetVehicle() != l->GetPerson() && l->GetVehicle()->GetEntityType()->GetName() == RStringCT("SampleTruck")) {
      driver = l->GetPerson();
    }
  }
  ASSERT_NE(driver, nullptr);
  world.SetPlayerPerson(driver);
  world.SetRealPlayerPerson(driver);
}

float Flat(const Vector3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

// The east soldier waits far off: on his post by the route he fights the squad.
bool KeepTheEastSoldierAway(std::string& mission) {
  const std::string from = "position[]={1900,15,2600};";
  const size_t at = mission.find(from);
  if (at == std::string::npos) return false;
  mission.replace(at, from.size(), "position[]={300,12,700};");
  return true;
}

TEST_F(MissionSquadMoves, TheLeaderWalksToTheWaypointAndTheRiflemanKeepsHisPlace) {
  ASSERT_NO_FATAL_FAILURE(StartSample(*world_));
  AIGroup* squad = world_->GetCenter(World::kSideWest)->GetGroup(0);
  ASSERT_GE(squad->WaypointCount(), 2);
  // Held at its first waypoint: the squad stays there.
  squad->SetLocksWP(1);
  const Vector3 waypoint = squad->GetWaypoint(1).position;
  AIUnit* leader = squad->GetMainSubgroup()->GetLeader();
  ASSERT_NE(leader, nullptr);
  AIUnit* rifleman = nullptr;
  for (int i = 0; i < squad->UnitSlotCount(); i++) {
    auto* u = dynamic_cast<AIUnit*>(squad->GetUnit(i));
    if (u && u != leader) rifleman = u;
  }
  ASSERT_NE(rifleman, nullptr);
  Entity* lead = leader->GetPerson();
  Entity* other = rifleman->GetPerson();
  const float startGap = Flat(waypoint - lead->Position());
  const Vector3 otherStart = other->Position();

  world_->CreateMainDisplay();
  auto frame = [&] {
    bool draw = false, uiDraw = false;  // a server's frame: nothing drawn
    world_->Simulate(0.1f, draw, uiDraw);
  };
  int frames = 0;
  for (; frames < 2000 && Flat(waypoint - lead->Position()) > 1.0f; frames++) {
    frame();
    // Half-way the rifleman is with the squad, not where he started.
    if (Flat(waypoint - lead->Position()) < 0.5f * startGap) {
      EXPECT_LT(Flat(rifleman->ComputeFormationPosition(0.0f, true) - other->Position()), 8.0f);
    }
  }
  ASSERT_LT(frames, 2000) << "the leader stopped " << Flat(waypoint - lead->Position()) << " m short";
  // The rifleman settles at his place: in combat he may stop short of it and close the gap
  // with a step some seconds later.
  auto settled = [&] {
    return Flat(rifleman->ComputeFormationPosition(0.0f, true) - other->Position()) < 2.0f &&
           Flat(other->Speed()) < 0.1f;
  };
  for (int i = 0; i < 100 || (i < 600 && !settled()); i++) frame();
  // The leader stands at the waypoint; the rifleman stands at his place beside him.
  EXPECT_LT(Flat(waypoint - lead->Position()), 1.0f);
  EXPECT_GT(Flat(other->Position() - otherStart), startGap - 20.0f);
  EXPECT_LT(Flat(rifleman->ComputeFormationPosition(0.0f, true) - other->Position()), 2.0f);
  EXPECT_LT(Flat(other->Speed()), 0.1f);
}

// The sample squad's mission: the crossing (its trigger releases the synchronisation), the
// waypoint beyond it, then the CYCLE back to the crossing, whose synchronisation is armed again.
TEST_F(MissionSquadMoves, TheSquadPassesItsSecondWaypointAndCycles) {
  ASSERT_NO_FATAL_FAILURE(StartSample(*world_));
  AIGroup* squad = world_->GetCenter(World::kSideWest)->GetGroup(0);
  ASSERT_EQ(squad->WaypointCount(), 4);
  EXPECT_EQ(squad->GetWaypoint(3).type, ACCYCLE);
  world_->CreateMainDisplay();
  bool passedSecond = false;
  const TitleEffect* crossingTitle = nullptr;  // the ending trigger's
  int frames = 0;
  // The cap is a guard only: on a loaded machine the planner gets fewer squares per frame (its slice
  // is on the wall clock), so the squad plans its way round in more frames.
  for (; frames < 15000 && !(passedSecond && squad->GetCurrentWaypoint() == 1); frames++) {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
    if (squad->GetCurrentWaypoint() == 2 && !passedSecond) {
      passedSecond = true;
      crossingTitle = world_->GetTitleEffect();
    }
  }
  ASSERT_TRUE(passedSecond) << "the squad never left the crossing: " << squad->GetMissionFSM()->GetStateName()
                            << " at " << squad->GetCurrentWaypoint() << ", subgroup commands "
                            << squad->GetMainSubgroup()->Size() << ", leader "
                            << Flat(squad->GetWaypoint(1).position - squad->GetLeader()->GetVehicle()->Position())
                            << " m away";
  ASSERT_LT(frames, 15000) << "the squad did not cycle back";
  // Leaving the second waypoint showed its own title.
  EXPECT_NE(crossingTitle, nullptr);
  EXPECT_NE(world_->GetTitleEffect(), nullptr);
  EXPECT_NE(world_->GetTitleEffect(), crossingTitle);
  EXPECT_EQ(squad->GetMission()->action, MAArcade);
  EXPECT_STRNE(squad->GetMissionFSM()->GetStateName(), "Succeed");
}

// Started with a mission parameter string, the squad's waypoints stand on the island's ground,
// not at the height the mission file gives them.
TEST_F(MissionSquadMoves, WithMissionParametersTheWaypointsStandOnTheGround) {
  struct RestoreParameters {
    RStringCT saved = GetMissionParameters();
    ~RestoreParameters() { SetMissionParameters(saved); }
  } restore;
  SetMissionParameters(RStringCT("night"));
  ASSERT_NO_FATAL_FAILURE(StartSample(*world_));
  AIGroup* squad = world_->GetCenter(World::kSideWest)->GetGroup(0);
  ASSERT_GE(squad->WaypointCount(), 2);
  const Vector3 at = squad->GetWaypoint(1).position;
  EXPECT_EQ(at.x, 1700.0f);
  EXPECT_EQ(at.z, 2400.0f);
  float ground = 0.0f;
  ASSERT_TRUE(GMissionWorldFunctions().SurfaceHeight(at.x, at.z, ground));
  ASSERT_GT(std::fabs(ground - 10.0f), 0.01f) << "the file's height (10) must differ from the ground's";
  EXPECT_FLOAT_EQ(at.y, ground);
}

// The sample configuration holds the plain car that waypoint placement asks the ground of: the
// world loads it with its kinds, and the placement ground then has a cost for every square.
TEST_F(MissionSquadMoves, WaypointPlacementFindsTheSamplePaperCar) {
  ASSERT_NO_FATAL_FAILURE(StartSample(*world_));
  // As the program does once the configuration is read.
  world_->InitBaseTypes(false);
  EXPECT_NE(world_->GetVehicleKindType(World::VehicleKind::PaperCar), nullptr);
  const PlacementGround ground = PaperCarGround();
  ASSERT_TRUE(ground.cost);
  EXPECT_LT(ground.cost(30, 40), 1e10f);
}

// A minute of the sample mission: the sergeant leads the squad of five by rank (the mission
// names no leader), walks towards the waypoint, and the four others keep within their
// formation's spacing of their places behind him; the crewed truck is a group of its own.
TEST_F(MissionSquadMoves, AMinuteLaterTheSquadKeepsItsPlacesBehindTheSergeant) {
  ASSERT_NO_FATAL_FAILURE(StartEditedSample(*world_, KeepTheEastSoldierAway));
  AICenter* west = world_->GetCenter(World::kSideWest);
  AIGroup* squad = west->GetGroup(0);
  ASSERT_EQ(squad->UnitsCount(), 5);
  AIUnit* leader = squad->GetMainSubgroup()->GetLeader();
  ASSERT_NE(leader, nullptr);
  EXPECT_EQ(squad->GetLeader(), leader);
  for (int i = 0; i < squad->UnitSlotCount(); i++) {
    if (AIBrain* u = squad->GetUnit(i); u && u != leader) {
      EXPECT_LT(u->GetRank(), leader->GetRank()) << "slot " << i;
    }
  }
  bool truckGroup = false;
  for (int g = 0; g < west->GroupCount(); g++) {
    AIGroup* group = west->GetGroup(g);
    AIBrain* l = group ? group->GetLeader() : nullptr;
    Entity* vehicle = l ? l->GetVehicle() : nullptr;
    if (vehicle && vehicle != l->GetPerson() && vehicle->GetEntityType()->GetName() == RStringCT("SampleTruck")) truckGroup = true;
  }
  EXPECT_TRUE(truckGroup);

  Entity* lead = leader->GetPerson();
  const Vector3 leadStart = lead->Position();
  squad->SetLocksWP(1);
  world_->CreateMainDisplay();
  for (int frame = 0; frame < 600; frame++) {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
  }
  EXPECT_GT(Flat(lead->Position() - leadStart), 20.0f) << "the leader walked";
  // At his wanted pace he may reach the waypoint within the minute: then he waits there.
  const float left = Flat(squad->GetWaypoint(1).position - lead->Position());
  EXPECT_TRUE(Flat(lead->Speed()) > 0.5f || left < 1.0f) << "and still walks, " << left << " m short";
  const Vector3 ahead = squad->GetMainSubgroup()->GetMoveDirection();
  int kept = 0;
  for (int i = 0; i < squad->UnitSlotCount(); i++) {
    auto* u = dynamic_cast<AIUnit*>(squad->GetUnit(i));
    if (!u || u == leader) continue;
    const auto* type = dynamic_cast<const EntityAIType*>(u->GetPerson()->GetEntityType());
    ASSERT_NE(type, nullptr);
    const float spacing = std::max(type->formationX, type->formationZ);
    const Vector3 place = u->GetFormationPosition(true);
    EXPECT_LT(Flat(place - u->GetPerson()->Position()), spacing)
        << "slot " << i << " at " << u->GetPerson()->Position().x << ", " << u->GetPerson()->Position().z
        << "; its place " << place.x << ", " << place.z;
    EXPECT_LT(ahead.DotProduct(place - lead->Position()), 0.0f) << "slot " << i << " is behind the leader";
    kept++;
  }
  EXPECT_EQ(kept, 4);
}

// A walk asked of the squad's second soldier by a unit initialisation statement, as the
// command line's init statement asks it: the world's steps play it, carrying him some metres on
// the island's ground, while the soldier with nothing to do stands where he was put.
TEST_F(MissionSquadMoves, AWalkAskedOfTheSecondSoldierIsPlayedOnTheIslandsGround) {
  ASSERT_NO_FATAL_FAILURE(StartSample(*world_));
  AIGroup* squad = world_->GetCenter(World::kSideWest)->GetGroup(0);
  auto* second = dynamic_cast<Man*>(squad->GetUnit(1) ? squad->GetUnit(1)->GetPerson() : nullptr);
  auto* idle = dynamic_cast<Man*>(world_->GetCenter(World::kSideEast)->GetGroup(0)->GetMainSubgroup()->GetLeader()->GetPerson());
  ASSERT_TRUE(second && idle);
  const Vector3 secondStart = second->Position(), idleStart = idle->Position();
  world_->AddObjectInitStatement(second, RStringCT("this playMove \"SdrWalkF\""));
  world_->RunObjectInitStatements();
  ASSERT_EQ(second->QueuedMoves().Size(), 1);

  world_->CreateMainDisplay();
  const MovesTypeMan* graph = second->GetManType()->GetMovesType();
  const int walk = graph->GetMoveIndex("SdrWalkF");
  // The walk plays until its external request is done: where he starts and ends it.
  Vector3 walkStart, walkEnd;
  int walkFrames = 0;
  for (int i = 0; i < 100; i++) {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
    if (second->GetCurrentMove() != walk) continue;
    if (walkFrames++ == 0) walkStart = second->Position();
    walkEnd = second->Position();
    EXPECT_NEAR(walkEnd.y, GLandscapeSurface().RoadSurfaceY(walkEnd, nullptr, nullptr), 0.01f);
  }
  // A cycle of the walk (1.2 s) from where he stood: over a metre along the ground.
  EXPECT_GE(walkFrames, 10);
  EXPECT_LT(Flat(walkStart - secondStart), 0.2f);
  EXPECT_GT(Flat(walkEnd - secondStart), 1.0f);
  EXPECT_LT(Flat(idle->Position() - idleStart), 0.1f);
  EXPECT_NEAR(idle->Position().y, GLandscapeSurface().RoadSurfaceY(idle->Position(), nullptr, nullptr), 0.01f);
}

// The sample run plays at the speed the soldier wants, from 3 m/s up to the 7.2 m/s a fresh
// soldier can run, so a follower left behind can catch up with a leader at a run.
TEST_F(MissionSquadMoves, TheSampleRunPlaysAtTheWantedSpeed) {
  ASSERT_NO_FATAL_FAILURE(StartSample(*world_));
  auto* man = dynamic_cast<Man*>(world_->GetCenter(World::kSideWest)->GetGroup(0)->GetMainSubgroup()->GetLeader()->GetPerson());
  ASSERT_NE(man, nullptr);
  man->SwitchMove(RStringCT("SdrRunF"));
  man->tired = 0.0f;
  const float cases[][2] = {{3.48f, 3.48f}, {6.0f, 6.0f}, {10.0f, 7.2f}, {1.0f, 3.0f}};
  for (const auto& c : cases) {
    man->walkSpeedWanted = c[0];
    man->sideSpeedWanted = 0.0f;
    float turn = 0.0f, side = 0.0f, forward = 0.0f;
    man->AdvanceMoves(0.05f, 0, turn, side, forward);
    EXPECT_NEAR(forward / 0.05f, c[1], 0.05f) << "wanted " << c[0];
  }
}

// The sample soldier tires by running only: two minutes of walking leave him fresh, half a
// minute of running past the tiredness at which the player's view takes on the tired look
// (0.25), and standing, crouching, lying or sitting in a vehicle rests him below it again.
TEST_F(MissionSquadMoves, TheSampleSoldierTiresByRunningAndRestsStandingOrSeated) {
  ASSERT_NO_FATAL_FAILURE(StartSample(*world_));
  auto* man = dynamic_cast<Man*>(world_->GetCenter(World::kSideWest)->GetGroup(0)->GetMainSubgroup()->GetLeader()->GetPerson());
  ASSERT_NE(man, nullptr);
  const auto spend = [&](const char* move, float seconds) {
    man->SwitchMove(RStringCT(move));
    for (float t = 0.0f; t < seconds; t += 0.1f) man->SimulateBodyState(0.1f, 0);
  };
  man->tired = 0.0f;
  spend("SdrWalkF", 120.0f);
  EXPECT_LT(man->tired, 0.05f) << "two minutes of walking";
  for (const char* rest : {"SdrStand", "SdrCombat", "SdrCivil", "SdrCrouch", "SdrProne", "SdrDriver", "SdrCargo"}) {
    man->tired = 0.0f;
    spend("SdrRunF", 30.0f);
    EXPECT_GT(man->tired, 0.25f) << "half a minute of running";
    spend(rest, 30.0f);
    EXPECT_LT(man->tired, 0.25f) << "half a minute in " << rest;
  }
  man->tired = 0.6f;
  spend("SdrWalkF", 60.0f);
  EXPECT_LT(man->tired, 0.25f) << "a minute of walking after a run";
}

// The sample's crouched walk carries the soldier 1.4 m in its 1-s cycle: three seconds of it
// take him more than 3 m ahead.
TEST_F(MissionSquadMoves, TheSampleCrouchedWalkCoversMoreThan3MetresIn3Seconds) {
  ASSERT_NO_FATAL_FAILURE(StartSample(*world_));
  auto* man = dynamic_cast<Man*>(world_->GetCenter(World::kSideWest)->GetGroup(0)->GetMainSubgroup()->GetLeader()->GetPerson());
  ASSERT_NE(man, nullptr);
  man->SwitchMove(RStringCT("SdrCrouchWalkF"));
  man->tired = 0.0f;
  man->walkSpeedWanted = 5.0f;
  man->sideSpeedWanted = 0.0f;
  float ahead = 0.0f;
  for (int i = 0; i < 60; i++) {
    float turn = 0.0f, side = 0.0f, forward = 0.0f;
    man->AdvanceMoves(0.05f, 0, turn, side, forward);
    ahead += forward;
  }
  EXPECT_GT(ahead, 3.0f);
  EXPECT_LT(ahead, 6.0f) << "a crouched walk, not a run";
}

// The sample walks aside and the diagonals carry the soldier aside as their names say (the
// animation's own step); each posture change and each reload starts from its own beginning
// within a second of being asked for, from anywhere in the cycle of the still (or the idle
// variant) it leaves.
TEST_F(MissionSquadMoves, TheSampleWalksAsideStepAsidePostureChangesAndReloadsStartAtOnce) {
  ASSERT_NO_FATAL_FAILURE(StartSample(*world_));
  auto* man = dynamic_cast<Man*>(world_->GetCenter(World::kSideWest)->GetGroup(0)->GetMainSubgroup()->GetLeader()->GetPerson());
  ASSERT_NE(man, nullptr);
  man->tired = 0.0f;
  struct Walk {
    const char* move;
    float forward, side;  // the wanted direction
  };
  const Walk walks[] = {{"SdrWalkL", 0, -1}, {"SdrWalkR", 0, 1},   {"SdrWalkLF", 1, -1},
                        {"SdrWalkRF", 1, 1}, {"SdrWalkLB", -1, -1}, {"SdrWalkRB", -1, 1}};
  for (const Walk& w : walks) {
    man->SwitchMove(RStringCT(w.move));
    man->walkSpeedWanted = w.forward;
    man->sideSpeedWanted = w.side;
    float aside = 0.0f, ahead = 0.0f;
    for (int i = 0; i < 10; i++) {
      float turn = 0.0f, side = 0.0f, forward = 0.0f;
      man->AdvanceMoves(0.05f, 0, turn, side, forward);
      aside += side, ahead += forward;
    }
    // Half a second at about 1 m/s along each wanted axis.
    EXPECT_GT(aside * w.side, 0.2f) << w.move << " aside " << aside;
    if (w.forward != 0.0f) EXPECT_GT(ahead * w.forward, 0.2f) << w.move << " ahead " << ahead;
    else EXPECT_LT(std::fabs(ahead), 0.05f) << w.move << " ahead " << ahead;
  }

  man->walkSpeedWanted = man->sideSpeedWanted = 0.0f;
  const MovesTypeMan* graph = man->GetManType()->GetMovesType();
  struct Change {
    const char *from, *wanted, *change;
  };
  const Change changes[] = {{"SdrStand", "SdrCrouch", "SdrStandToCrouch"},
                            {"SdrCrouch", "SdrStand", "SdrCrouchToStand"},
                            {"SdrCrouch", "SdrProne", "SdrCrouchToProne"},
                            {"SdrProne", "SdrCrouch", "SdrProneToCrouch"},
                            {"SdrProne", "SdrStand", "SdrProneToStand"},
                            {"SdrStand", "SdrReload", "SdrReload"},
                            {"SdrStandIdleA", "SdrReload", "SdrReload"},
                            {"SdrStandIdleB", "SdrReload", "SdrReload"},
                            {"SdrCombat", "SdrCombatReload", "SdrCombatReload"},
                            {"SdrCrouch", "SdrCrouchReload", "SdrCrouchReload"},
                            {"SdrProne", "SdrProneReload", "SdrProneReload"}};
  for (const Change& c : changes) {
    for (const float into : {0.05f, 0.5f, 0.95f}) {  // where in the cycle it is asked for
      SCOPED_TRACE(std::string(c.from) + " to " + c.change + " at phase " + std::to_string(into));
      man->SwitchMove(RStringCT(c.from));
      man->MovesBlend().primary.time = into;
      ASSERT_TRUE(man->SetMoveWanted(MoveRef(graph->GetMoveIndex(c.wanted)), false)) << c.wanted;
      float waited = 0.0f;
      for (; waited < 5.0f && man->GetCurrentMove() != graph->GetMoveIndex(c.change); waited += 0.05f) {
        float turn = 0.0f, side = 0.0f, forward = 0.0f;
        man->AdvanceMoves(0.05f, 0, turn, side, forward);
      }
      EXPECT_LT(waited, 1.0f) << "in " << graph->GetMoveName(man->GetCurrentMove());
      EXPECT_LT(man->MovesBlend().primary.time, 0.2f) << "the change starts part way through";
    }
  }
}

// The sample soldier's own equipment: the rifle at its second zeroing step, hand grenades slow
// enough to be thrown, and a satchel charge that is laid as a time bomb.
TEST_F(MissionSquadMoves, TheSampleSoldierCarriesARifleHandGrenadesAndACharge) {
  ASSERT_NO_FATAL_FAILURE(StartSample(*world_));
  auto* soldier = dynamic_cast<EntityAIFull*>(world_->GetCenter(World::kSideWest)->GetGroup(0)->GetMainSubgroup()->GetLeader()->GetPerson());
  ASSERT_NE(soldier, nullptr);
  const MagazineSlot* rifle = nullptr;
  const MagazineSlot* grenade = nullptr;
  const MagazineSlot* charge = nullptr;
  for (const MagazineSlot& slot : soldier->GetWeapons().magazineSlots) {
    const RStringCT& name = slot.weapon->GetName();
    if (name == RStringCT("SampleRifle") && !rifle) rifle = &slot;
    if (name == RStringCT("Throw")) grenade = &slot;
    if (name == RStringCT("Put")) charge = &slot;
  }
  ASSERT_TRUE(rifle && grenade && charge);
  EXPECT_EQ(rifle->discreteDistanceIndex, 1);
  ASSERT_TRUE(grenade->magazine && charge->magazine);
  const MagazineType* thrown = grenade->magazine->GetType();
  EXPECT_LT(thrown->initSpeed, 30.0f);
  EXPECT_FLOAT_EQ(thrown->initSpeed, 25.0f);
  EXPECT_EQ(thrown->ammo->simulation, AmmoShotShell);
  EXPECT_EQ(charge->magazine->GetType()->ammo->simulation, AmmoShotTimeBomb);
  EXPECT_FLOAT_EQ(charge->magazine->GetType()->ammo->indirectHitRange, 10.0f);
}

// The sample soldier's hands hold his rifle through the arms' solver: walking, each wrist is
// where the rifle's hand animation puts it relative to the spine, the forearm carrying the rest
// wrist there, whatever the arms' swing; the fingers go with the wrist and are curled round the
// grip as the hand animation turns them.
TEST_F(MissionSquadMoves, TheSampleSoldiersHandsHoldTheRifle) {
  // The models, as the program mounts them (a model looked for before they were mounted would
  // stand in for the soldier's).
  ShapeBank::Global().ReleaseAll();
  ASSERT_FALSE(
      GFileBankList().OpenBankWithPrefix((std::string(SIM_CONTENT_DIR) + "/dta/samples").c_str(), "samples").IsEmpty());
  ASSERT_NO_FATAL_FAILURE(StartSample(*world_));
  auto* soldier = dynamic_cast<Man*>(world_->GetCenter(World::kSideWest)->GetGroup(0)->GetMainSubgroup()->GetLeader()->GetPerson());
  ASSERT_NE(soldier, nullptr);
  const ManType* type = soldier->GetManType();
  const LODShape* shape = soldier->GetShape();
  ASSERT_TRUE(type && shape && shape->GetSkeleton());
  ASSERT_TRUE(type->leftArmIK.IsValid() && type->rightArmIK.IsValid());
  ASSERT_GE(type->weaponBone, 0);
  const WeaponType* rifle = nullptr;
  for (const Ref<WeaponType>& w : soldier->GetWeapons().weapons) {
    if (w && w->GetName() == RStringCT("SampleRifle")) rifle = w.GetRef();
  }
  ASSERT_NE(rifle, nullptr);
  AnimationRT* hands = rifle->FindHandAnimation(shape->GetSkeleton());
  ASSERT_NE(hands, nullptr) << "the rifle's hand animation for the soldier's skeleton";
  const auto* state = DynCast<const ManVisualState>(soldier->GetVisualState());
  ASSERT_NE(state, nullptr);
  // A server draws nothing: the first level is loaded for the pose.
  const ShapeUsed used = shape->LevelLocked(0);
  // Walking, a quarter through the step: the arms' swing would carry the hands off the rifle.
  ManVisualState walking(*state);
  walking.moveBlend = MoveBlend();
  walking.moveBlend.primary.move.id = type->GetMovesType()->GetMoveIndex("SdrWalkF");
  walking.moveBlend.primary.time = 0.25f;
  walking.moveBlend.factor = 1.0f;
  ASSERT_GE(walking.moveBlend.primary.move.id, 0);
  AnimationRT* walk = type->GetMovesType()->GetMoveAnimation(walking.moveBlend.primary.move.id);
  ASSERT_NE(walk, nullptr);
  ASSERT_GT(walk->LockData(), 0) << "every phase of the walk at hand";
  AutoArray<Matrix4P> bones;
  ASSERT_TRUE(soldier->PrepareBoneMatrices(bones, walking, *shape, 0));
  const Shape& level = *shape->GetLevelLocked(0);
  const Matrix4P* spine = LevelBoneMatrix(bones, level, type->weaponBone);
  ASSERT_NE(spine, nullptr);
  Matrix4P inverse;
  inverse.SetInvertGeneral(hands->BoneMatrixAt(0.0f, type->weaponBone));
  const Skeleton* skeleton = shape->GetSkeleton();
  const std::pair<const IKAnimation*, const char*> sides[] = {{&type->leftArmIK, "leftfingers"},
                                                              {&type->rightArmIK, "rightfingers"}};
  for (const auto& [arm, fingerName] : sides) {
    const Matrix4P target = *spine * inverse * hands->BoneMatrixAt(0.0f, arm->wristBone);
    const Matrix4P* wrist = LevelBoneMatrix(bones, level, arm->wristBone);
    const Matrix4P* forearm = LevelBoneMatrix(bones, level, arm->armBones[arm->armBones.Size() - 1]);
    ASSERT_TRUE(wrist && forearm);
    const Vector3 goal = target.TransformPoint(arm->wristPoint);
    EXPECT_LT((wrist->TransformPoint(arm->wristPoint) - goal).Size(), 1e-3f);
    EXPECT_LT((forearm->TransformPoint(arm->wristPoint) - goal).Size(), 1e-3f);
    // The hold is not the rest pose: the forearms reach forward.
    EXPECT_GT(goal.z - arm->wristPoint.z, 0.1f);
    // The fingers' tip at rest, below the knuckles: where the hand animation holds it, so
    // neither where the walk left it nor straight on from the wrist.
    const int finger = skeleton->FindBone(fingerName);
    ASSERT_GE(finger, 0) << fingerName;
    const Matrix4P* fingers = LevelBoneMatrix(bones, level, finger);
    ASSERT_NE(fingers, nullptr) << fingerName;
    const Vector3 tip = arm->wristPoint + Vector3(0.0f, -0.14f, 0.05f);
    const Vector3 held = (*spine * inverse * hands->BoneMatrixAt(0.0f, finger)).TransformPoint(tip);
    EXPECT_LT((fingers->TransformPoint(tip) - held).Size(), 1e-3f) << fingerName;
    EXPECT_GT((fingers->TransformPoint(tip) - wrist->TransformPoint(tip)).Size(), 0.03f) << fingerName;
    EXPECT_GT((fingers->TransformPoint(tip) - tip).Size(), 0.1f) << fingerName;
  }
  walk->UnlockData();
}


// The sample mission's triggers as the mission start makes them: the squad's walk to its last
// waypoint activates the WEST PRESENT trigger there, and the mission ends with its ending; the
// radio trigger ALPHA plays its call when the radio asks.
TEST_F(MissionSquadMoves, TheSquadAtItsLastWaypointEndsTheMissionWithEnd1) {
  ASSERT_NO_FATAL_FAILURE(StartEditedSample(*world_, KeepTheEastSoldierAway));
  const AutoArray<SoftLink<Object>>& sensors = GAIModuleTables().sensorsMap;
  ASSERT_EQ(sensors.Size(), 2);
  auto* ending = dynamic_cast<Detector*>(sensors[0].GetLink());
  auto* radio = dynamic_cast<Detector*>(sensors[1].GetLink());
  ASSERT_TRUE(ending && radio);
  EXPECT_EQ(ending->GetAction(), kDetectorActEnd1);
  EXPECT_EQ(ending->GetActivationBy(), ASAWest);
  EXPECT_EQ(radio->GetActivationBy(), ASAAlpha);
  AIGroup* squad = world_->GetCenter(World::kSideWest)->GetGroup(0);
  // The squad's first waypoint, synchronised with the trigger.
  ASSERT_GE(squad->WaypointCount(), 2);
  const Vector3 last = squad->GetWaypoint(1).position;
  EXPECT_LT(Flat(ending->Position() - last), 1.0f);

  ASSERT_NO_FATAL_FAILURE(MakeTheTruckDriverThePlayer(*world_));

  EXPECT_EQ(ActivateRadioTriggers(ASAAlpha), 1);
  EXPECT_TRUE(radio->IsActive());
  EXPECT_NE(radio->GetSoundObject(), nullptr);
  EXPECT_EQ(world_->GetEndMission(), 0) << "a radio trigger ends nothing";

  world_->CreateMainDisplay();
  int frames = 0;
  for (; frames < 3000 && world_->GetEndMission() == 0; frames++) {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
  }
  ASSERT_LT(frames, 3000) << "the leader stopped " << Flat(last - squad->GetLeader()->GetVehicle()->Position()) << " m short";
  EXPECT_TRUE(ending->IsActive());
  EXPECT_EQ(world_->GetEndMission(), 3) << "END1";
  const std::vector<std::string> logs = log_.Logs();
  EXPECT_EQ(std::count(logs.begin(), logs.end(), std::string("Mission ended: END1")), 1);
  EXPECT_LT(Flat(last - squad->GetLeader()->GetVehicle()->Position()), ending->A());
}

// A test copy of the sample mission with a SWITCH trigger and two seizing ones. The lone east
// soldier gets three waypoints, the first of them synchronised with the SWITCH trigger, whose
// condition holds from the start: its activation sends the group on to the second waypoint and
// leaves the first one's record blocked. Around the west squad's start, west seizes the area
// (no enemy there) after its shortest countdown, east does not.
bool AddSwitchAndSeizingTriggers(std::string& mission) {
  const size_t east = mission.find("side=\"EAST\";\n\t\t\tclass Vehicles");
  if (east == std::string::npos) return false;
  const size_t vehiclesEnd = mission.find("\n\t\t\t};\n", east);
  if (vehiclesEnd == std::string::npos) return false;
  mission.insert(vehiclesEnd + 6,
                 "\t\t\tclass Waypoints\n\t\t\t{\n\t\t\t\titems=3;\n"
                 "\t\t\t\tclass Item0\n\t\t\t\t{\n\t\t\t\t\tposition[]={2100,15,2800};\n"
                 "\t\t\t\t\tsynchronizations[]={1};\n\t\t\t\t\tclass Effects\n\t\t\t\t\t{\n\t\t\t\t\t};\n\t\t\t\t};\n"
                 "\t\t\t\tclass Item1\n\t\t\t\t{\n\t\t\t\t\tposition[]={1880,15,2560};\n"
                 "\t\t\t\t\tclass Effects\n\t\t\t\t\t{\n\t\t\t\t\t};\n\t\t\t\t};\n"
                 "\t\t\t\tclass Item2\n\t\t\t\t{\n\t\t\t\t\tposition[]={1860,15,2540};\n"
                 "\t\t\t\t\tclass Effects\n\t\t\t\t\t{\n\t\t\t\t\t};\n\t\t\t\t};\n\t\t\t};\n");
  const size_t sensors = mission.find("class Sensors\n\t{\n\t\titems=3;");
  if (sensors == std::string::npos) return false;
  mission.replace(mission.find("items=3;", sensors), 8, "items=6;");
  const size_t end = mission.rfind("\t};\n};");
  if (end == std::string::npos || end < sensors) return false;
  const char* const seizing =
      "\t\tclass Item%d\n\t\t{\n\t\t\tposition[]={1520,12,2206};\n\t\t\ta=40;\n\t\t\tb=40;\n"
      "\t\t\tactivationBy=\"%s SEIZED\";\n\t\t\ttimeoutMin=1;\n\t\t\ttimeoutMid=2;\n\t\t\ttimeoutMax=3;\n"
      "\t\t\tage=\"UNKNOWN\";\n\t\t\tclass Effects\n\t\t\t{\n\t\t\t};\n\t\t};\n";
  char west[512], eastSeized[512];
  std::snprintf(west, sizeof(west), seizing, 4, "WEST");
  std::snprintf(eastSeized, sizeof(eastSeized), seizing, 5, "EAST");
  mission.insert(end, std::string("\t\tclass Item3\n\t\t{\n\t\t\tposition[]={1900,15,2600};\n"
                                  "\t\t\texpCond=\"true\";\n\t\t\ttype=\"SWITCH\";\n\t\t\tage=\"UNKNOWN\";\n"
                                  "\t\t\tsynchronizations[]={1};\n\t\t\tclass Effects\n\t\t\t{\n\t\t\t};\n\t\t};\n") +
                          west + eastSeized);
  return true;
}

TEST_F(MissionSquadMoves, ASwitchTriggerSendsItsGroupOnAndWestSeizesItsStart) {
  ASSERT_NO_FATAL_FAILURE(StartEditedSample(*world_, AddSwitchAndSeizingTriggers));
  const AutoArray<SoftLink<Object>>& sensors = GAIModuleTables().sensorsMap;
  ASSERT_EQ(sensors.Size(), 5);
  auto* switcher = dynamic_cast<Detector*>(sensors[2].GetLink());
  auto* west = dynamic_cast<Detector*>(sensors[3].GetLink());
  auto* east = dynamic_cast<Detector*>(sensors[4].GetLink());
  ASSERT_TRUE(switcher && west && east);
  EXPECT_EQ(switcher->GetAction(), kDetectorActSwitch);
  EXPECT_EQ(west->GetActivationBy(), ASAWestSeized);
  AIGroup* patrol = world_->GetCenter(World::kSideEast)->GetGroup(0);
  ASSERT_EQ(patrol->WaypointCount(), 4);
  const AutoArray<SynchronizedItem>& records = GAIModuleTables().synchronized;
  ASSERT_GT(records.Size(), 1);
  ASSERT_EQ(records[1].sensors.Size(), 1);
  ASSERT_EQ(records[1].groups.Size(), 1);
  ASSERT_NO_FATAL_FAILURE(MakeTheTruckDriverThePlayer(*world_));

  world_->CreateMainDisplay();
  // Each trigger checks every 0.5 s: 4 s give the west one its countdown of 1 s and more.
  for (int frame = 0; frame < 40; frame++) {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
  }
  EXPECT_TRUE(switcher->IsActive());
  EXPECT_FALSE(records[1].sensors[0].active) << "a SWITCH trigger keeps blocking";
  // The patrol's mission goes on at the waypoint after the synchronised one.
  AISubgroup* main = patrol->GetMainSubgroup();
  ASSERT_GT(main->Size(), 0);
  EXPECT_EQ(patrol->GetCurrentWaypoint(), 2);
  EXPECT_LT(Flat(main->GetTask(main->Size() - 1)->destination - patrol->GetWaypoint(2).position), 0.1f);
  EXPECT_TRUE(west->IsActive());
  EXPECT_FALSE(east->IsActive());
  EXPECT_EQ(world_->GetEndMission(), 0);
}

// A test copy of the sample mission whose east patrol waits at an AND waypoint by its start,
// synchronised with the west squad's crossing, then walks on; its last waypoint also waits on
// a mission variable. The patrol holds its fire: the squad passes within its range.
bool SynchroniseThePatrolWithTheSquad(std::string& mission) {
  // The patrol wears the west uniform here: the test is about the waypoints' synchronisation, and an
  // enemy patrol would stop to fight the squad on its way to its last waypoint.
  // All three of the patrol: its two riflemen and its launcher soldier.
  for (const char* east : {"vehicle=\"SampleSoldierEast\";", "vehicle=\"SampleSoldierEast\";",
                           "vehicle=\"SampleSoldierEastAT\";"}) {
    const size_t uniform = mission.find(east);
    if (uniform == std::string::npos) return false;
    mission.replace(uniform, std::string(east).size(), "vehicle=\"SampleSoldier\";");
  }
  const size_t squadSync = mission.find("synchronizations[]={0};");
  if (squadSync == std::string::npos) return false;
  mission.replace(squadSync, 23, "synchronizations[]={0,5};");
  const size_t east = mission.find("side=\"EAST\";\n\t\t\tclass Vehicles");
  if (east == std::string::npos) return false;
  const size_t vehiclesEnd = mission.find("\n\t\t\t};\n", east);
  if (vehiclesEnd == std::string::npos) return false;
  mission.insert(vehiclesEnd + 6,
                 "\t\t\tclass Waypoints\n\t\t\t{\n\t\t\t\titems=2;\n"
                 "\t\t\t\tclass Item0\n\t\t\t\t{\n\t\t\t\t\tposition[]={1900,15,2600};\n\t\t\t\t\ttype=\"AND\";\n"
                 "\t\t\t\t\tcombatMode=\"BLUE\";\n"
                 "\t\t\t\t\tsynchronizations[]={5};\n\t\t\t\t\tclass Effects\n\t\t\t\t\t{\n\t\t\t\t\t};\n\t\t\t\t};\n"
                 "\t\t\t\tclass Item1\n\t\t\t\t{\n\t\t\t\t\tposition[]={1880,15,2580};\n"
                 "\t\t\t\t\texpCond=\"!isNil \"\"h170go\"\"\";\n"
                 "\t\t\t\t\tclass Effects\n\t\t\t\t\t{\n\t\t\t\t\t};\n\t\t\t\t};\n\t\t\t};\n");
  return true;
}

TEST_F(MissionSquadMoves, TwoGroupsSynchronisedByAnAndWaypointWaitForEachOther) {
  ASSERT_NO_FATAL_FAILURE(StartEditedSample(*world_, SynchroniseThePatrolWithTheSquad));
  AIGroup* squad = world_->GetCenter(World::kSideWest)->GetGroup(0);
  AIGroup* patrol = world_->GetCenter(World::kSideEast)->GetGroup(0);
  ASSERT_EQ(patrol->WaypointCount(), 3);
  world_->CreateMainDisplay();
  auto frame = [&] {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
  };
  for (int i = 0; i < 100; i++) frame();
  EXPECT_STREQ(patrol->GetMissionFSM()->GetStateName(), "Logic") << "the patrol waits for the squad";
  EXPECT_EQ(patrol->GetCurrentWaypoint(), 1);
  int frames = 0;
  for (; frames < 3000 && patrol->GetCurrentWaypoint() == 1; frames++) frame();
  ASSERT_LT(frames, 3000) << "the patrol never went on";
  // The squad had reached the crossing first.
  EXPECT_GE(squad->GetCurrentWaypoint(), 1);
  EXPECT_LT(Flat(squad->GetWaypoint(1).position - squad->GetLeader()->GetVehicle()->Position()), 15.0f);
  // The patrol's last waypoint holds it until the mission variable exists (it walks there
  // first, at the pace its think budget allows).
  for (int i = 0; i < 3000 && std::string(patrol->GetMissionFSM()->GetStateName()) != "Sync"; i++) frame();
  for (int i = 0; i < 20; i++) frame();
  EXPECT_EQ(patrol->GetCurrentWaypoint(), 2);
  EXPECT_STREQ(patrol->GetMissionFSM()->GetStateName(), "Sync");
  GGameState().VarSet("h170go", GameValue(true), false, false, world_->GetMissionNamespace());
  for (int i = 0; i < 10; i++) frame();
  EXPECT_EQ(patrol->GetCurrentWaypoint(), 3);
  GGameState().VarSet("h170go", GameValue(), false, false, world_->GetMissionNamespace());
}

// A detection trigger of the sample mission's world reads the west centre's own knowledge of
// the east patrol: a record seen no longer than 100 s ago inside the area counts, an older one
// or one placed outside does not, and without a record nobody is detected.
TEST_F(MissionSquadMoves, DetectionTriggersReadTheSideCentresKnowledge) {
  ASSERT_NO_FATAL_FAILURE(StartSample(*world_));
  AICenter* west = world_->GetCenter(World::kSideWest);
  auto* patrol = dynamic_cast<EntityAI*>(world_->GetCenter(World::kSideEast)->GetGroup(0)->GetLeader()->GetPerson());
  ASSERT_NE(patrol, nullptr);
  west->RemoveTargetInfo(patrol);
  Ref<Detector> trigger(new Detector());
  trigger->SetPosition(patrol->Position());
  trigger->SetArea(20.0f, 20.0f, 0.0f, false);
  trigger->SetActivation(ASAEast, ASATWestDetected, true);
  trigger->Check();
  EXPECT_FALSE(trigger->IsActive()) << "nobody known";

  west->AddKnownTarget(patrol, 0.0f);
  AITargetInfo* info = west->FindTargetInfo(patrol);
  ASSERT_NE(info, nullptr);
  struct Case {
    float seenAgo;
    float offset;  // of the estimated position from the patrol's
    bool detected;
  } cases[] = {{5.0f, 0.0f, true}, {99.0f, 10.0f, true}, {120.0f, 0.0f, false}, {5.0f, 30.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "seen " << c.seenAgo << " s ago, " << c.offset << " m off");
    info->time = now - c.seenAgo;
    info->realPos = patrol->Position() + Vector3(c.offset, 0.0f, 0.0f);
    info->pos = patrol->Position() + Vector3(40.0f - c.offset, 0.0f, 0.0f);  // the map's copy lags
    trigger->Check();
    EXPECT_EQ(trigger->IsActive(), c.detected);
    EXPECT_EQ(trigger->ThisListCount(), c.detected ? 1 : 0);
  }
}

}  // namespace
}  // namespace world_init_test

namespace world_init_test {
namespace {

// The squad's waypoints become a GETIN of the empty truck, moved beside the squad, and a GETOUT.
bool BoardTheEmptyTruck(std::string& mission) {
  const std::string from = "\t\t\tclass Waypoints\n\t\t\t{\n\t\t\t\titems=3;";
  const size_t start = mission.find(from);
  const size_t end = mission.find("\t\tclass Item1\n\t\t{\n\t\t\tside=\"EAST\"", start);
  const size_t truck = mission.find("position[]={1690,10,2395};");
  if (start == std::string::npos || end == std::string::npos || truck == std::string::npos) return false;
  mission.replace(truck, std::string("position[]={1690,10,2395};").size(), "position[]={1535,12,2222};");
  const std::string waypoints =
      "\t\t\tclass Waypoints\n\t\t\t{\n\t\t\t\titems=2;\n"
      "\t\t\t\tclass Item0\n\t\t\t\t{\n\t\t\t\t\tposition[]={1527,12,2222};\n\t\t\t\t\ttype=\"GETIN\";\n\t\t\t\t\tid=3;\n"
      "\t\t\t\t\tclass Effects\n\t\t\t\t\t{\n\t\t\t\t\t};\n\t\t\t\t};\n"
      "\t\t\t\tclass Item1\n\t\t\t\t{\n\t\t\t\t\tposition[]={1535,12,2222};\n\t\t\t\t\ttype=\"GETOUT\";\n"
      "\t\t\t\t\tclass Effects\n\t\t\t\t\t{\n\t\t\t\t\t};\n\t\t\t\t};\n"
      "\t\t\t};\n\t\t};\n";
  mission.replace(start, end - start, waypoints);
  return true;
}

int SeatedIn(const AIGroup& group, const Entity* vehicle) {
  int seated = 0;
  for (int i = 0; i < group.UnitSlotCount(); i++) {
    const AIBrain* u = group.GetUnit(i);
    if (u && u->GetVehicle() == vehicle) seated++;
  }
  return seated;
}

// The squad boards the truck at its GETIN waypoint and leaves it at its GETOUT: the dedicated
// server steps no world without a session, so the world here steps as the server's would.
TEST_F(MissionSquadMoves, TheSquadBoardsTheTruckAtItsGetInWaypointAndLeavesItAtItsGetOut) {
  ASSERT_NO_FATAL_FAILURE(StartEditedSample(*world_, BoardTheEmptyTruck));
  AIGroup* squad = world_->GetCenter(World::kSideWest)->GetGroup(0);
  ASSERT_EQ(squad->WaypointCount(), 3);
  ASSERT_EQ(squad->GetWaypoint(1).type, ACGETIN);
  Entity* truck = squad->WaypointVehicle(1);
  ASSERT_NE(truck, nullptr);
  world_->CreateMainDisplay();
  auto frame = [&] {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
  };
  int frames = 0;
  for (; frames < 3000 && squad->GetCurrentWaypoint() < 2; frames++) frame();
  ASSERT_EQ(squad->GetCurrentWaypoint(), 2) << "still at the GETIN after " << frames << " frames: "
                                            << SeatedIn(*squad, truck) << " seated, mission state "
                                            << squad->GetMissionFSM()->GetStateName();
  const int places = GCommandVehicleServices().SeatCount(*truck);
  ASSERT_GT(places, 1);
  EXPECT_EQ(SeatedIn(*squad, truck), std::min(places, 5)) << "the truck takes as many as it has places";
  for (; frames < 6000 && SeatedIn(*squad, truck) > 0; frames++) frame();
  EXPECT_EQ(SeatedIn(*squad, truck), 0) << "everyone on foot after the GETOUT";
  for (int i = 0; i < squad->UnitSlotCount(); i++) {
    if (const AIBrain* u = squad->GetUnit(i)) {
      EXPECT_TRUE(u->IsFreeSoldier()) << "slot " << i;
    }
  }
}

}  // namespace
}  // namespace world_init_test

namespace world_init_test {
namespace {

// The carrier's truck starts with an almost empty tank, and the empty vehicles are a repair
// truck and a fuel truck standing beside it (the AI drives no vehicle yet: the truck is served
// where it stands); its group has no waypoints, so its riflemen stay aboard.
bool DamageTheCarrierBesideSuppliers(std::string& mission) {
  const std::string carrier = "vehicle=\"SampleTruck\";\n\t\t\t\t\tleader=1;";
  const size_t at = mission.find(carrier);
  const std::string empty = "\tclass Vehicles\n\t{\n\t\titems=3;";
  const size_t vehicles = mission.find(empty);
  const std::string emptyTruck = "position[]={1690,10,2395};\n\t\t\tid=3;\n\t\t\tside=\"EMPTY\";\n\t\t\tvehicle=\"SampleTruck\";";
  const size_t truck = mission.find(emptyTruck);
  if (at == std::string::npos || vehicles == std::string::npos || truck == std::string::npos) return false;
  mission.replace(truck, emptyTruck.size(),
                  "position[]={1505,12,2188};\n\t\t\tid=3;\n\t\t\tside=\"EMPTY\";\n\t\t\tvehicle=\"SampleRepairTruck\";");
  const size_t end = mission.find("\t\t};\n\t};", truck);
  if (end == std::string::npos) return false;
  mission.insert(end + 5,
                 "\t\tclass Item3\n\t\t{\n\t\t\tposition[]={1511,12,2191};\n\t\t\tid=9;\n\t\t\tside=\"EMPTY\";\n"
                 "\t\t\tvehicle=\"SampleFuelTruck\";\n\t\t};\n");
  mission.replace(vehicles, empty.size(), "\tclass Vehicles\n\t{\n\t\titems=4;");
  // The carrier group stays seated: its GETIN and GETOUT waypoints go.
  const size_t waypoints = mission.find("\t\t\tclass Waypoints", at);
  const size_t groupEnd = mission.find("\n\t\t};\n\t};", at);
  if (waypoints == std::string::npos || groupEnd == std::string::npos || waypoints > groupEnd) return false;
  mission.erase(waypoints, groupEnd + 1 - waypoints);
  mission.insert(at, "fuel=0.05;\n\t\t\t\t\t");
  return true;
}

// The damaged truck's group sends it to the repair truck and the fuel truck that its side
// knows; both serve it until its damage and fuel need are met, and give their reservations
// back.
TEST_F(MissionSquadMoves, ADamagedTruckIsRepairedAndRefuelledByTheSuppliersItsGroupFinds) {
  ASSERT_NO_FATAL_FAILURE(StartEditedSample(*world_, DamageTheCarrierBesideSuppliers));
  AICenter* west = world_->GetCenter(World::kSideWest);
  EntityAI* carrier = nullptr;
  AIGroup* group = nullptr;
  for (int g = 0; g < west->GroupCount() && !carrier; g++) {
    AIBrain* l = west->GetGroup(g) ? west->GetGroup(g)->GetLeader() : nullptr;
    if (l && l->GetVehicle() != l->GetPerson() && l->GetVehicle()->GetEntityType()->GetName() == RStringCT("SampleTruck")) {
      carrier = dynamic_cast<EntityAI*>(l->GetVehicle());
      group = west->GetGroup(g);
    }
  }
  ASSERT_NE(carrier, nullptr);
  const AutoArray<SoftLink<Object>>& vehicles = GAIModuleTables().vehiclesMap;
  ASSERT_GT(vehicles.Size(), 9);
  auto* repair = dynamic_cast<EntityAI*>(vehicles[3].GetLink());
  auto* fuel = dynamic_cast<EntityAI*>(vehicles[9].GetLink());
  ASSERT_TRUE(repair && fuel);
  ASSERT_GT(repair->GetRepairCargo(), 0.0f);
  ASSERT_GT(fuel->GetFuelCargo(), 0.0f);
  CommandVehicleServices& services = GCommandVehicleServices();
  // A crash left it badly damaged.
  carrier->SetDamage(0.6f);
  ASSERT_GT(services.GetRepairNeed(*carrier), 0.5f);
  ASSERT_GT(services.GetFuelNeed(*carrier), 0.9f);
  world_->CreateMainDisplay();
  auto frame = [&] {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
  };
  int frames = 0;
  auto served = [&] { return services.GetRepairNeed(*carrier) <= 0.05f && services.GetFuelNeed(*carrier) <= 0.01f; };
  for (; frames < 3000 && !served(); frames++) frame();
  EXPECT_LE(services.GetRepairNeed(*carrier), 0.05f) << "after " << frames << " frames, group state "
                                                     << group->GetDammageState(group->GetLeader());
  EXPECT_LE(services.GetFuelNeed(*carrier), 0.01f) << "after " << frames << " frames, group state "
                                                   << group->GetFuelState(group->GetLeader());
  // The commands end and give the suppliers back.
  for (int i = 0; i < 100 && (repair->GetAlloc() || fuel->GetAlloc()); i++) frame();
  EXPECT_EQ(repair->GetAlloc(), nullptr);
  EXPECT_EQ(fuel->GetAlloc(), nullptr);
  EXPECT_EQ(repair->GetSupplying(), nullptr) << "nothing is left to repair";
}

}  // namespace
}  // namespace world_init_test

namespace world_init_test {
namespace {

// The text of the saved class that holds the text at `at`, braces included.
std::string SavedClassAround(const std::string& saved, size_t at) {
  size_t open = std::string::npos;
  for (size_t i = at, depth = 0; i-- > 0;) {
    if (saved[i] == '}') depth++;
    if (saved[i] == '{' && depth-- == 0) {
      open = i;
      break;
    }
  }
  if (open == std::string::npos) return std::string();
  int depth = 0;
  for (size_t i = open; i < saved.size(); i++) {
    if (saved[i] == '{') depth++;
    if (saved[i] == '}' && --depth == 0) return saved.substr(open, i + 1 - open);
  }
  return std::string();
}

// Where the saved class `name` starts in `text`, from `from` on: the whole name, so that
// "Driver" does not match "class DriverAssigned".
size_t FindSavedClass(const std::string& text, const std::string& name, size_t from = 0) {
  const std::string head = "class " + name;
  for (size_t at = text.find(head, from); at != std::string::npos; at = text.find(head, at + 1)) {
    const size_t end = at + head.size();
    if (end == text.size() || !(std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) return at;
  }
  return std::string::npos;
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The shipped sample mission as the dedicated server plays it: at the carrier group's GETIN
// waypoint its rifleman on foot boards the truck beside its driver and the rifleman riding in
// its cargo, its GETOUT lets all three out, and the world's saves written after each say so.
TEST_F(MissionSquadMoves, TheCarrierGroupIsSavedSeatedAfterItsGetInAndOnFootAfterItsGetOut) {
  ASSERT_NO_FATAL_FAILURE(StartSample(*world_));
  AICenter* west = world_->GetCenter(World::kSideWest);
  AIGroup* carrier = nullptr;
  for (int g = 0; g < west->GroupCount() && !carrier; g++) {
    AIGroup* group = west->GetGroup(g);
    if (group && group->WaypointCount() == 3 && group->GetWaypoint(1).type == ACGETIN) carrier = group;
  }
  ASSERT_NE(carrier, nullptr) << "a group whose first waypoint after its start is a GETIN";
  ASSERT_EQ(carrier->GetWaypoint(2).type, ACGETOUT);
  Entity* truck = carrier->WaypointVehicle(1);
  ASSERT_NE(truck, nullptr);
  ASSERT_EQ(truck->GetEntityType()->GetName(), RStringCT("SampleTruck"));
  AIBrain* driver = carrier->GetLeader();
  ASSERT_EQ(driver->GetVehicle(), truck);
  ASSERT_EQ(carrier->UnitSlotCount(), 3);
  EXPECT_EQ(SeatedIn(*carrier, truck), 2) << "the CARGO rifleman starts aboard, the other on foot";
  world_->CreateMainDisplay();
  test_support::TempDir dir;
  // The truck's class in a save written now, and the driver's unit class.
  auto saved = [&](const char* name) {
    const std::filesystem::path path = dir.Path() / name;
    EXPECT_TRUE(world_->Save(path.string().c_str()));
    return ReadText(path);
  };
  auto frame = [&] {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
  };
  int frames = 0;
  for (; frames < 600 && carrier->GetCurrentWaypoint() < 2; frames++) frame();
  ASSERT_GE(carrier->GetCurrentWaypoint(), 2) << "the GETIN not passed after " << frames << " frames";
  EXPECT_EQ(driver->GetVehicle(), truck) << "the GETIN keeps him seated";
  EXPECT_EQ(SeatedIn(*carrier, truck), 3) << "the rifleman on foot has boarded beside the one in the cargo";
  const std::string seated = saved("seated.fps");
  for (; frames < 3000 && SeatedIn(*carrier, truck) > 0; frames++) frame();
  EXPECT_TRUE(driver->IsFreeSoldier()) << "still seated after " << frames << " frames, mission state "
                                       << carrier->GetMissionFSM()->GetStateName();
  EXPECT_EQ(SeatedIn(*carrier, truck), 0) << "all three on foot after the GETOUT";
  const std::string onFoot = saved("on_foot.fps");
  // The carrier's class in each save: its driver's link names the soldier while he sits in it,
  // and is gone once he is out.
  const std::string oid = "oid=" + std::to_string(driver->GetPerson()->GetObjectId().Value()) + ";";
  const std::string inside = SavedClassAround(seated, seated.find("varName=\"carrier\""));
  const size_t link = FindSavedClass(inside, "Driver");
  ASSERT_NE(link, std::string::npos) << inside;
  EXPECT_EQ(inside.find("oid=", link), inside.find(oid, link)) << "the driver's link names him: " << oid << "\n" << inside;
  const std::string left = SavedClassAround(onFoot, onFoot.find("varName=\"carrier\""));
  ASSERT_FALSE(left.empty());
  EXPECT_EQ(FindSavedClass(left, "Driver"), std::string::npos) << left;
}

}  // namespace
}  // namespace world_init_test

namespace world_init_test {
namespace {

bool AsShipped(std::string&) { return true; }

// The supply test mission as the dedicated server plays it: the damaged car's group finds the
// repair truck and the fuel truck beside it; its damage and fuel need fall to where the supply
// commands succeed, and both suppliers are free again.
TEST_F(MissionSquadMoves, TheSupplyMissionsCarIsRepairedAndRefuelledAndTheSuppliersAreFreedAgain) {
  ASSERT_NO_FATAL_FAILURE(StartEditedSampleMission(*world_, "missions/supply.SampleIsland", AsShipped));
  AIGroup* group = world_->GetCenter(World::kSideWest)->GetGroup(0);
  ASSERT_NE(group, nullptr);
  auto* car = dynamic_cast<EntityAI*>(group->GetLeader()->GetVehicle());
  ASSERT_NE(car, nullptr);
  ASSERT_EQ(car->GetEntityType()->GetName(), RStringCT("SampleCar"));
  const AutoArray<SoftLink<Object>>& vehicles = GAIModuleTables().vehiclesMap;
  ASSERT_GE(vehicles.Size(), 4);
  auto* repair = dynamic_cast<EntityAI*>(vehicles[1].GetLink());
  auto* fuel = dynamic_cast<EntityAI*>(vehicles[2].GetLink());
  auto* box = dynamic_cast<EntityAI*>(vehicles[3].GetLink());
  ASSERT_TRUE(repair && fuel && box);
  EXPECT_GT(repair->GetRepairCargo(), 10.0f);
  EXPECT_GT(fuel->GetFuelCargo(), 10.0f);
  EXPECT_EQ(box->GetEntityType()->GetName(), RStringCT("SampleAmmoCrate"));
  CommandVehicleServices& services = GCommandVehicleServices();
  // The mission's health and fuel.
  ASSERT_GT(services.GetRepairNeed(*car), 0.5f);
  ASSERT_GT(services.GetFuelNeed(*car), 0.9f);
  world_->CreateMainDisplay();
  auto frame = [&] {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
  };
  bool reserved = false;
  auto served = [&] { return services.GetRepairNeed(*car) <= 0.05f && services.GetFuelNeed(*car) <= 0.01f; };
  int frames = 0;
  for (; frames < 3000 && !served(); frames++) {
    frame();
    reserved = reserved || repair->GetAlloc() == car || fuel->GetAlloc() == car;
  }
  EXPECT_LE(services.GetRepairNeed(*car), 0.05f) << "after " << frames << " frames";
  EXPECT_LE(services.GetFuelNeed(*car), 0.01f) << "after " << frames << " frames";
  EXPECT_TRUE(reserved) << "a supplier was reserved for the car on the way";
  for (int i = 0; i < 100 && (repair->GetAlloc() || fuel->GetAlloc() || group->GetMainSubgroup()->HasCommand()); i++) frame();
  EXPECT_EQ(repair->GetAlloc(), nullptr);
  EXPECT_EQ(fuel->GetAlloc(), nullptr);
  EXPECT_FALSE(group->GetMainSubgroup()->HasCommand()) << "the supply commands have ended";
  // With nothing left to give, both serve nobody while the car stands beside them.
  for (int i = 0; i < 50; i++) frame();
  EXPECT_EQ(repair->GetSupplying(), nullptr);
  EXPECT_EQ(fuel->GetSupplying(), nullptr) << "fuel need " << services.GetFuelNeed(*car);
}

// The rounds of rifle magazines a soldier or a container holds.
int RifleRounds(const std::vector<Ref<Magazine>>& magazines) {
  int rounds = 0;
  for (const Ref<Magazine>& m : magazines) {
    if (m && m->GetType() && m->GetType()->GetName() == RStringCT("SampleRifleMag")) rounds += m->GetAmmo();
  }
  return rounds;
}

// The supply test mission's rifleman, left with 10 rounds in one rifle magazine (his ammunition
// is low): his group sends him to the ammunition box on foot, he takes rifle magazines from it,
// and the box is free again.
TEST_F(MissionSquadMoves, TheSupplyMissionsRiflemanTakesMagazinesFromTheBoxOnFoot) {
  ASSERT_NO_FATAL_FAILURE(StartEditedSampleMission(*world_, "missions/supply.SampleIsland", AsShipped));
  AIGroup* group = world_->GetCenter(World::kSideWest)->GetGroup(1);
  ASSERT_NE(group, nullptr);
  AIUnit* rifleman = group->GetLeader() ? group->GetLeader()->AsUnit() : nullptr;
  ASSERT_NE(rifleman, nullptr);
  auto* soldier = dynamic_cast<EntityAIFull*>(rifleman->GetPerson());
  ASSERT_NE(soldier, nullptr);
  const AutoArray<SoftLink<Object>>& vehicles = GAIModuleTables().vehiclesMap;
  ASSERT_GE(vehicles.Size(), 4);
  auto* box = dynamic_cast<EntityAI*>(vehicles[3].GetLink());
  ASSERT_NE(box, nullptr);
  // 8 % of four rifle magazines: one with 10 rounds left; the box holds twelve full ones.
  const int before = RifleRounds(soldier->GetWeapons().magazines);
  const int inBox = RifleRounds(box->GetMagazineCargo());
  ASSERT_EQ(before, 10);
  ASSERT_EQ(inBox, 12 * 30);
  world_->CreateMainDisplay();
  auto frame = [&] {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
  };
  bool rearming = false;
  int frames = 0;
  for (; frames < 3000 && RifleRounds(soldier->GetWeapons().magazines) <= before; frames++) {
    frame();
    const Command* top = group->GetMainSubgroup()->GetTop();
    rearming = rearming || (top && top->message == CmdRearm);
  }
  EXPECT_TRUE(rearming) << "his group gave him a REARM";
  const int after = RifleRounds(soldier->GetWeapons().magazines);
  EXPECT_GT(after, before) << "after " << frames << " frames";
  EXPECT_EQ(RifleRounds(box->GetMagazineCargo()), inBox - (after - before)) << "what he took came out of the box";
  // His group, which heard his ammunition critical, sends him once more: that REARM finds him
  // served and sets his report back to normal.
  auto settled = [&] {
    return !box->GetAlloc() && !group->GetMainSubgroup()->HasCommand() &&
           group->GetAmmoState(rifleman) == AIGroup::kReportNormal;
  };
  for (int i = 0; i < 600 && !settled(); i++) frame();
  EXPECT_EQ(box->GetAlloc(), nullptr);
  EXPECT_FALSE(group->GetMainSubgroup()->HasCommand()) << "the REARM has ended";
  EXPECT_EQ(group->GetAmmoState(rifleman), AIGroup::kReportNormal);
  EXPECT_EQ(rifleman->GetAmmoState(), AIGroup::kReportNormal) << "need " << soldier->GetAmmoNeed();
  EXPECT_EQ(RifleRounds(soldier->GetWeapons().magazines), after) << "nothing more to take";
}

}  // namespace
}  // namespace world_init_test
