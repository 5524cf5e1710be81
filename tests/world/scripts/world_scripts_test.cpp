// The index of a script among the world's running scripts, as saved script values store it.

#include "script/evaluator/game_state.hpp"
#include "script/sequential/script.hpp"
#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

TEST_F(WorldTest, AScriptIsIndexedAmongTheRunningScriptsOnly) {
  GameDataNamespace* ns = world_->GetMissionNamespace();
  Ref<Script> first = new Script(ns);
  Ref<Script> done = new Script("missing_script.sqs", GameValue(), ns);
  Ref<Script> last = new Script(ns);
  Ref<Script> stranger = new Script(ns);
  // A script whose file is missing is loaded without lines: it finishes at its first run.
  done->LoadCompletion(GGameState());
  world_->AddScript(first, false);
  world_->AddScript(done, false);
  world_->AddScript(last, false);
  EXPECT_EQ(world_->GetScriptIndex(first), 0);
  EXPECT_EQ(world_->GetScriptIndex(done), 1);
  EXPECT_EQ(world_->GetScriptIndex(last), 2);
  EXPECT_EQ(world_->GetScriptIndex(stranger), -1);
  EXPECT_EQ(world_->GetScriptIndex(nullptr), -1);
  // The finished script's entry is cleared: it no longer counts, and the one after it moves up.
  world_->SimulateScripts(0.1f, 1.0f);
  EXPECT_EQ(world_->GetScriptIndex(done), -1);
  EXPECT_EQ(world_->GetScriptIndex(first), 0);
  EXPECT_EQ(world_->GetScriptIndex(last), 1);
}

}  // namespace
}  // namespace world_test
