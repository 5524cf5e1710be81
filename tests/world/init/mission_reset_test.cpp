#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "ingame_ui/abstract_ui.hpp"
#include "mission/arcade_template.hpp"
#include "script/fsm/fsm.hpp"
#include "script/types/game_type.hpp"
#include "script/values/game_value.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "support/step_fsm.hpp"
#include "tests/world/init/init_fixture.hpp"
#include "world/environment/env_variables.hpp"
#include "world/frame/world_frame_state.hpp"
#include "world/init/mission_intel.hpp"

namespace world_init_test {
namespace {

// An in-game interface that counts its resets into a counter the test owns (the world owns
// the interface).
class CountingUI : public AbstractUI {
public:
  explicit CountingUI(int* resets) : resets_(resets) {}
  void Reset() override { (*resets_)++; }

private:
  int* resets_;
};

// A state machine whose step runs `action` (a script switching the island, say) and counts the
// step after it, so a machine deleted by its own action is a use after free.
FSM* ActingFSM(std::function<void()> action, int* steps) {
  return new test_support::StepFSM([action = std::move(action), steps] {
    if (action) action();
    (*steps)++;
    return false;
  });
}

class MissionReset : public InitTest {
protected:
  std::string ExtraConfig() const override {
    return "class CfgMarkedTargets {"
           " class Big { type=\"Tank\"; importance=3; battleRadius=400; farRadius=900; transportSoldiers=1; };"
           " class Small { type=\"Man\"; importance=1; };"
           " class Middle { type=\"Car\"; importance=2; battleRadius=100; };"
           " plain=1; };"
           "class PreloadVehicles { class Tank { loadStyle=1; }; class Ghost { loadStyle=1; }; plain=1;"
           " class Man {}; class HeliH { loadStyle=2; }; };";
  }
};

TEST_F(MissionReset, ResetStateMakesCentresOnlyWithALandscapeAndTenCheatVariables) {
  world_->ClearAndReset();
  for (const int side : {0, 1, 2, 3, 7}) ASSERT_NE(world_->GetCenter(side), nullptr) << side;
  EXPECT_EQ(world_->GetCenter(4), nullptr);
  EXPECT_EQ(world_->GetCenter(0)->GetKind(), 1);
  EXPECT_EQ(world_->GetMode(), World::kModeSingle);
  EXPECT_EQ(GClock.GetYear(), 1985);
  EXPECT_EQ(Now().dayOfYear, 130);
  EXPECT_EQ(Now().hours, 8);

  GameValue value;
  EXPECT_TRUE(world_->GetMissionNamespace()->VarGet("cheat5", value));
  EXPECT_TRUE(value.GetType() == BOOL);
  EXPECT_FALSE(value.GetBool());
  EXPECT_TRUE(world_->GetMissionNamespace()->VarGet("cheat0", value));
  EXPECT_TRUE(world_->GetMissionNamespace()->VarGet("cheat9", value));
  EXPECT_FALSE(world_->GetMissionNamespace()->VarGet("cheat10", value));

  TheScene->SetLandscape(nullptr);
  world_->ClearAndReset();
  for (const int side : {0, 1, 2, 3, 7}) EXPECT_EQ(world_->GetCenter(side), nullptr) << side;
}

TEST_F(MissionReset, ClearEmptiesTheListsScriptsAndMissionVariables) {
  Ref<world_test::TestEntity> e = Make(5);
  world_->AddVehicle(e.GetRef());
  world_->GetMissionNamespace()->VarSet("x", GameValue(1.0f), false);
  world_->SwitchLandscape("Sara");
  ASSERT_FALSE(world_->GetAirports().empty());
  world_->GetMissionNamespace()->VarSet("x", GameValue(1.0f), false);
  world_->AddVehicle(e.GetRef());
  // The mission's tables of objects and triggers by template id and of synchronisations.
  AIModuleTables& tables = GAIModuleTables();
  tables.vehiclesMap.Add(SoftLink<Object>(e.GetRef()));
  tables.sensorsMap.Add(SoftLink<Object>(e.GetRef()));
  SynchronizedItem sync;
  SynchronizedSensor sensor;
  sensor.sensor = SoftLink<Object>(e.GetRef());
  sync.sensors.Add(sensor);
  tables.synchronized.Add(sync);
  tables.markers.Add(ArcadeMarkerInfo());

  world_->Clear();
  EXPECT_EQ(tables.markers.Size(), 0);
  EXPECT_EQ(tables.vehiclesMap.Size(), 0);
  EXPECT_EQ(tables.sensorsMap.Size(), 0);
  EXPECT_EQ(tables.synchronized.Size(), 0);
  EXPECT_EQ(world_->GetVehicles().Size(), 0);
  EXPECT_TRUE(world_->GetAirports().empty());
  GameValue value;
  EXPECT_FALSE(world_->GetMissionNamespace()->VarGet("x", value));
  EXPECT_EQ(world_->GetNextFSMId(), 1);
  EXPECT_EQ(world_->ScriptCount(), 0);
  EXPECT_NE(world_->GetSensorList(), nullptr);
}

// The island switch of a running script empties the script lists under the script step's
// walk; the step finishes its walk over the emptied slots and the machines go afterwards.
TEST_F(MissionReset, ClearingFromInsideTheScriptStepLeavesTheStepsWalkValid) {
  int steps = 0;
  world_->AddFSM(ActingFSM([this] { world_->SwitchLandscape("Sara"); }, &steps));
  world_->AddFSM(ActingFSM(nullptr, &steps));
  FSM* third = ActingFSM([this, &third] { world_->RemoveMissionFsm(third); }, &steps);
  world_->SimulateScripts(0.1f, 1000.0f);
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(landscape_->WorldLoads(), 1);
  world_->SimulateScripts(0.1f, 1000.0f);
  EXPECT_EQ(world_->FSMCount(), 0);

  // A machine that removes itself while it runs.
  world_->AddFSM(third);
  world_->AddFSM(ActingFSM(nullptr, &steps));
  world_->SimulateScripts(0.1f, 1000.0f);
  EXPECT_EQ(steps, 3);
  world_->SimulateScripts(0.1f, 1000.0f);
  EXPECT_EQ(world_->FSMCount(), 1);
  EXPECT_EQ(steps, 4);
}

// A mission script that ends the mission releases the player from inside the script step: the
// lists are emptied under the step's walk, the running machine lives until the step ends and
// the one after it no longer runs.
TEST_F(MissionReset, ReleasingThePlayerFromInsideTheScriptStepLeavesTheStepsWalkValid) {
  int steps = 0;
  world_->AddFSM(ActingFSM([this] { world_->ReleasePlayer(); }, &steps));
  world_->AddFSM(ActingFSM(nullptr, &steps));
  world_->SimulateScripts(0.1f, 1000.0f);
  EXPECT_EQ(steps, 1);
  world_->SimulateScripts(0.1f, 1000.0f);
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(world_->FSMCount(), 0);
  EXPECT_EQ(world_->ScriptCount(), 0);
  EXPECT_EQ(world_->GetNextFSMId(), 1);

  // Outside the step the lists are emptied at once.
  world_->AddFSM(ActingFSM(nullptr, &steps));
  world_->ReleasePlayer();
  EXPECT_EQ(world_->FSMCount(), 0);
}

TEST_F(MissionReset, InitMissionRunsTheInitScriptsOnlyInSingleMissionsAndMakesCentresOfItsKind) {
  struct Case {
    int mode;
    int centerKind;
    bool initScripts;
  } const cases[] = {{World::kModeMultiplayer, 3, false}, {World::kModeSingle, 1, true}, {World::kModeIntro, 2, false}};
  for (const Case& c : cases) {
    flow_.calls.clear();
    ArcadeTemplate mission;
    mission.intel.viewDistance = 2500.0f;
    world_->SetEndMission(4);
    EXPECT_TRUE(world_->InitMission(c.mode, mission));
    // The intel's view distance is the least the mission allows.
    float viewDistance = 0.0f, grid = 0.0f;
    world_->GetViewSettings(viewDistance, grid, c.mode);
    EXPECT_FLOAT_EQ(viewDistance, 2500.0f) << c.mode;
    EXPECT_EQ(world_->GetMode(), c.mode);
    EXPECT_EQ(world_->GetEndMission(), 0);
    EXPECT_EQ(world_->GetCenterCursor(), -1);
    // The template has no groups: only a multiplayer mission has centres for every side.
    for (const int side : {0, 1, 2, 3, 7}) {
      if (c.mode != World::kModeMultiplayer) {
        EXPECT_EQ(world_->GetCenter(side), nullptr) << c.mode;
        continue;
      }
      ASSERT_NE(world_->GetCenter(side), nullptr);
      EXPECT_EQ(world_->GetCenter(side)->GetKind(), c.centerKind);
      EXPECT_EQ(world_->GetCenter(side)->IsMultiplayer(), c.mode == World::kModeMultiplayer);
    }
    EXPECT_EQ(flow_.calls.size(), c.initScripts ? 1u : 0u) << c.mode;
  }
}

// The warning severity counts from the last reset: a new mission after a reset starts clean.
TEST_F(MissionReset, InitMissionFailsAfterASeverityThreeWarningSinceTheLastReset) {
  ArcadeTemplate mission;
  TakeWarningSeverity(3);
  EXPECT_FALSE(world_->InitMission(World::kModeSingle, mission));
  world_->ResetState();
  EXPECT_TRUE(world_->InitMission(World::kModeSingle, mission));
  TakeWarningSeverity(2);
  EXPECT_TRUE(world_->InitMission(World::kModeSingle, mission));
}

// The island's ambient life comes with the mission's intel; emptying the world drops it with
// the camera and title effects, and every mission starts with the environment on and no
// environment-sound override.
TEST_F(MissionReset, ClearDropsEffectsAndAmbientLifeAndAMissionStartsWithTheEnvironmentOn) {
  GStartupOptions.WorldName = "Sara";
  world_->ApplyIntel(MissionIntel());
  ASSERT_NE(world_->FindAmbientArea("BIRDS"), nullptr);
  world_->SetCameraEffect(new world_test::RunningCameraEffect());
  const Ref<TitleEffect> title = CreateTitleEffect(static_cast<int>(TitleEffectType::BlackIn), RStringCT(), 1.0f);
  world_->SetTitleEffect(title.GetRef());
  world_->SetTitleLayer(2, title.GetRef());

  world_->ClearAndReset();
  EXPECT_EQ(world_->FindAmbientArea("Birds"), nullptr);
  EXPECT_EQ(world_->GetCameraEffect(), nullptr);
  EXPECT_EQ(world_->GetTitleEffect(), nullptr);
  EXPECT_EQ(world_->TitleLayerCount(), 0);

  for (const bool network : {false, true}) {
    SetEnvironmentEnabled(false);
    SoundPars sound;
    sound.name = "override";
    world_->SetEnvSoundOverride(sound);
    if (network) {
      world_->PrepareNetworkGame();
    } else {
      EXPECT_TRUE(world_->InitMission(World::kModeSingle, ArcadeTemplate()));
    }
    EXPECT_TRUE(EnvironmentEnabled()) << network;
    EXPECT_TRUE(world_->GetEnvSoundOverride().name.IsEmpty()) << network;
    EXPECT_FLOAT_EQ(world_->GetEnvSoundOverride().vol, 1.0f) << network;
  }
}

// The world's frame state is emptied with it: the landscape preload starts again with its
// budgets and nothing done, the optics post effects go, and so do the switchable units; the
// camera starts from its farthest distance without effect.
TEST_F(MissionReset, ClearStartsThePreloadAndTheCameraStateAfreshAndDropsTheSwitchableUnits) {
  WorldFrameState& frame = world_->Frame();
  frame.landscapePreload = PreloadRegion(7, 3);
  PostEffectRequest request;
  request.name = "ColorCorrections";
  frame.postEffects.Apply(engine_, &request, 1, 0);
  ASSERT_EQ(frame.postEffects.Size(), 1);
  Ref<world_test::TestEntity> unit = Make(3);
  world_->AddSwitchableUnit(unit.GetRef());
  world_->SetCameraEffect(new world_test::RunningCameraEffect());
  frame.externalCameraDistance = 4.0f;

  world_->ClearAndReset();
  EXPECT_EQ(frame.landscapePreload.CellBudget(), 100);
  EXPECT_EQ(frame.landscapePreload.LoadBudget(), 5);
  EXPECT_TRUE(frame.landscapePreload.Target().IsEmpty());
  EXPECT_TRUE(frame.landscapePreload.Done().IsEmpty());
  EXPECT_EQ(frame.postEffects.Size(), 0);
  EXPECT_TRUE(world_->GetSwitchableUnits().empty());
  EXPECT_EQ(world_->GetCameraEffect(), nullptr);
  EXPECT_FLOAT_EQ(frame.externalCameraDistance, 1e10f);
}

TEST_F(MissionReset, PrepareNetworkGameSwitchesToMultiplayerAndDropsTheCentres) {
  world_->ClearAndReset();
  world_->SetEndMission(3);
  EXPECT_TRUE(world_->PrepareNetworkGame());
  EXPECT_EQ(world_->GetMode(), World::kModeMultiplayer);
  EXPECT_EQ(world_->GetEndMission(), 0);
  EXPECT_EQ(world_->GetCenter(0), nullptr);
  EXPECT_EQ(landscape_->ObjectStateRefreshes(), 1);
  TheScene->SetLandscape(nullptr);
  EXPECT_FALSE(world_->PrepareNetworkGame());
}

// Every start of a mission, a network game or a loaded game starts the in-game interface afresh.
TEST_F(MissionReset, EveryMissionStartResetsTheInGameInterface) {
  int resets = 0;
  world_->SetInGameUI(new CountingUI(&resets));
  world_->PrepareMissionStart(false);
  EXPECT_EQ(resets, 1);
  world_->PrepareNetworkGame();
  EXPECT_EQ(resets, 2);
  EXPECT_TRUE(world_->InitMission(World::kModeSingle, ArcadeTemplate()));
  EXPECT_EQ(resets, 3);
  world_->SetInGameUI(nullptr);
}

// A new mission keeps nothing of the last one's switchable units and optics post effects.
TEST_F(MissionReset, InitMissionDropsTheSwitchableUnitsAndTheOpticsPostEffects) {
  PostEffectRequest request;
  request.name = "ColorCorrections";
  world_->Frame().postEffects.Apply(engine_, &request, 1, 0);
  ASSERT_EQ(world_->Frame().postEffects.Size(), 1);
  Ref<world_test::TestEntity> unit = Make(3);
  world_->AddSwitchableUnit(unit.GetRef());

  EXPECT_TRUE(world_->InitMission(World::kModeSingle, ArcadeTemplate()));
  EXPECT_EQ(world_->Frame().postEffects.Size(), 0);
  EXPECT_TRUE(world_->GetSwitchableUnits().empty());
}

// The type tables take the base types first: a kind names an AI type of the bank or stays null
// (reported when its class is a type but no AI type, here an ammunition-like plain type); the
// three internal types come from the bank; the preload list keeps the classes that name AI
// types with their load style, and a positive style keeps the type's model loaded, once, for
// as long as the world keeps the list.
TEST_F(MissionReset, TheTypeTablesLoadTheBaseTypesAndThePreloadList) {
  Ref<EntityAIType> tank(new EntityAIType("Tank"));
  Ref<EntityAIType> man(new EntityAIType("Man"));
  Ref<EntityType> helipad(new EntityType("HeliH"));
  helipad->SetAIType(true);  // the flag alone does not make an AI type
  for (EntityType* type : {static_cast<EntityType*>(tank.GetRef()), static_cast<EntityType*>(man.GetRef()),
                           helipad.GetRef()}) {
    VehicleTypes().Add(type);
  }
  world_->LoadTypeTables(true);

  EXPECT_EQ(world_->GetVehicleKindType(World::VehicleKind::Tank), tank.GetRef());
  EXPECT_EQ(world_->GetVehicleKindType(World::VehicleKind::Man), man.GetRef());
  EXPECT_EQ(world_->GetVehicleKindType(World::VehicleKind::HeliH), nullptr);
  EXPECT_EQ(world_->GetVehicleKindType(World::VehicleKind::Car), nullptr);
  EXPECT_EQ(world_->GetVehicleKindType(World::VehicleKind::Count), nullptr);
  const std::vector<std::string> reports = log_.Reports();
  EXPECT_EQ(std::count(reports.begin(), reports.end(), "Type HeliH is not EntityAIType"), 2);
  ASSERT_NE(world_->GetMarkType(), nullptr);
  EXPECT_EQ(world_->GetMarkType()->GetName(), RStringCT("#mark"));
  ASSERT_NE(world_->GetSmokeType(), nullptr);
  EXPECT_EQ(world_->GetSmokeType()->GetName(), RStringCT("#smoke"));
  ASSERT_NE(world_->GetAnimatorType(), nullptr);
  EXPECT_EQ(world_->GetAnimatorType()->GetName(), RStringCT("#animator"));

  const auto& preload = world_->GetPreloadVehicles();
  ASSERT_EQ(preload.size(), 2u);
  EXPECT_EQ(preload[0].type.GetRef(), tank.GetRef());
  EXPECT_EQ(preload[0].loadStyle, 1);
  EXPECT_EQ(preload[1].type.GetRef(), man.GetRef());
  EXPECT_EQ(preload[1].loadStyle, 0);
  EXPECT_EQ(tank->GetShapeRefCount(), 1);
  EXPECT_EQ(man->GetShapeRefCount(), 0);
  // The marked targets follow the kinds.
  EXPECT_EQ(world_->GetMarkedTargets().size(), 3u);
  // Read again, the list gives its models back first; the world gives them back when it goes.
  world_->InitBaseTypes(false);
  EXPECT_EQ(tank->GetShapeRefCount(), 1);
  VehicleTypes().Clear();
  world_.reset();
  EXPECT_EQ(tank->GetShapeRefCount(), 0);
}

TEST_F(MissionReset, MarkedTargetsAreSortedByImportance) {
  Ref<EntityType> tank(new EntityType("Tank"));
  VehicleTypes().Add(tank.GetRef());
  world_->LoadMarkedTargets();
  VehicleTypes().Clear();
  const auto& targets = world_->GetMarkedTargets();
  ASSERT_EQ(targets.size(), 3u);
  EXPECT_STREQ(targets[0].className.CStr(), "Small");
  EXPECT_STREQ(targets[1].className.CStr(), "Middle");
  EXPECT_STREQ(targets[2].className.CStr(), "Big");
  EXPECT_STREQ(targets[2].typeName.CStr(), "Tank");
  EXPECT_EQ(targets[2].type.GetRef(), tank.GetRef());
  EXPECT_EQ(targets[0].type.GetRef(), nullptr);
  EXPECT_FLOAT_EQ(targets[2].battleRadius, 400.0f);
  EXPECT_FLOAT_EQ(targets[2].farRadius, 900.0f);
  EXPECT_TRUE(targets[2].transportSoldiers);
  EXPECT_FALSE(targets[1].transportSoldiers);
  EXPECT_FLOAT_EQ(targets[1].battleRadius, 100.0f);
}

}  // namespace
}  // namespace world_init_test
