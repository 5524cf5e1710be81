#include "core/strings/rstring_pool.hpp"

#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/memory/mem_functions.hpp"
#include "core/strings/text_hash.hpp"

namespace {

template <bool kFold>
inline uint32_t Fold(uint32_t c) {
  return text_hash::FoldByte<kFold>(c);
}

// The hash and the length of a NUL-terminated text, from one pass.
template <bool kFold>
inline uint32_t HashAndLength(const char* text, uint32_t& length) {
  size_t n = 0;
  const uint32_t h = text_hash::HashTerminated<kFold>(text, &n);
  length = static_cast<uint32_t>(n);
  return h;
}

// The same hash over `length` bytes known to hold no NUL.
template <bool kFold>
inline uint32_t HashKnownLength(const char* text, uint32_t length) {
  return text_hash::HashBytes<kFold>(text, length);
}

}  // namespace

uint32_t RStringPoolCaseTraits::HashN(const char* text, uint32_t length) { return HashKnownLength<false>(text, length); }

uint32_t RStringPoolNoCaseTraits::HashN(const char* text, uint32_t length) { return HashKnownLength<true>(text, length); }

bool RStringPoolNoCaseTraits::IsEqualN(const char* a, const char* b, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) {
    if (a[i] != b[i] && Fold<true>(static_cast<unsigned char>(a[i])) != Fold<true>(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

uint32_t RStringPoolCaseTraits::Hash(const char* text) {
  uint32_t length;
  return HashAndLength<false>(text, length);
}

uint32_t RStringPoolCaseTraits::HashLength(const char* text, uint32_t& length) { return HashAndLength<false>(text, length); }

uint32_t RStringPoolNoCaseTraits::Hash(const char* text) {
  uint32_t length;
  return HashAndLength<true>(text, length);
}

uint32_t RStringPoolNoCaseTraits::HashLength(const char* text, uint32_t& length) { return HashAndLength<true>(text, length); }

namespace {

// Empties a global pool when the process exits. The pool object itself is never destroyed, so
// interned strings released later (by other modules' exit-time destructors) still find a valid,
// empty pool.
template <class Pool>
struct PoolExitClear {
  Pool* pool;
  ~PoolExitClear() { pool->Clear(true); }
};

}  // namespace

template <class Traits>
RStringPoolT<Traits>& RStringPoolT<Traits>::Global() {
  alignas(RStringPoolT) static unsigned char storage[sizeof(RStringPoolT)];
  static RStringPoolT* const pool = new (storage) RStringPoolT();
  static PoolExitClear<RStringPoolT> clear{pool};
  return *pool;
}

template <class Traits>
const RStringCT& RStringPoolT<Traits>::NullItem() {
  static const RStringCT null;
  return null;
}

namespace {

// A bucket array is one block of the global allocator aligned to a cache line by hand (blocks
// are 16-byte aligned): the block's own address is kept in the word before the first bucket.
constexpr size_t kLine = 64;

void* NewLineAligned(size_t bytes) {
  char* raw = static_cast<char*>(GMemFunctions->New(bytes + kLine));
  char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(raw) + kLine) & ~(uintptr_t)(kLine - 1));
  reinterpret_cast<void**>(aligned)[-1] = raw;
  return aligned;
}

void DeleteLineAligned(void* aligned) {
  if (aligned) GMemFunctions->Delete(reinterpret_cast<void**>(aligned)[-1]);
}

}  // namespace

template <class Traits>
typename RStringPoolT<Traits>::Bucket* RStringPoolT<Traits>::NewBuckets(int n) {
  if (n <= 0) return nullptr;
  Bucket* buckets = static_cast<Bucket*>(NewLineAligned(sizeof(Bucket) * static_cast<size_t>(n)));
  // Tags past a bucket's size are read (and masked off) by the probe: they start as zeros.
  std::memset(static_cast<void*>(buckets), 0, sizeof(Bucket) * static_cast<size_t>(n));
  return buckets;
}

template <class Traits>
void RStringPoolT<Traits>::DeleteBuckets(Bucket* buckets, int n) {
  if (!buckets) return;
  for (int b = 0; b < n; b++) {
    Bucket& bucket = buckets[b];
    for (int i = 0; i < bucket.size; i++) bucket.slots[i].entry.~RStringCT();
    if (bucket.slots) GMemFunctions->Delete(bucket.slots);
  }
  DeleteLineAligned(buckets);
}

template <class Traits>
void RStringPoolT<Traits>::AppendSlot(Bucket& bucket, uint32_t hash, uint32_t length, RStringCT&& entry, bool compact) {
  // A full bucket first closes the holes that removals left, keeping the order.
  if (__builtin_expect(bucket.size == bucket.capacity, 0) && bucket.size > 0 && compact) Compact(bucket);
  const int needed = bucket.size + 1;
  if (__builtin_expect(bucket.capacity < needed, 0)) {
    int capacity = bucket.capacity > 1 ? bucket.capacity : 1;
    while (capacity < needed) capacity *= 2;
    // Slots hold their entry as a single buffer pointer: they move bitwise.
    Slot* grown = static_cast<Slot*>(GMemFunctions->New(sizeof(Slot) * static_cast<size_t>(capacity)));
    if (bucket.slots) {
      std::memcpy(static_cast<void*>(grown), static_cast<const void*>(bucket.slots), sizeof(Slot) * static_cast<size_t>(bucket.size));
      GMemFunctions->Delete(bucket.slots);
    }
    bucket.slots = grown;
    bucket.capacity = capacity;
  }
  const int i = bucket.size++;
  Slot* slot = bucket.slots + i;
  slot->hash = hash;
  slot->length = length;
  new (&slot->entry) RStringCT(static_cast<RStringCT&&>(entry));
  if (i < kTags) bucket.tags[i] = TagOf(hash);
}

template <class Traits>
void RStringPoolT<Traits>::Compact(Bucket& bucket) {
  Slot* slots = bucket.slots;
  int kept = 0;
  for (int i = 0; i < bucket.size; i++) {
    if (slots[i].length == kHole) continue;
    if (kept != i) std::memcpy(static_cast<void*>(slots + kept), static_cast<const void*>(slots + i), sizeof(Slot));
    if (kept < kTags) bucket.tags[kept] = TagOf(slots[kept].hash);
    kept++;
  }
  bucket.size = kept;
}

template <class Traits>
typename RStringPoolT<Traits>::Bucket* RStringPoolT<Traits>::TakeTable(int nBuckets) {
  for (SpareTable& spare : spares_) {
    if (spare.buckets && spare.nBuckets == nBuckets) {
      Bucket* buckets = spare.buckets;
      spare = SpareTable();
      return buckets;
    }
  }
  return NewBuckets(nBuckets);
}

template <class Traits>
void RStringPoolT<Traits>::KeepTable(Bucket* buckets, int nBuckets) {
  if (!buckets) return;
  SpareTable* free = nullptr;
  for (SpareTable& spare : spares_) {
    if (spare.buckets && spare.nBuckets == nBuckets) {
      free = nullptr;
      break;
    }
    if (!spare.buckets && !free) free = &spare;
  }
  if (!free) {
    DeleteBuckets(buckets, nBuckets);
    return;
  }
  for (int b = 0; b < nBuckets; b++) {
    Bucket& bucket = buckets[b];
    for (int i = 0; i < bucket.size; i++) bucket.slots[i].entry.~RStringCT();
    bucket.size = 0;
  }
  *free = SpareTable{buckets, nBuckets};
}

template <class Traits>
void RStringPoolT<Traits>::FreeSpareTables() {
  for (SpareTable& spare : spares_) {
    DeleteBuckets(spare.buckets, spare.nBuckets);
    spare = SpareTable();
  }
}

namespace {

// Bit 2i (and 2i + 1) set where tags[i] == tag, for i below min(n, count).
template <int kCount>
inline uint64_t MatchTags(const uint16_t* tags, uint16_t tag, int n) {
  static_assert(kCount == 24);
#if defined(__SSE2__)
  const __m128i t = _mm_set1_epi16(static_cast<short>(tag));
  const __m128i* p = reinterpret_cast<const __m128i*>(tags);
  const uint64_t m0 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(p), t)));
  const uint64_t m1 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(p + 1), t)));
  const uint64_t m2 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(p + 2), t)));
  uint64_t m = m0 | (m1 << 16) | (m2 << 32);
