#include "core/memory/mem_functions.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/strings/command_line_scan.hpp"
#include "core/memory/mem_heap.hpp"
#include "core/memory/memory_free_on_demand.hpp"
#include "core/memory/thread_block_cache.hpp"
#include "platform/os/console.hpp"
#include "platform/os/crt_heap.hpp"
#include "platform/os/debugger.hpp"
#include "platform/os/folders.hpp"
#include "platform/os/dynlib.hpp"

namespace {

// Defaults of the low-level allocator: the C runtime's aligned heap. Plain functions so that
// the table can be constant-initialised.
size_t DefaultTotalBytes() {
  int64_t bytes = LowLevelBytes.load(std::memory_order_relaxed);
  return bytes > 0 ? static_cast<size_t>(bytes) : 0;
}
size_t DefaultFlushCache(size_t) { return 0; }
// Gives the calling thread's cached free blocks back to the C runtime.
void DefaultFlushCacheAll() { block_cache::FlushThisThread(); }
size_t DefaultSize(void* block) { return platform::CrtUsableSize(block); }

// Set once the default heap is about to be made: from then on a failing C runtime allocation
// asks the allocation-failure handler for memory before it gives up.
constinit std::atomic<bool> GCrtFailureHandlerInstalled{false};

// Small requests are rounded up to their size class, so that the block can later serve any
// request of the class from a thread's cache (thread_block_cache.hpp).
void* DefaultAlloc(size_t size) {
  size = block_cache::RoundedRequest(size);
  for (;;) {
    void* block = platform::CrtAlloc16(size);
    if (block || !GCrtFailureHandlerInstalled.load(std::memory_order_relaxed)) return block;
    if (CrtAllocationFailureHandler(size) == 0) return nullptr;
  }
}
void DefaultFree(void* block) { platform::CrtFree(block); }

constexpr LowLevelAllocatorFunctions kCrtAllocator = {
    nullptr, false, DefaultTotalBytes, DefaultTotalBytes, DefaultFlushCache,
    DefaultFlushCacheAll, DefaultSize, DefaultAlloc, DefaultFree};

// The one instance, wrapped so that no exit-time destructor ever runs on it: code that frees
// memory in its own exit-time destructors still finds a working object.
union MemTableHolder {
  MemTableFunctions instance;
  constexpr MemTableHolder() : instance() {}
  ~MemTableHolder() {}
};
constinit MemTableHolder GMemTable;

// The allocator library's file name for crash texts; filled when a library loads.
char GAllocatorName[256] = "Windows";

constexpr size_t kMiB = 1024 * 1024;

// Set while this thread writes an out-of-memory report.
constinit thread_local bool tlsReportingOutOfMemory = false;

constinit std::atomic<bool> GDebuggerPresent{false};

// The status report of the out-of-memory paths (level 1); the figures alone without a heap.
void OutOfMemoryStatusReport() {
  if (MemHeap* heap = DefaultHeap)
    heap->MemoryStatusReport(1);
  else
    MemoryStatusReportLines();
}

size_t HeapReservedBytes() {
  MemHeap* heap = DefaultHeap;
  return heap ? heap->ReservedTotal() : 0;
}

// Parses a decimal number of an option value; garbage after the digits is ignored, a value
// without digits gives `fallback`. Saturates instead of overflowing.
long long ParseOptionNumber(std::string_view text, long long fallback) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return fallback;
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value < 1000000000000LL) value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

int Clamp(long long value, int low, int high) {
  return value < low ? low : value > high ? high : static_cast<int>(value);
}

// The process command line, whole, in a block of the C runtime itself rather than of the
// global allocator: the allocator choice holds it while a library may replace the low-level
// allocator, and a block of the old allocator must not be freed through the new one.
class CrtCommandLine {
public:
  CrtCommandLine() {
    const std::string line = platform::CommandLine();
    text_ = static_cast<char*>(platform::CrtAlloc16(line.size() + 1));
    if (!text_) return;
    std::memcpy(text_, line.data(), line.size());
    text_[line.size()] = 0;
    size_ = line.size();
  }
  ~CrtCommandLine() { platform::CrtFree(text_); }
  CrtCommandLine(const CrtCommandLine&) = delete;
  CrtCommandLine& operator=(const CrtCommandLine&) = delete;
  std::string_view View() const { return std::string_view(text_ ? text_ : "", size_); }

private:
  char* text_ = nullptr;
  size_t size_ = 0;
};

}  // namespace

