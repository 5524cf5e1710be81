#pragma once

// The scratch stack: a 1 MiB bump allocator for short-lived blocks that are reserved in
// constructors and given back in destructors, strictly in reverse order of reservation.
//
// Thread affinity: every thread has a stack of its own. Its block is taken from the C heap on
// the thread's first reservation and returned to the C heap when the thread ends, so micro-jobs
// running on several threads never interleave their reservations. A reservation must be
// released on the thread that made it.

#include <cstdint>

// What a reservation hands back: the block and the top to restore when it is released.
struct ScratchReservation {
  void* block = nullptr;
  // Byte offset of the stack top before the reservation, or ScratchStack::kFromHeap when the
  // block did not fit and came from the C heap.
  int32_t savedTop = -1;
};

class ScratchStack {
public:
  // Bytes of each thread's stack.
  static constexpr int32_t kSize = 1024 * 1024;
  // Saved-top marker of a block served from the C heap; the top itself never takes this value.
  static constexpr int32_t kFromHeap = -1;

  // Reserves size bytes aligned to alignment (a power of two, at most 4096) on the calling
  // thread's stack; a block that does not fit in the free part comes from the C heap instead.
  // A negative size or a bad alignment is a programming error: logged, and the result holds
  // no block.
  static ScratchReservation Alloc(int32_t size, int32_t alignment);

  // Gives a reservation back: the top returns to the saved value, or a heap block is freed and
  // the top is left alone. Releases must come in the reverse order of the reservations.
  static void Release(const ScratchReservation& reservation);

  // The calling thread's current top (bytes in use); 0 whenever no scratch user is alive.
  static int32_t Top();
};
