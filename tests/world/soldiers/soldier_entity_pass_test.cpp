// Soldiers in the world's entity pass: a unit's initialisation statement asks for a walk with
// the move script command, and the world's steps play it, carrying the soldier up the sloped
// grid on the terrain and raising the move events, while a soldier without a request stands
// where he was put.

#include <cmath>

#include <gtest/gtest.h>

#include "app/input/difficulty_settings.hpp"
#include "app/input/input.hpp"
#include "script/evaluator/game_state.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "tests/sim/soldier/soldier_fixture.hpp"
#include "tests/world/world_fixture.hpp"
#include "world/camera/camera_shake.hpp"

namespace world_test {
namespace {

class SoldierEntityPass : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    // The ground rises 10 % towards +z (cells of 50 m: 5 m a cell).
    for (int z = 0; z <= 32; z++)
      for (int x = 0; x <= 32; x++) landscape_->SetHeight(x, z, 5.0f * z);
    soldier_test::WriteStepAnimation(dir_.Str() + "/walk.rtm", 0.0f, -2.0f);
    std::string text = std::string(soldier_test::MoveBaseClass()) + soldier_test::SoldierGraphs();
    for (size_t at = text.find("DIR"); at != std::string::npos; at = text.find("DIR", at)) text.replace(at, 3, dir_.Str());
    // Lying, the body lies along the ground.
    const std::string lie = "class Lie : MoveBase { ";
    const size_t lieAt = text.find(lie);
    ASSERT_NE(lieAt, std::string::npos);
    text.insert(lieAt + lie.size(), "onLandBeg = 1; onLandEnd = 1; ");
    ASSERT_TRUE(soldier_test::ParseConfig(MainConfig(), text));
    type_ = new ManType("StepMan");
    type_->Load(MainConfig() >> "CfgVehicles" >> "StepMan");
  }
  void TearDown() override {
    for (Ref<Soldier>& s : soldiers_) {
      if (!s) continue;
      s->SetBrain(nullptr);
      s.Free();
    }
    WorldTest::TearDown();
    type_.Free();
    Man::ClearSharedCaches();
    AnimationRTBank::Clear();
    MainConfig().Clear();
  }
  Soldier* Place(float x, float z) {
    Ref<Soldier> s(new Soldier(type_.GetRef(), 0));
    s->SetBrain(new AIBrain(s.GetRef()));
    s->SetTransform(Matrix4P(M3Identity, Vector3(x, landscape_->SurfaceY(x, z, nullptr, nullptr), z)));
    world_->AddVehicle(s.GetRef());
    soldiers_[count_] = s;
    return soldiers_[count_++].GetRef();
  }

  test_support::TempDir dir_;
  Ref<ManType> type_;
  Ref<Soldier> soldiers_[2];
  int count_ = 0;
};

TEST_F(SoldierEntityPass, AWalkRequestedInAUnitsInitIsPlayedByTheWorldsSteps) {
  Soldier* first = Place(500.0f, 500.0f);
  Soldier* second = Place(520.0f, 500.0f);
  const Vector3 firstStart = first->Position(), secondStart = second->Position();
  second->AddEventHandler(EEAnimChanged, RStringCT("animChangedTo = _this select 1"));
  second->AddEventHandler(EEAnimDone, RStringCT("animDone = _this select 1"));
  second->AddEventHandler(EEAnimStateChanged, RStringCT("animStateNow = _this select 1"));
  world_->AddObjectInitStatement(second, RStringCT("this playMove \"Walk\""));
  world_->RunObjectInitStatements();
  ASSERT_EQ(second->QueuedMoves().Size(), 1);

  for (int frame = 0; frame < 100; frame++) world_->SimulateEntities(0.1f);

  // Ten seconds: the standing cycle, then the walk at its slowest speed (0.4 m/s here,
  // nobody wanting a speed of him).
  EXPECT_STREQ(type_->GetMovesType()->GetMoveName(second->GetCurrentMove()), "Walk");
  const Vector3 p = second->Position();
  EXPECT_GT(p.z - secondStart.z, 3.0f);
  EXPECT_NEAR(p.x, secondStart.x, 1e-3f);
  EXPECT_NEAR(p.y, landscape_->SurfaceY(p.x, p.z, nullptr, nullptr), 1e-3f);
  EXPECT_GT(p.y, secondStart.y + 0.3f);
  // The script events of the move changes: heading for the walk, and the walk's cycles done.
  GameDataNamespace* ns = world_->GetMissionNamespace();
  EXPECT_STREQ(GGameState().VarGet("animChangedTo", ns, false).GetString().CStr(), "Walk");
  EXPECT_STREQ(GGameState().VarGet("animDone", ns, false).GetString().CStr(), "Walk");
  EXPECT_STREQ(GGameState().VarGet("animStateNow", ns, false).GetString().CStr(), "Walk");
  // The other soldier stands.
  EXPECT_STREQ(type_->GetMovesType()->GetMoveName(first->GetCurrentMove()), "Stand");
  EXPECT_NEAR((first->Position() - firstStart).Size(), 0.0f, 1e-3f);
}

