// The per-entity move state: advancing phases at the moves' speeds, looped and one-shot moves,
// taking queued moves, reversing a blend, refused targets, and its save keys.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "app/input/difficulty_settings.hpp"
#include "config/archive/param_archive.hpp"
#include "core/io/qo_stream.hpp"
#include "model/animation/animation_rt.hpp"
#include "model/animation/animation_rt_bank.hpp"
#include "moves_fixture.hpp"
#include "sim/soldier/moves/moves_state.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using soldier_test::MoveBaseClass;
using soldier_test::ParseConfig;
using soldier_test::WriteAnimation;

// Each test gets its own temporary directory, parsed configuration, graph, state and blend, since
// gtest builds a new fixture object per test. The usual path is SwitchMove to place the blend on a
// move at once, SetTarget to ask for another through the graph's transitions, then Advance to run
// time. The blend lives outside the state, so a test can read or set its phases directly between
// calls.
class MovesStateTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Both files are written before the graph is loaded, because the Loop and Once classes name
    // them. The step of 2 along z is the number behind the distances checked later.
    WriteAnimation(dir_.Str() + "/loop.rtm", 2.0f);
    WriteAnimation(dir_.Str() + "/once.rtm", 2.0f);
    const std::string text = std::string(MoveBaseClass()) + R"(
class CfgStateMoves {
  class ManActions { Default = ""; };
  class Actions {
    class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0; Default = ""; };
    class StandActions : NoActions { upDegree = 10; Default = "Stand"; };
    class LyingActions : NoActions { upDegree = 4; Default = "Lie"; };
  };
  class BlendAnims { empty[] = {}; };
  class Interpolations { g[] = {0.1, "Stand", "Walk"}; };
  transitionsSimple[] = {"Stand", "Lie", 1};
  class States {
    class Stand : MoveBase {};
    class Walk : MoveBase { speed = -2; };
    class Lie : MoveBase { actions = "LyingActions"; };
    class Instant : MoveBase { speed = 200000; };
    class Loop : MoveBase { file = "DIR/loop.rtm"; looped = 1; soundEnabled = 1; soundEdge[] = {0.25, 0.75};
      soundOverride = "step"; };
    class Once : MoveBase { file = "DIR/once.rtm"; looped = 0; };
    class Alone : MoveBase {};
    class Skilled : MoveBase { skillSpeedCoef = 3; };
  };
};
)";
    std::string resolved = text;
    // The temporary directory is known only at run time, so its path is put in for DIR here. The
    // search is case-sensitive, which leaves enableDirectControl in the base class untouched.
    for (size_t at = resolved.find("DIR"); at != std::string::npos; at = resolved.find("DIR", at)) {
      resolved.replace(at, 3, dir_.Str());
    }
    ASSERT_TRUE(ParseConfig(file_, resolved));
    graph_ = new MovesTypeMan;
    graph_->Load(file_, "CfgStateMoves");
  }
  // The graph is released before the bank is cleared. The bank is reached through a static call,
  // so its contents would otherwise carry over into the next test of the same process.
  void TearDown() override {
    graph_.Free();
    AnimationRTBank::Clear();
  }
  // Looks the move up by its class name, so the tests don't depend on the order of the States
  // class. The reference carries no action context, and the graph must already be loaded.
  MoveRef M(const char* name) const { return MoveRef(graph_->GetMoveIndex(name)); }

  test_support::RecordingFrameFunctions rec_;
  test_support::TempDir dir_;
  ParamFile file_;
  Ref<MovesTypeMan> graph_;
  // The 10 is the default up degree, the same value StandActions uses.
  MovesState state_{10};
  MoveBlend blend_;
  MoveStepInfo info_;
  bool finished_ = false;
};

