#include "script/simple_expr/simple_expression.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../script_test_support.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/simple_expr/game_data_expression.hpp"
#include "script/simple_expr/simple_expression_state.hpp"
#include "../serialization/archive_test_support.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

namespace steps = simple_expression_steps;

class SimpleExpressionTest : public ::testing::Test {
protected:
  ~SimpleExpressionTest() override { GetSimpleExpressionState().SetError(EvalOK); }

  bool Compile(SimpleExpression& e, const char* text, std::vector<const char*> names) {
    return e.Compile(text, names.data(), static_cast<int>(names.size()));
  }
  // The value over the inputs, or NaN when evaluation answers false.
  float Eval(const SimpleExpression& e, std::vector<float> inputs) {
    float r = -1.0f;
    if (!e.Evaluate(r, inputs.data(), static_cast<int>(inputs.size()))) return std::nanf("");
    return r;
  }

  script_test::TestLocalizer texts;
  test_support::RecordingFrameFunctions log;
};

TEST_F(SimpleExpressionTest, CompilesToStepsOverNamedInputs) {
  SimpleExpression e;
  ASSERT_TRUE(Compile(e, "daylight * 2", {"rain", "daylight"}));
  const SimpleExpressionSteps& s = e.GetSteps();
  ASSERT_EQ(s.Size(), 3);
  EXPECT_EQ(s[0]._function, &steps::PushInput);
  EXPECT_EQ(s[0]._argument, 1);
  EXPECT_EQ(s[1]._function, &steps::PushConstant);
  EXPECT_EQ(s[2]._function, &steps::Multiply);
  EXPECT_EQ(e.GetInputsNeeded(), 2);
  ASSERT_EQ(e.GetUsedInputs().Size(), 1);
  EXPECT_EQ(e.GetUsedInputs()[0], 1);
  EXPECT_FLOAT_EQ(Eval(e, {0.3f, 0.5f}), 1.0f);

  ASSERT_TRUE(Compile(e, "5", {"rain"}));
  EXPECT_EQ(e.GetInputsNeeded(), 0);
  EXPECT_FLOAT_EQ(Eval(e, {}), 5.0f);

  // Input names ignore case, as script names do; each input is listed once.
  ASSERT_TRUE(Compile(e, "(Speed + speed) max 1 - -speed", {"a", "SPEED"}));
  EXPECT_EQ(e.GetUsedInputs().Size(), 1);
  EXPECT_FLOAT_EQ(Eval(e, {0.0f, 3.0f}), 9.0f);
}

