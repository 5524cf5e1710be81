// Custom post effects by handle: creation rules, the list's order, the functions on unknown
// handles, the reset of the whole post-effect state, its save and load (also in the middle of a
// commit, and from damaged saves), and the hit, movement and tired special effects.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "d3d9/special_effects.hpp"
#include "post_effect_archive.hpp"
#include "post_effect_test_kinds.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

using namespace post_effect_testing;
using Chain = EngineDD9::PostProcessChain;

// The engine's post-effect state as one saveable class.
class PostEffectState : public SerializeClass {
public:
  explicit PostEffectState(EngineDD9& e) : engine(e) {}
  LSError Serialize(ParamArchive& ar) override { return static_cast<LSError>(engine.SerializePostEffects(ar)); }
  EngineDD9& engine;
};

class PostEffectHandles : public ::testing::Test {
protected:
  void SetUp() override { now = Time(10000); }
  void TearDown() override {
    kinds_.reset();
    engine_.reset();
    now = savedNow_;
  }
  void At(float seconds) { now = Time(static_cast<int32_t>(std::lround(seconds * 1000.0f))); }
  Chain& chain() { return engine_->Chain(); }
  template <class E>
  E* Effect(int handle) {
    for (const Chain::Handle& h : chain().handles)
      if (h.hndl == handle) return dynamic_cast<E*>(h.ppEffect.GetRef());
    return nullptr;
  }
  std::vector<int> Handles() {
    std::vector<int> out;
    for (const Chain::Handle& h : chain().handles) out.push_back(h.hndl);
    return out;
  }

  test_support::RecordingFrameFunctions messages_;
  Time savedNow_ = now;
  std::unique_ptr<EngineDD9> engine_ = std::make_unique<EngineDD9>();
  std::unique_ptr<PostEffectKinds> kinds_ = std::make_unique<PostEffectKinds>(*engine_);
};

TEST_F(PostEffectHandles, CreationMakesOneDisabledDefaultEffectPerTypeAndPriority) {
  const int blur = engine_->CreatePostEffect(1, 100);
  ASSERT_NE(blur, -1);
  // The same request answers the same effect; a built-in priority (radial blur 100) is allowed.
  EXPECT_EQ(engine_->CreatePostEffect(1, 100), blur);
  const int records = chain().handles.Size();
  TestRadialBlur* effect = Effect<TestRadialBlur>(blur);
  ASSERT_NE(effect, nullptr);
  EXPECT_FALSE(effect->IsEnabled());
  EXPECT_TRUE(effect->IsCommitted());
  EXPECT_FLOAT_EQ(effect->interp.pars.offsetX, 0.06f);
  EXPECT_EQ(effect->priority, 100);
  EXPECT_EQ(effect->GetQualityMask(), 2);
  EXPECT_EQ(engine_->GetPostEffectType(blur), 1);

  // Another type at a priority a custom effect holds.
  EXPECT_EQ(engine_->CreatePostEffect(2, 100), -1);
  EXPECT_TRUE(messages_.AnyContains(
      "Error: Cannot create custom post effect(type: 2), PE with same priority(100) already exist."));
  EXPECT_EQ(chain().handles.Size(), records);

  // By name: case-insensitive, and never SSAO.
  const int byName = engine_->CreatePostEffectByName("colorcorrections", 1600);
  EXPECT_NE(byName, -1);
  EXPECT_EQ(engine_->GetPostEffectType(byName), 4);
  EXPECT_GT(byName, blur);
  const size_t before = messages_.Reports().size();
  EXPECT_EQ(engine_->CreatePostEffectByName("ssao", 1700), -1);
  EXPECT_EQ(engine_->CreatePostEffectByName("Nonsense", 1700), -1);
  EXPECT_EQ(messages_.Reports().size(), before);
  // By type: SSAO and unknown types are refused with a message; a kind without its built-in
  // instance makes nothing, silently.
  EXPECT_EQ(engine_->CreatePostEffect(6, 1800), -1);
  EXPECT_EQ(engine_->CreatePostEffect(0, 1801), -1);
  EXPECT_TRUE(messages_.AnyContains("Unrecognized post process type"));
  chain().ppChromAber.Free();
  const size_t reports = messages_.Reports().size();
  EXPECT_EQ(engine_->CreatePostEffect(2, 1900), -1);
  EXPECT_EQ(messages_.Reports().size(), reports);
}