TEST_F(MovesStateTest, PhasesAdvanceAtTheMovesSpeeds) {
  // A speed of -2 is a two-second move: 0.5 phase per second.
  state_.SwitchMove(blend_, *graph_, M("Walk"));
  // Half a second at 0.5 phase per second gives a step of 0.25.
  EXPECT_TRUE(state_.Advance(blend_, *graph_, 0.5f, 1.0f, info_, finished_));
  EXPECT_FLOAT_EQ(blend_.primary.time, 0.25f);
  EXPECT_FLOAT_EQ(blend_.primary.timeStep, 0.25f);
  // The 0.75 of phase left, at 0.5 per second, takes 1.5 seconds.
  EXPECT_FLOAT_EQ(blend_.GetRemainingTime(*graph_), 1.5f);
  // An effective speed above 1e5 finishes in the step, at phase 0.
  state_.SwitchMove(blend_, *graph_, M("Instant"));
  // Plain multiplication would give 0.01 x 200000 = 2000 phases here.
  state_.Advance(blend_, *graph_, 0.01f, 1.0f, info_, finished_);
  EXPECT_TRUE(blend_.finished);
  EXPECT_EQ(blend_.primary.time, 0.0f);
  // The skill factor counts as far as the applying difficulty level's animation speed says:
  // in full without a level, half of it at 0.5.
  const DifficultySettings saved = GDifficultySettings;
  // The settings are global, so a copy is kept and put back at the end. The checks in between are
  // EXPECT, not ASSERT, so a failing one still reaches the restore.
  GDifficultySettings.levels.clear();
  EXPECT_FLOAT_EQ(graph_->GetMoveInfo(M("Skilled").id)->GetEffectiveSpeed(), 3.0f);
  DifficultyLevel level;
  level.animSpeedCoef = 0.5f;
  GDifficultySettings.levels = {level};
  GDifficultySettings.currentLevel = 0;
  state_.SwitchMove(blend_, *graph_, M("Skilled"));
  state_.Advance(blend_, *graph_, 0.1f, 1.0f, info_, finished_);
  // The factor's excess over 1 is what gets halved: 1 + (3 - 1) x 0.5 = 2, and 0.1 s at speed 2
  // gives 0.2.
  EXPECT_FLOAT_EQ(blend_.primary.time, 0.2f);
  GDifficultySettings = saved;
}

TEST_F(MovesStateTest, LoopedMovesWrapOneShotMovesStopAtTheirEnd) {
  ASSERT_NE(graph_->GetMoveAnimation(M("Loop").id), nullptr);
  EXPECT_TRUE(graph_->GetMoveAnimation(M("Loop").id)->IsLooped());
  state_.SwitchMove(blend_, *graph_, M("Loop"));
  // At speed 1 this advances 2.5 phases: two whole cycles and a half, so the phase wraps to 0.5
  // while the distance still counts the full 2.5.
  state_.Advance(blend_, *graph_, 2.5f, 1.0f, info_, finished_);
  EXPECT_FLOAT_EQ(blend_.primary.time, 0.5f);
  EXPECT_TRUE(finished_);
  // Distance: the step of one cycle (z = 2) over the phase advanced, backwards.
  EXPECT_FLOAT_EQ(info_.z, -5.0f);
  // The first sound edge passed, even index.
  EXPECT_TRUE(info_.stepEvent);
  EXPECT_TRUE(info_.stepParity);
  EXPECT_STREQ(info_.stepSound.CStr(), "step");

  MoveStepInfo once;
  // Fresh outputs are used because finished_ is already true from the looped move and would hide a
  // missing write.
  bool finished = false;
  state_.SwitchMove(blend_, *graph_, M("Once"));
  state_.Advance(blend_, *graph_, 2.5f, 1.0f, once, finished);
  EXPECT_EQ(blend_.primary.time, 1.0f);
  // The step is cut to the phase really played, 1 and not 2.5, and the distance follows it: 2 x 1,
  // backwards.
  EXPECT_FLOAT_EQ(blend_.primary.timeStep, 1.0f);
  EXPECT_TRUE(finished);
  EXPECT_FLOAT_EQ(once.z, -2.0f);
}

