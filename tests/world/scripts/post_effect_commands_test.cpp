// The post-effect script commands as a mission script meets them (registered by the world),
// driving the device engine's custom and built-in effects over the game clock.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../../d3d9/post_effect_test_kinds.hpp"
#include "../../script/script_test_support.hpp"
#include "../world_fixture.hpp"
#include "script/evaluator/game_state.hpp"

namespace {

using namespace post_effect_testing;

// Runs mission-script text against an EngineDD9 of the test's own, which stands in TheEngine's
// place while a test runs. The script locals live in vars_, which outlasts each Run call, so an
// effect created in one call is reached as _h in the next. The clock is set by hand, and a commit
// moves on only when the test both changes now and draws the effect.
class PostEffectCommandsTest : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    savedNow_ = now;
    now = Time(60000);
    previousEngine_ = TheEngine;
    // TheEngine only borrows the pointer. engine_ stays the owner, so TearDown has to put the
    // previous engine back before it resets engine_.
    TheEngine = engine_.get();
    ns_ = new GameDataNamespace(nullptr, "", false);
    hold_ = ns_;
    state_.BeginContext(&vars_);
  }
  void TearDown() override {
    // The evaluator is reached through GGameState() and not owned here, so an error that a test
    // provoked on purpose is cleared before the context ends.
    state_.SetError(EvalOK);
    state_.EndContext();
    vars_.Clear();
    hold_.Free();
    TheEngine = previousEngine_;
    // kinds_ was built on *engine_, so it goes first.
    kinds_.reset();
    engine_.reset();
    now = savedNow_;
    WorldTest::TearDown();
  }
  // Gives the value of the last expression as text. An error does not show in that text, so tests
  // of failing scripts ask Error() afterwards; clearing it first makes the answer belong to this
  // text alone.
  std::string Run(const std::string& text) {
    state_.SetError(EvalOK);
    const GameValue v = state_.EvaluateMultiple(text.c_str(), EvalOptions(), ns_);
    return v.GetText().CStr();
  }
  EvalError Error() const { return state_.GetErrorCode(); }
  int Handle(const char* var) {
    GameValue v;
    vars_.VarGet(var, v);
    return static_cast<int>(v.GetScalar());
  }
  // Null when no record has the handle, and also when the effect is of another type than E. The
  // pointer is borrowed from the chain's record.
  template <class E>
  E* Effect(int handle) {
    for (const EngineDD9::PostProcessHndl& h : engine_->Chain().handles)
      if (h.hndl == handle) return dynamic_cast<E*>(h.ppEffect.GetRef());
    return nullptr;
  }
  int Records() { return engine_->Chain().handles.Size(); }

  script_test::TestLocalizer texts_;
  GameState& state_ = GGameState();
  GameVarSpace vars_;
  GameDataNamespace* ns_ = nullptr;
  Ref<GameDataNamespace> hold_;
  std::unique_ptr<EngineDD9> engine_ = std::make_unique<EngineDD9>();
  // Must stay declared after engine_, because members are initialised in declaration order and
  // this one takes *engine_.
  std::unique_ptr<PostEffectKinds> kinds_ = std::make_unique<PostEffectKinds>(*engine_);
  Engine* previousEngine_ = nullptr;
  Time savedNow_;
};

