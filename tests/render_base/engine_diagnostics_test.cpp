// The end-of-frame diagnostics over a clock the test moves: the frame-rate graph and read-outs,
// the low-frame-rate warning, the warning-mode key and the message lines with the
// application's text hooks. Texts are read back from the glyph quads the recording engine got
// (the debug font's glyph of code c sits at a texture position that tells c).

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "app/ksd_frame_functions.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "d3d9/engine_recording.hpp"
#include "engine_test_support.hpp"
#include "render_base/engine_diagnostics.hpp"
#include "tests/render_base/font_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace font_fixture;

// The test clock that also keeps the on-screen texts shown through ShowDiagTextF.
class Clock : public render_base_test::TestClock {
public:
  void ShowDiagText(int milliseconds, const char* text) override { shown.push_back(text); }
  std::vector<std::string> shown;
};

class VSyncedEngine : public EngineRecording {
public:
  bool IsFrameRateVSynced() const override { return true; }
};

bool gKeyPressed = false;
bool KeyPressedOnce(int key, bool consume) {
  const bool pressed = key == 8 && gKeyPressed;
  if (consume && key == 8) gKeyPressed = false;
  return pressed;
}
bool gMissionView = true;
bool MissionViewActive() { return gMissionView; }

// A drawn text line: its pen position, colour and letters (spaces draw no glyph).
struct TextLine {
  float x, y;
  uint32_t color;
  std::string text;
  bool operator==(const TextLine& o) const {
    return x == o.x && y == o.y && color == o.color && text == o.text;
  }
};
std::ostream& operator<<(std::ostream& out, const TextLine& l) {
  return out << "{" << l.x << "," << l.y << " " << std::hex << l.color << std::dec << " '" << l.text << "'}";
}

// Glyph quads of one line share their top and colour; the line starts at its first quad.
std::vector<TextLine> Texts(const std::vector<std::string>& calls) {
  std::vector<TextLine> lines;
  for (const std::string& c : calls) {
    float x = 0, y = 0, w = 0, h = 0, u = 0, v = 0;
    unsigned flags = 0, color = 0;
    char tex[256];
    if (std::sscanf(c.c_str(), "pars2D rect=%f,%f,%f,%f clip=%*f,%*f,%*f,%*f flags=%x tex=%255s c=%x,%*x,%*x,%*x uv=%f,%f",
                    &x, &y, &w, &h, &flags, tex, &color, &u, &v) != 9 ||
        flags != 0x108c108u) {
      continue;
    }
    const int code = 32 + static_cast<int>(u * PageTextures::kWidth / 8 + 0.5f) +
                     static_cast<int>(v * PageTextures::kHeight / 16 + 0.5f) * 32;
    if (lines.empty() || lines.back().y != y || lines.back().color != color) lines.push_back(TextLine{x, y, color, ""});
    lines.back().text += static_cast<char>(code);
  }
  return lines;
}

uint32_t Packed(float r, float g, float b, float a) { return PackedColor(Color(r, g, b, a)).Value(); }

class EngineDiagnosticsTest : public ::testing::Test {
protected:
  void SetUp() override {
    MainConfig().Clear();
    dir_.WriteFile("dbg.fxy", [] {
      const Bytes b = File(0, Alphabet(16));
      return std::string(b.begin(), b.end());
    }());
    const std::string config = "class CfgFontFamilies { class Debug { fonts[] = {\"" + dir_.Str() +
                               "/dbg\"}; }; }; class CfgInGameUI { class DebugFont { font = \"Debug\"; size = 0.02; "
                               "}; };";
    QIStrStream in(config.data(), static_cast<uint32_t>(config.size()));
    MainConfig().ParseStream(in);
    Prepare(engine_);
    hooks_ = GetEngineShellHooks();
    GetEngineShellHooks() = EngineShellHooks{&KeyPressedOnce, &MissionViewActive};
    previousEngine_ = TheEngine;
    TheEngine = &engine_;
  }
  void TearDown() override {
    TheEngine = previousEngine_;
    GetEngineShellHooks() = hooks_;
    LowFpsDetection = 0;
    gKeyPressed = false;
    gMissionView = true;
    MainConfig().Clear();
  }
  void Prepare(EngineRecording& engine) {
    engine.SetScreenSize(1024, 768);
    // The pages come from the fixture's page textures (the default bank), whichever engine is
    // current.
    Engine* const current = TheEngine;
    TheEngine = nullptr;
    engine.LoadDebugFont();
    TheEngine = current;
    ASSERT_NE(engine.GetDebugFont(), nullptr);
    ASSERT_EQ(engine.GetDebugFont()->SizeCount(), 1);
    engine.RecordFrameTime();
  }
  // Frames of these durations, each ending at the clock's new time.
  void Frames(EngineRecording& engine, int count, uint32_t ms) {
    for (int i = 0; i < count; i++) {
      clock_.now += ms;
      engine.FinishFrame(0.0f, false, RStringCT());
    }
  }
  std::vector<std::string> Draw(EngineRecording& engine) {
    engine.ClearCalls();
    engine.DrawDiagnostics();
    std::vector<std::string> calls = engine.Calls();
    engine.ClearCalls();
    return calls;
  }