constinit MemFunctions* GMemFunctions = &GMemTable.instance;
constinit MemFunctions* GMemFunctionsSafe = &GMemTable.instance;
constinit MemFunctions* GMemFunctionsCopy = nullptr;

constinit LowLevelAllocatorFunctions LowLevelAllocator = kCrtAllocator;
constinit LowLevelByteCounter LowLevelBytes;
constinit uint64_t MemoryLimit = 768 * kMiB;
constinit uint64_t AddressSpaceLimit = 768 * kMiB;
constinit std::atomic<bool> OutOfMemoryReported{false};
constinit MemHeap* DefaultHeap = nullptr;
constinit int StartupExtThreadsMask = -1;
constinit bool StartupMvSwitch = false;

LowLevelAllocatorFunctions DefaultLowLevelAllocator() {
  return kCrtAllocator;
}

// ---------------------------------------------------------------------------------------------
// MemTableFunctions

void* MemTableFunctions::New(size_t size, const char*, int) {
  return New(size);
}

void* MemTableFunctions::New(size_t size) {
  // With the built-in allocator, a small request takes a block of its class that this thread
  // freed before; its usable size was recorded when it was freed.
  if (LowLevelAllocator.Alloc == DefaultAlloc && LowLevelAllocator.Size == DefaultSize) {
    const uint8_t c = block_cache::ClassForRequest(size);
    block_cache::ThreadMemoryRecord* record = block_cache::tlsRecord;
    if (c != block_cache::kNoClass && record) {
      size_t usable;
      if (void* block = block_cache::Take(record, c, usable)) {
        block_cache::AddBytes(record, static_cast<int64_t>(usable));
        return block;
      }
    }
  }
  void* block = LowLevelAllocator.Alloc(size);
  if (__builtin_expect(block != nullptr, 1)) {
    LowLevelBytes.Add(static_cast<int64_t>(LowLevelAllocator.Size(block)));
    return block;
  }
  return NewAfterFailure(size);
}

// New once the low-level allocator refused: release on demand and retry, else report.
void* MemTableFunctions::NewAfterFailure(size_t size) {
  for (;;) {
    if (ReleaseLowLevel(size ? size : 1) > 0) {
      void* block = LowLevelAllocator.Alloc(size);
      if (block) {
        LowLevelBytes.Add(static_cast<int64_t>(LowLevelAllocator.Size(block)));
        return block;
      }
      continue;
    }
    // The reports below may allocate; a failure inside them must not report again.
    if (tlsReportingOutOfMemory) return nullptr;
    if (!DebuggerPresent()) {
      tlsReportingOutOfMemory = true;
      LockHeap();
      OutOfMemoryReported.store(true);
      OutOfMemoryStatusReport();
      CheckPageFileSpace();
      ErrorMessage("Out of memory (requested %lld KB).\n  footprint %llu KB.\n  pages %lld KB.\n",
                   static_cast<long long>(size / 1024),
                   static_cast<unsigned long long>(LowLevelAllocator.TotalCommitted() / 1024),
                   static_cast<long long>(HeapReservedBytes() / 1024));
      UnlockHeap();
      tlsReportingOutOfMemory = false;
      return nullptr;
    }
    // Under a debugger the failing allocation is retried so that it can be inspected.
    tlsReportingOutOfMemory = true;
    OutOfMemoryStatusReport();
    ReportMessage("Out of memory (requested %lld KB).\n", static_cast<long long>(size >> 10));
    LogMessage("Memory allocation failed, debugging opportunity");
    tlsReportingOutOfMemory = false;
    void* block = LowLevelAllocator.Alloc(size);
    if (block) {
      LowLevelBytes.Add(static_cast<int64_t>(LowLevelAllocator.Size(block)));
      return block;
    }
  }
}

void MemTableFunctions::Delete(void* mem, const char*, int) {
  Delete(mem);
}

