/*
 * Reserves address ranges, hands out runs of whole pages from them and commits storage only as
 * needed, within a commit budget. Each region keeps its page-state map in its own first pages,
 * plus two bitmaps that mirror the map, so that searches read 64 pages at a time. An allocation
 * finds a best-fit run, marks it and commits it; a free clears the in-use mark, then surplus pages
 * are decommitted. The committed and in-use counters must move in step with the page states,
 * because every budget decision is computed from them. The remaining code classifies addresses and
 * writes the memory reports.
 */
#include "core/memory/mem_heap.hpp"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/memory/mem_functions.hpp"
#include "platform/os/crt_heap.hpp"
#include "platform/os/last_error.hpp"
#include "platform/os/memory_status.hpp"
#include "platform/os/vmem.hpp"

namespace {

constexpr size_t kHeapMiB = 1024 * 1024;
// A further reservation never holds more pages than this.
constexpr size_t kMaxRegionPages = size_t(1) << 19;

// True for committed and uncommitted pages alike. A page that CommitPages has marked as committing
// also carries kPageInUse, so it counts as taken while the commit is under way.
bool IsFreePage(uint8_t state) {
  return (state & kPageHeap) && !(state & kPageInUse);
}
// A free page that still has storage behind it. DecommitPages takes its pages from this set alone.
bool IsDecommitCandidate(uint8_t state) {
  return (state & kPageHeap) && (state & kPageCommitted) && !(state & kPageInUse);
}

// Works by division, so `step` need not be a power of two, but it must not be zero. With step
// 4096, 4097 gives 8192, 4096 stays 4096 and 0 stays 0.
size_t RoundUpToStep(size_t value, size_t step) {
  return (value + step - 1) / step * step;
}

// End of the span of pages that share the state of `page`: the chunk end in a uniform chunk,
// else the next page. Lets walks skip untouched chunks at once.
int SpanEnd(const PageStateMap& map, int page) {
  // The result ends a span, not necessarily a run: two uniform chunks of equal state give two
  // spans, and the caller joins them.
  const int chunk = page / PageStateMap::kChunkPages;
  return map.IsChunkUniform(chunk) ? (chunk + 1) * PageStateMap::kChunkPages : page + 1;
}

// Bit words of a region's page bitmaps.
int BitWords(int pages) { return (pages + 63) / 64; }

// Page 70 is bit 6 of word 1: 70 >> 6 is 1 and 70 & 63 is 6.
void PutBit(uint64_t* bits, int page, bool value) {
  const uint64_t mask = uint64_t(1) << (page & 63);
  if (value)
    bits[page >> 6] |= mask;
  else
    bits[page >> 6] &= ~mask;
}

// The first page at or after `from` whose bit is `value`, or `limit`.
template <bool value>
int NextBit(const uint64_t* bits, int from, int limit) {
  // Leaves before bits[w] is read, since a `from` equal to `limit` may point one word past the
  // bitmap.
  if (from >= limit) return limit;
  int w = from >> 6;
  const int words = BitWords(limit);
  // Searching for a clear bit is done by inverting the word, so both cases look for a 1. The mask
  // drops the pages before `from`: for 70 it clears bits 0 to 5 of word 1. Later words are taken
  // whole.
  uint64_t word = (value ? bits[w] : ~bits[w]) & (~uint64_t(0) << (from & 63));
  for (;;) {
    // The count of trailing zeros is undefined for 0, so an empty word must be skipped first. A
    // hit beyond `limit` in the last word is cut back to `limit`.
    if (word) {
      const int page = (w << 6) + __builtin_ctzll(word);
      return page < limit ? page : limit;
    }
    if (++w >= words) return limit;
    word = value ? bits[w] : ~bits[w];
  }
}

void* DefaultReserve(size_t size) { return platform::VirtualReserve(size); }
bool DefaultCommit(void* address, size_t size) { return platform::VirtualCommit(address, size); }
bool DefaultDecommit(void* address, size_t size) { return platform::VirtualDecommit(address, size); }
bool DefaultRelease(void* address, size_t size) { return platform::VirtualRelease(address, size); }

constexpr VirtualMemoryFunctions kPlatformVirtualMemory = {DefaultReserve, DefaultCommit,
                                                           DefaultDecommit, DefaultRelease};

}  // namespace

// The table has static storage, so the reference stays valid. The heap's constructor uses the same
// table when it is given no functions.
const VirtualMemoryFunctions& DefaultVirtualMemoryFunctions() {
  return kPlatformVirtualMemory;
}

// ---------------------------------------------------------------------------------------------
// PageStateMap

void PageStateMap::Init(void* memory, int chunks, uint8_t state) {
  // `memory` must already be writable and must outlive the map, which does not allocate. Every
  // chunk starts uniform: `uniform` speaks for all its pages, and Set fills the byte array from it
  // before the array is first used.
  chunks_ = static_cast<Chunk*>(memory);
  chunkCount_ = chunks;
  for (int i = 0; i < chunks; ++i) {
    Chunk* c = new (&chunks_[i]) Chunk;
    c->arrayInUse = 0;
    c->active = nullptr;
    c->differingPairs = 0;
    c->uniform = state;
  }
}

