#include "script/simple_expr/simple_expression.hpp"

#include <bit>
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

namespace {
// Run-step operations: a push, a binary operation on the two top values, the same operation
// with an input or a constant as its right operand, or a call of the step function.
constexpr int32_t kRunCall = 0;
constexpr int32_t kRunInput = 1;
constexpr int32_t kRunConstant = 2;
constexpr int32_t kRunBinary = 3;  // + the operation
constexpr int32_t kRunWithInput = kRunBinary + 8;
constexpr int32_t kRunWithConstant = kRunWithInput + 8;
constexpr int32_t kRunInputWithInput = kRunWithConstant + 8;     // pushes in[i] op in[j]
constexpr int32_t kRunInputWithConstant = kRunInputWithInput + 8;  // pushes in[i] op c
constexpr int32_t kRunAddInputWithInput = kRunInputWithConstant + 8;   // top += in[i] op in[j]
constexpr int32_t kRunAddInputWithConstant = kRunAddInputWithInput + 8;  // top += in[i] op c
constexpr int32_t kRunFactor = kRunAddInputWithConstant + 8;  // top = top factor [constant, argument2's bits]
constexpr int32_t kRunEnd = kRunFactor + 1;  // the last step of every list
constexpr int32_t kMultiply = 0, kDivide = 1, kAdd = 2, kSubtract = 3, kMinimum = 4, kMaximum = 5;

// The binary operation of a step function, or -1.
int32_t BinaryOf(SimpleExpressionStepFunction f) {
  namespace s = simple_expression_steps;
  if (f == s::Multiply) return kMultiply;
  if (f == s::Divide) return kDivide;
  if (f == s::Add) return kAdd;
  if (f == s::Subtract) return kSubtract;
  if (f == s::Minimum) return kMinimum;
  if (f == s::Maximum) return kMaximum;
  return -1;
}

// x factor [lo, hi], written as the step function writes it.
inline float FactorOf(float x, float lo, float hi) {
  if (lo < hi) return x < lo ? 0.0f : x > hi ? 1.0f : (x - lo) / (hi - lo);
  return x < hi ? 1.0f : x > lo ? 0.0f : 1.0f - (x - hi) / (lo - hi);
}

// a op b, written as the step functions write it.
inline float Binary(int32_t op, float a, float b) {
  switch (op) {
    case kMultiply: return a * b;
    case kDivide: return a / b;
    case kAdd: return a + b;
    case kSubtract: return a - b;
    case kMinimum: return a < b ? a : b;
    default: return a > b ? a : b;
  }
}
}  // namespace

namespace {
template <bool kCalls>
bool RunSteps(const SimpleExpression::RunStep* step, const float* inputs, float& result,
              SimpleExpressionContext* context);
// The code of each run-step operation in the run over a stack of its own, and of the same
// operation as the last step before the end: written once, by a run without steps.
const void* const* gOwnStackCode = nullptr;
const void* const* gOwnStackLast = nullptr;
const void* const* OwnStackCode() {
  static const void* const* const code = [] {
    float unused;
    RunSteps<false>(nullptr, nullptr, unused, nullptr);
    return gOwnStackCode;
  }();
  return code;
}
}  // namespace

