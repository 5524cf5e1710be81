#include "platform/os/crt_heap.hpp"

#include <malloc.h>

#include <cstdlib>

namespace platform {

void* CrtAlloc16(size_t size) {
  // aligned_alloc wants a multiple of the alignment; a zero request still gets a real block so
  // that callers can tell success from exhaustion.
  size_t rounded = (size + 15) & ~static_cast<size_t>(15);
  if (rounded < size) return nullptr;  // wrapped: no such block can exist
  if (rounded == 0) rounded = 16;
  return std::aligned_alloc(16, rounded);
}

void CrtFree(void* block) {
  std::free(block);
}

size_t CrtUsableSize(void* block) {
  return block ? malloc_usable_size(block) : 0;
}

}  // namespace platform