// Keeps, per chunk, the number of neighbouring page pairs whose states differ, so a return to
// uniformity is noticed without scanning. Changing page 5 of a uniform chunk makes pairs 4-5 and
// 5-6 differ, giving 2. Giving page 6 the same new state removes 5-6 and adds 6-7, still 2.
// Restoring both pages brings the count back to 0.
void PageStateMap::Set(int page, uint8_t state) {
  Chunk& c = chunks_[page / kChunkPages];
  const int i = page % kChunkPages;
  if (!c.active) {
    if (c.uniform == state) return;
    // While the chunk was uniform its array was not kept up to date, so it has to be refilled
    // before single bytes are read or changed.
    std::memset(c.states, c.uniform, sizeof(c.states));
    c.arrayInUse = 1;
    c.active = c.states;
    c.differingPairs = 0;
  }
  uint8_t* a = c.active;
  const uint8_t old = a[i];
  if (old == state) return;
  // Each neighbour adds -1, 0 or 1: whether the pair differs after the change minus whether it
  // differed before. The old value must be used here, so a[i] is written afterwards. The first and
  // last page of a chunk have one neighbour only; pairs across chunks are not counted.
  if (i > 0) c.differingPairs += (a[i - 1] != state) - (a[i - 1] != old);
  if (i + 1 < kChunkPages) c.differingPairs += (a[i + 1] != state) - (a[i + 1] != old);
  a[i] = state;
  // No differing pair means that all pages are equal, so a[0] stands for the whole chunk and walks
  // can skip it again.
  if (c.differingPairs == 0) {
    c.uniform = a[0];
    c.active = nullptr;
    c.arrayInUse = 0;
  }
}

// ---------------------------------------------------------------------------------------------
// MemHeap

MemHeap::MemHeap(const char* name, size_t size, size_t /*alignment*/, MemHeap** rawPointerSlot,
                 const VirtualMemoryFunctions* system)
    : system_(system ? *system : kPlatformVirtualMemory) {
  // A name too long for the buffer is cut, and null becomes an empty name.
  std::snprintf(name_, sizeof(name_), "%s", name ? name : "");
  const size_t systemPage = platform::PageSize();
  granularity_ = platform::AllocationGranularity();
  pageShift_ = 0;
  while ((size_t(1) << pageShift_) < systemPage) ++pageShift_;
  // The shift found above is the smallest whose power of two reaches the system page size: 4096
  // gives 12. Address arithmetic in this class shifts by it, so a page size that is no power of
  // two is reported as an error.
  pageSize_ = size_t(1) << pageShift_;
  if (pageSize_ != systemPage) {
    ErrorMessage("System page size is %d.\nPower of two page size is required, wanted %d.",
                 static_cast<int>(systemPage), static_cast<int>(pageSize_));
  }

  // The first region takes at most one reserve step and accepts as little as half of it when
  // address space is tight. The rest of `size` stays as allowance for later regions.
  const size_t first = size < kReserveStep ? size : kReserveStep;
  VirtualMemoryRegion* region = ReserveRegion(first, first / 2, first);
  const size_t reserved = region ? region->size : 0;
  if (reserved < first) {
    ReportMessage("Heap init failed, %lld wanted, %lld allocated", static_cast<long long>(first),
                  static_cast<long long>(reserved));
  }
  // Signed on purpose of the arithmetic: the region is rounded up to the granularity and can
  // exceed `size`. The allowance is then negative, and AllocPages reserves no further region.
  reserveAllowance_ = static_cast<int64_t>(size) - static_cast<int64_t>(reserved);
  // The slot is only remembered, not written; the destructor is what compares and clears it.
  rawPointerSlot_ = rawPointerSlot;
}

MemHeap::~MemHeap() {
  // Cleared first, so that a reader of the slot finds null rather than a heap being taken apart. A
  // slot that meanwhile names another heap is left alone.
  if (rawPointerSlot_ && *rawPointerSlot_ == this) *rawPointerSlot_ = nullptr;
  heapList_.Clear();
  lowLevelList_.Clear();
  for (int i = 0; i < regionCount_; ++i) {
    VirtualMemoryRegion& r = regions_[i];
    // The map lies inside the region's own memory, so it has to be cleared before the range is
    // released.
    r.map.Clear();
    // Both bitmaps are halves of one block that starts at freeBits, so a single free covers them.
    platform::CrtFree(r.freeBits);
    r.freeBits = r.candidateBits = nullptr;
    system_.release(r.base, r.size);
    r.base = nullptr;
    r.size = 0;
  }
  regionCount_ = 0;
}

