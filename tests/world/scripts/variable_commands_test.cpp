// Object and group variables, the namespaces and public variables as mission scripts use them:
// names without regard to case, defaults, the public flag's one message, the element checks.

#include "script_commands/game_data_group.hpp"
#include "script_commands/objects/campaign_saved_variables.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "tests/world/scripts/object_commands_fixture.hpp"

namespace object_commands_test {
namespace {

using VariableCommands = ObjectCommandsTest;

// Checks variables kept on objects, groups and namespaces, and the commands that publish or save
// them. Run returns a script's result as text, "<null>" for no value or "error N" on failure, and
// session_ records the names announced to the network, so each test can compare what was stored
// with what was sent.
TEST_F(VariableCommands, AnObjectsVariableIsKeptUnderItsLowerCaseName) {
  EXPECT_EQ(Run("w1 setVariable [\"a\", 1, true]; w1 getVariable \"A\""), "1");
  EXPECT_EQ(session_.objectVariables, (std::vector<std::string>{"a"}));
  EXPECT_EQ(Run("w1 setVariable [\"B\", 2, false]; w1 getVariable [\"b\", 5]"), "2");
  EXPECT_EQ(session_.objectVariables.size(), 1u) << "no message without the public flag";
  EXPECT_EQ(Run("w1 getVariable [\"C\", 5]"), "5");
  EXPECT_EQ(Run("isNil {w1 getVariable \"c\"}"), "true");
  // On a null object even the default 5 is not given; the result is nil.
  EXPECT_EQ(Run("isNil {objNull getVariable [\"a\", 5]}"), "true");
  // Another entity has a space of its own.
  EXPECT_EQ(Run("car2 getVariable [\"a\", 7]"), "7");
}

// Counts first, then the public flag's type, then the name's: nothing is set on an error.
TEST_F(VariableCommands, MalformedArraysReportAndSetNothing) {
  struct Case {
    const char* text;
    const char* result;
    const char* message;
  };
  // Error 22 is a wrong count and 20 a wrong type. [1, 1] passes the count, as the public flag may
  // be left out, and fails on its name.
  for (const Case& c : {Case{"w1 setVariable [\"a\"]", "error 22", "1 elements provided, 3 expected"},
                        Case{"w1 setVariable [\"a\", 1, 2, 3]", "error 22", "4 elements provided, 3 expected"},
                        Case{"w1 setVariable [\"a\", 1, \"x\"]", "error 20", nullptr},
                        Case{"w1 setVariable [1, 1]", "error 20", nullptr},
                        Case{"w1 getVariable [\"a\"]", "error 22", "1 elements provided, 2 expected"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Run(c.text), c.result);
    if (c.message) {
      EXPECT_NE(std::string(GGameState().GetLastErrorText().CStr()).find(c.message), std::string::npos)
          << GGameState().GetLastErrorText().CStr();
    }
  }
  // The default 0 comes back, so none of the bad calls stored "a".
  EXPECT_EQ(Run("w1 getVariable [\"a\", 0]"), "0");
  EXPECT_TRUE(session_.objectVariables.empty());
}

TEST_F(VariableCommands, GroupsKeepTheirOwnVariables) {
  AIGroup* group = dynamic_cast<Person*>(Named("w1"))->GetBrain()->GetGroup();
  // Makes the group visible to scripts as g1; (group w1) below reaches the same variables.
  world_->GetMissionNamespace()->VarSet("g1", CreateGameGroup(group), false);
  EXPECT_EQ(Run("g1 setVariable [\"Task\", 3, true]; g1 getVariable \"task\""), "3");
  EXPECT_EQ(session_.groupVariables, (std::vector<std::string>{"task"}));
  EXPECT_EQ(Run("(group w1) getVariable [\"TASK\", 0]"), "3");
  EXPECT_EQ(Run("grpNull getVariable [\"task\", 0]"), "<null>");
}

TEST_F(VariableCommands, NamespacesPublicVariablesAndSavedVariables) {
  EXPECT_EQ(Run("missionNamespace setVariable [\"tally\", 4]; tally"), "4");
  // The bare name is looked up in the mission's namespace, where "shown" was never set.
  EXPECT_EQ(Run("uiNamespace setVariable [\"shown\", 1]; isNil \"shown\""), "true");
  EXPECT_EQ(Run("uiNamespace getVariable \"shown\""), "1");
  EXPECT_EQ(Run("publicVariable \"tally\""), "<null>");
  EXPECT_EQ(session_.publicVariables, (std::vector<std::string>{"tally"}));
  std::vector<GameVariable>& saved = CampaignSavedVariables();
  // The list is global, so it is emptied before and after use.
  saved.clear();
  // An unset variable adds no entry. "Tally" saves 4 under "tally", and the second save replaces
  // it with 5, leaving one entry.
  EXPECT_EQ(Run("saveVar \"neverSet\"; saveVar \"Tally\"; tally = 5; saveVar \"tally\""), "<null>");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_STREQ(saved[0]._name.CStr(), "tally");
  EXPECT_EQ(saved[0]._value.GetScalar(), 5.0f);
  saved.clear();
}

}  // namespace
}  // namespace object_commands_test