#else
  uint64_t m = 0;
  for (int i = 0; i < kCount; i++) {
    if (tags[i] == tag) m |= uint64_t(3) << (2 * i);
  }
#endif
  if (n < kCount) m &= (uint64_t(1) << (2 * n)) - 1;
  return m;
}

}  // namespace

template <class Traits>
int RStringPoolT<Traits>::FindIndex(const Bucket& bucket, const char* text, uint32_t hash, uint32_t length) {
  const int n = bucket.size;
  for (uint64_t m = MatchTags<kTags>(bucket.tags, TagOf(hash), n); m; m &= m - 1, m &= m - 1) {
    const int i = __builtin_ctzll(m) >> 1;
    const Slot& slot = bucket.slots[i];
    if (slot.hash == hash && slot.length == length && Traits::IsEqualN(slot.entry.CStr(), text, length)) return i;
  }
  for (int i = kTags; i < n; i++) {
    const Slot& slot = bucket.slots[i];
    if (slot.hash == hash && slot.length == length && Traits::IsEqualN(slot.entry.CStr(), text, length)) return i;
  }
  return -1;
}

template <class Traits>
int RStringPoolT<Traits>::FindBuffer(const Bucket& bucket, uint32_t hash, const RStringData* data) {
  // Texts are unique in the pool, so the entry of equal text holds `data` exactly when some
  // entry of that hash does: buffers compare without reading the text.
  const int n = bucket.size;
  for (uint64_t m = MatchTags<kTags>(bucket.tags, TagOf(hash), n); m; m &= m - 1, m &= m - 1) {
    const int i = __builtin_ctzll(m) >> 1;
    if (bucket.slots[i].entry.GetData() == data) return i;
  }
  for (int i = kTags; i < n; i++) {
    const Slot& slot = bucket.slots[i];
    if (slot.hash == hash && slot.entry.GetData() == data) return i;
  }
  return -1;
}

