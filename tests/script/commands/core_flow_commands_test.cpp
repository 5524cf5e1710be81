/*
 * Runs short script texts through the evaluator and checks what conditions, loops, switches,
 * exceptions, scopes, waits and namespaces leave behind. Value tests evaluate a text at once and
 * compare the result's text form or the error number. Scheduled tests build a VM instead and drive
 * it with Simulate, which returns true when the script has ended and false when it has stopped
 * part way, then read the answer from global variables. Both routes share one game state that
 * outlives each test, so errors must be cleared and contexts closed in pairs. Reports are looked
 * up in the recorded log, because an error raised in an inner context may show up only there.
 */
#include <gtest/gtest.h>

#include <string>

#include "../script_test_support.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_code.hpp"
#include "script/values/game_data_kinds.hpp"
#include "script/vm/script_vm.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

// Runs statement lists the way a script's code does: with a local space, so "_" names work.
class FlowCommandsTest : public ::testing::Test {
protected:
  // The context opened here uses vars as its local space and is closed by the destructor. The
  // destructor body runs before any member is destroyed, so vars still exists when the context
  // goes away.
  FlowCommandsTest() : ns(new GameDataNamespace(nullptr, "", false)), hold(ns) { state.BeginContext(&vars); }
  ~FlowCommandsTest() override {
    // Cleared before EndContext, because ending a context reports an error still recorded in it,
    // and the state is shared with the tests that follow.
    state.SetError(EvalOK);
    state.EndContext();
  }

  // The text form of the value, or "error N" when the run recorded error N.
  std::string Run(const char* text) {
    // Locals of the previous text are dropped, so rows of a table do not depend on their order.
    // Globals stay in ns until the test ends.
    vars.Clear();
    state.SetError(EvalOK);
    const GameValue v = state.EvaluateMultiple(text, EvalOptions(), ns);
    // The error is looked at before the value, so a run that recorded one gives no value text at
    // all, even when its last statement would have had a result.
    if (state.GetErrorCode() != EvalOK) return "error " + std::to_string(state.GetErrorCode());
    return v.GetText().CStr();
  }
  Ref<ScriptVM> Spawn(const char* text) {
    GameDataCode* code = new GameDataCode(state, RStringCT(text), ns);
    // Holds a reference while the VM is being built. It is released on return, and from then on
    // the code lives only through what the VM keeps.
    Ref<GameData> keep(code);
    return new ScriptVM(state, code, GameValue(), ns);
  }
  // The result of VarGet is not checked: a name that was never assigned leaves v empty and reads
  // as 0. A 0 from here can therefore mean either unset or zero, which the exitWith test uses for
  // its skipped assignment.
  float Global(const char* name) {
    GameValue v;
    ns->VarGet(name, v);
    return v.GetScalar();
  }

  script_test::TestLocalizer texts;
  test_support::RecordingFrameFunctions log;
  GameState& state = GGameState();
  GameVarSpace vars;
  // Must stay declared before hold: members are initialised in declaration order, and hold takes
  // its reference from this pointer.
  GameDataNamespace* ns;
  Ref<GameData> hold;
};

// The value tables compare result with the whole text that Run returns. The table of malformed
// constructs only searches for it inside the recorded log.
struct Case {
  const char* text;
  const char* result;
};

