// The global allocator with 65,536 live blocks (about 45 MB, past the shared cache) against the
// C runtime's malloc/free doing the same work on the same sizes: a ring of live blocks of mixed
// sizes (16 B - 4 KiB, log-uniform); each step frees the oldest block and allocates the next
// size. One thread.
//
// This pair runs in a program of its own: its figure depends on the heap the process has (the
// free lists and the address space earlier benchmarks left), so no other benchmark runs before
// it. Each run frees every block it made, and the two sides alternate (random interleaving).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "support/peer_alloc.hpp"

namespace {

constexpr int kLive = 65536;
constexpr int kSizes = 1 << 14;

// Log-uniform sizes between 16 B and 4 KiB from a fixed seed (the sizes of the GlobalNew rows).
const PeerVector<uint32_t>& MixedSizes() {
  static const PeerVector<uint32_t> sizes = [] {
    PeerVector<uint32_t> v(kSizes);
    uint32_t x = 12345;
    for (auto& s : v) {
      x = x * 1664525u + 1013904223u;
      const int shift = 4 + static_cast<int>((x >> 8) % 9);  // 16 .. 4096
      x = x * 1664525u + 1013904223u;
      const uint32_t low = 1u << shift;
      s = low + (x >> 8) % low;
      if (s > 4096) s = 4096;
    }
    return v;
  }();
  return sizes;
}

struct OursGlobal {
  static void* Alloc(size_t n) { return ::operator new(n); }
  static void Free(void* p) { ::operator delete(p); }
};
struct PeerMalloc {
  static void* Alloc(size_t n) { return std::malloc(n); }
  static void Free(void* p) { std::free(p); }
};

template <class A>
void LiveRing(benchmark::State& state) {
  const auto& sizes = MixedSizes();
  PeerVector<void*> ring(kLive);
  unsigned i = 0;
  for (int k = 0; k < kLive; k++) ring[k] = A::Alloc(sizes[k % kSizes]);
  for (auto _ : state) {
    const unsigned slot = i % kLive;
    A::Free(ring[slot]);
    void* p = A::Alloc(sizes[i % kSizes]);
    *static_cast<char*>(p) = 1;
    ring[slot] = p;
    ++i;
    benchmark::DoNotOptimize(p);
  }
  for (void* p : ring) A::Free(p);
  state.SetItemsProcessed(state.iterations());
}

void BM_Ours_GlobalNewLive64k(benchmark::State& state) { LiveRing<OursGlobal>(state); }
void BM_Peer_GlobalNewLive64k(benchmark::State& state) { LiveRing<PeerMalloc>(state); }
BENCHMARK(BM_Ours_GlobalNewLive64k);
BENCHMARK(BM_Peer_GlobalNewLive64k);

}  // namespace
