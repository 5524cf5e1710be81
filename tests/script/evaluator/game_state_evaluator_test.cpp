/*
 * Drives the evaluator that the installed factory hands out: evaluating text to strings and
 * numbers inside and outside a Begin/End bracket, keeping its own variables, and loading or saving
 * them as a binary enum table. Each test gets its evaluators through the fixture's Make, all bound
 * to the fixture's one namespace. Errors are read from the global GGameState(), which outlives a
 * test, so the fixture's destructor clears the error there.
 */
#include "script/evaluator/game_state_evaluator.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../script_test_support.hpp"
#include "core/diagnostics/error_info_scope.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "core/io/serialize_bin_stream.hpp"
#include "script/evaluator/game_state.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

class GameStateEvaluatorTest : public ::testing::Test {
protected:
  // ns is declared before hold, so it is already set when hold takes its reference; hold then
  // keeps the namespace alive while the tests use the plain pointer.
  GameStateEvaluatorTest() : ns(new GameDataNamespace(nullptr, "", false)), hold(ns) {}
  ~GameStateEvaluatorTest() override { GGameState().SetError(EvalOK); }

  // Evaluators as configuration files get them: from the installed factory.
  std::unique_ptr<Evaluator> Make(GameVarSpace* parent = nullptr) {
    // The factory returns a plain pointer that the caller owns, hence the unique_ptr around it.
    return std::unique_ptr<Evaluator>(GEvaluatorFunctions->CreateEvaluator(parent, ns, false));
  }

  script_test::TestLocalizer texts;
  test_support::RecordingFrameFunctions log;
  GameDataNamespace* ns;
  Ref<GameData> hold;
};

TEST_F(GameStateEvaluatorTest, IsInstalledAndEvaluatesInItsNamespace) {
  ASSERT_NE(dynamic_cast<GameStateEvaluatorFunctions*>(GEvaluatorFunctions), nullptr);
  std::unique_ptr<Evaluator> e = Make();
  e->Begin();
  // A string result comes back without its quotes, while a string inside an array keeps them, as
  // the [1, "x"] case below shows.
  EXPECT_EQ(std::string(e->EvaluateString("\"ab\" + \"c\"").CStr()), "abc");
  EXPECT_EQ(std::string(e->EvaluateString("1 + 1").CStr()), "2");
  EXPECT_EQ(std::string(e->EvaluateString("[1, \"x\"]").CStr()), "[1,\"x\"]");
  EXPECT_FLOAT_EQ(e->EvaluateFloat("2 * 3"), 6.0f);
  // Text is not converted to a number: the string "6" gives 0, not 6.
  EXPECT_FLOAT_EQ(e->EvaluateFloat("\"6\""), 0.0f);
  e->Execute("g = 5");
  GameValue g;
  EXPECT_TRUE(ns->VarGet("g", g));
  EXPECT_FLOAT_EQ(g.GetScalar(), 5.0f);
  // Its own locals: set here, visible to the texts it evaluates.
  e->SetVariable("_k", 4.0f, false, false);
  e->SetVariable("Enum1", 7.0f, false, true);
  EXPECT_FLOAT_EQ(e->EvaluateFloat("_k + 1"), 5.0f);
  // "Enum1" was set with a capital and is found here under its lower-case name.
  EXPECT_NE(static_cast<GameStateEvaluator&>(*e).GetVariables().FindLocal("enum1"), nullptr);
  e->End();
}

// Between Begin and End an error ends with its own expression: the later ones are evaluated.
TEST_F(GameStateEvaluatorTest, AnErrorInABracketEndsWithItsExpression) {
  std::unique_ptr<Evaluator> e = Make();
  e->Begin();
  EXPECT_FLOAT_EQ(e->EvaluateFloat("2*3"), 6.0f);
  // The two failures differ in kind: "1 +" does not compile, while sin "a" compiles and fails on
  // its argument. Both give 0, and the evaluation after each must work again.
  EXPECT_FLOAT_EQ(e->EvaluateFloat("1 +"), 0.0f);
  EXPECT_FLOAT_EQ(e->EvaluateFloat("2*3"), 6.0f);
  EXPECT_FLOAT_EQ(e->EvaluateFloat("sin \"a\""), 0.0f);
  EXPECT_EQ(std::string(e->EvaluateString("\"x\"").CStr()), "x");
  // Execute returns no value, so recovery from the division shows only through h, which the next
  // Execute has to set.
  e->Execute("1 / 0");
  e->Execute("h = 4");
  EXPECT_FLOAT_EQ(e->EvaluateFloat("h"), 4.0f);
  e->End();

  // The evaluator leaves a context it did not open alone: a running script keeps its error.
  GameState& state = GGameState();
  GameVarSpace script;
  state.BeginContext(&script, false);
  state.SetError(EvalDivZero);
  // With the division error pending in the context opened above, 2*3 gives 0 instead of 6, and the
  // error code is unchanged afterwards.
  EXPECT_FLOAT_EQ(e->EvaluateFloat("2*3"), 0.0f);
  EXPECT_EQ(state.GetErrorCode(), EvalDivZero);
  state.SetError(EvalOK);
  state.EndContext();
}