TEST_F(PostEffectHandles, DestroyKeepsTheOrderAndUnknownHandlesDoNothing) {
  const int base = chain().handles.Size();
  const int a = engine_->CreatePostEffect(1, 10), b = engine_->CreatePostEffect(7, 20),
            c = engine_->CreatePostEffect(8, 30);
  engine_->DestroyPostEffect(b);
  std::vector<int> h = Handles();
  ASSERT_EQ(int(h.size()), base + 2);
  EXPECT_EQ(h[base], a);
  EXPECT_EQ(h[base + 1], c);

  const float four[4] = {1, 2, 3, 4};
  EXPECT_EQ(engine_->AdjustPostEffect(b, four, 4), 0);
  EXPECT_FALSE(engine_->IsPostEffectCommitted(b));
  EXPECT_FALSE(engine_->IsPostEffectCommitted(-1));
  engine_->EnablePostEffect(b, true);
  engine_->CommitPostEffect(b, 1.0f);
  // A wrong count is answered with the count the kind expects, and changes nothing.
  EXPECT_EQ(engine_->AdjustPostEffect(c, four, 4), 3);
  EXPECT_EQ(Effect<TestColorsInversion>(c)->interp.pars.invColor, Color(0, 0, 0, 0));
}

TEST_F(PostEffectHandles, ResetLeavesTheSpecialEffectsFreshHandlesAndTheBuiltInsOffAtTheirDefaults) {
  std::vector<int> special = Handles();
  ASSERT_EQ(special.size(), 4u);  // hit 1, movement 1, tired 2
  const int custom = engine_->CreatePostEffect(1, 50);
  auto* radial = static_cast<TestRadialBlur*>(chain().ppRadialBlur.GetRef());
  engine_->EnableRadialBlur(true);
  engine_->AdjustRadialBlur(1, 2, 3, 4);
  engine_->CommitRadialBlur(0.0f);
  engine_->AdjustRadialBlur(5, 6, 7, 8);
  engine_->AdjustColorInversion(0.1f, 0.2f, 0.3f, 0.4f);
  EXPECT_EQ(static_cast<TestColorsInversion*>(chain().ppColorsInversion.GetRef())->interp.pars.invColor,
            Color(0.1f, 0.2f, 0.3f, 0.4f));

  engine_->ResetPostEffects();
  EXPECT_FALSE(radial->IsEnabled());
  EXPECT_FLOAT_EQ(radial->interp.pars.powerX, 0.01f);
  // The last committed record is not touched.
  EXPECT_FLOAT_EQ(radial->interp.lastPars.powerX, 1.0f);
  std::vector<int> after = Handles();
  ASSERT_EQ(after.size(), 4u);
  for (int h : after) {
    EXPECT_GT(h, custom);
    for (int old : special) EXPECT_NE(h, old);
  }
  EXPECT_EQ(chain().tiredEffect->hndls.Size(), 2);
  EXPECT_TRUE(chain().tiredEffect->valid);
}

TEST_F(PostEffectHandles, ASaveInTheMiddleOfACommitLoadsTheRecordsAndContinues) {
  At(10.0f);
  const int h = engine_->CreatePostEffect(5, 450);
  engine_->EnablePostEffect(h, true);
  const float target = 4.0f;
  ASSERT_EQ(engine_->AdjustPostEffect(h, &target, 1), 0);
  engine_->CommitPostEffect(h, 2.0f);
  At(11.0f);
  PostEffectState state(*engine_);
  const std::string text = SaveAsClass(state);
  EXPECT_NE(text.find("items=5"), std::string::npos) << text;
  EXPECT_NE(text.find("enable=1"), std::string::npos) << text;
  EXPECT_NE(text.find("pInterp"), std::string::npos) << text;

  // Another engine loads it later in game time.
  kinds_.reset();
  engine_ = std::make_unique<EngineDD9>();
  kinds_ = std::make_unique<PostEffectKinds>(*engine_);
  At(40.0f);
  PostEffectState loadedState(*engine_);
  ASSERT_EQ(LoadFromClass(loadedState, text), LSOK);
  TestDynamicBlur* loaded = Effect<TestDynamicBlur>(h);
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(loaded->IsEnabled());
  EXPECT_EQ(loaded->priority, 450);
  EXPECT_EQ(loaded->GetQualityMask(), 2);
  EXPECT_NE(loaded->blur, nullptr);
  EXPECT_FALSE(engine_->IsPostEffectCommitted(h));
  loaded->Do(false);
  EXPECT_FLOAT_EQ(loaded->drawn.blurriness, 2.0f);
  At(41.0f);
  loaded->Do(false);
  EXPECT_FLOAT_EQ(loaded->drawn.blurriness, 4.0f);
  EXPECT_TRUE(engine_->IsPostEffectCommitted(h));
  // The special effects refer to the loaded records; new handles follow every loaded one.
  ASSERT_EQ(chain().hitEffect->hndls.Size(), 1);
  EXPECT_EQ(engine_->GetPostEffectType(chain().hitEffect->hndls[0]), 5);
  int largest = 0;
  for (int n : Handles()) largest = std::max(largest, n);
  EXPECT_GT(engine_->CreatePostEffect(8, 2600), largest);
}