// Reserves a range, commits the pages for its map and allocates its bitmaps. A region slot is
// taken only when all three worked; otherwise what was obtained is given back and null is
// returned. `minimum` bounds how far the size may shrink, and `budget` is how much the region may
// add to the commit budget.
VirtualMemoryRegion* MemHeap::ReserveRegion(size_t size, size_t minimum, size_t budget) {
  if (regionCount_ >= kMaxRegions) {
    OutOfMemoryReported.store(true);
    ErrorMessage("Too many virtual memory blocks requested");
    return nullptr;
  }
  // With 4 KiB pages the cap is 2 GiB (2^19 pages). It can cut the size below `minimum`, so
  // callers must check the size of the region they get.
  if (size > kMaxRegionPages * pageSize_) size = kMaxRegionPages * pageSize_;
  // The budget is limited to the size asked for before that size is rounded up to the granularity,
  // so the rounding adds address space but no right to commit more.
  budget = RoundUpToStep(budget < size ? budget : size, pageSize_);
  size = RoundUpToStep(size, granularity_);
  const size_t step = granularity_ > pageSize_ ? granularity_ : pageSize_;

  char* base = nullptr;
  // Shrinks by one step per failed try. From 1 MiB with a minimum of 512 KiB and a step of 64 KiB
  // it tries 1024, 960 and so on down to 512 KiB, nine sizes. The test size < step comes before
  // the subtraction because an unsigned size would wrap, and a size of zero is never requested.
  for (;;) {
    base = static_cast<char*>(system_.reserve(size));
    if (base || size < step || size - step < minimum || size - step == 0) break;
    size -= step;
  }
  const size_t reserved = base ? size : 0;
  // Credited before the map and the bitmaps exist, so the failure paths below must take the same
  // amount off again. A failed reservation adds 0.
  commitBudget_ += static_cast<int64_t>(budget < reserved ? budget : reserved);
  if (!base) {
    OutOfMemoryReported.store(true);
    ErrorMessage("Cannot reserve virtual memory (%lld MB,%lld MB).",
                 static_cast<long long>(size / kHeapMiB), static_cast<long long>(minimum / kHeapMiB));
    return nullptr;
  }

  // Only whole chunks are tracked. Pages left over at the end of the range have no state and are
  // never handed out.
  const int chunks = static_cast<int>((size / pageSize_) / PageStateMap::kChunkPages);
  const int mapPages = static_cast<int>(RoundUpToStep(PageStateMap::BytesFor(chunks), pageSize_) / pageSize_);
  if (mapPages > 0 && !system_.commit(base, static_cast<size_t>(mapPages) * pageSize_)) {
    // Read before the status report, whose own system calls could replace the error code.
    const unsigned error = static_cast<unsigned>(platform::LastError());
    MemoryStatusReport(1);
    ErrorMessage("Cannot commit %d pages, error %x", mapPages, error);
    // A region without its map cannot be used: give it back.
    system_.release(base, size);
    commitBudget_ -= static_cast<int64_t>(budget < reserved ? budget : reserved);
    return nullptr;
  }
  // One block from the C runtime holds both bitmaps, the free bits in the first half and the
  // decommit candidates in the second.
  const size_t bitBytes = static_cast<size_t>(BitWords(chunks * PageStateMap::kChunkPages)) * sizeof(uint64_t);
  auto* bits = static_cast<uint64_t*>(platform::CrtAlloc16(2 * bitBytes));
  if (!bits) {
    OutOfMemoryReported.store(true);
    ErrorMessage("Out of Win32 memory (%lld KB).\n", static_cast<long long>(2 * bitBytes / 1024));
    system_.release(base, size);
    commitBudget_ -= static_cast<int64_t>(budget < reserved ? budget : reserved);
    return nullptr;
  }
  VirtualMemoryRegion& region = regions_[regionCount_++];
  region.base = base;
  region.size = size;
  // Must come before the SetPageState calls below, which write through the map. The map and both
  // bitmaps have to start in agreement: every page free, none committed.
  region.map.Init(base, chunks, kPageHeap);
  region.freeBits = bits;
  region.candidateBits = bits + bitBytes / sizeof(uint64_t);
  std::memset(region.freeBits, 0xff, bitBytes);  // every tracked page starts as a free heap page
  std::memset(region.candidateBits, 0, bitBytes);
  // The pages holding the map get kPageInUse without kPageHeap. They are therefore neither free
  // nor decommit candidates, FreePages passes over them, and they are not part of the page
  // counters.
  for (int p = 0; p < mapPages && p < region.map.Pages(); ++p) SetPageState(region, p, kPageInUse);
  return &region;
}

// Best fit over the free runs of every region in address order: the shortest run whose aligned
// part holds the request wins, the first one on ties, and an exact fit ends the search. The runs
// are found 64 pages at a time in the free-page bits, or, with plainScan, by reading every state
// byte (skipping uniform chunks): the reference the tests check the bitmap search against.
bool MemHeap::SearchFreeRuns(size_t size, size_t alignment, Run& best, bool plainScan) const {
  // A request for 0 bytes still needs one page. With 4 KiB pages, 4097 bytes need two.
  const size_t need = size ? (size + pageSize_ - 1) >> pageShift_ : 1;
  size_t align = pageSize_;
  while (align < alignment) align <<= 1;
  size_t bestLength = 0;
  bool found = false;

  for (int r = 0; r < regionCount_; ++r) {
    const VirtualMemoryRegion& region = regions_[r];
    const uintptr_t base = reinterpret_cast<uintptr_t>(region.base);
    const int pages = region.map.Pages();
    // Evaluates the free run [s, e); true when it is an exact fit.
    auto consider = [&](int s, int e) {
      // Alignment is of the address itself: blocks aligned beyond the reservation granularity
      // (large allocator chunks) must still start on a multiple of their alignment.
      const uintptr_t start = (base + (static_cast<uintptr_t>(s) << pageShift_) + align - 1) / align * align;
      // Both ends are rounded inwards to the alignment. With 4 KiB pages, 64 KiB alignment and an
      // aligned base, the run of pages [3, 40) offers pages [16, 32), so 16 pages count.
      const uintptr_t end = (base + (static_cast<uintptr_t>(e) << pageShift_)) / align * align;
      // The order of the tests matters: when rounding leaves nothing, end can lie below start and
      // the unsigned difference would be huge.
      if (end <= start || ((end - start) >> pageShift_) < need) return false;
      const size_t length = static_cast<size_t>(e - s);
      // Compares whole runs, not their aligned parts, so long runs stay unbroken for large
      // requests. The strict comparison keeps the first of equally short runs.
      if (!found || length < bestLength) {
        found = true;
        bestLength = length;
        best.region = r;
        best.first = static_cast<int>((start - base) >> pageShift_);
        best.end = best.first + static_cast<int>(need);
      }
      // A run cannot be shorter than the request and still hold it, so a run of exactly that
      // length cannot be beaten.
      return length == need;
    };
    if (!plainScan) {
      for (int p = 0;;) {
        // A run starts at the next set bit and ends at the next clear one. Because `start` itself
        // is set, `end` lies beyond it and the walk advances.
        const int start = NextBit<true>(region.freeBits, p, pages);
        if (start >= pages) break;
        const int end = NextBit<false>(region.freeBits, start, pages);
        if (consider(start, end)) return true;
        p = end;
      }
      continue;
    }
    int runStart = -1;
    for (int p = 0; p < pages;) {
      // The state of page p speaks for every page up to spanEnd, so one read is enough for a whole
      // uniform chunk.
      const int spanEnd = SpanEnd(region.map, p);
      if (IsFreePage(region.map.Get(p))) {
        if (runStart < 0) runStart = p;
      } else if (runStart >= 0) {
        if (consider(runStart, p)) return true;
        runStart = -1;
      }
      p = spanEnd;
    }
    // Closes a run that reaches the end of the region. Runs are never joined across regions, even
    // when the regions are adjacent.
    if (runStart >= 0 && consider(runStart, pages)) return true;
  }
  return found;
}

