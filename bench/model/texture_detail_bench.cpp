// DetailRaiseMT: drawing threads raising one texture's requested detail at once. Four threads
// each make batches of 1,024 requests (area over distance, random, the same inputs for both);
// the first thread resets the shared detail at the start of each batch as the texture bank's
// flush does. Both sides run the same algorithm, the usual lock-free maximum: read the value and
// try a compare-exchange only while the request is above it, so that a request not above the
// value writes nothing. Ours: the texture's raise (RaiseDetailAtomic). Peer: that maximum
// written out over std::atomic<float> (the early-exit form of a fetch-max, which the standard
// library has no float version of).

#include <benchmark/benchmark.h>

#include <atomic>
#include <random>
#include <vector>

#include "render_base/detail_raise.hpp"

namespace {

constexpr int kBatch = 1024;

struct Request {
  float area;
  float distance;
};

const std::vector<Request>& Requests(int thread) {
  static std::vector<std::vector<Request>> all = [] {
    std::vector<std::vector<Request>> r(8);
    std::mt19937 rng(58);
    std::uniform_real_distribution<float> area(0.1f, 10.0f), distance(1.0f, 500.0f);
    for (auto& list : r) {
      for (int i = 0; i < kBatch; i++) list.push_back({area(rng), distance(rng)});
    }
    return r;
  }();
  return all[thread % 8];
}

alignas(64) std::atomic<float> gShared{0.0f};

struct OursRaise {
  static void Raise(const Request& r) { RaiseDetailAtomic(gShared, r.area, r.distance); }
};

struct PeerFetchMax {
  static void Raise(const Request& r) {
    const float wanted = r.distance > 0.0f ? r.area / r.distance : 3.4028235e38f;
    float old = gShared.load(std::memory_order_relaxed);
    while (wanted > old &&
           !gShared.compare_exchange_weak(old, wanted, std::memory_order_acq_rel, std::memory_order_relaxed)) {
    }
  }
};

template <class Impl>
void DetailRaise(benchmark::State& state) {
  const std::vector<Request>& requests = Requests(state.thread_index());
  for (auto _ : state) {
    if (state.thread_index() == 0) gShared.store(0.0f, std::memory_order_relaxed);
    for (const Request& r : requests) Impl::Raise(r);
  }
  benchmark::DoNotOptimize(gShared.load());
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Ours_DetailRaiseMT(benchmark::State& state) { DetailRaise<OursRaise>(state); }
void BM_Peer_DetailRaiseMT(benchmark::State& state) { DetailRaise<PeerFetchMax>(state); }
BENCHMARK(BM_Ours_DetailRaiseMT)->Threads(4)->UseRealTime();
BENCHMARK(BM_Peer_DetailRaiseMT)->Threads(4)->UseRealTime();

}  // namespace
