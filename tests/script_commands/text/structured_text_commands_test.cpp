// TEXT values as scripts make them: plain, parsed, composed and formatted trees.

#include <string>

#include "../command_test_support.hpp"
#include "script_commands/engine_value_types.hpp"
#include "ui/text/structured_text.hpp"

namespace {

using StructuredTextCommandsTest = command_test::CommandTest;

const NodeStructured* RootOf(const GameValue& value) {
  const GameDataText* text = dynamic_cast<const GameDataText*>(value.GetData());
  return text ? dynamic_cast<const NodeStructured*>(text->GetRoot()) : nullptr;
}

TEST_F(StructuredTextCommandsTest, TreesPrintTheirPlainTextAndCompareByContent) {
  const std::pair<const char*, const char*> cases[] = {
      {"str composeText [\"a\", lineBreak, text \"b\", image \"x.paa\"]", "\"a\nb\""},
      {"str parseText \"<t size='2'>big</t> &amp; small\"", "\"big & small\""},
      {"str formatText [\"%1 of %2\", 3, \"four\"]", "\"3 of four\""},
      {"text \"x\" == text \"x\"", "true"},
      {"text \"x\" != text \"X\"", "true"},
      {"parseText \"a<br/>b\" == composeText [\"a\", lineBreak, \"b\"]", "true"},
      {"composeText [\"a\", lineBreak, \"b\"] == composeText [\"a\", lineBreak, \"b\"]", "true"},
      {"parseText \"<t size='2'>a</t>\" == parseText \"<t size='3'>a</t>\"", "false"},
  };
  for (const auto& [text, result] : cases) EXPECT_EQ(Run(text), result) << text;
}

TEST_F(StructuredTextCommandsTest, FormatTextInsertsArgumentTreesAndPercentSigns) {
  const GameValue value = Eval("formatText [\"%1%%\", lineBreak]");
  ASSERT_EQ(state.GetErrorCode(), EvalOK);
  const NodeStructured* root = RootOf(value);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->ChildCount(), 2);
  EXPECT_STREQ(root->GetChild(0)->GetClassName(), "TextBreak");
  ASSERT_STREQ(root->GetChild(1)->GetClassName(), "TextASCII");
  EXPECT_EQ(static_cast<const TextASCII*>(root->GetChild(1))->GetText(), "%");
  // Out of range: nothing; a lone "%" dropped.
  EXPECT_EQ(Run("str formatText [\"a%3b%c\", 1]"), "\"abc\"");
  // A literal run longer than the working buffer is cut there.
  ns->VarSet("cmdlong", GameValue(std::string(3000, 'a').c_str()), false);
  EXPECT_EQ(Eval("formatText [cmdLong + \"%1\", \"b\"]").GetText().GetLength(), 2047 + 1);
  Eval("cmdLong = nil");
}

// The handler's own result (the evaluator drops a failed statement's value).
GameValue CallFunction(GameState& state, const char* name, const GameValue& arg) {
  int count = 0;
  const FunctionCommandRecord* records = FunctionCommandRecords(count);
  for (int i = 0; i < count; i++) {
    if (records[i]._name == name) return records[i]._operator->Call(state, arg);
  }
  ADD_FAILURE() << name;
  return GameValue();
}

TEST_F(StructuredTextCommandsTest, MalformedArraysGiveTheirErrorsAndEmptyTexts) {
  EXPECT_EQ(Run("composeText [\"a\", 1]"), "error 20");
  state.SetError(EvalOK);
  const GameValue composed = CallFunction(state, "composeText", Eval("[\"a\", 1]"));
  EXPECT_EQ(state.GetErrorCode(), EvalType);
  EXPECT_EQ(composed.GetType(), TEXT);
  EXPECT_EQ(RootOf(composed), nullptr);
  // Two texts without a tree are equal.
  EXPECT_TRUE(composed.IsEqualTo(GameValue(CreateGameDataText(nullptr))));

  EXPECT_EQ(Run("formatText []"), "error 22");
  state.SetError(EvalOK);
  const GameValue empty = CallFunction(state, "formatText", GameValue(GameArrayType()));
  EXPECT_EQ(state.GetErrorCode(), EvalDim);
  EXPECT_EQ(empty.GetType(), TEXT);
  EXPECT_EQ(Run("formatText [1]"), "error 20");
}

}  // namespace
