// Colours and numbers of effect types as expressions over an effect's variables, and the value
// records of the smoke sources.

#include <gtest/gtest.h>

#include "../../config/config_test_support.hpp"
#include "entity/effect_params/effect_values.hpp"

namespace {

// Parses small config texts into a ParamFile, evaluates colour entries over the variables of kind
// 7 and compares the result channel by channel. An array with the wrong number of items gives the
// default colour as a whole, while a nested array zeroes only its own channel. The remaining tests
// need no config: they check a value record that derives its inverse, the comparison of four-part
// records and the clamping of vector components.
struct ColorCase {
  const char* text;
  Color expected;
};

class EffectColors : public ::testing::TestWithParam<ColorCase> {};

TEST_P(EffectColors, ThreeOrFourItemsElseTheDefault) {
  const ColorCase c = GetParam();
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, std::string("color[] = ") + c.text + ";\n"), 0);
  // Kind 7 names its inputs colorR, colorG, colorB, colorA.
  EffectVariables vars(7, 0.0f);
  // With colorR at 0.5 and colorA at 0.25, the second case gives 0.5 * 2 = 1 for red and 0.25 +
  // 0.5 = 0.75 for alpha.
  vars.SetValue(0, 0.5f);
  vars.SetValue(3, 0.25f);
  const Color color = EvaluateEffectColor(vars, file >> "color");
  EXPECT_FLOAT_EQ(color.r, c.expected.r) << c.text;
  EXPECT_FLOAT_EQ(color.g, c.expected.g) << c.text;
  EXPECT_FLOAT_EQ(color.b, c.expected.b) << c.text;
  EXPECT_FLOAT_EQ(color.a, c.expected.a) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Items, EffectColors,
    ::testing::Values(ColorCase{"{0.1, 0.2, 0.3}", Color(0.1f, 0.2f, 0.3f, 1.0f)},
                      ColorCase{"{\"colorR * 2\", 0, \"colorA\", \"colorA + colorR\"}", Color(1.0f, 0.0f, 0.25f, 0.75f)},
                      ColorCase{"{0.1, 0.2}", kDefaultEffectColor},
                      ColorCase{"{1, 2, 3, 4, 5}", kDefaultEffectColor}));

TEST(EffectValues, ANestedArrayIsTheOldPolynomialForm) {
  test_support::RecordingFrameFunctions log;
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, "color[] = {{1, 2}, 0.5, 0.5};\n"), 0);
  const Color color = EvaluateEffectColor(EffectVariables(7, 0.0f), file >> "color");
  // Only the nested first item becomes 0; the plain 0.5 after it is still evaluated.
  EXPECT_FLOAT_EQ(color.r, 0.0f);
  EXPECT_FLOAT_EQ(color.g, 0.5f);
  EXPECT_TRUE(log.AnyContains("Polynoms no longer supported"));
}

TEST(EffectValues, TheInverseOfNothingIsZero) {
  EffectValueInverse v;
  v.Set(4.0f);
  EXPECT_FLOAT_EQ(v.value, 4.0f);
  EXPECT_FLOAT_EQ(v.current, 4.0f);
  EXPECT_FLOAT_EQ(v.inverse, 0.25f);
  v.Set(0.0f);
  EXPECT_FLOAT_EQ(v.inverse, 0.0f);
  v.Set(-2.0f);
  // A negative value also gets the inverse 0, not -0.5, while the value itself is kept.
  EXPECT_FLOAT_EQ(v.inverse, 0.0f);
  EXPECT_FLOAT_EQ(v.value, -2.0f);
}

TEST(EffectValues, RecordsCompareAllFourAndComponentsClamp) {
  EffectValue4 a{{1, 2, 3, 4}}, b{{1, 2, 3, 4}}, c{{1, 2, 3, 5}};
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a != c);
  const Vector3 r = ClampEffectComponents(Vector3(-1, 0.5f, 3), 0.0f, 1.0f);
  EXPECT_TRUE(r == Vector3(0, 0.5f, 1));
}

}  // namespace
