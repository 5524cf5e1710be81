#pragma once

// Script values, instructions and call-stack items are created and dropped at the rate scripts
// run, so every kind takes its objects from a fixed-size chunk pool of its own, named after the
// kind (the name shows in the pool statistics). A larger derived class that does not declare
// its own pool falls back to the general heap.
//
// Pools are never destroyed: values released by exit-time destructors still find their pool.
// Under the address sanitizer every object comes from the general heap, so that a use after
// free of a value is still caught.
//
// Thread affinity: the main thread (the pools take no lock), like the script core itself.

#include <cstddef>
#include <new>

#include "core/memory/fast_alloc.hpp"

// Memory exhaustion is fatal: reports and ends the process.
[[noreturn]] void ScriptPoolExhausted(const char* name);

template <class C>
FastCAlloc& ScriptObjectPool(const char* name) {
  static FastCAlloc* const pool = new FastCAlloc(sizeof(C), name);
  return *pool;
}

#if defined(__SANITIZE_ADDRESS__)
#define SIM_SCRIPT_POOLS_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIM_SCRIPT_POOLS_OFF 1
#endif
#endif

#ifdef SIM_SCRIPT_POOLS_OFF
#define SIM_SCRIPT_POOLED(cls, name)
#else
#define SIM_SCRIPT_POOLED(cls, name)                                                 \
 public:                                                                             \
  static void* operator new(size_t size) {                                           \
    if (size > sizeof(cls)) return ::operator new(size);                             \
    void* block = ScriptObjectPool<cls>(name).Alloc();                               \
    if (!block) ScriptPoolExhausted(name);                                           \
    return block;                                                                    \
  }                                                                                  \
  static void operator delete(void* block, size_t size) {                            \
    if (!block) return;                                                              \
    if (size <= sizeof(cls))                                                         \
      ScriptObjectPool<cls>(name).Free(block);                                       \
    else                                                                             \
      ::operator delete(block);                                                      \
  }
#endif
