#pragma once

// The UI tests' world: the recording no-device engine as the interface's engine (an 800 x 600
// UI area that fills the screen), a clock the test sets, a script namespace so that handlers
// run, the main configuration parsed from a text (cleared again afterwards), and a font whose
// glyphs have known widths (font_fixture's alphabet, 16 pixels high). The input's device state
// (mouse, keys) is put back to its start values afterwards.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/input/devices/device_frame.hpp"
#include "app/input/input.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "d3d9/engine_recording.hpp"
#include "entity/entity_services.hpp"
#include "render_base/font.hpp"
#include "render_base/texture_bank.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script/values/game_value.hpp"
#include "support/recording_frame_functions.hpp"
#include "tests/render_base/font_fixture.hpp"

namespace ui_test {

class Clock : public test_support::RecordingFrameFunctions {
public:
  uint32_t TickCount() override { return now; }
  uint32_t now = 100000;
};

class Services : public EntityServices {
public:
  GameDataNamespace* ScriptNamespace() const override { return ns.GetRef(); }
  Ref<GameDataNamespace> ns{new GameDataNamespace(nullptr, "", false)};
};

// The recording engine with the default texture bank, so that the font's pages have the sizes
// the fixture gives them.
class Engine2D : public EngineRecording {
public:
  AbstractTextBank* TextBank() override { return DefaultTextBank(); }
};

class UITest : public ::testing::Test {
protected:
  UITest() : previousFrame_(GFrameFunctions), previousEngine_(TheEngine) {
    GFrameFunctions = &clock_;
    TheEngine = &engine_;
    engine_.SetScreenSize(800, 600);
    engine_.SetUIArea(800, 600);
    previousServices_ = SetEntityServices(&services_);
    font_ = new Font();
    font_->AddSize(font_fixture::ReadFont(font_fixture::File(0x101, font_fixture::Alphabet(16)), "t16"));
  }
  ~UITest() override {
    ResetInputDeviceFrame();
    GInput().state = InputDeviceState();
    Config("");
    SetEntityServices(previousServices_);
    TheEngine = previousEngine_;
    GFrameFunctions = previousFrame_;
  }
  // Replaces the main configuration by the text.
  void Config(const std::string& text) {
    MainConfig().Clear();
    if (text.empty()) return;
    QIStrStream source(text.data(), static_cast<uint32_t>(text.size()));
    QIPreprocessedStream in(&source);
    ASSERT_EQ(MainConfig().ParseStream(in), 0);
  }
  const ParamEntry& Class(const char* name) {
    ParamEntryPtr cls = MainConfig().FindEntry(name);
    EXPECT_TRUE(cls && cls->IsClass()) << name;
    return *cls;
  }
  void Set(const char* name, const GameValue& value) {
    GGameState().VarSet(name, value, false, false, services_.ns.GetRef());
  }
  GameValue Var(const char* name) { return GGameState().VarGet(name, services_.ns.GetRef(), false); }
  std::string Log() {
    const GameValue v = Var("log");
    return v.GetType() == STRING ? std::string(v.GetString().CStr()) : std::string();
  }
  // The input's cursor at a point in interface units.
  void MouseAt(float x, float y) {
    GInputDeviceFrame().cursorX = x * 2.0f - 1.0f;
    GInputDeviceFrame().cursorY = y * 2.0f - 1.0f;
  }
  // Only the recorded calls that start with the prefix.
  std::vector<std::string> Calls(const char* prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : engine_.Calls()) {
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    }
    return out;
  }

  font_fixture::PageTextures pages_;
  Clock clock_;
  Engine2D engine_;
  Services services_;
  Ref<Font> font_;

private:
  AppFrameFunctions* previousFrame_;
  Engine* previousEngine_;
  EntityServices* previousServices_ = nullptr;
};

}  // namespace ui_test
