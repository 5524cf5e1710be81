#include "script/simple_expr/simple_expression.hpp"

#include <cmath>
#include <cstring>
#include <memory>

#include "core/math/random_generator.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/simple_expr/game_data_expression.hpp"
#include "script/simple_expr/simple_expression_state.hpp"

namespace simple_expression_steps {

void PushInput(int32_t index, SimpleExpressionContext& context) { context.Push(context.Input(index)); }

void PushConstant(int32_t bits, SimpleExpressionContext& context) {
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  context.Push(value);
}

SimpleExpressionStep ConstantStep(float value) {
  SimpleExpressionStep step;
  step._function = PushConstant;
  std::memcpy(&step._argument, &value, sizeof(value));
  return step;
}

void Negate(int32_t, SimpleExpressionContext& context) { context.Top() = -context.Top(); }

void Random(int32_t, SimpleExpressionContext& context) { context.Top() = context.Top() * GRandGen.RandomValue(); }

// b = pop, a = top, top = f(a, b).
#define SIM_EXPRESSION_BINARY(name, expression) \
  void name(int32_t, SimpleExpressionContext& context) { \
    const float b = context.Top();                        \
    context.Drop(1);                                      \
    const float a = context.Top();                        \
    context.Top() = (expression);                         \
  }
SIM_EXPRESSION_BINARY(Multiply, a * b)
SIM_EXPRESSION_BINARY(Divide, a / b)
SIM_EXPRESSION_BINARY(Add, a + b)
SIM_EXPRESSION_BINARY(Subtract, a - b)
SIM_EXPRESSION_BINARY(Minimum, a < b ? a : b)
SIM_EXPRESSION_BINARY(Maximum, a > b ? a : b)
#undef SIM_EXPRESSION_BINARY

// The position of x between lo and hi, clamped to 0..1, in either order.
void Factor(int32_t, SimpleExpressionContext& context) {
  const float hi = context.Top(0);
  const float lo = context.Top(1);
  const float x = context.Top(2);
  float r;
  if (lo < hi) {
    r = x < lo ? 0.0f : x > hi ? 1.0f : (x - lo) / (hi - lo);
  } else {
    r = x < hi ? 1.0f : x > lo ? 0.0f : 1.0f - (x - hi) / (lo - hi);
  }
  context.Drop(2);
  context.Top() = r;
}

// x mapped from lo..hi onto ylo..yhi with clamping, in either order.
void Interpolate(int32_t, SimpleExpressionContext& context) {
  const float yhi = context.Top(0);
  const float ylo = context.Top(1);
  const float hi = context.Top(2);
  const float lo = context.Top(3);
  const float x = context.Top(4);
  float r;
  if (lo < hi) {
    r = x < lo ? ylo : x > hi ? yhi : ylo + (x - lo) / (hi - lo) * (yhi - ylo);
  } else {
    r = x < hi ? yhi : x > lo ? ylo : yhi + (x - hi) / (lo - hi) * (ylo - yhi);
  }
  context.Drop(4);
  context.Top() = r;
}

}  // namespace simple_expression_steps

namespace {
// What a step function needs on the stack and how it changes the depth; false for a function
// this file does not know.
bool StepEffect(SimpleExpressionStepFunction f, int& needs, int& change) {
  namespace s = simple_expression_steps;
  needs = 0;
  change = 1;
  if (f == s::PushInput || f == s::PushConstant) return true;
  needs = 1;
  change = 0;
  if (f == s::Negate || f == s::Random) return true;
  needs = 2;
  change = -1;
  if (f == s::Multiply || f == s::Divide || f == s::Add || f == s::Subtract || f == s::Minimum || f == s::Maximum) {
    return true;
  }
  needs = 3;
  change = -2;
  if (f == s::Factor) return true;
  needs = 5;
  change = -4;
  return f == s::Interpolate;
}
}  // namespace

void SimpleExpression::SetSteps(const SimpleExpressionSteps& steps) {
  _steps = steps;
  _usedInputs.Clear();
  _inputsNeeded = 0;
  _maxDepth = 0;
  _runnable = true;
  int depth = 0;
  for (const SimpleExpressionStep& step : _steps) {
    int needs = 0;
    int change = 0;
    if (!StepEffect(step._function, needs, change) || depth < needs) {
      _runnable = false;
      break;
    }
    depth += change;
    if (depth > _maxDepth) _maxDepth = depth;
    if (step._function != simple_expression_steps::PushInput) continue;
    if (step._argument < 0) {
      _runnable = false;
      break;
    }
    bool known = false;
    for (int32_t used : _usedInputs) known = known || used == step._argument;
    if (!known) _usedInputs.Add(step._argument);
    if (step._argument + 1 > _inputsNeeded) _inputsNeeded = step._argument + 1;
  }
  if (depth != 1) _runnable = false;
}

void SimpleExpression::SetConstant(float value) {
  SimpleExpressionSteps steps;
  steps.Add(simple_expression_steps::ConstantStep(value));
  SetSteps(steps);
}

bool SimpleExpression::Compile(const char* text, const char* const* names, int count) {
  GameState& state = GetSimpleExpressionState();
  Ref<GameData> ns(new GameDataNamespace(nullptr, "", false));
  GameValue result;
  {
    GameVarSpace vars(false);
    state.BeginContext(&vars, false);
    for (int i = 0; i < count; i++) {
      const char* name = names && names[i] ? names[i] : "";
      state.VarSetLocal(name, GameValue(GameDataExpression::InputStep(i)), true, true);
    }
    EvalOptions options;
    options.localOnly = false;
    options.allowUndefined = false;
    result = state.Evaluate(text ? text : "", options, static_cast<GameDataNamespace*>(ns.GetRef()));
    state.EndContext();
  }
  _usedInputs.Clear();
  _inputsNeeded = 0;
  _runnable = false;
  if (!result.IsEmpty() && !result.IsNil()) {
    if (const GameDataExpression* expression = dynamic_cast<const GameDataExpression*>(result.GetData())) {
      SetSteps(expression->_steps);
      return true;
    }
    if (result.GetType() == SCALAR) {
      SetConstant(result.GetScalar());
      return true;
    }
  }
  _steps.Clear();
  return false;
}

bool SimpleExpression::Evaluate(float& result, const float* inputs, int count) const {
  result = 0.0f;
  if (!_runnable || count < _inputsNeeded) return false;
  SimpleExpressionContext context(inputs, _maxDepth);
  for (const SimpleExpressionStep& step : _steps) step._function(step._argument, context);
  result = context.Top();
  return std::isfinite(result);
}