void MemTableFunctions::Delete(void* mem) {
  if (!mem) return;
  // With the built-in allocator, a block of a size class stays in this thread's cache.
  if (LowLevelAllocator.Free == DefaultFree && LowLevelAllocator.Size == DefaultSize) {
    if (block_cache::ThreadMemoryRecord* record = block_cache::tlsRecord) {
      const size_t usable = platform::CrtUsableSizeOfLive(mem);
      block_cache::AddBytes(record, -static_cast<int64_t>(usable));
      const uint8_t c = block_cache::ClassForUsable(usable);
      if (c != block_cache::kNoClass)
        block_cache::Keep(record, c, mem, usable);
      else
        platform::CrtFree(mem);
      return;
    }
  }
  LowLevelBytes.Add(-static_cast<int64_t>(LowLevelAllocator.Size(mem)));
  LowLevelAllocator.Free(mem);
}

void* MemTableFunctions::Realloc(void* mem, size_t size, const char* file, int line) {
  if (!mem) return New(size, file, line);
  if (void* same = ResizeInPlace(mem, size)) return same;
  void* moved = New(size, file, line);
  if (!moved) return nullptr;  // the old block stays valid
  size_t old = LowLevelAllocator.Size(mem);
  std::memcpy(moved, mem, old < size ? old : size);
  Delete(mem, file, line);
  return moved;
}

void* MemTableFunctions::Realloc(void* mem, size_t size) {
  return Realloc(mem, size, nullptr, 0);
}

void* MemTableFunctions::ResizeInPlace(void* mem, size_t size) {
  if (!mem) return nullptr;
  size_t usable = LowLevelAllocator.Size(mem);
  return (usable >= size && size > usable / 2) ? mem : nullptr;
}

// Page operations need the default heap; before it exists and after it died they serve
// nothing.
void* MemTableFunctions::NewPage(size_t size, size_t align) {
  MemHeap* heap = DefaultHeap;
  if (!heap) return nullptr;
  for (;;) {
    heap->Lock();
    void* block = heap->AllocPages(size, align);
    heap->Unlock();
    if (block) return block;
    heap->Lock();
    const size_t released = ReleasePages(heap->LowLevelFreeOnDemandList(), size);
    heap->Unlock();
    if (released > 0) continue;
    // The reports below may allocate; a failure inside them must not report again.
    if (tlsReportingOutOfMemory) return nullptr;
    tlsReportingOutOfMemory = true;
    if (!DebuggerPresent()) {
      heap->Lock();
      heap->PageOutOfMemoryReport(size);
      heap->Unlock();
      tlsReportingOutOfMemory = false;
      return nullptr;
    }
    heap->MemoryStatusReport(1);
    ReportMessage("Out of memory (requested %lld KB).\n", static_cast<long long>(size >> 10));
    LogMessage("Memory allocation failed, debugging opportunity");
    tlsReportingOutOfMemory = false;
  }
}

void MemTableFunctions::DeletePage(void* page, size_t size) {
  MemHeap* heap = DefaultHeap;
  if (!heap || !page) return;
  heap->Lock();
  heap->FreePages(page, size);
  heap->Unlock();
}

size_t MemTableFunctions::GetPageRecommendedSize() {
  MemHeap* heap = DefaultHeap;
  return heap ? heap->PageSize() : 0;
}

int MemTableFunctions::StatisticUnused1() {
  return 0;
}

size_t MemTableFunctions::TotalAllocated() {
  MemHeap* heap = DefaultHeap;
  if (!heap) return 0;
  heap->Lock();
  const size_t total = heap->TotalAllocated();
  heap->Unlock();
  return total;
}

int MemTableFunctions::DebugQueryUnused() {
  LogMessage("Do not use in retail version");
  return 0;
}

size_t MemTableFunctions::TotalCommitted() {
  MemHeap* heap = DefaultHeap;
  if (!heap) return 0;
  heap->Lock();
  const size_t total = heap->TotalCommitted();
  heap->Unlock();
  return total;
}

bool MemTableFunctions::IsHeapReady() {
  return DefaultHeap != nullptr;
}

int MemTableFunctions::HeapRefCount() {
  MemHeap* heap = DefaultHeap;
  if (!heap) return 0;
  heap->Lock();
  const int count = heap->RefCounter();
  heap->Unlock();
  return count;
}

