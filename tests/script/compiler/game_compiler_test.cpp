/*
 * Compiles script texts without running them and checks the instructions, the error code and the
 * error position. The instruction list is turned into one line of debug texts, so an expected
 * program reads as a string. Errors are not returned by that step but stay in the shared game
 * state, from which the tests read them straight after compiling. The namespace passed in matters
 * too, because the variables it holds can change what a name compiles to.
 */
#include <gtest/gtest.h>

#include <string>

#include "../script_test_support.hpp"
#include "support/recording_frame_functions.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_code.hpp"
#include "script/values/game_data_kinds.hpp"
#include "script/vm/game_instructions.hpp"

namespace {

class CompilerTest : public ::testing::Test {
protected:
  CompilerTest() : ns(new GameDataNamespace(nullptr, "", false)), hold(ns) {}
  ~CompilerTest() override { state.SetError(EvalOK); }

  // The debug texts of the compiled code, joined by " | ".
  std::string Listing(const char* text, bool multiple = true) {
    SourceDoc doc;
    doc._content = text;
    SourceDocPos pos(doc);
    GameInstructionList code;
    // CompileMultiple takes a list of statements and puts a "new command" marker before each.
    // Compile takes a single expression and emits no marker.
    if (multiple) {
      state.CompileMultiple(doc, pos, code, false, ns);
    } else {
      state.Compile(doc, pos, code, ns);
    }
    std::string out;
    for (const auto& i : code) {
      if (!out.empty()) out += " | ";
      out += i->GetDebugText().CStr();
    }
    return out;
  }
  // Compiles only for the side effect on the state: the listing is thrown away, and the error with
  // its position is read afterwards. The offset counts from 0, so "1 +" fails at 3, just past its
  // last character.
  EvalError CompileError(const char* text, int* offset = nullptr) {
    Listing(text);
    if (offset) *offset = state.GetContext()._errorPos._pos;
    return state.GetErrorCode();
  }