bool MemHeap::FindFreeRun(size_t size, size_t alignment, Run& best) const {
  return SearchFreeRuns(size, alignment, best, false);
}

bool MemHeap::FindFreeRunByScan(size_t size, size_t alignment, Run& best) const {
  return SearchFreeRuns(size, alignment, best, true);
}

// Only answers where a block would go. Nothing is marked, so the same address can be given to the
// next allocation.
void* MemHeap::FindFreeRunAddress(size_t size, size_t alignment, bool plainScan) const {
  Run run;
  const bool found = plainScan ? FindFreeRunByScan(size, alignment, run) : FindFreeRun(size, alignment, run);
  return found ? regions_[run.region].base + (static_cast<size_t>(run.first) << pageShift_) : nullptr;
}

// The state byte and its two bits must change together, or the bitmap search would offer pages
// that are taken. The page counters are not touched: the caller adjusts them.
void MemHeap::SetPageState(VirtualMemoryRegion& region, int page, uint8_t state) {
  region.map.Set(page, state);
  PutBit(region.freeBits, page, IsFreePage(state));
  PutBit(region.candidateBits, page, IsDecommitCandidate(state));
}

// Tries in turn the existing regions, a further region and a flush of the low-level allocator's
// cache, searching again after each. It returns null without reporting when no run is found or the
// commit fails, so the report is up to the caller.
void* MemHeap::AllocPages(size_t size, size_t alignment) {
  Run run;
  bool found = FindFreeRun(size, alignment, run);
  if (!found && reserveAllowance_ > static_cast<int64_t>(size)) {
    const size_t want = reserveAllowance_ < static_cast<int64_t>(reserveStep_)
                            ? static_cast<size_t>(reserveAllowance_)
                            : reserveStep_;
    // A block larger than a further region cannot come from one; reserving it would only use
    // up region slots.
    if (size <= want) {
      // A region of the requested size can still lack room, because its map takes the first pages
      // and alignment may cost more. Hence the new search decides, not the reservation.
      VirtualMemoryRegion* region = ReserveRegion(want, size, want);
      if (region && region->size >= size) found = FindFreeRun(size, alignment, run);
    }
  }
  if (!found) {
    // Flushing may cause pages of this heap to be freed, so the search is repeated even though no
    // region was added.
    LowLevelAllocator.FlushCacheAll();
    found = FindFreeRun(size, alignment, run);
  }
  if (!found) return nullptr;
  if (!CommitPages(run.region, run.first, run.end, true, true)) return nullptr;
  return regions_[run.region].base + (static_cast<size_t>(run.first) << pageShift_);
}

// Commits pages [first, end) and sets their final state. When it returns false, the marks it made
// on the pages and in pagesInUse_ have been undone; free pages decommitted on the way stay
// decommitted.
bool MemHeap::CommitPages(int regionIndex, int first, int end, bool inUse, bool mayDecommit) {
  VirtualMemoryRegion& region = regions_[regionIndex];
  PageStateMap& map = region.map;
  int needed = 0;
  int uncommitted = 0;
  for (int p = first; p < end; ++p) {
    const uint8_t s = map.Get(p);
    if (!(s & kPageInUse)) ++needed;
    if (!(s & kPageCommitted)) ++uncommitted;
  }
  // Pages in use may never exceed the commit budget. Free committed pages do not count here, as
  // they can be given back to make room.
  if (commitBudget_ < static_cast<int64_t>(pageSize_) * (pagesInUse_ + needed)) return false;
  // With a budget of 100 pages, 95 committed, 80 in use and a free range of 15 pages of which 10
  // are uncommitted, 95 + 10 - 100 leaves 5 to decommit first. The budget check ensures that
  // enough free pages exist: marking the range's 5 committed pages raises the in-use count to 85,
  // leaving 10 free.
  const int64_t surplus =
      committedPages_ + uncommitted - commitBudget_ / static_cast<int64_t>(pageSize_);

  // Free committed pages of the range are taken out of reach of the decommits below.
  for (int p = first; p < end; ++p) {
    const uint8_t s = map.Get(p);
    if ((s & kPageCommitted) && !(s & kPageInUse)) {
      // The in-use mark clears the candidate bit, and the raised counter removes the page from
      // DecommitPages' count of free pages. Without both, the decommits could take storage from
      // the range being allocated.
      SetPageState(region, p, s | kPageCommitting | kPageInUse);
      ++pagesInUse_;
    }
  }
  if (surplus > 0) DecommitPages(static_cast<int>(surplus));

  if (uncommitted > 0) {
    char* address = region.base + (static_cast<size_t>(first) << pageShift_);
    const size_t bytes = static_cast<size_t>(end - first) << pageShift_;
    // Each failure gives one free page back to the system and tries again. The loop ends because
    // DecommitPages returns 0 once no free page can be given back.
    while (!system_.commit(address, bytes)) {
      if (mayDecommit && DecommitPages(1) > 0) continue;
      for (int p = first; p < end; ++p) {
        const uint8_t s = map.Get(p);
        // kPageCommitting singles out the pages marked above, so only those return to being free
        // and committed.
        if (s & kPageCommitting) {
          SetPageState(region, p, static_cast<uint8_t>(s & ~(kPageCommitting | kPageInUse)));
          --pagesInUse_;
        }
      }
      return false;
    }
  }

  const uint8_t final = static_cast<uint8_t>(kPageHeap | kPageCommitted | (inUse ? kPageInUse : 0));
  for (int p = first; p < end; ++p) {
    const uint8_t s = map.Get(p);
    // Pages marked above are already in both counters, so the in-use count is taken back if they
    // are to end up free. Pages without storage until now are counted here for the first time.
    if (s & kPageCommitting) {
      if (!inUse) --pagesInUse_;
    } else if (!(s & kPageCommitted)) {
      ++committedPages_;
      if (inUse) ++pagesInUse_;
    }
    SetPageState(region, p, final);
  }
  return true;
}