TEST_F(SimpleExpressionTest, FormulasGiveTheirValues) {
  const struct {
    const char* text;
    float x;
    float expected;
  } cases[] = {
      {"x factor [0.2, 0.8]", 0.1f, 0.0f},
      {"x factor [0.2, 0.8]", 0.9f, 1.0f},
      {"x factor [0.2, 0.8]", 0.5f, 0.5f},
      {"x factor [0.8, 0.2]", 0.1f, 1.0f},
      {"x factor [0.8, 0.2]", 0.9f, 0.0f},
      {"x interpolate [0, 10, 1, 3]", 5.0f, 2.0f},
      {"x interpolate [0, 10, 1, 3]", -1.0f, 1.0f},
      {"x interpolate [10, 0, 1, 3]", -1.0f, 3.0f},
      {"x interpolate [10, 0, 1, 3]", 11.0f, 1.0f},
      {"x interpolate [10, 0, 1, 3]", 5.0f, 2.0f},
      {"1 - x", 0.25f, 0.75f},
      {"x - 1", 0.25f, -0.75f},
      {"2 / x", 4.0f, 0.5f},
      {"x / 4", 2.0f, 0.5f},
      {"x min 2", 3.0f, 2.0f},
      {"2 max x", 3.0f, 3.0f},
      {"+x * (x + 1)", 2.0f, 6.0f},
      {"1 + 2 * 3 + x", 1.0f, 8.0f},
      {"randomGen 0 + x", 1.0f, 1.0f},
      {"randomGen (x * 0)", 1.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SimpleExpression e;
    ASSERT_TRUE(Compile(e, c.text, {"x"})) << c.text;
    EXPECT_FLOAT_EQ(Eval(e, {c.x}), c.expected) << c.text << " at " << c.x;
  }
  // randomGen draws from [0, multiplier).
  SimpleExpression r;
  ASSERT_TRUE(Compile(r, "randomGen x", {"x"}));
  for (int i = 0; i < 100; i++) {
    const float v = Eval(r, {5.0f});
    EXPECT_GE(v, 0.0f);
    EXPECT_LT(v, 5.0f);
  }
}

TEST_F(SimpleExpressionTest, BadFormulasDoNotCompile) {
  const char* refused[] = {
      "x factor [1, 2, 3]",      // element count
      "x interpolate [1, 2]",    // element count
      "x factor [1, \"a\"]",     // not a number
      "y * 2",                   // neither an input nor a command
      "x *",                     // syntax
      "\"text\"",                // neither an expression nor a number
      "[x]",
      "",
  };
  for (const char* text : refused) {
    // A new expression, and one that held a formula before (which it lets go of).
    for (const char* before : {"", "x * 2"}) {
      SimpleExpression e;
      if (*before) {
        ASSERT_TRUE(Compile(e, before, {"x"}));
      }
      EXPECT_FALSE(Compile(e, text, {"x"})) << text;
      EXPECT_EQ(e.GetSteps().Size(), 0) << text;
      EXPECT_EQ(e.GetInputsNeeded(), 0) << text;
      float r = 1.0f;
      const float x = 3.0f;
      EXPECT_FALSE(e.Evaluate(r, &x, 1)) << text << " after " << before;
      EXPECT_EQ(r, 0.0f) << text << " after " << before;
    }
  }
  // A formula that repeats its input in code doubles its steps at every pass: refused at the
  // step limit instead of growing without bound.
  std::string doubling = "x";
  for (int i = 0; i < 20; i++) doubling += " call {_this + _this}";
  SimpleExpression e;
  EXPECT_FALSE(Compile(e, doubling.c_str(), {"x"}));
  EXPECT_TRUE(log.AnyContains("Simple expression longer than 1024 steps"));
}

TEST_F(SimpleExpressionTest, EvaluationFailsOnMissingInputsAndNonFiniteValues) {
  SimpleExpression e;
  ASSERT_TRUE(Compile(e, "d * 2", {"a", "b", "c", "d", "e"}));
  EXPECT_EQ(e.GetInputsNeeded(), 4);
  float r = 7.0f;
  const float three[] = {1, 2, 3};
  EXPECT_FALSE(e.Evaluate(r, three, 3));
  EXPECT_EQ(r, 0.0f);

  ASSERT_TRUE(Compile(e, "x / 0", {"x"}));
  EXPECT_TRUE(std::isnan(Eval(e, {1.0f})));
  // Equal bounds at the bound itself divide 0 by 0.
  ASSERT_TRUE(Compile(e, "x factor [1, 1]", {"x"}));
  EXPECT_TRUE(std::isnan(Eval(e, {1.0f})));
  EXPECT_FLOAT_EQ(Eval(e, {0.0f}), 1.0f);

  // A step list the compiler cannot make (two values left, an operator without operands).
  SimpleExpressionSteps two;
  two.Add(steps::ConstantStep(1.0f));
  two.Add(steps::ConstantStep(2.0f));
  e.SetSteps(two);
  EXPECT_FALSE(e.Evaluate(r, nullptr, 0));
  SimpleExpressionSteps bare;
  bare.Add(SimpleExpressionStep{&steps::Add, 0});
  e.SetSteps(bare);
  EXPECT_FALSE(e.Evaluate(r, nullptr, 0));

  SimpleExpressionSteps negative;
  negative.Add(SimpleExpressionStep{&steps::PushInput, -1});
  e.SetSteps(negative);
  EXPECT_FALSE(e.Evaluate(r, three, 3));

  e.SetConstant(2.5f);
  EXPECT_FLOAT_EQ(Eval(e, {}), 2.5f);
}

// A formula of constants alone is worked out once; one that reads an input or draws a random
// number runs each time, and a constant formula whose value is not finite still fails.
TEST_F(SimpleExpressionTest, OnlyFormulasOfConstantsAreWorkedOutOnce) {
  const struct {
    const char* text;
    bool constant;
  } cases[] = {{"5", true}, {"2 * 3 + 1", true}, {"x * 0", false}, {"randomGen 5", false}};
  for (const auto& c : cases) {
    SimpleExpression e;
    ASSERT_TRUE(Compile(e, c.text, {"x"})) << c.text;
    EXPECT_EQ(e.IsConstant(), c.constant) << c.text;
  }
  SimpleExpression random;
  ASSERT_TRUE(Compile(random, "randomGen 5", {"x"}));
  const float first = Eval(random, {});
  bool changed = false;
  for (int i = 0; i < 100 && !changed; i++) changed = Eval(random, {}) != first;
  EXPECT_TRUE(changed);

  SimpleExpressionSteps infinite;
  infinite.Add(steps::ConstantStep(1.0f));
  infinite.Add(steps::ConstantStep(0.0f));
  infinite.Add(SimpleExpressionStep{&steps::Divide, 0});
  SimpleExpression e;
  e.SetSteps(infinite);
  EXPECT_FALSE(e.IsConstant());
  float r = 0.0f;
  EXPECT_FALSE(e.Evaluate(r, nullptr, 0));
  // A text that fails to compile leaves nothing of the constant before it.
  ASSERT_TRUE(Compile(e, "7", {"x"}));
  EXPECT_FALSE(Compile(e, "x *", {"x"}));
  EXPECT_FALSE(e.IsConstant());
  EXPECT_FALSE(e.Evaluate(r, nullptr, 0));
}

// Evaluate runs the step list with an input or constant and the operation that takes it fused
// into one step; the value is bit for bit that of the steps run one by one.
TEST_F(SimpleExpressionTest, FusedEvaluationMatchesTheStepsRunOneByOne) {
  const char* const formulas[] = {
      "a - 3", "3 - a", "a * 2.5", "0.5 + b", "a - b", "a / b", "b / 3", "3 / b", "a min 0.25", "0.25 max a", "a min b max c",
      "-a + b * 2.5 - c / 7", "(a + b) * (b - c) / (c + 0.5)", "(a factor [0.2, 0.8]) * (b interpolate [0, 1, 2, 3])",
      "1 - (a * 0.5 + b * 0.25 + c * 2 + a * b + (a min b) + (c max a))", "+a", "5",
      // A factor (of two constants: one step) after an input, a value and a sum.
      "(a factor [0, 60]) * 0.5 + b * 0.001", "a factor [0.8, 0.2]", "b factor [2, 2]", "c - (b factor [1, 0])",
      "(a factor [-1, 1]) factor [0.25, 0.75]",
  };
  const float inputs[][3] = {{0.1f, 0.7f, 1.3f}, {-2.5f, 3.25f, 0.0f}, {1e-3f, -7.0f, 100.0f}, {37.3f, 3.0f, 41.0f}};
  for (const char* text : formulas) {
    SimpleExpression e;
    ASSERT_TRUE(Compile(e, text, {"a", "b", "c"})) << text;
    for (const auto& in : inputs) {
      SimpleExpressionContext context(in, 64);
      for (const SimpleExpressionStep& step : e.GetSteps()) step._function(step._argument, context);
      ASSERT_EQ(context.Size(), 1) << text;
      float fused = 0.0f;
      e.Evaluate(fused, in, 3);
      EXPECT_EQ(fused, context.Top()) << text << " at " << in[0];
    }
  }
}

TEST_F(SimpleExpressionTest, DeepStacksGrowPastTheInlineRoom) {
  // Right-nested sums keep every operand on the stack until the end.
  std::string text;
  for (int i = 0; i < 40; i++) text += "(x + ";
  text += "x";
  for (int i = 0; i < 40; i++) text += ")";
  SimpleExpression e;
  ASSERT_TRUE(Compile(e, text.c_str(), {"x"}));
  EXPECT_FLOAT_EQ(Eval(e, {1.0f}), 41.0f);
}

// An expression value has no saved form: saving one reports it and stores nothing, but the
// save itself goes on.
TEST_F(SimpleExpressionTest, ExpressionValuesAreNotSaved) {
  Ref<GameDataExpression> value(GameDataExpression::InputStep(0));
  LSError result = LSStructure;
  const std::string text = script_test::SaveToText([&](ParamArchive& ar) { return value->Serialize(ar); }, &result);
  EXPECT_EQ(result, LSOK);
  EXPECT_TRUE(log.AnyContains("Not implemented"));
  EXPECT_EQ(text.find("type"), std::string::npos) << text;
}

}  // namespace
