// The player's control of his soldier, with the user's actions injected through the player
// input: the movement families and speed caps, the slow walk of analog input, the walk toggle,
// posture keys on slopes, a pending external move, and the once-per-poll run of the control.

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "d3d9/engine_recording.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/entity_activity.hpp"
#include "entity/entity_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/weapons/aim_input.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "tests/sim/soldier/soldier_fixture.hpp"

namespace soldier_test {
namespace {

const char* PlayerGraph() {
  return R"(
class CfgPlayerMoves {
  class ManActions { Default = ""; Stop = ""; Die = ""; WalkF = ""; SlowF = ""; FastF = ""; PlayerProne = "";
    PlayerStand = ""; CanNotMove = ""; Civil = ""; CivilLying = ""; Combat = ""; Crouch = ""; Lying = "";
    HandGunOn = ""; BinocOn = ""; BinocOff = ""; WeaponOn = ""; WeaponOff = ""; Up = ""; };
  class Actions {
    class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0;
      Default = ""; Stop = ""; Die = ""; WalkF = ""; SlowF = ""; FastF = ""; PlayerProne = ""; PlayerStand = "";
      CanNotMove = ""; Civil = ""; CivilLying = ""; Combat = ""; Crouch = ""; Lying = ""; HandGunOn = ""; BinocOn = "";
      BinocOff = ""; WeaponOn = ""; WeaponOff = ""; Up = ""; };
    class StandActions : NoActions { upDegree = 10; turnSpeed = 1; limitFast = 4; Default = "Stand"; Stop = "Stand";
      Die = "Stand"; WalkF = "Walk"; SlowF = "Slow"; FastF = "Fast"; PlayerProne = "Lie"; PlayerStand = "Stand";
      BinocOn = "Binoc"; WeaponOn = "Tube"; };
    class LyingActions : NoActions { upDegree = 4; limitFast = 1; Default = "Lie"; Stop = "Lie"; PlayerStand = "Stand";
      CanNotMove = "Lie"; CivilLying = "LieCivil"; };
    class LyingNoWeaponActions : LyingActions { upDegree = 3; Default = "LieCivil"; Stop = "LieCivil"; Lying = "Lie"; };
    class CivilActions : StandActions { upDegree = 12; Default = "Civil"; Stop = "Civil"; Combat = "Stand";
      HandGunOn = "Pistol"; };
    class PistolActions : StandActions { upDegree = 9; Default = "Pistol"; Stop = "Pistol"; Combat = "Stand";
      Civil = "Civil"; Up = "Kneel"; };
    class KneelActions : NoActions { upDegree = 6; Default = "Kneel"; Stop = "Kneel"; HandGunOn = "PistolKneel";
      Up = "Stand"; };
    class PistolKneelActions : NoActions { upDegree = 7; Default = "PistolKneel"; Stop = "PistolKneel";
      Crouch = "Kneel"; Civil = "Civil"; };
    class BinocActions : StandActions { upDegree = 14; Default = "Binoc"; Stop = "Binoc"; BinocOff = "Stand"; };
    class TubeActions : StandActions { upDegree = 1; Default = "Tube"; Stop = "Tube"; WeaponOff = "Stand";
      HandGunOn = "Pistol"; };
  };
  class BlendAnims { empty[] = {}; };
  class States {
    class Stand : MoveBase { connectTo[] = {"Walk", 1, "Slow", 1, "Fast", 1, "Lie", 1, "A", 1, "Civil", 1, "Pistol", 1,
      "Binoc", 1, "Tube", 1, "Kneel", 1}; };
    class Walk : MoveBase { connectTo[] = {"Stand", 1}; };
    class Slow : MoveBase { connectTo[] = {"Stand", 1}; };
    class Fast : MoveBase { connectTo[] = {"Stand", 1}; };
    class Lie : MoveBase { actions = "LyingActions"; connectTo[] = {"Stand", 1, "LieCivil", 1}; };
    class A : MoveBase { speed = -0.5; looped = 0; connectTo[] = {"Stand", 1}; };
    class LieCivil : MoveBase { actions = "LyingNoWeaponActions"; connectTo[] = {"Lie", 1}; };
    class Civil : MoveBase { actions = "CivilActions"; connectTo[] = {"Stand", 1, "Pistol", 1}; };
    class Pistol : MoveBase { actions = "PistolActions"; connectTo[] = {"Stand", 1, "Civil", 1, "Kneel", 1}; };
    class Kneel : MoveBase { actions = "KneelActions"; connectTo[] = {"Stand", 1, "PistolKneel", 1}; };
    class PistolKneel : MoveBase { actions = "PistolKneelActions"; connectTo[] = {"Kneel", 1, "Civil", 1}; };
    class Binoc : MoveBase { actions = "BinocActions"; connectTo[] = {"Stand", 1}; };
    class Tube : MoveBase { actions = "TubeActions"; connectTo[] = {"Stand", 1, "Pistol", 1}; };
    class Aimed : MoveBase { showWeaponAim = 1; enableOptics = 1; limitGunMovement = 1; connectTo[] = {"Stand", 1}; };
    class Forced : MoveBase { forceAim = 1; enableOptics = 1; limitGunMovement = 0.5; connectTo[] = {"Stand", 1}; };
    class Busy : MoveBase { disableWeapons = 1; connectTo[] = {"Stand", 1}; };
  };
};
class CfgPlayerTest {
  class PlayerMan { scope = 2; model = ""; simulation = "soldier"; moves = "CfgPlayerMoves"; maxSpeed = 18; };
};
)";
}

// Action values held and triggers waiting to be read; the poll advances when the test says.
class FakeInput : public PlayerControlInput {
public:
  unsigned PollNumber() const override { return poll; }
  bool ControlsSoldier(const Man& man) const override { return &man == player; }
  float Value(PlayerControlAction action) override { return held.count(action) ? held[action] : 0.0f; }
  bool Triggered(PlayerControlAction action) override { return triggers.erase(action) > 0; }
  // A cubic response curve when asked for; the zoom each axis was read at is kept.
  float Axis(PlayerControlAction positive, PlayerControlAction negative, float zoom) override {
    const float plain = PlayerControlInput::Axis(positive, negative, zoom);
    if (!cubic) return plain;
    axisZooms.push_back(zoom);
    return plain * plain * plain;
  }
  bool cubic = false;
  std::vector<float> axisZooms;
  bool InputSuspended() const override { return suspended; }
  int CameraType() const override { return camera; }
  void AimDeadZone(float& horizontal, float& vertical) const override { horizontal = zoneX, vertical = zoneY; }
  bool FreeLook() const override { return freeLook; }
  bool LookAroundToggle() const override { return lookToggle; }
  bool CommandsGroup(const Man& man) const override { return commands; }
  bool SceneControlled() const override { return scene; }
  bool IsCameraOnPerson(const Man& man) const override { return cameraOn && &man == player; }

  int camera = PlayerCamInternal;
  bool cameraOn = true;
  float zoneX = 0.0f, zoneY = 0.0f;
  unsigned poll = 0;
  bool suspended = false, freeLook = false, scene = false, lookToggle = false, commands = false;
  const Man* player = nullptr;
  std::map<PlayerControlAction, float> held;
  std::set<PlayerControlAction> triggers;
};

class PlayerControlTest : public ::testing::Test {
protected:
  void SetUp() override {
    savedNow_ = now;
    now = Time(100000);
    ASSERT_TRUE(ParseConfig(MainConfig(), std::string(MoveBaseClass()) + PlayerGraph()));
    type_ = new ManType("PlayerMan");
    type_->Load(MainConfig() >> "CfgPlayerTest" >> "PlayerMan");
    ASSERT_NE(type_->GetMovesType(), nullptr);
    man_ = new Soldier(type_.GetRef(), 0);
    man_->SetBrain(new AIBrain(man_.GetRef()));
    input_.player = man_.GetRef();
    previous_ = SetPlayerControlInput(&input_);
  }
  void TearDown() override {
    SetPlayerControlInput(previous_);
    if (man_) man_->SetBrain(nullptr);
    man_.Free();
    type_.Free();
    Man::ClearSharedCaches();
    MainConfig().Clear();
    now = savedNow_;
  }
  // One run of the control step in a new input poll.
  void Control(float dt = 0.05f) {
    input_.poll++;
    man_->SimulateAI(dt, 0);
    now += dt;
  }
  const char* Target() {
    const MovesTypeMan* graph = type_->GetMovesType();
    return graph->GetMoveName(man_->Moves().GetTargetMove(man_->GetCurrentMove()));
  }

  test_support::RecordingFrameFunctions rec_;
  Time savedNow_;
  Ref<ManType> type_;
  Ref<Soldier> man_;
  FakeInput input_;
  PlayerControlInput* previous_ = nullptr;
};

