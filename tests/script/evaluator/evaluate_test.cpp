#include <gtest/gtest.h>

#include <string>

#include "../script_test_support.hpp"
#include "support/recording_frame_functions.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_code.hpp"
#include "script/values/game_data_kinds.hpp"
#include "script/vm/vm_context.hpp"

namespace {

class EvaluateTest : public ::testing::Test {
protected:
  EvaluateTest() : ns(new GameDataNamespace(nullptr, "", false)), hold(ns) {}
  ~EvaluateTest() override { state.SetError(EvalOK); }

  // The text form of the statement list's value, or "error N" when it failed.
  std::string Run(const char* text) {
    const GameValue v = state.EvaluateMultiple(text, EvalOptions(), ns);
    if (state.GetErrorCode() != EvalOK) return "error " + std::to_string(state.GetErrorCode());
    return v.GetText().CStr();
  }

  // A switch value whose case already chose the given text: scripts only ever store code as a
  // case, so the text form can only be handed in (`name do {}` runs it).
  void SetTextCase(const char* name, const char* text) {
    GameDataSwitch* chosen = new GameDataSwitch();
    chosen->_state = 2;
    chosen->_caseCode = GameValue(text);
    ns->VarSet(name, GameValue(chosen), false);
  }

  script_test::TestLocalizer texts;
  test_support::RecordingFrameFunctions log;
  GameState& state = GGameState();
  GameDataNamespace* ns;
  Ref<GameData> hold;
};

TEST_F(EvaluateTest, ScriptTextToResult) {
  const struct {
    const char* text;
    const char* result;
  } cases[] = {
      // priorities and grouping
      {"1 + 2 * 3", "7"},
      {"1 - 2 - 3", "-4"},
      {"2 ^ 3 * 2", "16"},
      {"- 2 ^ 2", "4"},
      {"sin 30 + 1", "1.5"},
      {"(1 + 2) * 3", "9"},
      {"true or false and false", "true"},
      {"3 min 2 max 5", "5"},
      // assignments and statements
      {"a = 1; a + 1", "2"},
      {"A = 2; a * 10", "20"},
      {"1; 2", "2"},
      {"x = 5", "<null>"},
      {"a = [1, 2]; b = a; b set [0, 9]; a", "[9,2]"},
      {"a = \"s\"; b = a; b", "\"s\""},
      // strings
      {"\"ab\" + \"cd\"", "\"abcd\""},
      {"[\"\" + \"cd\", \"ab\" + \"\", \"\" + \"\"]", "[\"cd\",\"ab\",\"\"]"},
      {"\"ABC\" == \"abc\"", "true"},
      {"\"ABC\" in [\"abc\"]", "false"},
      {"str 5", "\"5\""},
      {"str \"q\"", "\"\"q\"\""},
      {"typeName 1", "\"SCALAR\""},
      {"toUpper \"straße ÿ\"", "\"STRAßE Ÿ\""},
      {"toLower \"ÀÉÎ ΣΑΣ Жук\"", "\"àéî σασ жук\""},
      {"toArray \"A\xF0\x9F\x98\x80\"", "[65,55357,56832]"},
      {"toString [72, 0, 73]", "\"H\""},
      {"toString toArray \"h\xC3\xA9\"", "\"h\xC3\xA9\""},
      {"parseNumber \"  -1.5e1x\"", "-15"},
      {"parseNumber \"abc\"", "0"},
      // arrays
      {"[1, 2, 3] select 1", "2"},
      {"[1, 2, 3] select 3", "<null>"},
      {"[1, 2] select true", "2"},
      {"[1, 2, 3] select 1.5", "3"},
      {"[1, 2, 3] select 0.5", "1"},
      {"count [1, [2, 3]]", "2"},
      {"a = []; a set [2, 5]; a", "[<null>,<null>,5]"},
      {"a = [1, 2, 3]; a resize 2.5; a", "[1,2]"},
      {"[1, [2]] - [[2]]", "[1,[2]]"},
      {"[0, 1, 2, 4, 0, 1, 2, 3, 4, 5] - [1, 2, 3]", "[0,4,0,4,5]"},
      {"[0, 1, 2] find 1", "1"},
      {"[0, 1, 2] find 7", "-1"},
      {"[1] + [2, 3]", "[1,2,3]"},
      {"a = [1]; b = +a; b set [0, 2]; a", "[1]"},
      // numbers and comparisons
      {"4.5 % 3", "1.5"},
      {"-4.5 % 3", "-1.5"},
      {"round -5.25", "-5"},
      {"round 2.5", "3"},
      {"round -2.5", "-2"},
      {"asin 0.5", "30"},
      {"log 10", "1"},
      {"finite ln -1", "false"},
      {"5 atan2 3", "59.0362"},
      {"2 >= 2", "true"},
      {"1 != 1", "false"},
      {"!true", "false"},
      {"pi", "3.14159"},
      {"nil", "any"},
      // control flow
      {"if (1 < 2) then {\"yes\"}", "\"yes\""},
      {"if (false) then {1}", "nothing"},
      {"if (false) then {1} else {2}", "2"},
      {"i = 0; while {i < 5} do {i = i + 1}; i", "5"},
      {"i = 0; while {true} do {i = i + 1}; i", "10000"},
      {"[1, 2] call {_this select 1}", "2"},
      {"f = {_this * 2}; 3 call f", "6"},
      {"_a = 1; call {_a + 1}", "error 21"},
      {"i = 0; s = 0; while {i < 3} do {i = i + 1; s = s + ([10, 20, 30] select (i - 1))}; s", "60"},
      // code blocks are values
      {"{1 + 2}", "{1 + 2}"},
      {"{a}", "{a}"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.text), c.result) << c.text;
}

TEST_F(EvaluateTest, RuntimeErrors) {
  const struct {
    const char* text;
    EvalError error;
  } cases[] = {
      {"1 / 0", EvalDivZero},
      {"1 % 0", EvalDivZero},
      {"[1, 2, 3] select 4", EvalDivZero},
      {"[1, 2, 3] select -1", EvalDivZero},
      {"[] resize -1", EvalDivZero},
      {"[] set [1]", EvalDim},
      {"[] set [\"a\", 1]", EvalType},
      {"1 + \"a\"", EvalGen},
      {"true + 1", EvalType},
      {"_x", EvalNamespace},
      {"_x = 1", EvalNamespace},
      {"a =", EvalGen},
  };
  for (const auto& c : cases) {
    Run(c.text);
    EXPECT_EQ(state.GetErrorCode(), c.error) << c.text;
  }
}

// The machine's limits (call-stack items, values on the stack) stop a run with STACK OVERFLOW,
// which reaches the caller of the outermost entry point, also through a command that
// evaluates code of its own; it is reported once, where it happened.
TEST_F(EvaluateTest, MachineLimitsGiveStackOverflowAtTheOutermostCaller) {
  texts.Set("STR_EVAL_STACK OVERFLOW", "Stack overflow");
  std::string longArray = "[0";
  for (int i = 0; i < VMContext::kMaxValueStack; i++) longArray += ",0";
  longArray += "]; 1";
  const std::string cases[] = {
      "f = {call f}; call f; 1",
      // a throw from depth 400: each level holds a call and the "then" around it
      "f = {if (_this < 400) then {(_this + 1) call f} else {throw \"deep\"}}; try {0 call f} catch {2}",
      "x = isNil {f = {call f}; call f}; 1",
      "[1, 2] call {_this call {f = {call f}; call f}}",
      longArray,
  };
  const int depth = state.GetContextDepth();
  for (const std::string& text : cases) {
    log.Clear();
    EXPECT_EQ(Run(text.c_str()), "error 31") << text.substr(0, 60);
    EXPECT_EQ(state.GetContextDepth(), depth);
    EXPECT_EQ(state.GetVMContext(), nullptr);
    int reports = 0;
    for (const std::string& line : log.Logs()) reports += line == "  Error Stack overflow";
    EXPECT_EQ(reports, 1) << text.substr(0, 60);
  }
  // Within the limits the same throw is caught, and the next evaluation runs clean.
  EXPECT_EQ(Run("f = {if (_this == 0) then {throw \"deep\"}; (_this - 1) call f}; try {400 call f} catch {_exception}"),
            "\"deep\"");
}

// Commands that run code in a machine of their own (isNil, a switch case given as text) nest
// evaluations no deeper than the limit: the next one stops with STACK OVERFLOW, which stops
// every script around it (nothing after it runs) and reaches the outermost caller, reported
// once. An error a command recorded before is reported first.
TEST_F(EvaluateTest, NestedEvaluationsStopAtTheLimitWithStackOverflow) {
  texts.Set("STR_EVAL_STACK OVERFLOW", "Stack overflow");
  texts.Set("STR_EVAL_DIVZERO", "Zero divisor");
  const struct {
    const char* text;
    bool earlierError;
  } cases[] = {
      {"f = {isNil {call f}}; call f; done = 1", false},
      {"f = {recurse do {}}; call f; done = 1", false},
      {"f = {nilrecurse do {}}; call f; done = 1", false},
      // Two nested evaluations per level: only a stop at the first keeps this from doubling,
      // also where every level holds an error that did not stop it.
      {"f = {isNil {call f}; isNil {call f}; done = 1}; call f; done = 1", false},
      {"f = {_y = 1 / 0; isNil {call f}; isNil {call f}}; call f; done = 1", true},
      {"x = 1 / 0; f = {isNil {call f}}; call f; done = 1", true},
      // The machine's own limit inside a nested evaluation stops the script around it.
      {"isNil {f = {call f}; call f}; done = 1", false},
  };
  SetTextCase("recurse", "call f");
  SetTextCase("nilrecurse", "isNil {call f}");
  const int depth = state.GetContextDepth();
  for (const auto& c : cases) {
    Run("done = 0");
    log.Clear();
    EXPECT_EQ(Run(c.text), "error 31") << c.text;
    EXPECT_EQ(state.GetContextDepth(), depth);
    EXPECT_EQ(state.GetVMContext(), nullptr);
    EXPECT_EQ(Run("done"), "0") << c.text;
    int reports = 0;
    int earlier = 0;
    for (const std::string& line : log.Logs()) {
      reports += line == "  Error Stack overflow";
      earlier += line == "  Error Zero divisor";
    }
    EXPECT_EQ(reports, 1) << c.text;
    EXPECT_EQ(earlier > 0, c.earlierError) << c.text;
  }
  // Within the limit (the outermost evaluation is one of the nested ones) the same nesting runs
  // to its end.
  const int inner = GameState::kMaxEvaluateNesting - 1;
  const std::string nested = "f = {if (_this > 0) then {isNil {(_this - 1) call f}} else {deepest = 1}}; " +
                             std::to_string(inner) + " call f; 5";
  EXPECT_EQ(Run(nested.c_str()), "5");
  EXPECT_EQ(Run("deepest"), "1");
  const std::string deeper = "f = {if (_this > 0) then {isNil {(_this - 1) call f}} else {deepest = 2}}; " +
                             std::to_string(inner + 1) + " call f; 5";
  EXPECT_EQ(Run(deeper.c_str()), "error 31");
  EXPECT_EQ(Run("deepest"), "1");
}

// An instruction error inside a nested block stops the run; the caller gets no value and the
// error, reported once.
TEST_F(EvaluateTest, ErrorsThatStopANestedBlockReachTheCaller) {
  const struct {
    const char* text;
    EvalError error;
  } cases[] = {
      {"call {sin \"a\"}; 5", EvalType},
      {"if (true) then {call {[1] + 1}}; 5", EvalGen},
      {"{call {_x + \"a\"}} forEach [1]; 5", EvalGen},
      {"[1] call {_x = _this; call {_q}}; 5", EvalOK},  // an undefined local is no stop
      // Blocks that commands run in a context of their own hand such an error on too.
      {"x = isNil {sin \"a\"}; 5", EvalType},
      {"x = isNil {call {[1] + 1}}; 5", EvalGen},
      {"stops do {}; 5", EvalType},
      {"badtext do {}; 5", EvalNum},  // "1 +": a compile error
      {"x = isNil {throw 1}; 5", EvalUnhandledException},
      {"x = isNil {1 / 0}; 5", EvalOK},
      {"goeson do {}; 5", EvalOK},
  };
  SetTextCase("stops", "call {sin \"a\"}");
  SetTextCase("badtext", "1 +");
  SetTextCase("goeson", "call {1 / 0}");
  for (const auto& c : cases) {
    log.Clear();
    const GameValue v = state.EvaluateMultiple(c.text, EvalOptions(), ns);
    EXPECT_EQ(state.GetErrorCode(), c.error) << c.text;
    if (c.error == EvalOK) {
      EXPECT_EQ(v.GetScalar(), 5.0f) << c.text;
      continue;
    }
    EXPECT_TRUE(v.IsEmpty()) << c.text;
    int reports = 0;
    for (const std::string& line : log.Logs()) reports += line.rfind("Error in expression", 0) == 0;
    EXPECT_EQ(reports, 1) << c.text;
    EXPECT_EQ(Run("5"), "5");
  }
  // A command's error that does not stop the block stays in it: the code around goes on.
  EXPECT_EQ(Run("call {1 / 0}; 5"), "5");
}

// Releasing a value never recurses, however deep its arrays are nested.
TEST_F(EvaluateTest, DeeplyNestedArraysAreReleased) {
  EXPECT_EQ(Run("a = []; for \"_i\" from 1 to 1000000 do {a = [a]}; a = 0; a"), "0");
  EXPECT_EQ(Run("a = [1]; for \"_i\" from 1 to 100000 do {a = [a, [a], 2]}; a = 0; a"), "0");
}

// Code blocks are nested no deeper than brackets: text beyond the limit is refused at the
// first block too deep.
TEST_F(EvaluateTest, NestedCodeBlocksStopAtTheNestingLimit) {
  const int n = 100000;
  const std::string blocks = std::string(n, '{') + std::string(n, '}');
  Run(blocks.c_str());
  EXPECT_EQ(state.GetErrorCode(), EvalForeignError);
  EXPECT_EQ(state.GetErrorPosition(blocks.c_str()), GameState::kMaxCompileNesting);
  EXPECT_TRUE(log.AnyContains("Script nested too deeply (more than 256 levels)"));
  // The innermost term counts as a level too.
  const int most = GameState::kMaxCompileNesting - 1;
  const std::string allowed = std::string(most, '{') + "1" + std::string(most, '}');
  EXPECT_EQ(Run(allowed.c_str()), "{" + allowed.substr(1, allowed.size() - 2) + "}");
}

TEST_F(EvaluateTest, RecursiveArraysAreRefused) {
  EXPECT_EQ(Run("a = [1]; b = [a]; a set [0, b]"), "error 22");
  EXPECT_TRUE(log.AnyContains("Recursive array"));
  state.SetError(EvalOK);
  EXPECT_EQ(Run("a = [1]; a set [0, a]; count a"), "error 22");
  GameValue a;
  ns->VarGet("a", a);
  EXPECT_STREQ(a.GetText().CStr(), "[1]");
}

// The recursion check of set walks each array it reaches once: a deep chain is searched to its
// end, and arrays shared many times over (paths doubling at each of 40 levels) are not walked
// once per path.
TEST_F(EvaluateTest, RecursiveArrayCheckReachesDeepAndSharedArrays) {
  struct Case {
    const char* code;
    const char* result;
  };
  const Case cases[] = {
      {"inner = [0]; a = [inner]; for \"_i\" from 1 to 200000 do {a = [a]}; inner set [0, a]", "error 22"},
      {"inner = [0]; a = [inner]; for \"_i\" from 1 to 200000 do {a = [a]}; b = [0]; b set [0, a]; count b", "1"},
      {"inner = [0]; a = [inner]; for \"_i\" from 1 to 40 do {a = [a, a]}; inner set [0, a]", "error 22"},
      {"inner = [0]; a = [[1]]; for \"_i\" from 1 to 40 do {a = [a, a]}; inner set [0, a]; count inner", "1"},
  };
  for (const Case& c : cases) {
    state.SetError(EvalOK);
    EXPECT_EQ(Run(c.code), c.result) << c.code;
  }
}

TEST_F(EvaluateTest, EntryPoints) {
  EXPECT_EQ(state.Evaluate("1 + 2", EvalOptions(), ns).GetScalar(), 3.0f);
  GameValue a;
  EXPECT_EQ(state.EvaluateMultiple("a = 1; a + 1", EvalOptions(), ns).GetScalar(), 2.0f);
  EXPECT_TRUE(ns->VarGet("a", a));

  // A failed evaluation, then a top-level one that succeeds.
  EXPECT_TRUE(state.Evaluate("1 +", EvalOptions(), ns).IsEmpty());
  EXPECT_NE(state.GetErrorCode(), EvalOK);
  EXPECT_EQ(state.Evaluate("2", EvalOptions(), ns).GetScalar(), 2.0f);

  EXPECT_FALSE(state.EvaluateMultipleBool("1 + 1", EvalOptions(), ns));
  EXPECT_EQ(state.GetErrorCode(), EvalType);
  EXPECT_TRUE(state.EvaluateMultipleBool("1 < 2", EvalOptions(), ns));

  EXPECT_TRUE(state.CheckEvaluateBool("1 < 2", ns));
  EXPECT_FALSE(state.CheckEvaluateBool("1 + 2", ns));
  EXPECT_FALSE(state.CheckExecute("a = 1; 1 < 2", ns));
  EXPECT_TRUE(state.CheckExecute("a = 1; b = 2", ns));
  EXPECT_FALSE(state.CheckExecute("1 + 2; 3", ns));
  EXPECT_TRUE(state.CheckEvaluate("[1] select 0", ns));

  // Undefined variables: nil by default, VAR when not allowed.
  EXPECT_TRUE(state.Evaluate("undefinedthing", EvalOptions(), ns).IsNil());
  EXPECT_EQ(state.GetErrorCode(), EvalOK);
  EvalOptions strict;
  strict.allowUndefined = false;
  state.Evaluate("undefinedthing", strict, ns);
  EXPECT_EQ(state.GetErrorCode(), EvalVar);

  // Compiled code.
  EXPECT_TRUE(state.EvaluateCompiled("", GameInstructionList(), EvalOptions(), ns).GetBool());
  GameDataCode* code = new GameDataCode(state, RStringCT("3 * 3"), ns);
  const GameValue codeValue(code);
  EXPECT_EQ(state.EvaluateCompiled("3 * 3", code->GetCode(), EvalOptions(), ns).GetScalar(), 9.0f);
}

TEST_F(EvaluateTest, WithoutNamespaceGlobalsAreRefused) {
  state.SetUseDefaultNamespace(false);
  state.Evaluate("someglobal", EvalOptions(), nullptr);
  EXPECT_EQ(state.GetErrorCode(), EvalNamespace);
  EXPECT_TRUE(log.AnyContains("Global namespace not passed during: someglobal"));
  state.SetUseDefaultNamespace(true);
}

TEST_F(EvaluateTest, JoinedStringsStopAtSixteenMiB) {
  constexpr int kLimit = 16 * 1024 * 1024;
  ns->VarSet("big", GameValue(RStringCT(std::string(kLimit - 2, 'a').c_str())), false);
  // Up to the limit the join is made; one byte more is refused and the left text is the result.
  Run("joined = big + \"bc\"; refused = joined + \"d\"");
  EXPECT_EQ(state.GetErrorCode(), EvalForeignError);
  EXPECT_NE(std::string(state.GetLastErrorText().CStr()).find("String too long"), std::string::npos);
  GameValue joined;
  ASSERT_TRUE(ns->VarGet("joined", joined));
  EXPECT_EQ(joined.GetString().GetLength(), kLimit);
}

TEST_F(EvaluateTest, GetAndSetVariableOnNamespaces) {
  GameDataNamespace* other = new GameDataNamespace(&state, "testspace", false);
  Ref<GameData> keep(other);
  ns->VarSet("space", GameValue(other), false);
  EXPECT_EQ(Run("space setVariable [\"Foo\", 5]; space getVariable \"FOO\""), "5");
  EXPECT_EQ(Run("space getVariable [\"bar\", 7]"), "7");
  EXPECT_EQ(Run("space getVariable \"bar\""), "<null>");
  // Both take the pair as [name, value]: a string first, two items.
  for (const std::string command : {"setVariable", "getVariable"}) {
    state.SetError(EvalOK);
    Run(("space " + command + " [1, 2]").c_str());
    EXPECT_EQ(state.GetErrorCode(), EvalType) << command;
    state.SetError(EvalOK);
    Run(("space " + command + " [\"a\"]").c_str());
    EXPECT_EQ(state.GetErrorCode(), EvalDim) << command;
    EXPECT_STREQ(state.GetLastErrorText().CStr(), "1 elements provided, 2 expected") << command;
  }
}

TEST_F(EvaluateTest, ErrorsAreReportedWithTheirExcerpt) {
  Run("a = 1;\nb = a + ;");
  const auto logs = log.Logs();
  ASSERT_GE(logs.size(), 3u);
  EXPECT_EQ(logs[0], "Error in expression <a = 1;\nb = a + ;>");
  EXPECT_EQ(logs[1], "  Error position: <;>");
  EXPECT_EQ(logs[2], "  Error Invalid number in expression");
}

// Run-time errors point at the instruction that made them, also after calls and loop passes
// have come and gone in between; the first error of a block is the one reported.
TEST_F(EvaluateTest, RunTimeErrorsKeepTheirPositions) {
  const struct {
    const char* text;
    const char* at;  // the text from the error position on
  } cases[] = {
      {"f = {1}; x = call f; y = 1 / 0; z = 2", "/ 0; z = 2"},
      {"i = 0; while {i < 3} do {i = i + 1}; y = i + \"a\"; z = 2", "+ \"a\"; z = 2"},
      {"call {_i = 0; while {_i < 3} do {_i = _i + 1; if (_i == 2) then {_y = 1 / 0}}; _i}", "/ 0}}; _i}"},
      {"s = 0; {s = s + _x; if (_x > 1) then {s = s % 0}} forEach [1, 2, 3]; s", "% 0}} forEach [1, 2, 3]; s"},
  };
  for (const auto& c : cases) {
    log.Clear();
    Run(c.text);
    EXPECT_TRUE(log.AnyContains((std::string("  Error position: <") + c.at).c_str())) << c.text;
  }
}

}  // namespace