TEST_F(PostEffectCommandsTest, CreateAdjustCommitDriveAnEffectOverTheGameClock) {
  Run("_h = ppEffectCreate [\"radialblur\", 105]; _h ppEffectEnable true;"
      "_h ppEffectAdjust [0.11, 0.21, 0.46, 0.86]; _h ppEffectCommit 2");
  ASSERT_EQ(Error(), EvalOK);
  const int h = Handle("_h");
  TestRadialBlur* blur = Effect<TestRadialBlur>(h);
  ASSERT_NE(blur, nullptr);
  EXPECT_EQ(blur->priority, 105);
  EXPECT_TRUE(blur->IsEnabled());
  EXPECT_EQ(Run("ppEffectCommitted _h"), "false");
  now = now.AddSeconds(1.0f);
  blur->Do(false);
  // Halfway through the 2 second commit the drawn value is midway: powerX starts at 0.01, and 0.01
  // + (0.11 - 0.01) / 2 = 0.06.
  EXPECT_FLOAT_EQ(blur->drawn.powerX, 0.06f);
  EXPECT_FLOAT_EQ(blur->drawn.offsetY, 0.46f);
  EXPECT_EQ(Run("ppEffectCommitted _h"), "false");
  now = now.AddSeconds(1.0f);
  blur->Do(false);
  EXPECT_EQ(Run("ppEffectCommitted _h"), "true");
  EXPECT_FLOAT_EQ(blur->drawn.powerY, 0.21f);

  // Switched off, a commit is not completed however long it waits; drawn again, it is.
  Run("_h ppEffectEnable false; _h ppEffectAdjust [0, 0, 0, 0]; _h ppEffectCommit 1");
  now = now.AddSeconds(10.0f);
  blur->Do(false);
  EXPECT_EQ(Run("ppEffectCommitted _h"), "false");
  Run("_h ppEffectEnable true");
  // One draw is enough: the 10 seconds already passed exceed the 1 second commit, so the values
  // land on the target instead of starting the blend afresh.
  blur->Do(false);
  EXPECT_EQ(Run("ppEffectCommitted _h"), "true");
  EXPECT_EQ(blur->drawn.powerX, 0.0f);

  // The built-in instance by name: adjusted target, seen after the commit.
  auto* builtIn = static_cast<TestChromAber*>(engine_->Chain().ppChromAber.GetRef());
  // The commit spells the name in lower case and must still reach the same instance. With a time
  // of 0 the new values are in lastPars at once, without a Do call.
  Run("\"ChromAberration\" ppEffectEnable true; \"ChromAberration\" ppEffectAdjust [0.2, 0.1, true];"
      "\"chromaberration\" ppEffectCommit 0");
  EXPECT_EQ(Error(), EvalOK);
  EXPECT_TRUE(builtIn->IsEnabled());
  EXPECT_TRUE(builtIn->interp.lastPars.aspectCorrection);
  EXPECT_FLOAT_EQ(builtIn->interp.lastPars.powerX, 0.2f);
  // An unknown name counts as committed, so a script that waits for it does not wait forever.
  EXPECT_EQ(Run("ppEffectCommitted \"Nonsense\""), "true");
  Run("\"ChromAberration\" ppEffectAdjust [0.3, 0.1, true]; \"ChromAberration\" ppEffectCommit 3");
  EXPECT_EQ(Run("ppEffectCommitted \"ChromAberration\""), "false");
}

TEST_F(PostEffectCommandsTest, ListCreationMakesAllOrNothing) {
  // Later counts are compared with this one, so the test does not depend on how many records the
  // engine starts with.
  const int before = Records();
  EXPECT_EQ(Run("_l = ppEffectCreate [[\"RadialBlur\", 100], [\"FilmGrain\", 2000]]; count _l"), "2");
  EXPECT_EQ(Records(), before + 2);
  EXPECT_EQ(Run("ppEffectCreate []"), "[]");
  // The second pair fails: the first effect goes again, and nothing is answered.
  EXPECT_EQ(Run("ppEffectCreate [[\"WetDistortion\", 700], [\"SSAO\", 710]]"), "<null>");
  EXPECT_EQ(Records(), before + 2);
  EXPECT_TRUE(log_.AnyContains("Unrecognized post process type"));
  EXPECT_TRUE(log_.AnyContains("Post process effect creation failed"));
  // A single pair that fails answers -1, where a failed list answers nothing at all.
  EXPECT_EQ(Run("ppEffectCreate [\"Nonsense\", 3]"), "-1");
  Run("ppEffectDestroy _l");
  EXPECT_EQ(Records(), before);
}