TEST_F(PlayerControlTest, ForwardInputPicksTheFamilyAndSpeedWithinTheCaps) {
  // maxSpeed in km/h; the standing map's limitFast is 4 m/s, its walk limit 2.4 m/s.
  struct Case {
    PlayerControlAction key;
    float maxSpeed, waterDepth;
    const char* move;
    float speed;
  };
  const Case cases[] = {
      {PCAMoveFastForward, 18.0f, 0.0f, "Fast", 10.0f},  // cap 5 reaches limitFast: unclamped
      {PCAMoveFastForward, 10.8f, 0.0f, "Slow", 4.0f},   // cap 3 below it: the slow family, clamped
      {PCAMoveForward, 18.0f, 0.5f, "Slow", 4.0f},       // standing in 0.5 m of water is not slowed
      {PCAMoveForward, 18.0f, 0.8f, "Slow", 2.5f},       // 0.6..1 m of water: 2.5 m/s
      {PCAMoveForward, 18.0f, 1.2f, "Walk", 0.6f},       // deeper: 0.6 m/s, below the walk limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.move + std::to_string(c.maxSpeed) + " " + std::to_string(c.waterDepth));
    type_->maxSpeed = c.maxSpeed;
    man_->waterDepth = c.waterDepth;
    input_.held = {{c.key, 1.0f}};
    Control();
    EXPECT_STREQ(Target(), c.move);
    EXPECT_FLOAT_EQ(man_->walkSpeedWanted, c.speed);
    EXPECT_FALSE(man_->walkSlowly);
  }
}

// An activity that holds him (as getting in does) until it is let go.
class HoldingActivity : public EntityActivity {
public:
  bool Simulate(Entity&, float, int) override { return true; }
  bool DisablesControl() const override { return blocking; }
  const char* GetClassName() const override { return "HoldingActivity"; }
  bool blocking = true;
};

TEST_F(PlayerControlTest, WhileAnActivityHoldsHimHisKeysNeitherMoveNorTurnHim) {
  Ref<HoldingActivity> activity(new HoldingActivity);
  man_->AddActivity(activity.GetRef());
  input_.held = {{PCAMoveForward, 0.5f}, {PCATurnRight, 1.0f}, {PCAMoveRight, 1.0f}, {PCALookLeftCont, 1.0f},
                 {PCALookUpCont, 1.0f}, {PCALookLeft, 1.0f}};
  // What an earlier run left is cleared too.
  man_->walkSpeedWanted = 3.0f, man_->sideSpeedWanted = 1.0f, man_->turnWanted = 1.0f;
  man_->leanZRotWanted = 0.3f, man_->recoilTurnWanted = 0.2f, man_->lookXRotWantedSaved = 0.1f;
  man_->walkSlowly = true;
  Control();
  EXPECT_EQ(man_->walkSpeedWanted, 0.0f);
  EXPECT_EQ(man_->sideSpeedWanted, 0.0f);
  EXPECT_EQ(man_->turnWanted, 0.0f);
  EXPECT_EQ(man_->leanZRotWanted, 0.0f);
  EXPECT_EQ(man_->recoilTurnWanted, 0.0f);
  EXPECT_EQ(man_->lookXRotWantedSaved, 0.0f);
  EXPECT_EQ(man_->headYRotWantedPan, 0.0f);
  EXPECT_EQ(man_->headYRotWantedCont, 0.0f);
  EXPECT_EQ(man_->headXRotWantedCont, 0.0f);
  EXPECT_FALSE(man_->walkSlowly);
  // An activity that does not block leaves him to his keys.
  activity->blocking = false;
  Control();
  EXPECT_GT(man_->walkSpeedWanted, 0.0f);
  EXPECT_NE(man_->turnWanted, 0.0f);
  EXPECT_GT(man_->headYRotWantedCont, 0.0f);
}

// Once he has been off the ground (or in the quick update) for more than 0.6 s his movement and
// turning keys do nothing; swimming he keeps them.
TEST_F(PlayerControlTest, UnsupportedForMoreThanSixTenthsOfASecondHisKeysDoNotMoveHim) {
  const struct {
    int landContact;
    bool quick;
    float since;
    bool deepWater, moves;
  } cases[] = {
      {0, false, 0.7f, false, false},  // off the ground
      {1, true, 0.7f, false, false},   // on the ground in the quick update
      {1, false, 0.7f, false, true},   // on the ground
      {0, false, 0.5f, false, true},   // not yet 0.6 s
      {0, false, 0.7f, true, true},    // swimming
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.landContact << " " << c.quick << " " << c.since << " " << c.deepWater);
    man_->SetLandContact(c.landContact);
    man_->quickUpdate = c.quick;
    man_->inDeepWater = c.deepWater;
    man_->fallStartTime = now - c.since;
    input_.held = {{PCAMoveForward, 1.0f}, {PCAMoveRight, 1.0f}};
    Control();
    // In deep water he is first asked to start swimming (no walking speed); he still turns.
    if (!c.deepWater) {
      EXPECT_EQ(man_->walkSpeedWanted > 0.0f, c.moves);
    }
    EXPECT_EQ(man_->turnWanted != 0.0f, c.moves);
  }
  man_->SetLandContact(1);
  man_->quickUpdate = man_->inDeepWater = false;
  man_->fallStartTime = kTimeLatest;
}

TEST_F(PlayerControlTest, TheZoomLocksATargetWhileTheLockKeyIsHeldInAViewThatAllowsIt) {
  const struct {
    int camera;
    float key;
    bool locks;
  } cases[] = {
      {PlayerCamInternal, 1.0f, true}, {PlayerCamGunner, 1.0f, true}, {PlayerCamExternal, 1.0f, true},
      {PlayerCamGroup, 1.0f, false},   {PlayerCamInternal, 0.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.camera << " " << c.key);
    input_.camera = c.camera;
    input_.held = {{PCALockTarget, c.key}};
    Control();
    EXPECT_EQ(man_->zoom.lockTarget, c.locks);
  }
  EXPECT_STREQ(PlayerControlActionName(PCALockTarget), "LockTarget");
}

TEST_F(PlayerControlTest, AnalogInputKeepsTheSlowWalkAThirdOfASecondAfterFullDeflection) {
  input_.held = {{PCAMoveForward, 0.5f}};
  Control(0.1f);
  EXPECT_TRUE(man_->walkSlowly);
  EXPECT_FLOAT_EQ(man_->walkSpeedWanted, 2.5f * 0.5f);
  input_.held = {{PCAMoveForward, 1.0f}};
  Control(0.1f);  // 0.1 s after the analog input: still slow
  EXPECT_TRUE(man_->walkSlowly);
  EXPECT_FLOAT_EQ(man_->walkSpeedWanted, 2.4f);
  Control(0.1f);
  Control(0.1f);
  EXPECT_TRUE(man_->walkSlowly);  // 0.3 s
  Control(0.1f);
  EXPECT_FALSE(man_->walkSlowly);  // 0.4 s
  EXPECT_FLOAT_EQ(man_->walkSpeedWanted, 4.0f);
}

TEST_F(PlayerControlTest, TheTemporaryWalkKeyDoesNotInvertAToggleMadeWhileItIsHeld) {
  // Walking halves the forward input and the cap: 1.25 m/s; running is clamped at 4 m/s.
  input_.held = {{PCAMoveForward, 1.0f}, {PCAWalkRunTemp, 1.0f}};
  Control();
  EXPECT_FLOAT_EQ(man_->walkSpeedWanted, 1.25f);  // the held key walks
  input_.triggers = {PCAWalkRunToggle};
  Control();
  EXPECT_TRUE(man_->walkToggle);
  EXPECT_FLOAT_EQ(man_->walkSpeedWanted, 1.25f);
  Control();  // still held: the new toggle is not inverted
  EXPECT_FLOAT_EQ(man_->walkSpeedWanted, 1.25f);
  input_.held.erase(PCAWalkRunTemp);
  Control();
  EXPECT_FLOAT_EQ(man_->walkSpeedWanted, 1.25f);
  input_.held[PCAWalkRunTemp] = 1.0f;  // pressed again later: it inverts the toggle (the
  Control(0.4f);                        // halved input of the walk still slows it 0.33 s)
  EXPECT_FALSE(man_->walkToggleHeld);
  Control();
  EXPECT_FLOAT_EQ(man_->walkSpeedWanted, 4.0f);
}