TEST_F(MovesStateTest, QueuedMovesAreTakenByTheirTransitionKind) {
  Ref<ActionContextBase> context(new ActionContextBase);
  state_.SwitchMove(blend_, *graph_, M("Stand"));
  bool changed = false;
  // Interpolated: the blend starts at once.
  ASSERT_TRUE(state_.SetTarget(blend_, *graph_, changed, MoveRef(M("Walk").id, context.GetRef()), false));
  EXPECT_TRUE(changed);
  // The 6 in the expected factor is interpolationSpeed from MoveBase.
  state_.Advance(blend_, *graph_, 0.05f, 1.0f, info_, finished_);
  EXPECT_EQ(blend_.primary.move.id, M("Walk").id);
  EXPECT_EQ(blend_.secondary.move.id, M("Stand").id);
  EXPECT_FLOAT_EQ(blend_.factor, 0.3f);  // 0 + 0.05 x 6
  // Back toward the secondary: the blend runs the other way, no search.
  blend_.primary.move.context.Free();
  ASSERT_TRUE(state_.SetTarget(blend_, *graph_, changed, M("Stand"), false));
  EXPECT_TRUE(changed);
  EXPECT_EQ(blend_.primary.move.id, M("Stand").id);
  // The factor is the primary's weight, so swapping the two moves turns 0.3 into 1 - 0.3 = 0.7.
  // Stand weighs 0.7 before and after, and the pose doesn't jump.
  EXPECT_FLOAT_EQ(blend_.factor, 0.7f);
  EXPECT_EQ(state_.GetQueue().Size(), 0);
  // Simple: waits for the end of the move, then switches; the posture class changes.
  for (int i = 0; i < 10; i++) state_.Advance(blend_, *graph_, 0.1f, 1.0f, info_, finished_);
  // Each 0.1 s step adds 0.6, so the factor passes 1 early in the loop. The exact comparison
  // relies on it being capped there.
  ASSERT_EQ(blend_.factor, 1.0f);
  state_.SwitchMove(blend_, *graph_, M("Stand"));
  ASSERT_TRUE(state_.SetTarget(blend_, *graph_, changed, M("Lie"), false));
  state_.Advance(blend_, *graph_, 0.5f, 1.0f, info_, finished_);
  EXPECT_EQ(blend_.primary.move.id, M("Stand").id);
  // The global clock is moved so that the posture change gets a time distinct from the earlier
  // steps; it is set back at the end for the other tests.
  now = now + 1.0f;
  // 0.5 + 0.6 passes the end of Stand, which marks the blend finished. The following short step is
  // the one after which Lie must be in place.
  state_.Advance(blend_, *graph_, 0.6f, 1.0f, info_, finished_);
  EXPECT_TRUE(blend_.finished);
  state_.Advance(blend_, *graph_, 0.01f, 1.0f, info_, finished_);
  EXPECT_EQ(blend_.primary.move.id, M("Lie").id);
  EXPECT_EQ(state_.GetUpDegree(blend_.primary, *graph_), 4);
  EXPECT_EQ(state_.GetUpDegreeChangeTime(), now);
  now = now - 1.0f;
}