template <class Traits>
uint32_t RStringPoolT<Traits>::PrefetchBucket(const char* text) const {
  const uint32_t hash = Traits::Hash(text ? text : "");
  if (HasEntries()) __builtin_prefetch(&buckets_[BucketOf(hash)]);
  return hash;
}

template <class Traits>
void RStringPoolT<Traits>::PrefetchSlot(uint32_t hash) const {
  if (!HasEntries()) return;
  const Bucket& bucket = buckets_[BucketOf(hash)];
  // The first slot of a matching tag: almost always the text's own.
  if (const uint64_t m = MatchTags<kTags>(bucket.tags, TagOf(hash), bucket.size)) {
    __builtin_prefetch(&bucket.slots[__builtin_ctzll(m) >> 1]);
  }
}

template <class Traits>
const RStringCT& RStringPoolT<Traits>::Find(const char* text) const {
  if (!HasEntries()) return NullItem();
  if (!text) text = "";
  uint32_t length;
  const uint32_t hash = Traits::HashLength(text, length);
  const Bucket& bucket = buckets_[BucketOf(hash)];
  const int i = FindIndex(bucket, text, hash, length);
  return i < 0 ? NullItem() : bucket.slots[i].entry;
}

template <class Traits>
const RStringCT& RStringPoolT<Traits>::FindOrAdd(const char* text) {
  if (!text) text = "";
  uint32_t length;
  const uint32_t hash = Traits::HashLength(text, length);
  if (HasEntries()) {
    const Bucket& bucket = buckets_[BucketOf(hash)];
    const int i = FindIndex(bucket, text, hash, length);
    if (i >= 0) return bucket.slots[i].entry;
  }
  const int b = AppendHashed(RStringCT(text, static_cast<int>(length)), hash, length);
  if (b < 0) return NullItem();
  // The entry was absent, so it went to the end of its bucket.
  return buckets_[b].slots[buckets_[b].size - 1].entry;
}

template <class Traits>
RStringData* RStringPoolT<Traits>::Intern(const char* text, uint32_t hash, uint32_t length, int holders) {
  Recent& recent = recent_[hash & (kRecent - 1)];
  RStringData* data = recent.data;
  if (data && recent.hash == hash && recent.length == length && Traits::IsEqualN(data->Data(), text, length)) {
    if (holders) data->AddRef();
    return data;
  }
  if (HasEntries()) {
    const Bucket& bucket = buckets_[BucketOf(hash)];
    const int i = FindIndex(bucket, text, hash, length);
    if (i >= 0) {
      data = bucket.slots[i].entry.GetData();
      recent = Recent{data, hash, length};
      if (holders && data) data->AddRef();
      return data;
    }
  }
  if (length == 0) {
    // The empty text: its entry is the empty string, which holds no buffer.
    AppendHashed(RStringCT(), hash, length);
    return nullptr;
  }
  // Nobody sees the new buffer yet: it starts counted for the pool and the caller's holders.
  data = RStringData::CreateExact(text, static_cast<int>(length), 1 + holders);
  RStringCT entry;
  entry.Adopt(data);
  const int b = AppendHashed(static_cast<RStringCT&&>(entry), hash, length);
  if (b < 0) {
    // No buckets: the entry (still held here) goes with its reference, and the caller's too.
    while (holders-- > 0) data->Release();
    return nullptr;
  }
  recent = Recent{data, hash, length};
  return data;
}

