// The global allocator and the chunk allocator against the C runtime's malloc/free doing the
// same work on the same sizes. The peers call malloc directly, so they never pass through the
// program's operator new.
//
// - GlobalNew: a ring of 1024 live blocks of mixed sizes (16 B - 4 KiB, log-uniform); each step
//   frees the oldest block and allocates the next size. One thread, and four threads each with
//   its own ring (MT). GlobalNewLive64k (the same with 65,536 live blocks) runs in a program of
//   its own: bench/core/heap_live.
// - ChunkPairs: allocate one block, write it, free it (32 - 256 B).
// - ChunkFifo: 1024 blocks of 256 B allocated, then freed in allocation order.
// - ChunkChurn: 100k live blocks of 64 B, then freed in a random order.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/memory/fast_alloc.hpp"
#include "support/peer_alloc.hpp"

namespace {

constexpr int kRing = 1024;
constexpr int kSizes = 1 << 14;

// Log-uniform sizes between 16 B and 4 KiB from a fixed seed.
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

template <class A, int kLive = kRing>
void GlobalRing(benchmark::State& state) {
  const auto& sizes = MixedSizes();
  PeerVector<void*> ring(kLive);
  unsigned i = static_cast<unsigned>(state.thread_index()) * 977;
  for (int k = 0; k < kLive; k++) ring[k] = A::Alloc(sizes[(i + k) % kSizes]);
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

void BM_Ours_GlobalNew(benchmark::State& state) { GlobalRing<OursGlobal>(state); }
void BM_Peer_GlobalNew(benchmark::State& state) { GlobalRing<PeerMalloc>(state); }
BENCHMARK(BM_Ours_GlobalNew);
BENCHMARK(BM_Peer_GlobalNew);
void BM_Ours_GlobalNewMT(benchmark::State& state) { GlobalRing<OursGlobal>(state); }
void BM_Peer_GlobalNewMT(benchmark::State& state) { GlobalRing<PeerMalloc>(state); }
BENCHMARK(BM_Ours_GlobalNewMT)->Threads(4)->UseRealTime();
BENCHMARK(BM_Peer_GlobalNewMT)->Threads(4)->UseRealTime();

// One allocator per block size, alive for the whole program as the game's are.
FastCAlloc& Chunks(size_t size) {
  static FastCAlloc a32(32, "bench32"), a64(64, "bench64"), a128(128, "bench128"), a256(256, "bench256");
  switch (size) {
    case 32: return a32;
    case 64: return a64;
    case 128: return a128;
    default: return a256;
  }
}

// Alloc+free pairs cycling through 32, 64, 128 and 256 B.
void BM_Ours_ChunkPairs(benchmark::State& state) {
  FastCAlloc* allocs[4] = {&Chunks(32), &Chunks(64), &Chunks(128), &Chunks(256)};
  unsigned i = 0;
  for (auto _ : state) {
    FastCAlloc& a = *allocs[i++ & 3];
    void* p = a.Alloc();
    *static_cast<char*>(p) = 1;
    benchmark::DoNotOptimize(p);
    a.Free(p);
  }
  state.SetItemsProcessed(state.iterations());
}
void BM_Peer_ChunkPairs(benchmark::State& state) {
  static const size_t sizes[4] = {32, 64, 128, 256};
  unsigned i = 0;
  for (auto _ : state) {
    void* p = std::malloc(sizes[i++ & 3]);
    *static_cast<char*>(p) = 1;
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Ours_ChunkPairs);
BENCHMARK(BM_Peer_ChunkPairs);

constexpr int kFifo = 1024;

void BM_Ours_ChunkFifo(benchmark::State& state) {
  FastCAlloc& a = Chunks(256);
  void* blocks[kFifo];
  for (auto _ : state) {
    for (auto& b : blocks) {
      b = a.Alloc();
      *static_cast<char*>(b) = 1;
    }
    benchmark::DoNotOptimize(blocks);
    for (void* b : blocks) a.Free(b);
  }
  state.SetItemsProcessed(state.iterations() * kFifo);
}
void BM_Peer_ChunkFifo(benchmark::State& state) {
  void* blocks[kFifo];
  for (auto _ : state) {
    for (auto& b : blocks) {
      b = std::malloc(256);
      *static_cast<char*>(b) = 1;
    }
    benchmark::DoNotOptimize(blocks);
    for (void* b : blocks) std::free(b);
  }
  state.SetItemsProcessed(state.iterations() * kFifo);
}
BENCHMARK(BM_Ours_ChunkFifo);
BENCHMARK(BM_Peer_ChunkFifo);

constexpr int kChurn = 100000;

// A fixed random order of the 100k slots.
const PeerVector<int>& ChurnOrder() {
  static const PeerVector<int> order = [] {
    PeerVector<int> v(kChurn);
    for (int i = 0; i < kChurn; i++) v[i] = i;
    uint32_t x = 99;
    for (int i = kChurn - 1; i > 0; i--) {
      x = x * 1664525u + 1013904223u;
      std::swap(v[i], v[(x >> 8) % static_cast<uint32_t>(i + 1)]);
    }
    return v;
  }();
  return order;
}

void BM_Ours_ChunkChurn(benchmark::State& state) {
  FastCAlloc& a = Chunks(64);
  const auto& order = ChurnOrder();
  PeerVector<void*> blocks(kChurn);
  for (auto _ : state) {
    for (auto& b : blocks) {
      b = a.Alloc();
      *static_cast<char*>(b) = 1;
    }
    benchmark::DoNotOptimize(blocks.data());
    for (int i : order) a.Free(blocks[i]);
  }
  state.SetItemsProcessed(state.iterations() * kChurn);
}
void BM_Peer_ChunkChurn(benchmark::State& state) {
  const auto& order = ChurnOrder();
  PeerVector<void*> blocks(kChurn);
  for (auto _ : state) {
    for (auto& b : blocks) {
      b = std::malloc(64);
      *static_cast<char*>(b) = 1;
    }
    benchmark::DoNotOptimize(blocks.data());
    for (int i : order) std::free(blocks[i]);
  }
  state.SetItemsProcessed(state.iterations() * kChurn);
}
BENCHMARK(BM_Ours_ChunkChurn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_ChunkChurn)->Unit(benchmark::kMillisecond);

}  // namespace
