// A simple expression of ten terms over four inputs, a short one of three terms, and the short
// form vehicle sounds use, a range function and two products
// ("(speed factor [0, 60]) * 0.5 + rpm * 0.001"), against the same formula written as a C++
// lambda. Both evaluate it 1,000,000 times per iteration over
// the same input array, whose first input changes every time so that neither side can keep a
// result; neither allocates. The short one shows the fixed cost of an evaluation. Compare the
// times of BM_Ours_<name> and BM_Peer_<name>; their "sum" counters (the sum of one iteration's
// results) must be equal.

#include <benchmark/benchmark.h>

#include "script/simple_expr/simple_expression.hpp"

namespace {

constexpr int kEvaluations = 1000000;

constexpr const char* kFormula =
    "a * 0.5 + b * 0.25 + c * 2 + d * 3 + a * b + b * c + c * d + (a min b) + (c max d) + 1";
constexpr const char* kShortFormula = "a * b + c * 0.5 + d";
constexpr const char* kRangeFormula = "(speed factor [0, 60]) * 0.5 + rpm * 0.001";
const char* const kNames[] = {"a", "b", "c", "d"};
const char* const kSoundNames[] = {"speed", "rpm", "c", "d"};

// The first input runs from 0 to 6e-5 * kEvaluations; the range formula's speed of 0 to 60
// crosses the whole range and beyond.
void RunOurs(benchmark::State& state, const char* formula, const char* const* names = kNames,
             float step = 1e-6f) {
  SimpleExpression expression;
  if (!expression.Compile(formula, names, 4)) {
    state.SkipWithError("formula did not compile");
    return;
  }
  float inputs[4] = {0.0f, 0.3f, 0.7f, 1.5f};
  double sum = 0.0;
  for (auto _ : state) {
    sum = 0.0;
    for (int i = 0; i < kEvaluations; i++) {
      inputs[0] = static_cast<float>(i) * step;
      float result = 0.0f;
      expression.Evaluate(result, inputs, 4);
      sum += result;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["sum"] = sum;
}

template <typename Formula>
void RunPeer(benchmark::State& state, const Formula& formula, float step = 1e-6f) {
  float inputs[4] = {0.0f, 0.3f, 0.7f, 1.5f};
  double sum = 0.0;
  for (auto _ : state) {
    sum = 0.0;
    for (int i = 0; i < kEvaluations; i++) {
      inputs[0] = static_cast<float>(i) * step;
      benchmark::DoNotOptimize(inputs);
      sum += formula(inputs);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["sum"] = sum;
}

void BM_Ours_SimpleExpression10(benchmark::State& state) { RunOurs(state, kFormula); }

void BM_Peer_SimpleExpression10(benchmark::State& state) {
  RunPeer(state, [](const float* in) {
    const float a = in[0], b = in[1], c = in[2], d = in[3];
    return a * 0.5f + b * 0.25f + c * 2.0f + d * 3.0f + a * b + b * c + c * d + (a < b ? a : b) + (c > d ? c : d) +
           1.0f;
  });
}

void BM_Ours_SimpleExpression3(benchmark::State& state) { RunOurs(state, kShortFormula); }

void BM_Peer_SimpleExpression3(benchmark::State& state) {
  RunPeer(state, [](const float* in) { return in[0] * in[1] + in[2] * 0.5f + in[3]; });
}

void BM_Ours_SimpleExpressionRange(benchmark::State& state) { RunOurs(state, kRangeFormula, kSoundNames, 7e-5f); }

void BM_Peer_SimpleExpressionRange(benchmark::State& state) {
  RunPeer(
      state,
      [](const float* in) {
        const float x = in[0], lo = 0.0f, hi = 60.0f;
        const float factor = x < lo ? 0.0f : x > hi ? 1.0f : (x - lo) / (hi - lo);
        return factor * 0.5f + in[1] * 0.001f;
      },
      7e-5f);
}

BENCHMARK(BM_Ours_SimpleExpression10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_SimpleExpression10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_SimpleExpression3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_SimpleExpression3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_SimpleExpressionRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_SimpleExpressionRange)->Unit(benchmark::kMillisecond);

}  // namespace
