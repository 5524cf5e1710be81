// The open-addressing id tables (IdMapMTS without its lock) against absl::flat_hash_map on the
// same keys: 32-bit ids and NetworkIds, 10^3 and 10^6 of them. Get looks every key up (all
// present) in one fixed shuffled order; Put fills a fresh table (growth included); Remove takes
// 1000 keys out in shuffled order and puts them back (the tables reuse their tombstones). The
// locked rows compare IdMapMTS with its lock against std::unordered_map behind a std::mutex,
// one thread, gets of every key.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <random>
#include <unordered_map>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/hash/hash.h"
#include "core/containers/id_tables.hpp"
#include "session/network_id_key.hpp"

namespace {

struct PeerNetworkIdHash {
  size_t operator()(const NetworkId& id) const { return absl::HashOf(id.creator, id.id); }
};

uint32_t Key32(int i) { return static_cast<uint32_t>(i) * 2654435761u % 0xFFFFFFF0u; }
// The ids of two machines (creators 1 and 2), numbered from 1 each, as in a session of a host
// and a client. Their hashes (creator x 2^20 + id) form two runs whose offsets modulo a prime
// size overlap; the table spreads the hash before placing the key.
NetworkId KeyNet(int i) { return NetworkId{i % 2 + 1, i / 2 + 1}; }

template <class K>
const std::vector<K>& Keys(int n, K (*make)(int)) {
  static std::vector<K> small, large;
  std::vector<K>& keys = n == 1000 ? small : large;
  if (keys.empty()) {
    for (int i = 0; i < n; i++) keys.push_back(make(i));
    std::mt19937 rng(7);
    std::shuffle(keys.begin(), keys.end(), rng);
  }
  return keys;
}

template <class Map, class K>
void Fill(Map& map, const std::vector<K>& keys) {
  uint32_t v = 1;
  for (const K& k : keys) map.put(k, v++);
}
template <class K, class H>
void FillPeer(absl::flat_hash_map<K, uint32_t, H>& map, const std::vector<K>& keys) {
  uint32_t v = 1;
  for (const K& k : keys) map[k] = v++;
}

template <class Kind, class K>
void OursGet(benchmark::State& state, int n, K (*make)(int)) {
  const std::vector<K>& keys = Keys(n, make);
  IdMapMTS<uint32_t, Kind> map(0, 0.5f, false);
  Fill(map, keys);
  for (auto _ : state) {
    uint64_t sum = 0;
    for (const K& k : keys) {
      uint32_t v = 0;
      map.get(k, v);
      sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
}
template <class K, class H>
void PeerGet(benchmark::State& state, int n, K (*make)(int)) {
  const std::vector<K>& keys = Keys(n, make);
  absl::flat_hash_map<K, uint32_t, H> map;
  FillPeer(map, keys);
  for (auto _ : state) {
    uint64_t sum = 0;
    for (const K& k : keys) {
      auto it = map.find(k);
      sum += it == map.end() ? 0 : it->second;
    }
    benchmark::DoNotOptimize(sum);
  }
}
template <class Kind, class K>
void OursPut(benchmark::State& state, int n, K (*make)(int)) {
  const std::vector<K>& keys = Keys(n, make);
  for (auto _ : state) {
    IdMapMTS<uint32_t, Kind> map(0, 0.5f, false);
    Fill(map, keys);
    benchmark::DoNotOptimize(map.count());
  }
}
template <class K, class H>
void PeerPut(benchmark::State& state, int n, K (*make)(int)) {
  const std::vector<K>& keys = Keys(n, make);
  for (auto _ : state) {
    absl::flat_hash_map<K, uint32_t, H> map;
    FillPeer(map, keys);
    benchmark::DoNotOptimize(map.size());
  }
}
// The keys a Remove row takes out and puts back (the first of the shuffled order).
constexpr size_t kRemoved = 1000;

template <class Kind, class K>
void OursRemove(benchmark::State& state, int n, K (*make)(int)) {
  const std::vector<K>& keys = Keys(n, make);
  IdMapMTS<uint32_t, Kind> map(0, 0.5f, false);
  Fill(map, keys);
  const std::vector<K> some(keys.begin(), keys.begin() + kRemoved);
  for (auto _ : state) {
    for (const K& k : some) map.remove(k);
    Fill(map, some);
  }
}
template <class K, class H>
void PeerRemove(benchmark::State& state, int n, K (*make)(int)) {
  const std::vector<K>& keys = Keys(n, make);
  absl::flat_hash_map<K, uint32_t, H> map;
  FillPeer(map, keys);
  const std::vector<K> some(keys.begin(), keys.begin() + kRemoved);
  for (auto _ : state) {
    for (const K& k : some) map.erase(k);
    FillPeer(map, some);
  }
}

using Hash32 = absl::Hash<uint32_t>;

#define SIM_ID_BENCH(Op, Size, n)                                                                                  \
  void BM_Ours_Id##Op##32##Size(benchmark::State& s) { Ours##Op<IdKey32>(s, n, &Key32); }                       \
  void BM_Peer_Id##Op##32##Size(benchmark::State& s) { Peer##Op<uint32_t, Hash32>(s, n, &Key32); }               \
  void BM_Ours_Id##Op##Net##Size(benchmark::State& s) { Ours##Op<NetworkIdKey>(s, n, &KeyNet); }                 \
  void BM_Peer_Id##Op##Net##Size(benchmark::State& s) { Peer##Op<NetworkId, PeerNetworkIdHash>(s, n, &KeyNet); } \
  BENCHMARK(BM_Ours_Id##Op##32##Size)->Unit(benchmark::kMicrosecond);                                            \
  BENCHMARK(BM_Peer_Id##Op##32##Size)->Unit(benchmark::kMicrosecond);                                            \
  BENCHMARK(BM_Ours_Id##Op##Net##Size)->Unit(benchmark::kMicrosecond);                                           \
  BENCHMARK(BM_Peer_Id##Op##Net##Size)->Unit(benchmark::kMicrosecond);

SIM_ID_BENCH(Get, K, 1000)
SIM_ID_BENCH(Get, M, 1000000)
SIM_ID_BENCH(Put, K, 1000)
SIM_ID_BENCH(Put, M, 1000000)
SIM_ID_BENCH(Remove, K, 1000)
SIM_ID_BENCH(Remove, M, 1000000)

void BM_Ours_IdLockedGet(benchmark::State& state) {
  const std::vector<uint32_t>& keys = Keys(1000, &Key32);
  IdMapMTS<uint32_t> map;  // lock on
  Fill(map, keys);
  for (auto _ : state) {
    uint64_t sum = 0;
    for (uint32_t k : keys) {
      uint32_t v = 0;
      map.get(k, v);
      sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_Ours_IdLockedGet)->Unit(benchmark::kMicrosecond);

void BM_Peer_IdLockedGet(benchmark::State& state) {
  const std::vector<uint32_t>& keys = Keys(1000, &Key32);
  std::mutex mutex;
  std::unordered_map<uint32_t, uint32_t> map;
  uint32_t n = 1;
  for (uint32_t k : keys) map[k] = n++;
  for (auto _ : state) {
    uint64_t sum = 0;
    for (uint32_t k : keys) {
      std::lock_guard<std::mutex> hold(mutex);
      auto it = map.find(k);
      sum += it == map.end() ? 0 : it->second;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_Peer_IdLockedGet)->Unit(benchmark::kMicrosecond);

}  // namespace