  Clock clock_;
  render_base_test::ClockScope scope_{clock_};
  PageTextures pages_;
  test_support::TempDir dir_;
  EngineRecording engine_;
  EngineShellHooks hooks_;
  Engine* previousEngine_ = nullptr;
};

TEST_F(EngineDiagnosticsTest, FrameRateGraphAndReadOuts) {
  engine_.SetShowFps(1);
  Frames(engine_, 31, 30);
  Frames(engine_, 1, 45);
  Frames(engine_, 32, 70);
  const std::vector<std::string> calls = Draw(engine_);

  ASSERT_EQ(engine_.DiagGraphs().Size(), 1);
  IDiagGraph& graph = *engine_.DiagGraphs()[0];
  EXPECT_STREQ(graph.GetName(), "Frame Duration");
  EXPECT_EQ(graph.GetValueCount(), 2);
  EXPECT_EQ(graph.GetSampleCount(), 64);
  float value = 0, second = 0;
  graph.GetValue(false, 0, value, second);
  EXPECT_EQ(value, 70.0f);
  EXPECT_EQ(second, 70.0f);
  graph.GetValue(false, 32, value, second);
  EXPECT_EQ(value, 45.0f);
  // The newest 32 give 70; of the older ones 45 counts once and the 30s are weighted up from
  // 1.003 on: the peak line is the first of them.
  graph.GetValue(true, 5, value, second);
  EXPECT_EQ(value, 70.0f);
  EXPECT_FLOAT_EQ(second, 30.0f * 1.003f);
  EXPECT_EQ(graph.GetColor(0).Value(), 0xFFFFFFFFu);
  EXPECT_EQ(graph.GetColor(1).Value(), 0xFFFFFF00u);
  EXPECT_EQ(graph.GetMaxValue(), 4999.0f);
  EXPECT_TRUE(graph.IsShownIn(1));
  EXPECT_FALSE(graph.IsShownIn(0));

  // iFPS 1000 / 70, aFPS 1000 / (3215 / 64), mFPS 1 / 0.07 (below 16: the warning style); each
  // after its shadow one pixel right and down. (0.05, 0.05) of 1024 x 768 snaps to (52, 39).
  const uint32_t black = 0xFF000000u, normal = Packed(1.0f, 0.8f, 0.5f, 0.8f), warn = Packed(1.0f, 0.7f, 0.2f, 0.8f);
  const std::vector<TextLine> expected = {
      {53, 40, black, "iFPS14.29"}, {52, 39, normal, "iFPS14.29"}, {53, 55, black, "aFPS19.91"},
      {52, 54, normal, "aFPS19.91"}, {53, 71, black, "mFPS14.29"}, {52, 70, warn, "mFPS14.29"}};
  EXPECT_EQ(Texts(calls), expected);

  // One graph object, handed over once per frame.
  Draw(engine_);
  ASSERT_EQ(engine_.DiagGraphs().Size(), 2);
  EXPECT_EQ(engine_.DiagGraphs()[0].GetRef(), engine_.DiagGraphs()[1].GetRef());
  engine_.ClearDiagGraphs();
  EXPECT_EQ(engine_.DiagGraphs().Size(), 0);
}

