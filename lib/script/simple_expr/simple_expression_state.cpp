/*
 * Keeps one evaluator state in which script operators applied to EXPRESSION values build step
 * lists instead of computing numbers. GetSimpleExpressionState makes the state on demand through
 * CreateSimpleExpressionState, which adds the expression type first and then registers the
 * commands that use it. Apart from unary plus, the handlers go through Build or BuildWithArray,
 * which copy the operands' steps into a new expression and append one operation step, leaving the
 * operands unchanged. A failure sets an error on the state and yields a nil of type EXPRESSION.
 */
#include "script/simple_expr/simple_expression_state.hpp"

#include "script/evaluator/game_state.hpp"
#include "script/simple_expr/game_data_expression.hpp"
#include "script/values/game_data_kinds.hpp"

namespace {

using V = const GameValue&;
namespace steps = simple_expression_steps;

// Returned by reference so that CreateSimpleExpressionState can swap the pointer in place.
GameState*& StateHolder() {
  static GameState* state = nullptr;
  return state;
}

// Appends the steps that leave the operand's value on the stack: an expression's own steps or
// a constant.
void AppendOperand(SimpleExpressionSteps& out, V value) {
  // The cast gives null for anything but an expression object, so the 2 in "expr * 2" becomes a
  // single constant step.
  if (const GameDataExpression* e = dynamic_cast<const GameDataExpression*>(value.GetData())) {
    for (const SimpleExpressionStep& step : e->_steps) out.Add(step);
  } else {
    out.Add(steps::ConstantStep(value.GetScalar()));
  }
}

// Must agree with what AppendOperand adds, because the step limit and the reserved size are both
// worked out from it.
int OperandSteps(V value) {
  const GameDataExpression* e = dynamic_cast<const GameDataExpression*>(value.GetData());
  return e ? e->_steps.Size() : 1;
}

// The new expression of `operands` followed by the step `function`; nil with an error when it
// would exceed the step limit (code that repeats its input doubles the list at every pass).
GameValue& Build(GameValue& result, GameState& state, std::initializer_list<const GameValue*> operands,
                 SimpleExpressionStepFunction function) {
  // Starts at 1 for the operation step itself: a 3-step expression and a number give 1 + 3 + 1 =
  // 5. The limit is tested before anything is allocated, and a total equal to kMaxSteps still
  // passes.
  int total = 1;
  for (const GameValue* operand : operands) total += OperandSteps(*operand);
  if (total > SimpleExpression::kMaxSteps) {
    state.SetError(EvalForeignError, {FormatRString("Simple expression longer than %d steps", SimpleExpression::kMaxSteps)});
    result = GameValue(new GameDataNil(EXPRESSION));
    return result;
  }
  GameDataExpression* e = new GameDataExpression();
  e->_steps.Reserve(total);
  // Order matters: "a - b" becomes the steps of a, the steps of b, then Subtract. Swapping the
  // operands would change the result of subtraction and division.
  for (const GameValue* operand : operands) AppendOperand(e->_steps, *operand);
  SimpleExpressionStep step;
  step._function = function;
  e->_steps.Add(step);
  result = GameValue(e);
  return result;
}

GameValue& FuncPlus(GameValue& result, GameState& state, V arg) {
  // Unary plus needs no step, so the operand itself is the result and the list does not grow.
  result = arg;
  return result;
}
GameValue& FuncMinus(GameValue& result, GameState& state, V arg) { return Build(result, state, {&arg}, steps::Negate); }
GameValue& FuncRandomGen(GameValue& result, GameState& state, V arg) {
  return Build(result, state, {&arg}, steps::Random);
}

// Each use defines one binary handler. Either side may be a number or an expression, since Build
// sorts that out per operand.
#define SIM_EXPRESSION_OPERATOR(handler, step)                                     \
  GameValue& handler(GameValue& result, GameState& state, V left, V right) {       \
    return Build(result, state, {&left, &right}, step);                            \
  }
SIM_EXPRESSION_OPERATOR(OpDivide, steps::Divide)
SIM_EXPRESSION_OPERATOR(OpMultiply, steps::Multiply)
SIM_EXPRESSION_OPERATOR(OpAdd, steps::Add)
SIM_EXPRESSION_OPERATOR(OpSubtract, steps::Subtract)
SIM_EXPRESSION_OPERATOR(OpMin, steps::Minimum)
SIM_EXPRESSION_OPERATOR(OpMax, steps::Maximum)
#undef SIM_EXPRESSION_OPERATOR

// left followed by the n numbers of the array and the step; the array must hold exactly n
// numbers.
GameValue& BuildWithArray(GameValue& result, GameState& state, V left, V right, int n,
                          SimpleExpressionStepFunction function) {
  const GameArrayType& numbers = right.GetArrayConst();
  // Checked before the loops below, which index the array up to n. For "factor" with three numbers
  // the error carries 3 (found) and 2 (expected).
  if (numbers.Size() != n) {
    state.SetError(EvalDim, {RStringFromInt(numbers.Size()), RStringFromInt(n)});
    result = GameValue(new GameDataNil(EXPRESSION));
    return result;
  }
  // All elements are checked before the expression is allocated, so the early returns have nothing
  // to free. Only plain numbers pass; an expression inside the array is a type error.
  for (int i = 0; i < n; i++) {
    if (!(numbers[i].GetType() == SCALAR)) {
      state.TypeError(SCALAR, numbers[i].GetType());
      result = GameValue(new GameDataNil(EXPRESSION));
      return result;
    }
  }
  // Counts the left operand, n constants and the operation: a 10-step expression under
  // "interpolate" needs 10 + 4 + 1 = 15 steps.
  if (OperandSteps(left) + n + 1 > SimpleExpression::kMaxSteps) {
    state.SetError(EvalForeignError, {FormatRString("Simple expression longer than %d steps", SimpleExpression::kMaxSteps)});
    result = GameValue(new GameDataNil(EXPRESSION));
    return result;
  }
  GameDataExpression* e = new GameDataExpression();
  // The numbers follow the left operand in array order, so "x factor [a, b]" becomes x, a, b,
  // Factor.
  AppendOperand(e->_steps, left);
  for (int i = 0; i < n; i++) e->_steps.Add(steps::ConstantStep(numbers[i].GetScalar()));
  SimpleExpressionStep step;
  step._function = function;
  e->_steps.Add(step);
  result = GameValue(e);
  return result;
}

GameValue& OpFactor(GameValue& result, GameState& state, V left, V right) {
  return BuildWithArray(result, state, left, right, 2, steps::Factor);
}
GameValue& OpInterpolate(GameValue& result, GameState& state, V left, V right) {
  return BuildWithArray(result, state, left, right, 4, steps::Interpolate);
}

void RegisterCommands(GameState& state) {
  const char* c = "Simple expression";
  const char* extend = "Extend expression";
  const char* random = "Create expression which will generate random number from interval <0, multiplier)";
  state.NewFunction(FunctionCommandRecord(EXPRESSION, "+", FuncPlus, EXPRESSION, "expr", extend, "+daylight", "", "",
                                          "", c));
  state.NewFunction(FunctionCommandRecord(EXPRESSION, "-", FuncMinus, EXPRESSION, "expr", extend, "-daylight", "", "",
                                          "", c));
  // Registered for a number and again for an expression, with the same handler; a number simply
  // enters the list as a constant.
  state.NewFunction(FunctionCommandRecord(EXPRESSION, "randomGen", FuncRandomGen, SCALAR, "multiplier", random,
                                          "randomGen 5", "", "", "", c));
  state.NewFunction(FunctionCommandRecord(EXPRESSION, "randomGen", FuncRandomGen, EXPRESSION, "multiplier", random,
                                          "randomGen daylight", "", "", "", c));
  const struct {
    const char* name;
    int priority;
    OperatorHandler handler;
  } binary[] = {
      {"/", 7, OpDivide}, {"*", 7, OpMultiply}, {"+", 6, OpAdd}, {"-", 6, OpSubtract}, {"min", 6, OpMin}, {"max", 6, OpMax},
  };
  // Three signatures per name, 18 operators in all. The pair of two numbers is left out, so these
  // handlers run only when at least one side is an expression.
  for (const auto& op : binary) {
    state.NewOperator(OperatorCommandRecord(EXPRESSION, op.name, op.priority, op.handler, EXPRESSION, EXPRESSION,
                                            "expr1", "expr2", extend, "", "", "", "", c));
    state.NewOperator(OperatorCommandRecord(EXPRESSION, op.name, op.priority, op.handler, EXPRESSION, SCALAR, "expr",
                                            "val", extend, "", "", "", "", c));
    state.NewOperator(OperatorCommandRecord(EXPRESSION, op.name, op.priority, op.handler, SCALAR, EXPRESSION, "val",
                                            "expr", extend, "", "", "", "", c));
  }
  state.NewOperator(OperatorCommandRecord(EXPRESSION, "factor", 4, OpFactor, EXPRESSION, ARRAY, "expr", "val", extend,
                                          "", "", "", "", c));
  state.NewOperator(OperatorCommandRecord(EXPRESSION, "interpolate", 4, OpInterpolate, EXPRESSION, ARRAY, "expr", "val",
                                          extend, "", "", "", "", c));
}

}  // namespace

void CreateSimpleExpressionState() {
  GameState* state = new GameState();
  state->AddType(&GTypeExpression);
  RegisterCommands(*state);
  state->Compact();
  // The old state stays in place until the new one is fully set up. Deleting it ends the life of
  // any reference obtained earlier from GetSimpleExpressionState; on the first call the pointer is
  // null and the delete does nothing.
  GameState*& holder = StateHolder();
  delete holder;
  holder = state;
}

GameState& GetSimpleExpressionState() {
  if (!StateHolder()) CreateSimpleExpressionState();
  return *StateHolder();
}