void SimpleExpression::BuildRunSteps() {
  namespace s = simple_expression_steps;
  _run.Clear();
  _ownStack = false;
  _constant = false;
  _pair = kPairNone;
  if (!_runnable) return;
  // An input alone, or with a constant and one binary operation.
  if (_steps.Size() == 1 && _steps[0]._function == s::PushInput) {
    _pair = kPairInput;
    _pairInput = _steps[0]._argument;
  } else if (_steps.Size() == 3 && BinaryOf(_steps[2]._function) >= 0) {
    const SimpleExpressionStep& a = _steps[0];
    const SimpleExpressionStep& b = _steps[1];
    const bool inputFirst = a._function == s::PushInput && b._function == s::PushConstant;
    if (inputFirst || (a._function == s::PushConstant && b._function == s::PushInput)) {
      _pair = inputFirst ? kPairInputFirst : kPairConstantFirst;
      _pairOp = static_cast<uint8_t>(BinaryOf(_steps[2]._function));
      _pairInput = inputFirst ? a._argument : b._argument;
      std::memcpy(&_pairConstant, inputFirst ? &b._argument : &a._argument, sizeof(_pairConstant));
    }
  }
  for (int i = 0; i < _steps.Size(); i++) {
    const SimpleExpressionStep& step = _steps[i];
    // A range of two constants ("x factor [0, 60]"): one step on the value below them.
    if (step._function == s::PushConstant && i + 2 < _steps.Size() && _steps[i + 1]._function == s::PushConstant &&
        _steps[i + 2]._function == s::Factor) {
      RunStep factor{kRunFactor, 0, _steps[i + 1]._argument, 0.0f, nullptr, nullptr};
      std::memcpy(&factor.constant, &step._argument, sizeof(factor.constant));
      _run.Add(factor);
      i += 2;
      continue;
    }
    RunStep run{kRunCall, step._argument, 0, 0.0f, step._function, nullptr};
    const bool push = step._function == s::PushInput || step._function == s::PushConstant;
    if (step._function == s::PushConstant) std::memcpy(&run.constant, &step._argument, sizeof(run.constant));
    const int32_t next = push && i + 1 < _steps.Size() ? BinaryOf(_steps[i + 1]._function) : -1;
    if (next >= 0) {
      run.op = (step._function == s::PushInput ? kRunWithInput : kRunWithConstant) + next;
      i++;
    } else if (push) {
      run.op = step._function == s::PushInput ? kRunInput : kRunConstant;
    } else if (BinaryOf(step._function) >= 0) {
      run.op = kRunBinary + BinaryOf(step._function);
    }
    // A pushed input whose value the next step combines at once with its own operand.
    if (_run.Size() > 0 && _run[_run.Size() - 1].op == kRunInput && run.op >= kRunWithInput &&
        run.op < kRunWithConstant + 8) {
      RunStep& previous = _run[_run.Size() - 1];
      previous.op = (run.op >= kRunWithConstant ? kRunInputWithConstant - kRunWithConstant
                                                : kRunInputWithInput - kRunWithInput) + run.op;
      previous.argument2 = run.argument;
      previous.constant = run.constant;
      continue;
    }
    // A pushed pair added at once to the value below it (a sum of products).
    if (_run.Size() > 0 && run.op == kRunBinary + kAdd && _run[_run.Size() - 1].op >= kRunInputWithInput &&
        _run[_run.Size() - 1].op < kRunInputWithConstant + 8) {
      RunStep& previous = _run[_run.Size() - 1];
      previous.op += kRunAddInputWithInput - kRunInputWithInput;
      continue;
    }
    _run.Add(run);
  }
  _run.Add(RunStep{kRunEnd, 0, 0, 0.0f, nullptr, nullptr});
  bool calls = false;
  for (const RunStep& run : _run) calls = calls || run.op == kRunCall;
  _ownStack = !calls && _maxDepth < SimpleExpressionContext::kInlineStack;
  if (_ownStack) {
    const void* const* code = OwnStackCode();
    for (RunStep& run : _run) run.code = code[run.op];
    // The step before the end goes to it at once.
    if (_run.Size() >= 2) _run[_run.Size() - 2].code = gOwnStackLast[_run[_run.Size() - 2].op];
  }
}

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
  BuildRunSteps();
  // A formula of constants is worked out once.
  bool fixed = _runnable && _usedInputs.Size() == 0;
  for (const SimpleExpressionStep& step : _steps) fixed = fixed && step._function != simple_expression_steps::Random;
  float value = 0.0f;
  if (fixed && EvaluateWithContext(value, nullptr, 0)) {
    _constantValue = value;
    _constant = true;
  }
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
  // Nothing left to run, not even the run steps of the formula held before.
  _steps.Clear();
  BuildRunSteps();
  return false;
}

