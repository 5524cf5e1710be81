// Title effects: the phases of each kind, terminating and prolonging, the creators with the
// configured defaults, and the world's title effect and layers.

#include "world/titles/title_effect.hpp"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "../../config/config_test_support.hpp"
#include "../world_fixture.hpp"
#include "config/main/main_config.hpp"
#include "config/files/param_file.hpp"
#include "d3d9/engine_recording.hpp"

namespace {

class TitleEffectTest : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    // The world draws on the recording null device.
    world_.reset();
    landscape_.reset();
    world_ = std::make_unique<World>(&recording_, false);
    TheWorld = world_.get();
    landscape_ = std::make_unique<Landscape>(&recording_, world_.get());
    TheScene->SetLandscape(landscape_.get());
    TheLandscape = landscape_.get();
    MainConfig().Clear();
    ASSERT_EQ(config_test::ParseText(MainConfig(),
                                     "class CfgTitles { defaultSpeed = 2; defaultTime = 3; defaultIn = 0.5; defaultOut = 1.5; };"
                                     "class RscTitlesText { fontBasic = \"basic\"; sizeExBasic = 0.04; fontDown = \"down\";"
                                     " sizeExDown = 0.03; offsetDown = 0.3; class Attributes { color = \"#ffffff\"; align = \"left\"; }; };"
                                     "class Intro { duration = 4; fadeIn = 2; model = \"intro.p3d\"; camera[] = {0, 1, -5}; };"
                                     "class Plain { duration = 6; };"),
              0);
  }
  void TearDown() override {
    MainConfig().Clear();
    WorldTest::TearDown();
  }
  using Calls = std::vector<std::string>;
  // The calls of one draw of the effect.
  Calls DrawnBy(TitleEffect& e) {
    recording_.ClearCalls();
    e.Draw(recording_);
    return recording_.Calls();
  }
  EngineRecording recording_;

  static TitleEffectTimed& Timed(const Ref<TitleEffect>& e) { return *dynamic_cast<TitleEffectTimed*>(e.GetRef()); }
  // Steps the effect's own clock by `seconds` in steps of 0.05 s of effect time.
  static void Run(TitleEffect& e, float seconds, float speed) {
    for (float t = 0; t < seconds - 1e-4f; t += 0.05f) e.Simulate(0.05f * speed);
  }
};

TEST_F(TitleEffectTest, CreatorsFollowTheTypeTableAndTheConfiguredDefaults) {
  // The plain kinds need a text; the colour kinds do not; unknown types make nothing.
  for (int type : {0, 1, 8}) EXPECT_TRUE(CreateTitleEffect(type, RStringCT(), 1).IsNull()) << type;
  EXPECT_TRUE(CreateTitleEffect(9, "x", 1).IsNull());
  EXPECT_TRUE(CreateTitleEffect(-1, "x", 1).IsNull());
  Ref<TitleEffect> in = CreateTitleEffect(5, RStringCT(), 0);
  ASSERT_TRUE(in.NotNull());
  EXPECT_EQ(Timed(in).GetSpeed(), 2.0f);  // speed 0: CfgTitles "defaultSpeed"
  EXPECT_EQ(dynamic_cast<TitleEffectBlackFaded*>(in.GetRef())->GetColor(), kTitleBlack);
  EXPECT_EQ(dynamic_cast<TitleEffectBlackFaded*>(CreateTitleEffect(6, "", 1).GetRef())->GetColor(), kTitleWhite);
  EXPECT_EQ(FindEnumValue(GetTitleEffectTypeNames(), "plain nofade"), 8);
  EXPECT_STREQ(FindEnumName(GetTitleEffectTypeNames(), 3).CStr(), "BLACK FADED");

  // A plain text: the default phases, the text centred in the basic font with the attributes.
  Ref<TitleEffect> plain = CreateTitleEffect(0, "Hello %s", 1);
  TitleEffectTimed& t = Timed(plain);
  EXPECT_EQ(t.GetFadeInTotal(), 0.5f);
  EXPECT_EQ(t.GetHold(), 3.0f);
  EXPECT_EQ(t.GetFadeOutTotal(), 1.5f);
  const TitleEffectBasic* basic = dynamic_cast<TitleEffectBasic*>(plain.GetRef());
  EXPECT_STREQ(basic->GetText()->text.CStr(), "Hello %s");  // kept as text
  EXPECT_STREQ(basic->GetText()->GetAttribute("font").CStr(), "basic");
  EXPECT_STREQ(basic->GetText()->GetAttribute("align").CStr(), "left");  // the Attributes class wins
  EXPECT_STREQ(basic->GetText()->GetAttribute("color").CStr(), "#ffffff");
  EXPECT_FLOAT_EQ(basic->GetTextSize(), 0.04f);
  EXPECT_EQ(basic->GetTextOffset(), 0.0f);

  // The lower text, and a font given by the caller.
  Ref<TitleEffect> lower = CreateTitleEffect(1, "low", 1);
  const auto* down = dynamic_cast<TitleEffectBasic*>(lower.GetRef());
  EXPECT_STREQ(down->GetText()->GetAttribute("font").CStr(), "down");
  EXPECT_FLOAT_EQ(down->GetTextSize(), 0.03f);
  EXPECT_FLOAT_EQ(down->GetTextOffset(), 0.3f);
  Ref<TitleEffect> own = CreateTitleEffect(0, "own", 1, "mono", 0.07f);
  EXPECT_STREQ(dynamic_cast<TitleEffectBasic*>(own.GetRef())->GetText()->GetAttribute("font").CStr(), "mono");

  // A model and a resource from their classes.
  Ref<TitleEffect> object = CreateTitleObject(0, *(MainConfig() >> "Intro"), 1);
  const auto* o = dynamic_cast<TitleEffectBasic*>(object.GetRef());
  EXPECT_STREQ(o->GetShape().CStr(), "intro.p3d");
  EXPECT_EQ(o->GetCameraPosition().z, -5.0f);
  EXPECT_EQ(Timed(object).GetHold(), 4.0f);
  Ref<TitleEffect> resource = CreateTitleResource(0, *(MainConfig() >> "Intro"), 1);
  EXPECT_EQ(Timed(resource).GetFadeInTotal(), 2.0f);   // its own
  EXPECT_EQ(Timed(resource).GetFadeOutTotal(), 1.5f);  // the default
  EXPECT_STREQ(dynamic_cast<TitleEffectBasic*>(resource.GetRef())->GetDisplay()->GetResource().CStr(), "Intro");
  EXPECT_EQ(Timed(CreateTitleResource(0, *(MainConfig() >> "Plain"), 1)).GetFadeInTotal(), 0.5f);
}

