#include "platform/os/crt_heap.hpp"

#include <malloc.h>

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

size_t CrtUsableSize(void* block) {
  return block ? malloc_usable_size(block) : 0;
}

}  // namespace platform
