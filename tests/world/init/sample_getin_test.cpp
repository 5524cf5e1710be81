// The sample soldier getting into the sample truck and tank: he plays the move the seat names
// (a low door's for the truck's driver, a high hatch's for the tank's gunner) from the sample
// move graph, and the vehicle's get-in sound, a wave the content's sound writer makes, is heard
// when he is seated.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "app/diagnostics/app_state.hpp"
#include "app/shared/file_bank_list.hpp"
#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "audio/sound_system.hpp"
#include "config/main/main_config.hpp"
#include "core/files/file_bank.hpp"
#include "mission/arcade_template.hpp"
#include "mission/mission_file.hpp"
#include "model/animation/animation_rt_bank.hpp"
#include "script/values/game_value.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/armed/actions/ui_actions.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/soldier/moves/moves_type_man.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/world/init/init_fixture.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace {

// Four west soldiers beside an empty truck and an empty tank, and an empty car farther off.
const char* const kSoldierAndVehicles = R"(version=11;
class Mission {
  addOns[]={};
  class Intel {};
  class Groups { items=1;
    class Item0 { side="WEST"; class Vehicles { items=4;
      class Item0 { position[]={10,0,10}; azimut=0; id=0; side="WEST"; vehicle="SampleSoldier"; leader=1;
        text="soldier1"; };
      class Item1 { position[]={10,0,14}; azimut=0; id=3; side="WEST"; vehicle="SampleSoldier"; text="soldier2"; };
      class Item2 { position[]={12,0,10}; azimut=0; id=4; side="WEST"; vehicle="SampleSoldier"; text="soldier3"; };
      class Item3 { position[]={8,0,14}; azimut=0; id=5; side="WEST"; vehicle="SampleSoldier"; text="soldier4"; };
    }; };
  };
  class Vehicles { items=3;
    class Item0 { position[]={16,0,6}; azimut=0; id=1; side="EMPTY"; vehicle="SampleTruck"; text="truck1"; };
    class Item1 { position[]={2,0,18}; azimut=0; id=2; side="EMPTY"; vehicle="SampleTank"; text="tank1"; };
    class Item2 { position[]={30,0,30}; azimut=0; id=6; side="EMPTY"; vehicle="SampleCar"; text="car1"; };
  };
  class Markers { items=0; };
  class Sensors { items=0; };
};
)";

// The get-in seats: the driver's (2), the cargo's (5, with a seat index) and a turret's (6, with
// the turret's index: the tank's gunner 0, his commander 1).
constexpr int kDriverSeat = 2;
constexpr int kCargoSeat = 5;
constexpr int kTurretSeat = 6;

class SampleGetIn : public DedicatedFramesWithMoves {
protected:
  void SetUp() override {
    DedicatedFramesWithMoves::SetUp();
    GetSoundScene().ResetEnvironment();
  }
  void TearDown() override {
    GetSoundScene().ResetEnvironment();
    DedicatedFramesWithMoves::TearDown();
  }
  void Start(test_support::TempDir& dir) {
    MainConfig().Clear();
    ASSERT_EQ(
        MainConfig().ParseReportingErrors((std::string(SIM_CONTENT_SOURCE_DIR) + "/dta/bin/config.cpp").c_str()), 0);
    const std::string path = dir.WriteFile("mission.sqm", kSoldierAndVehicles).string();
    ArcadeTemplate mission;
    MissionFileSections sections;
    sections.mission = &mission;
    ASSERT_EQ(LoadMissionFile(path.c_str(), sections, true), LSOK);
    ASSERT_TRUE(world_->InitMission(World::kModeSingle, mission));
    world_->CreateMainDisplay();
  }
  Entity* Named(const char* name) {
    GameValue value;
    if (!world_->GetMissionNamespace()->VarGet(name, value)) return nullptr;
    return dynamic_cast<Entity*>(GetObjectFromValue(value));
  }
  // Steps the world until the soldier sits in the vehicle (at most 15 s), noting each move he
  // shows on the way when asked.
  bool StepUntilSeated(Man& man, Transport& vehicle, std::set<std::string>* moves);
};

