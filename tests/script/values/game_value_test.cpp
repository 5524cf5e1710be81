/*
 * Pins down how script values behave at their edges: empty and nil values, text forms, equality,
 * shared arrays, cloning and failed conversions. A GameValue is a handle on shared data, so
 * copying one copies no contents, and Duplicate is what gives a handle data of its own. Nested
 * arrays are built with MakeArray and mostly judged by their text, while identity is checked by
 * comparing GetData(). Tests that look at messages create the recording log first, so that it is
 * in place when the calls run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/recording_frame_functions.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_code.hpp"
#include "script/values/game_data_kinds.hpp"

namespace {

// Elements are added as handles, so an array passed in is shared with the caller's variable, and
// the same one may appear twice in the list.
GameValue MakeArray(std::initializer_list<GameValue> items) {
  GameArrayType list;
  for (const GameValue& v : items) list.Add(v);
  return GameValue(list);
}

TEST(GameValue, EmptyNilAndNothingStates) {
  test_support::RecordingFrameFunctions log;
  const GameValue empty;
  EXPECT_TRUE(empty.GetType() == ANY);
  EXPECT_STREQ(empty.GetText().CStr(), "<null>");
  EXPECT_STREQ(empty.GetString().CStr(), "");
  EXPECT_EQ(empty.GetScalar(), 0.0f);
  EXPECT_FALSE(empty.GetBool());
  EXPECT_EQ(empty.GetArray().Size(), 0);
  // Equality cannot serve as a test for emptiness: two empty values are unequal, and below a nil
  // is unequal even to itself. IsNil answers that question.
  EXPECT_FALSE(empty.IsEqualTo(GameValue()));
  EXPECT_TRUE(empty.IsNil());

  const GameValue nil(new GameDataNil(STRING));
  EXPECT_TRUE(nil.GetType() == STRING);
  EXPECT_FALSE(nil.IsEqualTo(nil));
  EXPECT_EQ(nil.GetScalar(), 0.0f);
  EXPECT_STREQ(nil.GetString().CStr(), "");
  EXPECT_TRUE(nil.IsNil());
  EXPECT_STREQ(NilValue().GetText().CStr(), "any");

  const GameValue nothing(new GameDataNothing());
  EXPECT_TRUE(nothing.GetType() == NOTHING);
  EXPECT_STREQ(nothing.GetText().CStr(), "nothing");
  // Nothing is a value in its own right, unlike the empty and nil values above.
  EXPECT_FALSE(nothing.IsNil());
  // Conversions of empty and nil values are silent.
  EXPECT_TRUE(log.Logs().empty());
}

TEST(GameValue, NilTextNamesItsMemberTypes) {
  EXPECT_STREQ(GameValue(new GameDataNil(SCALAR | STRING)).GetText().CStr(), "scalar string");
  EXPECT_STREQ(GameValue(new GameDataNil(NOTHING)).GetText().CStr(), "nothing");
  EXPECT_STREQ(GameValue(new GameDataNil(GameType())).GetText().CStr(), "");
  // CODE has no word of its own in a nil's text, which falls back to a hexadecimal form; only the
  // prefix is pinned.
  const std::string other = GameValue(new GameDataNil(CODE)).GetText().CStr();
  EXPECT_EQ(other.rfind("0x", 0), 0u) << other;
}

TEST(GameValue, Equality) {
  EXPECT_TRUE(GameValue(1.0f).IsEqualTo(GameValue(1)));
  const GameValue nan(std::nanf(""));
  EXPECT_FALSE(nan.IsEqualTo(nan));
  EXPECT_TRUE(GameValue(true).IsEqualTo(GameValue(true)));
  EXPECT_FALSE(GameValue(true).IsEqualTo(GameValue(1.0f)));
  EXPECT_FALSE(GameValue("ABC").IsEqualTo(GameValue("abc")));
  EXPECT_TRUE(GameValue("abc").IsEqualTo(GameValue("abc")));
  // An array equals neither a twin with the same elements nor itself.
  const GameValue a = MakeArray({1.0f, 2.0f});
  EXPECT_FALSE(a.IsEqualTo(MakeArray({1.0f, 2.0f})));
  EXPECT_FALSE(a.IsEqualTo(a));

  GameDataCode* code = new GameDataCode();
  code->_string = "abc";
  const GameValue codeValue(code);
  // Code compares by its text, but only with other code: a string holding the same characters
  // differs, while a separate code object with that text is equal.
  EXPECT_FALSE(codeValue.IsEqualTo(GameValue("abc")));
  GameDataCode* code2 = new GameDataCode();
  code2->_string = "abc";
  EXPECT_TRUE(codeValue.IsEqualTo(GameValue(code2)));
  EXPECT_STREQ(codeValue.GetText().CStr(), "{abc}");
}

// Numbers print with six significant digits, so 1234567 becomes 1.23457e+006 while 123456 stays
// plain. Small values switch to an exponent between 0.0001 and 0.00001. The C library only
// promises two exponent digits, so plain %g output may not match these texts.
TEST(GameValue, NumberTextUsesThreeDigitExponent) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.5f, "0.5"},          {3.0f, "3"},          {1234567.0f, "1.23457e+006"}, {1000000.0f, "1e+006"},
      {-2.5e-7f, "-2.5e-007"}, {1e30f, "1e+030"},   {123456.0f, "123456"},        {0.0001f, "0.0001"},
      {0.00001f, "1e-005"},   {-0.0f, "-0"},
  };
  for (const auto& c : cases) EXPECT_STREQ(GameValue(c.value).GetText().CStr(), c.text) << c.text;
}

TEST(GameValue, TextForms) {
  // Inner quotes are printed as they are, neither doubled nor escaped.
  EXPECT_STREQ(GameValue("say \"hi\"").GetText().CStr(), "\"say \"hi\"\"");
  EXPECT_STREQ(GameValue(false).GetText().CStr(), "false");
  EXPECT_STREQ(MakeArray({1.0f, 2.0f, MakeArray({})}).GetText().CStr(), "[1,2,[]]");
  EXPECT_STREQ(MakeArray({GameValue(), "a"}).GetText().CStr(), "[<null>,\"a\"]");
  EXPECT_STREQ(GameValue(3.0f).GetDebugText().CStr(), "float 3");
  EXPECT_STREQ(GameValue().GetDebugText().CStr(), "<null>");
}

TEST(GameValue, ArraysAreSharedAndChangedInPlace) {
  GameValue a = MakeArray({1.0f});
  GameValue b = a;
  // GetArray gives access to the shared list itself, so the element added through b shows up in a.
  b.GetArray().Add(GameValue(2.0f));
  EXPECT_EQ(a.GetArray().Size(), 2);
  EXPECT_EQ(a.GetData(), b.GetData());
  // Assigning a number replaces the data, the other handle keeps the array.
  b = 5.0f;
  EXPECT_TRUE(a.GetType() == ARRAY);
  EXPECT_TRUE(b.GetType() == SCALAR);
}

TEST(GameValue, SelfContainingArraysPrintAndCloneWithoutEndlessRecursion) {
  GameValue self = MakeArray({});
  self.GetArray().Add(self);
  // The dots stand for an array that is already being printed further out.
  EXPECT_STREQ(self.GetText().CStr(), "[...]");

  // A cycle through another array.
  GameValue outer = MakeArray({1.0f});
  GameValue inner = MakeArray({2.0f});
  outer.GetArray().Add(inner);
  inner.GetArray().Add(outer);
  EXPECT_STREQ(outer.GetText().CStr(), "[1,[2,...]]");

  GameValue copy = outer;
  copy.Duplicate();
  ASSERT_NE(copy.GetData(), outer.GetData());
  // The text passes four different arrays before one repeats: the copy, its copied inner array,
  // the original outer and the original inner, whose element is outer again and is cut to dots.
  EXPECT_STREQ(copy.GetText().CStr(), "[1,[2,[1,[2,...]]]]");
  // The inner array was copied; its back edge still points at the array being cloned.
  EXPECT_NE(copy.GetArray()[1].GetData(), inner.GetData());
  EXPECT_EQ(copy.GetArray()[1].GetArray()[1].GetData(), outer.GetData());

  // Break the cycles so the arrays can be freed.
  self.GetArray().Clear();
  // This one call also releases the copy's chain, which runs from the copied inner array to outer
  // and on to inner, and now ends there.
  inner.GetArray().Clear();
}

TEST(GameValue, DeepAndWideSharedArraysStayBounded) {
  // 300 levels of nesting: the text stops at the depth limit.
  GameValue root = MakeArray({});
  GameValue at = root;
  for (int i = 0; i < 300; i++) {
    GameValue next = MakeArray({});
    at.GetArray().Add(next);
    // Moving at down drops no level, because each array is held by the one above it and the first
    // by root.
    at = next;
  }
  const std::string text = root.GetText().CStr();
  EXPECT_NE(text.find("..."), std::string::npos);
  GameValue copy = root;
  copy.Duplicate();
  EXPECT_NE(copy.GetData(), root.GetData());

  // Doubling through shared sub-arrays: 2^40 elements in text form without a cap.
  GameValue wide = MakeArray({1.0f});
  // Each pass adds one array that holds the previous one twice, so 41 arrays stand for 2^40 paths.
  // Printing has to be limited by length here, as the nesting is only 41 deep.
  for (int i = 0; i < 40; i++) wide = MakeArray({wide, wide});
  const RStringCT wideText = wide.GetText();
  // The text may pass the cap by up to four characters for each nesting level, so the length is
  // bounded and not compared exactly.
  EXPECT_LE(wideText.GetLength(), GameDataArray::kMaxTextLength + 4 * GameDataArray::kMaxNesting);
}

TEST(GameValue, CloneSharesNestedElementsAndRefusesNamespaces) {
  test_support::RecordingFrameFunctions log;
  GameValue nested = MakeArray({1.0f});
  GameValue a = MakeArray({nested, "x"});
  a.GetData()->SetReadOnly(true);
  GameValue copy = a;
  copy.Duplicate();
  // The clone is writable even though its source is read-only, and the nested array gets data of
  // its own too.
  EXPECT_FALSE(copy.GetData()->IsReadOnly());
  EXPECT_NE(copy.GetArray()[0].GetData(), nested.GetData());
  EXPECT_STREQ(copy.GetText().CStr(), "[[1],\"x\"]");

  GameValue withNamespace = MakeArray({GameValue(new GameDataNamespace(nullptr, "", false))});
  // Duplicate replaces the handle's own data, so the element checked next belongs to the clone. A
  // namespace inside it turns into a nil of type ANY and is logged, while the array around it is
  // still cloned.
  withNamespace.Duplicate();
  EXPECT_TRUE(withNamespace.GetArray()[0].IsNil());
  EXPECT_TRUE(withNamespace.GetArray()[0].GetType() == ANY);
  EXPECT_TRUE(log.AnyContains("Data not cloned: namespace Namespace"));
}

TEST(GameValue, BadConversionsLogAndAnswerDefaults) {
  test_support::RecordingFrameFunctions log;
  // A string is not parsed as a number: "1" gives 0 and a message. Each wrong conversion answers
  // the default of the requested type, an empty array included.
  EXPECT_EQ(GameValue("1").GetScalar(), 0.0f);
  EXPECT_TRUE(log.AnyContains("Bad conversion: scalar"));
  EXPECT_FALSE(GameValue(1.0f).GetBool());
  EXPECT_TRUE(log.AnyContains("Bad conversion: bool"));
  EXPECT_EQ(GameValue(true).GetArray().Size(), 0);
  EXPECT_TRUE(log.AnyContains("Bad conversion: array"));
  EXPECT_STREQ(GameValue(1.0f).GetString().CStr(), "");
  EXPECT_TRUE(log.AnyContains("Bad conversion: string"));
}

TEST(GameValue, ConstructKindsTextAndEquality) {
  GameDataCode* code = new GameDataCode();
  code->_string = "x";
  // Both loops hold the same code object, which lives until the last of them is gone. The loop
  // without code below must differ from them.
  const GameValue w1(new GameDataWhile(code));
  const GameValue w2(new GameDataWhile(code));
  EXPECT_TRUE(w1.IsEqualTo(w2));
  EXPECT_STREQ(w1.GetText().CStr(), "{x}");
  EXPECT_STREQ(w1.GetString().CStr(), "x");
  EXPECT_FALSE(w1.IsEqualTo(GameValue(new GameDataWhile())));
  EXPECT_STREQ(GameValue(new GameDataForClass()).GetText().CStr(), "ForType <invisible>");
  EXPECT_STREQ(GameValue(new GameDataException()).GetText().CStr(), "ExceptionType <invisible>");
  EXPECT_STREQ(GameValue(new GameDataWith()).GetText().CStr(), "namespace");
  EXPECT_TRUE(GameValue(new GameDataIf(true)).GetBool());
  EXPECT_TRUE(GameValue(new GameDataIf(true)).GetType() == IF);
}

TEST(GameValue, DebugViewCutsTexts) {
  char buffer[4];
  // Four bytes leave room for three characters and the terminating zero, and the opening quote
  // counts as one of them.
  GameValue("abcdef").GetData()->GetValueText(buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "\"ab");
  GameVariable var(RStringCT("longname"), GameValue(1.0f));
  var.GetName(buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "lon");
  IDebugValue* view = var.GetValue();
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->IsArray());
  // The view was handed out with a reference that the caller has to give back.
  view->DebugRelease();
}

}  // namespace
