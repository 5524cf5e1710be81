/*
 * Frees memory held by registered helpers when the process goes over its memory or address-space
 * limits. Helpers sit in three priority-ordered lists: the heap's and the low-level one, both
 * owned by the default heap, and a system list kept here. MemoryBudgetCheck measures the excess,
 * ReleaseFromLists gathers candidates under the heap lock, and ReleaseByPriority frees from
 * whichever helper holds most for its priority. The lock is taken again inside sections that
 * already hold it, so it has to be recursive.
 */
#include "core/memory/memory_free_on_demand.hpp"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/memory/mem_functions.hpp"
#include "core/memory/mem_heap.hpp"

namespace {

constexpr int64_t kMaxOthersBoost = 0x200000;  // 2 MiB
// Matches MemHeap::kReserveStep, so the probe asks whether a largest-size further region could
// still be reserved.
constexpr size_t kAddressProbeSize = 16u << 20;
constexpr int64_t kAddressReleaseStep = 4 << 20;
constexpr int kMaxLowLevelHelpers = 32;

// A priority of 0 or below would divide by zero; such a helper counts as keeping nearly
// nothing, so it is released first.
constexpr double kMinPriority = 1e-6;

double SafePriority(const IMemoryFreeOnDemand* helper) {
  const double p = helper->Priority();
  return p > kMinPriority ? p : kMinPriority;
}

// An array that lives on the stack for up to N entries, so that a release does not need the
// allocator that is running short.
template <class T, int N>
class InlineArray {
public:
  // The entry after the Nth copies all local entries into the vector, and from then on Data()
  // points there. A pointer taken from Data() earlier must therefore not be used after another
  // Add.
  void Add(const T& value) {
    if (count_ < N && overflow_.empty()) {
      local_[count_++] = value;
      return;
    }
    if (overflow_.empty()) overflow_.assign(local_, local_ + count_);
    overflow_.push_back(value);
    ++count_;
  }
  T* Data() { return overflow_.empty() ? local_ : overflow_.data(); }
  int Size() const { return count_; }

private:
  T local_[N] = {};
  std::vector<T> overflow_;
  int count_ = 0;
};

std::atomic<uint32_t> GFrameID{0};
std::atomic<size_t (*)()> GFileCacheStoreBytes{nullptr};

int64_t FileCacheStoreBytes() {
  // The pointer is loaded once, so a concurrent change to null cannot slip in between the test and
  // the call.
  size_t (*source)() = GFileCacheStoreBytes.load();
  return source ? static_cast<int64_t>(source()) : 0;
}

// Limits and totals are subtracted as signed numbers; a plain cast of a huge value would turn
// negative and reverse the comparison.
int64_t ClampToSigned(uint64_t value) {
  return value > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(value);
}

// The extra helpers of the budget check: the low-level list (at most 32) and the one the
// application may offer. The caller holds the enumerator.
template <int N>
void BuildBudgetExtras(Memory::LockedFreeOnDemandEnumerator& e, InlineArray<IMemoryFreeOnDemand*, N>& extra) {
  // ReleaseFromLists by itself only watches low-level helpers for comparison; passing them as
  // extras makes them release candidates too. Helpers past the 32nd are left out, which keeps the
  // callers' arrays of 33 on the stack, with one place for the application's helper.
  int lowLevel = 0;
  for (IMemoryFreeOnDemand* h = e.GetFirstFreeOnDemandLowLevel(); h; h = e.GetNextFreeOnDemandLowLevel(h)) {
    if (lowLevel == kMaxLowLevelHelpers) {
      LogMessage("Too many low-level allocators");
      break;
    }
    extra.Add(h);
    ++lowLevel;
  }
  if (AppFreeOnDemandOwner* owner = AppFreeOnDemandLink.GetLink()) {
    if (IMemoryFreeOnDemand* h = owner->GetFreeOnDemandMemory()) extra.Add(h);
  }
}

template <int N>
void AddListItems(FreeOnDemandList& list, InlineArray<FreeOnDemandReleaseItem, N>& items) {
  for (IMemoryFreeOnDemand* h = list.First(); h; h = list.Next(h)) {
    FreeOnDemandReleaseItem item;
    item.helper = h;
    items.Add(item);
  }
}

}  // namespace

