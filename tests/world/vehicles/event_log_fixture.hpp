#pragma once

// A world test whose event handlers append to the mission's variable "log", empty at the start.

#include <string>

#include "script/evaluator/game_state.hpp"
#include "tests/world/world_fixture.hpp"

namespace world_test {

class EventLogTest : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    Set("log", GameValue(""));
  }
  void TearDown() override {
    Set("log", GameValue());
    WorldTest::TearDown();
  }
  void Set(const char* name, const GameValue& value) {
    GGameState().VarSet(name, value, false, false, world_->GetMissionNamespace());
  }
  // The log once the postponed events have run ("?" when it is no text), emptied for the next.
  std::string TakeLog() {
    world_->ProcessPostponedEvents();
    const GameValue v = GGameState().VarGet("log", world_->GetMissionNamespace(), false);
    Set("log", GameValue(""));
    return v.GetType() == STRING ? std::string(v.GetString().CStr()) : std::string("?");
  }
};

}  // namespace world_test
