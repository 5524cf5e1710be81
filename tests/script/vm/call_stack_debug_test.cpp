// The debugger's view of call-stack items: name, variables of the item and its enclosing
// spaces, an expression evaluated among them, the (absent) source position and the parent.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "script/evaluator/game_state.hpp"
#include "script/vm/call_stack_item.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

// Sets up three nested spaces: outer holds _a = 1, first holds _b = 2, and second holds its own _b
// = 5 and _c = 3. Each item's space encloses the next one's.
class CallStackDebugTest : public ::testing::Test {
protected:
  CallStackDebugTest() : ns(new GameDataNamespace(nullptr, "", false)), hold(ns) {
    // The game state is shared with other tests, so the namespace replaced here is kept for the
    // destructor to put back.
    previous = state.SetGlobalNamespace(ns);
    outer.VarSet("_a", GameValue(1.0f), false);
    first = new CallStackItemSimple(nullptr, &outer, 0, false, GameInstructionList(), SourceDoc());
    first->_vars.VarSet("_b", GameValue(2.0f), false);
    second = new CallStackItemSimple(first.GetRef(), &first->_vars, 0, false, GameInstructionList(), SourceDoc());
    // The inner frame's own _b hides the outer one; both are listed.
    second->_vars.VarLocal("_b");
    // The name has to be made local first; an assignment alone would find _b in first's space and
    // change that one to 5.
    second->_vars.VarSet("_b", GameValue(5.0f), false);
    second->_vars.VarSet("_c", GameValue(3.0f), true);
  }
  ~CallStackDebugTest() override {
    state.SetGlobalNamespace(previous.GetRef());
    state.SetError(EvalOK);
  }

  test_support::RecordingFrameFunctions log;
  GameState& state = GGameState();
  // Declared before hold, which is initialized from it and keeps the namespace alive for the whole
  // test.
  GameDataNamespace* ns;
  Ref<GameData> hold;
  Ref<GameDataNamespace> previous;
  GameVarSpace outer;
  Ref<CallStackItem> first;
  Ref<CallStackItem> second;
};

TEST_F(CallStackDebugTest, VariablesOwnSpaceFirstThenEachParent) {
  EXPECT_STREQ(second->GetName(), "Frame");
  EXPECT_EQ(second->GetParent(), static_cast<IDebugScope*>(first.GetRef()));
  EXPECT_EQ(first->GetParent(), nullptr);
  // Two of its own, one from first and one from outer; the hidden _b counts as well.
  ASSERT_EQ(second->NVariables(), 4);
  EXPECT_EQ(first->NVariables(), 2);

  const GameVariable* all[8] = {};
  ASSERT_EQ(second->GetVariables(all, 8), second->NVariables());
  // Compared as a set, because the order within one space is not pinned, only the order of the
  // spaces.
  std::set<std::string> own = {all[0]->_name.CStr(), all[1]->_name.CStr()};
  EXPECT_EQ(own, (std::set<std::string>{"_b", "_c"}));
  EXPECT_STREQ(all[2]->_name.CStr(), "_b");
  EXPECT_FLOAT_EQ(all[2]->_value.GetScalar(), 2.0f);
  EXPECT_STREQ(all[3]->_name.CStr(), "_a");

  const GameVariable* two[2] = {};
  EXPECT_EQ(second->GetVariables(two, 2), 2);
  // Two slots are used up by nearer spaces, so the outermost name cannot appear.
  EXPECT_NE(std::string(two[0]->_name.CStr()), "_a");
  EXPECT_EQ(second->GetVariables(two, 0), 0);
  EXPECT_EQ(second->GetVariables(nullptr, 4), 0);
}

TEST_F(CallStackDebugTest, ExpressionsSeeTheFrameAndLeaveNoErrorBehind) {
  GameValue result;
  // Works out as 5 + 3 * 10 + 1 = 36, with the innermost _b; evaluated in first, the same name
  // gives 2.
  ASSERT_TRUE(second->EvaluateExpression("_b + _c * 10 + _a", result));
  EXPECT_FLOAT_EQ(result.GetScalar(), 36.0f);
  ASSERT_TRUE(first->EvaluateExpression("_b", result));
  EXPECT_FLOAT_EQ(result.GetScalar(), 2.0f);
  EXPECT_FALSE(second->EvaluateExpression("1 +", result));
  // The 2 from the previous success must not survive the failure.
  EXPECT_TRUE(result.IsEmpty());
  EXPECT_FALSE(second->EvaluateExpression(nullptr, result));
  EXPECT_EQ(state.GetErrorCode(), EvalOK);

  // Both outputs start with other contents, so the checks show that the call overwrites them.
  char file[16] = "x";
  int line = 9;
  second->GetDocumentPos(file, sizeof file, line);
  EXPECT_STREQ(file, "");
  EXPECT_EQ(line, 0);
}

}  // namespace
