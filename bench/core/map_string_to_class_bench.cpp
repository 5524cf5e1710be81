// MapStringToClass against std::unordered_map<std::string, T> on the same 100k names:
// building the table by insertion, and looking every name up (all present).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/containers/map_string_to_class.hpp"

namespace {

constexpr int kNames = 100000;

const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    v.reserve(kNames);
    char buffer[64];
    for (int i = 0; i < kNames; i++) {
      std::snprintf(buffer, sizeof(buffer), "cfgvehicles\\tank_%d\\turret%d", i * 7919 % 100003, i % 13);
      v.emplace_back(buffer);
    }
    return v;
  }();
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

void BM_MapStringToClass_Insert(benchmark::State& state) {
  for (auto _ : state) {
    Map map;
    FillMap(map);
    benchmark::DoNotOptimize(map.NItems());
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_MapStringToClass_Insert)->Unit(benchmark::kMillisecond);

void BM_UnorderedMap_Insert(benchmark::State& state) {
  const auto& names = Names();
  for (auto _ : state) {
    std::unordered_map<std::string, int> map;
    for (int i = 0; i < kNames; i++) map[names[i]] = i;
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_UnorderedMap_Insert)->Unit(benchmark::kMillisecond);

void BM_MapStringToClass_Find(benchmark::State& state) {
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
BENCHMARK(BM_MapStringToClass_Find)->Unit(benchmark::kMillisecond);

void BM_UnorderedMap_Find(benchmark::State& state) {
  const auto& names = Names();
  std::unordered_map<std::string, int> map;
  for (int i = 0; i < kNames; i++) map[names[i]] = i;
  for (auto _ : state) {
    long sum = 0;
    for (int i = 0; i < kNames; i++) sum += map.find(names[i])->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_UnorderedMap_Find)->Unit(benchmark::kMillisecond);

}  // namespace
