#pragma once

// The command module's tests: the global game state as the program's start-up leaves it (the
// initialisation callbacks run, so the command tables are the registered default), a
// namespace for the scripts, the evaluator's message texts and a record of the log lines.

#include <gtest/gtest.h>

#include <string>

#include "../script/script_test_support.hpp"
#include "app/diagnostics/app_state.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/tables/command_tables.hpp"
#include "support/recording_frame_functions.hpp"

namespace command_test {

class CommandTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { RunInitCallbacks(); }

  CommandTest() : ns(new GameDataNamespace(nullptr, "", false)), hold(ns) {}
  ~CommandTest() override { state.SetError(EvalOK); }

  GameValue Eval(const char* text) {
    state.SetError(EvalOK);
    return state.EvaluateMultiple(text, EvalOptions(), ns);
  }
  // The value's text form, or "error N" when the evaluation failed.
  std::string Run(const char* text) {
    const GameValue v = Eval(text);
    if (state.GetErrorCode() != EvalOK) return "error " + std::to_string(state.GetErrorCode());
    return v.GetText().CStr();
  }
  std::string Str(const char* text) { return Eval(text).GetString().CStr(); }

  script_test::TestLocalizer texts;
  test_support::RecordingFrameFunctions log;
  GameState& state = GGameState();
  GameDataNamespace* ns;
  Ref<GameData> hold;
};

}  // namespace command_test