TEST_F(GameStateEvaluatorTest, FailedValuesLeaveANoteInTheCurrentScope) {
  std::unique_ptr<Evaluator> e = Make();
  const int depth = GGameState().GetContextDepth();
  ErrorInfoScope scope;
  EXPECT_FLOAT_EQ(e->EvaluateFloatChecked("3"), 3.0f);
  EXPECT_TRUE(scope.Empty());
  EXPECT_FLOAT_EQ(e->EvaluateFloatChecked("1 +"), 0.0f);
  // Nothing here calls Begin, so an equal depth shows that the checked call leaves no context open
  // even when it fails.
  EXPECT_EQ(GGameState().GetContextDepth(), depth);
  std::unique_ptr<ErrorInfo> note(scope.TakeFirst());
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(std::string(static_cast<ErrorInfoText&>(*note).Text()), "Cannot evaluate value");
}

// The byte tables hold NULs, so their lengths are given explicitly: 4 for the count, 6 for
// "Alpha", 4 for its value, 2 for "b" and 4 for its value make 20. The literals are split because
// a "b" directly after \x00 would be read as one more hex digit.
TEST_F(GameStateEvaluatorTest, EnumTablesKeepWholeNumbersReadOnly) {
  // Count 2; "Alpha" = 3; "b" = -2 (little-endian 32-bit numbers, NUL-ended names).
  const std::string table("\x02\x00\x00\x00"
                          "Alpha\x00"
                          "\x03\x00\x00\x00"
                          "b\x00"
                          "\xfe\xff\xff\xff",
                          20);
  std::unique_ptr<Evaluator> loaded = Make();
  {
    QIStrStream in(table.data(), static_cast<uint32_t>(table.size()));
    SerializeBinStream stream(&in);
    loaded->LoadEnums(stream);
  }
  GameVarSpace& vars = static_cast<GameStateEvaluator&>(*loaded).GetVariables();
  const GameVariable* alpha = vars.FindLocal("alpha");
  const GameVariable* b = vars.FindLocal("b");
  ASSERT_NE(alpha, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_FLOAT_EQ(alpha->_value.GetScalar(), 3.0f);
  EXPECT_FLOAT_EQ(b->_value.GetScalar(), -2.0f);
  EXPECT_TRUE(alpha->_readOnly);
  EXPECT_TRUE(b->_readOnly);

  // Saving rounds to the nearest whole number, ties to even.
  std::unique_ptr<Evaluator> saved = Make();
  saved->Begin();
  saved->SetVariable("one", 2.6f, false, true);
  saved->End();
  QOStrStream out;
  {
    SerializeBinStream stream(&out);
    saved->SaveEnums(stream);
  }
  // 2.6 is written as 3. The count, "one" with its NUL, and the number take 4 + 4 + 4 = 12 bytes.
  EXPECT_EQ(std::string(out.str(), out.pcount()), std::string("\x01\x00\x00\x00one\x00\x03\x00\x00\x00", 12));

  // A count larger than the data ends where the data ends.
  const std::string cut("\xff\xff\xff\x7f" "x\x00\x01\x00\x00\x00", 10);
  QIStrStream in(cut.data(), static_cast<uint32_t>(cut.size()));
  SerializeBinStream stream(&in);
  loaded->LoadEnums(stream);
  // The count claims 2147483647 entries but the ten bytes hold just one, "x" = 1, which is still
  // kept.
  EXPECT_NE(vars.FindLocal("x"), nullptr);
  // vars still refers to the same evaluator's variables, so the missing "alpha" shows that a
  // second load replaces the earlier table instead of adding to it.
  EXPECT_EQ(vars.FindLocal("alpha"), nullptr);
}

}  // namespace
