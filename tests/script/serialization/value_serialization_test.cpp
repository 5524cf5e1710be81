/*
 * Saves script values and variables to configuration text and loads them back, and also loads
 * hand-written texts so that reader and writer cannot agree on the same mistake. RoundTrip does
 * both directions for one value, while LoadVariable goes through an adapter that lets the archive
 * treat a GameVariable as a class. Each load runs its body twice, once per loading pass, so the
 * bodies must bear being repeated on the same target. The tests cover kinds that come back
 * unchanged, those that load as empty, and the saves that are refused.
 */
#include "script/serialization/value_serialization.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../script_test_support.hpp"
#include "archive_test_support.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_code.hpp"
#include "script/values/game_data_kinds.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

using script_test::LoadFromText;
using script_test::SaveToText;

class ValueSerializationTest : public ::testing::Test {
protected:
  // The evaluator is shared by the whole process, so an error raised by one test must not stay for
  // the next.
  ~ValueSerializationTest() override { state.SetError(EvalOK); }

  // Loads one variable from the class "Var" of a save text.
  LSError LoadVariable(const std::string& text, GameVariable& var) {
    return LoadFromText(text, [&](ParamArchive& ar) { return ar.Serialize("Var", VariableClass(var), 0); });
  }
  // SerializeValue is used for both directions and needs a value it may write to, hence the copy.
  // The check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
  GameValue RoundTrip(const GameValue& value) {
    GameValue copy = value;
    const std::string text = SaveToText([&](ParamArchive& ar) { return SerializeValue(ar, "V", copy); });
    GameValue loaded;
    EXPECT_EQ(LoadFromText(text, [&](ParamArchive& ar) { return SerializeValue(ar, "V", loaded); }), LSOK) << text;
    return loaded;
  }

  // A GameVariable as a SerializeClass for ParamArchive::Serialize.
  struct VariableClassT : SerializeClass {
    explicit VariableClassT(GameVariable& v) : var(v) {}
    LSError Serialize(ParamArchive& ar) override { return var.Serialize(ar); }
    GameVariable& var;
  };
  // The adapter is kept in holder_ because the archive is given a reference to it. The next call
  // replaces it, so a returned reference is good only until then; the second loading pass gets a
  // new adapter for the same variable.
  VariableClassT& VariableClass(GameVariable& var) {
    holder_ = std::make_unique<VariableClassT>(var);
    return *holder_;
  }

  script_test::TestLocalizer texts;
  test_support::RecordingFrameFunctions log;
  GameState& state = GGameState();
  std::unique_ptr<VariableClassT> holder_;
};

// Written from the saved form's description, not by our writer.
const char kArrayVariable[] = R"(
class Var
{
  name = "mix";
  class data
  {
    type[] = {"ARRAY"};
    class value
    {
      items = 3;
      class Item0 { class data { type[] = {"SCALAR"}; value = 1.5; }; };
      class Item1 { class data { type[] = {"STRING"}; value = "abc"; }; };
      class Item2 { class data { type[] = {"bool"}; value = 1; }; };
    };
  };
  readOnly = 1;
};
)";

TEST_F(ValueSerializationTest, LoadsAVariableHoldingAnArrayFromItsSavedForm) {
  GameVariable var;
  ASSERT_EQ(LoadVariable(kArrayVariable, var), LSOK);
  EXPECT_STREQ(var._name.CStr(), "mix");
  EXPECT_TRUE(var._readOnly);
  ASSERT_EQ(var._value.GetType(), ARRAY);
  const GameArrayType& items = var._value.GetArrayConst();
  ASSERT_EQ(items.Size(), 3);
  EXPECT_EQ(items[0].GetScalar(), 1.5f);
  EXPECT_STREQ(items[1].GetString().CStr(), "abc");
  // The text spells this type "bool" in lower case, so type names are matched without regard to
  // case.
  EXPECT_EQ(items[2].GetType(), BOOL);
  EXPECT_TRUE(items[2].GetBool());

  // Saved again, it loads to the same elements.
  const std::string text = SaveToText([&](ParamArchive& ar) { return ar.Serialize("Var", VariableClass(var), 0); });
  EXPECT_NE(text.find("\"ARRAY\""), std::string::npos) << text;
  GameVariable again;
  ASSERT_EQ(LoadVariable(text, again), LSOK) << text;
  // Comparing the printed form checks the number, the string and the bool in one step, including
  // their order.
  EXPECT_STREQ(again._value.GetText().CStr(), "[1.5,\"abc\",true]");
}

