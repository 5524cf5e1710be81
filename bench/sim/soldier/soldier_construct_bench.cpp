// Constructing and destroying 200 soldiers of one type (every field at its start value, the
// simulation periods, the random draws and the snapshot; the script variables are made when a
// script first asks for them) against a plain
// loop that allocates and zero-fills 200 objects of the soldier's size and frees them.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "sim/soldier/soldier.hpp"

namespace {

constexpr int kSoldiers = 200;

void BM_Ours_SoldierConstruct(benchmark::State& state) {
  Ref<ManType> type(new ManType("BenchMan"));
  // One soldier outside the loop keeps the type's shape in use, as the other units of a mission
  // do: the timed work is the soldiers' own, not loading and releasing their type's shape.
  Ref<Soldier> keeper(new Soldier(type.GetRef(), 0));
  std::vector<Ref<Soldier>> soldiers(kSoldiers);
  for (auto _ : state) {
    for (int i = 0; i < kSoldiers; i++) soldiers[static_cast<size_t>(i)] = new Soldier(type.GetRef(), 0);
    benchmark::DoNotOptimize(soldiers.data());
    for (Ref<Soldier>& soldier : soldiers) soldier = nullptr;
  }
  state.counters["bytes/soldier"] = static_cast<double>(sizeof(Soldier));
}
BENCHMARK(BM_Ours_SoldierConstruct)->Unit(benchmark::kMicrosecond);

void BM_Peer_SoldierConstruct(benchmark::State& state) {
  std::vector<void*> blocks(kSoldiers);
  for (auto _ : state) {
    for (int i = 0; i < kSoldiers; i++) {
      void* block = std::malloc(sizeof(Soldier));
      std::memset(block, 0, sizeof(Soldier));
      blocks[static_cast<size_t>(i)] = block;
    }
    benchmark::DoNotOptimize(blocks.data());
    for (void* block : blocks) std::free(block);
  }
}
BENCHMARK(BM_Peer_SoldierConstruct)->Unit(benchmark::kMicrosecond);

}  // namespace