TEST_F(MovesStateTest, AWantedMoveKeptUntilReachedIsLetGoThereAHeldOneIsNot) {
  // Through Stand -> Lie (simple: at the end of Stand) the posture key's move stays wanted, and
  // is forgotten once the blend rests on it; a move held ready stays wanted there.
  struct Case {
    bool untilReached;
    int wantedThere;  // -1 forgotten, else the move still wanted
  };
  // Both cases share one state and blend, so each begins by switching back to Stand.
  for (const Case c : {Case{true, -1}, Case{false, M("Lie").id}}) {
    SCOPED_TRACE(c.untilReached ? "until reached" : "held");
    state_.SwitchMove(blend_, *graph_, M("Stand"));
    if (c.untilReached) state_.SetWantedMoveUntilReached(M("Lie"));
    else state_.SetWantedMove(M("Lie"), true);
    bool changed = false;
    // The wanted move is recorded separately from the queue, so the target is still set explicitly
    // to start the way to Lie.
    ASSERT_TRUE(state_.SetTarget(blend_, *graph_, changed, M("Lie"), false));
    state_.Advance(blend_, *graph_, 0.5f, 1.0f, info_, finished_);
    ASSERT_EQ(blend_.primary.move.id, M("Stand").id);
    EXPECT_EQ(state_.GetWantedMove().id, M("Lie").id) << "on the way";
    EXPECT_TRUE(state_.KeepsWanted());
    // Stand has half a phase left, so a few steps suffice; the bound of 20 turns a move that never
    // arrives into a failure instead of a hang.
    for (int i = 0; i < 20 && blend_.primary.move.id != M("Lie").id; i++) {
      state_.Advance(blend_, *graph_, 0.1f, 1.0f, info_, finished_);
    }
    ASSERT_EQ(blend_.primary.move.id, M("Lie").id);
    // One more step is run with Lie already primary, since letting go is expected once the blend
    // rests there.
    state_.Advance(blend_, *graph_, 0.01f, 1.0f, info_, finished_);
    EXPECT_EQ(state_.GetWantedMove().id, c.wantedThere);
    EXPECT_EQ(state_.KeepsWanted(), c.wantedThere >= 0);
  }
}

TEST_F(MovesStateTest, AnUnreachableTargetIsRefusedAndTheMoveKeepsPlaying) {
  MovesState fresh(10);
  EXPECT_EQ(fresh.GetUpDegreeChangeTime(), now + 5.0f);
  state_.SwitchMove(blend_, *graph_, M("Stand"));
  // Starts as true so that the check below proves a refusal writes false. Alone appears in neither
  // the interpolations nor the simple transitions, so no path leads to it.
  bool changed = true;
  EXPECT_FALSE(state_.SetTarget(blend_, *graph_, changed, M("Alone"), false));
  EXPECT_FALSE(changed);
  EXPECT_EQ(state_.GetQueue().Size(), 0);
  EXPECT_EQ(blend_.primary.move.id, M("Stand").id);
  EXPECT_STREQ(state_.GetTargetMoveName(*graph_, blend_.primary.move.id), "Stand");
}

TEST_F(MovesStateTest, SaveAndLoadRoundTrip) {
  state_.SwitchMove(blend_, *graph_, M("Walk"));
  blend_.primary.time = 0.375f;
  blend_.secondary.move = M("Stand");
  blend_.secondary.time = 0.5f;
  blend_.factor = 0.25f;
  blend_.finished = true;
  ParamArchiveSave save(1);
  ASSERT_EQ(state_.Serialize(save, "move", blend_, *graph_), 0);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  const std::string text(out.str(), out.pcount());
  EXPECT_NE(text.find("movePrimary"), std::string::npos);
  // The move is saved by name, not as a graph index.
  EXPECT_NE(text.find("\"Walk\""), std::string::npos);

  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad load;
  ASSERT_TRUE(load.LoadStream(in));
  // Built with 0, so the 10 expected below can only come from the archive.
  MovesState loaded(0);
  MoveBlend blend;
  // Loading takes two passes over the same state and blend, first then second; the values are
  // checked after both.
  load.SetPass(ParamArchive::PassFirst);
  ASSERT_EQ(loaded.Serialize(load, "move", blend, *graph_), 0);
  load.SetPass(ParamArchive::PassSecond);
  ASSERT_EQ(loaded.Serialize(load, "move", blend, *graph_), 0);
  EXPECT_EQ(loaded.GetDefaultUpDegree(), 10);
  EXPECT_EQ(blend.primary.move.id, M("Walk").id);
  EXPECT_FLOAT_EQ(blend.primary.time, 0.375f);
  EXPECT_EQ(blend.primary.timeStep, 0.0f);
  EXPECT_EQ(blend.secondary.move.id, M("Stand").id);
  EXPECT_FLOAT_EQ(blend.secondary.time, 0.5f);
  EXPECT_FLOAT_EQ(blend.factor, 0.25f);
  EXPECT_TRUE(blend.finished);
}

}  // namespace