// On the grid's 10 % slope the world's steps bend a standing soldier's legs to it (the feet
// sheared by 0.1 along his heading up the slope, across it by 0.1 to his side) and tilt a
// lying soldier's whole body onto it.
TEST_F(SoldierEntityPass, TheGroundsSlopeShearsTheLegsOfAStandingSoldierAndTiltsALyingOne) {
  const float n = 1.0f / std::sqrt(1.01f);
  struct Case {
    const char* move;
    float heading;  // from +z (up the slope) towards +x
    Vector3 direction, aside, up;  // of his legs' transform, in his model axes
  };
  const Case cases[] = {
      {"Stand", 0.0f, Vector3(0, 0.1f, 1), Vector3(1, 0, 0), Vector3(0, 1, 0)},
      {"Stand", 1.5707964f, Vector3(0, 0, 1), Vector3(1, -0.1f, 0), Vector3(0, 1, 0)},
      {"Lie", 0.0f, Vector3(0, 0.1f * n, n), Vector3(1, 0, 0), Vector3(0, n, -0.1f * n)},
  };
  float x = 300.0f;
  for (const Case& c : cases) {
    Soldier* s = Place(x, 500.0f);
    x += 20.0f;
    Matrix3 facing;
    facing.SetDirectionAndUp(Vector3(std::sin(c.heading), 0.0f, std::cos(c.heading)), Vector3(0, 1, 0));
    s->SetTransform(Matrix4P(facing, s->Position()));
    s->SwitchMove(RStringCT(c.move));
    for (int frame = 0; frame < 10; frame++) world_->SimulateEntities(0.1f);
    ASSERT_STREQ(type_->GetMovesType()->GetMoveName(s->GetCurrentMove()), c.move);
    const Matrix3& legs = s->legsTransform;
    for (int i = 0; i < 3; i++) {
      EXPECT_NEAR(legs.Direction()[i], c.direction[i], 1e-3f) << c.move << " " << c.heading << " direction " << i;
      EXPECT_NEAR(legs.Aside()[i], c.aside[i], 1e-3f) << c.move << " " << c.heading << " aside " << i;
      EXPECT_NEAR(legs.Up()[i], c.up[i], 1e-3f) << c.move << " " << c.heading << " up " << i;
    }
    s->SetBrain(nullptr);
    world_->RemoveVehicle(s);
    soldiers_[--count_].Free();
  }
}