// Loop rows pin when the counter and the list are read. A body that sets _i to 10 in a loop up to
// 5 ends it after one pass, as does a string in the counter. A forEach over [1] whose body appends
// until there are three elements runs three times, so the length is read anew for each pass.
TEST_F(FlowCommandsTest, ControlStructuresGiveTheirResults) {
  // Jumps drop the rest of what they leave. The while row exits on its third pass with 3 * 10 =
  // 30. In the nested try the inner handler throws 1 + 1, and the outer one gives 2 * 10 = 20.
  // breakTo "s" abandons the inner call before its 1 and goes on with the 2. A matching case also
  // skips the rest of the switch block, so _seen stays 0.
  const Case cases[] = {
      // if / then / else / exitWith
      {"if (true) then {1} else {2}", "1"},
      {"if (false) then {1} else {2}", "2"},
      {"if (false) then {1}", "nothing"},
      {"_r = 0; if (false) exitWith {_r = 1}; _r", "0"},
      {"_x = call {if (true) exitWith {7}; 8}; _x", "7"},
      {"_i = 0; _v = while {true} do {_i = _i + 1; if (_i == 3) exitWith {_i * 10}}; [_i, _v]", "[3,30]"},
      // for, from-to form
      {"_s = []; for \"_i\" from 1 to 3 do {_s set [count _s, _i]}; _s", "[1,2,3]"},
      {"_s = []; for \"_i\" from 3 to 1 step -1 do {_s set [count _s, _i]}; _s", "[3,2,1]"},
      {"_s = []; for \"_i\" from 0 to 1 step 0.25 do {_s set [count _s, _i]}; _s", "[0,0.25,0.5,0.75,1]"},
      {"_n = 0; for \"_i\" from 1 to 5 do {_n = _n + 1; _i = 10}; _n", "1"},
      {"_n = 0; for \"_i\" from 1 to 5 do {_n = _n + 1; _i = \"x\"}; _n", "1"},
      {"for \"_i\" from 1 to 0 do {5}", "nothing"},
      {"for \"_i\" from 1 to 3 do {_i * 2}", "6"},
      // for, three-code form: the initial code's variables are seen by the other codes
      {"_s = []; for [{_i = 0}, {_i < 3}, {_i = _i + 1}] do {_s set [count _s, _i]}; _s", "[0,1,2]"},
      {"_k = 0; for [{_i = 0}, {_i < 3}, {_i = _i + 1}] do {_k = _k + 1}; [_k, isNil \"_i\"]", "[3,true]"},
      // an empty update block is the from-to rule over the defaults: once, no condition run
      {"_n = 0; _c = 0; for [{_n = 5}, {_c = _c + 1; true}, {}] do {_n = _n + 1}; [_n, _c]", "[1,0]"},
      // forEach and count
      {"_s = []; {_s set [count _s, [_x, _forEachIndex]]} forEach [10, 20]; _s", "[[10,0],[20,1]]"},
      {"{_x * 2} forEach [1, 2, 3]", "6"},
      {"_a = [1]; _n = 0; {_n = _n + 1; if (count _a < 3) then {_a set [count _a, 0]}} forEach _a; _n", "3"},
      {"{_x > 1} count [1, 2, 3]", "2"},
      {"{_x > 1} count []", "0"},
      // switch / case / default
      {"switch (2) do {case 1: {10}; case 2: {20}; default {30}}", "20"},
      {"switch (5) do {case 1: {10}; case 2: {20}; default {30}}", "30"},
      {"switch (5) do {case 1: {10}}", "true"},
      {"switch (\"b\") do {case \"a\": {1}; case \"b\": {2}}", "2"},
      {"_seen = 0; switch (1) do {case 1: {10}; _seen = 1; case 2: {20}}; _seen", "0"},
      {"case 1", "any"},
      // try / catch / throw
      {"try {throw 5} catch {_exception}", "5"},
      {"try {1 + 1} catch {0}", "2"},
      {"try {try {throw 1} catch {throw (_exception + 1)}} catch {_exception * 10}", "20"},
      {"try {call {for \"_i\" from 1 to 9 do {if (_i == 4) then {throw _i}}}} catch {_exception}", "4"},
      // call with _this
      {"[1, 2] call {_this select 1}", "2"},
      {"_this = 3; call {_this + 1}", "4"},
      {"5 call {call {_this * 2}}", "10"},
      // scopes and breaks
      {"_r = []; call {scopeName \"outer\"; {_r set [count _r, _x]; if (_x == 2) then {breakOut \"outer\"}} forEach [1, 2, 3]}; _r",
       "[1,2]"},
      {"_v = call {scopeName \"s\"; call {breakTo \"s\"; 1}; 2}; _v", "2"},
      {"call {scopeName \"a\"; scopeName \"a\"; 1}", "1"},
      // evaluator commands
      {"private \"_q\"; isNil \"_q\"", "true"},
      {"isNil {_tmp = 1; _tmp}", "false"},
      {"isNil {_tmp = 1; _tmp}; isNil \"_tmp\"", "true"},
      {"isNil {nil}", "true"},
      {"call compile \"1 + 2\"", "3"},
      {"assert true", "true"},
      {"comment \"x\"; 4", "4"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.text), c.result) << c.text;
}

