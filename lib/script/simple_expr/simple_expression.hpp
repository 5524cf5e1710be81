#pragma once

// SimpleExpression: a small formula of named float inputs, written in the script language's
// syntax, compiled once and evaluated many times without the script machine ("daylight * 2",
// "rain factor [0.2, 0.8]", "speed interpolate [0, 10, 1, 3]").
//
// Compiling runs the text in the dedicated evaluator state of simple_expression_state.hpp,
// whose commands build step lists instead of computing numbers; the result is a list of steps
// for a float stack machine. Evaluating runs the steps over a stack with inline room for
// kInlineStack values: no allocation and no script machinery per evaluation.
//
// Thread affinity: Compile uses the shared expression state and runs on the main thread only.
// Evaluate touches only the expression and a stack of its own, so a compiled expression may be
// evaluated from any thread, except that "randomGen" steps draw from the global random
// generator, which belongs to the main thread.

#include <cmath>
#include <cstdint>

#include "core/containers/auto_array.hpp"

class SimpleExpressionContext;

// One step: a plain function and its argument (an input index or the bits of a float).
using SimpleExpressionStepFunction = void (*)(int32_t argument, SimpleExpressionContext& context);

struct SimpleExpressionStep {
  SimpleExpressionStepFunction _function = nullptr;
  int32_t _argument = 0;
};

using SimpleExpressionSteps = AutoArray<SimpleExpressionStep>;

// The run state of one evaluation: the inputs and the float stack (top last). The operations
// are unchecked: a step list runs only after SimpleExpression::SetSteps has checked that no
// step reads below the stack, that every input index is below the inputs needed and how deep
// the stack gets, and the context is made with room for that depth.
class SimpleExpressionContext {
public:
  static constexpr int kInlineStack = 32;

  // Room for `depth` values: inline up to kInlineStack, on the heap beyond.
  SimpleExpressionContext(const float* inputs, int depth)
      : _inputs(inputs), _data(depth <= kInlineStack ? _inline : new float[depth]) {}
  ~SimpleExpressionContext() {
    if (_data != _inline) delete[] _data;
  }
  SimpleExpressionContext(const SimpleExpressionContext&) = delete;
  SimpleExpressionContext& operator=(const SimpleExpressionContext&) = delete;

  void Push(float value) { _data[_size++] = value; }
  float& Top(int fromTop = 0) { return _data[_size - 1 - fromTop]; }
  void Drop(int n) { _size -= n; }
  int Size() const { return _size; }
  float Input(int32_t index) const { return _inputs[index]; }
  // The stack storage and its size, for a runner that keeps values in registers between calls
  // of step functions.
  float* Data() { return _data; }
  void SetSize(int size) { _size = size; }

private:
  const float* _inputs;
  float _inline[kInlineStack];
  float* _data;
  int _size = 0;
};

class SimpleExpression {
public:
  // Steps one compiled expression may hold; formulas that build more (code that repeats its
  // input) fail to compile.
  static constexpr int kMaxSteps = 1024;

  SimpleExpression() = default;

  // Compiles text over the inputs names[0..count-1] (a null name counts as the empty text).
  // False, with no steps, on a script error (reported by the evaluator) or when the text's
  // value is neither an expression nor a number.
  bool Compile(const char* text, const char* const* names, int count);
  // The formula's value over inputs[0..count-1]. False (result 0) when fewer inputs are given
  // than the steps read or the steps do not end with exactly one value; false (result set)
  // when the value is not finite.
  bool Evaluate(float& result, const float* inputs, int count) const {
    if (_constant) {
      result = _constantValue;
      return true;
    }
    // An input, alone or combined with one constant, is worked out here.
    if (_pair != kPairNone && count > _pairInput) {
      const float x = inputs[_pairInput];
      result = _pair == kPairInput ? x
               : _pair == kPairInputFirst ? PairValue(_pairOp, x, _pairConstant)
                                          : PairValue(_pairOp, _pairConstant, x);
      return std::isfinite(result);
    }
    // The common list (no calls, a small stack; only a runnable one) runs over a stack of its
    // own, with no context to make; it sets the result.
    if (_ownStack && count >= _inputsNeeded) return RunOwn(_run.Data(), inputs, result);
    return EvaluateWithContext(result, inputs, count);
  }
  // One step that pushes the value; no inputs.
  void SetConstant(float value);

