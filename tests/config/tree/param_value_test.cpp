#include "config/tree/param_value.hpp"

#include <gtest/gtest.h>

#include "config/files/param_file.hpp"
#include "../config_test_support.hpp"

using test_support::RecordingFrameFunctions;

struct NumberCase {
  const char* text;
  float asFloat;
  int asInt;
};

class ParamValueNumbers : public testing::TestWithParam<NumberCase> {};

TEST_P(ParamValueNumbers, TextConvertsToNumbers) {
  const NumberCase& c = GetParam();
  ParamValueText v("v", c.text);
  EXPECT_FLOAT_EQ(v.GetFloat(), c.asFloat) << c.text;
  EXPECT_EQ(v.GetInt(), c.asInt) << c.text;
  EXPECT_EQ(v.GetBool(), c.asInt != 0) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Forms, ParamValueNumbers,
                         testing::Values(NumberCase{"12", 12.0f, 12}, NumberCase{"-3", -3.0f, -3},
                                         NumberCase{"0x1F", 31.0f, 31}, NumberCase{"0X10", 16.0f, 16},
                                         NumberCase{"1.5e3", 1500.0f, 1500}, NumberCase{"2.5", 2.5f, 2},
                                         NumberCase{"3.5", 3.5f, 4}, NumberCase{"db-20", 0.1f, 0},
                                         NumberCase{"db", 1.0f, 1}, NumberCase{"db20x", 10.0f, 10},
                                         NumberCase{"db-1000", 0.0f, 0}));

TEST(ParamValue, DecibelsBeyondTheFloatRangeAreNotNumbers) {
  // db1000 is 10^50: no float holds it, so like an out-of-range decimal it stays a text.
  float value = 0.0f;
  EXPECT_FALSE(ScanParamFloat("db1000", value));
  EXPECT_FALSE(ScanParamFloat("1e50", value));
  EXPECT_TRUE(ScanParamFloat("db700", value));
  EXPECT_FLOAT_EQ(value, 1e35f);
}

TEST(ParamValue, NonNumberWithoutFileReportsAndGivesZero) {
  RecordingFrameFunctions rec;
  ParamValueText v("v", "abc");
  EXPECT_EQ(v.GetFloat(), 0.0f);
  EXPECT_TRUE(rec.AnyContains("Cannot evaluate 'abc' - no file"));
  // "inf" and "nan" are texts, not numbers.
  float f;
  EXPECT_FALSE(ScanParamFloat("inf", f));
  EXPECT_FALSE(ScanParamFloat("nan", f));
  int i;
  EXPECT_FALSE(ScanParamInt("", i));
  EXPECT_FALSE(ScanParamInt("0x", i));
  EXPECT_FALSE(ScanParamInt("0x1G", i));
}

TEST(ParamValue, NumbersConvertToText) {
  ParamValueInt i("i", 42);
  ParamValueFloat f("f", 0.5f);
  EXPECT_STREQ(i.GetValue().CStr(), "42");
  EXPECT_STREQ(f.GetValue().CStr(), "0.5");
  EXPECT_EQ(f.GetInt(), 0);  // ties to even
}

TEST(ParamValue, SetValueConvertsOrRefuses) {
  RecordingFrameFunctions rec;
  ParamValueText t("t", "x");
  t.SetValue(7);
  EXPECT_STREQ(t.GetValueRaw().CStr(), "7");
  t.SetValue(1.5f);
  EXPECT_STREQ(t.GetValueRaw().CStr(), "1.500000");
  ParamValueInt i("i", 1);
  i.SetValue(2.5f);
  EXPECT_EQ(i.GetInt(), 2);
  i.SetValue(3.5f);
  EXPECT_EQ(i.GetInt(), 4);
  i.SetValue("9");
  EXPECT_EQ(i.GetInt(), 4);
  EXPECT_TRUE(rec.AnyContains("Int value set as string 9"));
  EXPECT_TRUE(rec.AnyContains("Int set as string"));
  ParamValueFloat f("f", 1.0f);
  f.SetValue("2");
  EXPECT_EQ(f.GetFloat(), 1.0f);
  EXPECT_TRUE(rec.AnyContains("Float value set as string"));
}

