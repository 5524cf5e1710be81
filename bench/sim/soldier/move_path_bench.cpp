// The move graph's path search on a generated graph of 1,000 moves (three transitions each:
// to the next move, seven on and a scattered one), over a fixed list of 64 move pairs, against
// a textbook Dijkstra with std::priority_queue on the same adjacency that stops when it pops
// the goal. Ours writes the chain into a queue with local storage and counts the heap
// allocations it makes while searching ("allocs" counter: zero expected).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "config/files/param_file.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "core/memory/mem_functions.hpp"
#include "sim/soldier/moves/moves_type_man.hpp"

namespace {

// Generates one move graph in two forms, config text loaded into the real graph and a plain
// adjacency list, and times a path search over each. One helper writes every transition to both
// forms, so the two searches are given the same moves and costs. The graph and the query pairs are
// built on first use and shared by both benchmarks. The first benchmark swaps the global memory
// functions for a counting wrapper while it runs and must put them back before the wrapper goes.
constexpr int kMoves = 1000;

// Costs are whole thousandths of the cost written to the config, so the peer adds integers without
// rounding.
struct Edge {
  int to;
  int cost;
};

// Since 31 shares no factor with 1000, different moves get different results; move 100 gives 3117
// % 1000 = 117.
int Scatter(int i) { return (i * 31 + 17) % kMoves; }

// Counts the allocations that pass while it is installed.
class CountingMemFunctions final : public MemFunctions {
public:
  explicit CountingMemFunctions(MemFunctions* inner) : inner_(inner) {}
  void* New(size_t size, const char* file, int line) override { return ++count, inner_->New(size, file, line); }
  void* New(size_t size) override { return ++count, inner_->New(size); }
  void Delete(void* mem, const char* file, int line) override { inner_->Delete(mem, file, line); }
  void Delete(void* mem) override { inner_->Delete(mem); }
  void* Realloc(void* mem, size_t size, const char* file, int line) override {
    return ++count, inner_->Realloc(mem, size, file, line);
  }
  void* Realloc(void* mem, size_t size) override { return ++count, inner_->Realloc(mem, size); }
  void* ResizeInPlace(void* mem, size_t size) override { return inner_->ResizeInPlace(mem, size); }
  void* NewPage(size_t size, size_t align) override { return ++count, inner_->NewPage(size, align); }
  void DeletePage(void* page, size_t size) override { inner_->DeletePage(page, size); }
  size_t GetPageRecommendedSize() override { return inner_->GetPageRecommendedSize(); }
  int StatisticUnused1() override { return inner_->StatisticUnused1(); }
  size_t TotalAllocated() override { return inner_->TotalAllocated(); }
  int DebugQueryUnused() override { return inner_->DebugQueryUnused(); }
  size_t TotalCommitted() override { return inner_->TotalCommitted(); }
  bool IsHeapReady() override { return inner_->IsHeapReady(); }
  int HeapRefCount() override { return inner_->HeapRefCount(); }
  void NotificationUnused() override { inner_->NotificationUnused(); }
  bool QueryUnused() override { return inner_->QueryUnused(); }
  bool IsOutOfMemoryReported() override { return inner_->IsOutOfMemoryReported(); }
  void FlushLowLevelCache() override { inner_->FlushLowLevelCache(); }
  void LockHeap() override { inner_->LockHeap(); }
  void UnlockHeap() override { inner_->UnlockHeap(); }
  void ThreadAttach() override { inner_->ThreadAttach(); }
  void ThreadDetach() override { inner_->ThreadDetach(); }
  int64_t count = 0;

private:
  MemFunctions* inner_;
};

struct Fixture {
  ParamFile file;
  Ref<MovesTypeBase> graph;
  std::vector<std::vector<Edge>> adjacency;
  std::vector<std::pair<int, int>> pairs;

