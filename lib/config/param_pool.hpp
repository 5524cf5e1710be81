#pragma once

// A configuration tree is made of hundreds of thousands of small objects (classes, values,
// array items) that are created together when a file is read and freed together when it is
// cleared. They come from fixed-size chunk pools, one per class, instead of the general heap:
// taking a block is a pop from a free list and the blocks of one tree lie close together.
//
// Objects of a derived class larger than the pooled one come from the general heap.
// Thread affinity: the main thread, like the trees themselves (the pools take no lock).

#include <cstddef>

#include "core/memory/fast_alloc.hpp"

template <class C>
FastCAlloc& ParamObjectPool(const char* name) {
  // Never destroyed: objects released by exit-time destructors still find their pool. Chunks
  // of 64 KiB keep the number of page requests to the heap low when a large tree loads.
  static FastCAlloc* const pool = new FastCAlloc(sizeof(C), name, 64 * 1024);
  return *pool;
}

#if defined(__SANITIZE_ADDRESS__)
#define SIM_PARAM_POOLS_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIM_PARAM_POOLS_OFF 1
#endif
#endif

#ifdef SIM_PARAM_POOLS_OFF
// Under the address sanitizer every object comes from the general heap, so that a use after
// free or an overrun inside a tree is still caught.
#define SIM_PARAM_POOLED(cls, name)
#else
#define SIM_PARAM_POOLED(cls, name)                                             \
 public:                                                                        \
  static void* operator new(size_t size) {                                      \
    return size <= sizeof(cls) ? ParamObjectPool<cls>(name).Alloc() : ::operator new(size); \
  }                                                                             \
  static void operator delete(void* block, size_t size) {                       \
    if (!block) return;                                                         \
    if (size <= sizeof(cls))                                                    \
      ParamObjectPool<cls>(name).Free(block);                                   \
    else                                                                        \
      ::operator delete(block);                                                 \
  }
#endif