std::string MoveName(Man& soldier) {
  const MovesTypeMan* graph = soldier.GetManType() ? soldier.GetManType()->GetMovesType() : nullptr;
  const int move = soldier.MovesBlend().primary.move.id;
  const char* name = graph && move >= 0 ? graph->GetMoveName(move) : nullptr;
  return name ? name : "";
}

// The names of the one-shot waves the sound scene plays now.
std::set<std::string> HeardOneShots() {
  std::set<std::string> heard;
  for (const Ref<AbstractWave>& wave : GetSoundScene().OneShots()) {
    if (wave) heard.insert(wave->Name().CStr());
  }
  return heard;
}

bool AnyContains(const std::set<std::string>& names, const char* part) {
  for (const std::string& name : names) {
    if (name.find(part) != std::string::npos) return true;
  }
  return false;
}

bool SampleGetIn::StepUntilSeated(Man& man, Transport& vehicle, std::set<std::string>* moves) {
  for (int frame = 0; frame < 300; frame++) {
    bool draw = false, ui = false;
    world_->Simulate(0.05f, draw, ui);
    if (moves) moves->insert(MoveName(man));
    if (vehicle.ContainsPerson(&man)) return true;
  }
  return false;
}

TEST_F(SampleGetIn, TheSoldierPlaysTheSeatsMoveAndTheVehiclesGetInSoundIsHeard) {
  test_support::TempDir dir;
  ASSERT_NO_FATAL_FAILURE(Start(dir));
  auto* soldier = dynamic_cast<Man*>(Named("soldier1"));
  auto* other = dynamic_cast<Man*>(Named("soldier2"));
  auto* truck = dynamic_cast<Transport*>(Named("truck1"));
  auto* tank = dynamic_cast<Transport*>(Named("tank1"));
  ASSERT_NE(soldier, nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(truck, nullptr);
  ASSERT_NE(tank, nullptr);
  struct Case {
    Man* soldier;
    Transport* vehicle;
    int position;
    const char* move;
    const char* sound;
  };
  for (const Case& c : {Case{soldier, truck, kDriverSeat, "SdrGetInLow", "getin_door"},
                        Case{other, tank, kTurretSeat, "SdrGetInHigh", "getin_hatch"}}) {
    SCOPED_TRACE(c.move);
    // The listener is the scene's camera, which stays at the island's corner, within hearing.
    GetSoundScene().ResetEnvironment();
    Man* man = c.soldier;
    ASSERT_TRUE(man->StartGetInPosition(c.vehicle, c.position, 0));
    std::set<std::string> moves;
    ASSERT_TRUE(StepUntilSeated(*man, *c.vehicle, &moves));
    EXPECT_EQ(moves.count(c.move), 1u) << ::testing::PrintToString(moves);
    const std::set<std::string> heard = HeardOneShots();
    EXPECT_TRUE(AnyContains(heard, c.sound)) << ::testing::PrintToString(heard);
  }
}

// Getting out again: the soldier plays the seat's way out as he stands beside the vehicle, and
// the vehicle's get-out sound (not its get-in sound) is heard.
TEST_F(SampleGetIn, TheSoldierPlaysTheSeatsGetOutMoveAndTheGetOutSoundIsHeard) {
  test_support::TempDir dir;
  ASSERT_NO_FATAL_FAILURE(Start(dir));
  auto* soldier = dynamic_cast<Man*>(Named("soldier1"));
  auto* other = dynamic_cast<Man*>(Named("soldier2"));
  auto* truck = dynamic_cast<Transport*>(Named("truck1"));
  auto* tank = dynamic_cast<Transport*>(Named("tank1"));
  ASSERT_NE(soldier, nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(truck, nullptr);
  ASSERT_NE(tank, nullptr);
  struct Case {
    Man* soldier;
    Transport* vehicle;
    int position;
    const char* move;
    const char* sound;
    const char* notSound;
  };
  for (const Case& c : {Case{soldier, truck, kDriverSeat, "SdrGetOutLow", "getout_door", "getin_door"},
                        Case{other, tank, kTurretSeat, "SdrGetOutHigh", "getout_hatch", "getin_hatch"}}) {
    SCOPED_TRACE(c.move);
    Man* man = c.soldier;
    ASSERT_TRUE(man->StartGetInPosition(c.vehicle, c.position, 0));
    ASSERT_TRUE(StepUntilSeated(*man, *c.vehicle, nullptr));
    // A few seconds in the seat: the way in has played to its end.
    for (int frame = 0; frame < 60; frame++) {
      bool draw = false, ui = false;
      world_->Simulate(0.05f, draw, ui);
    }
    ASSERT_NE(MoveName(*man), c.move);
    GetSoundScene().ResetEnvironment();
    ASSERT_TRUE(c.vehicle->UnitGetOut(man->GetBrain(), false));
    EXPECT_FALSE(c.vehicle->ContainsPerson(man));
    std::set<std::string> moves = {MoveName(*man)};
    for (int frame = 0; frame < 10; frame++) {
      bool draw = false, ui = false;
      world_->Simulate(0.05f, draw, ui);
      moves.insert(MoveName(*man));
    }
    EXPECT_EQ(moves.count(c.move), 1u) << ::testing::PrintToString(moves);
    const std::set<std::string> heard = HeardOneShots();
    EXPECT_TRUE(AnyContains(heard, c.sound)) << ::testing::PrintToString(heard);
    EXPECT_FALSE(AnyContains(heard, c.notSound)) << ::testing::PrintToString(heard);
  }
}

// Seated, each soldier plays his seat's move and keeps it while the world steps (his own AI asks
// nothing of him there): the truck's driver and cargo sit, the tank's gunner sits turned in and
// stands in his hatch turned out, his commander stands turned out in his.
TEST_F(SampleGetIn, ASeatedSoldierPlaysHisSeatsMoveAndKeepsIt) {
  test_support::TempDir dir;
  ASSERT_NO_FATAL_FAILURE(Start(dir));
  auto* truck = dynamic_cast<Transport*>(Named("truck1"));
  auto* tank = dynamic_cast<Transport*>(Named("tank1"));
  ASSERT_NE(truck, nullptr);
  ASSERT_NE(tank, nullptr);
  struct Case {
    const char* soldier;
    Transport* vehicle;
    int position;
    int index;
    const char* move;
    const char* turnedOut;  // the turret seat's move turned out, or null
  };
  for (const Case& c : {Case{"soldier1", truck, kDriverSeat, 0, "SdrDriver", nullptr},
                        Case{"soldier3", truck, kCargoSeat, 1, "SdrCargo", nullptr},
                        Case{"soldier2", tank, kTurretSeat, 0, "SdrTankGunnerIn", "SdrTankGunner"},
                        Case{"soldier4", tank, kTurretSeat, 1, "SdrTankCommanderIn", "SdrTankCommander"}}) {
    SCOPED_TRACE(c.move);
    auto* man = dynamic_cast<Man*>(Named(c.soldier));
    ASSERT_NE(man, nullptr);
    ASSERT_TRUE(man->StartGetInPosition(c.vehicle, c.position, c.index));
    ASSERT_TRUE(StepUntilSeated(*man, *c.vehicle, nullptr));
    // A gunner's move follows his hatch as it turns: each step he shows the move of the state
    // drawn.
    const Turret* turret = c.turnedOut ? c.vehicle->TurretsInOrder().at(c.index) : nullptr;
    const auto expected = [&]() -> std::string {
      if (!turret) return c.move;
      TurretContextV seat;
      EXPECT_TRUE(c.vehicle->FindTurretContextVisual(c.vehicle->CurrentState(), turret, seat));
      return seat.turretVisualState && seat.turretVisualState->IsGunnerHidden() ? c.move : c.turnedOut;
    };
    EXPECT_EQ(MoveName(*man), expected());
    std::set<std::string> moves;
    for (int frame = 0; frame < 60; frame++) {
      bool draw = false, ui = false;
      world_->Simulate(0.05f, draw, ui);
      ASSERT_EQ(MoveName(*man), expected()) << "frame " << frame;
      moves.insert(MoveName(*man));
    }
    EXPECT_LE(moves.size(), 2u) << ::testing::PrintToString(moves);
  }
}

// The sample soldier's moves decide which seats he may take: standing, every seat's move is in
// his actions; on a ladder none is, and neither the driver's seat, a turret nor a cargo seat is
// offered to him (nor the move to the driver's seat) until he is off it.
TEST_F(SampleGetIn, ASoldierOnALadderIsOfferedNoSeat) {
  test_support::TempDir dir;
  ASSERT_NO_FATAL_FAILURE(Start(dir));
  auto* man = dynamic_cast<Man*>(Named("soldier1"));
  auto* truck = dynamic_cast<Transport*>(Named("truck1"));
  auto* tank = dynamic_cast<Transport*>(Named("tank1"));
  ASSERT_NE(man, nullptr);
  ASSERT_NE(truck, nullptr);
  ASSERT_NE(tank, nullptr);
  const Turret* gunner = tank->TurretsInOrder().at(0);
  const int everywhere = -1;
  for (const char* move : {"SdrStand", "SdrLadderStill", "SdrCrouch"}) {
    SCOPED_TRACE(move);
    man->SwitchMove(move);
    ASSERT_EQ(MoveName(*man), move);
    const bool seated = std::string(move) != "SdrLadderStill";
    EXPECT_EQ(man->CanPlayMove("Driver"), seated);
    EXPECT_EQ(truck->CanGetInDriver(man), seated);
    EXPECT_EQ(truck->FreeCargoSeat(man, -1) >= 0, seated);
    EXPECT_EQ(tank->CanGetInTurret(gunner, man), seated);
    EXPECT_EQ(truck->CanMoveToDriver(man->GetBrain(), everywhere), seated);
    EXPECT_TRUE(truck->CanGetInDriver(nullptr));
  }
}

// Standing at a door of the truck or the car, the soldier is offered its seat there with the
// seat's text: the driver's at the driver's door of each, a passenger's at the truck's tailgate.
TEST_F(SampleGetIn, AtEachDoorOfTheTruckAndTheCarItsSeatIsOfferedWithItsText) {
  test_support::TempDir dir;
  ASSERT_NO_FATAL_FAILURE(Start(dir));
  auto* man = dynamic_cast<Man*>(Named("soldier1"));
  auto* truck = dynamic_cast<Transport*>(Named("truck1"));
  auto* car = dynamic_cast<Transport*>(Named("car1"));
  ASSERT_NE(man, nullptr);
  ASSERT_NE(truck, nullptr);
  ASSERT_NE(car, nullptr);
  const ParamEntryPtr texts = MainConfig().FindEntry("CfgActions");
  ASSERT_TRUE(texts.NotNull());
  LoadUIActionDefaults(*texts);
  struct Door {
    Transport* vehicle;
    bool cargo;  // the first cargo door, else the driver's
    UIActionType offered;
    const char* text;
  };
  for (const Door& door : {Door{truck, false, ATGetInDriver, "Get in as driver"},
                           Door{truck, true, ATGetInCargo, "Get in as passenger"},
                           Door{car, false, ATGetInDriver, "Get in as driver"}}) {
    SCOPED_TRACE(door.text);
    const TransportType* type = door.vehicle->GetTransportType();
    ASSERT_NE(type, nullptr);
    ASSERT_FALSE(door.cargo ? type->cargoGetInPoints.empty() : type->driverGetInPoints.empty());
    const GetInPoints& points = door.cargo ? type->cargoGetInPoints[0] : type->driverGetInPoints;
    ASSERT_FALSE(points.empty());
    man->SetPosition(door.vehicle->NearestGetInPlacement(points, *man).Position());
    UIActions actions;
    door.vehicle->GetActions(actions, man->GetBrain(), true);
    const UIAction* entry = actions.Find(door.offered);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(door.vehicle->ActionMenuText(*entry->action, man->GetBrain()), door.text);
  }
  ResetUIActionDefaults();
}

}  // namespace
}  // namespace world_init_test