  // The steps read no input and draw no random number, and their value is finite: Evaluate
  // answers that value without running them.
  bool IsConstant() const { return _constant; }

  const SimpleExpressionSteps& GetSteps() const { return _steps; }
  // The input indices the steps read, each once, in order of first use.
  const AutoArray<int32_t>& GetUsedInputs() const { return _usedInputs; }
  // Highest input index read + 1; 0 when none.
  int GetInputsNeeded() const { return _inputsNeeded; }

  // Sets the steps from a step list; the used inputs follow from it. A list that reads below
  // its stack, does not end with exactly one value, reads a negative input or holds a step
  // function not declared below is kept but never runs (Evaluate answers false).
  void SetSteps(const SimpleExpressionSteps& steps);

  // The steps as Evaluate runs them, built by SetSteps from the step list (which GetSteps keeps
  // as it was given): the common steps are cases of one switch rather than calls, and an input
  // or constant pushed only to be combined with the value below it at once is one step that
  // combines it in place, and an input pushed only to be combined at once with the next input
  // or constant is one step that pushes the result (or adds it to the value below when the
  // next step is an addition), and a factor of two constants is one step on the value below
  // them. Every fused step computes exactly what its steps compute.
  // `code` is where the run of a list over its own stack goes for the step (set when the
  // list runs so), so that a step costs one jump without a table read.
  struct RunStep {
    int32_t op;
    int32_t argument;  // input index
    int32_t argument2;  // the second input index of a pushed pair
    float constant;
    SimpleExpressionStepFunction function;  // the step function of a step run as a call
    const void* code;
  };

private:
  void BuildRunSteps();
  // Evaluate of a list that runs over a stack of its own, and of any other.
  static bool RunOwn(const RunStep* steps, const float* inputs, float& result);
  bool EvaluateWithContext(float& result, const float* inputs, int count) const;

  SimpleExpressionSteps _steps;
  AutoArray<RunStep> _run;
  AutoArray<int32_t> _usedInputs;
  int32_t _inputsNeeded = 0;
  int32_t _maxDepth = 0;  // stack depth the steps reach
  bool _runnable = false;
  // No run step is a call of its step function and the values fit the inline stack.
  bool _ownStack = false;
  bool _constant = false;
  float _constantValue = 0.0f;
  // The list is an input alone, or an input and a constant (in either order) and one binary
  // operation: _pairOp 0 to 5 for *, /, +, -, min, max.
  enum : uint8_t { kPairNone, kPairInput, kPairInputFirst, kPairConstantFirst };
  uint8_t _pair = kPairNone;
  uint8_t _pairOp = 0;
  int32_t _pairInput = 0;
  float _pairConstant = 0.0f;
  // a op b as the step functions work it out.
  static float PairValue(uint8_t op, float a, float b) {
    switch (op) {
      case 0: return a * b;
      case 1: return a / b;
      case 2: return a + b;
      case 3: return a - b;
      case 4: return a < b ? a : b;
      default: return a > b ? a : b;
    }
  }
};

// The step functions, shared with the commands that build step lists.
namespace simple_expression_steps {
void PushInput(int32_t index, SimpleExpressionContext& context);
void PushConstant(int32_t bits, SimpleExpressionContext& context);
void Negate(int32_t, SimpleExpressionContext& context);
void Random(int32_t, SimpleExpressionContext& context);
void Multiply(int32_t, SimpleExpressionContext& context);
void Divide(int32_t, SimpleExpressionContext& context);
void Add(int32_t, SimpleExpressionContext& context);
void Subtract(int32_t, SimpleExpressionContext& context);
void Minimum(int32_t, SimpleExpressionContext& context);
void Maximum(int32_t, SimpleExpressionContext& context);
void Factor(int32_t, SimpleExpressionContext& context);
void Interpolate(int32_t, SimpleExpressionContext& context);

// A step that pushes a constant (its bits in the argument).
SimpleExpressionStep ConstantStep(float value);
}  // namespace simple_expression_steps
