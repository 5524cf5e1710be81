#include "core/memory/scratch_stack.hpp"

#include <cassert>
#include <cstdlib>

#include "core/diagnostics/app_frame_functions.hpp"

namespace {

// One thread's stack. The block is made lazily so that threads that never reserve scratch
// memory cost nothing; the thread-local owner frees it when the thread ends.
class ThreadScratch {
public:
  ThreadScratch() = default;
  ThreadScratch(const ThreadScratch&) = delete;
  ThreadScratch& operator=(const ThreadScratch&) = delete;
  ~ThreadScratch() {
    // A non-zero top here means a scratch user outlived its thread; the block goes anyway.
    std::free(base_);
  }

  // Null only when the C heap refused the block.
  unsigned char* Base() {
    if (!base_) base_ = static_cast<unsigned char*>(std::aligned_alloc(4096, ScratchStack::kSize));
    return base_;
  }

  int32_t top = 0;

private:
  unsigned char* base_ = nullptr;
};

ThreadScratch& CurrentScratch() {
  thread_local ThreadScratch scratch;
  return scratch;
}

void* HeapBlock(int32_t size, int32_t alignment) {
  // aligned_alloc wants a size that is a multiple of the alignment, and a non-zero one.
  const size_t align = alignment < 16 ? 16 : static_cast<size_t>(alignment);
  size_t bytes = static_cast<size_t>(size);
  bytes = (bytes + align - 1) & ~(align - 1);
  if (bytes == 0) bytes = align;
  return std::aligned_alloc(align, bytes);
}

}  // namespace

ScratchReservation ScratchStack::Alloc(int32_t size, int32_t alignment) {
  ScratchReservation result;
  if (size < 0 || alignment <= 0 || alignment > 4096 || (alignment & (alignment - 1)) != 0) {
    LogMessage("Scratch stack: bad reservation of %d bytes aligned to %d", size, alignment);
    return result;
  }
  ThreadScratch& scratch = CurrentScratch();
  unsigned char* base = scratch.Base();
  const uint32_t aligned = (static_cast<uint32_t>(scratch.top) + alignment - 1) &
                           ~static_cast<uint32_t>(alignment - 1);
  // Both terms are below 2^31, so the sum cannot wrap in 64 bits.
  if (!base || static_cast<uint64_t>(aligned) + static_cast<uint64_t>(size) > kSize) {
    result.block = HeapBlock(size, alignment);
    result.savedTop = kFromHeap;
    return result;
  }
  result.savedTop = scratch.top;
  scratch.top = static_cast<int32_t>(aligned + static_cast<uint32_t>(size));
  result.block = base + aligned;
  return result;
}

void ScratchStack::Release(const ScratchReservation& reservation) {
  if (reservation.savedTop == kFromHeap) {
    std::free(reservation.block);
    return;
  }
  ThreadScratch& scratch = CurrentScratch();
  // Releasing out of order (or on another thread) would hand live memory out again.
  assert(reservation.savedTop >= 0 && reservation.savedTop <= scratch.top);
  if (reservation.savedTop < 0 || reservation.savedTop > scratch.top) {
    LogMessage("Scratch stack: release out of order (top %d, saved %d)", scratch.top,
               reservation.savedTop);
    return;
  }
  scratch.top = reservation.savedTop;
}

int32_t ScratchStack::Top() { return CurrentScratch().top; }