LLink<AppFreeOnDemandOwner> AppFreeOnDemandLink;

// ---------------------------------------------------------------------------------------------
// Helpers and lists

IMemoryFreeOnDemand::~IMemoryFreeOnDemand() {
  // Unlinking changes the neighbours' pointers, so it happens under the lock that list walks hold.
  // Without a default heap there is no such lock to take.
  if (MemHeap* heap = DefaultHeap) {
    heap->Lock();
    Unlink();
    heap->Unlock();
  } else {
    Unlink();
  }
}

// Whole items are freed until the sum reaches the size, so the result can exceed it: with items of
// 60 bytes, Free(100) returns 120. A result below the request means nothing more could be freed.
// Free(1) frees a single item, which ReleaseByPriority builds on.
size_t MemoryFreeOnDemandHelper::Free(size_t size) {
  size_t sum = 0;
  while (sum < size) {
    const size_t freed = FreeOneItem();
    if (freed == 0) break;
    sum += freed;
  }
  return sum;
}

size_t MemoryFreeOnDemandHelper::FreeAll() {
  // No real sum reaches SIZE_MAX, so the loop in Free ends only when FreeOneItem returns 0.
  return Free(SIZE_MAX);
}

// Keeps the list in ascending priority, with equals in order of arrival: a new 2 put into 1, 2, 3
// lands just before the 3. Unlinking first makes a repeated registration a move. The priority is
// read only here, so a later change takes effect on the next registration.
void InsertFreeOnDemandByPriority(FreeOnDemandList& list, IMemoryFreeOnDemand* helper) {
  helper->Unlink();
  const float priority = helper->Priority();
  IMemoryFreeOnDemand* at = list.First();
  while (at && !(at->Priority() > priority)) at = list.Next(at);
  if (!at) {
    list.Insert(helper);
    return;
  }
  TLinkBidir<0>* node = helper;
  TLinkBidir<0>* before = at;
  // Links the node in front of `at`. The old predecessor is reached through before->prev_, so that
  // pointer has to be overwritten last.
  node->prev_ = before->prev_;
  node->next_ = before;
  before->prev_->next_ = node;
  before->prev_ = node;
}

FreeOnDemandList& SystemFreeOnDemandList() {
  // Never destroyed: helpers of the sound systems may leave it during exit.
  static FreeOnDemandList* list = new FreeOnDemandList;
  return *list;
}

void RegisterFreeOnDemandMemory(IMemoryFreeOnDemand* helper) {
  MemHeap* heap = DefaultHeap;
  // With no default heap the registration is dropped silently; the helper is not queued for later.
  if (!heap || !helper) return;
  heap->Lock();
  InsertFreeOnDemandByPriority(heap->HeapFreeOnDemandList(), helper);
  heap->Unlock();
}

void RegisterFreeOnDemandSystemMemory(IMemoryFreeOnDemand* helper) {
  // This list does not belong to the heap, so registration also works while no default heap
  // exists.
  if (helper) InsertFreeOnDemandByPriority(SystemFreeOnDemandList(), helper);
}

void RegisterFreeOnDemandLowLevelMemory(IMemoryFreeOnDemand* helper) {
  MemHeap* heap = DefaultHeap;
  if (!heap || !helper) return;
  heap->Lock();
  InsertFreeOnDemandByPriority(heap->LowLevelFreeOnDemandList(), helper);
  heap->Unlock();
}