void MemTableFunctions::NotificationUnused() {}

bool MemTableFunctions::QueryUnused() {
  return true;
}

bool MemTableFunctions::IsOutOfMemoryReported() {
  return OutOfMemoryReported.load();
}

void MemTableFunctions::FlushLowLevelCache() {
  LockHeap();
  LowLevelAllocator.FlushCacheAll();
  UnlockHeap();
}

// The heap's recursive lock; nothing to take while no heap exists.
void MemTableFunctions::LockHeap() {
  if (MemHeap* heap = DefaultHeap) heap->Lock();
}
void MemTableFunctions::UnlockHeap() {
  if (MemHeap* heap = DefaultHeap) heap->Unlock();
}

void MemTableFunctions::ThreadAttach() {}
void MemTableFunctions::ThreadDetach() {}

// ---------------------------------------------------------------------------------------------
// Allocator library

bool LoadAllocatorLibrary(const char* name) {
  if (!name || std::strchr(name, '.')) return false;
  char path[512];
  {
    std::string folder = platform::ExecutableFolder();
    const char* separator = (!folder.empty() && folder.back() == '/') ? "" : "/";
    int n = std::snprintf(path, sizeof(path), "%s%sdll/%s.so", folder.c_str(), separator, name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) return false;
  }
  // Most machines have no allocator library: a plain existence test first saves a loader call.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  platform::LibraryHandle handle = platform::LoadLibrary(path);
  if (!handle) return false;

  auto totalCommitted = reinterpret_cast<size_t (*)()>(platform::FindSymbol(handle, "MemTotalCommitted"));
  auto totalReserved = reinterpret_cast<size_t (*)()>(platform::FindSymbol(handle, "MemTotalReserved"));
  auto flushCache = reinterpret_cast<size_t (*)(size_t)>(platform::FindSymbol(handle, "MemFlushCache"));
  auto flushCacheAll = reinterpret_cast<void (*)()>(platform::FindSymbol(handle, "MemFlushCacheAll"));
  auto size = reinterpret_cast<size_t (*)(void*)>(platform::FindSymbol(handle, "MemSize"));
  auto alloc = reinterpret_cast<void* (*)(size_t)>(platform::FindSymbol(handle, "MemAlloc"));
  auto free = reinterpret_cast<void (*)(void*)>(platform::FindSymbol(handle, "MemFree"));
  // A library missing an export is not used, whatever was installed before it.
  if (!totalCommitted || !totalReserved || !flushCache || !flushCacheAll || !size || !alloc || !free) {
    platform::FreeLibrary(handle);
    return false;
  }
  {
    std::string file = platform::LibraryFileName(handle);
    std::snprintf(GAllocatorName, sizeof(GAllocatorName), "%s", file.c_str());
  }
  LowLevelAllocator.module = reinterpret_cast<void*>(handle);
  LowLevelAllocator.TotalCommitted = totalCommitted;
  LowLevelAllocator.TotalReserved = totalReserved;
  LowLevelAllocator.FlushCache = flushCache;
  LowLevelAllocator.FlushCacheAll = flushCacheAll;
  LowLevelAllocator.Size = size;
  LowLevelAllocator.Alloc = alloc;
  LowLevelAllocator.Free = free;
  LowLevelAllocator.loaded = true;
  return true;
}

void SelectAllocatorLibrary(std::string_view commandLine, bool (*load)(const char* name)) {
  char name[512] = "";
  std::string_view value;
  if (FindCommandLineValue(commandLine, "malloc", value)) {
    size_t n = value.size() < sizeof(name) - 1 ? value.size() : sizeof(name) - 1;
    std::memcpy(name, value.data(), n);
    name[n] = 0;
    if (load(name)) return;
    if (std::strcmp(name, "system") == 0) {
      DebugOutputMessage("Using system memory allocator\n");
      return;
    }
  }
  static const char* const kDefaultNames[] = {"tbb4malloc_qx", "tbb3malloc_qx", "jemalloc_qx",
                                              "tcmalloc_qx", "nedmalloc_qx", "custommalloc_qx"};
  for (const char* candidate : kDefaultNames) {
    if (load(candidate)) return;
  }
  DebugOutputMessage("Unable to load memory allocator dll, falling back to Windows allocator\n");
}

