// A simple expression of ten terms over four inputs, and a short one of three terms, against
// the same formula written as a C++ lambda. Both evaluate it 1,000,000 times per iteration over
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
const char* const kNames[] = {"a", "b", "c", "d"};

void RunOurs(benchmark::State& state, const char* formula) {
  SimpleExpression expression;
  if (!expression.Compile(formula, kNames, 4)) {
    state.SkipWithError("formula did not compile");
    return;
  }
  float inputs[4] = {0.0f, 0.3f, 0.7f, 1.5f};
  double sum = 0.0;
  for (auto _ : state) {
    sum = 0.0;
    for (int i = 0; i < kEvaluations; i++) {
      inputs[0] = static_cast<float>(i) * 1e-6f;
      float result = 0.0f;
      expression.Evaluate(result, inputs, 4);
      sum += result;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["sum"] = sum;
}

template <typename Formula>
void RunPeer(benchmark::State& state, const Formula& formula) {
  float inputs[4] = {0.0f, 0.3f, 0.7f, 1.5f};
  double sum = 0.0;
  for (auto _ : state) {
    sum = 0.0;
    for (int i = 0; i < kEvaluations; i++) {
      inputs[0] = static_cast<float>(i) * 1e-6f;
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

BENCHMARK(BM_Ours_SimpleExpression10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_SimpleExpression10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_SimpleExpression3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_SimpleExpression3)->Unit(benchmark::kMillisecond);

}  // namespace