namespace Memory {

// The heap is remembered at construction, so the destructor unlocks the same one even if
// DefaultHeap changes in between. With no heap, both lists appear empty.
LockedFreeOnDemandEnumerator::LockedFreeOnDemandEnumerator() : enumerator_(DefaultHeap) {
  if (enumerator_) enumerator_->Lock();
}

LockedFreeOnDemandEnumerator::~LockedFreeOnDemandEnumerator() {
  if (enumerator_) enumerator_->Unlock();
}

IMemoryFreeOnDemand* LockedFreeOnDemandEnumerator::GetFirstFreeOnDemand() {
  return enumerator_ ? enumerator_->GetFirstFreeOnDemand() : nullptr;
}
IMemoryFreeOnDemand* LockedFreeOnDemandEnumerator::GetNextFreeOnDemand(IMemoryFreeOnDemand* current) {
  return enumerator_ ? enumerator_->GetNextFreeOnDemand(current) : nullptr;
}
IMemoryFreeOnDemand* LockedFreeOnDemandEnumerator::GetFirstFreeOnDemandLowLevel() {
  return enumerator_ ? enumerator_->GetFirstFreeOnDemandLowLevel() : nullptr;
}
IMemoryFreeOnDemand* LockedFreeOnDemandEnumerator::GetNextFreeOnDemandLowLevel(IMemoryFreeOnDemand* current) {
  return enumerator_ ? enumerator_->GetNextFreeOnDemandLowLevel(current) : nullptr;
}

}  // namespace Memory

// ---------------------------------------------------------------------------------------------
// Release policy

uint64_t ReleaseByPriority(int64_t amount, FreeOnDemandReleaseItem* items, int itemCount,
                           IMemoryFreeOnDemand* const* others, int otherCount) {
  // Frees about `amount` bytes from the items, one small release at a time, always from the one
  // most above its share. `others` are only compared against and never released from here. The
  // items' controlled and active fields are filled in here, so callers need to set only the
  // helper.
  if (itemCount <= 0) return 0;
  uint64_t total = 0;
  double prioritySum = 0;
  double maxRatio = 0;
  for (int i = 0; i < itemCount; ++i) {
    FreeOnDemandReleaseItem& item = items[i];
    item.controlled = item.helper->MemoryControlled();
    item.active = item.controlled > 0;
    total += item.controlled;
    const double priority = SafePriority(item.helper);
    prioritySum += priority;
    const double ratio = static_cast<double>(item.controlled) / priority;
    if (ratio > maxRatio) maxRatio = ratio;
  }

  // When the items are more overweight than the heaviest watched helper, release more so that
  // they come down towards its level.
  if (otherCount > 0) {
    // A negative amount means there is still room. That room is added to each watched helper's
    // bytes, making the boost less likely: with amount -1 MiB, a helper of 3 MiB counts as 4 MiB.
    const int64_t negativePart = amount < 0 ? amount : 0;
    const IMemoryFreeOnDemand* heaviest = nullptr;
    double heaviestRatio = 0;
    int64_t heaviestBytes = 0;
    for (int i = 0; i < otherCount; ++i) {
      if (!others[i]) continue;
      const int64_t x = ClampToSigned(others[i]->MemoryControlled()) - negativePart;
      const double r = static_cast<double>(x) / SafePriority(others[i]);
      if (r > heaviestRatio) {
        heaviestRatio = r;
        heaviest = others[i];
        heaviestBytes = x;
      }
    }
    if (heaviest && maxRatio > heaviestRatio) {
      // The size the heaviest watched helper would have at the items' worst ratio. With 4 MiB at
      // priority 2 its ratio is 2 MiB; if the items reach 2.5 MiB, the target is 5 MiB and the
      // amount grows by 1 MiB. This can start a release even when the amount was zero or negative.
      const double target = static_cast<double>(heaviestBytes) / heaviestRatio * maxRatio;
      if (target > static_cast<double>(heaviestBytes)) {
        int64_t grow = static_cast<int64_t>(std::llround(target)) - heaviestBytes;
        if (grow > kMaxOthersBoost) grow = kMaxOthersBoost;
        amount += grow;
      }
    }
  }

  if (amount <= 0) return 0;
  const uint64_t wanted = static_cast<uint64_t>(amount);
  // The bytes that may remain: of 10 held with 4 wanted, 6. When everything is wanted the goal is
  // 1 rather than 0, because the shares below are divisors.
  const uint64_t goal = total > wanted ? total - wanted : 1;
  if (total <= goal) return 0;

  uint64_t released = 0;
  for (;;) {
    // The item that most exceeds its priority-weighted share of the goal.
    int best = -1;
    double bestScore = 0;
    for (int i = 0; i < itemCount; ++i) {
      if (!items[i].active) continue;
      // With a goal of 60 and priorities 1 and 2, the shares are 20 and 40. If both items hold 50,
      // they score 2.5 and 1.25, so the low-priority one gives first.
      const double share = static_cast<double>(goal) * SafePriority(items[i].helper) / prioritySum;
      const double score = static_cast<double>(items[i].controlled) / share;
      if (best < 0 || score > bestScore) {
        best = i;
        bestScore = score;
      }
    }
    if (best < 0) break;
    FreeOnDemandReleaseItem& item = items[best];
    // Asking for one byte gets the smallest step a helper offers, and scores are recomputed after
    // it, so the burden moves between helpers as they shrink.
    const size_t freed = item.helper->Free(1);
    if (freed == 0) {
      // A helper with nothing to give drops out for the rest of this call; otherwise it could be
      // picked forever.
      item.active = false;
    } else {
      // A helper may free more than it reported, so the unsigned subtractions stop at 0 instead of
      // wrapping.
      item.controlled = item.controlled > freed ? item.controlled - freed : 0;
      total = total > freed ? total - freed : 0;
      released += freed;
    }
    if (total <= goal) break;
  }
  return released;
}

