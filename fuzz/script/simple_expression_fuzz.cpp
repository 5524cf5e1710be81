// Compiles arbitrary text as a simple expression over four named inputs (the way configuration
// readers hand formulas over) and evaluates what compiled. Whatever the text, compiling must
// leave the expression state's contexts balanced, a compiled list must stay within the step
// limit, evaluation must answer without reading outside its inputs, and the fused evaluation
// must give what the steps give one by one.
//
// Seed corpus: fuzz/script/corpus/simple_expression_fuzz; its long seeds reach the compiler's
// nesting limit and the step limit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/simple_expr/simple_expression.hpp"
#include "script/simple_expr/simple_expression_state.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  GameState& state = GetSimpleExpressionState();
  const int depth = state.GetContextDepth();
  const std::string text(reinterpret_cast<const char*>(data), size);
  static const char* const kNames[] = {"x", "y", "rain", "daylight"};
  SimpleExpression expression;
  const bool compiled = expression.Compile(text.c_str(), kNames, 4);
  state.SetError(EvalOK);
  if (state.GetContextDepth() != depth) std::abort();
  if (expression.GetSteps().Size() > SimpleExpression::kMaxSteps) std::abort();
  if (!compiled && expression.GetSteps().Size() != 0) std::abort();
  if (expression.GetInputsNeeded() > 4) std::abort();
  const float inputs[4] = {0.25f, -3.0f, 1e30f, 0.0f};
  float result = 0.0f;
  const bool finite = expression.Evaluate(result, inputs, 4);
  // The fused run gives bit for bit what the step list gives run one step at a time (random
  // steps draw, so formulas holding one are left out).
  bool random = false;
  for (const SimpleExpressionStep& step : expression.GetSteps()) random = random || step._function == simple_expression_steps::Random;
  if (finite && !random) {
    SimpleExpressionContext context(inputs, expression.GetSteps().Size() + 1);
    for (const SimpleExpressionStep& step : expression.GetSteps()) step._function(step._argument, context);
    if (context.Size() != 1 || std::memcmp(&context.Top(), &result, sizeof(result)) != 0) std::abort();
  }
  // Fewer inputs than needed must be refused, never read.
  if (expression.GetInputsNeeded() > 0 && expression.Evaluate(result, inputs, expression.GetInputsNeeded() - 1)) {
    std::abort();
  }
  return 0;
}