TEST_F(PlayerControlTest, ProneOnASteepSlopeDoesNothingAndIsKeptWantedOtherwise) {
  man_->groundSlopeX = 0.8f;  // squared 0.64
  input_.triggers = {PCAProne};
  Control();
  EXPECT_STREQ(Target(), "Stand");
  EXPECT_EQ(man_->Moves().GetQueue().Size(), 0);
  EXPECT_FALSE(man_->Moves().KeepsWanted());

  man_->groundSlopeX = 0.7f;  // squared 0.49
  input_.triggers = {PCAProne};
  Control();
  EXPECT_STREQ(Target(), "Lie");
  EXPECT_TRUE(man_->Moves().KeepsWanted());
  EXPECT_EQ(man_->Moves().GetWantedMove().id, type_->GetMovesType()->GetMoveIndex("Lie"));
  input_.held = {{PCAMoveFastForward, 1.0f}};
  Control();  // kept until reached: the movement does not replace it
  EXPECT_STREQ(Target(), "Lie");
}

TEST_F(PlayerControlTest, APostureKeysMoveIsLetGoOnceHeIsInIt) {
  // Prone, then Stand, then the forward key: each is done once the one before is reached.
  const MovesTypeMan* graph = type_->GetMovesType();
  const auto step = [&](const char* until) {
    float turn = 0.0f, side = 0.0f, forward = 0.0f;
    for (int i = 0; i < 100 && std::string(graph->GetMoveName(man_->GetCurrentMove())) != until; i++) {
      Control(0.1f);
      man_->AdvanceMoves(0.1f, 0, turn, side, forward);
    }
    Control(0.1f);
    man_->AdvanceMoves(0.1f, 0, turn, side, forward);
    return std::string(graph->GetMoveName(man_->GetCurrentMove()));
  };
  input_.triggers = {PCAProne};
  ASSERT_EQ(step("Lie"), "Lie");
  EXPECT_EQ(man_->Moves().GetWantedMove().id, -1);
  EXPECT_FALSE(man_->Moves().KeepsWanted());
  input_.triggers = {PCAStand};
  EXPECT_EQ(step("Stand"), "Stand");
  input_.held = {{PCAMoveForward, 1.0f}};
  Control();
  EXPECT_STREQ(Target(), "Walk");
  EXPECT_GT(man_->walkSpeedWanted, 0.5f);
}

TEST_F(PlayerControlTest, APendingExternalMoveBlocksPostureAndMovementKeys) {
  man_->PlayMove(RStringCT("A"));
  input_.held = {{PCAMoveFastForward, 1.0f}};
  input_.triggers = {PCAProne};
  Control();
  EXPECT_STREQ(Target(), "A");
  EXPECT_EQ(man_->walkSpeedWanted, 0.0f);
  EXPECT_FALSE(man_->Moves().KeepsWanted());
}

TEST_F(PlayerControlTest, TheControlRunsOncePerPollAndOnlyForThePlayersSoldier) {
  input_.held = {{PCAMoveForward, 1.0f}};
  Control();
  EXPECT_FLOAT_EQ(man_->walkSpeedWanted, 4.0f);
  input_.held.clear();
  man_->SimulateAI(0.05f, 0);  // the same poll: not read again
  EXPECT_FLOAT_EQ(man_->walkSpeedWanted, 4.0f);
  Control();
  EXPECT_EQ(man_->walkSpeedWanted, 0.0f);

  // While his unit is handed to another controller he stands still whatever is pressed.
  man_->GetBrain()->SetFlags(AIBrain::kFlagHandedOver);
  input_.held = {{PCAMoveForward, 1.0f}};
  man_->leanZRotWanted = 0.5f;
  Control();
  EXPECT_EQ(man_->walkSpeedWanted, 0.0f);
  EXPECT_EQ(man_->leanZRotWanted, 0.0f);
  man_->GetBrain()->SetFlags(0);

  // So he does while the world holds the input back, and what was asked of him still plays.
  input_.suspended = true;
  input_.held = {{PCAMoveForward, 1.0f}};
  man_->leanZRotWanted = 0.5f;
  man_->PlayMove(RStringCT("A"));
  Control();
  EXPECT_EQ(man_->walkSpeedWanted, 0.0f);
  EXPECT_EQ(man_->leanZRotWanted, 0.0f);
  EXPECT_STREQ(Target(), "A");
  input_.suspended = false;

  // Another soldier takes the interim control: no wanted speeds whatever is pressed.
  input_.player = nullptr;
  input_.held = {{PCAMoveForward, 1.0f}};
  man_->walkSpeedWanted = 3.0f;
  Control();
  EXPECT_EQ(man_->walkSpeedWanted, 0.0f);
}

// The recording engine, with the special-effect parameters it was handed.
class EffectEngine : public EngineRecording {
public:
  struct Call {
    int which;
    std::vector<float> values;
  };
  void SetSpecialEffectPars(int which, const float* values, int count) override {
    calls.push_back({which, std::vector<float>(values, values + count)});
  }
  std::vector<Call> calls;
};

// The player's soldier hands the engine his speed and tiredness every step and his strong hits;
// another soldier hands it nothing.
TEST_F(PlayerControlTest, ThePlayersSoldierDrivesTheEngineEffects) {
  EffectEngine engine;
  Engine* previous = TheEngine;
  TheEngine = &engine;
  man_->tired = 0.25f;
  // Off the ground: the soldier falls, so his step has a speed.
  man_->SetPosition(Vector3(0.0f, 10.0f, 0.0f));
  man_->Simulate(0.05f, 0);
  ASSERT_EQ(engine.calls.size(), 2u);
  EXPECT_EQ(engine.calls[0].which, Engine::kMovementEffect);
  ASSERT_EQ(engine.calls[0].values.size(), 1u);
  EXPECT_GT(engine.calls[0].values[0], 0.0f);
  EXPECT_FLOAT_EQ(engine.calls[0].values[0], man_->Speed().Size());
  EXPECT_EQ(engine.calls[1].which, Engine::kTiredEffect);
  ASSERT_EQ(engine.calls[1].values.size(), 1u);
  EXPECT_FLOAT_EQ(engine.calls[1].values[0], man_->tired);

  // A strong hit: (1, damage); a weak one nothing.
  DamageAccumulator out;
  engine.calls.clear();
  man_->DoDamage(out, Vector3(), 0.3f, -0.1f, RStringCT(), Vector3(0, 0, -1), true);
  EXPECT_TRUE(engine.calls.empty());
  man_->DoDamage(out, Vector3(), 0.8f, -0.1f, RStringCT(), Vector3(0, 0, -1), true);
  ASSERT_EQ(engine.calls.size(), 1u);
  EXPECT_EQ(engine.calls[0].which, Engine::kHitEffect);
  EXPECT_EQ(engine.calls[0].values, (std::vector<float>{1.0f, 0.8f}));

  // Someone else's soldier.
  input_.player = nullptr;
  engine.calls.clear();
  man_->Simulate(0.05f, 0);
  now += 2.0f;
  man_->DoDamage(out, Vector3(), 0.9f, -0.1f, RStringCT(), Vector3(0, 0, -1), true);
  EXPECT_TRUE(engine.calls.empty());
  TheEngine = previous;
}


// The recording engine with post-process effects: "Refused" effects refuse their parameters.
class OpticsEngine : public EngineRecording {
public:
  int CreatePostEffectByName(RStringCT name, int priority) override {
    names.push_back(name.CStr());
    return ++next;
  }
  int AdjustPostEffectArray(int handle, const AutoArray<float>& values) override {
    return names[size_t(handle - 1)] == "Refused" ? 1 : 0;
  }
  void DestroyPostEffect(int handle) override { destroyed.push_back(handle); }
  void EnablePostEffect(int handle, bool enable) override { if (enable) enabled.push_back(handle); }
  std::vector<std::string> names;
  std::vector<int> destroyed, enabled;
  int next = 0;
};

// A zoom context with fixed limits and keys, as an entity with optics would answer.
class FakeZoomContext : public ZoomContext {
public:
  int CameraType() const override { return camera; }
  float InitialFov() const override { return init; }
  float LimitedFov(float fov) const override { return std::min(std::max(fov, least), most); }
  float Value(ZoomKey key) const override { return held.count(key) ? held.at(key) : 0.0f; }
  bool Triggered(ZoomKey key) override { return triggers.erase(key) > 0; }
  bool HasOptics() const override { return optics; }
  const OpticsModePars* OnFootOptics() const override { return onFoot ? &mode : nullptr; }
  int DiscreteIndex() const override { return index; }
  void SetDiscreteIndex(int i) override { index = i; }
  bool PersonOnFoot() const override { return true; }
  bool ZoomInToggled() const override { return inToggled; }
  void ToggleZoomIn() override { inToggled = !inToggled; }
  void ResetZoomIn() override { inToggled = false; }

  int camera = PlayerCamGunner;
  float init = 0.5f, least = 0.05f, most = 0.5f;
  bool optics = true, onFoot = false, inToggled = false;
  int index = 0;
  OpticsModePars mode;
  std::map<ZoomKey, float> held;
  std::set<ZoomKey> triggers;
};

