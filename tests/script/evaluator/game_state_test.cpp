/*
 * Exercises a GameState owned by each test instead of the global one: registering commands,
 * choosing an overload from the argument types, recording and showing errors, telling assignments
 * from expressions, and nesting contexts. The handlers registered as commands write fixed texts or
 * numbers, so a result tells which one ran, and gCalls shows when none did. A recorded error
 * blocks later ones, so tests set EvalOK before they provoke the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "../script_test_support.hpp"
#include "support/recording_frame_functions.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_kinds.hpp"

namespace {

// Handlers that say which overload ran.
int gCalls = 0;
// Handlers fill the result they are handed and return that same reference. This one and Second
// also count themselves, which lets a test prove that a call was skipped.
GameValue& First(GameValue& result, GameState&, const GameValue&) {
  gCalls++;
  result = "first";
  return result;
}
GameValue& Second(GameValue& result, GameState&, const GameValue&) {
  gCalls++;
  result = "second";
  return result;
}
GameValue& OpScalar(GameValue& result, GameState&, const GameValue&, const GameValue&) {
  result = "scalars";
  return result;
}
GameValue& OpString(GameValue& result, GameState&, const GameValue&, const GameValue&) {
  result = "strings";
  return result;
}
GameValue& NularOne(GameValue& result, GameState&) {
  result = 1.0f;
  return result;
}
GameValue& NularTwo(GameValue& result, GameState&) {
  result = 2.0f;
  return result;
}

class GameStateTest : public ::testing::Test {
protected:
  // gCalls is shared by the whole file, while the fixture is built anew for each test, so the
  // count has to be reset here.
  void SetUp() override { gCalls = 0; }
  script_test::TestLocalizer texts;
  GameState state;
  SourceDocPos pos;
};

TEST_F(GameStateTest, RegistrationMergesNamesIgnoringCase) {
  state.NewFunction(FunctionCommandRecord(STRING, "Foo", First, SCALAR));
  state.NewFunction(FunctionCommandRecord(STRING, "foo", Second, GameStringOrArray()));
  const GameFunctions* f = state.FindFunction("foo");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->_overloads.Size(), 2);
  // The merged entry keeps the spelling of its first registration; the second one only adds an
  // overload.
  EXPECT_STREQ(f->_name.CStr(), "Foo");
  EXPECT_EQ(state.FindFunction("Foo"), nullptr);  // lookups take lower-case names

  state.NewOperator(OperatorCommandRecord(STRING, "Op", 3, OpScalar, SCALAR, SCALAR));
  state.NewOperator(OperatorCommandRecord(STRING, "op", 7, OpString, STRING, STRING));
  // The operator as a whole keeps the priority registered first, 3, while the second overload
  // still carries its own 7.
  EXPECT_EQ(state.FindOperator("op")->_priority, 3);
  EXPECT_EQ(state.FindOperator("op")->_overloads[1]._priority, 7);

  state.NewNular(NularCommandRecord(SCALAR, "One", NularOne));
  state.NewNular(NularCommandRecord(SCALAR, "one", NularTwo));
  GameValue result;
  ASSERT_TRUE(state.CallNular(*state.FindNular("one"), result));
  // Nulars take no arguments to choose by, and the first registration wins: NularOne gives 1,
  // NularTwo would give 2.
  EXPECT_EQ(result.GetScalar(), 1.0f);

  EXPECT_TRUE(state.IsValidVariableName("myVar_1"));
  // The characters of "foo" are fine, but it names a function registered above, so it cannot be a
  // variable.
  EXPECT_FALSE(state.IsValidVariableName("foo"));
  EXPECT_FALSE(state.IsValidVariableName("1a"));
  EXPECT_FALSE(state.IsValidVariableName("a-b"));
  state.Compact();
  // Compacting must leave the registered overloads in place and still findable.
  EXPECT_EQ(state.FindFunction("foo")->_overloads.Size(), 2);
}

TEST_F(GameStateTest, FunctionOverloadChoice) {
  state.NewFunction(FunctionCommandRecord(SCALAR, "foo", First, SCALAR));
  state.NewFunction(FunctionCommandRecord(STRING, "foo", Second, GameStringOrArray()));
  const GameFunctions& foo = *state.FindFunction("foo");
  GameValue result;

  ASSERT_TRUE(state.CallFunction(foo, GameValue("x"), result, pos));
  EXPECT_STREQ(result.GetString().CStr(), "second");

  // A nil argument gives nil of the chosen overload's result type without a call.
  ASSERT_TRUE(state.CallFunction(foo, NilValue(), result, pos));
  EXPECT_TRUE(result.IsNil());
  EXPECT_TRUE(result.GetType() == SCALAR);
  // A nil that carries the type STRING fits only the second overload. The untyped nil above fits
  // both, and the first registered, SCALAR, was taken.
  ASSERT_TRUE(state.CallFunction(foo, GameValue(new GameDataNil(STRING)), result, pos));
  EXPECT_TRUE(result.GetType() == STRING);
  // The one call is from the "x" case; neither nil reached a handler.
  EXPECT_EQ(gCalls, 1);

  // No overload: TYPE with every accepted type, prefixed by the name.
  EXPECT_FALSE(state.CallFunction(foo, GameValue(true), result, pos));
  EXPECT_EQ(state.GetErrorCode(), EvalType);
  EXPECT_STREQ(state.GetLastErrorText().CStr(), "foo: Type Bool, expected Number,Array,String");

  // Check-only: the union of the matching result types, no handler.
  state.SetError(EvalOK);
  state.SetCheckOnly(true);
  ASSERT_TRUE(state.CallFunction(foo, NilValue(), result, pos));
  // An untyped nil fits both overloads, so both result types appear, unlike the single SCALAR
  // outside check-only mode.
  EXPECT_TRUE(result.GetType() == (SCALAR | STRING));
  state.SetCheckOnly(false);
  EXPECT_EQ(gCalls, 1);
}

TEST_F(GameStateTest, OperatorOverloadChoice) {
  state.NewOperator(OperatorCommandRecord(STRING, "op", 4, OpScalar, SCALAR, SCALAR));
  state.NewOperator(OperatorCommandRecord(STRING, "op", 4, OpString, STRING, STRING));
  const GameOperators& op = *state.FindOperator("op");
  GameValue result;
  ASSERT_TRUE(state.CallOperator(op, GameValue("a"), GameValue("b"), result, pos));
  EXPECT_STREQ(result.GetString().CStr(), "strings");

  // Each side fits some overload, no overload fits both: GEN.
  EXPECT_FALSE(state.CallOperator(op, GameValue(1.0f), GameValue("b"), result, pos));
  EXPECT_EQ(state.GetErrorCode(), EvalGen);
  // Without this reset the GEN error would stay in place and hide the TYPE error expected next.
  state.SetError(EvalOK);
  // The left side fits nothing: TYPE for the left.
  EXPECT_FALSE(state.CallOperator(op, GameValue(true), GameValue(1.0f), result, pos));
  EXPECT_EQ(state.GetErrorCode(), EvalType);
  EXPECT_STREQ(state.GetLastErrorText().CStr(), "op: Type Bool, expected Number,String");
  state.SetError(EvalOK);
  // Now the right side is the one that fits nothing. The message reads the same because both sides
  // accept the same types.
  EXPECT_FALSE(state.CallOperator(op, GameValue(1.0f), GameValue(true), result, pos));
  EXPECT_STREQ(state.GetLastErrorText().CStr(), "op: Type Bool, expected Number,String");
}

TEST_F(GameStateTest, FirstErrorWinsAndHandledClears) {
  SourceDocPos at;
  at._content = "a + b";
  // Offset 4 is the "b" in "a + b", which GetErrorPosition returns below.
  at._pos = 4;
  state.SetErrorAt(at, EvalVar, {RStringCT("b")});
  state.SetError(EvalGen);
  EXPECT_EQ(state.GetErrorCode(), EvalVar);
  EXPECT_STREQ(state.GetLastErrorText().CStr(), "Undefined variable in expression: b");
  EXPECT_EQ(state.GetErrorPosition("a + b"), 4);
  // The position belongs to the text the error was recorded with; asked about another text, the
  // answer is 0.
  EXPECT_EQ(state.GetErrorPosition("other"), 0);

  // A name prefix is added even when the TYPE error itself is not recorded.
  state.TypeError(SCALAR, STRING, "foo");
  EXPECT_EQ(state.GetErrorCode(), EvalVar);
  EXPECT_STREQ(state.GetLastErrorText().CStr(), "foo: Undefined variable in expression: b");

  // EvalHandled is the exception to the first error winning: it replaces the recorded VAR and
  // empties its text, and ShowError then logs nothing.
  state.SetError(EvalHandled);
  EXPECT_EQ(state.GetErrorCode(), EvalHandled);
  EXPECT_STREQ(state.GetLastErrorText().CStr(), "");
  test_support::RecordingFrameFunctions log;
  state.ShowError();
  EXPECT_TRUE(log.Logs().empty());
}

TEST_F(GameStateTest, StringTableTextsAreNeverPrintfFormats) {
  // Each %s takes the next argument and gives nothing once both are used up. For %d, %n and %x
  // only the percent sign is dropped, so the letters remain as plain text.
  texts.Set("STR_EVAL_DIM", "%d%n%s %x%s%s%s|");
  state.SetError(EvalDim, {RStringCT("1"), RStringCT("2")});
  EXPECT_STREQ(state.GetLastErrorText().CStr(), "dn1 x2|");
  // Cleared so that the GEN error below is recorded with its own text.
  state.SetError(EvalOK);
  texts.Set("STR_EVAL_GEN", std::string(3000, 'x'));
  state.SetError(EvalGen);
  EXPECT_EQ(state.GetLastErrorText().GetLength(), 1023);  // a 1024-byte buffer, always terminated
}

TEST_F(GameStateTest, CheckGameValueTypeNeedsExactType) {
  EXPECT_TRUE(CheckGameValueType(state, GameValue(1.0f), SCALAR));
  // The type must equal the expected mask, not just be part of it: a number fails against SCALAR |
  // STRING, although the message then lists Number among the expected types.
  EXPECT_FALSE(CheckGameValueType(state, GameValue(1.0f), SCALAR | STRING));
  EXPECT_EQ(state.GetErrorCode(), EvalType);
  EXPECT_STREQ(state.GetLastErrorText().CStr(), "Type Number, expected Number,String");
}

TEST_F(GameStateTest, ShowErrorMarksTheExcerpt) {
  const std::string hundred(100, 'a');
  // At most 40 characters are kept on each side of the mark. At position 0 there is nothing before
  // it, so only the cut end gets dots.
  EXPECT_STREQ(GameState::ErrorExcerpt(hundred.c_str(), 0, true).CStr(),
               ("|#|" + std::string(40, 'a') + "...").c_str());
  std::string sixty;
  for (int i = 0; i < 60; i++) sixty += static_cast<char>('0' + i % 10);
  // From position 50, the 40 characters before the mark start at 10, so dots lead. The 10
  // characters after it fit, so none follow.
  EXPECT_STREQ(GameState::ErrorExcerpt(sixty.c_str(), 50, true).CStr(),
               ("..." + sixty.substr(10, 40) + "|#|" + sixty.substr(50)).c_str());

  test_support::RecordingFrameFunctions log;
  SourceDocPos at;
  at._content = "x = 1 + ;";
  // Offset 8 is the semicolon, where a number was expected; the second logged line starts from
  // there.
  at._pos = 8;
  at._sourceFile = "mission\\init.sqf";
  at._sourceLine = 3;
  state.SetErrorAt(at, EvalNum);
  state.ShowError();
  const auto logs = log.Logs();
  // An assertion that ends the test, since the lines below index into logs.
  ASSERT_EQ(logs.size(), 4u);
  EXPECT_EQ(logs[0], "Error in expression <x = 1 + ;>");
  EXPECT_EQ(logs[1], "  Error position: <;>");
  EXPECT_EQ(logs[2], "  Error Invalid number in expression");
  EXPECT_EQ(logs[3], "File mission\\init.sqf, line 3");
}

TEST_F(GameStateTest, ErrorNames) {
  // A code without a name gives an empty string, not a null pointer, which would fail this
  // comparison.
  EXPECT_STREQ(GetErrorName(33), "");
  EXPECT_STREQ(GetErrorName(31), "STACK OVERFLOW");
  EXPECT_STREQ(GetErrorName(0), "OK");
  EXPECT_STREQ(GetErrorName(20), "TYPE");
}

TEST_F(GameStateTest, FindAssignmentTellsAssignmentsFromExpressions) {
  // Two signs set apart, as in "a = = b", still count as an assignment at the first. After local
  // the name must begin with an underscore, so "local x = 1" has none, yet in "local=1" the word
  // local is itself the name assigned to.
  const struct {
    const char* text;
    int at;  // offset of "=", -1 for none
  } cases[] = {
      {"a=b", 1}, {"a == b", -1}, {"a = = b", 2}, {"local   _v = 2", 11}, {"_a = 1", 3},
      {"local _a=1", 8}, {"local x = 1", -1}, {"local=1", 5}, {"a >= b", -1},
  };
  for (const auto& c : cases) {
    const char* found = FindAssignment(c.text);
    // Turns the returned pointer into an offset, with -1 for the null that means no assignment.
    EXPECT_EQ(found ? static_cast<int>(found - c.text) : -1, c.at) << c.text;
  }
}

TEST_F(GameStateTest, ContextsNestAndTheBottomOneStays) {
  const int depth = state.GetContextDepth();
  // The context refers to this very object, as the address check below shows, so it has to outlive
  // the context.
  GameVarSpace vars;
  state.BeginContext(&vars, true);
  EXPECT_EQ(state.GetLocalVariables(), &vars);
  state.SetError(EvalGen);
  state.EndContext();
  // The GEN error was set inside the context and goes away with it, leaving the outer one without
  // an error.
  EXPECT_EQ(state.GetErrorCode(), EvalOK);
  EXPECT_EQ(state.GetContextDepth(), depth);
  // Contexts may be opened without variables of their own; after a hundred begins and as many ends
  // the depth must be back where it started.
  for (int i = 0; i < 100; i++) state.BeginContext(nullptr);
  for (int i = 0; i < 100; i++) state.EndContext();
  EXPECT_EQ(state.GetContextDepth(), depth);
}

}  // namespace