namespace {
// Runs a run-step list (see BuildRunSteps). kCalls: the list may hold steps run as calls of
// their step function, which see the stack as `context`'s, whose storage the run uses; without,
// context is null, no step is a call and the run's stack of kInlineStack values (room for the
// values the list reaches and a spare) is its own; the steps then jump by their `code`, and a
// run without steps only sets gOwnStackCode. Aligned to a cache line, so that its jumps from
// step to step cost the same wherever the code before it ends.
template <bool kCalls>
__attribute__((aligned(64))) bool RunSteps(const SimpleExpression::RunStep* step, const float* inputs, float& result,
                                           SimpleExpressionContext* context) {
  float own[kCalls ? 1 : SimpleExpressionContext::kInlineStack];
  float* const slot = kCalls ? context->Data() : own;
  // The top value lives in `top`; the n - 1 values below it in slot[1..n-1]. slot[0] is a
  // spare that a push onto the empty stack writes, so that a push never tests the depth.
  // Step functions see the stack as the context's: the spare first, then the n values.
  float top = 0.0f;
  int n = 0;
  // Every step jumps straight to the code of the next one (the list ends with kRunEnd), so a
  // step costs one indirect jump and no loop test.
  // kLast: the same steps when they are the last before kRunEnd (run over a stack of its
  // own), which go to the end at once.
#define SIM_EXPRESSION_ROW(form, last)                                                                     \
  &&form##_mul##last, &&form##_div##last, &&form##_add##last, &&form##_sub##last, &&form##_min##last,     \
      &&form##_max##last, &&call, &&call
#define SIM_EXPRESSION_TABLE(last)                                                                          \
  {&&call,                                                                                                  \
   &&input##last,                                                                                           \
   &&constant##last,                                                                                        \
   SIM_EXPRESSION_ROW(binary, last),                                                                        \
   SIM_EXPRESSION_ROW(withInput, last),                                                                     \
   SIM_EXPRESSION_ROW(withConstant, last),                                                                  \
   SIM_EXPRESSION_ROW(inputWithInput, last),                                                                \
   SIM_EXPRESSION_ROW(inputWithConstant, last),                                                             \
   SIM_EXPRESSION_ROW(addInputWithInput, last),                                                             \
   SIM_EXPRESSION_ROW(addInputWithConstant, last),                                                          \
   &&factor##last,                                                                                          \
   &&end}
  static const void* const kCode[] = SIM_EXPRESSION_TABLE();
  static const void* const kLast[] = SIM_EXPRESSION_TABLE(_last);
#undef SIM_EXPRESSION_TABLE
#undef SIM_EXPRESSION_ROW
  static_assert(sizeof(kCode) / sizeof(kCode[0]) == kRunEnd + 1);
  static_assert(sizeof(kLast) / sizeof(kLast[0]) == kRunEnd + 1);
  if constexpr (!kCalls) {
    if (__builtin_expect(step == nullptr, 0)) {
      gOwnStackCode = kCode;
      gOwnStackLast = kLast;
      return false;
    }
  }
#define SIM_EXPRESSION_NEXT                        \
  do {                                             \
    ++step;                                        \
    if constexpr (kCalls) goto* kCode[step->op];   \
    goto* step->code;                              \
  } while (false)
  if constexpr (kCalls) goto* kCode[step->op];
  goto* step->code;
  // Each step twice: going on to the next step, and as the last (to the end at once).
#define SIM_EXPRESSION_STEP(label, ...) \
  label:                                \
  __VA_ARGS__;                          \
  SIM_EXPRESSION_NEXT;                  \
  label##_last:                         \
  __VA_ARGS__;                          \
  goto end;
#define SIM_EXPRESSION_FORMS(op, name)                                                                          \
  SIM_EXPRESSION_STEP(binary_##name, n--; top = Binary(op, slot[n], top))                                       \
  SIM_EXPRESSION_STEP(withInput_##name, top = Binary(op, top, inputs[step->argument]))                          \
  SIM_EXPRESSION_STEP(withConstant_##name, top = Binary(op, top, step->constant))                               \
  SIM_EXPRESSION_STEP(inputWithInput_##name, slot[n++] = top;                                                   \
                      top = Binary(op, inputs[step->argument], inputs[step->argument2]))                        \
  SIM_EXPRESSION_STEP(inputWithConstant_##name, slot[n++] = top;                                                \
                      top = Binary(op, inputs[step->argument], step->constant))                                 \
  SIM_EXPRESSION_STEP(addInputWithInput_##name, top += Binary(op, inputs[step->argument], inputs[step->argument2])) \
  SIM_EXPRESSION_STEP(addInputWithConstant_##name, top += Binary(op, inputs[step->argument], step->constant))
  SIM_EXPRESSION_FORMS(kMultiply, mul)
  SIM_EXPRESSION_FORMS(kDivide, div)
  SIM_EXPRESSION_FORMS(kAdd, add)
  SIM_EXPRESSION_FORMS(kSubtract, sub)
  SIM_EXPRESSION_FORMS(kMinimum, min)
  SIM_EXPRESSION_FORMS(kMaximum, max)
#undef SIM_EXPRESSION_FORMS
  SIM_EXPRESSION_STEP(input, slot[n++] = top; top = inputs[step->argument])
  SIM_EXPRESSION_STEP(constant, slot[n++] = top; top = step->constant)
  SIM_EXPRESSION_STEP(factor, top = FactorOf(top, step->constant, std::bit_cast<float>(step->argument2)))
#undef SIM_EXPRESSION_STEP
call:
  if constexpr (kCalls) {
    slot[n] = top;
    context->SetSize(n + 1);
    step->function(step->argument, *context);
    n = context->Size() - 1;
    top = slot[n];
  } else {
    __builtin_unreachable();
  }
  SIM_EXPRESSION_NEXT;
#undef SIM_EXPRESSION_NEXT
end:
  result = top;
  return std::isfinite(result);
}

// An evaluation whose list holds calls or reaches more values than the inline stack holds.
__attribute__((noinline)) bool EvaluateWithCalls(const SimpleExpression::RunStep* steps, const float* inputs, int depth,
                                                 float& result) {
  SimpleExpressionContext context(inputs, depth);
  return RunSteps<true>(steps, inputs, result, &context);
}
}  // namespace

bool SimpleExpression::RunOwn(const RunStep* steps, const float* inputs, float& result) {
  return RunSteps<false>(steps, inputs, result, nullptr);
}

bool SimpleExpression::EvaluateWithContext(float& result, const float* inputs, int count) const {
  result = 0.0f;
  if (!_runnable || count < _inputsNeeded) return false;
  return EvaluateWithCalls(_run.Data(), inputs, _maxDepth + 1, result);
}