TEST(ZoomStep, TheZoomKeysScaleTheWantedViewAndTheCurrentOneFollowsAtMostEightfoldPerSecond) {
  struct Case {
    const char* what;
    bool optics;
    ZoomKey key;
    float fov, wanted, dt;
    float wantWanted, wantFov;
  };
  const float root8 = std::sqrt(8.0f);
  const Case cases[] = {
      // Holding zoom-out 0.5 s multiplies the wanted view by 8^0.5; the current value is already there.
      {"optics out", true, ZKZoomOut, 0.1f * root8, 0.1f, 0.5f, 0.1f * root8, 0.1f * root8},
      {"optics in", true, ZKZoomIn, 0.4f / root8, 0.4f, 0.5f, 0.4f / root8, 0.4f / root8},
      // The current value is smoothed: 0.1 s towards a wanted value ten times smaller.
      {"smoothed", true, ZKLookCenter, 0.5f, 0.05f, 0.1f, 0.05f, 0.5f * std::pow(8.0f, -0.1f)},
      {"smoothed up", true, ZKLookCenter, 0.05f, 0.5f, 0.2f, 0.5f, 0.05f * std::pow(8.0f, 0.2f)},
      // Limited after the step: zooming in past the optics' least field of view stops there.
      {"limited", true, ZKZoomIn, 0.06f, 0.06f, 1.0f, 0.05f, 0.05f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeZoomContext context;
    context.optics = c.optics;
    if (c.key != ZKLookCenter) context.held[c.key] = 1.0f;
    Zoom zoom;
    zoom.fov = c.fov, zoom.fovWanted = c.wanted;
    zoom.Update(c.dt, context, false);
    EXPECT_NEAR(zoom.fovWanted, c.wantWanted, 1e-5f);
    EXPECT_NEAR(zoom.fov, c.wantFov, 1e-5f);
  }
}

TEST(ZoomStep, WithoutOpticsTheZoomKeyZoomsFourfoldWhileHeldAndNoInputIgnoresTheOpticsKeys) {
  FakeZoomContext context;
  context.optics = false;
  context.camera = PlayerCamInternal;
  context.init = 0.8f, context.least = 0.1f, context.most = 1.2f;
  Zoom zoom;
  zoom.fov = zoom.fovWanted = 0.8f;
  context.held[ZKZoomIn] = 1.0f;
  for (int i = 0; i < 20; i++) zoom.Update(0.1f, context, false);
  EXPECT_NEAR(zoom.fov, 0.2f, 1e-5f);
  EXPECT_FLOAT_EQ(zoom.fovWanted, 0.8f);  // released, the view returns
  context.held.clear();
  zoom.Update(0.1f, context, false);
  EXPECT_NEAR(zoom.fov, 0.2f * std::pow(8.0f, 0.1f), 1e-5f);

  FakeZoomContext optics;
  optics.held[ZKZoomOut] = 1.0f;
  Zoom still;
  still.fov = still.fovWanted = 0.2f;
  still.Update(0.5f, optics, true);
  EXPECT_FLOAT_EQ(still.fovWanted, 0.2f);
}

TEST(ZoomStep, DiscreteStepsMoveOneEntryPerTriggerWithinTheListAndSetTheViewAtOnce) {
  struct Case {
    int index;
    ZoomKey key;
    int wantIndex;
  };
  const Case cases[] = {{2, ZKZoomIn, 2}, {1, ZKZoomIn, 2}, {0, ZKZoomOut, 0}, {2, ZKZoomOut, 1}, {1, ZKLookCenter, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + " key " + std::to_string(int(c.key)));
    FakeZoomContext context;
    context.onFoot = true;
    context.mode.opticsZoomMin = 0.0625f, context.mode.opticsZoomMax = 0.25f, context.mode.opticsZoomInit = 0.25f;
    context.mode.discreteFov.Add(0.25f), context.mode.discreteFov.Add(0.125f), context.mode.discreteFov.Add(0.0625f);
    context.least = 0.0625f, context.most = 0.25f, context.init = 0.25f;
    context.index = c.index;
    if (c.key != ZKLookCenter) context.triggers.insert(c.key);
    Zoom zoom;
    zoom.fov = zoom.fovWanted = 0.25f;
    zoom.Update(0.05f, context, false);
    EXPECT_EQ(context.index, c.wantIndex);
    EXPECT_FLOAT_EQ(zoom.fov, context.mode.discreteFov[c.wantIndex]);
    EXPECT_FLOAT_EQ(zoom.fovWanted, zoom.fov);
  }
}

TEST(ZoomStep, TheZoomInToggleHoldsTheLeastViewUntilTheKeyZoomsIn) {
  FakeZoomContext context;
  context.camera = PlayerCamInternal;
  context.optics = true;
  Zoom zoom;
  zoom.fov = zoom.fovWanted = 0.5f;
  context.triggers.insert(ZKZoomInToggle);
  zoom.Update(0.05f, context, false);
  EXPECT_TRUE(context.inToggled);
  EXPECT_FLOAT_EQ(zoom.fovWanted, 0.05f);
  context.held[ZKZoomIn] = 1.0f;  // zooming in by the key clears the toggle
  zoom.Update(0.05f, context, false);
  EXPECT_FALSE(context.inToggled);
}

TEST(HeadBob, TheStrengthOfAnEntryFollowsItsSignTheUsersOptionAndTheMoveSpeed) {
  struct Case {
    float strength;
    int mode;
    float speed, option, want;
  };
  const Case cases[] = {
      {-0.5f, 2, 1.0f, 0.3f, 0.5f},  // negative: as it stands, whatever the option
      {0.5f, 2, 1.0f, 0.6f, 0.3f},   // positive: scaled by the option
      {0.8f, 3, 1.0f, 2.0f, 1.0f},   // capped at 1
      {-1.5f, 2, 1.0f, 1.0f, 1.0f},
      {0.5f, 2, 0.0f, 0.0f, 0.0f},   // option off
      {0.5f, 2, 2e9f, 1.0f, 0.0f},   // an endless move bobs only in modes 1 and 5
      {0.5f, 1, 2e9f, 1.0f, 0.5f},
      {-0.4f, 5, 2e9f, 1.0f, 0.4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.strength) + " mode " + std::to_string(c.mode));
    EXPECT_FLOAT_EQ(Man::HeadBobStrength(c.strength, c.mode, c.speed, c.option), c.want);
  }
}

TEST_F(PlayerControlTest, TheWeaponTurnsWithinTheAimDeadZoneBeforeTheBodyAndTheLookLagsItsPitch) {
  type_->_viewPilot.initFov = 0.7f, type_->_viewPilot.minFov = 0.3f, type_->_viewPilot.maxFov = 1.2f;
  type_->minGunElev = -1.0f, type_->maxGunElev = 1.0f;
  struct Case {
    float zoneX, zoneY;
    int steps;
    float wantYaw, wantTurn, wantPitch, wantLook;
  };
  // Aim left and up at full deflection, 3 rad/s each, in steps of 0.02 s.
  const Case cases[] = {
      {0.1f, 0.05f, 1, 0.06f, 0.0f, 0.06f, 0.01f},   // inside both zones: only the weapon moves
      {0.1f, 0.05f, 2, 0.1f, -1.0f, 0.12f, 0.07f},   // past the side zone: the excess turns the body left
      {0.0f, 0.0f, 1, 0.0f, -3.0f, 0.06f, 0.06f},    // no zones: the body turns with the aim
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.zoneX) + " steps " + std::to_string(c.steps));
    man_->gunYRotAim = man_->gunXRotAim = man_->lookXRotWanted = 0.0f;
    input_.zoneX = c.zoneX, input_.zoneY = c.zoneY;
    input_.held = {{PCAAimLeft, 1.0f}, {PCAAimUp, 1.0f}};
    for (int i = 0; i < c.steps; i++) Control(0.02f);
    EXPECT_NEAR(man_->gunYRotWanted, c.wantYaw, 1e-5f);
    EXPECT_NEAR(man_->turnWanted, c.wantTurn, 1e-4f);
    EXPECT_NEAR(man_->gunXRotWanted, c.wantPitch, 1e-5f);
    EXPECT_NEAR(man_->lookXRotWanted, c.wantLook, 1e-5f);
  }
}