TEST_F(TitleEffectTest, TypesMakeTheirClasses) {
  const struct {
    int type;
    const std::type_info& made;
  } cases[] = {
      {0, typeid(TitleEffectPlain)},       {1, typeid(TitleEffectPlainDown)}, {2, typeid(TitleEffectBlackOut)},
      {3, typeid(TitleEffectBlack)},       {4, typeid(TitleEffectBlackOut)},  {5, typeid(TitleEffectBlackIn)},
      {6, typeid(TitleEffectWhiteOut)},    {7, typeid(TitleEffectWhiteIn)},   {8, typeid(TitleEffectPlainNoFade)},
  };
  for (const auto& c : cases) {
    Ref<TitleEffect> effect = CreateTitleEffectOfType(c.type);
    ASSERT_TRUE(effect.NotNull()) << c.type;
    const TitleEffect& made = *effect.GetRef();
    EXPECT_EQ(typeid(made), c.made) << c.type;
  }
  const struct {
    int type;
    uint32_t color;
  } colors[] = {{2, kTitleBlack}, {3, kTitleBlack}, {4, kTitleBlack}, {5, kTitleBlack}, {6, kTitleWhite}, {7, kTitleWhite}};
  for (const auto& c : colors) {
    Ref<TitleEffect> effect = CreateTitleEffectOfType(c.type);
    EXPECT_EQ(dynamic_cast<TitleEffectBlackFaded&>(*effect.GetRef()).GetColor(), c.color) << c.type;
  }
  test_support::RecordingFrameFunctions log;
  for (int type : {9, 10, 1000, -1}) EXPECT_TRUE(CreateTitleEffectOfType(type).IsNull()) << type;
  EXPECT_FALSE(log.AnyContains(""));

  // A speed above 0 stands; 0 and below take CfgTitles "defaultSpeed".
  for (const auto& [speed, used] : {std::pair{0.5f, 0.5f}, {3.0f, 3.0f}, {0.0f, 2.0f}, {-1.0f, 2.0f}}) {
    EXPECT_EQ(TitleSpeed(speed), used) << speed;
  }
}