void SelectAllocatorLibrary() {
  const CrtCommandLine line;
  SelectAllocatorLibrary(line.View());
}

const char* AllocatorLibraryName() {
  return GAllocatorName;
}

// ---------------------------------------------------------------------------------------------
// Memory limits

MemoryLimitsResult ComputeMemoryLimits(const platform::MemoryStatus& status,
                                       std::string_view commandLine) {
  MemoryLimitsResult result;
  long long limit = 768;
  long long physical = static_cast<long long>(status.totalPhys / kMiB);
  if (physical > 1024) {
    limit = Clamp((2 * physical - 1024) / 3, 768, 8192);
    long long pageFile = static_cast<long long>(status.availPageFile / kMiB);
    if (pageFile < limit) {
      ReportMessage("Warning: memory usage limited by a page file. Current limit %d MB, wanted %d MB.",
                    static_cast<int>(pageFile), static_cast<int>(limit));
      ReportMessage("Increasing your page file size might improve game performance.");
      limit = pageFile;
    }
  }
  long long heap = status.availVirtual > 3ull * 1024 * kMiB ? 1536 : 768;

  // The last "maxmem=" counts; a value without digits reads as 0, which means not given.
  long long maxmem = 0;
  CommandLineTokenizer tokens(commandLine);
  std::string_view token, value;
  while (tokens.Next(token)) {
    if (MatchCommandLineValue(token, "maxmem", value)) {
      maxmem = ParseOptionNumber(value, 0);
    } else if (MatchCommandLineValue(token, "exthreads", value)) {
      // The mask as given: -1 sets every bit, as the default does.
      const long long mask = ParseOptionNumber(value, 0);
      result.extThreadsMask = mask < INT32_MIN ? INT32_MIN : mask > INT32_MAX ? INT32_MAX : static_cast<int>(mask);
    } else if (MatchCommandLineSwitch(token, "mv")) {
      result.mvSwitch = true;
    }
  }
  if (maxmem != 0) {
    limit = maxmem;
    heap = maxmem / 4 * 3;
  }

  result.limitMiB = Clamp(limit, 256, 2047);
  result.heapMiB = Clamp(heap, 256, 2047);
  int addressSpace = status.totalVirtual > 3ull * 1024 * kMiB ? 2048 : 1024;
  result.memoryLimit = static_cast<uint64_t>(result.limitMiB) * kMiB;
  result.addressSpaceLimit =
      static_cast<uint64_t>(result.heapMiB < addressSpace ? result.heapMiB : addressSpace) * kMiB;
  return result;
}

int ComputeMemoryLimits() {
  platform::MemoryStatus status{};
  if (!platform::GetMemoryStatus(status)) {
    // Without figures the defaults of a small machine apply.
    status = platform::MemoryStatus{};
  }
  // The allocator is chosen by now: an ordinary string serves.
  const std::string line = platform::CommandLine();
  MemoryLimitsResult result = ComputeMemoryLimits(status, line);
  MemoryLimit = result.memoryLimit;
  AddressSpaceLimit = result.addressSpaceLimit;
  StartupExtThreadsMask = result.extThreadsMask;
  StartupMvSwitch = result.mvSwitch;
  return result.heapMiB;
}

void CheckPageFileSpace() {
  platform::MemoryStatus status{};
  if (platform::GetMemoryStatus(status)) CheckPageFileSpace(status);
}

void CheckPageFileSpace(const platform::MemoryStatus& status) {
  if (status.availPageFile < 0x8000000ull) {
    ErrorMessage("Out of memory.\nYour swap file is too small, only %lld MB of free space left.\n"
                 "Increase your swap file size or delete some files from your hard disk\n",
                 static_cast<long long>(status.availPageFile / kMiB));
  }
}

bool DebuggerPresent() {
  return GDebuggerPresent.load(std::memory_order_relaxed);
}

void SetDebuggerPresent(bool present) {
  GDebuggerPresent.store(present, std::memory_order_relaxed);
}

