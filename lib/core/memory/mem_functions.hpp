#pragma once

// The one global allocator interface. Every heap block of the system is requested through
// GMemFunctions: operator new/delete, the array allocators, the strings and all containers.
// Behind it stand the low-level allocator (the C runtime's aligned allocation or an optional
// allocator library) and the default page heap.
//
// Thread safety: New, Delete, Realloc and ResizeInPlace are as thread-safe as the low-level
// allocator; everything touching the default heap takes the heap's recursive lock.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/os/memory_status.hpp"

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

// The only implementation of MemFunctions. It has no data; its one static instance is
// constant-initialised (usable before any static constructor runs) and never destroyed.
class MemTableFunctions final : public MemFunctions {
public:
  constexpr MemTableFunctions() = default;

  void* New(size_t size, const char* file, int line) override;
  void* New(size_t size) override;
  void Delete(void* mem, const char* file, int line) override;
  void Delete(void* mem) override;
  void* Realloc(void* mem, size_t size, const char* file, int line) override;
  void* Realloc(void* mem, size_t size) override;
  void* ResizeInPlace(void* mem, size_t size) override;
  void* NewPage(size_t size, size_t align) override;
  void DeletePage(void* page, size_t size) override;
  size_t GetPageRecommendedSize() override;
  int StatisticUnused1() override;
  size_t TotalAllocated() override;
  int DebugQueryUnused() override;
  size_t TotalCommitted() override;
  bool IsHeapReady() override;
  int HeapRefCount() override;
  void NotificationUnused() override;
  bool QueryUnused() override;
  bool IsOutOfMemoryReported() override;
  void FlushLowLevelCache() override;
  void LockHeap() override;
  void UnlockHeap() override;
  void ThreadAttach() override;
  void ThreadDetach() override;

private:
  // The release-and-retry and out-of-memory part of New, out of the common path.
  __attribute__((noinline)) void* NewAfterFailure(size_t size);
};

// The low-level allocator behind New and Delete: the C runtime's 16-byte-aligned heap by
// default, or the seven entry points of an allocator library loaded at start-up. Written only
// during the memory start-up (single-threaded), read from every thread afterwards.
// Byte counts are size_t here: the process is 64-bit.
struct LowLevelAllocatorFunctions {
  void* module;                        // the allocator library's handle, null when none is loaded
  bool loaded;                         // the library's functions are installed
  size_t (*TotalCommitted)();          // bytes the allocator holds from the system
  size_t (*TotalReserved)();           // address space the allocator has reserved
  size_t (*FlushCache)(size_t size);   // releases up to `size` cached bytes, returns bytes released
  void (*FlushCacheAll)();             // releases every cached byte
  size_t (*Size)(void* block);         // usable size of a block
  void* (*Alloc)(size_t size);         // a block or null
  void (*Free)(void* block);           // releases a block of Alloc
};

extern LowLevelAllocatorFunctions LowLevelAllocator;
// The C runtime defaults of LowLevelAllocator (what it holds when no library is loaded).
LowLevelAllocatorFunctions DefaultLowLevelAllocator();

// Bytes currently allocated through New, counted by the usable size of each block. 64-bit
// because a 64-bit process may hold more than 2 GiB.
//
// Every thread counts into its own record (a plain store that no other thread writes), so New
// and Delete never contend on one shared counter; load() sums the records of the live threads
// and the counts that exited threads left behind. A block freed on another thread than the one
// that allocated it makes the two records go up and down, while the sum stays exact. Usable
// from any thread at any time, before static constructors and during exit.
class LowLevelByteCounter {
public:
  constexpr LowLevelByteCounter() = default;
  void Add(int64_t bytes);
  // The current total; the order argument is accepted for the callers of the atomic form.
  int64_t load(std::memory_order = std::memory_order_seq_cst) const;
};
extern LowLevelByteCounter LowLevelBytes;
// The two budgets of the free-on-demand budget check, in bytes; computed once at start-up.
extern uint64_t MemoryLimit;
extern uint64_t AddressSpaceLimit;
// Set just before any out-of-memory fatal report; never cleared.
extern std::atomic<bool> OutOfMemoryReported;

// The default page heap ("Default"), made by the memory start-up and held by it until exit;
// null before and after (the heap clears the pointer when it dies). The heap-dependent
// operations give 0 or nothing while it is null.
class MemHeap;
extern MemHeap* DefaultHeap;

// Whether a debugger is attached: set by the memory start-up from the system; the application
// shell may clear it (a command-line option). While set, the out-of-memory paths write their
// reports and retry instead of ending the process.
bool DebuggerPresent();
void SetDebuggerPresent(bool present);

// The C runtime allocation-failure handler, called by the built-in low-level allocator when the
// runtime cannot allocate `size` bytes: decommits free pages of the default heap, else releases
// on demand from the low-level list, until `size` bytes came free or nothing more does. Returns
// the bytes freed; 0 lets the allocation fail. Active from the default heap's creation on.
size_t CrtAllocationFailureHandler(size_t size);

// Loads "dll/<name>.so" from the executable's folder and installs its seven entry points
// (MemTotalCommitted, MemTotalReserved, MemFlushCache, MemFlushCacheAll, MemSize, MemAlloc,
// MemFree) when all are present. A name containing '.' is refused. Returns the loaded flag.
// Only for the memory start-up: no block of the previous allocator may be alive afterwards.
bool LoadAllocatorLibrary(const char* name);
// The start-up choice of the low-level allocator from the `malloc=` option of `commandLine`:
// "system" keeps the C runtime, another name is tried first, then the built-in list of names.
// The last `malloc=` counts; its value is cut to 511 characters. `load` tries one name (the
// library loader, or a stand-in that records the names tried).
void SelectAllocatorLibrary(std::string_view commandLine, bool (*load)(const char* name) = LoadAllocatorLibrary);
void SelectAllocatorLibrary();
// The allocator library's file name, or "Windows" when none is loaded (crash and statistics
// texts). Valid until the library is unloaded (never, in practice).
const char* AllocatorLibraryName();

// Result of the memory-limit computation; figures in MiB unless said otherwise.
struct MemoryLimitsResult {
  int limitMiB = 0;                // the memory budget
  int heapMiB = 0;                 // the default heap's size (the function's result)
  uint64_t memoryLimit = 0;        // bytes
  uint64_t addressSpaceLimit = 0;  // bytes
  int extThreadsMask = -1;         // the `exthreads=` value, -1 when absent
  bool mvSwitch = false;           // the `mv` switch was given
};
// Pure computation from the memory figures and a command line; reports the page-file warning
// through ReportMessage.
MemoryLimitsResult ComputeMemoryLimits(const platform::MemoryStatus& status,
                                       std::string_view commandLine);
// The start-up form: asks the system, stores MemoryLimit, AddressSpaceLimit and the option
// values below, returns the default heap's size in MiB.
int ComputeMemoryLimits();

// Options read by the memory start-up's command-line pass, for the modules that own them.
extern int StartupExtThreadsMask;  // -1 when `exthreads=` was not given
extern bool StartupMvSwitch;

// The page-file check of the out-of-memory reports: a fatal error when less than 128 MiB of
// page file (swap) is free.
void CheckPageFileSpace();
// The same check on given figures.
void CheckPageFileSpace(const platform::MemoryStatus& status);