TEST_F(PostEffectHandles, DamagedSavesAreRefusedAndAnEmptyListIsNotWritten) {
  chain().hitEffect->Reset();
  chain().movementEffect->Reset();
  chain().tiredEffect->Reset();
  ASSERT_EQ(chain().handles.Size(), 0);
  PostEffectState state(*engine_);
  const std::string empty = SaveAsClass(state);
  EXPECT_EQ(empty.find("ppEffects"), std::string::npos) << empty;
  engine_->CreatePostEffect(1, 5);
  ASSERT_EQ(LoadFromClass(state, empty), LSOK);
  EXPECT_EQ(chain().handles.Size(), 0);

  const std::string specials =
      "class hitSpp {active=0; valid=0;}; class movementSpp {active=0; valid=0;}; class tirredSpp {active=0; valid=0;};";
  const struct {
    const char* list;
    LSError expected;
    int records;
  } cases[] = {
      // Records read by position when the count is missing.
      {"class ppEffects { class A {hndl=7; type=1; class ppEffect { class interp { class lastPars {}; class pars {};"
       " commitDone=1; timeRange=0; }; }; }; class B {hndl=9; type=8;}; };",
       LSOK, 2},
      // A count beyond the records present.
      {"class ppEffects { items=3; class Item0 {hndl=7; type=1;}; };", LSStructure, 0},
      {"class ppEffects { items=-1; };", LSStructure, 0},
      // A type that has no class.
      {"class ppEffects { items=1; class Item0 {hndl=7; type=6; class ppEffect {};}; };", LSNoEntry, 0},
      {"class ppEffects { items=1; class Item0 {type=1;}; };", LSNoEntry, 0},
      // Saved numbers a blend cannot use: one out of float range, a negative commit rate.
      {"class ppEffects { items=1; class Item0 {hndl=7; type=1; class ppEffect { class interp { class lastPars {}; "
       "class pars {powerX=1e60;}; commitDone=1; timeRange=0; }; }; }; };",
       LSStructure, 0},
      {"class ppEffects { items=1; class Item0 {hndl=7; type=4; class ppEffect { class pInterp { class lastPars {}; "
       "class pars {lerpColor[]={0,1e60,0,0};}; commitDone=1; timeRange=0; }; }; }; };",
       LSStructure, 0},
      {"class ppEffects { items=1; class Item0 {hndl=7; type=1; class ppEffect { class interp { class lastPars {}; "
       "class pars {}; commitDone=0; timeRange=-2; }; }; }; };",
       LSStructure, 0},
  };
  for (const auto& c : cases) {
    const std::string text = std::string("class State { ") + specials + c.list + " };";
    EXPECT_EQ(LoadFromClass(state, text), c.expected) << c.list;
    EXPECT_EQ(chain().handles.Size(), c.records) << c.list;
  }
  // A missing special effect ends the load.
  EXPECT_EQ(LoadFromClass(state, "class State { class hitSpp {active=0; valid=0;}; };"), LSNoEntry);

  // A save from another process can carry numbers the counter has not reached yet: the next
  // handle still follows them.
  const int probe = engine_->CreatePostEffect(2, 777);
  ASSERT_NE(probe, -1);
  engine_->DestroyPostEffect(probe);
  const int ahead = probe + 50;
  const std::string aheadText = std::string("class State { ") + specials + "class ppEffects { items=1; class Item0 {hndl=" +
                                std::to_string(ahead) + "; type=8;}; }; };";
  ASSERT_EQ(LoadFromClass(state, aheadText), LSOK);
  EXPECT_GT(engine_->CreatePostEffect(8, 2600), ahead);
}