// Gives back neighbouring free pages and returns how many really went. The pages stay free heap
// pages, only without storage.
int MemHeap::DecommitRun(VirtualMemoryRegion& region, int first, int count) {
  if (count <= 0) return 0;
  auto drop = [&](int p) {
    SetPageState(region, p, static_cast<uint8_t>(region.map.Get(p) & ~kPageCommitted));
    --committedPages_;
  };
  // One call for the whole run is the usual case. If it fails, pages are tried singly, and only
  // those that succeed lose their mark, so committedPages_ follows what the system did.
  if (system_.decommit(region.base + (static_cast<size_t>(first) << pageShift_),
                       static_cast<size_t>(count) << pageShift_)) {
    for (int p = first; p < first + count; ++p) drop(p);
    return count;
  }
  int done = 0;
  for (int p = first; p < first + count; ++p) {
    if (system_.decommit(region.base + (static_cast<size_t>(p) << pageShift_), pageSize_)) {
      drop(p);
      ++done;
    } else {
      LogMessage("Decommit failed");
    }
  }
  return done;
}

// Walks the free committed pages in address order; while the free pages left to walk are no
// more than the pages still wanted, each is decommitted, so that the last ones in address order
// go back. Neighbouring pages chosen that way go back in one call.
int MemHeap::DecommitPages(int count) {
  int done = 0;
  for (;;) {
    // Must equal the number of set candidate bits. The walk below uses it to know how many
    // candidates still lie ahead without counting them first.
    int free = committedPages_ - pagesInUse_;
    int remaining = count - done;
    if (free <= 0 || remaining <= 0) break;
    int freedThisWalk = 0;
    for (int r = 0; r < regionCount_ && free > 0 && remaining > 0; ++r) {
      VirtualMemoryRegion& region = regions_[r];
      const int pages = region.map.Pages();
      // Pages chosen but not yet given back: [pendingFirst, pendingFirst + pending).
      int pendingFirst = 0;
      int pending = 0;
      auto flush = [&]() {
        // The result can be smaller than `pending`; the shortfall stays in `remaining`, to be made
        // up from later pages or by another walk.
        const int n = DecommitRun(region, pendingFirst, pending);
        remaining -= n;
        done += n;
        freedThisWalk += n;
        pending = 0;
      };
      for (int p = 0; free > 0 && remaining - pending > 0;) {
        const int candidate = NextBit<true>(region.candidateBits, p, pages);
        if (candidate >= pages) break;
        // With 10 free pages and 3 wanted, the first 7 are passed over while `free` falls to 3,
        // and then each of the last 3 is chosen.
        if (free <= remaining - pending) {
          // A gap ends the pending run, since one decommit call covers consecutive pages only.
          if (pending > 0 && candidate != pendingFirst + pending) flush();
          if (pending == 0) pendingFirst = candidate;
          ++pending;
        }
        --free;
        p = candidate + 1;
        // A failed page leaves more to do than counted: settle before deciding to stop.
        if (remaining - pending <= 0) flush();
      }
      // The pending pages belong to this region and must go back before the next region's
      // numbering starts at 0 again.
      flush();
    }
    // A walk that freed nothing would fail the same way again, so this is what ends the loop when
    // the system refuses.
    if (freedThisWalk == 0) break;
  }
  return done;
}

