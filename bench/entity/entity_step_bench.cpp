// The entity simulation pass: every entity of an array gets its frame slice through the period
// step policy (accumulate, test the period and the area readiness, advance the history
// bookkeeping, then the virtual step), against a bare loop that calls the same virtual step
// over the same array. The entities are minimal: their step adds the slice to a counter, they
// keep no interpolation history, and their period equals the slice, so every call steps.
// Both sides run over the same entities, which allocate nothing while stepped.

#include <benchmark/benchmark.h>

#include <vector>

#include "core/containers/ref_array.hpp"
#include "entity/entity.hpp"

namespace {

constexpr float kSlice = 0.025f;

class MinimalEntity : public Entity {
public:
  explicit MinimalEntity(EntityType* type) : Entity(type) {
    SetSimulationStep(kSlice);
    SetInterpolationTimes(0.0f, 0.0f);
  }
  void Simulate(float dt, int importance) override { simulated += dt; }
  float simulated = 0.0f;
};

struct Population {
  explicit Population(int n) : type(new EntityType("Minimal")) {
    entities.Realloc(n);
    for (int i = 0; i < n; i++) entities.Add(Ref<Entity>(new MinimalEntity(type)));
  }
  Ref<EntityType> type;
  RefArray<Entity> entities;
};

void OursPass(benchmark::State& state, int n) {
  Population population(n);
  for (auto _ : state) {
    for (int i = 0; i < population.entities.Size(); i++) population.entities[i]->StepPeriod(kSlice, 0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void PeerPass(benchmark::State& state, int n) {
  Population population(n);
  for (auto _ : state) {
    for (int i = 0; i < population.entities.Size(); i++) population.entities[i]->Simulate(kSlice, 0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_Ours_EntityPass10k(benchmark::State& state) { OursPass(state, 10000); }
void BM_Peer_EntityPass10k(benchmark::State& state) { PeerPass(state, 10000); }
void BM_Ours_EntityPass100k(benchmark::State& state) { OursPass(state, 100000); }
void BM_Peer_EntityPass100k(benchmark::State& state) { PeerPass(state, 100000); }

BENCHMARK(BM_Ours_EntityPass10k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Peer_EntityPass10k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ours_EntityPass100k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Peer_EntityPass100k)->Unit(benchmark::kMicrosecond);

}  // namespace