// The other move script commands, each on a soldier who has a walk queued: "Now" makes the
// move the next one and drops the queue, "switch" jumps into it, the action commands take the
// move of the soldier's action, a gesture plays at once; switching to a gesture is not done.
TEST_F(SoldierEntityPass, TheMoveScriptCommandsRequestTheirMovesOfTheSoldier) {
  struct Case {
    const char* statement;
    const char* current;  // the main move after the statement
    const char* next;     // the external move he is to take next
    int queued;           // main move requests waiting behind it
    const char* gesture;  // the gesture playing (none unless one was asked for)
  };
  const Case cases[] = {
      {"this playMoveNow \"Lie\"", "Stand", "Lie", 0, ""},
      {"this switchMove \"Lie\"", "Lie", "", 1, ""},
      {"this playAction \"WalkF\"", "Stand", "", 2, ""},
      {"this playActionNow \"WalkF\"", "Stand", "Walk", 0, ""},
      {"this switchAction \"WalkF\"", "Walk", "", 1, ""},
      {"this playGesture \"GWave\"", "Stand", "", 1, "GWave"},
      {"this switchGesture \"GWave\"", "Stand", "", 1, ""},
  };
  const MovesTypeMan& graph = *type_->GetMovesType();
  const auto name = [&](int move) { return move >= 0 ? graph.GetMoveName(move) : ""; };
  const auto gestureName = [&](int move) {
    return move >= 0 && type_->GetGesturesType() ? type_->GetGesturesType()->GetMoveName(move) : "";
  };
  float x = 400.0f;
  for (const Case& c : cases) {
    Soldier* s = Place(x, 500.0f);
    x += 10.0f;
    ASSERT_TRUE(s->PlayMove(RStringCT("Walk")));
    world_->AddObjectInitStatement(s, RStringCT(c.statement));
    world_->RunObjectInitStatements();
    EXPECT_STREQ(name(s->GetCurrentMove()), c.current) << c.statement;
    EXPECT_STREQ(name(s->Moves().GetExternalMove().id), c.next) << c.statement;
    EXPECT_EQ(s->QueuedMoves().Size(), c.queued) << c.statement;
    EXPECT_STREQ(gestureName(s->GesturesBlend().primary.move.id), c.gesture) << c.statement;
    s->SetBrain(nullptr);
    world_->RemoveVehicle(s);
    soldiers_[--count_].Free();
  }
}

}  // namespace
}  // namespace world_test