TEST_F(PostEffectCommandsTest, BadOperandsReportAndChangeNothing) {
  Run("_h = ppEffectCreate [\"RadialBlur\", 300]; _c = ppEffectCreate [\"ColorInversion\", 301]");
  TestRadialBlur* blur = Effect<TestRadialBlur>(Handle("_h"));
  ASSERT_NE(blur, nullptr);
  const struct {
    const char* script;
    // Null means that the log is not checked for this row, not that it must be empty.
    const char* message;
    EvalError error;
  } cases[] = {
      {"-1 ppEffectEnable true", "Invalid post effect handle.", EvalOK},
      {"\"nothing\" ppEffectEnable true", nullptr, EvalOK},
      {"_h ppEffectAdjust []", "Too many post effect params set", EvalDim},
      {"_h ppEffectAdjust [1, \"x\"]", "Too many post effect params set", EvalDim},
      {"_h ppEffectAdjust [1, 2, 3]", "Incorrect number of post effect params", EvalDim},
      {"_h ppEffectAdjust [1, [2, 3], \"x\"]", "Too many post effect params set", EvalDim},
      {"\"ChromAberration\" ppEffectAdjust [1, 2, 3]", nullptr, EvalType},
      {"\"WetDistortion\" ppEffectAdjust [1,2,3,4,5,6,7,8,9,10,11,12,13,14]", nullptr, EvalDim},
      {"\"ColorCorrections\" ppEffectAdjust [1, 1, 0, [0,0,0], [1,1,1,1], [1,1,1,1]]", nullptr, EvalDim},
      {"\"RadialBlur\" ppEffectAdjust [1, 2, 3]", nullptr, EvalDim},
  };
  for (const auto& c : cases) {
    // Cleared for each row, so a message left by an earlier row cannot satisfy this one.
    log_.Clear();
    Run(c.script);
    EXPECT_EQ(Error(), c.error) << c.script;
    if (c.message) {
      EXPECT_TRUE(log_.AnyContains(c.message)) << c.script;
    }
    // interp.pars takes the adjusted values before any commit, so a half-applied array would show
    // here: [1, "x"] would leave 1 in place of the initial 0.01.
    EXPECT_FLOAT_EQ(blur->interp.pars.powerX, 0.01f) << c.script;
  }
  log_.Clear();
  EXPECT_EQ(Run("ppEffectCommitted -1"), "true");
  EXPECT_TRUE(log_.AnyContains("Invalid post effect handle."));
  Run("ppEffectDestroy [true]");
  EXPECT_TRUE(log_.AnyContains("Invalid post effect parameter type."));
  EXPECT_NE(Effect<TestRadialBlur>(Handle("_h")), nullptr);

  // Handles from numbers: nearest, ties to even; a negative commit time is 0.
  const int h = Handle("_h"), c = Handle("_c");
  // Two neighbouring handles are needed, so that one is even and the other odd whichever number
  // the engine gives first.
  ASSERT_EQ(c, h + 1);
  const int even = h % 2 == 0 ? h : c, odd = h % 2 == 0 ? c : h;
  Run("_h ppEffectAdjust [0.5, 0.5, 0.5, 0.5]; _c ppEffectAdjust [0.5, 0.5, 0.5]; _h ppEffectCommit 5;"
      "_c ppEffectCommit 5");
  // If the even handle is 4, these are 3.5 and 4.5, and both must find 4. Cutting off the fraction
  // would turn 3.5 into 3, and rounding halves up would turn 4.5 into 5.
  vars_.VarSet("_below", GameValue(static_cast<float>(even) - 0.5f), false);
  vars_.VarSet("_above", GameValue(static_cast<float>(even) + 0.5f), false);
  // Both effects have a 5 second commit pending and neither is enabled. The even one alone must
  // change: its commit is replaced by one of no length, complete without a draw.
  Run("_below ppEffectCommit -5; _above ppEffectEnable true");
  EXPECT_TRUE(engine_->IsPostEffectCommitted(even));
  EXPECT_FALSE(engine_->IsPostEffectCommitted(odd));
  // Asked through the base type, since the even handle may belong to either of the two effects.
  EXPECT_TRUE(Effect<EngineDD9::PostProcess>(even)->IsEnabled());
  EXPECT_FALSE(Effect<EngineDD9::PostProcess>(odd)->IsEnabled());
}

TEST_F(PostEffectCommandsTest, BooleansTurnAnOptionOnInTheHandleAndTheNameForms) {
  Run("_a = ppEffectCreate [\"ChromAberration\", 400]; _g = ppEffectCreate [\"FilmGrain\", 430]");
  TestChromAber* aber = Effect<TestChromAber>(Handle("_a"));
  TestFilmGrain* grain = Effect<TestFilmGrain>(Handle("_g"));
  ASSERT_TRUE(aber && grain);
  Run("_a ppEffectAdjust [0.1, 0.1, true]");
  EXPECT_TRUE(aber->interp.pars.aspectCorrection);
  Run("_a ppEffectAdjust [0.1, 0.1, false]");
  EXPECT_FALSE(aber->interp.pars.aspectCorrection);
  Run("_g ppEffectAdjust [0.3, 1, 2, 0, 1, false]");
  EXPECT_FALSE(grain->interp.pars.monochromatic);
  Run("_g ppEffectAdjust [0.3, 1, 2, 0, 1, true]");
  EXPECT_TRUE(grain->interp.pars.monochromatic);
  EXPECT_FLOAT_EQ(grain->interp.pars.intensity, 0.3f);

  // The static_cast relies on the built-in slot holding the test's kind; unlike Effect, it would
  // not give null for another type.
  auto* builtIn = static_cast<TestFilmGrain*>(engine_->Chain().ppFilmGrain.GetRef());
  Run("\"FilmGrain\" ppEffectAdjust [0.5, 1, 2, 0, 1, false]");
  EXPECT_EQ(Error(), EvalOK);
  EXPECT_FALSE(builtIn->interp.pars.monochromatic);
  Run("\"FilmGrain\" ppEffectAdjust [0.5, 1, 2, 0, 1, true]");
  EXPECT_TRUE(builtIn->interp.pars.monochromatic);
  // The last parameter must be a real boolean: the number 1 is a type error, not a way to say
  // true.
  Run("\"FilmGrain\" ppEffectAdjust [0.5, 1, 2, 0, 1, 1]");
  EXPECT_EQ(Error(), EvalType);
}

}  // namespace
