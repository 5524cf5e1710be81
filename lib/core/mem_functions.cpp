/*
 * Routes the global operator new and delete through GMemFunctions to a replaceable table of
 * low-level functions, LowLevelAllocator, and counts the bytes in use. A static object with an
 * early init priority first picks an allocator library for that table and then derives the memory
 * limits from the machine's figures and the command line. Allocations can happen even before that,
 * so the table, the pointers and the counters are constant-initialised. The table is swapped
 * without a lock, so this has to happen before other threads allocate and while no block of the
 * previous allocator is alive.
 */
#include "core/mem_functions.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "core/app_frame_functions.hpp"
#include "core/command_line_scan.hpp"
#include "platform/os/crt_heap.hpp"
#include "platform/os/folders.hpp"
#include "platform/os/dynlib.hpp"

namespace {

// Defaults of the low-level allocator: the C runtime's aligned heap. Plain functions so that
// the table can be constant-initialised.
size_t DefaultTotalBytes() {
  // The counter is signed; a negative reading is reported as 0 instead of turning into a huge
  // size_t. Relaxed order is enough because the figure guards no other data.
  int64_t bytes = LowLevelBytes.load(std::memory_order_relaxed);
  return bytes > 0 ? static_cast<size_t>(bytes) : 0;
}
// The C runtime heap has no cache managed here, so a flush reports 0 bytes given back.
size_t DefaultFlushCache(size_t) { return 0; }
void DefaultFlushCacheAll() {}
size_t DefaultSize(void* block) { return platform::CrtUsableSize(block); }
void* DefaultAlloc(size_t size) { return platform::CrtAlloc16(size); }
void DefaultFree(void* block) { platform::CrtFree(block); }

// The initialisers are positional and must follow the member order of the struct: no module, not
// loaded, then the functions. Both totals come from DefaultTotalBytes, because LowLevelBytes is
// the only figure kept for this heap.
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

size_t ReleaseLowLevelOnDemand(size_t bytes) {
  // An unset hook counts as nothing released, which sends New straight on to its failure path.
  return GMemoryServiceHooks.releaseLowLevel ? GMemoryServiceHooks.releaseLowLevel(bytes) : 0;
}
bool DebuggerAttached() {
  // Without a hook no debugger is assumed, so a failed New reports and returns null instead of
  // looping.
  return GMemoryServiceHooks.debuggerPresent && GMemoryServiceHooks.debuggerPresent();
}
void MemoryStatusReport() {
  if (GMemoryServiceHooks.memoryStatusReport) GMemoryServiceHooks.memoryStatusReport();
}
size_t HeapReservedBytes() {
  return GMemoryServiceHooks.heapReservedBytes ? GMemoryServiceHooks.heapReservedBytes() : 0;
}

// Parses a decimal number of an option value; garbage after the digits is ignored, a value
// without digits gives `fallback`. Saturates instead of overflowing.
long long ParseOptionNumber(std::string_view text, long long fallback) {
  // One optional sign, then digits up to the first other character: "-12abc" gives -12, while "+"
  // or "abc" gives the fallback.
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return fallback;
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Digits are dropped once the value has reached 10^12, so it stays below 10^13 and the
    // multiplication cannot overflow.
    if (value < 1000000000000LL) value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

int Clamp(long long value, int low, int high) {
  return value < low ? low : value > high ? high : static_cast<int>(value);
}

// Copies the process command line into a fixed buffer so that no heap block of the current
// low-level allocator is alive when a library replaces it.
void CopyCommandLine(char* buffer, size_t capacity) {
  std::string line = platform::CommandLine();
  // Longer lines are cut to leave room for the terminating zero: a 4096-byte buffer keeps 4095
  // characters. The capacity must be at least 1, or the subtraction wraps.
  size_t n = line.size() < capacity - 1 ? line.size() : capacity - 1;
  std::memcpy(buffer, line.data(), n);
  buffer[n] = 0;
}

}  // namespace

// Set at compile time, so an operator new called before any dynamic initialiser already finds a
// working object. GMemFunctionsCopy stays null until MemoryStartup has finished.
constinit MemFunctions* GMemFunctions = &GMemTable.instance;
constinit MemFunctions* GMemFunctionsSafe = &GMemTable.instance;
constinit MemFunctions* GMemFunctionsCopy = nullptr;

constinit LowLevelAllocatorFunctions LowLevelAllocator = kCrtAllocator;
constinit std::atomic<int64_t> LowLevelBytes{0};
constinit uint64_t MemoryLimit = 768 * kMiB;
constinit uint64_t AddressSpaceLimit = 768 * kMiB;
constinit std::atomic<bool> OutOfMemoryReported{false};
constinit MemHeap* DefaultHeap = nullptr;
constinit MemoryServiceHooks GMemoryServiceHooks = {nullptr, nullptr, nullptr, nullptr};
constinit int StartupExtThreadsMask = -1;
constinit bool StartupMvSwitch = false;

// Returns the built-in table, whatever library LowLevelAllocator points to at the moment.
LowLevelAllocatorFunctions DefaultLowLevelAllocator() {
  return kCrtAllocator;
}

// ---------------------------------------------------------------------------------------------
// MemTableFunctions

void* MemTableFunctions::New(size_t size, const char*, int) {
  return New(size);
}

// Tries the allocator until it delivers, asking for cached memory to be released after each
// failure. Once nothing more can be released, the call reports and returns null, or under a
// debugger reports and tries again without end. Callers therefore have to expect null.
void* MemTableFunctions::New(size_t size) {
  for (;;) {
    void* block = LowLevelAllocator.Alloc(size);
    if (block) {
      // Counts the usable size, not the requested one, because Delete can only ask the allocator
      // for the usable size. If a request for 100 bytes yields a block of 112, both sides use 112
      // and the counter balances.
      LowLevelBytes.fetch_add(static_cast<int64_t>(LowLevelAllocator.Size(block)),
                              std::memory_order_relaxed);
      return block;
    }
    // A request of 0 bytes still asks for at least 1, so the hook is never called with nothing to
    // release. Any released amount is worth another attempt, even if it is smaller than the
    // request.
    if (ReleaseLowLevelOnDemand(size ? size : 1) > 0) continue;
    // The reports below may allocate; a failure inside them must not report again.
    if (tlsReportingOutOfMemory) return nullptr;
    if (!DebuggerAttached()) {
      // Set before the first call that might allocate and cleared after the last one. A nested
      // failure on this thread then returns null above instead of recursing; other threads have
      // their own flag.
      tlsReportingOutOfMemory = true;
      LockHeap();
      OutOfMemoryReported.store(true);
      MemoryStatusReport();
      CheckPageFile();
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
    MemoryStatusReport();
    ReportMessage("Out of memory (requested %lld KB).\n", static_cast<long long>(size >> 10));
    LogMessage("Memory allocation failed, debugging opportunity");
    tlsReportingOutOfMemory = false;
  }
}

void MemTableFunctions::Delete(void* mem, const char*, int) {
  Delete(mem);
}

void MemTableFunctions::Delete(void* mem) {
  if (!mem) return;
  // The size has to be read before Free, since the block may not be queried afterwards.
  LowLevelBytes.fetch_sub(static_cast<int64_t>(LowLevelAllocator.Size(mem)),
                          std::memory_order_relaxed);
  LowLevelAllocator.Free(mem);
}

// Keeps the block if its size still fits well, otherwise allocates, copies and frees. A null block
// makes this a plain New; a size of 0 does not free but moves to a new block of size 0.
void* MemTableFunctions::Realloc(void* mem, size_t size, const char* file, int line) {
  if (!mem) return New(size, file, line);
  if (void* same = ResizeInPlace(mem, size)) return same;
  void* moved = New(size, file, line);
  if (!moved) return nullptr;  // the old block stays valid
  size_t old = LowLevelAllocator.Size(mem);
  // Copies the smaller of the two sizes, so shrinking does not write past the new block and
  // growing does not read past the old one. Bytes beyond the old size are left uninitialised.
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
  // The block stays only if more than half of it remains in use. With 1024 usable bytes, sizes 513
  // to 1024 stay in place, 512 moves to a smaller block and 1025 to a larger one.
  return (usable >= size && size > usable / 2) ? mem : nullptr;
}

// Page operations need the default heap; until it exists they serve nothing.
void* MemTableFunctions::NewPage(size_t size, size_t align) {
  return nullptr;
}

void MemTableFunctions::DeletePage(void* page, size_t size) {}

size_t MemTableFunctions::GetPageRecommendedSize() {
  return 0;
}

int MemTableFunctions::StatisticUnused1() {
  return 0;
}

size_t MemTableFunctions::TotalAllocated() {
  return 0;
}

int MemTableFunctions::DebugQueryUnused() {
  LogMessage("Do not use in retail version");
  return 0;
}

size_t MemTableFunctions::TotalCommitted() {
  return 0;
}

bool MemTableFunctions::IsHeapReady() {
  return DefaultHeap != nullptr;
}

int MemTableFunctions::HeapRefCount() {
  return 0;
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
void MemTableFunctions::LockHeap() {}
void MemTableFunctions::UnlockHeap() {}

void MemTableFunctions::ThreadAttach() {}
void MemTableFunctions::ThreadDetach() {}

// ---------------------------------------------------------------------------------------------
// Allocator library

bool LoadAllocatorLibrary(const char* name) {
  // The name comes without an extension, because ".so" is appended below; one containing a dot is
  // refused.
  if (!name || std::strchr(name, '.')) return false;
  char path[512];
  {
    // The inner scope matters: the string must release its memory before the table changes, or a
    // block from the old Alloc would reach the new Free. The same holds for the file name string
    // further down.
    std::string folder = platform::ExecutableFolder();
    const char* separator = (!folder.empty() && folder.back() == '/') ? "" : "/";
    int n = std::snprintf(path, sizeof(path), "%s%sdll/%s.so", folder.c_str(), separator, name);
    // snprintf returns the length it wanted to write, so a value at or above the buffer size means
    // the path was cut.
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) return false;
  }
  // Most machines have no allocator library: a plain existence test first saves a loader call.
  std::error_code error;
  // The error_code overload reports a missing folder as false instead of throwing.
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
  // A library missing an export stays loaded but unused.
  if (!totalCommitted || !totalReserved || !flushCache || !flushCacheAll || !size || !alloc || !free) {
    // During start-up the flag is still false here, so SelectAllocatorLibrary goes on to its next
    // candidate.
    return LowLevelAllocator.loaded;
  }
  {
    std::string file = platform::LibraryFileName(handle);
    std::snprintf(GAllocatorName, sizeof(GAllocatorName), "%s", file.c_str());
  }
  // Reached only with all seven functions present, so the table never mixes two allocators once
  // the assignments are done. From here on each new block comes from the library.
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

// Tries the library named by the malloc option first, then the fixed list in order; the first that
// loads wins. A named library that fails to load does not end the search, except for "system",
// which keeps the built-in table.
void SelectAllocatorLibrary(std::string_view commandLine) {
  char name[256] = "";
  std::string_view value;
  if (FindCommandLineValue(commandLine, "malloc", value)) {
    size_t n = value.size() < sizeof(name) - 1 ? value.size() : sizeof(name) - 1;
    std::memcpy(name, value.data(), n);
    name[n] = 0;
    if (LoadAllocatorLibrary(name)) return;
    if (std::strcmp(name, "system") == 0) {
      DebugOutputMessage("Using system memory allocator\n");
      return;
    }
  }
  static const char* const kDefaultNames[] = {"tbb4malloc_qx", "tbb3malloc_qx", "jemalloc_qx",
                                              "tcmalloc_qx", "nedmalloc_qx", "custommalloc_qx"};
  for (const char* candidate : kDefaultNames) {
    if (LoadAllocatorLibrary(candidate)) return;
  }
  DebugOutputMessage("Unable to load memory allocator dll, falling back to Windows allocator\n");
}

void SelectAllocatorLibrary() {
  // A static buffer keeps the line off both the heap and the stack; the call is therefore not
  // meant for two threads at once.
  static char line[4096];
  CopyCommandLine(line, sizeof(line));
  SelectAllocatorLibrary(line);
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
    // Two thirds of the memory above a base: 2048 MiB gives (4096 - 1024) / 3 = 1024, and 4096 MiB
    // gives 2389, which the clamp at the end cuts to 2047. Up to 1664 MiB the result is the
    // minimum of 768.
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

  CommandLineTokenizer tokens(commandLine);
  std::string_view token, value;
  while (tokens.Next(token)) {
    if (MatchCommandLineValue(token, "maxmem", value)) {
      // A repeated option overrides the earlier one. maxmem with 1000 sets a limit of 1000 and a
      // heap of 1000 / 4 * 3 = 750; a value without digits counts as 0 and ends up at the minimum
      // of 256.
      long long n = ParseOptionNumber(value, 0);
      limit = n;
      heap = n / 4 * 3;
    } else if (MatchCommandLineValue(token, "exthreads", value)) {
      // Clearing the sign bit keeps a given mask non-negative, so it cannot be mistaken for the -1
      // that StartupExtThreadsMask starts with.
      result.extThreadsMask = static_cast<int>(ParseOptionNumber(value, 0) & 0x7fffffff);
    } else if (MatchCommandLineSwitch(token, "mv")) {
      result.mvSwitch = true;
    }
  }

  result.limitMiB = Clamp(limit, 256, 2047);
  result.heapMiB = Clamp(heap, 256, 2047);
  // Caps only addressSpaceLimit; heapMiB itself is returned uncapped. With a 1024 MiB cap, a heap
  // of 1536 gives an address space limit of 1024 MiB.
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
  static char line[4096];
  CopyCommandLine(line, sizeof(line));
  MemoryLimitsResult result = ComputeMemoryLimits(status, line);
  MemoryLimit = result.memoryLimit;
  AddressSpaceLimit = result.addressSpaceLimit;
  StartupExtThreadsMask = result.extThreadsMask;
  StartupMvSwitch = result.mvSwitch;
  return result.heapMiB;
}

void CheckPageFile() {
  platform::MemoryStatus status{};
  if (!platform::GetMemoryStatus(status)) return;
  // The threshold is 128 MiB. If the status cannot be read, nothing is reported.
  if (status.availPageFile < 0x8000000ull) {
    ErrorMessage("Out of memory.\nYour swap file is too small, only %lld MB of free space left.\n"
                 "Increase your swap file size or delete some files from your hard disk\n",
                 static_cast<long long>(status.availPageFile / kMiB));
  }
}

// ---------------------------------------------------------------------------------------------
// Memory start-up: the first static initialiser of the program.

namespace {

struct MemoryStartup {
  MemoryStartup() {
    LowLevelAllocator = kCrtAllocator;
    // The allocator is chosen first, so that whatever the following steps allocate already comes
    // from it.
    SelectAllocatorLibrary();
    ComputeMemoryLimits();
    // The default heap, the scratch stack and the application's frame-functions and network
    // log objects are created by their own modules; see their headers.
    GMemFunctionsCopy = GMemFunctions;
  }
};

// 101 is the earliest priority open to programs, as lower ones are reserved for the
// implementation. Static objects without a priority are built later, so their blocks come from the
// chosen allocator.
__attribute__((init_priority(101))) MemoryStartup GMemoryStartup;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Global operator new and delete: every C++ allocation goes through GMemFunctions.
// Alignments above 16 are served by over-allocating and keeping the block start just before
// the aligned pointer.

namespace {

constexpr size_t kNaturalAlign = 16;

// For size 100 and alignment 64 it requests 100 + 64 + 8 = 172 bytes. If raw is 0x1010, start is
// 0x1018 and the result 0x1040, with raw stored at 0x1038. The alignment must be a power of two
// for the mask to work.
void* AlignedNew(size_t size, size_t align) {
  if (align <= kNaturalAlign) return GMemFunctions->New(size);
  size_t total = size + align + sizeof(void*);
  // A sum that wrapped around is smaller than size; without this test a tiny block would be handed
  // out for a huge request.
  if (total < size) return nullptr;
  void* raw = GMemFunctions->New(total);
  if (!raw) return nullptr;
  // Skipping one pointer before rounding up guarantees room for the stored raw address, even when
  // raw is already aligned.
  uintptr_t start = reinterpret_cast<uintptr_t>(raw) + sizeof(void*);
  uintptr_t aligned = (start + align - 1) & ~(static_cast<uintptr_t>(align) - 1);
  reinterpret_cast<void**>(aligned)[-1] = raw;
  return reinterpret_cast<void*>(aligned);
}

// Needs the same alignment as the allocation, because that alone tells whether the pointer is the
// block itself or has the raw address stored in front of it.
void AlignedDelete(void* block, size_t align) {
  if (!block) return;
  if (align <= kNaturalAlign) {
    GMemFunctions->Delete(block);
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

void* operator new(size_t size) { return CheckedNew(GMemFunctions->New(size)); }
void* operator new[](size_t size) { return CheckedNew(GMemFunctions->New(size)); }
// The nothrow forms pass null on to the caller, where the throwing forms abort.
void* operator new(size_t size, const std::nothrow_t&) noexcept { return GMemFunctions->New(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return GMemFunctions->New(size); }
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

void operator delete(void* p) noexcept { GMemFunctions->Delete(p); }
void operator delete[](void* p) noexcept { GMemFunctions->Delete(p); }
// The size argument is not needed, since Delete asks the allocator for the block's size.
void operator delete(void* p, size_t) noexcept { GMemFunctions->Delete(p); }
void operator delete[](void* p, size_t) noexcept { GMemFunctions->Delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { GMemFunctions->Delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { GMemFunctions->Delete(p); }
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