TEST_F(ValueSerializationTest, ValuesOfEveryCoreKindComeBack) {
  // Builds [[2],"x"], an array within an array, so that the element loader has to call itself.
  GameArrayType nested;
  nested.Add(GameValue(2.0f));
  GameArrayType outer;
  outer.Add(GameValue(nested));
  outer.Add(GameValue("x"));
  struct Case {
    const char* name;
    GameValue value;
    const char* text;
  } cases[] = {
      {"scalar", GameValue(-3.25f), "-3.25"},
      {"bool", GameValue(false), "false"},
      {"string", GameValue("quote\"d"), "\"quote\"d\""},
      {"nested array", GameValue(outer), "[[2],\"x\"]"},
      {"empty array", GameValue(GameArrayType()), "[]"},
      {"code", GameValue(new GameDataCode(state, RStringCT("1 + 2"), nullptr)), "{1 + 2}"},
  };
  // The printed form of a string puts quotes around it and leaves a quote inside as it is. The
  // case quote"d therefore also shows that the archive text can carry a quote and give it back.
  for (const Case& c : cases) {
    const GameValue loaded = RoundTrip(c.value);
    EXPECT_EQ(loaded.GetType(), c.value.GetType()) << c.name;
    EXPECT_STREQ(loaded.GetText().CStr(), c.text) << c.name;
  }
  // Code is compiled again when it is loaded.
  const GameValue code = RoundTrip(GameValue(new GameDataCode(state, RStringCT("1 + 2"), nullptr)));
  const GameDataCode* data = dynamic_cast<const GameDataCode*>(code.GetData());
  // The cast gives null when the value is of another kind, so the test must stop here before it
  // uses the pointer.
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->IsCompiled());
  EXPECT_GT(data->GetCode().Size(), 0);
}

TEST_F(ValueSerializationTest, EmptyNothingAndNilValues) {
  // A value without data and one holding GameDataNothing load alike, as empty.
  EXPECT_TRUE(RoundTrip(GameValue()).IsEmpty());
  EXPECT_TRUE(RoundTrip(GameValue(new GameDataNothing())).IsEmpty());

  GameValue nil(new GameDataNil(SCALAR));
  const std::string text = SaveToText([&](ParamArchive& ar) { return SerializeValue(ar, "V", nil); });
  EXPECT_NE(text.find("nil"), std::string::npos) << text;
  const GameValue loaded = RoundTrip(nil);
  // A nil differs from an empty value in that it keeps its type: it is nil, yet not empty, and is
  // still a SCALAR. The save carries a nil mark for this.
  EXPECT_TRUE(loaded.IsNil());
  EXPECT_FALSE(loaded.IsEmpty());
  EXPECT_EQ(loaded.GetType(), SCALAR);
}

TEST_F(ValueSerializationTest, UnknownTypeNamesAreSkipped) {
  GameValue loaded;
  // The unknown name is logged and left out of the list, so SCALAR alone decides the type. The nil
  // mark spares the text a value entry.
  const std::string text = R"(class V { class data { nil = 1; type[] = {"NO_SUCH_TYPE", "SCALAR"}; }; };)";
  ASSERT_EQ(LoadFromText(text, [&](ParamArchive& ar) { return SerializeValue(ar, "V", loaded); }), LSOK);
  EXPECT_EQ(loaded.GetType(), SCALAR);
  EXPECT_TRUE(log.AnyContains("Unknown variable type NO_SUCH_TYPE"));
}