// Returns a block's pages to the free state. An address outside the heap is logged and otherwise
// ignored. The pages keep their storage at first, so that they can be reused without a commit; the
// end of the method decides how many to give back.
void MemHeap::FreePages(void* address, size_t size) {
  const int r = RegionOf(address);
  if (r < 0) {
    LogMessage("FreePages: %p is not in heap %s", address, name_);
    return;
  }
  VirtualMemoryRegion& region = regions_[r];
  const size_t offset = static_cast<size_t>(static_cast<char*>(address) - region.base);
  // Whole pages from the block's first page to the page holding its last byte: NewPage hands
  // out whole pages, so a size that is not a multiple of the page size still frees them all.
  int first = static_cast<int>((offset + pageSize_ - 1) >> pageShift_);
  // With 4 KiB pages, a block at offset 8192 of 5000 bytes covers pages 2 and 3: the rounded end
  // is 17287 >> 12, which is 4. For a page-aligned address a size of 0 frees nothing.
  int end = static_cast<int>((offset + size + pageSize_ - 1) >> pageShift_);
  if (end > region.map.Pages()) end = region.map.Pages();
  // The in-use count only falls here, so its value on entry tracks the peak the reserve follows.
  if (pagesInUse_ > peakInUse_) peakInUse_ = pagesInUse_;
  for (int p = first; p < end; ++p) {
    const uint8_t s = region.map.Get(p);
    // Map pages and pages not handed out are left alone (a double free changes nothing).
    if ((s & kPageHeap) && (s & kPageInUse) && !(s & kPageCommitting)) {
      SetPageState(region, p, static_cast<uint8_t>(s & ~kPageInUse));
      --pagesInUse_;
    }
  }
  // Brings the committed pages back within the commit budget first; the trim that follows may go
  // lower.
  const int64_t budgetPages = commitBudget_ / static_cast<int64_t>(pageSize_);
  if (committedPages_ > budgetPages) {
    const int surplus = static_cast<int>(committedPages_ - budgetPages);
    if (DecommitPages(surplus) < surplus) LogMessage("Nothing to decommit");
  }
  TrimCommitted();
}

// Gives free pages back once enough have gathered, but never goes below a floor of committed
// pages, so that alternating allocations and frees do not commit and decommit each time.
void MemHeap::TrimCommitted() {
  const int free = committedPages_ - pagesInUse_;
  int floor = committedFloor_;
  // The reserve follows the peak in-use count up to reserveCap_. It can raise the floor above
  // committedFloor_ but not lower it; a cap of 0 switches it off.
  if (reserveCap_ > 0) {
    const int demand = peakInUse_ < reserveCap_ ? peakInUse_ : reserveCap_;
    if (demand > floor) floor = demand;
  }
  const int aboveFloor = committedPages_ - floor;
  // One eightieth of the budget, in pages. It decides only whether to trim, not how much remains.
  // With a budget of 1600 pages it is 20; with 1000 committed, 900 in use and a floor of 950, 100
  // are free, 100 - 20 passes the test and 50 go back.
  const int64_t keep = commitBudget_ / 80 / static_cast<int64_t>(pageSize_);
  if (free >= 16 && aboveFloor > 0 && free - keep >= 16) {
    DecommitPages(free < aboveFloor ? free : aboveFloor);
  }
}

size_t MemHeap::TotalAllocated() const {
  // The sum is read while other threads count, so a free may be seen without its allocation. A
  // negative total is treated as 0 instead of becoming a huge unsigned number.
  const int64_t low = LowLevelBytes.load(std::memory_order_relaxed);
  return (static_cast<size_t>(pagesInUse_) << pageShift_) + extraBytes_ +
         (low > 0 ? static_cast<size_t>(low) : 0);
}

size_t MemHeap::TotalCommitted() const {
  return extraBytes_ + (static_cast<size_t>(committedPages_) << pageShift_) +
         LowLevelAllocator.TotalCommitted();
}

// Full region sizes, including the pages that hold the maps.
size_t MemHeap::ReservedTotal() const {
  size_t total = 0;
  for (int i = 0; i < regionCount_; ++i) total += regions_[i].size;
  return total;
}

// Frees at least `bytes` if it can, from free heap pages first and then from the low-level cache
// for the shortfall. Whole pages are given back, so the result can exceed the request: 10000 bytes
// ask for three 4 KiB pages, 12288 bytes.
size_t MemHeap::DecommitFree(size_t bytes) {
  const size_t pages = (bytes + pageSize_ - 1) >> pageShift_;
  const int wanted = pages > 0x7fffffff ? 0x7fffffff : static_cast<int>(pages);
  // Memory is short: the reserve that followed the peak starts again from what is in use now.
  peakInUse_ = pagesInUse_;
  size_t freed = static_cast<size_t>(DecommitPages(wanted)) << pageShift_;
  if (freed < bytes) freed += LowLevelAllocator.FlushCache(bytes - freed);
  return freed;
}

// Tells whether a range of `size` bytes could be reserved at this moment. Nothing stays reserved,
// so another thread may take the space before the caller does.
bool MemHeap::IsAddressRangeFree(size_t size) {
  if (cachedFreeAddress_) {
    platform::VirtualRegion q{};
    if (platform::VirtualQuery(cachedFreeAddress_, q) && q.state == platform::VirtualState::Free) {
      // The free region may begin below the remembered address, so the space is measured from that
      // address to the region's end, not by the region's size.
      const char* top = static_cast<const char*>(q.base) + q.size;
      if (top >= static_cast<const char*>(cachedFreeAddress_) &&
          static_cast<size_t>(top - static_cast<const char*>(cachedFreeAddress_)) >= size) {
        return true;
      }
    }
  }
  void* probe = system_.reserve(size);
  if (!probe) return false;
  system_.release(probe, size);
  // Kept only as an address to query next time, which saves a trial reservation while the space
  // stays free. The memory is already released and must not be accessed.
  cachedFreeAddress_ = probe;
  return true;
}

// The end of a region is exclusive. Map pages and untracked pages at the end belong to the region
// too, so a hit does not prove that the address was handed out.
int MemHeap::RegionOf(const void* address) const {
  const char* a = static_cast<const char*>(address);
  for (int i = 0; i < regionCount_; ++i) {
    if (a >= regions_[i].base && a < regions_[i].base + regions_[i].size) return i;
  }
  return -1;
}

// Gives 1 or -1, never 0, so the result must be compared with 0 and not used as a truth value.
int MemHeap::ContainsAddress(const void* address) const {
  return RegionOf(address) >= 0 ? 1 : -1;
}

