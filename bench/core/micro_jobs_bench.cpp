// A micro-job batch of N small jobs against plain std::thread parallel-fors of the same work,
// with the same number of participants (the caller plus the micro-job threads of this machine):
// one that starts and joins its threads for every batch, as a parallel-for without a pool does,
// and the fair peer, a persistent pool whose threads wait for each batch (BM_Peer_MicroJobsMT).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/threads/job_system.hpp"
#include "core/threads/micro_jobs.hpp"
#include "core/threads/threads.hpp"

namespace {

constexpr int kValuesPerJob = 512;

// A small drawing-preparation-like task: transform a block of values.
struct WorkItem {
  float values[kValuesPerJob];
  float result;

  void Compute() {
    float sum = 0.0f;
    for (float v : values) sum += std::sqrt(v * v + 1.0f);
    result = sum;
  }
};

class WorkJob : public IMicroJob {
public:
  explicit WorkJob(WorkItem* item) : item_(item) {}
  void Run(IMicroJobContext*, int) override { item_->Compute(); }

private:
  WorkItem* item_;
};

std::vector<WorkItem> MakeItems(int n) {
  std::vector<WorkItem> items(n);
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < kValuesPerJob; ++k) items[i].values[k] = float(i + k);
  }
  return items;
}

int HelperThreads() {
  return std::max(1, WorkerThreadCount(std::max(GetProcessorCount(), 3)));
}

void BM_MicroJobBatch(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  static MicroJobManager* manager = [] {
    auto* m = new MicroJobManager;
    m->CreateThreads(HelperThreads());
    return m;
  }();
  std::vector<WorkItem> items = MakeItems(n);
  std::vector<WorkJob> jobs;
  jobs.reserve(n);
  for (WorkItem& item : items) jobs.emplace_back(&item);
  std::vector<IMicroJob*> pointers;
  for (WorkJob& job : jobs) pointers.push_back(&job);
  for (auto _ : state) {
    manager->ProcessMicroJobs(nullptr, 0, pointers.data(), n);
    benchmark::DoNotOptimize(items[n - 1].result);
  }
  state.counters["participants"] = manager->ThreadCount() + 1;
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_StdThreadParallelFor(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int helpers = HelperThreads();
  const int participants = helpers + 1;
  std::vector<WorkItem> items = MakeItems(n);
  for (auto _ : state) {
    auto runRange = [&](int p) {
      const int begin = n * p / participants;
      const int end = n * (p + 1) / participants;
      for (int i = begin; i < end; ++i) items[i].Compute();
    };
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (int p = 1; p <= helpers; ++p) threads.emplace_back(runRange, p);
    runRange(0);
    for (std::thread& t : threads) t.join();
    benchmark::DoNotOptimize(items[n - 1].result);
  }
  state.counters["participants"] = participants;
  state.SetItemsProcessed(state.iterations() * n);
}

// A persistent pool for the peer: its threads sleep on a condition variable between batches;
// each batch hands every participant its share of the range, the caller doing share 0.
class PeerPool {
public:
  explicit PeerPool(int helpers) : participants_(helpers + 1) {
    for (int p = 1; p <= helpers; ++p) threads_.emplace_back([this, p] { Loop(p); });
  }
  ~PeerPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  int Participants() const { return participants_; }

  void Run(std::vector<WorkItem>& items) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      items_ = &items;
      pending_.store(participants_ - 1, std::memory_order_relaxed);
      generation_++;
    }
    wake_.notify_all();
    RunShare(0);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_.load(std::memory_order_acquire) == 0; });
  }

private:
  void RunShare(int p) {
    const int n = static_cast<int>(items_->size());
    const int begin = n * p / participants_;
    const int end = n * (p + 1) / participants_;
    for (int i = begin; i < end; ++i) (*items_)[i].Compute();
  }
  void Loop(int p) {
    uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
      }
      RunShare(p);
      if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        std::lock_guard<std::mutex> lock(mutex_);
        done_.notify_one();
      }
    }
  }

  const int participants_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<WorkItem>* items_ = nullptr;
  uint64_t generation_ = 0;
  std::atomic<int> pending_{0};
  bool stop_ = false;
};

void BM_Peer_MicroJobsMT(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  static PeerPool* pool = new PeerPool(HelperThreads());
  std::vector<WorkItem> items = MakeItems(n);
  for (auto _ : state) {
    pool->Run(items);
    benchmark::DoNotOptimize(items[n - 1].result);
  }
  state.counters["participants"] = pool->Participants();
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_Ours_MicroJobsMT(benchmark::State& state) { BM_MicroJobBatch(state); }

void BM_SerialLoop(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<WorkItem> items = MakeItems(n);
  for (auto _ : state) {
    for (WorkItem& item : items) item.Compute();
    benchmark::DoNotOptimize(items[n - 1].result);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(BM_MicroJobBatch)->Arg(16)->Arg(128)->Arg(1024)->UseRealTime();
BENCHMARK(BM_StdThreadParallelFor)->Arg(16)->Arg(128)->Arg(1024)->UseRealTime();
// The paired figure of scripts/bench: batches of 128 jobs (MT: scripts/bench gives it four cores).
BENCHMARK(BM_Ours_MicroJobsMT)->Arg(128)->UseRealTime();
BENCHMARK(BM_Peer_MicroJobsMT)->Arg(128)->UseRealTime();
BENCHMARK(BM_SerialLoop)->Arg(16)->Arg(128)->Arg(1024)->UseRealTime();
