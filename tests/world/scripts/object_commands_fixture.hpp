/*
 * Starts a small mission on the sample island and gives tests short ways to evaluate command text
 * in its mission namespace. SetUp loads the mission text from a temporary file and starts it, then
 * puts a recording session in place of the current network manager. Units are reached through
 * mission variables: Named reads one as an entity and Name sets one. Text passed to Run, Value or
 * Numbers works on the same variables, so a test can act by command and check the object in C++,
 * or the other way round.
 */
#pragma once

// The sample island with a mission of its own for the object commands: a west soldier, a west
// car and a west truck with their drivers, an east soldier and an empty car, run in a dedicated server's frames, with
// a session of the test's own recording what the commands announce and ask.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/shared/file_bank_list.hpp"
#include "config/main/main_config.hpp"
#include "mission/arcade_template.hpp"
#include "mission/mission_file.hpp"
#include "net/network_manager.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"
#include "../../script/script_test_support.hpp"

namespace object_commands_test {

// Positions here are east, height, north, while the commands take height last. Each text entry
// becomes the mission variable that tests use, such as w1 or car2. Every items count matches the
// number of ItemN classes beneath it, so adding a unit means raising the count too. The empty car
// stands outside Groups and holds id 3, which is why the truck takes 4.
const char* const kObjectsMission = R"(version=11;
class Mission {
  addOns[]={};
  class Intel {};
  class Groups { items=4;
    class Item0 { side="WEST"; class Vehicles { items=1;
      class Item0 { position[]={1520,12,2210}; azimut=0; id=0; side="WEST"; vehicle="SampleSoldier"; leader=1;
        text="w1"; };
    }; };
    class Item1 { side="WEST"; class Vehicles { items=1;
      class Item0 { position[]={1560,12,2210}; azimut=0; id=1; side="WEST"; vehicle="SampleCar"; leader=1;
        text="car1"; };
    }; };
    class Item2 { side="EAST"; class Vehicles { items=1;
      class Item0 { position[]={1600,12,2250}; azimut=0; id=2; side="EAST"; vehicle="SampleSoldierEast"; leader=1;
        text="east1"; };
    }; };
    class Item3 { side="WEST"; class Vehicles { items=1;
      class Item0 { position[]={1505,12,2195}; azimut=0; id=4; side="WEST"; vehicle="SampleTruck"; leader=1;
        text="truck1"; };
    }; };
  };
  class Vehicles { items=1;
    class Item0 { position[]={1540,12,2170}; azimut=0; id=3; side="EMPTY"; vehicle="SampleCar"; text="car2"; };
  };
  class Markers { items=2;
    class Item0 { position[]={1500,0,2100}; name="m_a"; type="Empty"; };
    class Item1 { position[]={1700,0,2300}; name="m_b"; type="Empty"; };
  };
  class Sensors { items=0; };
};
)";

// What the commands ask of the session.
class RecordingSession : public INetworkManager {
public:
  void AskForMoveMatrix(Object* object, const Matrix4P& transform) override {
    moveAsks++;
    // Only the latest position is kept, while moveAsks counts every request.
    askedTo = transform.Position();
  }
  void CreateVehicle(Entity* entity, int listKind, const RStringCT& name, int id) override { created++; }
  void ObjectSetVariable(Object* object, const RStringCT& name) override { objectVariables.push_back(name.CStr()); }
  void GroupSetVariable(AIGroup* group, const RStringCT& name) override { groupVariables.push_back(name.CStr()); }
  void PublicVariable(const RStringCT& name) override { publicVariables.push_back(name.CStr()); }
  // Tests set the field to choose the session's delay: with 25, "car2 respawnVehicle [-1]" leaves
  // the car a delay of 25.
  float GetRespawnDelay() const override { return respawnDelay; }
  float respawnDelay = 0.0f;
  int moveAsks = 0;
  std::vector<std::string> objectVariables, groupVariables, publicVariables;
  Vector3 askedTo;
  int created = 0;
};

class ObjectCommandsTest : public world_init_test::DedicatedFramesWithMoves {
protected:
  void SetUp() override {
    DedicatedFramesWithMoves::SetUp();
    ASSERT_FALSE(GFileBankList()
                     .OpenBankWithPrefix((std::string(SIM_CONTENT_DIR) + "/dta/samples").c_str(), "samples")
                     .IsEmpty());
    ASSERT_FALSE(
        GFileBankList().OpenBankWithPrefix((std::string(SIM_CONTENT_DIR) + "/dta/island").c_str(), "island").IsEmpty());
    // A fatal failure inside a helper returns only from that helper, so this wrapper is what stops
    // SetUp as well.
    ASSERT_NO_FATAL_FAILURE(world_init_test::ReadConfig());
    world_->SwitchLandscape("SampleIsland");
    const std::string path = dir_.WriteFile("mission.sqm", kObjectsMission).string();
    ArcadeTemplate mission;
    MissionFileSections sections;
    // The loader fills the template through this pointer.
    sections.mission = &mission;
    ASSERT_EQ(LoadMissionFile(path.c_str(), sections, true), LSOK);
    ASSERT_TRUE(world_->InitMission(MissionMode(), mission));
    // Installed last, so nothing asked while the mission starts is counted.
    previous_ = SetNetworkManager(&session_);
  }
  void TearDown() override {
    // The manager is held by plain pointer and session_ dies with the fixture, so the earlier one
    // goes back first.
    SetNetworkManager(previous_);
    GGameState().SetError(EvalOK);
    GFileBankList().RemoveBanksByPrefix("island");
    DedicatedFramesWithMoves::TearDown();
  }
  // Read once in SetUp; a derived fixture overrides it to start the same mission in multiplayer.
  virtual int MissionMode() const { return World::kModeSingle; }

  // The text's value as text in the mission namespace, or "error N".
  std::string Run(const std::string& text) {
    GameState& state = GGameState();
    // The game state is shared, so an error left by an earlier text would otherwise be reported
    // for this one.
    state.SetError(EvalOK);
    const GameValue v = state.EvaluateMultiple(text.c_str(), EvalOptions(), world_->GetMissionNamespace());
    if (state.GetErrorCode() != EvalOK) return "error " + std::to_string(state.GetErrorCode());
    // Strings come back with their quotes: "typeOf car1" gives "SampleCar" in quotes.
    return v.GetText().CStr();
  }
  GameValue Value(const std::string& text) {
    GGameState().SetError(EvalOK);
    return GGameState().EvaluateMultiple(text.c_str(), EvalOptions(), world_->GetMissionNamespace());
  }
  std::vector<float> Numbers(const std::string& text) {
    const GameValue v = Value(text);
    std::vector<float> out;
    // Anything but an array gives an empty list, so callers check the size before indexing.
    if (v.GetType() != ARRAY) return out;
    const GameArrayType& a = v.GetArrayConst();
    for (int i = 0; i < a.Size(); i++) out.push_back(a[i].GetScalar());
    return out;
  }
  Entity* Named(const char* name) {
    GameValue value;
    if (!world_->GetMissionNamespace()->VarGet(name, value)) return nullptr;
    // Null also for an object that is not an Entity, such as a plain Object.
    return dynamic_cast<Entity*>(GetObjectFromValue(value));
  }
  void Name(const char* name, Object* object) {
    world_->GetMissionNamespace()->VarSet(name, CreateGameObject(object), false);
  }

  script_test::TestLocalizer texts_;
  test_support::TempDir dir_;
  RecordingSession session_;
  INetworkManager* previous_ = nullptr;
};

}  // namespace object_commands_test