int MemHeap::HeapIndexOf(const void* address) {
  // Keeps the region table steady during the lookup, as another thread may be adding a region.
  Lock();
  const int region = RegionOf(address);
  Unlock();
  // The report names four regions of a heap; the heap grows by up to 32.
  return region < 0 ? -1 : region < 3 ? region : 3;
}

// A further heap that the address-space report tells apart from the main one. While it is null,
// addresses outside the main heap give -1.
MemHeap* SecondHeap = nullptr;

// The main heap has indices 0 to 3 and the second 4 to 7, so region 1 of the second heap gives 5.
// The comparison with `main` keeps the same heap from being searched twice.
int ReportHeapIndexOf(MemHeap& main, const void* address) {
  const int index = main.HeapIndexOf(address);
  if (index >= 0) return index;
  MemHeap* second = SecondHeap;
  if (!second || second == &main) return -1;
  const int secondIndex = second->HeapIndexOf(address);
  return secondIndex < 0 ? -1 : secondIndex + 4;
}

// Heap ranges give 16 to 23 when reserved and 32 to 39 when committed; other ranges give 48 and
// 64, and free ones 0. Index 5, committed, gives 37. MemoryRegionClassName decodes these numbers,
// so both must change together.
int MemoryRegionClass(int heapIndex, bool committed, bool reserved) {
  const bool inHeap = heapIndex >= 0 && heapIndex <= 7;
  if (committed) return inHeap ? 32 + heapIndex : 64;
  if (reserved) return inHeap ? 16 + heapIndex : 48;
  return 0;
}

const char* MemoryRegionClassName(int regionClass) {
  static const char* const kReserved[8] = {"ReservedHeap",   "ReservedHeap+1", "ReservedHeap+2", "ReservedHeap+3",
                                           "ReservedHeap+4", "ReservedHeap+5", "ReservedHeap+6", "ReservedHeap+7"};
  static const char* const kCommitted[8] = {"CommittedHeap",   "CommittedHeap+1", "CommittedHeap+2",
                                            "CommittedHeap+3", "CommittedHeap+4", "CommittedHeap+5",
                                            "CommittedHeap+6", "CommittedHeap+7"};
  if (regionClass == 0) return "Free";
  if (regionClass >= 16 && regionClass < 24) return kReserved[regionClass - 16];
  if (regionClass >= 32 && regionClass < 40) return kCommitted[regionClass - 32];
  if (regionClass == 48) return "ReservedOther";
  if (regionClass == 64) return "CommittedOther";
  // An unknown class gives an empty text rather than null, so the result can go straight into a
  // %s.
  return "";
}

// Joins a range to the pending one when it follows without a gap and has the same class and type
// text; otherwise the pending line is written and a new one starts. The caller must call Flush
// after the last range. `type` is kept as a pointer, so its text must live until then.
void MemoryRegionRuns::Add(uintptr_t start, uintptr_t end, int regionClass, const char* type) {
  if (class_ == regionClass && end_ == start && std::strcmp(type_, type) == 0) {
    end_ = end;
    return;
  }
  Flush();
  start_ = start;
  end_ = end;
  class_ = regionClass;
  type_ = type;
}

void MemoryRegionRuns::Flush() {
  // A negative class means that nothing is pending, so a repeated Flush, or one without any Add,
  // writes nothing.
  if (class_ < 0) return;
  ReportMessage("Region: %p,%lld KB,%s %s", reinterpret_cast<void*>(start_),
                static_cast<long long>((end_ - start_) / 1024), MemoryRegionClassName(class_), type_);
  class_ = -1;
}

// Gives 0 for an address outside the heap and for the untracked pages at a region's end.
uint8_t MemHeap::PageState(const void* address) const {
  const int r = RegionOf(address);
  if (r < 0) return 0;
  const size_t page = static_cast<size_t>(static_cast<const char*>(address) - regions_[r].base) >> pageShift_;
  if (page >= static_cast<size_t>(regions_[r].map.Pages())) return 0;
  return regions_[r].map.Get(static_cast<int>(page));
}

void MemoryStatusReportLines() {
  platform::MemoryStatus status{};
  // If the query fails, the figures are reset so that the lines show zeros instead of partly
  // filled values.
  if (!platform::GetMemoryStatus(status)) status = platform::MemoryStatus{};
  // Every format passed here must take a long long in MiB and then an unsigned long long in bytes,
  // in that order.
  auto line = [](const char* format, uint64_t bytes) {
    ReportMessage(format, static_cast<long long>(bytes / kHeapMiB), static_cast<unsigned long long>(bytes));
  };
  line("Virtual memory total %lld MB (%llu B)", status.totalVirtual);
  line("Virtual memory free %lld MB (%llu B)", status.availVirtual);
  line("Physical memory free %lld MB (%llu B)", status.availPhys);
  line("Page file free %lld MB (%llu B)", status.availPageFile);
  line("Process working set %lld MB (%llu B)", platform::ProcessWorkingSetSize());
  line("Process page file used %lld MB (%llu B)", platform::ProcessPagefileUsage());
}

// Level 0 writes the system figures, level 1 adds the address-space totals, and higher levels also
// list the single regions.
void MemHeap::MemoryStatusReport(int level) {
  MemoryStatusReportLines();
  if (level > 0) AddressSpaceReport(level > 1);
}