TEST_F(EngineDiagnosticsTest, LowFrameRateWarning) {
  struct Case {
    const char* name;
    bool vsync;
    uint32_t frameMs;
    int mode;
    bool missionView;
    uint32_t square;  // 0: none
    std::vector<std::string> texts;
  } cases[] = {
      {"strict: 19.23 fps is at most the third threshold (19.5)", false, 52, 3, true, 0x40FFFF00u, {}},
      {"relaxed looks at the first two thresholds only", false, 52, 2, true, 0, {}},
      {"below 18 fps relaxed shows the second level and the figures", false, 56, 2, true, 0x60FF8000u,
       {"aFPS17.86", "aFPS17.86", "mFPS17.86", "mFPS17.86"}},
      {"exactly 14 fps (70 Hz, 5 refreshes) is the first level: strict", true, 71, 3, true, 0x80FF0000u, {}},
      {"exactly 14 fps: minimal, with the figures", true, 71, 1, true, 0x80FF0000u,
       {"aFPS14.08", "aFPS14.08", "mFPS14.00", "mFPS14.00"}},
      {"no warning while a menu is open", false, 71, 3, false, 0, {}},
      {"no warning in mode None", false, 200, 0, true, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VSyncedEngine vsynced;
    EngineRecording plain;
    EngineRecording& engine = c.vsync ? static_cast<EngineRecording&>(vsynced) : plain;
    Prepare(engine);
    engine.SetRefreshRateAnswer(70);
    Frames(engine, 64, c.frameMs);
    LowFpsDetection = c.mode;
    gMissionView = c.missionView;
    const std::vector<std::string> calls = Draw(engine);
    int squares = 0;
    for (const std::string& line : calls) {
      if (line.rfind("pars2D rect=51.2,61.44,40.96,30.72 ", 0) != 0) continue;
      squares++;
      char colour[32];
      std::snprintf(colour, sizeof colour, "c=%08x,", c.square);
      EXPECT_NE(line.find(colour), std::string::npos) << line;
    }
    EXPECT_EQ(squares, c.square ? 1 : 0);
    std::vector<std::string> texts;
    for (const TextLine& l : Texts(calls)) texts.push_back(l.text);
    EXPECT_EQ(texts, c.texts);
  }
}

TEST_F(EngineDiagnosticsTest, TheModeKeyCyclesThroughTheModes) {
  std::vector<int> modes;
  for (int i = 0; i < 4; i++) {
    gKeyPressed = true;
    Draw(engine_);
    EXPECT_FALSE(gKeyPressed);  // read with consume
    modes.push_back(LowFpsDetection);
  }
  Draw(engine_);  // not pressed: no change
  EXPECT_EQ(modes, (std::vector<int>{1, 2, 3, 0}));
  EXPECT_EQ(LowFpsDetection, 0);
  const std::vector<std::string> shown = {"Low fps detection Minimal", "Low fps detection Relaxed",
                                          "Low fps detection Strict", "Low fps detection None"};
  EXPECT_EQ(clock_.shown, shown);
}

TEST_F(EngineDiagnosticsTest, MessageLinesAndTheTextHooks) {
  KSDFrameFunctions& hooks = LinkedFrameFunctions();
  hooks.ShowDiagText(1000, "first");
  hooks.ShowDiagText(1000, "second");  // one shared id: replaces the first
  int handle = -1;
  hooks.ShowTextF(&handle, 5, 1000, "mine %d", 1);
  const int mine = handle;
  EXPECT_GE(mine, 0);
  hooks.ShowTextF(&handle, 5, 3000, "mine %d", 2);
  EXPECT_EQ(handle, mine);
  int a = 0, b = 0;
  EXPECT_EQ(engine_.ShowMessage(100, &b, 1000, "bee"), 100);
  EXPECT_EQ(engine_.ShowMessage(100, &a, 0, "once"), 100);
  ASSERT_EQ(engine_.Messages().Size(), 4);
  const uint32_t lastExpiry = clock_.now + 3000;

  clock_.now += 10;
  engine_.FinishFrame(0.0f, false, RStringCT());
  const std::vector<std::string> calls = Draw(engine_);
  // Sorted by id, then source: the shared line, mine, then the two lines of id 100 by address.
  std::vector<std::string> texts;
  for (const TextLine& l : Texts(calls)) {
    if (l.color == 0xFFFFFFFFu) texts.push_back(l.text);
  }
  const bool aFirst = &a < &b;
  const std::vector<std::string> expected = {"second", "mine2", aFirst ? "once" : "bee", aFirst ? "bee" : "once"};
  EXPECT_EQ(texts, expected);
  // The background: black at 0.8 behind the widest line, one text height a line.
  int backgrounds = 0;
  for (const std::string& line : calls) {
    if (line.find("c=cc000000") == std::string::npos) continue;
    backgrounds++;
    char head[64];
    std::snprintf(head, sizeof head, "pars2D rect=32,1.92,");
    EXPECT_EQ(line.rfind(head, 0), 0u) << line;
    EXPECT_NE(line.find(",64.512 "), std::string::npos) << line;  // 4 x 0.021 x 768
  }
  EXPECT_EQ(backgrounds, 1);
  // The line of duration 0 was drawn this last time.
  ASSERT_EQ(engine_.Messages().Size(), 3);
  for (int i = 0; i < engine_.Messages().Size(); i++) EXPECT_STRNE(engine_.Messages()[i].text.CStr(), "once");

  // At their expiry the others go too, the longest last.
  clock_.now += 990;
  engine_.FinishFrame(0.0f, false, RStringCT());
  Draw(engine_);
  ASSERT_EQ(engine_.Messages().Size(), 1);
  EXPECT_EQ(engine_.Messages()[0].expiry, lastExpiry);

  // Without an engine the hooks show nothing.
  TheEngine = nullptr;
  hooks.ShowDiagText(1000, "nobody");
  EXPECT_EQ(engine_.Messages().Size(), 1);
}

}  // namespace
