#pragma once

// The C runtime's heap as the built-in low-level allocator of the global allocator interface.
// Every block is 16-byte aligned. These calls never go through operator new and may be used
// before any static constructor has run. Thread-safe as the C runtime is.

#include <cstddef>

namespace platform {

// A 16-byte-aligned block of at least `size` bytes (a size of 0 still gives a unique block),
// or null when the runtime is out of memory.
void* CrtAlloc16(size_t size);
// Releases a block of CrtAlloc16; null is ignored.
void CrtFree(void* block);
// Usable bytes of a block of CrtAlloc16 (at least the size requested); 0 for null.
size_t CrtUsableSize(void* block);
// CrtUsableSize of a block that is handed out now (not yet freed): the same figure, read from
// the block's own bookkeeping word where the runtime keeps one in front of the block, which
// spares the look at the next block that the general query makes (a second cache miss when the
// heap is large). Falls back to CrtUsableSize where the layout is not the one checked for.
size_t CrtUsableSizeOfLive(void* block);

}  // namespace platform
