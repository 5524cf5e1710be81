// Script commands add actions to an entity's menu and remove them: identifiers count up and are
// never given twice, a false condition hides an action, and the menu offers the rest in
// identifier order with their priorities.

#include <gtest/gtest.h>

#include "../world_fixture.hpp"
#include "script/evaluator/game_state.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/actions/script_actions.hpp"
#include "sim/soldier/person.hpp"
#include "world/scripts/object_init_statements.hpp"

namespace {

// Runs script commands through a soldier's init statement, then checks the result in two places:
// the actions stored on the soldier and the menu built from them. The identifiers come back
// through the mission variables a, b and c, which teardown clears.
class ScriptActions : public world_test::WorldTest {
protected:
  GameValue MissionVar(const char* name) { return GGameState().VarGet(name, world_->GetMissionNamespace(), false); }
  void TearDown() override {
    // Uses the world's mission namespace, so it comes before the base teardown.
    for (const char* name : {"a", "b", "c"}) GGameState().VarSet(name, GameValue(), false, false, world_->GetMissionNamespace());
    WorldTest::TearDown();
  }
};

TEST_F(ScriptActions, AddActionAndRemoveActionShapeTheMenu) {
  Ref<Person> soldier(new Person());
  // Removing a before c is added tests reuse: c must get 2, not the freed 0.
  world_->AddObjectInitStatement(soldier, RStringCT("a = this addAction [\"Wave\", \"wave.sqs\", 7, 2.5]; "
                                                    "b = this addAction [\"Hidden\", \"x.sqs\", 0, 1, true, true, \"\", \"false\"]; "
                                                    "this removeAction a; "
                                                    "c = this addAction [\"Again\", \"y.sqf\", [1, 2], 3, false]"));
  world_->RunObjectInitStatements();
  EXPECT_FLOAT_EQ(MissionVar("a").GetScalar(), 0.0f);
  EXPECT_FLOAT_EQ(MissionVar("b").GetScalar(), 1.0f);
  EXPECT_FLOAT_EQ(MissionVar("c").GetScalar(), 2.0f);
  // Identifiers 1 and 2 remain: a false condition hides an action but leaves it stored.
  ASSERT_EQ(soldier->ScriptActionCount(), 2);
  const ScriptAction* again = soldier->FindScriptAction(2);
  ASSERT_NE(again, nullptr);
  EXPECT_STREQ(again->title.CStr(), "Again");
  EXPECT_FALSE(again->showWindow);
  EXPECT_EQ(again->arguments.GetArrayConst().Size(), 2);

  Ref<AIBrain> brain(new AIBrain(soldier.GetRef()));
  UIActions actions;
  soldier->GetActions(actions, brain.GetRef(), true);
  // The condition is applied here, so "Hidden" drops out and only "Again" is offered.
  ASSERT_EQ(actions.Size(), 1);
  EXPECT_EQ(actions[0].action->GetType(), ATUser);
  EXPECT_EQ(static_cast<const ActionIndex&>(*actions[0].action).GetIndex(), 2);
  // The script gave priority 3; the menu entry for identifier 2 comes out 0.002 lower.
  EXPECT_FLOAT_EQ(actions[0].priority, 3.0f - 0.002f);
}

}  // namespace