template <class Traits>
RStringData* RStringPoolT<Traits>::FindOrAddData(const char* text) {
  if (!text) text = "";
  uint32_t length;
  const uint32_t hash = Traits::HashLength(text, length);
  return Intern(text, hash, length, 0);
}

template <class Traits>
RStringData* RStringPoolT<Traits>::FindOrAddData(const char* text, int length) {
  if (!text || length <= 0) return FindOrAddData("");
  const uint32_t n = static_cast<uint32_t>(length);
  return Intern(text, Traits::HashN(text, n), n, 0);
}

template <class Traits>
RStringData* RStringPoolT<Traits>::AcquireData(const char* text) {
  if (!text) text = "";
  uint32_t length;
  const uint32_t hash = Traits::HashLength(text, length);
  return Intern(text, hash, length, 1);
}

template <class Traits>
RStringData* RStringPoolT<Traits>::AcquireData(const char* text, int length) {
  if (!text || length <= 0) return AcquireData("");
  const uint32_t n = static_cast<uint32_t>(length);
  return Intern(text, Traits::HashN(text, n), n, 1);
}

template <class Traits>
int RStringPoolT<Traits>::Add(const RStringCT& entry) {
  uint32_t length;
  const uint32_t hash = Traits::HashLength(entry.CStr(), length);
  if (HasEntries()) {
    const int b = BucketOf(hash);
    Bucket& bucket = buckets_[b];
    const int i = FindIndex(bucket, entry.CStr(), hash, length);
    if (i >= 0) {
      RStringCT& slot = bucket.slots[i].entry;
      ForgetRecent(slot.GetData(), hash);
      slot = entry;  // takes the new buffer before releasing the old one
      return b;
    }
  }
  return AppendHashed(RStringCT(entry), hash, length);
}

template <class Traits>
int RStringPoolT<Traits>::AppendHashed(RStringCT&& entry, uint32_t hash, uint32_t length) {
  if (__builtin_expect(nBuckets_ > 0 && nItems_ + 1 > kItemsPerBucket * nBuckets_, 0)) {
    int64_t k = 2 * (static_cast<int64_t>(nBuckets_) + 1);
    while (nItems_ + 1 > kItemsPerBucket * k - kItemsPerBucket) k *= 2;
    Rehash(static_cast<int>(k - 1));
  }
  if (!buckets_) {
    if (nBuckets_ <= 0) return -1;
    buckets_ = TakeTable(nBuckets_);
  }
  const int b = BucketOf(hash);
  // Entries keep their places while a walk is under way.
  AppendSlot(buckets_[b], hash, length, static_cast<RStringCT&&>(entry), walks_ == 0);
  nItems_++;
  return b;
}

template <class Traits>
void RStringPoolT<Traits>::Reserve(int items) {
  if (nBuckets_ <= 0 || items <= kItemsPerBucket * static_cast<int64_t>(nBuckets_)) return;
  // Counts of the form 2^k - 1, as AppendHashed grows them.
  int64_t k = static_cast<int64_t>(nBuckets_) + 1;
  while (kItemsPerBucket * (k - 1) < items) k *= 2;
  Rehash(static_cast<int>(k - 1));
}

template <class Traits>
void RStringPoolT<Traits>::Rehash(int nBuckets) {
  const uint64_t magic = ModMagic(nBuckets);
  if (buckets_) {
    Bucket* fresh = TakeTable(nBuckets);
    // The entries move to the new table: each keeps its one reference, in the same order.
    for (int b = 0; b < nBuckets_; b++) {
      Bucket& old = buckets_[b];
      Slot* slots = old.slots;
      for (int i = 0; i < old.size; i++) {
        Slot& slot = slots[i];
        if (slot.length == kHole) continue;
        AppendSlot(fresh[BucketOf(slot.hash, nBuckets, magic)], slot.hash, slot.length, static_cast<RStringCT&&>(slot.entry), true);
      }
      old.size = 0;  // moved out (the slots left behind are empty)
    }
    if (nBuckets_ <= spareCeiling_) {
      KeepTable(buckets_, nBuckets_);
    } else {
      DeleteBuckets(buckets_, nBuckets_);
    }
    buckets_ = fresh;
  }
  nBuckets_ = nBuckets;
  magic_ = magic;
}