size_t CrtAllocationFailureHandler(size_t size) {
  if (size == 0) return 0;
  size_t sum = 0;
  for (;;) {
    size_t freed = 0;
    if (MemHeap* heap = DefaultHeap) {
      const size_t wanted = size > heap->PageSize() ? size : heap->PageSize();
      heap->Lock();
      freed = heap->DecommitFree(wanted);
      heap->Unlock();
      if (freed == 0) freed = ReleaseLowLevel(wanted);
    }
    if (freed == 0) return sum;
    sum += freed;
    if (freed >= size) return sum;
    size -= freed;
  }
}

// ---------------------------------------------------------------------------------------------
// Memory start-up: the first static initialiser of the program.

namespace {

// The default heap lives in a block of the C runtime (it is made before anything may rely on
// the low-level allocator's bookkeeping) and goes back there when its last reference goes.
class DefaultMemHeap final : public MemHeapLocked {
public:
  // The default heap keeps a reserve of committed pages: chunk allocators give pages back and
  // take them again all the time, and each decommit and recommit costs system calls, a TLB
  // flush and fresh page faults. The reserve is the committed floor of the trim: 16 MiB, raised
  // to the peak of pages in use up to a quarter of the heap (at most 256 MiB), so that a tree
  // built, freed and built again reuses its pages. A memory shortage (DecommitFree) still
  // releases the reserve and restarts the peak.
  static constexpr size_t kCommittedReserve = 16u << 20;
  static constexpr size_t kPeakReserveCap = 256u << 20;
  DefaultMemHeap(size_t size) : MemHeapLocked("Default", size, 16, &DefaultHeap) {
    SetCommittedFloor(static_cast<int>(kCommittedReserve / PageSize()));
    const size_t cap = size / 4 < kPeakReserveCap ? size / 4 : kPeakReserveCap;
    SetReserveCap(static_cast<int>(cap / PageSize()));
  }
  void OnUnused() const override {
    auto* self = const_cast<DefaultMemHeap*>(this);
    self->~DefaultMemHeap();
    platform::CrtFree(self);
  }
};

constexpr size_t kDefaultHeapAlignment = 16;

// Step 5 of the start-up: the default heap of `heapMiB` MiB, with one reference held by the
// start-up object. Null (after the fatal report) when its object cannot be allocated.
MemHeap* CreateDefaultHeap(int heapMiB) {
  GCrtFailureHandlerInstalled.store(true);
  void* raw = platform::CrtAlloc16(sizeof(DefaultMemHeap));
  if (!raw) {
    OutOfMemoryReported.store(true);
    MemoryStatusReportLines();
    CheckPageFileSpace();
    ErrorMessage("Out of Win32 memory (%lld KB).\n", static_cast<long long>(sizeof(DefaultMemHeap) / 1024));
    return nullptr;
  }
  static_assert(alignof(DefaultMemHeap) <= kDefaultHeapAlignment);
  auto* heap = new (raw) DefaultMemHeap(static_cast<size_t>(heapMiB) * kMiB);
  heap->AddRef();
  DefaultHeap = heap;
  return heap;
}

struct MemoryStartup {
  MemoryStartup() {
    // Before anything opens a file; then the program's own first moments (its stop requests).
    platform::OpenMissingStandardDescriptors();
    if (platform::SimProgramEarlyStart) platform::SimProgramEarlyStart();
    LowLevelAllocator = kCrtAllocator;
    SelectAllocatorLibrary();
    // The base frame-functions object is constant-initialised and serves until the
    // application installs its own; each thread's scratch stack is taken on its first use.
    const int heapMiB = ComputeMemoryLimits();
    SetDebuggerPresent(platform::IsDebuggerPresent());
    heap_ = CreateDefaultHeap(heapMiB);
    // The network log writer belongs to the application shell, which makes it.
    GMemFunctionsCopy = GMemFunctions;
  }

  // One of the last exit routines: everything else should have given its memory back.
  ~MemoryStartup() {
    if (DefaultHeap) {
      GMemFunctions->FlushLowLevelCache();
      ReportMessage("Memory should be free now.");
      ReportMessage("  %lld B not deallocated", static_cast<long long>(GMemFunctions->TotalAllocated()));
    }
    if (MemHeap* heap = heap_) {
      heap_ = nullptr;
      heap->Release();
    }
  }