namespace {

// A secondary of -1 stands for no second move, used with factor 1, which puts the whole weight on
// the primary. The secondary's step and the finished flag keep their defaults.
MoveBlend Blend(int primary, float time, float step, int secondary, float secondaryTime, float factor) {
  MoveBlend b;
  b.primary.move = MoveRef(primary);
  b.primary.time = time;
  b.primary.timeStep = step;
  b.secondary.move = MoveRef(secondary);
  b.secondary.time = secondaryTime;
  b.factor = factor;
  return b;
}

// Drawing between two simulation states: the pairings the blend can be found in.
TEST(MoveBlendInterpolation, PairsTheMovesOfBothStates) {
  struct Case {
    const char* what;
    MoveBlend a, b;
    // Position between the states: 0 is a, 1 is b. In the last row 0.7 is nearer b, so b is
    // expected whole, with nothing averaged.
    float t;
    int primary, secondary;
    float primaryTime, secondaryTime, factor;
  };
  // In the first row 0.9 to 0.1 runs forward through 1, so halfway is 0, not 0.5. In the second, a
  // swapped is move 1 at 0.2 with factor 0.2, which averages with b to 0.3 and 0.3. In the third,
  // move 1 averages to 0.45 while the new move and factor come from b. In the fifth, half of b's
  // step is taken off: 0.02 - 0.025 = -0.005, which wraps to 0.995.
  const Case cases[] = {
      {"same moves: phases across 1, factor lerped", Blend(1, 0.9f, 0, 2, 0.1f, 0.2f), Blend(1, 0.1f, 0, 2, 0.3f, 0.6f),
       0.5f, 1, 2, 0.0f, 0.2f, 0.4f},
      {"crossed pairing swapped first", Blend(2, 0.5f, 0, 1, 0.2f, 0.8f), Blend(1, 0.4f, 0, 2, 0.5f, 0.4f), 0.5f, 1, 2,
       0.3f, 0.5f, 0.3f},
      {"fully on the move the other blends out", Blend(1, 0.4f, 0, -1, 0, 1), Blend(3, 0.0f, 0, 1, 0.5f, 0.1f), 0.5f,
       3, 1, 0.0f, 0.45f, 0.1f},
      {"complete once the dominant move leads: the later, wound back", Blend(1, 0.3f, 0, -1, 0, 1),
       Blend(5, 0.0f, 0, 4, 0.2f, 0.0f), 0.5f, 4, 5, 0.2f, 0.0f, 1.0f},
      {"wound back across the loop's start", Blend(1, 0.3f, 0, -1, 0, 1), Blend(4, 0.02f, 0.05f, -1, 0, 1), 0.5f, 4,
       -1, 0.995f, 0.0f, 1.0f},
      {"unrelated blends: the nearer state", Blend(1, 0.1f, 0, 2, 0.2f, 0.7f), Blend(3, 0.3f, 0, 4, 0.4f, 0.6f), 0.7f,
       3, 4, 0.3f, 0.4f, 0.6f},
  };
  for (const Case& c : cases) {
    MoveBlend out;
    c.a.Interpolate(c.b, c.t, out);
    EXPECT_EQ(out.primary.move.id, c.primary) << c.what;
    EXPECT_EQ(out.secondary.move.id, c.secondary) << c.what;
    // Phases are compared with a tolerance, as wrapping and averaging leave rounding errors. The
    // row's text is printed to tell which pairing failed.
    EXPECT_NEAR(out.primary.time, c.primaryTime, 1e-5f) << c.what;
    EXPECT_NEAR(out.secondary.time, c.secondaryTime, 1e-5f) << c.what;
    EXPECT_NEAR(out.factor, c.factor, 1e-5f) << c.what;
  }
}

}  // namespace
