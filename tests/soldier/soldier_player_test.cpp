// The player's control of his soldier, with the user's actions injected through the player
// input: the movement families and speed caps, the slow walk of analog input, the walk toggle,
// posture keys on slopes, a pending external move, and the once-per-poll run of the control.

#include <map>
#include <set>
#include <vector>

#include "d3d9/engine_recording.hpp"
#include "entity/damage/damage_record.hpp"
#include "soldier/soldier_player_input.hpp"
#include "soldier_fixture.hpp"

namespace soldier_test {
namespace {

const char* PlayerGraph() {
  return R"(
class CfgPlayerMoves {
  class ManActions { Default = ""; Stop = ""; Die = ""; WalkF = ""; SlowF = ""; FastF = ""; PlayerProne = "";
    PlayerStand = ""; CanNotMove = ""; };
  class Actions {
    class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0;
      Default = ""; Stop = ""; Die = ""; WalkF = ""; SlowF = ""; FastF = ""; PlayerProne = ""; PlayerStand = "";
      CanNotMove = ""; };
    class StandActions : NoActions { upDegree = 10; turnSpeed = 1; limitFast = 4; Default = "Stand"; Stop = "Stand";
      Die = "Stand"; WalkF = "Walk"; SlowF = "Slow"; FastF = "Fast"; PlayerProne = "Lie"; PlayerStand = "Stand"; };
    class LyingActions : NoActions { upDegree = 4; limitFast = 1; Default = "Lie"; Stop = "Lie"; PlayerStand = "Stand";
      CanNotMove = "Lie"; };
  };
  class BlendAnims { empty[] = {}; };
  class States {
    class Stand : MoveBase { connectTo[] = {"Walk", 1, "Slow", 1, "Fast", 1, "Lie", 1, "A", 1}; };
    class Walk : MoveBase { connectTo[] = {"Stand", 1}; };
    class Slow : MoveBase { connectTo[] = {"Stand", 1}; };
    class Fast : MoveBase { connectTo[] = {"Stand", 1}; };
    class Lie : MoveBase { actions = "LyingActions"; connectTo[] = {"Stand", 1}; };
    class A : MoveBase { speed = -0.5; looped = 0; connectTo[] = {"Stand", 1}; };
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
  bool InputSuspended() const override { return suspended; }

  unsigned poll = 0;
  bool suspended = false;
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

  // While the world holds the input back he stands still whatever is pressed, and what was
  // asked of him still plays.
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

}  // namespace
}  // namespace soldier_test