// Errors of a handler or an item are reported when their evaluation context ends: the table
// gives the reported line.
TEST_F(FlowCommandsTest, MalformedConstructsReportTheirErrors) {
  // The reports are built from these localized texts, so the table below can rely on their
  // wording. The %s is filled with the thrown value in its quoted form, hence the quotes around
  // oops.
  texts.Set("STR_EVAL_ASSERTATION_FAILED", "Assertion failed");
  texts.Set("STR_EVAL_HALT_FUNCTION", "Halt");
  texts.Set("STR_EVAL_SCOPE_NAME_DEFINED_TWICE", "Scope name defined twice");
  texts.Set("STR_EVAL_UNHANDLED_EXCEPTION", "Unhandled exception: %s");
  const Case cases[] = {
      {"if (true) then [{1}, 2]", "Error Type Number, expected code"},
      // both elements are checked whatever the condition: the false branch's body never runs
      {"if (false) then [1, {2}]", "Error Type Number, expected code"},
      {"if (true) then [{1}, {2}, {3}]", "Error 3 elements provided, 2 expected"},
      {"for [{1}, {2}]", "Error 2 elements provided, 3 expected"},
      {"for [{1}, 2, {3}]", "Error Type Number, expected code"},
      {"while {1} do {2}", "Error Type Number, expected Bool"},
      {"{1} count [1]", "Error Type Number, expected Bool"},
      {"for [{_i = 0}, {1}, {_i = 1}] do {}", "Error Type Number, expected Bool"},
      {"throw \"oops\"", "Error Unhandled exception: \"oops\""},
      {"call {scopeName \"a\"; scopeName \"b\"}", "Error Scope name defined twice"},
      {"private [\"_a\", \"b\", \"_c\"]", "Error Local variable in global space"},
      {"private [\"_a\", 1]", "Error Type Number, expected String"},
      {"private \"b\"", "Error Local variable in global space"},
      {"assert false", "Error Assertion failed"},
      {"halt", "Error Halt"},
      {"supportInfo \"b\"", "Error Bad mask format"},
      {"supportInfo \"bx*\"", "Error Bad mask format"},
  };
  for (const Case& c : cases) {
    // Several rows expect the same line, so without this a report from an earlier row could
    // satisfy a later one.
    log.Clear();
    Run(c.text);
    EXPECT_TRUE(log.AnyContains(c.result)) << c.text;
  }
  // These three check the code that is still recorded after the run, which the log search above
  // does not cover. In the last one the bad second element fails the statement even though the
  // condition selects the first.
  EXPECT_EQ(Run("assert false"), "error 24");
  EXPECT_EQ(Run("halt"), "error 25");
  EXPECT_EQ(Run("_r = 0; if (true) then [{_r = 1}, 2]; _r"), "error 20");
}

// The variables a construct sets read-only (_this of a call, _x of a loop, a caught
// _exception) take a script's assignment like any other, and the script goes on.
TEST_F(FlowCommandsTest, ReadOnlyVariablesAreAssignedAndTheScriptGoesOn) {
  const Case cases[] = {
      {"[1, 2] call {_this = 7; _this + 1}", "8"},
      {"5 call {private \"_this\"; _this = 6; _this}", "6"},
      {"_r = 0; {_x = _x * 10; _r = _r + _x} forEach [1, 2]; _r", "30"},
      {"try {throw 1} catch {_exception = 2; _exception + 1}", "3"},
      {"{_x = _x > 1; _x} count [1, 2, 3]", "2"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.text), c.result) << c.text;
}

