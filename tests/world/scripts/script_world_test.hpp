#pragma once

// A world with a script context in which tests run mission-script text through the commands
// the world registers, with a session of the test's own (NetworkManager) standing in for the
// other machines.

#include <string>

#include "../../script/script_test_support.hpp"
#include "../world_fixture.hpp"
#include "net/network_manager.hpp"
#include "script/evaluator/game_state.hpp"

namespace world_test {

template <class NetworkManager>
class ScriptWorldTest : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    ns_ = new GameDataNamespace(nullptr, "", false);
    hold_ = ns_;
    state_.BeginContext(&vars_);
    previous_ = SetNetworkManager(&recorder_);
  }
  void TearDown() override {
    SetNetworkManager(previous_);
    state_.SetError(EvalOK);
    state_.EndContext();
    vars_.Clear();
    hold_.Free();
    WorldTest::TearDown();
  }
  // The text's value as text, or "error N" with the evaluator's error code.
  std::string Run(const std::string& text) {
    state_.SetError(EvalOK);
    const GameValue v = state_.EvaluateMultiple(text.c_str(), EvalOptions(), ns_);
    if (state_.GetErrorCode() != EvalOK) return "error " + std::to_string(state_.GetErrorCode());
    return v.GetText().CStr();
  }
  void Set(const char* name, const GameValue& value) { vars_.VarSet(LowerCaseName(name).CStr(), value, false); }

  script_test::TestLocalizer texts_;
  GameState& state_ = GGameState();
  GameVarSpace vars_;
  GameDataNamespace* ns_ = nullptr;
  Ref<GameDataNamespace> hold_;
  NetworkManager recorder_;
  INetworkManager* previous_ = nullptr;
};

}  // namespace world_test
