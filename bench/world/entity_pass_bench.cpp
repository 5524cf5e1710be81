// The world's entity pass: one fixed sub-step of the world's pass over its Vehicles lists (the
// four sub-lists, each member given its sub-list's importance and stepped through the period
// step policy: accumulate, test the period and the area readiness, advance the history
// bookkeeping, then the virtual step, then the state machines). Its peer does the same work
// without the lists: a bare loop calling the period step on the same entities, in the same
// order, with the same importance. A second pair keeps the floor: the pass against a bare loop
// calling only the virtual step (what the step policy costs on top of it). The entities are
// minimal: their step adds the slice to a counter, they keep no interpolation history, and
// their period equals the slice, so every visit steps. They are spread evenly over the four
// sub-lists and allocate nothing while stepped.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "d3d9/engine_dummy.hpp"
#include "entity/entity.hpp"
#include "terrain/landscape.hpp"
#include "world/world.hpp"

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

// A world on the no-device engine whose Vehicles lists hold n minimal entities.
struct Population {
  explicit Population(int n) : world(std::make_unique<World>(&engine, false)), type(new EntityType("Minimal")) {
    TheWorld = world.get();
    landscape = std::make_unique<Landscape>(&engine, world.get());
    TheScene->SetLandscape(landscape.get());
    TheLandscape = landscape.get();
    entities.reserve(n);
    for (int i = 0; i < n; i++) {
      Ref<Entity> e(new MinimalEntity(type));
      world->GetVehicles().AddToSubList(i % EntitiesDistributed::kSubLists, e);
      entities.push_back(e.GetRef());
    }
    // The order the pass visits them in: sub-list by sub-list.
    inPassOrder.reserve(n);
    for (int k = 0; k < EntitiesDistributed::kSubLists; k++)
      for (int i = k; i < n; i += EntitiesDistributed::kSubLists) inPassOrder.push_back({entities[size_t(i)], k});
  }
  ~Population() {
    world.reset();
    landscape.reset();
    TheWorld = nullptr;
    TheLandscape = nullptr;
  }
  EngineDummy engine;
  std::unique_ptr<World> world;
  std::unique_ptr<Landscape> landscape;
  Ref<EntityType> type;
  std::vector<Entity*> entities;  // held by the lists
  struct Visit {
    Entity* entity;
    int importance;
  };
  std::vector<Visit> inPassOrder;
};

void OursPass(benchmark::State& state, int n) {
  Population population(n);
  World& world = *population.world;
  for (auto _ : state) {
    world.SimulateDistributed(world.GetVehicles(), kSlice, &Entity::StepPeriod, &Entity::StepPeriod,
                              EntitiesDistributed::kSubLists - 1);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// The same work without the lists: the period step on each entity in the pass's order.
void PeerPass(benchmark::State& state, int n) {
  Population population(n);
  for (auto _ : state) {
    for (const Population::Visit& v : population.inPassOrder) v.entity->StepPeriod(kSlice, v.importance);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// The floor: the virtual step alone.
void BareVirtualPass(benchmark::State& state, int n) {
  Population population(n);
  for (auto _ : state) {
    for (Entity* e : population.entities) e->Simulate(kSlice, 0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_Ours_EntityPass10k(benchmark::State& state) { OursPass(state, 10000); }
void BM_Peer_EntityPass10k(benchmark::State& state) { PeerPass(state, 10000); }
void BM_Ours_EntityPass100k(benchmark::State& state) { OursPass(state, 100000); }
void BM_Peer_EntityPass100k(benchmark::State& state) { PeerPass(state, 100000); }
void BM_Ours_EntityPassFloor10k(benchmark::State& state) { OursPass(state, 10000); }
void BM_Peer_EntityPassFloor10k(benchmark::State& state) { BareVirtualPass(state, 10000); }

BENCHMARK(BM_Ours_EntityPass10k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Peer_EntityPass10k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ours_EntityPass100k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Peer_EntityPass100k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ours_EntityPassFloor10k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Peer_EntityPassFloor10k)->Unit(benchmark::kMicrosecond);

}  // namespace
