#include "platform/os/crt_heap.hpp"

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer) || \
    __has_feature(hwaddress_sanitizer)
#define SIM_CRT_HEAP_REPLACED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__SANITIZE_HWADDRESS__)
#define SIM_CRT_HEAP_REPLACED 1
#endif

namespace platform {

// The C runtime of this platform already aligns every malloc block to 16 bytes (two pointer
// words), so the plain allocation serves; aligned_alloc would only add a detour.
static_assert(alignof(std::max_align_t) >= 16, "malloc blocks must be 16-byte aligned");

void* CrtAlloc16(size_t size) {
  // A zero request still gets a real block so that callers can tell success from exhaustion.
  return std::malloc(size ? size : 1);
}

void CrtFree(void* block) {
  std::free(block);
}

size_t CrtUsableSize(void* block) {
  return block ? malloc_usable_size(block) : 0;
}

namespace {

#if defined(__GLIBC__) && !defined(SIM_CRT_HEAP_REPLACED)
// The GNU C library keeps a block's chunk size in the word in front of it, its three low bits
// flags (bit 1: the chunk is mapped on its own, without the next chunk's header word).
constexpr size_t kChunkFlags = 7;
constexpr size_t kChunkMapped = 2;

size_t ChunkUsableSize(void* block) {
  const size_t word = static_cast<const size_t*>(block)[-1];
  const size_t chunk = word & ~kChunkFlags;
  return (word & kChunkMapped) ? chunk - 2 * sizeof(size_t) : chunk - sizeof(size_t);
}

// Whether the chunk word gives malloc_usable_size's figure in this process (a preloaded
// allocator keeps another layout): checked once, on blocks of small, medium and mapped sizes.
// The mapped one is past the largest size the library's mapping threshold follows, so that
// freeing it leaves the threshold as it was. 0: not checked yet, 1: it does, 2: it does not.
constinit std::atomic<int> GChunkWordState{0};

bool ChunkWordMatches() {
  int state = GChunkWordState.load(std::memory_order_relaxed);
  if (__builtin_expect(state != 0, 1)) return state == 1;
  constexpr size_t kSizes[] = {1, 24, 100, 1000, 4096, 5000, 70000, size_t{40} << 20};
  bool matches = true;
  for (size_t size : kSizes) {
    void* block = std::malloc(size);
    if (!block) {
      matches = false;
      break;
    }
    matches = matches && ChunkUsableSize(block) == malloc_usable_size(block);
    std::free(block);
  }
  state = matches ? 1 : 2;
  GChunkWordState.store(state, std::memory_order_relaxed);
  return matches;
}
#endif

}  // namespace

size_t CrtUsableSizeOfLive(void* block) {
  if (!block) return 0;
#if defined(__GLIBC__) && !defined(SIM_CRT_HEAP_REPLACED)
  if (ChunkWordMatches()) return ChunkUsableSize(block);
#endif
  return malloc_usable_size(block);
}

}  // namespace platform
