// The engine base's frame-time history over a clock the test moves, the derived frame figures,
// the vision modes and the full-screen fill.

#include <gtest/gtest.h>

#include <string>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/strings/enum_names.hpp"
#include "core/io/qi_stream.hpp"
#include "d3d9/engine_recording.hpp"
#include "engine_test_support.hpp"

namespace {

using render_base_test::ClockScope;
using render_base_test::TestClock;

// The members' order matters. The clock is installed before the engine is constructed, so the
// engine takes its start time from the test clock. Destruction runs in reverse: the engine goes
// first, then the previous frame functions come back, and the clock they replaced dies last.
class EngineFrameTest : public ::testing::Test {
protected:
  TestClock clock_;
  ClockScope scope_{clock_};
  EngineRecording engine_;

  // One frame of `ms` milliseconds ending now.
  void Frame(uint32_t ms) {
    // The clock must move before the frame is finished, since the duration is the difference
    // between the current tick count and the one recorded last.
    clock_.now += ms;
    engine_.FinishFrame(0.0f, false, RStringCT());
  }
};

TEST_F(EngineFrameTest, HistoryStartsAt70AndTheFirstFrameOnlyStartsTheClock) {
  EXPECT_FLOAT_EQ(engine_.AvgFrameDuration(64), 70.0f);
  // This figure is in seconds, while the average and the last duration are in milliseconds.
  EXPECT_FLOAT_EQ(engine_.GetMaxRecentFrameDuration(), 0.07f);
  EXPECT_EQ(engine_.GetLastFrameDuration(), 70u);
  EXPECT_EQ(engine_.GetEngineStartTime(), 1000u);

  // The clock stands 4000 ms after the engine's start. The first recording has nothing to measure
  // from, so that gap must not enter the history.
  clock_.now = 5000;
  engine_.RecordFrameTime();
  for (int i = 0; i < Engine::kFrameHistory; i++) ASSERT_EQ(engine_.FrameHistory(i), 70u) << i;
  EXPECT_EQ(engine_.GetLastFrameDuration(), 70u);

  Frame(20);
  EXPECT_EQ(engine_.GetLastFrameDuration(), 20u);
  // Index 63 is the newest entry. A new frame pushes the older ones down, so 62 still holds a
  // starting value.
  EXPECT_EQ(engine_.FrameHistory(63), 20u);
  EXPECT_EQ(engine_.FrameHistory(62), 70u);
  // The second history moves in step with the first: this frame adds a 0 at the newest place,
  // above the starting 70.
  EXPECT_EQ(engine_.FrameHistoryAux(63), 0u);
  EXPECT_EQ(engine_.FrameHistoryAux(62), 70u);
}

TEST_F(EngineFrameTest, FiguresFollowTheNewestEntries) {
  // This starts the clock. Without it the first of the ten frames would be used up as the starting
  // point and its 10 ms would be lost.
  engine_.RecordFrameTime();
  const uint32_t frames[] = {10, 40, 16, 16, 16, 16, 16, 33, 16, 17};
  for (uint32_t ms : frames) Frame(ms);
  // The newest 8: 16 16 16 16 16 33 16 17.
  EXPECT_FLOAT_EQ(engine_.AvgFrameDuration(8), 146.0f / 8.0f);
  // The ninth newest frame is the one of 40 ms, so counts of 8 and 9 give different answers and
  // pin the window's exact edge. The recent maximum below agrees with the window of 8.
  EXPECT_EQ(engine_.MaxFrameDuration(8), 33u);
  EXPECT_EQ(engine_.MaxFrameDuration(9), 40u);
  EXPECT_FLOAT_EQ(engine_.GetMaxRecentFrameDuration(), 0.033f);
  // Beyond 64 the whole history counts: 54 entries of 70 and the ten frames.
  EXPECT_FLOAT_EQ(engine_.AvgFrameDuration(100), (54.0f * 70.0f + 196.0f) / 64.0f);
  EXPECT_FLOAT_EQ(engine_.AvgFrameDuration(100), engine_.AvgFrameDuration(64));

  // The durations in refreshes come from milliseconds x rate x 0.001: an average of 18.25 ms at 60
  // Hz is 1.095 refreshes. The average keeps its fraction, while the maximum is a whole number.
  engine_.SetRefreshRateAnswer(60);
  EXPECT_FLOAT_EQ(engine_.GetAvgFrameDurationInRefreshes(), 146.0f / 8.0f * 60.0f * 0.001f);
  // 60 x 33 x 0.001 = 1.98 -> 2.
  EXPECT_EQ(engine_.GetMaxFrameDurationInRefreshes(), 2);
  EXPECT_FLOAT_EQ(engine_.GetRecentFrameDuration(), 0.0f);
}

TEST_F(EngineFrameTest, ResetFillsTheHistoryAndRestartsTheClock) {
  engine_.RecordFrameTime();
  Frame(30);
  clock_.now += 400;  // a loading pause that must not count as a frame
  // The reset also takes the current tick as the new starting point. Otherwise the next frame
  // would be logged as 400 + 25 = 425 ms and not 25.
  engine_.ResetFrameTimeHistory(50);
  for (int i = 0; i < Engine::kFrameHistory; i++) ASSERT_EQ(engine_.FrameHistory(i), 50u) << i;
  Frame(25);
  EXPECT_EQ(engine_.FrameHistory(63), 25u);
  EXPECT_EQ(engine_.MaxFrameDuration(8), 50u);
}

TEST(EngineVision, ThermalThenNightVisionSetTheAccommodatedColour) {
  EngineRecording engine;
  engine.SetBrightness(0.5f);
  // The first flag is night vision and the second thermal vision. With a white base the colour is
  // 1 x 2 x 0.5 = 1.
  engine.SetVisionMode(false, true, 2.0f, 3);
  EXPECT_TRUE(engine.GetThermalVision());
  EXPECT_FALSE(engine.GetNightVision());
  // The second step takes the plain colour again: white x eye x brightness.
  EXPECT_FLOAT_EQ(engine.GetAccomColor().r, 1.0f);
  EXPECT_FLOAT_EQ(engine.GetAccomColor().a, 1.0f);

  // Night vision raises the base to 3000, so the result is 3000 x 2 x 0.5 = 3000. Turning it on
  // here also ends thermal vision, because both flags are set by each call.
  engine.SetVisionMode(true, false, 2.0f, 0);
  EXPECT_TRUE(engine.GetNightVision());
  EXPECT_FALSE(engine.GetThermalVision());
  EXPECT_FLOAT_EQ(engine.GetAccomColor().g, 3000.0f);
}

// accomColor = baseAccomColor x eyeAccom x brightness, multiplied in that order: with night
// vision (3000), eye 0.7 and brightness 1.7 the grouping 3000 x (0.7 x 1.7) would give
// 3570.0002 instead of 3570.
TEST(EngineVision, AccommodatedColourMultipliesInOrderAndFollowsTheBrightnessEachFrame) {
  EngineRecording engine;
  engine.SetBrightness(1.7f);
  engine.SetVisionMode(true, false, 0.7f, 0);
  // The exact comparison is deliberate: 3570.0002 is the neighbouring float, and `EXPECT_FLOAT_EQ`
  // accepts a difference of up to four such steps, so it would pass for either grouping.
  EXPECT_EQ(engine.GetAccomColor().r, 3570.0f);
  EXPECT_EQ(engine.GetAccomColor().b, 3570.0f);
  // The alpha is left out of the product: it stays 1 while the colour channels reach 3570.
  EXPECT_EQ(engine.GetAccomColor().a, 1.0f);

  engine.SetBrightness(0.5f);
  EXPECT_EQ(engine.GetAccomColor().r, 3570.0f);  // until the next frame opens
  // Opening the frame recomputes the colour with the stored base and eye values: 3000 x 0.7 x 0.5
  // = 1050.
  EXPECT_TRUE(engine.BeginFrame(true, 0.0f));
  EXPECT_FLOAT_EQ(engine.GetAccomColor().g, 1050.0f);
}

TEST(EngineFaceTypes, KindsSevenEightTenTwentyOneAndThirtyAreNotSupported) {
  EngineRecording engine;
  for (int kind = 0; kind < 40; kind++) {
    const bool unsupported = kind == 7 || kind == 8 || kind == 10 || kind == 21 || kind == 30;
    EXPECT_EQ(engine.IsFaceTypeSupported(kind), !unsupported) << kind;
  }
}

// CfgInGameUI >> DebugFont of the main configuration gives the diagnostic font and its size.
class EngineDebugFontTest : public ::testing::Test {
protected:
  // The main configuration is shared by the whole process, so it is emptied on both sides of a
  // test. Otherwise one test's font class would be visible to the next.
  void SetUp() override { MainConfig().Clear(); }
  void TearDown() override { MainConfig().Clear(); }
  static void LoadMainConfig(const std::string& text) {
    QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
    MainConfig().ParseStream(in);
  }
};

TEST_F(EngineDebugFontTest, FontAndSizeComeFromTheInGameUIClass) {
  LoadMainConfig("class CfgInGameUI { class DebugFont { font = \"MonoDebug\"; size = 0.03; }; };");
  EngineRecording engine;
  // Constructing the engine does not read the configuration: the size keeps its default until
  // `LoadDebugFont` runs.
  EXPECT_FLOAT_EQ(engine.GetDebugFontSize(), 0.021f);
  engine.LoadDebugFont();
  EXPECT_EQ(engine.LoadedFonts(), std::vector<std::string>{"MonoDebug"});
  ASSERT_NE(engine.GetDebugFont(), nullptr);
  // The engine keeps families by their lower-case name.
  EXPECT_EQ(std::string(engine.GetDebugFont()->Name().CStr()), "monodebug");
  EXPECT_FLOAT_EQ(engine.GetDebugFontSize(), 0.03f);
}

TEST_F(EngineDebugFontTest, WithoutTheClassTheDefaultsStay) {
  // The outer class exists but the inner one does not, so the lookup must cope with a gap at the
  // second level, request no font and leave the size alone.
  LoadMainConfig("class CfgInGameUI { };");
  EngineRecording engine;
  engine.LoadDebugFont();
  EXPECT_TRUE(engine.LoadedFonts().empty());
  EXPECT_EQ(engine.GetDebugFont(), nullptr);
  EXPECT_FLOAT_EQ(engine.GetDebugFontSize(), 0.021f);
}

TEST(EngineNames, NoneAndBasic) {
  const ValueNameEntry* names = GetEngineNoneBasicNames();
  EXPECT_EQ(FindEnumValue(names, "Basic"), 1);
  EXPECT_STREQ(FindEnumName(names, 0).CStr(), "None");
  // The table ends with an entry of value -1 after the two names.
  EXPECT_EQ(names[2].value, -1);
}

TEST(EngineScreenFill, AlphaRoundsToNothingOrIsCapped) {
  struct Case {
    float alpha;
    std::vector<std::string> calls;
  };
  // The alpha is scaled to 0..255 and rounded: 0.001 gives 0.255, which rounds to 0 and draws
  // nothing; 0.5 gives 127.5, which becomes 128 or 0x80; 1.5 is held at 0xff, where an unchecked
  // value would not fit the byte.
  const Case cases[] = {
      {0.001f, {}},
      {1.5f, {"pars2D rect=0,0,800,600 clip=0,0,32768,32768 flags=82108 tex=-/0 c=ff123456,ff123456,ff123456,ff123456 "
              "uv=0,0|1,0|0,1|1,1"}},
      {0.5f, {"pars2D rect=0,0,800,600 clip=0,0,32768,32768 flags=82108 tex=-/0 c=80123456,80123456,80123456,80123456 "
              "uv=0,0|1,0|0,1|1,1"}},
  };
  for (const Case& c : cases) {
    EngineRecording engine;
    // The colour's own alpha of 0x77 is replaced and not multiplied: it appears in none of the
    // expected logs.
    engine.DrawFullScreenAlpha(PackedColor(0x77123456u), c.alpha);
    EXPECT_EQ(engine.Calls(), c.calls) << c.alpha;
  }
}

TEST(EngineSceneColors, AreKeptThenApplied) {
  EngineRecording engine;
  engine.SetSceneColors(Color(0.5f, 0.25f, 1.0f, 1.0f), Color(0.0f, 1.0f, 0.0f, 0.5f));
  // Setting both colours leads to a single apply call, and the values can still be read back
  // afterwards.
  EXPECT_EQ(engine.Calls(), std::vector<std::string>{"applySceneColors"});
  EXPECT_FLOAT_EQ(engine.GetSceneColorA().g, 0.25f);
  EXPECT_FLOAT_EQ(engine.GetSceneColorB().a, 0.5f);
}

}  // namespace