// The aim and head-aim axes go through their response curves at the view's zoom (the field of
// view over 0.7) and are scaled by it.
TEST_F(PlayerControlTest, TheAimAxesGoThroughTheirCurvesAtTheZoomOfTheView) {
  type_->_viewPilot.initFov = 0.35f, type_->_viewPilot.minFov = 0.3f, type_->_viewPilot.maxFov = 1.2f;
  type_->_viewPilot.minAngleY = -3.0f, type_->_viewPilot.maxAngleY = 3.0f;
  type_->_viewPilot.minAngleX = -1.0f, type_->_viewPilot.maxAngleX = 1.0f;
  type_->minGunElev = -1.0f, type_->maxGunElev = 1.0f;
  input_.cubic = true;
  input_.zoneX = 0.1f, input_.zoneY = 0.05f;
  for (const bool headAim : {false, true}) {
    SCOPED_TRACE(headAim ? "head aim" : "standard aim");
    man_->gunYRotAim = man_->gunXRotAim = man_->lookXRotWanted = man_->lookYRotWanted = 0.0f;
    input_.freeLook = headAim;
    input_.axisZooms.clear();
    if (headAim) {
      input_.held = {{PCAAimHeadLeft, 0.5f}, {PCAAimHeadUp, 0.5f}};
    } else {
      input_.held = {{PCAAimLeft, 0.5f}, {PCAAimUp, 0.5f}};
    }
    Control(0.02f);
    ASSERT_EQ(input_.axisZooms.size(), 2u);
    const float zoom = man_->GetFieldOfView() / 0.7f;
    EXPECT_NEAR(zoom, 0.5f, 0.05f);
    for (float z : input_.axisZooms) EXPECT_FLOAT_EQ(z, zoom);
    // Half deflection through the cubic curve: 0.125, at 3 rad/s scaled by the zoom.
    const float turn = 0.125f * 3.0f * zoom * 0.02f;
    EXPECT_NEAR(headAim ? man_->lookYRotWanted : man_->gunYRotWanted, turn, 1e-6f);
    EXPECT_NEAR(headAim ? man_->lookXRotWanted : man_->gunXRotWanted, turn, 1e-6f);
  }
}

// A rifle slot and a second slot of the same muzzle, its optics mode with three discrete steps.
struct OpticsRifle {
  explicit OpticsRifle(Man& man, bool discrete) {
    Ref<MuzzleType> muzzle = new MuzzleType("ScopeMuzzle");
    OpticsModePars mode;
    mode.opticsZoomMin = 0.0625f, mode.opticsZoomMax = 0.25f, mode.opticsZoomInit = 0.25f;
    if (discrete) mode.discreteFov.Add(0.25f), mode.discreteFov.Add(0.125f), mode.discreteFov.Add(0.0625f);
    OpticsEffectPars blur;
    blur.type = "DynamicBlur", blur.priority = 400, blur.params.Add(0.5f);
    OpticsEffectPars refused = blur;
    refused.type = "Refused";
    mode.ppEffects.Add(blur), mode.ppEffects.Add(refused);
    muzzle->opticsModes.Add(mode);
    for (int i = 0; i < 2; i++) {
      MagazineSlot slot;
      slot.muzzle = muzzle;
      man.GetWeapons().magazineSlots.push_back(slot);
    }
    man.GetWeapons().currentWeapon = 0;
  }
};

TEST_F(PlayerControlTest, TheZeroingKeysStepTheDistanceWithinTheListForEverySlotOfTheWeapon) {
  OpticsRifle rifle(*man_, false);
  Ref<WeaponType> weapon = new WeaponType("ZeroedRifle");
  for (MagazineSlot& slot : man_->GetWeapons().magazineSlots) slot.weapon = weapon;
  OpticsModePars& mode = man_->GetWeapons().magazineSlots[0].muzzle->opticsModes[0];
  mode.discreteDistance.Add(100.0f), mode.discreteDistance.Add(200.0f), mode.discreteDistance.Add(300.0f);
  struct Case {
    int index;
    PlayerControlAction key;
    int want;
  };
  const Case cases[] = {{0, PCAZeroingUp, 1}, {2, PCAZeroingUp, 2}, {1, PCAZeroingDown, 0}, {0, PCAZeroingDown, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + " " + PlayerControlActionName(c.key));
    for (MagazineSlot& slot : man_->GetWeapons().magazineSlots) slot.discreteDistanceIndex = c.index;
    input_.triggers = {c.key};
    Control();
    EXPECT_EQ(man_->GetWeapons().magazineSlots[0].discreteDistanceIndex, c.want);
    EXPECT_EQ(man_->GetWeapons().magazineSlots[1].discreteDistanceIndex, c.want);
  }
}

