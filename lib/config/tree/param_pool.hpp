#pragma once

// A configuration tree is made of hundreds of thousands of small objects (classes, values,
// array items) and small tables (the entries of a class, the items of an array) that are
// created together when a file is read and freed together when it is cleared. They come from
// fixed-size chunk pools instead of the general heap: taking a block is a pop from a free list
// and the blocks of one tree lie close together.
//
// The pools keep their empty chunks when a tree is freed, so that the next tree (a file read
// again, the next file of a start-up) finds its memory committed and mapped instead of taking
// pages from the heap and faulting them in again. The kept chunks are listed with the memory
// manager ("Config pools"), which gives them back to the heap one at a time when memory is
// demanded.
//
// Objects of a derived class larger than the pooled one come from the general heap, and so do
// tables larger than the largest table pool.
// Thread affinity: the main thread, like the trees themselves (the pools take no lock).

#include <cstddef>
#include <cstdint>

#include "core/memory/fast_alloc.hpp"
#include "core/memory/mem_functions.hpp"

// A pool of `blockSize` byte blocks in chunks of 64 KiB (few page requests to the heap when a
// large tree loads), listed with the memory manager. Never destroyed: objects released by
// exit-time destructors still find their pool.
FastCAlloc* NewParamPool(size_t blockSize, const char* name);

// Bytes held in empty chunks by all configuration pools.
size_t ParamPoolsEmptyBytes();
// Gives every empty chunk of every configuration pool back to the heap; the bytes released.
size_t ParamPoolsFreeEmpty();

template <class C>
FastCAlloc& ParamObjectPool(const char* name) {
  static FastCAlloc* const pool = NewParamPool(sizeof(C), name);
  return *pool;
}

#if defined(__SANITIZE_ADDRESS__)
#define SIM_PARAM_POOLS_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIM_PARAM_POOLS_OFF 1
#endif
#endif

// Tables of the tree (AutoArray allocator): blocks of up to kMaxPooledBytes come from one pool
// per size class (16, 32, 48, 64, 96, 128, 192 and 256 bytes) and the capacity is raised to what
// the class holds; larger tables come from the global heap at their exact size, and tables of
// kPagedBytes and more (the entries of a file's root, the tables of a large binarized class)
// straight from the page heap, so that building a large tree asks the C runtime for no large
// block (each would first sort every small block the last freed tree gave back). The allocator
// remembers the class of the array's block: AutoArray asks for the new block before it gives
// the old one back, so the class asked for becomes the block's class when the old block goes.
class MemAllocParamTable {
public:
  static constexpr int kMinGrow = 1;
  static constexpr bool kCanRealloc = false;
  static constexpr size_t kMaxPooledBytes = 256;
  static constexpr int kClassCount = 8;
  static constexpr int8_t kHeap = -1;
  static constexpr int8_t kPaged = -2;
  static constexpr size_t kPagedBytes = 64 * 1024;
  // Larger tables go to the general heap: a page run must fit one region of the page heap.
  static constexpr size_t kMaxPagedBytes = 4u << 20;

  MemAllocParamTable() = default;
  // The class belongs to the array's own block: a copy starts without one.
  MemAllocParamTable(const MemAllocParamTable&) {}
  MemAllocParamTable& operator=(const MemAllocParamTable&) { return *this; }

  // The size class of a block of `bytes`, kHeap above the largest class.
  static int ClassOf(size_t bytes) {
    if (bytes <= 64) return bytes <= 16 ? 0 : static_cast<int>((bytes - 1) / 16);
    if (bytes <= 96) return 4;
    if (bytes <= 128) return 5;
    if (bytes <= 192) return 6;
    return bytes <= kMaxPooledBytes ? 7 : kHeap;
  }
  static size_t ClassBytes(int sizeClass) {
    static constexpr size_t kBytes[kClassCount] = {16, 32, 48, 64, 96, 128, 192, 256};
    return kBytes[sizeClass];
  }
  // The capacity a block asked for `n` elements gets.
  static int Capacity(int n, size_t elementSize) {
    const int c = n > 0 ? ClassOf(static_cast<size_t>(n) * elementSize) : kHeap;
    return c < 0 ? n : static_cast<int>(ClassBytes(c) / elementSize);
  }

  void* Alloc(int& n, size_t elementSize) {
    if (n <= 0) return nullptr;
    const size_t bytes = static_cast<size_t>(n) * elementSize;
    const int c = ClassOf(bytes);
    next_ = static_cast<int8_t>(c);
    if (c >= 0) {
      n = static_cast<int>(ClassBytes(c) / elementSize);
      return AllocClass(c);
    }
    if (bytes >= kPagedBytes && bytes <= kMaxPagedBytes) {
      if (void* block = AllocPaged(bytes)) {
        next_ = kPaged;
        return block;
      }
    }
    return GMemFunctions->New(bytes);
  }
  // Gives the array's block back; the block asked for last (if any) is the array's block now.
  void Free(void* block) {
    if (block) {
      if (class_ == kPaged)
        FreePaged(block);
      else if (class_ < 0)
        GMemFunctions->Delete(block);
      else
        FreeClass(class_, block);
    }
    class_ = next_;
  }
  // In place while the block stays in its class (a pooled block holds its whole class, a heap
  // block may be resized by the heap while it stays above the pooled sizes).
  bool ResizeInPlace(void* block, int n, size_t elementSize) {
    const size_t bytes = static_cast<size_t>(n) * elementSize;
    const int to = ClassOf(bytes);
    if (class_ >= 0 || to >= 0) return class_ == to;
    // A paged block keeps its pages while it shrinks and stays paged.
    if (class_ == kPaged) return bytes >= kPagedBytes && bytes <= PagedBytes(block);
    return GMemFunctions->ResizeInPlace(block, bytes) != nullptr;
  }

private:
  static void* AllocClass(int sizeClass);
  static void FreeClass(int sizeClass, void* block);
  // Whole pages with the block's byte count in front of it; null when the page heap has none.
  static void* AllocPaged(size_t bytes);
  static void FreePaged(void* block);
  // Bytes a paged block can hold.
  static size_t PagedBytes(const void* block);

  int8_t class_ = kHeap;  // class of the array's block
  int8_t next_ = kHeap;   // class of the block asked for last
};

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
