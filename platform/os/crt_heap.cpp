#include "platform/os/crt_heap.hpp"

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>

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

namespace {

// The C runtime keeps each block's size word just before the block: the chunk size with three
// flag bits, bit 1 set for a block mapped on its own. For a block in use the usable bytes are
// the chunk size less that word (less two words for a mapped block), which is what
// malloc_usable_size answers too; that call however first looks at the following chunk's
// header as well, a second cache line that the allocation itself never needed.
size_t SizeWordUsable(const void* block) {
  const size_t word = static_cast<const size_t*>(block)[-1];
  const size_t chunk = word & ~static_cast<size_t>(7);
  return (word & 2) ? chunk - 2 * sizeof(size_t) : chunk - sizeof(size_t);
}

// Whether the size word reads as malloc_usable_size for this process's runtime (its layout
// may differ, for example under a checking mode): checked once on blocks of the small, large
// and separately mapped kinds. 0 not yet known, 1 the size word, 2 the library call.
constinit std::atomic<int> gUsableSizeMode{0};

int CheckSizeWord() {
  bool same = true;
  for (size_t size : {size_t(1), size_t(24), size_t(1000), size_t(5000), size_t(300000), size_t(4u << 20)}) {
    void* block = std::malloc(size);
    if (!block) return 2;  // nothing to learn now; the library call is always right
    same = same && SizeWordUsable(block) == malloc_usable_size(block) && SizeWordUsable(block) >= size;
    std::free(block);
  }
  const int mode = same ? 1 : 2;
  gUsableSizeMode.store(mode, std::memory_order_relaxed);
  return mode;
}

}  // namespace

size_t CrtUsableSize(void* block) {
  if (!block) return 0;
  int mode = gUsableSizeMode.load(std::memory_order_relaxed);
  if (__builtin_expect(mode == 0, 0)) mode = CheckSizeWord();
  return mode == 1 ? SizeWordUsable(block) : malloc_usable_size(block);
}

}  // namespace platform