TEST_F(FlowCommandsTest, AssigningAReadOnlyVariableReplacesValueAndFlag) {
  GameVarSpace space;
  // A second context on top of the fixture's. It has to be ended in this test, since the
  // destructor ends just the one that the constructor began.
  state.BeginContext(&space);
  for (const char* text : {"_this = 7", "local _this = 7", "private \"_this\"; _this = 7"}) {
    // Set again for each text, with the read-only flag on, because the text before it has replaced
    // both the value and the flag.
    space.VarSet("_this", GameValue(3.0f), true);
    state.SetError(EvalOK);
    state.EvaluateMultiple(text, EvalOptions(), ns);
    EXPECT_EQ(state.GetErrorCode(), EvalOK) << text;
    ASSERT_NE(space.FindLocal("_this"), nullptr);
    EXPECT_FLOAT_EQ(space.FindLocal("_this")->_value.GetScalar(), 7.0f) << text;
    EXPECT_FALSE(space.FindLocal("_this")->_readOnly) << text;
  }
  state.SetError(EvalOK);
  state.EndContext();
}

// Names are declared one by one: _a is kept although the command fails at b, and _c is never
// reached. Nothing is rolled back.
TEST_F(FlowCommandsTest, PrivateDeclaresUpToTheFirstBadName) {
  GameVarSpace space;
  state.BeginContext(&space);
  state.EvaluateMultiple("private [\"_a\", \"b\", \"_c\"]", EvalOptions(), ns);
  EXPECT_NE(space.FindLocal("_a"), nullptr);
  EXPECT_EQ(space.FindLocal("_c"), nullptr);
  state.SetError(EvalOK);
  state.EndContext();
}

// A mask is a kind letter, a colon and a name. For operators a trailing star matches by prefix and
// lists each overload with its operand types. For types the name has to be exact: STRING finds one
// entry and STR* none.
TEST_F(FlowCommandsTest, SupportInfoListsTypesAndCommands) {
  EXPECT_EQ(Run("supportInfo \"b:select*\""), "[\"b:ARRAY select SCALAR\",\"b:ARRAY select BOOL\"]");
  EXPECT_EQ(Run("supportInfo \"t:STRING\""), "[\"t:STRING\"]");
  EXPECT_EQ(Run("supportInfo \"t:STR*\""), "[]");
  EXPECT_EQ(Run("supportInfo \"u:isnil STRING,CODE\""), "[\"u:isnil STRING,CODE\"]");
  EXPECT_EQ(Run("supportInfo \"n:pi\""), "[\"n:pi\"]");

  // The empty mask lists everything: every type, every overload and every nular command.
  int overloads = 0;
  // Overloads are summed, not names, because each overload has a line of its own: select alone
  // accounts for two.
  state.GetOperators().ForEachF([&](const Ref<GameOperators>& op) { overloads += op->_overloads.Size(); });
  int functions = 0;
  state.GetFunctions().ForEachF([&](const Ref<GameFunctions>& f) { functions += f->_overloads.Size(); });
  const int nulars = state.GetNulars().NItems();
  state.SetError(EvalOK);
  // Uses Evaluate directly since the test needs the array itself to count its elements, not the
  // text that Run gives.
  const GameValue all = state.Evaluate("supportInfo \"\"", EvalOptions(), ns);
  EXPECT_EQ(all.GetArrayConst().Size(), state.GetTypeCount() + overloads + functions + nulars);
  const GameValue binary = state.Evaluate("supportInfo \"b:*\"", EvalOptions(), ns);
  EXPECT_EQ(binary.GetArrayConst().Size(), overloads);
}

TEST_F(FlowCommandsTest, ScriptNameKeepsTheFirstName) {
  Ref<ScriptVM> vm = Spawn("scriptName \"first\"; scriptName \"second\"; done = 1");
  EvalDoNotInterrupt never;
  EXPECT_TRUE(vm->Simulate(state, never));
  EXPECT_STREQ(vm->GetDisplayName().CStr(), "first");
  // Shows that the second scriptName is ignored without stopping the script.
  EXPECT_EQ(Global("done"), 1.0f);
}