TEST_F(PlayerControlTest, TheViewLimitsFollowTheCameraTypeTheOpticsAndDeath) {
  type_->_viewPilot.initFov = 0.7f, type_->_viewPilot.minFov = 0.3f, type_->_viewPilot.maxFov = 1.2f;
  type_->_viewPilot.minAngleY = -180.0f, type_->_viewPilot.maxAngleY = 180.0f;
  type_->_viewPilot.minAngleX = -60.0f, type_->_viewPilot.maxAngleX = 60.0f;
  struct Case {
    const char* what;
    int camera;
    bool rifle, dead;
    float fov, wantFov, wantInit;
  };
  const Case cases[] = {
      {"first person", PlayerCamInternal, false, false, 2.0f, 1.2f, 0.7f},
      {"third person as first", PlayerCamExternal, false, false, 0.1f, 0.3f, 0.7f},
      {"optics clamps to the mode", PlayerCamGunner, true, false, 0.01f, 0.0625f, 0.25f},
      {"optics without a weapon", PlayerCamGunner, false, false, 0.1f, 0.21f, 0.21f},
      {"dead in optics", PlayerCamGunner, true, true, 0.1f, 0.21f, 0.21f},
      {"dead in first person", PlayerCamInternal, false, true, 1.0f, 0.7f, 0.7f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    man_->GetWeapons().magazineSlots.clear();
    man_->GetWeapons().currentWeapon = -1;
    if (c.rifle) OpticsRifle rifle(*man_, false);
    man_->SetTotalDamage(c.dead ? 1.0f : 0.0f);
    float heading = 0.3f, dive = 0.2f, fov = c.fov;
    man_->LimitView(c.camera, heading, dive, fov);
    EXPECT_FLOAT_EQ(fov, c.wantFov);
    EXPECT_FLOAT_EQ(heading, 0.0f);  // the player's own view and the optics do not turn
    EXPECT_FLOAT_EQ(dive, 0.0f);
    man_->InitView(c.camera, heading, dive, fov);
    EXPECT_FLOAT_EQ(fov, c.wantInit);
  }
}

TEST_F(PlayerControlTest, TheZoomKeyStepsTheScopeForEverySlotOfTheMuzzleAndTheOpticsEffectsFollowTheView) {
  type_->_viewPilot.initFov = 0.7f, type_->_viewPilot.minFov = 0.3f, type_->_viewPilot.maxFov = 1.2f;
  OpticsEngine engine;
  struct Installed {
    explicit Installed(Engine* e) : previous(TheEngine) { TheEngine = e; }
    ~Installed() { TheEngine = previous; }
    Engine* previous;
  } installed(&engine);
  OpticsRifle rifle(*man_, true);
  input_.camera = PlayerCamGunner;
  Control();
  EXPECT_FLOAT_EQ(man_->GetFieldOfView(), 0.25f);
  // The refused effect is destroyed again and its slot stays empty.
  ASSERT_EQ(man_->postEffectHandles.Size(), 2);
  EXPECT_EQ(man_->postEffectHandles[0], 1);
  EXPECT_EQ(man_->postEffectHandles[1], -1);
  EXPECT_EQ(engine.destroyed, std::vector<int>{2});
  EXPECT_EQ(engine.enabled, std::vector<int>{1});
  for (int i = 0; i < 3; i++) {
    input_.triggers = {PCAZoomIn};
    Control();
  }
  EXPECT_FLOAT_EQ(man_->GetFieldOfView(), 0.0625f);
  EXPECT_EQ(man_->GetWeapons().magazineSlots[0].discreteIndex, 2);
  EXPECT_EQ(man_->GetWeapons().magazineSlots[1].discreteIndex, 2);
  // Out of the optics: the effects end; the first-person view starts at its least field of view.
  input_.camera = PlayerCamInternal;
  Control(0.5f);
  EXPECT_TRUE(man_->postEffectHandles.Size() == 0);
  EXPECT_EQ(engine.destroyed, (std::vector<int>{2, 1}));
  EXPECT_FLOAT_EQ(man_->GetFieldOfView(), 0.3f);
  Control(0.1f);
  EXPECT_NEAR(man_->GetFieldOfView(), 0.3f * std::pow(8.0f, 0.1f), 1e-5f);
}

TEST_F(PlayerControlTest, TheOpticsEffectsEndWhenTheCameraLeavesHimInTheOptics) {
  OpticsEngine engine;
  struct Installed {
    explicit Installed(Engine* e) : previous(TheEngine) { TheEngine = e; }
    ~Installed() { TheEngine = previous; }
    Engine* previous;
  } installed(&engine);
  OpticsRifle rifle(*man_, true);
  input_.camera = PlayerCamGunner;
  // The optics view with the camera on someone else and his keys live: his control makes no
  // effects for his step to end again.
  input_.cameraOn = false;
  Control();
  EXPECT_TRUE(engine.names.empty());
  EXPECT_EQ(man_->postEffectHandles.Size(), 0);
  input_.cameraOn = true;
  Control();
  ASSERT_EQ(man_->postEffectHandles.Size(), 2);
  // The camera moves to someone else while the view type stays the optics: his control does not
  // run again this poll, yet his step ends the effects.
  input_.cameraOn = false;
  man_->SimulateAI(0.05f, 0);
  EXPECT_EQ(man_->postEffectHandles.Size(), 0);
  EXPECT_EQ(engine.destroyed, (std::vector<int>{2, 1}));
  // Back on him: the next step starts them again, also while his input is held back.
  input_.cameraOn = true;
  input_.suspended = true;
  man_->SimulateAI(0.05f, 0);
  EXPECT_EQ(man_->postEffectHandles.Size(), 2);
  // A cut scene takes the camera away from him: they end without his control.
  input_.cameraOn = false;
  man_->SimulateAI(0.05f, 0);
  EXPECT_EQ(man_->postEffectHandles.Size(), 0);
  // Another soldier's step never starts his effects.
  input_.cameraOn = true;
  input_.player = nullptr;
  man_->SimulateAI(0.05f, 0);
  EXPECT_EQ(man_->postEffectHandles.Size(), 0);
}

// A held weapon of the kind bits with one loaded slot, selected.
void Hold(Man& man, const char* name, int typeBits, int simulation, AmmoSimulation ammo, bool binocularMuzzle = false) {
  Ref<WeaponType> weapon(new WeaponType(name));
  weapon->type = typeBits;
  weapon->simulation = simulation;
  Ref<MuzzleType> muzzle(new MuzzleType(name));
  muzzle->useAsBinocular = binocularMuzzle;
  weapon->muzzles.Add(muzzle);
  Ref<MagazineType> magazine(new MagazineType(name, 1));
  magazine->ammo = new AmmoType(name);
  magazine->ammo->simulation = ammo;
  WeaponsState& weapons = man.GetWeapons();
  weapons.weapons.push_back(weapon);
  MagazineSlot slot;
  slot.weapon = weapon;
  slot.muzzle = muzzle;
  slot.magazine = new Magazine(magazine);
  weapons.magazineSlots.push_back(slot);
  weapons.currentWeapon = weapons.SlotCount() - 1;
}

TEST_F(PlayerControlTest, ThePostureFollowsWhatHeHoldsAndHasSelected) {
  enum Gear { Nothing, Rifle, Pistol, Glasses, Tube, RifleAndPistol };
  struct Case {
    const char* what;
    const char* from;
    Gear gear;
    bool handGun, deepWater;
    PlayerControlAction key;
    const char* want;
  };
  const Case cases[] = {
      {"binoculars selected: raised", "Stand", Glasses, false, false, PCACount, "Binoc"},
      {"binoculars put away: lowered", "Binoc", Rifle, false, false, PCACount, "Stand"},
      {"a launcher selected: shouldered", "Stand", Tube, false, false, PCACount, "Tube"},
      {"a launcher put away: lowered", "Tube", Rifle, false, false, PCACount, "Stand"},
      {"from the launcher to the hand gun", "Tube", Pistol, true, false, PCACount, "Pistol"},
      {"unarmed lying with a weapon in hands", "Lie", Nothing, false, false, PCACount, "LieCivil"},
      {"armed lying without one", "LieCivil", Rifle, false, false, PCACount, "Lie"},
      {"armed without a weapon in hands", "Civil", Rifle, false, false, PCACount, "Stand"},
      {"the hand gun chosen, none in hands", "Civil", Pistol, true, false, PCACount, "Pistol"},
      {"the hand gun chosen kneeling with the rifle", "Kneel", RifleAndPistol, true, false, PCACount, "PistolKneel"},
      {"the rifle chosen kneeling with the hand gun", "PistolKneel", RifleAndPistol, false, false, PCACount, "Kneel"},
      {"the hand gun put away without a rifle", "PistolKneel", Pistol, false, false, PCACount, "Civil"},
      {"the hand gun put away standing", "Pistol", RifleAndPistol, false, false, PCACount, "Stand"},
      // In deep water he keeps what he has in hands.
      {"a launcher in deep water", "Stand", Tube, false, true, PCACount, "Stand"},
      // The hand gun chosen, a posture key out of a rifle posture keeps the key's move with the rifle.
      {"up from kneeling with the hand gun chosen", "Kneel", RifleAndPistol, true, false, PCAMoveUp, "Stand"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    man_->GetWeapons().weapons.clear();
    man_->GetWeapons().magazineSlots.clear();
    man_->GetWeapons().currentWeapon = -1;
    if (c.gear == Rifle || c.gear == RifleAndPistol) Hold(*man_, "Rifle", kWeaponTypePrimary, WSWeapon, AmmoShotBullet);
    if (c.gear == Pistol || c.gear == RifleAndPistol) Hold(*man_, "Pistol", kWeaponTypeHandGun, WSWeapon, AmmoShotBullet);
    if (c.gear == Glasses) Hold(*man_, "Glasses", 0, WSBinocular, AmmoShotBullet, true);
    if (c.gear == Tube) Hold(*man_, "Tube", kWeaponTypeSecondary, WSWeapon, AmmoShotMissile);
    if (c.gear == RifleAndPistol && !c.handGun) man_->GetWeapons().currentWeapon = 0;
    man_->SwitchMove(RStringCT(c.from));
    man_->handGun = c.handGun;
    man_->inDeepWater = c.deepWater;
    man_->Moves().SetWantedMove(MoveRef(), false);
    input_.held.clear();
    input_.triggers.clear();
    if (c.key != PCACount) input_.triggers = {c.key};
    Control();
    EXPECT_STREQ(Target(), c.want);
    if (c.key == PCAMoveUp) {
      EXPECT_FALSE(man_->handGun);  // the rifle is selected for the key's move
    }
  }
}
TEST(AimInput, TheWeaponsInertiaFollowsTheInputByItsDexterityAndCoastsToRest) {
  struct Case {
    const char* what;
    float rate, input, dt, zone, dexterity, want;
  };
  const Case cases[] = {
      {"from rest, dexterity 1", 0.0f, 3.0f, 0.02f, 0.0f, 1.0f, 3.0f * (1.0f - std::exp(-0.2f))},
      {"a nimbler weapon follows faster", 0.0f, 3.0f, 0.02f, 0.0f, 2.0f, 3.0f * (1.0f - std::exp(-0.4f))},
      {"no dexterity still follows", 0.0f, 3.0f, 0.02f, 0.0f, 0.0f, 3.0f * (1.0f - std::exp(-0.02f))},
      {"the input stops: he coasts", 3.0f, 0.0f, 0.02f, 0.0f, 1.0f, 3.0f * std::exp(-0.2f)},
      {"within the dead zone: no input", 0.0f, 0.05f, 0.02f, 0.1f, 1.0f, 0.0f},
      {"past the dead zone", 0.0f, -0.5f, 0.02f, 0.1f, 1.0f, -0.5f * (1.0f - std::exp(-0.2f))},
      {"no time: the input as it is", 1.0f, 3.0f, 0.0f, 0.0f, 1.0f, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AimInputContext context;
    context.horizontal = context.vertical = c.rate;
    float horizontal = c.input, vertical = c.input;
    FilterAimInput(context, horizontal, vertical, c.dt, c.zone, c.dexterity);
    EXPECT_NEAR(horizontal, c.want, 1e-5f);
    EXPECT_NEAR(vertical, c.want, 1e-5f);
    if (c.dt > 0.0f) EXPECT_NEAR(context.horizontal, c.want, 1e-5f);
    else EXPECT_FLOAT_EQ(context.horizontal, c.rate);
  }
  // Held long enough he turns at the input's rate; let go, he comes to rest exactly.
  AimInputContext context;
  float h = 0.0f, v = 0.0f;
  for (int i = 0; i < 100; i++) h = v = 3.0f, FilterAimInput(context, h, v, 0.02f, 0.0f, 1.0f);
  EXPECT_NEAR(h, 3.0f, 1e-4f);
  for (int i = 0; i < 200; i++) h = v = 0.0f, FilterAimInput(context, h, v, 0.02f, 0.0f, 1.0f);
  EXPECT_EQ(h, 0.0f);
  EXPECT_EQ(context.vertical, 0.0f);
}

TEST_F(PlayerControlTest, TheWeaponsInertiaFiltersTheAimWhileTheMoveShowsTheWeaponAim) {
  type_->_viewPilot.initFov = 0.7f, type_->_viewPilot.minFov = 0.3f, type_->_viewPilot.maxFov = 1.2f;
  type_->minGunElev = -1.0f, type_->maxGunElev = 1.0f;
  struct Case {
    const char* move;
    float dexterity;  // of the rifle held; 0: none held
    float wantRate;
  };
  const Case cases[] = {
      {"Stand", 0.0f, 3.0f},                                     // no weapon aim shown: the keys' rate
      {"Aimed", 0.0f, 3.0f * (1.0f - std::exp(-0.2f))},          // no weapon: dexterity 1
      {"Aimed", 0.5f, 3.0f * (1.0f - std::exp(-0.1f))},          // a heavy rifle follows slower
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.move) + " " + std::to_string(c.dexterity));
    man_->GetWeapons().weapons.clear();
    man_->GetWeapons().magazineSlots.clear();
    man_->GetWeapons().currentWeapon = -1;
    if (c.dexterity > 0.0f) {
      Hold(*man_, "Heavy", kWeaponTypePrimary, WSWeapon, AmmoShotBullet);
      man_->GetWeapons().magazineSlots[0].weapon->dexterity = c.dexterity;
    }
    man_->SwitchMove(RStringCT(c.move));
    man_->gunYRotAim = man_->gunXRotAim = man_->lookXRotWanted = 0.0f;
    man_->aimInput = AimInputContext();
    input_.zoneX = 1.0f, input_.zoneY = 1.0f;
    input_.held = {{PCAAimLeft, 1.0f}, {PCAAimUp, 1.0f}};
    Control(0.02f);
    EXPECT_NEAR(man_->gunYRotWanted, c.wantRate * 0.02f, 1e-5f);
    EXPECT_NEAR(man_->gunXRotWanted, c.wantRate * 0.02f, 1e-5f);
    EXPECT_NEAR(man_->turnWanted, 0.0f, 1e-4f);
  }
}

TEST_F(PlayerControlTest, TheHeadAimKeysTurnTheScopedWeaponWithTheViewOrTheFreeLookAlone) {
  type_->_viewPilot.initFov = 0.7f, type_->_viewPilot.minFov = 0.3f, type_->_viewPilot.maxFov = 1.2f;
  type_->minGunElev = -1.0f, type_->maxGunElev = 1.0f;
  type_->minGunTurnAI = -0.1f, type_->maxGunTurnAI = 0.1f;
  // The test's soldier has no player brain: let his head turn as far as the look.
  type_->minHeadTurnAI = -1.0f, type_->maxHeadTurnAI = 1.0f;
  // An angle wanted after the run: `fixed` plus `steps` times the head-aim keys' turn in one run
  // of 0.02 s (3 rad/s scaled by the field of view / 0.7).
  struct Want {
    float fixed, steps;
  };
  struct Case {
    const char* what;
    const char* move;
    bool freeLook, scope;
    int camera;
    float gunYaw;  // held before the run
    Want gunYawWant, gunPitch, lookYaw, lookPitch;
    bool headAim;
  };
  const Case cases[] = {
      {"free look: the look turns, the weapon holds", "Stand", true, false, PlayerCamInternal, 0.02f,
       {0.02f, 0}, {0, 0}, {0, 1}, {0, 1}, true},
      {"a move that forces the aim does the same", "Forced", false, false, PlayerCamInternal, 0.02f,
       {0.02f, 0}, {0, 0}, {0, 1}, {0, 1}, true},
      {"through the scope the weapon turns with the view", "Aimed", true, true, PlayerCamGunner, 0.0f,
       {0, 1}, {0, 1}, {0, 1}, {0, 1}, true},
      {"within the gun's turn limit scaled by the move", "Forced", false, true, PlayerCamGunner, 0.04f,
       {0.05f, 0}, {0, 1}, {0.05f, 0}, {0, 1}, true},
      {"the gunner view without a scope: the standard aim", "Aimed", true, false, PlayerCamGunner, 0.02f,
       {0, 0}, {0, 0}, {0, 0}, {0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    man_->GetWeapons().weapons.clear();
    man_->GetWeapons().magazineSlots.clear();
    man_->GetWeapons().currentWeapon = -1;
    Hold(*man_, "Rifle", kWeaponTypePrimary, WSWeapon, AmmoShotBullet);
    man_->GetWeapons().magazineSlots[0].muzzle->optics = c.scope;
    man_->SwitchMove(RStringCT(c.move));
    man_->freeAimActive = false;
    man_->gunYRotAim = c.gunYaw, man_->gunXRotAim = 0.0f;
    man_->lookXRotWanted = man_->lookYRotWanted = 0.0f;
    input_.freeLook = c.freeLook, input_.camera = c.camera;
    input_.held = {{PCAAimHeadLeft, 1.0f}, {PCAAimHeadUp, 1.0f}};
    Control(0.02f);
    const float step = 3.0f * 0.02f * man_->GetFieldOfView() / 0.7f;
    const auto want = [step](Want w) { return w.fixed + w.steps * step; };
    EXPECT_NEAR(man_->gunYRotWanted, want(c.gunYawWant), 1e-5f);
    EXPECT_NEAR(man_->gunXRotWanted, want(c.gunPitch), 1e-5f);
    EXPECT_NEAR(man_->lookYRotWanted, want(c.lookYaw), 1e-5f);
    EXPECT_NEAR(man_->lookXRotWanted, want(c.lookPitch), 1e-5f);
    EXPECT_NEAR(man_->headYRotWanted, man_->lookYRotWanted, 1e-5f);
    EXPECT_EQ(man_->freeAimActive, c.headAim);
  }
  // Through the scope the pitch stops at the type's -1..1 scaled by the move's 0.5, each way.
  for (const float sign : {-1.0f, 1.0f}) {
    SCOPED_TRACE(sign < 0.0f ? "down to -0.5" : "up to 0.5");
    man_->GetWeapons().weapons.clear();
    man_->GetWeapons().magazineSlots.clear();
    man_->GetWeapons().currentWeapon = -1;
    Hold(*man_, "Rifle", kWeaponTypePrimary, WSWeapon, AmmoShotBullet);
    man_->GetWeapons().magazineSlots[0].muzzle->optics = true;
    man_->SwitchMove(RStringCT("Forced"));
    man_->freeAimActive = false;
    man_->gunXRotWanted = man_->gunXRotAim = 0.49f * sign;
    man_->gunYRotAim = 0.0f;
    input_.freeLook = true, input_.camera = PlayerCamGunner;
    input_.held = {{sign < 0.0f ? PCAAimHeadDown : PCAAimHeadUp, 1.0f}};
    Control(0.02f);
    EXPECT_NEAR(man_->gunXRotWanted, 0.5f * sign, 1e-5f);
  }
}

// The world's side of the frame's light updates: who joins and leaves them.
class AttachedLightsServices : public EntityServices {
public:
  AttachedLightsServices() : previous_(SetEntityServices(this)) {}
  ~AttachedLightsServices() override { SetEntityServices(previous_); }
  void AddAttachedObject(Entity* entity) override { added++; }
  void RemoveAttachedObject(Entity* entity) override { removed++; }
  int added = 0, removed = 0;

private:
  EntityServices* previous_;
};

TEST_F(PlayerControlTest, TheLaserKeyPutsHimIntoTheFramesLightUpdatesAndTakesHimOut) {
  AttachedLightsServices services;
  Hold(*man_, "Rifle", kWeaponTypePrimary, WSWeapon, AmmoShotBullet);
  man_->GetWeapons().magazineSlots[0].muzzle->irDistance = 100.0f;
  Control();
  EXPECT_EQ(services.added, 0);
  input_.triggers = {PCAHeadlights};
  Control();
  ASSERT_TRUE(man_->ir);
  EXPECT_EQ(services.added, 1);
  EXPECT_TRUE(man_->lightRegistered);
  Control();
  EXPECT_EQ(services.added, 1) << "joined once";
  input_.triggers = {PCAHeadlights};
  Control();
  EXPECT_EQ(services.removed, 1);
  EXPECT_FALSE(man_->lightRegistered);
}

TEST_F(PlayerControlTest, TheLightBinocularAndHandGunKeysSwitchWhatHeHolds) {
  // The light key toggles the weapon's light and laser together, unless a scene holds the controls.
  input_.triggers = {PCAHeadlights};
  Control();
  EXPECT_TRUE(man_->lightWanted);
  EXPECT_TRUE(man_->ir);
  input_.scene = true;
  input_.triggers = {PCAHeadlights};
  Control();
  EXPECT_TRUE(man_->lightWanted);
  input_.scene = false;

  // Slots: 0 rifle, 1 hand gun, 2 binoculars.
  Hold(*man_, "Rifle", kWeaponTypePrimary, WSWeapon, AmmoShotBullet);
  Hold(*man_, "Pistol", kWeaponTypeHandGun, WSWeapon, AmmoShotBullet);
  Hold(*man_, "Glasses", 0, WSBinocular, AmmoShotBullet, true);
  struct Case {
    const char* what;
    int selected;
    bool handGun;
    PlayerControlAction key;
    int want;
  };
  const Case cases[] = {
      {"binoculars raised", 0, false, PCABinocular, 2},
      {"binoculars lowered to the rifle", 2, false, PCABinocular, 0},
      {"binoculars lowered to the hand gun chosen", 2, true, PCABinocular, 1},
      {"the hand-gun key from the rifle", 0, false, PCAHandgun, 1},
      {"the hand-gun key back to the rifle", 1, true, PCAHandgun, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    man_->SwitchMove(RStringCT(c.handGun ? "Pistol" : "Stand"));
    man_->GetWeapons().currentWeapon = c.selected;
    man_->handGun = c.handGun;
    input_.triggers = {c.key};
    Control();
    EXPECT_EQ(man_->GetWeapons().currentWeapon, c.want);
  }
}

TEST_F(PlayerControlTest, TheLeadersPostureFollowsHisDownAtOnceAndUpOneStepInTenSeconds) {
  Ref<AICenter> center = new AICenter(TWest, 1);
  Ref<AIGroup> group = new AIGroup();
  center->AddGroup(group);
  Ref<AIUnit> unit(new AIUnit(man_.GetRef()));
  man_->SetBrain(unit.GetRef());
  group->AddUnit(unit.GetRef());
  group->SetLeader(unit.GetRef());
  man_->leaderPosture = ManPosStand;
  man_->SwitchMove(RStringCT("Lie"));
  Control();
  EXPECT_EQ(man_->leaderPosture, ManPosLying);
  man_->SwitchMove(RStringCT("Kneel"));
  Control();
  EXPECT_EQ(man_->leaderPosture, ManPosLying);  // too soon after the last change
  now += 10.0f;
  Control();
  EXPECT_EQ(man_->leaderPosture, ManPosHandGunLying);
  Control();
  EXPECT_EQ(man_->leaderPosture, ManPosHandGunLying);
  now += 10.0f;
  Control();
  EXPECT_EQ(man_->leaderPosture, ManPosCrouch);
  now += 10.0f;
  Control();
  EXPECT_EQ(man_->leaderPosture, ManPosCrouch);  // he shows no more than his own
  man_->SetBrain(nullptr);
}

TEST_F(PlayerControlTest, TheRunEndsWithTheSelectionSeenAndTheLaserOffWithoutADesignator) {
  Hold(*man_, "Rifle", kWeaponTypePrimary, WSWeapon, AmmoShotBullet);
  Hold(*man_, "Designator", 0, WSBinocular, AmmoLaserDesignate, true);
  struct Case {
    int selected;
    bool wantLaser;
  };
  for (const Case c : {Case{1, true}, Case{0, false}}) {
    SCOPED_TRACE(c.selected);
    man_->GetWeapons().currentWeapon = c.selected;
    man_->GetWeapons().laserTargetOn = true;
    man_->selectedWeaponSeen = -1;
    Control();
    EXPECT_EQ(man_->GetWeapons().laserTargetOn, c.wantLaser);
    EXPECT_EQ(man_->selectedWeaponSeen, c.selected);
  }
}

// The look-around key that switches the free look's toggle on is still down for a while: the
// look neither resets nor turns in the two runs after the toggle came on; from the third the
// held key resets it. The centre key resets at once.
TEST_F(PlayerControlTest, TheHeldLookAroundKeyWaitsTwoRunsAfterTheToggleComesOn) {
  input_.freeLook = true;
  man_->lookYRotWanted = 0.3f;
  input_.lookToggle = true;
  input_.held = {{PCALookAround, 1.0f}, {PCAAimHeadLeft, 1.0f}};
  Control(0.02f);
  EXPECT_NEAR(man_->lookYRotWanted, 0.3f, 1e-6f) << "the run that sees the toggle come on";
  Control(0.02f);
  EXPECT_NEAR(man_->lookYRotWanted, 0.3f, 1e-6f) << "the run after it";
  Control(0.02f);
  EXPECT_EQ(man_->lookYRotWanted, 0.0f) << "the key held while the toggle is on resets the look";
  // Without the key the head-aim keys turn the look at once.
  input_.held = {{PCAAimHeadLeft, 1.0f}};
  Control(0.02f);
  EXPECT_GT(man_->lookYRotWanted, 0.0f);
  // Switched off and on again, the wait starts anew; the centre key does not wait.
  input_.lookToggle = false;
  Control(0.02f);
  input_.lookToggle = true;
  man_->lookYRotWanted = 0.3f;
  input_.held = {{PCALookAround, 1.0f}};
  input_.triggers = {PCALookCenter};
  Control(0.02f);
  EXPECT_EQ(man_->lookYRotWanted, 0.0f);
}

class WeaponDisplayServices : public ArmedViewServices {
public:
  void PlayerWeaponsChanged() override { changes++; }
  int changes = 0;
};

class WallSurface : public LandscapeSurface {
public:
  void ObjectCollision(AutoArray<CollisionContact>& contacts, Object* object, const ObjectVisualState& state,
                       bool ignoreStatic, bool* touchedStatic) const override {
    CollisionContact c;
    c.direction = Vector3(1.0f, 0.0f, 0.0f);
    c.under = 1.0f;
    contacts.Add(c);
  }
};

// Lying against a wall he cannot get up: he stays down, and when he has selected another weapon
// since the last run the interface is told so that it shows the new selection.
TEST_F(PlayerControlTest, AWeaponSelectedWhileHeCannotGetUpIsShownByTheInterface) {
  Hold(*man_, "Rifle", kWeaponTypePrimary, WSWeapon, AmmoShotBullet);
  Hold(*man_, "Pistol", kWeaponTypeHandGun, WSWeapon, AmmoShotBullet);
  WeaponDisplayServices display;
  ArmedViewServices* previousServices = SetArmedViewServices(&display);
  WallSurface wall;
  const LandscapeSurface* previousSurface = SetLandscapeSurface(&wall);
  struct Case {
    const char* what;
    bool wall;
    int seen;
    int wantChanges;
  };
  const Case cases[] = {
      {"a new selection while he cannot get up", true, 1, 1},
      {"the selection he had", true, 0, 0},
      {"nothing in the way: he gets up", false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLandscapeSurface(c.wall ? static_cast<const LandscapeSurface*>(&wall) : previousSurface);
    man_->SwitchMove(RStringCT("Lie"));
    man_->Moves().SetWantedMove(MoveRef(-1), false);
    man_->GetWeapons().currentWeapon = 0;
    man_->selectedWeaponSeen = c.seen;
    display.changes = 0;
    input_.triggers = {PCAStand};
    Control();
    EXPECT_EQ(display.changes, c.wantChanges);
    EXPECT_STREQ(Target(), c.wall ? "Lie" : "Stand");
    EXPECT_EQ(man_->selectedWeaponSeen, 0);
  }
  SetLandscapeSurface(previousSurface);
  SetArmedViewServices(previousServices);
}

// The player's cursor turns with his wanted weapon pitch and yaw (and his look while he commands
// his group) and goes into the world by his frame; with the weapons held away it is where he
// looks; another soldier's cursor stays as asked.
TEST_F(PlayerControlTest, TheCursorFollowsTheWantedAimOrTheEyes) {
  Matrix4P frame;
  frame.SetRotationY(0.5f);
  frame.SetPosition(Vector3(3.0f, 0.0f, 4.0f));
  man_->SetTransform(frame);
  man_->gunXRotWanted = 0.2f, man_->gunYRotWanted = 0.3f;
  man_->lookXRotWanted = 0.15f, man_->lookXRotWantedBase = 0.05f, man_->lookYRotWanted = -0.1f;
  const auto along = [](float pitch, float yaw) {
    return Vector3(-std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch));
  };
  const auto near = [](const Vector3& a, const Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
  };
  const auto cursor = [this] {
    Vector3 d(0.0f, 0.0f, 1.0f);
    static_cast<const Object&>(*man_).AdjustCursorDirection(d);
    return d;
  };
  near(cursor(), frame.Orientation() * along(0.2f, 0.3f));
  input_.commands = true;
  near(cursor(), frame.Orientation() * along(0.3f, 0.2f));
  input_.commands = false;
  man_->SwitchMove(RStringCT("Busy"));
  near(cursor(), man_->GetViewDirection());
  man_->SwitchMove(RStringCT("Stand"));
  input_.player = nullptr;
  near(cursor(), Vector3(0.0f, 0.0f, 1.0f));
}

}  // namespace
}  // namespace soldier_test