  Fixture() {
    std::string text = "class StateBase { file = \"\"; actions = \"A\"; speed = 1; relSpeedMin = 1; relSpeedMax = 1; "
                       "soundEnabled = 0; soundOverride = \"\"; soundEdge[] = {}; equivalentTo = \"\"; "
                       "interpolationSpeed = 6; interpolationRestart = 0; walkcycles = 1; terminal = 0; };\n"
                       "class CfgBenchMoves {\n class ManActions {};\n"
                       " class Actions { class A { turnSpeed = 0; upDegree = 10; limitFast = 1; useFastMove = 0; }; };\n"
                       " transitionsInterpolated[] = {";
    adjacency.resize(kMoves);
    bool first = true;
    const auto add = [&](int from, int to, int cost) {
      if (from == to) return;
      text += (first ? "" : ", ") + std::string("\"m") + std::to_string(from) + "\", \"m" + std::to_string(to) +
              "\", " + std::to_string(cost) + "e-3";
      first = false;
      adjacency[from].push_back(Edge{to, cost});
    };
    for (int i = 0; i < kMoves; i++) {
      add(i, (i + 1) % kMoves, 100);
      add(i, (i + 7) % kMoves, 500);
      // For moves 33, 133 and so on up to 933 this is also the move seven on (33 * 31 + 17 = 1040,
      // so 40), and the pair is then listed twice, at 500 and at 300.
      add(i, Scatter(i), 300);
    }
    text += "};\n class States {\n";
    for (int i = 0; i < kMoves; i++) text += "  class m" + std::to_string(i) + " : StateBase {};\n";
    text += " };\n};\n";
    QIStrStream source(text.data(), static_cast<uint32_t>(text.size()));
    QIPreprocessedStream in(&source);
    file.ParseStream(in);
    graph = new MovesTypeBase;
    graph->Load(file, "CfgBenchMoves");
    // A fixed seed gives the same pairs on every run. The shift drops the generator's weakest low
    // bits and leaves 24, so the cast to int cannot turn negative.
    uint32_t seed = 12345;
    for (int k = 0; k < 64; k++) {
      seed = seed * 1664525u + 1013904223u;
      const int from = static_cast<int>(seed >> 8) % kMoves;
      seed = seed * 1664525u + 1013904223u;
      pairs.emplace_back(from, static_cast<int>(seed >> 8) % kMoves);
    }
  }
};

Fixture& TheFixture() {
  static Fixture* fixture = new Fixture;
  return *fixture;
}

// The peer: Dijkstra with a binary heap of (distance, move) and lazy deletion; the path from
// the predecessors into a vector.
int PeerPath(const std::vector<std::vector<Edge>>& adjacency, int from, int to, std::vector<int>& path) {
  // INT32_MAX marks a move not reached yet. It is never added to, since only reached moves enter
  // the heap.
  std::vector<int> distance(adjacency.size(), INT32_MAX);
  std::vector<int> predecessor(adjacency.size(), -1);
  std::priority_queue<std::pair<int, int>, std::vector<std::pair<int, int>>, std::greater<>> heap;
  distance[from] = 0;
  heap.emplace(0, from);
  while (!heap.empty()) {
    const auto [d, u] = heap.top();
    heap.pop();
    // The goal's distance is final only when it is popped; stopping when it is first pushed could
    // miss a cheaper way.
    if (u == to) break;
    // A move pushed at 500 and later improved to 300 is in the heap twice; the 500 entry comes out
    // second and is skipped here.
    if (d > distance[u]) continue;
    for (const Edge& e : adjacency[u]) {
      if (d + e.cost < distance[e.to]) {
        distance[e.to] = d + e.cost;
        predecessor[e.to] = u;
        heap.emplace(distance[e.to], e.to);
      }
    }
  }
  path.clear();
  if (from != to && predecessor[to] < 0) return -1;
  // Goes back from the goal, so path holds the goal first and leaves out the start: from 0 to 2
  // through 1 gives 2, 1 and a count of 2. With from equal to to it stays empty and the count is
  // 0.
  for (int m = to; m != from; m = predecessor[m]) path.push_back(m);
  return static_cast<int>(path.size());
}

void BM_Ours_MovePathSearch(benchmark::State& state) {
  Fixture& f = TheFixture();
  // A shortest path visits a move at most once, so 1024 places are enough for the 1000 moves.
  AutoArray<MoveRef, MemAllocLocal<MoveRef, 1024>> queue;
  CountingMemFunctions counting(GMemFunctions);
  MemFunctions* saved = GMemFunctions;
  // Installed after the fixture is built, so loading the graph is not counted.
  GMemFunctions = &counting;
  int64_t found = 0;
  for (auto _ : state) {
    for (const auto& [from, to] : f.pairs) {
      found += f.graph->FindPath(queue, from, to, nullptr) ? queue.Size() : 0;
    }
    benchmark::DoNotOptimize(found);
  }
  GMemFunctions = saved;
  state.counters["allocs"] = static_cast<double>(counting.count);
  state.counters["moves/query"] =
      static_cast<double>(found) / (static_cast<double>(state.iterations()) * static_cast<double>(f.pairs.size()));
}
BENCHMARK(BM_Ours_MovePathSearch)->Unit(benchmark::kMicrosecond);

void BM_Peer_MovePathSearch(benchmark::State& state) {
  Fixture& f = TheFixture();
  std::vector<int> path;
  int64_t found = 0;
  for (auto _ : state) {
    for (const auto& [from, to] : f.pairs) found += std::max(0, PeerPath(f.adjacency, from, to, path));
    benchmark::DoNotOptimize(found);
  }
  // Comparable with the other benchmark's counter of this name, though ways of equal cost may
  // differ in length: three steps to the next move cost 300, as one scattered step does.
  state.counters["moves/query"] =
      static_cast<double>(found) / (static_cast<double>(state.iterations()) * static_cast<double>(f.pairs.size()));
}
BENCHMARK(BM_Peer_MovePathSearch)->Unit(benchmark::kMicrosecond);

}  // namespace
