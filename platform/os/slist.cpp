#include "platform/os/slist.hpp"

#include "platform/os/thread.hpp"

#if !defined(__x86_64__)
#error "SList needs the 128-bit compare-and-swap of x86-64"
#endif

// ThreadSanitizer does not see through the compare-and-swap below (inline assembly): without
// the hand-over marked for it, every entry read after a pop or flush would be reported as a race
// with the push that linked it.
#if defined(__SANITIZE_THREAD__)
#define SLIST_MARK_HANDOVER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SLIST_MARK_HANDOVER 1
#endif
#endif
#ifdef SLIST_MARK_HANDOVER
#include <sanitizer/tsan_interface.h>
#endif

namespace platform {
namespace {

// A push publishes its entry's link with the header it swaps in; a pop or flush that takes the
// header takes the link with it. The processor's locked compare-and-swap orders both; these
// only tell the thread sanitizer.
inline void MarkPublish(const void* header) {
#ifdef SLIST_MARK_HANDOVER
  __tsan_release(const_cast<void*>(header));
#else
  (void)header;
#endif
}

inline void MarkTake(const void* header) {
#ifdef SLIST_MARK_HANDOVER
  __tsan_acquire(const_cast<void*>(header));
#else
  (void)header;
#endif
}

struct Header {
  uint64_t first;
  uint64_t counts;  // depth | sequence << 32
};

// Two 64-bit loads; a torn pair is harmless because the compare-and-swap checks both halves.
Header Load(const uint64_t* header) {
  Header h;
  h.first = __atomic_load_n(&header[0], __ATOMIC_ACQUIRE);
  h.counts = __atomic_load_n(&header[1], __ATOMIC_ACQUIRE);
  return h;
}

bool CompareExchange(uint64_t* header, Header& expected, const Header& desired) {
  bool swapped;
  asm volatile("lock cmpxchg16b %1"
               : "=@ccz"(swapped), "+m"(*reinterpret_cast<volatile unsigned __int128*>(header)),
                 "+a"(expected.first), "+d"(expected.counts)
               : "b"(desired.first), "c"(desired.counts)
               : "memory");
  return swapped;
}

uint64_t NextCounts(uint64_t counts, int depthChange) {
  const uint32_t depth = uint32_t(counts) + uint32_t(depthChange);
  const uint32_t sequence = uint32_t(counts >> 32) + 1;
  return uint64_t(depth) | (uint64_t(sequence) << 32);
}

class SpinGuard {
public:
  explicit SpinGuard(std::atomic_flag& flag) : flag_(flag) {
    for (int spins = 0; flag_.test_and_set(std::memory_order_acquire); ++spins)
      if (spins >= 64) YieldThread();
  }
  ~SpinGuard() { flag_.clear(std::memory_order_release); }

private:
  std::atomic_flag& flag_;
};

}  // namespace

SListEntry* SList::Push(SListEntry* entry) {
  Header expected = Load(header_);
  Header desired;
  do {
    entry->next = reinterpret_cast<SListEntry*>(expected.first);
    desired.first = reinterpret_cast<uint64_t>(entry);
    desired.counts = NextCounts(expected.counts, +1);
    MarkPublish(header_);
  } while (!CompareExchange(header_, expected, desired));
  return reinterpret_cast<SListEntry*>(expected.first);
}

SListEntry* SList::Pop() {
  SpinGuard guard(popLock_);
  Header expected = Load(header_);
  Header desired;
  do {
    if (expected.first == 0) return nullptr;
    MarkTake(header_);
    // Safe under the pop lock: only pushes run meanwhile, and they never unlink this entry.
    desired.first = reinterpret_cast<uint64_t>(reinterpret_cast<SListEntry*>(expected.first)->next);
    desired.counts = NextCounts(expected.counts, -1);
  } while (!CompareExchange(header_, expected, desired));
  return reinterpret_cast<SListEntry*>(expected.first);
}

SListEntry* SList::Flush() {
  SpinGuard guard(popLock_);
  Header expected = Load(header_);
  Header desired;
  do {
    if (expected.first == 0) return nullptr;
    desired.first = 0;
    desired.counts = NextCounts(expected.counts, -int(uint32_t(expected.counts)));
  } while (!CompareExchange(header_, expected, desired));
  MarkTake(header_);
  return reinterpret_cast<SListEntry*>(expected.first);
}

uint32_t SList::Depth() const {
  return uint32_t(__atomic_load_n(&header_[1], __ATOMIC_ACQUIRE));
}

}  // namespace platform
