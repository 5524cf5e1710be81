#pragma once

// The one global allocator interface. Every heap block of the system is requested through
// GMemFunctions: operator new/delete, the array allocators, the strings and all containers.
// Behind it stand the low-level allocator (the C runtime's aligned allocation or an optional
// allocator library) and the default page heap.
//
// Thread safety: New, Delete, Realloc and ResizeInPlace are as thread-safe as the low-level
// allocator; everything touching the default heap takes the heap's recursive lock.

#include <cstddef>
#include <cstdint>

class MemFunctions {
public:
  virtual ~MemFunctions() = default;

  // File and line arguments are accepted and ignored.
  virtual void* New(size_t size, const char* file, int line) = 0;
  // Never null except after a fatal out-of-memory report. Every block is 16-byte aligned.
  virtual void* New(size_t size) = 0;
  virtual void Delete(void* mem, const char* file, int line) = 0;
  // Null is ignored.
  virtual void Delete(void* mem) = 0;
  virtual void* Realloc(void* mem, size_t size, const char* file, int line) = 0;
  // The old block is kept when the new allocation fails.
  virtual void* Realloc(void* mem, size_t size) = 0;
  // Returns the block unchanged when its usable size allows, else null; never moves it.
  virtual void* ResizeInPlace(void* mem, size_t size) = 0;
  // Page-aligned memory of whole pages from the default heap.
  virtual void* NewPage(size_t size, size_t align) = 0;
  virtual void DeletePage(void* page, size_t size) = 0;
  virtual size_t GetPageRecommendedSize() = 0;
  virtual int StatisticUnused1() = 0;
  virtual size_t TotalAllocated() = 0;
  virtual int DebugQueryUnused() = 0;
  virtual size_t TotalCommitted() = 0;
  virtual bool IsHeapReady() = 0;
  virtual int HeapRefCount() = 0;
  virtual void NotificationUnused() = 0;
  virtual bool QueryUnused() = 0;
  virtual bool IsOutOfMemoryReported() = 0;
  virtual void FlushLowLevelCache() = 0;
  virtual void LockHeap() = 0;
  virtual void UnlockHeap() = 0;
  // Called first and last in every thread started by StartThreadWithFpu.
  virtual void ThreadAttach() = 0;
  virtual void ThreadDetach() = 0;
};

// General allocation.
extern MemFunctions* GMemFunctions;
// The same object, for code that allocates on one thread and frees on another.
extern MemFunctions* GMemFunctionsSafe;
// Copy of GMemFunctions taken as the last step of the memory start-up.
extern MemFunctions* GMemFunctionsCopy;