uint64_t ReleaseFromLists(int64_t amount, bool all, IMemoryFreeOnDemand* const* extra, int extraCount) {
  // Held until the return, so the lists stay locked while helpers are gathered and released. With
  // `all` false, only helpers that use address space take part, both as items and as watched ones.
  Memory::LockedFreeOnDemandEnumerator e;
  auto takes = [all](const IMemoryFreeOnDemand* h) { return all || h->UsesAddressSpace(); };

  InlineArray<FreeOnDemandReleaseItem, 128> items;
  auto add = [&](IMemoryFreeOnDemand* h, bool system) {
    if (!h || !takes(h)) return;
    FreeOnDemandReleaseItem item;
    item.helper = h;
    item.system = system;
    items.Add(item);
  };
  for (int i = 0; i < extraCount; ++i) add(extra[i], false);
  for (IMemoryFreeOnDemand* h = e.GetFirstFreeOnDemand(); h; h = e.GetNextFreeOnDemand(h)) add(h, false);
  FreeOnDemandList& system = SystemFreeOnDemandList();
  for (IMemoryFreeOnDemand* h = system.First(); h; h = system.Next(h)) add(h, true);

  InlineArray<IMemoryFreeOnDemand*, 32> others;
  for (IMemoryFreeOnDemand* h = e.GetFirstFreeOnDemandLowLevel(); h; h = e.GetNextFreeOnDemandLowLevel(h)) {
    if (takes(h)) others.Add(h);
  }
  return ReleaseByPriority(amount, items.Data(), items.Size(), others.Data(), others.Size());
}

uint64_t ReleaseCachedMemory() {
  // Empties the helpers of the heap and system lists whatever their priority; the low-level list
  // is not touched.
  Memory::LockedFreeOnDemandEnumerator e;
  uint64_t released = 0;
  // The next helper is taken before the release, in case a cache leaves its list on releasing.
  for (IMemoryFreeOnDemand* h = e.GetFirstFreeOnDemand(); h;) {
    IMemoryFreeOnDemand* next = e.GetNextFreeOnDemand(h);
    released += h->FreeAll();
    h = next;
  }
  FreeOnDemandList& system = SystemFreeOnDemandList();
  for (IMemoryFreeOnDemand* h = system.First(); h;) {
    IMemoryFreeOnDemand* next = system.Next(h);
    released += h->FreeAll();
    h = next;
  }
  return released;
}

size_t ReleaseLowLevel(size_t size) {
  MemHeap* heap = DefaultHeap;
  if (!heap) return 0;
  heap->Lock();
  const size_t released = ReleasePages(heap->LowLevelFreeOnDemandList(), size);
  heap->Unlock();
  return released;
}