TEST_F(TitleEffectTest, SetDurationVariants) {
  struct Case {
    int type;
    float in, hold, out;
  } cases[] = {
      {0, 0.5f, 7, 1.5f},      // the configured fades
      {1, 0.5f, 7, 1.5f},
      {8, 0, 7, 0},            // no fades
      {3, 0, 7, 0},            // black without fades
      {4, 1, 1e20f, 1},        // a one-second fade to black that holds until terminated
      {2, 1, 1e20f, 1},
      {6, 1, 1e20f, 1},
      {5, 0, 0, 1},            // starts covered and fades away in one second
      {7, 0, 0, 1},
  };
  for (const Case& c : cases) {
    Ref<TitleEffect> e = CreateTitleEffect(c.type, "t", 1);
    e->SetDuration(7);
    EXPECT_EQ(Timed(e).GetFadeInTotal(), c.in) << c.type;
    EXPECT_EQ(Timed(e).GetFadeInLeft(), c.in) << c.type;
    EXPECT_EQ(Timed(e).GetHold(), c.hold) << c.type;
    EXPECT_EQ(Timed(e).GetFadeOutTotal(), c.out) << c.type;
    EXPECT_EQ(Timed(e).GetAlpha(), 0.0f) << c.type;
  }
}

TEST_F(TitleEffectTest, FadesRunOnTheEffectsOwnClock) {
  // BLACK OUT reaches full cover after speed x 1 s and stays until terminated.
  Ref<TitleEffect> out = CreateTitleEffect(4, "", 2);
  Run(*out, 1.0f, 2.0f);
  EXPECT_FLOAT_EQ(Timed(out).GetAlpha(), 1.0f);
  Run(*out, 100.0f, 2.0f);
  EXPECT_EQ(Timed(out).GetAlpha(), 1.0f);
  EXPECT_FALSE(out->IsTerminated());
  EXPECT_TRUE(out->CoversScreen());
  // The colour covers the whole screen; an empty text draws nothing.
  EXPECT_EQ(DrawnBy(*out), Calls{"rect 0 0 800 600 ff000000"});
  out->Terminate(-1);  // the configured fade-out of one second
  Run(*out, 0.5f, 2.0f);
  EXPECT_NEAR(Timed(out).GetAlpha(), 0.5f, 1e-4f);
  DrawnBy(*out);
  const uint32_t drawn = dynamic_cast<TitleEffectBlackFaded*>(out.GetRef())->GetDrawnColor();
  EXPECT_EQ(drawn & 0x00ffffffu, 0u);
  EXPECT_NEAR(static_cast<int>(drawn >> 24), 128, 1);
  EXPECT_FALSE(out->CoversScreen());
  Run(*out, 0.55f, 2.0f);
  EXPECT_TRUE(out->IsTerminated());
  EXPECT_EQ(Timed(out).GetAlpha(), 0.0f);

  // WHITE IN is opaque from its first step and ends after speed x 1 s.
  Ref<TitleEffect> in = CreateTitleEffect(7, "", 1);
  EXPECT_EQ(Timed(in).GetAlpha(), 1.0f);
  Run(*in, 1.0f, 1.0f);
  EXPECT_TRUE(in->IsTerminated());

  // Terminate(0) during the hold ends the effect in the next step.
  Ref<TitleEffect> plain = CreateTitleEffect(0, "t", 1);
  Run(*plain, 1.0f, 1.0f);
  EXPECT_EQ(Timed(plain).GetAlpha(), 1.0f);
  plain->Terminate(0);
  plain->Simulate(0.05f);
  EXPECT_TRUE(plain->IsTerminated());

  // A speed of 0 or less ends the running phase at once.
  Ref<TitleEffect> stopped = CreateTitleEffect(8, "t", 1);
  Timed(stopped).SetSpeed(0);
  stopped->Simulate(0.05f);
  EXPECT_EQ(Timed(stopped).GetHold(), 0.0f);
  stopped->Simulate(0.0f);
  EXPECT_TRUE(stopped->IsTerminated());
  EXPECT_EQ(Timed(stopped).GetAlpha(), 0.0f);  // never a value that is not a number
}

TEST_F(TitleEffectTest, ProlongKeepsTheEffectFromWhereItIs) {
  Ref<TitleEffect> e = CreateTitleEffect(0, "t", 1);
  TitleEffectTimed& t = Timed(e);
  Run(*e, 0.5f, 1.0f);  // the fade-in
  // During the hold: a longer hold, never a shorter one.
  e->Prolong(1.0f);
  EXPECT_EQ(t.GetHold(), 3.0f);
  e->Prolong(5.0f);
  EXPECT_EQ(t.GetHold(), 5.0f);
  // During the fade-out at alpha 0.3: the fade restarts from alpha 0.5 and lasts 2 s.
  e->Terminate(1.0f);
  Run(*e, 0.7f, 1.0f);
  ASSERT_NEAR(t.GetAlpha(), 0.3f, 1e-4f);
  e->Prolong(2.0f);
  EXPECT_EQ(t.GetAlpha(), 0.5f);
  EXPECT_EQ(t.GetFadeOutLeft(), 2.0f);
  EXPECT_EQ(t.GetFadeOutTotal(), 4.0f);
  e->Prolong(1.0f);  // shorter than what is left: nothing
  EXPECT_EQ(t.GetFadeOutLeft(), 2.0f);
}

