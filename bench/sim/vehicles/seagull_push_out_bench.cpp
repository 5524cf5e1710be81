// The bird's exhaustive push-out search over 7 groups of 6 contacts each (every group a convex
// corner of directions around a main one, depths 0.05 - 0.3 m), against the greedy push-out on
// the same contacts, which meets each group's shallowest contact once in turn.

#include <benchmark/benchmark.h>

#include <cmath>

#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

constexpr int kGroups = 7;
constexpr int kPerGroup = 6;

struct PushOutSet {
  AutoArray<SeaGullContact> contacts;
  AutoArray<int> groupStart;
};

const PushOutSet& BenchPushOutSet() {
  static const PushOutSet set = [] {
    PushOutSet s;
    for (int g = 0; g < kGroups; g++) {
      s.groupStart.Add(s.contacts.Size());
      // The groups' main directions fan out over the upper half-space.
      const float a = 0.9f * static_cast<float>(g);
      const Vector3 main(0.5f * std::cos(a), 1.0f, 0.5f * std::sin(a));
      for (int i = 0; i < kPerGroup; i++) {
        const float b = 1.047f * static_cast<float>(i);
        SeaGullContact c;
        c.direction = (main + Vector3(0.3f * std::cos(b), 0.0f, 0.3f * std::sin(b))).Normalized();
        c.depth = 0.05f + 0.05f * static_cast<float>((g + i) % 6);
        s.contacts.Add(c);
      }
    }
    s.groupStart.Add(s.contacts.Size());
    return s;
  }();
  return set;
}

void BM_Ours_FindShortestPushOut(benchmark::State& state) {
  const PushOutSet& set = BenchPushOutSet();
  AutoArray<Vector3> chosen;
  for (auto _ : state) {
    Vector3 best(0, 0, 0);
    float bestLength = 100000.0f;
    FindShortestPushOut(set.contacts, set.groupStart, 1, chosen, Vector3(0, 0, 0), best, bestLength);
    benchmark::DoNotOptimize(best);
  }
}
BENCHMARK(BM_Ours_FindShortestPushOut)->Unit(benchmark::kMicrosecond);

void BM_Peer_FindShortestPushOut(benchmark::State& state) {
  const PushOutSet& set = BenchPushOutSet();
  for (auto _ : state) {
    Vector3 push = GreedyPushOut(set.contacts, set.groupStart);
    benchmark::DoNotOptimize(push);
  }
}
BENCHMARK(BM_Peer_FindShortestPushOut)->Unit(benchmark::kMicrosecond);

}  // namespace