TEST(ParamValue, StrTextsAreLocalisedThroughTheService) {
  config_test::StubLocalizer localizer;
  ParamValueText v("v", "$STR_HELLO");
  EXPECT_STREQ(v.GetValue().CStr(), "<STR_HELLO>");
  EXPECT_STREQ(v.GetValueRaw().CStr(), "$STR_HELLO");
  EXPECT_STREQ(ParamValueText("v", "$str_hello").GetValue().CStr(), "$str_hello");
  EXPECT_STREQ(ParamValueText("v", "STR_HELLO").GetValue().CStr(), "STR_HELLO");
}

TEST(ParamValue, ExpressionsAndNonNumbersGoToTheFileEvaluator) {
  config_test::StubEvaluatorFunctions evaluators;
  ParamFile f;
  ASSERT_EQ(config_test::ParseText(f, "enum { K = 4 };\nt = \"K\";\ne = @\"a+b\";\n"), 0);
  EXPECT_EQ((f >> "t")->GetInt(), 4);
  EXPECT_STREQ((f >> "e")->GetValue().CStr(), "eval(a+b)");
  EXPECT_TRUE((f >> "e")->IsExpression());
}

TEST(ParamArray, SetValuePadsAndConvertsInPlace) {
  RecordingFrameFunctions rec;
  ParamArray a("a");
  a.AddValue(1);
  a.AddValue(2);
  a.SetValue(5, "x");
  ASSERT_EQ(a.GetSize(), 6);
  for (int i = 2; i < 5; i++) {
    EXPECT_TRUE(a[i].IsTextValue());
    EXPECT_TRUE(a[i].GetValue().IsEmpty());
  }
  EXPECT_STREQ(a[5].GetValue().CStr(), "x");
  a.SetValue(0, "text");
  EXPECT_TRUE(a[0].IsIntValue());
  EXPECT_EQ(a[0].GetInt(), 1);
  a.SetValue(6, 3);  // an integer set by index is stored as a float
  EXPECT_TRUE(a[6].IsFloatValue());
  a.DeleteValue(99);
  EXPECT_EQ(a.GetSize(), 7);
}

TEST(ParamArray, AddValueHonoursAccessButSetValueDoesNot) {
  RecordingFrameFunctions rec;
  ParamArray a("arr");
  a.SetAccessMode(PAReadAndCreate);
  a.AddValue(1);
  EXPECT_EQ(a.GetSize(), 0);
  EXPECT_TRUE(rec.AnyContains("Attempt to modify add-only item arr"));
  a.SetValue(0, 2.0f);
  EXPECT_EQ(a.GetSize(), 1);
  a.SetAccessMode(PAReadOnly);
  EXPECT_EQ(a.AddArrayValue(), nullptr);
  EXPECT_TRUE(rec.AnyContains("Attempt to modify read-only item arr"));
}

TEST(ParamArray, OutOfRangeReadsReportAndAnswerEmptyText) {
  RecordingFrameFunctions rec;
  ParamArray a("arr");
  a.AddValue("x");
  const IParamArrayValue& item = a[3];
  EXPECT_TRUE(item.GetValue().IsEmpty());
  EXPECT_TRUE(rec.AnyContains("Config: 'arr' array does not have 4 entries."));
  EXPECT_EQ(a[0].GetItemCount(), 0);
  EXPECT_TRUE(rec.AnyContains("Value not an array."));
}

TEST(ParamArray, ItemsSharedWithAnotherListOutliveTheList) {
  // A copied list shares its items: freeing or clearing one list leaves them to the other.
  auto* list = new ParamArrayValueArray();
  list->AppendText("kept");
  list->AppendInt(7);
  IParamArrayValue* nested = list->AppendArray();
  nested->AddValue("inner");
  ParamArrayValueArray copy(*list);
  const IParamArrayValue* text = copy.GetItem(0);
  EXPECT_EQ(text->RefCounter(), 2);
  delete list;
  EXPECT_EQ(text->RefCounter(), 1);
  EXPECT_STREQ(text->GetValue().CStr(), "kept");
  EXPECT_EQ(copy.GetItem(1)->GetInt(), 7);
  EXPECT_STREQ(copy.GetItem(2)->GetItem(0)->GetValue().CStr(), "inner");
  ParamArrayValueArray other(copy);
  other.ClearItems();
  EXPECT_EQ(other.GetItemCount(), 0);
  EXPECT_STREQ(copy.GetItem(2)->GetItem(0)->GetValue().CStr(), "inner");
}