namespace world_test {
namespace {

class CameraShakeOn : public DifficultyFunctions {
public:
  CameraShakeOn() { flags[DTCameraShake] = true; }
  const bool* SessionMissionFlags() const override { return flags; }
  bool flags[kDifficultyFlagCount] = {};
};

// The soldier's aiming step asks the world whether its camera is on him and hands it the
// recoil's shake; the world makes a source of the player's fire of it for the step.
TEST_F(SoldierEntityPass, TheWorldTakesTheRecoilShakeOfTheSoldierItsCameraIsOn) {
  CameraShakeOn difficulty;
  DifficultyFunctions* savedDifficulty = GDifficultyFunctions;
  GDifficultyFunctions = &difficulty;
  const bool savedSwitch = GCameraShakeSwitch;
  GCameraShakeSwitch = true;
  Soldier* watched = Place(500.0f, 500.0f);
  Soldier* other = Place(520.0f, 500.0f);
  world_->SetCameraObject(watched);
  PlayerControlInput& input = GPlayerControlInput();
  EXPECT_TRUE(input.IsCameraOn(*watched));
  EXPECT_FALSE(input.IsCameraOn(*other));
  input.ShakeCamera(0.0f, 0.0f, 0.1f);
  EXPECT_TRUE(world_->GetCameraShake().Sources().empty()) << "no recoil, no shake";
  input.ShakeCamera(0.5f, 0.5f, 0.1f);
  ASSERT_EQ(world_->GetCameraShake().Sources().size(), 1u);
  const CameraShakeSource& source = world_->GetCameraShake().Sources()[0];
  EXPECT_EQ(source.kind, kShakePlayerFire);
  EXPECT_EQ(source.power, 0.5f);
  EXPECT_GT(source.duration, 0.1f) << "it outlives the world's camera step after the soldiers' step";
  world_->SimulateCamera(0.1f);
  EXPECT_GE(world_->GetCameraShake().Strongest(), 0);
  world_->SimulateCamera(0.2f);
  EXPECT_TRUE(world_->GetCameraShake().Sources().empty());
  world_->GetCameraShake().Reset();
  world_->SetCameraObject(nullptr);
  GCameraShakeSwitch = savedSwitch;
  GDifficultyFunctions = savedDifficulty;
}

// The world's player input hands the soldier the user's head-bob option and the applying
// difficulty level's aim dead zones.
TEST_F(SoldierEntityPass, ThePlayersInputAnswersTheHeadBobOptionAndTheAimDeadZones) {
  DifficultySettings saved = GDifficultySettings;
  PlayerControlInput& input = GPlayerControlInput();
  GDifficultySettings.levels.clear();
  GDifficultySettings.headBob = 1.0f;
  float x = -1.0f, y = -1.0f;
  input.AimDeadZone(x, y);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
  EXPECT_EQ(input.HeadBobOption(), 1.0f);
  DifficultyLevel level;
  level.aimDeadZone[0] = 0.1f, level.aimDeadZone[1] = 0.05f;
  GDifficultySettings.levels = {level};
  GDifficultySettings.currentLevel = 0;
  GDifficultySettings.headBob = 0.3f;
  input.AimDeadZone(x, y);
  EXPECT_EQ(x, 0.1f);
  EXPECT_EQ(y, 0.05f);
  EXPECT_EQ(input.HeadBobOption(), 0.3f);
  GDifficultySettings = saved;
}

// The world's player input gives the aim axis through the input layer and leaves its codes to
// the frame's later readers.
TEST_F(SoldierEntityPass, ThePlayersAimAxisComesFromTheInputAndLeavesItsCodesUnused) {
  Input& in = GInput();
  const UserAction right = FindUserAction("AimRight"), left = FindUserAction("AimLeft");
  const ActionBinding savedRight = in.UserBinding(right), savedLeft = in.UserBinding(left);
  const float savedAxis = in.state.mouseAxes[1];
  in.UserBinding(right).keys.assign({MakeInputCode(0, kDeviceMouseAxis, 1)});
  in.UserBinding(left).keys.clear();
  in.state.mouseAxes[1] = 0.5f;
  PlayerControlInput& input = GPlayerControlInput();
  const float axis = input.Axis(PCAAimRight, PCAAimLeft, 1.0f);
  EXPECT_GT(axis, 0.0f);
  EXPECT_FLOAT_EQ(input.Axis(PCAAimRight, PCAAimLeft, 1.0f), axis) << "read again, not used up";
  EXPECT_FLOAT_EQ(in.GetActionValue(right), axis);
  in.state.mouseAxes[1] = savedAxis;
  in.UserBinding(right) = savedRight;
  in.UserBinding(left) = savedLeft;
}

// The player's own fire shakes the camera by his move's "camShakeFire"; without a player
// soldier the factor is 1.
TEST_F(SoldierEntityPass, ThePlayersFireShakeFollowsHisMove) {
  Soldier* player = Place(500.0f, 500.0f);
  EXPECT_EQ(GCameraShakeFunctions->PlayerFireFactor(), 1.0f);
  const MovesTypeMan& graph = *type_->GetMovesType();
  MoveBlend& blend = player->MovesBlend();
  if (blend.primary.move.id < 0) blend.primary.move.id = 0;
  blend.factor = 1.0f;
  auto& info = static_cast<MoveInfoMan&>(*graph.GetMoveInfo(blend.primary.move.id));
  const float saved = info.camShakeFire;
  info.camShakeFire = 0.25f;
  world_->SetPlayerPerson(player);
  EXPECT_FLOAT_EQ(GCameraShakeFunctions->PlayerFireFactor(), 0.25f);
  world_->SetPlayerPerson(nullptr);
  EXPECT_EQ(GCameraShakeFunctions->PlayerFireFactor(), 1.0f);
  info.camShakeFire = saved;
}

}  // namespace
}  // namespace world_test