  MemHeap* heap_ = nullptr;
};

__attribute__((init_priority(101))) MemoryStartup GMemoryStartup;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Global operator new and delete: every C++ allocation goes through GMemFunctions.
// Alignments above 16 are served by over-allocating and keeping the block start just before
// the aligned pointer. The thread sanitizer's runtime has operators of its own, which it needs
// to see every allocation and free: its build keeps those.

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SIM_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define SIM_THREAD_SANITIZER 1
#endif

#ifndef SIM_THREAD_SANITIZER

namespace {

constexpr size_t kNaturalAlign = 16;

// The global operators call the table directly while it is the installed one (always, unless
// a replacement was put in GMemFunctions), which saves the virtual call on every allocation.
inline void* GlobalNew(size_t size) {
  MemFunctions* functions = GMemFunctions;
  if (functions == &GMemTable.instance) return GMemTable.instance.MemTableFunctions::New(size);
  return functions->New(size);
}
inline void GlobalDelete(void* block) {
  MemFunctions* functions = GMemFunctions;
  if (functions == &GMemTable.instance)
    GMemTable.instance.MemTableFunctions::Delete(block);
  else
    functions->Delete(block);
}

void* AlignedNew(size_t size, size_t align) {
  if (align <= kNaturalAlign) return GlobalNew(size);
  size_t total = size + align + sizeof(void*);
  if (total < size) return nullptr;
  void* raw = GMemFunctions->New(total);
  if (!raw) return nullptr;
  uintptr_t start = reinterpret_cast<uintptr_t>(raw) + sizeof(void*);
  uintptr_t aligned = (start + align - 1) & ~(static_cast<uintptr_t>(align) - 1);
  reinterpret_cast<void**>(aligned)[-1] = raw;
  return reinterpret_cast<void*>(aligned);
}

void AlignedDelete(void* block, size_t align) {
  if (!block) return;
  if (align <= kNaturalAlign) {
    GlobalDelete(block);
    return;
  }
  GMemFunctions->Delete(reinterpret_cast<void**>(block)[-1]);
}

// A throwing operator new may not return null; New only fails after the fatal report, so a
// failure here means the process cannot go on.
void* CheckedNew(void* block) {
  if (!block) std::abort();
  return block;
}

}  // namespace

void* operator new(size_t size) { return CheckedNew(GlobalNew(size)); }
void* operator new[](size_t size) { return CheckedNew(GlobalNew(size)); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return GlobalNew(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return GlobalNew(size); }
void* operator new(size_t size, std::align_val_t al) {
  return CheckedNew(AlignedNew(size, static_cast<size_t>(al)));
}
void* operator new[](size_t size, std::align_val_t al) {
  return CheckedNew(AlignedNew(size, static_cast<size_t>(al)));
}
void* operator new(size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return AlignedNew(size, static_cast<size_t>(al));
}
void* operator new[](size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return AlignedNew(size, static_cast<size_t>(al));
}

void operator delete(void* p) noexcept { GlobalDelete(p); }
void operator delete[](void* p) noexcept { GlobalDelete(p); }
void operator delete(void* p, size_t) noexcept { GlobalDelete(p); }
void operator delete[](void* p, size_t) noexcept { GlobalDelete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { GlobalDelete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { GlobalDelete(p); }
void operator delete(void* p, std::align_val_t al) noexcept { AlignedDelete(p, static_cast<size_t>(al)); }
void operator delete[](void* p, std::align_val_t al) noexcept { AlignedDelete(p, static_cast<size_t>(al)); }
void operator delete(void* p, size_t, std::align_val_t al) noexcept {
  AlignedDelete(p, static_cast<size_t>(al));
}
void operator delete[](void* p, size_t, std::align_val_t al) noexcept {
  AlignedDelete(p, static_cast<size_t>(al));
}
void operator delete(void* p, std::align_val_t al, const std::nothrow_t&) noexcept {
  AlignedDelete(p, static_cast<size_t>(al));
}
void operator delete[](void* p, std::align_val_t al, const std::nothrow_t&) noexcept {
  AlignedDelete(p, static_cast<size_t>(al));
}

#endif  // SIM_THREAD_SANITIZER