TEST_F(PostEffectHandles, SavedHandlesOutsideTheCountersRangeAreRefusedAndTheCounterNeverOverflows) {
  PostEffectState state(*engine_);
  const std::string specials =
      "class hitSpp {active=0; valid=0;}; class movementSpp {active=0; valid=0;}; class tirredSpp {active=0; valid=0;};";
  const auto withHandle = [&](long long hndl) {
    return std::string("class State { ") + specials + "class ppEffects { items=1; class Item0 {hndl=" +
           std::to_string(hndl) + "; type=8;}; }; };";
  };
  const int probe = engine_->CreatePostEffect(2, 778);
  ASSERT_GT(probe, 0);
  engine_->DestroyPostEffect(probe);
  // The counter's limit and numbers it never serves: refused, reported, the counter untouched.
  for (long long bad : {2147483647LL, 0LL, -1LL, -5LL}) {
    EXPECT_EQ(LoadFromClass(state, withHandle(bad)), LSStructure) << bad;
    EXPECT_EQ(chain().handles.Size(), 0) << bad;
    EXPECT_TRUE(messages_.AnyContains("saved handle " + std::to_string(bad) + " outside 1..2147483646")) << bad;
  }
  const int next = engine_->CreatePostEffect(2, 779);
  EXPECT_EQ(next, probe + 1);
  engine_->DestroyPostEffect(next);

  // The last number the counter serves is taken; new effects then get free numbers, never an
  // overflowed one. The counter is the process's, so this runs in a child process.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        bool ok = LoadFromClass(state, withHandle(2147483646LL)) == LSOK && chain().handles.Size() == 1;
        std::vector<int> made;
        for (int i = 0; i < 4 && ok; i++) made.push_back(engine_->CreatePostEffect(2, 800 + i));
        std::vector<int> all = Handles();
        std::sort(all.begin(), all.end());
        ok = ok && all.size() == 5 && std::adjacent_find(all.begin(), all.end()) == all.end() && all.front() > 0;
        // A freed number is served again.
        if (ok) engine_->DestroyPostEffect(made[1]);
        ok = ok && engine_->CreatePostEffect(2, 900) == made[1];
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(PostEffectHandles, TheHitBlurJumpsFadesOverOneAndAQuarterSecondsAndSwitchesOffAfterTwo) {
  At(100.0f);
  const int h = chain().hitEffect->hndls[0];
  auto* blur = Effect<TestDynamicBlur>(h);
  ASSERT_NE(blur, nullptr);
  EXPECT_EQ(blur->priority, 410);
  const float hit[2] = {1.0f, 0.7f};
  engine_->SetSpecialEffectPars(0, hit, 2);
  EXPECT_TRUE(blur->IsEnabled());
  blur->Do(false);
  EXPECT_FLOAT_EQ(blur->drawn.blurriness, 1.0f);
  At(100.625f);
  blur->Do(false);
  EXPECT_FLOAT_EQ(blur->drawn.blurriness, 0.5f);
  // A second hit restarts at full strength and restarts the window.
  At(101.5f);
  engine_->SetSpecialEffectPars(0, hit, 2);
  blur->Do(false);
  EXPECT_FLOAT_EQ(blur->drawn.blurriness, 1.0f);
  At(103.0f);
  engine_->UpdateSpecialEffects();
  EXPECT_TRUE(blur->IsEnabled());
  At(103.6f);
  engine_->UpdateSpecialEffects();
  EXPECT_FALSE(blur->IsEnabled());
  EXPECT_FALSE(chain().hitEffect->active);
}

TEST_F(PostEffectHandles, MovementBlurGrowsWithSpeedIsGatedAndFadesOut) {
  At(50.0f);
  auto* radial = Effect<TestRadialBlur>(chain().movementEffect->hndls[0]);
  ASSERT_NE(radial, nullptr);
  auto speed = [&](float s) { engine_->SetSpecialEffectPars(1, &s, 1); };
  speed(4.5f);
  EXPECT_TRUE(radial->IsEnabled());
  EXPECT_NEAR(radial->interp.lastPars.powerX, 0.0015384615f, 1e-7f);
  EXPECT_EQ(radial->interp.lastPars.offsetX, 0.25f);
  // Within 0.1 s the next speed is not applied.
  At(50.05f);
  speed(5.0f);
  EXPECT_NEAR(radial->interp.lastPars.powerX, 0.0015384615f, 1e-7f);
  for (float s : {10.0f, 20.0f}) {
    now = now.AddSeconds(0.2f);
    speed(s);
    EXPECT_FLOAT_EQ(radial->interp.lastPars.powerY, 0.01f) << s;
  }
  // Slow again: fades over 0.33 s, switched off at the first slow step after the wait.
  now = now.AddSeconds(0.2f);
  speed(3.5f);
  EXPECT_FALSE(chain().movementEffect->active);
  EXPECT_TRUE(radial->IsEnabled());
  EXPECT_FALSE(radial->IsCommitted());
  now = now.AddSeconds(0.2f);
  speed(1.0f);
  EXPECT_TRUE(radial->IsEnabled());
  now = now.AddSeconds(0.2f);
  speed(1.0f);
  EXPECT_FALSE(radial->IsEnabled());
}

TEST_F(PostEffectHandles, TirednessSetsColoursAndDistortionAndASavedTiredStateSwitchesOffAfterItsTime) {
  At(20.0f);
  auto* colors = Effect<TestColors>(chain().tiredEffect->hndls[0]);
  auto* wet = Effect<TestWetDistort>(chain().tiredEffect->hndls[1]);
  ASSERT_TRUE(colors && wet);
  EXPECT_EQ(colors->priority, 1510);
  EXPECT_EQ(wet->priority, 310);
  const float one = 1.0f, two = 2.0f, quarter = 0.25f, half = 0.55f;
  engine_->SetSpecialEffectPars(2, &two, 1);
  const ColorPar atTwo = colors->interp.lastPars;
  EXPECT_FLOAT_EQ(atTwo.contrast, 1.5f);
  EXPECT_EQ(atTwo.colorizeColor, Color(0.9f, 0.8f, 0.7f, 0.75f));
  EXPECT_FLOAT_EQ(wet->interp.lastPars.powerTop, 0.15f);
  EXPECT_FLOAT_EQ(wet->interp.lastPars.waveSpeeds.x, 2.1f);
  At(20.2f);
  engine_->SetSpecialEffectPars(2, &one, 1);
  EXPECT_NEAR(colors->interp.lastPars.contrast, 1.5f, 1e-6f);
  EXPECT_NEAR(colors->interp.lastPars.colorizeColor.a, 0.75f, 1e-6f);
  At(20.4f);
  engine_->SetSpecialEffectPars(2, &half, 1);
  EXPECT_NEAR(wet->interp.lastPars.blurriness, 0.04f, 1e-6f);
  EXPECT_TRUE(colors->IsEnabled() && wet->IsEnabled());

  // Saved while tired: loading restores it, and without new values it is off 0.2 s later.
  PostEffectState state(*engine_);
  const std::string text = SaveAsClass(state);
  kinds_.reset();
  engine_ = std::make_unique<EngineDD9>();
  kinds_ = std::make_unique<PostEffectKinds>(*engine_);
  At(90.0f);
  PostEffectState loadedState(*engine_);
  ASSERT_EQ(LoadFromClass(loadedState, text), LSOK);
  ASSERT_TRUE(chain().tiredEffect->active);
  auto* loadedColors = Effect<TestColors>(chain().tiredEffect->hndls[0]);
  ASSERT_NE(loadedColors, nullptr);
  EXPECT_TRUE(loadedColors->IsEnabled());
  At(90.1f);
  engine_->UpdateSpecialEffects();
  EXPECT_TRUE(loadedColors->IsEnabled());
  At(90.3f);
  engine_->UpdateSpecialEffects();
  EXPECT_FALSE(loadedColors->IsEnabled());

  // At 0.25 or below it switches off at once.
  engine_->SetSpecialEffectPars(2, &two, 1);
  EXPECT_TRUE(loadedColors->IsEnabled());
  engine_->SetSpecialEffectPars(2, &quarter, 1);
  EXPECT_FALSE(loadedColors->IsEnabled());
}

}  // namespace
