// A micro-job batch of N small jobs against a plain std::thread parallel-for of the same work,
// with the same number of participants (the caller plus the micro-job threads of this machine).
// The peer starts and joins its threads for every batch, as a parallel-for without a pool does.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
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
BENCHMARK(BM_SerialLoop)->Arg(16)->Arg(128)->Arg(1024)->UseRealTime();