// Walks the application address space from one system region to the next, adding up sizes. Other
// threads may map or release memory meanwhile, so the totals are not a picture of one instant.
void MemHeap::AddressSpaceReport(bool detail) {
  using platform::VirtualState;
  using platform::VirtualType;
  uint64_t freeTotal = 0, longestFree = 0, busy = 0, reserved = 0, committed = 0, mapped = 0;
  uint64_t smallSize = 0;
  int smallCount = 0;

  MemoryRegionRuns runs;

  const uintptr_t top = platform::MaxApplicationAddress();
  for (uintptr_t at = platform::MinApplicationAddress(); at < top;) {
    platform::VirtualRegion q{};
    // Moves on by one page when the query fails or gives an empty region; without this the loop
    // would stay at the same address.
    if (!platform::VirtualQuery(reinterpret_cast<void*>(at), q) || q.size == 0) {
      at += pageSize_;
      continue;
    }
    const uintptr_t base = reinterpret_cast<uintptr_t>(q.base);
    // The region may begin before the current position; counting from there would include bytes
    // already passed.
    const uintptr_t start = base > at ? base : at;
    uintptr_t end = base + q.size;
    if (end > top) end = top;
    if (end <= start) {
      at += pageSize_;
      continue;
    }
    const uint64_t bytes = end - start;
    const bool isCommitted = q.state == VirtualState::Committed;
    const bool isReserved = q.state == VirtualState::Reserved;
    // Free ranges need no lookup. Other ranges are assigned to a heap by their first byte.
    const int heapIndex =
        q.state == VirtualState::Free ? -1 : ReportHeapIndexOf(*this, reinterpret_cast<void*>(start));
    const int regionClass = MemoryRegionClass(heapIndex, isCommitted, isReserved);
    if (q.state == VirtualState::Free) {
      freeTotal += bytes;
      if (bytes > longestFree) longestFree = bytes;
    } else {
      busy += bytes;
      if (isReserved) reserved += bytes;
      else committed += bytes;
      // Mapped bytes are a subset of the busy total, already counted as reserved or committed, so
      // the figures must not be added together.
      if (q.type == VirtualType::Mapped) {
        mapped += bytes;
        if (bytes <= 8192) {
          ++smallCount;
          smallSize += bytes;
        }
      }
    }
    const char* type = q.type == VirtualType::Private  ? "PRIVATE"
                       : q.type == VirtualType::Mapped ? "MAPPED"
                       : q.type == VirtualType::Image  ? "IMAGE"
                                                       : "";
    if (detail) runs.Add(start, end, regionClass, type);
    at = end;
  }
  // Writes the last pending line, which no further Add would push out. Without `detail` nothing
  // was added and this does nothing.
  runs.Flush();
  ReportMessage("Longest free VM region: %llu B", static_cast<unsigned long long>(longestFree));
  ReportMessage("VM busy %llu B (reserved %llu B, committed %llu B, mapped %llu B), free %llu B",
                static_cast<unsigned long long>(busy), static_cast<unsigned long long>(reserved),
                static_cast<unsigned long long>(committed), static_cast<unsigned long long>(mapped),
                static_cast<unsigned long long>(freeTotal));
  ReportMessage("Small mapped regions: %d, size %llu B", smallCount,
                static_cast<unsigned long long>(smallSize));
}

void MemHeap::PageOutOfMemoryReport(size_t requested) {
  // The flag and the status lines come before ErrorMessage, which may end the process.
  OutOfMemoryReported.store(true);
  MemoryStatusReport(1);
  CheckPageFileSpace();
  // The free figure is reserved space minus pages in use, so it includes pages without storage and
  // scattered gaps. It can exceed the request and the allocation still fail, for want of one long
  // enough run or of commit budget.
  const size_t reserved = ReservedTotal();
  const size_t used = static_cast<size_t>(pagesInUse_) << pageShift_;
  ErrorMessage("Out of memory (pages) (requested %lld KB).\nReserved: %lld KB.\nTotal free %lld KB\n",
               static_cast<long long>(requested / 1024), static_cast<long long>(reserved / 1024),
               static_cast<long long>((reserved > used ? reserved - used : 0) / 1024));
}

// ---------------------------------------------------------------------------------------------
// MemHeapLocked

MemHeapLocked::MemHeapLocked(const char* name, size_t size, size_t alignment,
                             MemHeap** rawPointerSlot, const VirtualMemoryFunctions* system)
    : MemHeap(name, size, alignment, rawPointerSlot, system) {}

MemHeapLocked::~MemHeapLocked() = default;

// The lock covers this one step. It is dropped on return, so the list can change between two steps
// of a walk unless the caller keeps it from changing.
IMemoryFreeOnDemand* MemHeapLocked::GetFirstFreeOnDemand() {
  platform::ScopedCriticalSection lock(lock_);
  return MemHeap::GetFirstFreeOnDemand();
}

IMemoryFreeOnDemand* MemHeapLocked::GetNextFreeOnDemand(IMemoryFreeOnDemand* current) {
  platform::ScopedCriticalSection lock(lock_);
  return MemHeap::GetNextFreeOnDemand(current);
}

IMemoryFreeOnDemand* MemHeapLocked::GetFirstFreeOnDemandLowLevel() {
  platform::ScopedCriticalSection lock(lock_);
  return MemHeap::GetFirstFreeOnDemandLowLevel();
}

IMemoryFreeOnDemand* MemHeapLocked::GetNextFreeOnDemandLowLevel(IMemoryFreeOnDemand* current) {
  platform::ScopedCriticalSection lock(lock_);
  return MemHeap::GetNextFreeOnDemandLowLevel(current);
}

int IsFromHeap(const void* address) {
  // Copied once, so the null test and the call use the same pointer. Without a default heap every
  // address gives -1.
  MemHeap* heap = DefaultHeap;
  return heap && heap->ContainsAddress(address) > 0 ? 1 : -1;
}
