// MapStringToClass against std::unordered_map on the same 100k names: building the table by
// insertion, looking every name up (all present), and looking up 100k names that are absent.
// The peer's keys and nodes come from malloc (PeerStringMap), not from our operator new.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "core/containers/map_string_to_class.hpp"
#include "support/peer_alloc.hpp"

namespace {

constexpr int kNames = 100000;

PeerVector<PeerString> MakeNames(const char* pattern) {
  PeerVector<PeerString> v;
  v.reserve(kNames);
  char buffer[64];
  for (int i = 0; i < kNames; i++) {
    std::snprintf(buffer, sizeof(buffer), pattern, i * 7919 % 100003, i % 13);
    v.emplace_back(buffer);
  }
  return v;
}

const PeerVector<PeerString>& Names() {
  static const PeerVector<PeerString> names = MakeNames("cfgvehicles\\tank_%d\\turret%d");
  return names;
}
const PeerVector<PeerString>& Absent() {
  static const PeerVector<PeerString> names = MakeNames("cfgvehicles\\tank_%d\\hatch%d");
  return names;
}

struct Item {
  RStringCT name;
  int value = 0;
  const char* GetKey() const { return name.CStr(); }
};

using Map = MapStringToClass<Item>;

void FillMap(Map& map) {
  const auto& names = Names();
  for (int i = 0; i < kNames; i++) {
    Item item;
    item.name = names[i].c_str();
    item.value = i;
    map.Add(item);
  }
}

void FillPeer(PeerStringMap<int>& map) {
  const auto& names = Names();
  for (int i = 0; i < kNames; i++) map[names[i]] = i;
}

void BM_Ours_MapInsert(benchmark::State& state) {
  for (auto _ : state) {
    Map map;
    FillMap(map);
    benchmark::DoNotOptimize(map.NItems());
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_Ours_MapInsert)->Unit(benchmark::kMillisecond);

void BM_Peer_MapInsert(benchmark::State& state) {
  for (auto _ : state) {
    PeerStringMap<int> map;
    FillPeer(map);
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_Peer_MapInsert)->Unit(benchmark::kMillisecond);

void BM_Ours_MapFindHit(benchmark::State& state) {
  Map map;
  FillMap(map);
  const auto& names = Names();
  for (auto _ : state) {
    long sum = 0;
    for (int i = 0; i < kNames; i++) sum += map.Find(names[i].c_str()).value;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_Ours_MapFindHit)->Unit(benchmark::kMillisecond);

void BM_Peer_MapFindHit(benchmark::State& state) {
  const auto& names = Names();
  PeerStringMap<int> map;
  FillPeer(map);
  for (auto _ : state) {
    long sum = 0;
    for (int i = 0; i < kNames; i++) sum += map.find(names[i])->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_Peer_MapFindHit)->Unit(benchmark::kMillisecond);

void BM_Ours_MapFindMiss(benchmark::State& state) {
  Map map;
  FillMap(map);
  const auto& absent = Absent();
  for (auto _ : state) {
    long misses = 0;
    for (int i = 0; i < kNames; i++) misses += map.IsNull(map.Find(absent[i].c_str()));
    if (misses != kNames) state.SkipWithError("unexpected hit");
    benchmark::DoNotOptimize(misses);
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_Ours_MapFindMiss)->Unit(benchmark::kMillisecond);

void BM_Peer_MapFindMiss(benchmark::State& state) {
  const auto& absent = Absent();
  PeerStringMap<int> map;
  FillPeer(map);
  for (auto _ : state) {
    long misses = 0;
    for (int i = 0; i < kNames; i++) misses += map.find(absent[i]) == map.end();
    if (misses != kNames) state.SkipWithError("unexpected hit");
    benchmark::DoNotOptimize(misses);
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_Peer_MapFindMiss)->Unit(benchmark::kMillisecond);

}  // namespace