TEST_F(TitleEffectTest, TextsAreDrawnAsTextBelowTheMiddleOfTheViewport) {
  // Held (alpha 1): white in the basic font and size, from the middle down; the text comes
  // from a mission and goes to the engine as it stands.
  Ref<TitleEffect> plain = CreateTitleEffect(0, "Day %d at %s%n", 1);
  Run(*plain, 1.0f, 1.0f);
  EXPECT_EQ(DrawnBy(*plain), Calls{"text 0 0.5 1 0.5 0.04 basic ffffffff|Day %d at %s%n"});
  // The lower kind starts lower, in its own font and size.
  Ref<TitleEffect> lower = CreateTitleEffect(1, "low", 1);
  Run(*lower, 1.0f, 1.0f);
  EXPECT_EQ(DrawnBy(*lower), Calls{"text 0 0.8 1 0.2 0.03 down ffffffff|low"});
  // A colour kind with a text: the colour first, then the text, both with the alpha.
  Ref<TitleEffect> black = CreateTitleEffect(4, "End", 1);
  black->Simulate(0.5f);
  ASSERT_EQ(Timed(black).GetAlpha(), 0.5f);
  EXPECT_EQ(DrawnBy(*black), (Calls{"rect 0 0 800 600 80000000", "text 0 0.5 1 0.5 0.04 basic 80ffffff|End"}));
}

TEST_F(TitleEffectTest, TheWorldDrawsItsLayersUpwardsThenItsEffect) {
  world_->CreateMainDisplay();  // the game has input
  world_->SetTitleLayer(1, CreateTitleEffect(0, "one", 1, nullptr, 0, false));
  world_->FadeInFromBlack();  // layer 0, opaque on its first frame
  world_->SetTitleEffect(CreateTitleEffect(8, "main", 1));
  world_->StepTitles(0.0f);
  recording_.ClearCalls();
  world_->DrawTitles();
  const Calls calls = recording_.Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], "rect 0 0 800 600 ff000000");
  EXPECT_EQ(calls[1].substr(calls[1].find('|')), "|one");
  EXPECT_EQ(calls[2].substr(calls[2].find('|')), "|main");
}

TEST_F(TitleEffectTest, TheWorldStepsReleasesAndBoundsItsLayers) {
  world_->CreateMainDisplay();  // the game has input
  world_->FadeInFromBlack();
  ASSERT_EQ(world_->TitleLayerCount(), 1);
  TitleEffect* fade = world_->GetTitleLayer(0);
  ASSERT_NE(fade, nullptr);
  EXPECT_TRUE(fade->CoversScreen());
  world_->SetTitleEffect(CreateTitleEffect(0, "hello", 1));

  EXPECT_FALSE(world_->SetTitleLayer(-1, fade));
  EXPECT_FALSE(world_->SetTitleLayer(World::kMaxTitleLayers, fade));
  EXPECT_EQ(world_->TitleLayerCount(), 1);
  EXPECT_TRUE(log_.AnyContains("Title layer"));
  world_->FadeOutTitleLayer(40, 0);  // no such layer: nothing

  // The layer fades out over the effect's default-speed second (2 s of frames) and goes.
  for (int i = 0; i < 45 && world_->GetTitleLayer(0); i++) world_->StepTitles(0.05f);
  EXPECT_EQ(world_->GetTitleLayer(0), nullptr);
  ASSERT_NE(world_->GetTitleEffect(), nullptr);
  world_->DrawTitles();
  EXPECT_GE(dynamic_cast<TitleEffectBasic*>(world_->GetTitleEffect())->GetDrawnAlpha(), 0.0f);
  world_->FadeOutTitle(0);
  world_->StepTitles(0.05f);
  world_->StepTitles(0.05f);
  EXPECT_EQ(world_->GetTitleEffect(), nullptr);

  world_->SetTitleLayer(3, CreateTitleEffect(4, "", 1));
  EXPECT_EQ(world_->TitleLayerCount(), 4);
  world_->ClearCutEffects();
  EXPECT_EQ(world_->TitleLayerCount(), 0);
}

}  // namespace