// Silently: a saved game whose scripts no longer compile loads without an error report.
TEST_F(ValueSerializationTest, CodeThatNoLongerCompilesLoadsEmptyAndSilently) {
  // One source breaks at its outer level, with a parenthesis left open; the other breaks inside a
  // nested block. The log is cleared for each, so a message belongs to the source being tested.
  for (const char* source : {"a = (1 + ", "call {b = [1,}; 2"}) {
    log.Clear();
    GameValue loaded;
    // The source is pasted between quotes as it is, so a source added here must not contain a
    // quote.
    const std::string text =
        std::string(R"(class V { class data { type[] = {"CODE"}; value = ")") + source + R"("; }; };)";
    ASSERT_EQ(LoadFromText(text, [&](ParamArchive& ar) { return SerializeValue(ar, "V", loaded); }), LSOK);
    const GameDataCode* data = dynamic_cast<const GameDataCode*>(loaded.GetData());
    // The value is still code after the failure, only without instructions, so its type survives
    // the load.
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(data->IsCompiled()) << source;
    EXPECT_EQ(data->GetCode().Size(), 0) << source;
    EXPECT_EQ(state.GetErrorCode(), EvalOK) << source;
    EXPECT_FALSE(log.AnyContains("Error")) << source;
  }
  // Reports are on again afterwards.
  state.EvaluateMultiple("1 +", EvalOptions(), state.GetDefaultNamespace());
  EXPECT_TRUE(log.AnyContains("Error in expression <1 +>"));
}

TEST_F(ValueSerializationTest, NamespacesAreJoinedByName) {
  GameValue value(state.GetDefaultNamespace());
  // The pointers are compared, not the contents: the loaded value must refer to the existing
  // namespace and not to a copy of it.
  EXPECT_EQ(RoundTrip(value).GetData(), state.GetDefaultNamespace());
  // An unnamed namespace cannot be found again.
  Ref<GameDataNamespace> unnamed(new GameDataNamespace(nullptr, "", false));
  EXPECT_TRUE(RoundTrip(GameValue(unnamed.GetRef())).IsEmpty());
}

TEST_F(ValueSerializationTest, RefusesDamagedSaves) {
  struct Case {
    const char* name;
    const char* text;
    LSError expected;
    const char* logged;
  } cases[] = {
      {"missing data", R"(class Var { name = "a"; readOnly = 0; };)", LSNoEntry, "Error loading/saving variable a"},
      {"no type", R"(class Var { name = "a"; class data { value = 1; }; readOnly = 0; };)", LSOK, nullptr},
      {"bad scalar member", R"(class Var { name = "a"; class data { type[] = {"SCALAR"}; }; readOnly = 0; };)",
       LSNoEntry, nullptr},
  };
  // Without a data class the load fails and the log names the variable. Data without a type is
  // accepted, while a scalar without its value entry is refused. A null in logged means that no
  // message is checked.
  for (const Case& c : cases) {
    log.Clear();
    GameVariable var;
    EXPECT_EQ(LoadVariable(c.text, var), c.expected) << c.name;
    if (c.logged) EXPECT_TRUE(log.AnyContains(c.logged)) << c.name;
  }

  // Data that finds another type in its class refuses it with code 3.
  GameValue scalar(1.0f);
  const std::string text = R"(class D { type[] = {"STRING"}; value = "s"; };)";
  const LSError result = LoadFromText(text, [&](ParamArchive& ar) {
    ParamArchive child;
    if (!ar.OpenSubclass("D", child)) return LSNoEntry;
    // Called on the data object itself, past SerializeValue, which would have created data of the
    // type named in the text. Here a number meets the type STRING.
    const LSError r = scalar.GetData()->Serialize(child);
    ar.CloseSubclass(child);
    return r;
  });
  EXPECT_EQ(result, LSStructure);
  // The type found in the save comes first, the type of the object second, both in the words of
  // TestLocalizer.
  EXPECT_TRUE(log.AnyContains("Value type not matching: String != Number"));
}

TEST_F(ValueSerializationTest, NestingIsLimitedBothWays) {
  // An array that holds itself cannot be saved: the save fails instead of recursing forever.
  GameValue self(GameArrayType{});
  // The element shares the array's data, so the array now contains itself and has no innermost
  // level.
  self.GetArray().Add(self);
  LSError saved = LSOK;
  SaveToText([&](ParamArchive& ar) { return SerializeValue(ar, "V", self); }, &saved);
  EXPECT_EQ(saved, LSStructure);
  EXPECT_TRUE(log.AnyContains("Values nested deeper than"));
  // Breaks the circle. Otherwise the array would hold a reference to itself and never be freed.
  self.GetArray().Clear();

  // A save nested deeper than the limit is refused when loaded.
  const int depth = kMaxValueNesting + 5;
  std::string body = "class data { type[] = {\"SCALAR\"}; value = 1; };";
  // Each round wraps the text so far in one more array with a single element: two rounds give
  // [[1]]. The result lies five levels beyond the limit.
  for (int i = 0; i < depth; i++) {
    body = "class data { type[] = {\"ARRAY\"}; class value { items = 1; class Item0 { " + body + " }; }; };";
  }
  const std::string text = "class V { " + body + " };";
  GameValue loaded;
  EXPECT_EQ(LoadFromText(text, [&](ParamArchive& ar) { return SerializeValue(ar, "V", loaded); }), LSStructure);
}

}  // namespace