TEST_F(FlowCommandsTest, WaitUntilSuspendsAScheduledScript) {
  // Set before the script starts so that the condition yields a Bool from its first test on.
  ns->VarSet("go", GameValue(false), false);
  Ref<ScriptVM> vm = Spawn("n = 0; waitUntil {n = n + 1; go}; done = n");
  for (int run = 1; run <= 3; run++) {
    EvalDoNotInterrupt never;
    // Each Simulate call tests the condition once and then suspends, so n equals the number of
    // calls. With go true the fourth call raises n to 4, leaves the wait and stores that 4 in
    // done.
    EXPECT_FALSE(vm->Simulate(state, never));
    EXPECT_EQ(Global("n"), static_cast<float>(run));
  }
  ns->VarSet("go", GameValue(true), false);
  EvalDoNotInterrupt never;
  EXPECT_TRUE(vm->Simulate(state, never));
  EXPECT_EQ(Global("done"), 4.0f);

  // A condition that is not a bool ends the wait with a type error; the script goes on.
  Ref<ScriptVM> bad = Spawn("waitUntil {1}; after = 1");
  EXPECT_TRUE(bad->Simulate(state, never));
  EXPECT_TRUE(log.AnyContains("Error Type Number, expected Bool"));
  EXPECT_EQ(Global("after"), 1.0f);
}

// Outside a scheduled script the wait is reported and skipped. The result is 1 + 1 = 2 and not an
// error text, so no error stays recorded for the caller.
TEST_F(FlowCommandsTest, WaitUntilCannotSuspendAnEvaluation) {
  EXPECT_EQ(Run("_r = 1; waitUntil {false}; _r + 1"), "2");
  EXPECT_TRUE(log.AnyContains("Suspending not allowed in this context"));
}

TEST_F(FlowCommandsTest, ExitWithAtTheTopOfAScriptEndsIt) {
  Ref<ScriptVM> vm = Spawn("a = 1; if (a == 1) exitWith {b = 2}; c = 3");
  EvalDoNotInterrupt never;
  EXPECT_TRUE(vm->Simulate(state, never));
  EXPECT_EQ(Global("b"), 2.0f);
  // Reads 0 because c = 3 was never run.
  EXPECT_EQ(Global("c"), 0.0f);
}

TEST_F(FlowCommandsTest, LoopsSuspendAndResumeInAScheduledScript) {
  // Ten statements per slice: the loop items keep their place between the slices.
  Ref<ScriptVM> vm = Spawn(
      "s = 0; for \"_i\" from 1 to 20 do {s = s + _i}; {s = s + _x} forEach [100, 200];"
      " for [{_j = 0}, {_j < 5}, {_j = _j + 1}] do {s = s + 1000}; total = s");
  int slices = 0;
  for (;;) {
    // A new budget for each slice; the position in the script is kept by the VM, not by this
    // object.
    EvalStepInterrupt budget(10);
    slices++;
    if (vm->Simulate(state, budget)) break;
    // Turns a script that never finishes into a failure instead of an endless test.
    ASSERT_LT(slices, 1000);
  }
  EXPECT_GT(slices, 2);
  // 1 to 20 add up to 210, the forEach adds 100 + 200, and five passes add 1000 each. A pass lost
  // or repeated at a slice border would change the total of 5510.
  EXPECT_EQ(Global("total"), 210.0f + 300.0f + 5000.0f);
}

TEST_F(FlowCommandsTest, WithRunsCodeInAnotherNamespace) {
  GameDataNamespace* other = new GameDataNamespace(&state, "flowtestspace", false);
  Ref<GameData> keep(other);
  ns->VarSet("space", GameValue(other), false);
  // The assignment goes to the other namespace, so w is unset in ns and 5 in space.
  EXPECT_EQ(Run("with space do {w = 5}; [isNil \"w\", space getVariable \"w\"]"), "[true,5]");
  // The namespace is handed over per run, so none is current once Run has returned.
  EXPECT_EQ(state.GetGlobalNamespace(), nullptr);
  // An error inside the block leaves the namespace as it was before the run.
  Run("with space do {1 / 0}");
  EXPECT_EQ(state.GetGlobalNamespace(), nullptr);
}

}  // namespace