template <class Traits>
bool RStringPoolT<Traits>::Remove(const char* text) {
  return RemoveBuffer(text, nullptr);
}

template <class Traits>
RStringData* RStringPoolT<Traits>::DetachAt(int b, int i) {
  Bucket& bucket = buckets_[b];
  Slot* slots = bucket.slots;
  RStringData* data = slots[i].entry.Detach();
  ForgetRecent(data, slots[i].hash);
  // The slot becomes a hole, so that the entries after it keep their places (and order)
  // without moving; holes at the end go at once, the others when the bucket next fills up.
  slots[i].length = kHole;
  int n = bucket.size;
  while (n > 0 && slots[n - 1].length == kHole) n--;
  bucket.size = n;
  nItems_--;
  return data;
}

template <class Traits>
void RStringPoolT<Traits>::ResetEmptied() {
  // The reset of Clear(true), with the emptied table kept for the next growth.
  if (nBuckets_ > spareCeiling_) spareCeiling_ = nBuckets_;
  KeepTable(buckets_, nBuckets_);
  buckets_ = nullptr;
  nBuckets_ = kInitialBuckets;
  magic_ = ModMagic(kInitialBuckets);
}

template <class Traits>
bool RStringPoolT<Traits>::RemoveBuffer(const char* text, const RStringData* data) {
  if (!HasEntries()) return false;
  if (!text) text = "";
  uint32_t length;
  const uint32_t hash = Traits::HashLength(text, length);
  const int b = BucketOf(hash);
  const Bucket& bucket = buckets_[b];
  const int i = data ? FindBuffer(bucket, hash, data) : FindIndex(bucket, text, hash, length);
  if (i < 0) return false;
  // The pool's reference goes once the bucket is consistent again.
  RStringCT gone;
  gone.Adopt(DetachAt(b, i));
  if (nItems_ == 0) ResetEmptied();
  return true;
}

template <class Traits>
bool RStringPoolT<Traits>::TakeBuffer(const char* text, const RStringData* data) {
  if (!HasEntries() || !data) return false;
  if (!text) text = "";
  int b = -1;
  int i = -1;
  if (expected_.data == data) {
    // Entries hold distinct buffers, so finding `data` where the hint leads proves the hint.
    expected_.data = nullptr;
    b = BucketOf(expected_.hash);
    i = FindBuffer(buckets_[b], expected_.hash, data);
  }
  if (i < 0) {
    const uint32_t hash = Traits::Hash(text);
    b = BucketOf(hash);
    i = FindBuffer(buckets_[b], hash, data);
    if (i < 0) return false;
  }
  DetachAt(b, i);
  if (nItems_ == 0) ResetEmptied();
  return true;
}

template <class Traits>
void RStringPoolT<Traits>::ForEach(void (*callback)(const RStringCT& entry, void* context), void* context) const {
  if (!callback) return;
  walks_++;
  for (int b = 0; buckets_ && b < nBuckets_; b++) {
    const int nBuckets = nBuckets_;
    // The bucket is read again after every call: a callback may add or remove entries.
    for (int i = 0; buckets_ && i < buckets_[b].size; i++) {
      if (buckets_[b].slots[i].length == kHole) continue;
      callback(buckets_[b].slots[i].entry, context);
      if (nBuckets_ != nBuckets) break;
    }
    if (nBuckets_ != nBuckets) b = -1;  // the table was rehashed: start again
  }
  walks_--;
}

template <class Traits>
void RStringPoolT<Traits>::Clear(bool reset) {
  for (Recent& r : recent_) r = Recent{};
  expected_ = Expected{};
  Bucket* buckets = buckets_;
  const int n = nBuckets_;
  buckets_ = nullptr;
  nItems_ = 0;
  if (reset) {
    nBuckets_ = kInitialBuckets;
    magic_ = ModMagic(kInitialBuckets);
  }
  DeleteBuckets(buckets, n);
  FreeSpareTables();
  spareCeiling_ = 0;
}

template class RStringPoolT<RStringPoolCaseTraits>;
template class RStringPoolT<RStringPoolNoCaseTraits>;

namespace {

// Both pools exist before the entry point runs, as other modules expect.
struct MakePoolsAtStartUp {
  MakePoolsAtStartUp() {
    RStringPool::Global();
    RStringPoolNoCase::Global();
  }
} makePoolsAtStartUp;

}  // namespace
