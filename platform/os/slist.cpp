#include "platform/os/slist.hpp"

#include "platform/os/thread.hpp"

#if !defined(__x86_64__)
#error "SList needs the 128-bit compare-and-swap of x86-64"
#endif

// The stack's compare-and-swap is an instruction the thread sanitizer cannot see: it is told
// that a push publishes what was written before it and that a pop sees what the pushes wrote.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SIM_SLIST_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define SIM_SLIST_TSAN 1
#endif
#ifdef SIM_SLIST_TSAN
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#define SIM_SLIST_PUBLISH(address) __tsan_release(address)
#define SIM_SLIST_OBSERVE(address) __tsan_acquire(address)
#else
#define SIM_SLIST_PUBLISH(address) ((void)0)
#define SIM_SLIST_OBSERVE(address) ((void)0)
#endif

namespace platform {
namespace {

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
    SIM_SLIST_PUBLISH(header_);
  } while (!CompareExchange(header_, expected, desired));
  return reinterpret_cast<SListEntry*>(expected.first);
}

SListEntry* SList::Pop() {
  SpinGuard guard(popLock_);
  Header expected = Load(header_);
  Header desired;
  do {
    SIM_SLIST_OBSERVE(header_);
    if (expected.first == 0) return nullptr;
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
    SIM_SLIST_OBSERVE(header_);
    if (expected.first == 0) return nullptr;
    desired.first = 0;
    desired.counts = NextCounts(expected.counts, -int(uint32_t(expected.counts)));
  } while (!CompareExchange(header_, expected, desired));
  return reinterpret_cast<SListEntry*>(expected.first);
}

uint32_t SList::Depth() const {
  return uint32_t(__atomic_load_n(&header_[1], __ATOMIC_ACQUIRE));
}

}  // namespace platform