  script_test::TestLocalizer texts;
  test_support::RecordingFrameFunctions log;
  GameState& state = GGameState();
  GameDataNamespace* ns;
  Ref<GameData> hold;
};

// Operands come before their operator, and a function binds tighter than a binary operator: sin 30
// + 1 takes the sine first. Empty statements before the 1 each leave a marker, those after it
// none. Names are lowered, and local is a keyword only when a name follows, so local = 1 assigns
// to a variable called local.
TEST_F(CompilerTest, EmitsPostfixCodeWithStatementMarkers) {
  EXPECT_EQ(Listing("a = 1; b = 2"), "new command | const 1 | a = ... | new command | const 2 | b = ...");
  EXPECT_EQ(Listing("1 + 2"), "new command | const 1 | const 2 | operator +");
  EXPECT_EQ(Listing("1 + 2;"), "new command | const 1 | const 2 | operator +");
  EXPECT_EQ(Listing(";;1;;"), "new command | new command | new command | const 1");
  EXPECT_EQ(Listing("local _X = 5"), "new command | const 5 | _x = ... (local)");
  EXPECT_EQ(Listing("LOCAL   _x = 5"), "new command | const 5 | _x = ... (local)");
  EXPECT_EQ(Listing("local = 1"), "new command | const 1 | local = ...");
  EXPECT_EQ(Listing("[1, \"a\"]"), "new command | const 1 | const \"a\" | array (2 items)");
  EXPECT_EQ(Listing("[]"), "new command | array (0 items)");
  EXPECT_EQ(Listing("sin 30 + 1"), "new command | const 30 | function sin | const 1 | operator +");
  EXPECT_EQ(Listing("MyVar"), "new command | var myvar");
  EXPECT_EQ(Listing("{ 1; }"), "new command | const { 1; }");
  EXPECT_EQ(Listing("a ="), "new command | a = ...");
  EXPECT_EQ(Listing(""), "");
}

// Hexadecimal takes 0x or $: 1F is 1 * 16 + 15 = 31. With a capital X only the 0 is read as a
// number, and the name after it lacks a semicolon. A doubled quote inside a string stands for one
// quote.
TEST_F(CompilerTest, NumbersAndStrings) {
  EXPECT_EQ(Listing("0x1F"), "new command | const 31");
  EXPECT_EQ(Listing("$1f"), "new command | const 31");
  EXPECT_EQ(Listing("1.5e3"), "new command | const 1500");
  EXPECT_EQ(Listing("1.5e-3"), "new command | const 0.0015");
  EXPECT_EQ(Listing("2E+2"), "new command | const 200");
  EXPECT_EQ(Listing(".5"), "new command | const 0.5");
  EXPECT_EQ(Listing("\"say \"\"hi\"\"\""), "new command | const \"say \"hi\"\"");
  EXPECT_EQ(Listing("'a \"q\" b'"), "new command | const \"a \"q\" b\"");
  EXPECT_EQ(CompileError("0X1F"), EvalSemicolon);
}

TEST_F(CompilerTest, AVariableHidesAFunctionOfTheSameName) {
  // The lookup happens while compiling, so the variable has to exist before the text is compiled.
  // It lives in this fixture's namespace and hides sin for no other test.
  ns->VarSet("sin", GameValue(1.0f), false);
  EXPECT_EQ(Listing("sin"), "new command | var sin");
}

// An unclosed parenthesis or square bracket is reported where the text ends, as 6 for "(1 + 2". An
// unclosed brace or quote is reported where it was opened.
TEST_F(CompilerTest, ErrorsCarryTheirCodeAndPosition) {
  const struct {
    const char* text;
    EvalError error;
    int offset;
  } cases[] = {
      {"1 +", EvalNum, 3},
      {"1 + ;", EvalNum, 4},
      {"(1 + 2", EvalCloseB, 6},
      {")", EvalUnexpectedCloseB, 0},
      {"[1, 2", EvalCloseBrackets, 5},
      {"[1 2]", EvalCloseBrackets, 3},
      {"[1,]", EvalOpenBrackets, 3},
      {"]", EvalOpenBrackets, 0},
      {"}", EvalOpenBraces, 0},
      {"{ 1; ", EvalCloseBraces, 0},
      {"\"abc", EvalQuote, 0},
      {"'abc", EvalSingleQuote, 0},
      {"1 2", EvalSemicolon, 2},
      {"= 1", EvalBadVar, 0},
      {"#line 3\n1", EvalNum, 0},
      {"{ 1 + }", EvalHandled, 0},
  };
  for (const auto& c : cases) {
    int offset = -1;
    EXPECT_EQ(CompileError(c.text, &offset), c.error) << c.text;
    // For code in braces that fails inside, the outer compile gives EvalHandled, and the position
    // in that row is not compared.
    if (c.error != EvalHandled) {
      EXPECT_EQ(offset, c.offset) << c.text;
    }
  }
}

TEST_F(CompilerTest, CommaSeparatesStatementsExceptInCheckOnlyMode) {
  EXPECT_EQ(Listing("a = 1, b = 2"), "new command | const 1 | a = ... | new command | const 2 | b = ...");
  state.SetCheckOnly(true);
  EXPECT_EQ(CompileError("a = 1, b = 2"), EvalSemicolon);
  // The mode belongs to the shared state and would otherwise carry over into later tests.
  state.SetCheckOnly(false);
}

TEST_F(CompilerTest, LineMarkersSetFileAndLine) {
  SourceDoc doc;
  doc._content = "1;\n#line 40 \"mission\\init.sqf\"\n2 +;";
  SourceDocPos pos(doc);
  GameInstructionList code;
  EXPECT_FALSE(state.CompileMultiple(doc, pos, code, false, ns));
  EXPECT_EQ(state.GetErrorCode(), EvalNum);
  EXPECT_STREQ(state.GetContext()._errorPos._sourceFile.CStr(), "mission\\init.sqf");
  EXPECT_EQ(state.GetContext()._errorPos._sourceLine, 40);
  EXPECT_TRUE(log.AnyContains("File mission\\init.sqf, line 40"));
}

// Stops at the first semicolon and leaves the 3 alone. An empty text gives no code, while one made
// of blanks fails because a value is expected.
TEST_F(CompilerTest, CompileTakesOneExpression) {
  EXPECT_EQ(Listing("1 + 2; 3", false), "const 1 | const 2 | operator +");
  EXPECT_EQ(Listing("", false), "");
  Listing("   ", false);
  EXPECT_EQ(state.GetErrorCode(), EvalNum);
}

TEST_F(CompilerTest, NestingIsLimited) {
  const int limit = GameState::kMaxCompileNesting;
  const auto nested = [](const char* open, const char* close, int depth) {
    std::string text;
    for (int i = 0; i < depth; i++) text += open;
    text += "1";
    for (int i = 0; i < depth; i++) text += close;
    return text;
  };
  // With limit - 1 brackets the number brings the depth to exactly the limit, which still
  // compiles; one more pair goes past it.
  for (const auto& [open, close] : {std::pair{"(", ")"}, std::pair{"[", "]"}, std::pair{"{", "}"}}) {
    // The number inside is one level itself.
    EXPECT_EQ(CompileError(nested(open, close, limit - 1).c_str()), EvalOK) << open;
    EXPECT_FALSE(log.AnyContains("Script nested too deeply")) << open;
    const EvalError past = CompileError(nested(open, close, limit).c_str());
    // Either code is accepted here, as the three bracket kinds share this check; the logged
    // message is what they have in common.
    EXPECT_TRUE(past == EvalForeignError || past == EvalHandled) << open;
    EXPECT_TRUE(log.AnyContains("Script nested too deeply")) << open;
    log.Clear();
  }
  // Function arguments nest too: "- - - ... 1".
  std::string minus(100000, '-');
  EXPECT_EQ(CompileError((minus + "1").c_str()), EvalForeignError);
  // A long flat text is fine.
  std::string flat;
  // Operators in a row stay on one level, so length alone does not reach the nesting limit.
  for (int i = 0; i < 20000; i++) flat += "1+";
  flat += "1";
  EXPECT_EQ(CompileError(flat.c_str()), EvalOK);
}

TEST_F(CompilerTest, CodeFromTextAndNameListing) {
  GameDataCode* code = new GameDataCode(state, RStringCT("1 + 2"), ns);
  const GameValue value(code);
  EXPECT_TRUE(code->IsCompiled());
  // The marker, two constants and the operator. A text that fails to compile keeps none of its
  // instructions, as the 0 below shows.
  EXPECT_EQ(code->GetCode().Size(), 4);
  GameDataCode* bad = new GameDataCode(state, RStringCT("1 +"), ns);
  const GameValue badValue(bad);
  EXPECT_FALSE(bad->IsCompiled());
  EXPECT_EQ(bad->GetCode().Size(), 0);

  AutoArray<RStringCT> names;
  // The callback picks the names to list; the calls below pass null and get names without
  // filtering. Those counts are lower bounds, so adding commands does not break them.
  state.ListOperatorNames(names, [](const char* name, void*) { return name[0] == 's'; }, nullptr);
  bool select = false;
  for (const RStringCT& n : names) select |= n == "select";
  EXPECT_TRUE(select);
  names.Clear();
  state.ListNularNames(names, nullptr, nullptr);
  EXPECT_GE(names.Size(), 4);
  names.Clear();
  state.ListFunctionNames(names, nullptr, nullptr);
  EXPECT_GE(names.Size(), 30);
}

}  // namespace