size_t ReleasePages(FreeOnDemandList& list, size_t size) {
  // The caller holds the heap lock. No watched helpers are passed, so the amount is not boosted
  // and a size of 0 releases nothing.
  InlineArray<FreeOnDemandReleaseItem, 32> items;
  AddListItems(list, items);
  const uint64_t released =
      ReleaseByPriority(ClampToSigned(size), items.Data(), items.Size(), nullptr, 0);
  return released > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(released);
}

void MemoryBudgetCheck() {
  MemHeap* heap = DefaultHeap;
  if (!heap) return;
  const int64_t used = ClampToSigned(GMemFunctions->TotalAllocated());
  const int64_t store = FileCacheStoreBytes();
  // File cache store bytes count against the memory limit but not the address-space limit: 900 MB
  // used plus 150 MB of store exceeds a 1000 MB limit by 50 MB.
  const int64_t overMemory = used - ClampToSigned(MemoryLimit) + store;
  const int64_t overAddress = used - ClampToSigned(AddressSpaceLimit);
  if (overMemory > 0 || overAddress > 0) {
    // Keeps the collected helper pointers valid against unlinking on other threads until the
    // release is done.
    Memory::LockedFreeOnDemandEnumerator e;
    InlineArray<IMemoryFreeOnDemand*, kMaxLowLevelHelpers + 1> extra;
    BuildBudgetExtras(e, extra);
    // Address space goes first and restricts the release to helpers that use it; a memory excess
    // is then not handled separately in this call.
    if (overAddress > 0) {
      ReleaseFromLists(overAddress, false, extra.Data(), extra.Size());
    } else {
      ReleaseFromLists(overMemory, true, extra.Data(), extra.Size());
    }
  }

  // Read after the release above, so that pages it already gave back are not demanded a second
  // time.
  const int64_t committedOver = ClampToSigned(GMemFunctions->TotalCommitted()) - ClampToSigned(MemoryLimit) + store;
  if (committedOver > 0) {
    heap->Lock();
    heap->DecommitFree(static_cast<size_t>(committedOver));
    heap->Unlock();
  }

  // Releases in steps of about 4 MiB until 16 MiB can be reserved in one piece. Freed bytes need
  // not be adjacent, hence the new probe after each step. A round that frees nothing ends the loop
  // with a status report.
  for (;;) {
    heap->Lock();
    const bool roomLeft = heap->IsAddressRangeFree(kAddressProbeSize);
    heap->Unlock();
    if (roomLeft) break;
    uint64_t released;
    {
      Memory::LockedFreeOnDemandEnumerator e;
      InlineArray<IMemoryFreeOnDemand*, kMaxLowLevelHelpers + 1> extra;
      BuildBudgetExtras(e, extra);
      released = ReleaseFromLists(kAddressReleaseStep, false, extra.Data(), extra.Size());
    }
    if (released == 0) {
      heap->Lock();
      heap->MemoryStatusReport(1);
      heap->Unlock();
      break;
    }
  }
}

void StartUsagePeriod() {
  if (!DefaultHeap) return;
  // Advanced before the helpers are told, so one that reads FreeOnDemandFrameID in NewUsagePeriod
  // sees the new number. Without a default heap the number stands still.
  GFrameID.fetch_add(1, std::memory_order_relaxed);
  Memory::LockedFreeOnDemandEnumerator e;
  for (IMemoryFreeOnDemand* h = e.GetFirstFreeOnDemand(); h; h = e.GetNextFreeOnDemand(h)) h->NewUsagePeriod();
  FreeOnDemandList& system = SystemFreeOnDemandList();
  for (IMemoryFreeOnDemand* h = system.First(); h; h = system.Next(h)) h->NewUsagePeriod();
  for (IMemoryFreeOnDemand* h = e.GetFirstFreeOnDemandLowLevel(); h; h = e.GetNextFreeOnDemandLowLevel(h)) {
    h->NewUsagePeriod();
  }
}

uint32_t FreeOnDemandFrameID() {
  return GFrameID.load(std::memory_order_relaxed);
}

void SetFileCacheStoreBytesSource(size_t (*source)()) {
  // Passing null removes the source, and the store then counts as 0 bytes.
  GFileCacheStoreBytes.store(source);
}
