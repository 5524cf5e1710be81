// MapStringToClass against std::unordered_map on the same 100k names: building the table by
// insertion, looking every name up (all present), and looking up 100k names that are absent.
// Every lookup row takes its names in one fixed shuffled order, so that the memory order of the
// lookups does not follow the insertion (which would favour our arrays of items); the Varied
// pairs use names of many shapes and lengths (2 to about 60 characters), the plain pairs
// numbered class paths of one shape. Both sides hash the text on every lookup (ours from the
// terminated text, the peer from the string with its length). The peer is the standard map in
// its ordinary configuration: std::hash of the text, the nodes keeping their hash codes, its
// keys and nodes from malloc (PeerStringMap), not from our operator new.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <utility>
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

// Varied names: short words, numbered paths of several depths, long class paths, mixed case.
PeerVector<PeerString> MakeVaried(const char* tag) {
  static const char* const kParts[] = {"cfg", "vehicles", "tank", "x", "weapons", "ammo", "turret",
                                       "soundengine", "hitpoints", "a", "Optics", "mainTurret"};
  PeerVector<PeerString> v;
  v.reserve(kNames);
  uint32_t x = 2463534242u;
  char buffer[128];
  for (int i = 0; i < kNames; i++) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    const int depth = static_cast<int>(x % 5);
    int n = std::snprintf(buffer, sizeof(buffer), "%s%x", tag, static_cast<unsigned>(i));
    for (int d = 0; d < depth; d++) {
      n += std::snprintf(buffer + n, sizeof(buffer) - n, "\\%s", kParts[(x >> (d * 4 + 3)) % 12]);
    }
    v.emplace_back(buffer, static_cast<size_t>(n));
  }
  return v;
}

// The indices 0 .. kNames - 1 in a fixed shuffled order.
const PeerVector<int>& Shuffled() {
  static const PeerVector<int> order = [] {
    PeerVector<int> v(kNames);
    for (int i = 0; i < kNames; i++) v[i] = i;
    uint32_t x = 88172645u;
    for (int i = kNames - 1; i > 0; i--) {
      x = x * 1664525u + 1013904223u;
      std::swap(v[i], v[(x >> 8) % static_cast<uint32_t>(i + 1)]);
    }
    return v;
  }();
  return order;
}

const PeerVector<PeerString>& VariedNames() {
  static const PeerVector<PeerString> names = MakeVaried("k");
  return names;
}
const PeerVector<PeerString>& VariedAbsent() {
  static const PeerVector<PeerString> names = MakeVaried("m");
  return names;
}

struct Item {
  RStringCT name;
  int value = 0;
  const char* GetKey() const { return name.CStr(); }
};

using Map = MapStringToClass<Item>;

void FillMap(Map& map, const PeerVector<PeerString>& names = Names()) {
  for (int i = 0; i < kNames; i++) {
    Item item;
    item.name = names[i].c_str();
    item.value = i;
    map.Add(item);
  }
}

void FillPeer(PeerStringMap<int>& map, const PeerVector<PeerString>& names = Names()) {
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
    for (int i : Shuffled()) sum += map.Find(names[i].c_str()).value;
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
    for (int i : Shuffled()) sum += map.find(names[i])->second;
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
    for (int i : Shuffled()) misses += map.IsNull(map.Find(absent[i].c_str()));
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
    for (int i : Shuffled()) misses += map.find(absent[i]) == map.end();
    if (misses != kNames) state.SkipWithError("unexpected hit");
    benchmark::DoNotOptimize(misses);
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_Peer_MapFindMiss)->Unit(benchmark::kMillisecond);

void BM_Ours_MapFindHitVaried(benchmark::State& state) {
  Map map;
  FillMap(map, VariedNames());
  const auto& names = VariedNames();
  const auto& order = Shuffled();
  for (auto _ : state) {
    long sum = 0;
    for (int i : order) sum += map.Find(names[i].c_str()).value;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_Ours_MapFindHitVaried)->Unit(benchmark::kMillisecond);

void BM_Peer_MapFindHitVaried(benchmark::State& state) {
  PeerStringMap<int> map;
  FillPeer(map, VariedNames());
  const auto& names = VariedNames();
  const auto& order = Shuffled();
  for (auto _ : state) {
    long sum = 0;
    for (int i : order) sum += map.find(names[i])->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_Peer_MapFindHitVaried)->Unit(benchmark::kMillisecond);

void BM_Ours_MapFindMissVaried(benchmark::State& state) {
  Map map;
  FillMap(map, VariedNames());
  const auto& absent = VariedAbsent();
  const auto& order = Shuffled();
  for (auto _ : state) {
    long misses = 0;
    for (int i : order) misses += map.IsNull(map.Find(absent[i].c_str()));
    if (misses != kNames) state.SkipWithError("unexpected hit");
    benchmark::DoNotOptimize(misses);
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_Ours_MapFindMissVaried)->Unit(benchmark::kMillisecond);

void BM_Peer_MapFindMissVaried(benchmark::State& state) {
  PeerStringMap<int> map;
  FillPeer(map, VariedNames());
  const auto& absent = VariedAbsent();
  const auto& order = Shuffled();
  for (auto _ : state) {
    long misses = 0;
    for (int i : order) misses += map.find(absent[i]) == map.end();
    if (misses != kNames) state.SkipWithError("unexpected hit");
    benchmark::DoNotOptimize(misses);
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_Peer_MapFindMissVaried)->Unit(benchmark::kMillisecond);

}  // namespace
