#include "core/strings/rstring_pool.hpp"

#include <new>

#include "core/memory/mem_functions.hpp"

namespace {

// h = h * 33 + byte over the text, four bytes a step where the text has them:
// h * 33^4 + b0 * 33^3 + b1 * 33^2 + b2 * 33 + b3 is the same value with a quarter of the
// dependent steps. Bytes are read one at a time, never past the NUL. The length comes out of
// the same pass.
constexpr uint32_t k33p2 = 33u * 33u;
constexpr uint32_t k33p3 = 33u * 33u * 33u;
constexpr uint32_t k33p4 = 33u * 33u * 33u * 33u;

template <bool kFold>
inline uint32_t Fold(uint32_t c) {
  if constexpr (kFold) return (c - 'A' < 26u) ? c + ('a' - 'A') : c;
  return c;
}

template <bool kFold>
inline uint32_t HashAndLength(const char* text, uint32_t& length) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  uint32_t h = 0;
  for (;;) {
    const uint32_t c0 = p[0];
    if (!c0) break;
    const uint32_t c1 = p[1];
    if (!c1) {
      h = h * 33u + Fold<kFold>(c0);
      p += 1;
      break;
    }
    const uint32_t c2 = p[2];
    if (!c2) {
      h = h * k33p2 + Fold<kFold>(c0) * 33u + Fold<kFold>(c1);
      p += 2;
      break;
    }
    const uint32_t c3 = p[3];
    if (!c3) {
      h = h * k33p3 + Fold<kFold>(c0) * k33p2 + Fold<kFold>(c1) * 33u + Fold<kFold>(c2);
      p += 3;
      break;
    }
    h = h * k33p4 + Fold<kFold>(c0) * k33p3 + Fold<kFold>(c1) * k33p2 + Fold<kFold>(c2) * 33u + Fold<kFold>(c3);
    p += 4;
  }
  length = static_cast<uint32_t>(p - reinterpret_cast<const unsigned char*>(text));
  return h;
}

}  // namespace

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

template <class Traits>
typename RStringPoolT<Traits>::Bucket* RStringPoolT<Traits>::NewBuckets(int n) {
  if (n <= 0) return nullptr;
  void* block = GMemFunctions->New(sizeof(Bucket) * static_cast<size_t>(n));
  Bucket* buckets = static_cast<Bucket*>(block);
  for (int i = 0; i < n; i++) buckets[i] = Bucket{nullptr, 0, 0};
  return buckets;
}

template <class Traits>
void RStringPoolT<Traits>::DeleteBuckets(Bucket* buckets, int n) {
  if (!buckets) return;
  for (int b = 0; b < n; b++) {
    Bucket& bucket = buckets[b];
    RStringCT* entries = bucket.Entries();
    for (int i = 0; i < bucket.size; i++) entries[i].~RStringCT();
    if (bucket.hashes) GMemFunctions->Delete(bucket.hashes);
  }
  GMemFunctions->Delete(buckets);
}

template <class Traits>
void RStringPoolT<Traits>::AppendSlot(Bucket& bucket, uint32_t hash, uint32_t length, RStringCT&& entry) {
  const int needed = bucket.size + 1;
  if (bucket.capacity < needed) {
    int capacity = bucket.capacity > 1 ? bucket.capacity : 1;
    while (capacity < needed) capacity *= 2;
    // Per element: a hash, a length and an entry (a single buffer pointer, moved bitwise).
    constexpr size_t kElement = 2 * sizeof(uint32_t) + sizeof(RStringCT);
    void* block = GMemFunctions->New(kElement * static_cast<size_t>(capacity));
    Bucket grown{static_cast<uint32_t*>(block), bucket.size, capacity};
    if (bucket.hashes) {
      const size_t n = static_cast<size_t>(bucket.size);
      std::memcpy(grown.hashes, bucket.hashes, sizeof(uint32_t) * n);
      std::memcpy(grown.Lengths(), bucket.Lengths(), sizeof(uint32_t) * n);
      std::memcpy(static_cast<void*>(grown.Entries()), static_cast<const void*>(bucket.Entries()), sizeof(RStringCT) * n);
      GMemFunctions->Delete(bucket.hashes);
    }
    bucket = grown;
  }
  const int i = bucket.size++;
  bucket.hashes[i] = hash;
  bucket.Lengths()[i] = length;
  new (bucket.Entries() + i) RStringCT(static_cast<RStringCT&&>(entry));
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
    RStringCT* entries = bucket.Entries();
    for (int i = 0; i < bucket.size; i++) entries[i].~RStringCT();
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

template <class Traits>
int RStringPoolT<Traits>::FindIndex(const Bucket& bucket, const char* text, uint32_t hash, uint32_t length) const {
  const uint32_t* hashes = bucket.hashes;
  const int n = bucket.size;
  for (int i = 0; i < n; i++) {
    if (hashes[i] == hash && bucket.Lengths()[i] == length &&
        Traits::IsEqualN(bucket.Entries()[i].CStr(), text, length)) {
      return i;
    }
  }
  return -1;
}

template <class Traits>
const RStringCT& RStringPoolT<Traits>::Find(const char* text) const {
  if (!HasEntries()) return NullItem();
  if (!text) text = "";
  uint32_t length;
  const uint32_t hash = Traits::HashLength(text, length);
  const Bucket& bucket = buckets_[BucketOf(hash)];
  const int i = FindIndex(bucket, text, hash, length);
  return i < 0 ? NullItem() : bucket.Entries()[i];
}

template <class Traits>
const RStringCT& RStringPoolT<Traits>::FindOrAdd(const char* text) {
  if (!text) text = "";
  uint32_t length;
  const uint32_t hash = Traits::HashLength(text, length);
  if (HasEntries()) {
    const Bucket& bucket = buckets_[BucketOf(hash)];
    const int i = FindIndex(bucket, text, hash, length);
    if (i >= 0) return bucket.Entries()[i];
  }
  const int b = AppendHashed(RStringCT(text, static_cast<int>(length)), hash, length);
  if (b < 0) return NullItem();
  // The entry was absent, so it went to the end of its bucket.
  return buckets_[b].Entries()[buckets_[b].size - 1];
}

template <class Traits>
RStringData* RStringPoolT<Traits>::FindOrAddData(const char* text) {
  if (!text) text = "";
  uint32_t length;
  const uint32_t hash = Traits::HashLength(text, length);
  Recent& recent = recent_[hash & (kRecent - 1)];
  if (recent.data && recent.hash == hash && recent.length == length &&
      Traits::IsEqualN(recent.data->Data(), text, length)) {
    return recent.data;
  }
  RStringData* data = nullptr;
  int i = -1;
  if (HasEntries()) {
    const Bucket& bucket = buckets_[BucketOf(hash)];
    i = FindIndex(bucket, text, hash, length);
    if (i >= 0) data = bucket.Entries()[i].GetData();
  }
  if (i < 0) {
    const int b = AppendHashed(RStringCT(text, static_cast<int>(length)), hash, length);
    if (b < 0) return nullptr;
    data = buckets_[b].Entries()[buckets_[b].size - 1].GetData();
  }
  if (data) recent = Recent{data, hash, length};
  return data;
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
      RStringCT& slot = bucket.Entries()[i];
      ForgetRecent(slot.GetData(), hash);
      slot = entry;  // takes the new buffer before releasing the old one
      return b;
    }
  }
  return AppendHashed(RStringCT(entry), hash, length);
}

template <class Traits>
int RStringPoolT<Traits>::AppendHashed(RStringCT&& entry, uint32_t hash, uint32_t length) {
  if (nBuckets_ > 0 && nItems_ + 1 > kItemsPerBucket * nBuckets_) {
    int64_t k = 2 * (static_cast<int64_t>(nBuckets_) + 1);
    while (nItems_ + 1 > kItemsPerBucket * k - kItemsPerBucket) k *= 2;
    Rehash(static_cast<int>(k - 1));
  }
  if (!buckets_) {
    if (nBuckets_ <= 0) return -1;
    buckets_ = TakeTable(nBuckets_);
  }
  const int b = BucketOf(hash);
  AppendSlot(buckets_[b], hash, length, static_cast<RStringCT&&>(entry));
  nItems_++;
  return b;
}

template <class Traits>
void RStringPoolT<Traits>::Rehash(int nBuckets) {
  const uint64_t magic = ModMagic(nBuckets);
  if (buckets_) {
    Bucket* fresh = TakeTable(nBuckets);
    // The entries move to the new table: each keeps its one reference, in the same order.
    for (int b = 0; b < nBuckets_; b++) {
      Bucket& old = buckets_[b];
      const uint32_t* hashes = old.hashes;
      const uint32_t* lengths = old.Lengths();
      RStringCT* entries = old.Entries();
      for (int i = 0; i < old.size; i++) {
        AppendSlot(fresh[BucketOf(hashes[i], nBuckets, magic)], hashes[i], lengths[i], static_cast<RStringCT&&>(entries[i]));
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
void RStringPoolT<Traits>::DeleteAt(int b, int i) {
  Bucket& bucket = buckets_[b];
  uint32_t* hashes = bucket.hashes;
  uint32_t* lengths = bucket.Lengths();
  RStringCT* entries = bucket.Entries();
  ForgetRecent(entries[i].GetData(), hashes[i]);
  // The pool's reference goes when the bucket is consistent again.
  RStringCT gone(static_cast<RStringCT&&>(entries[i]));
  entries[i].~RStringCT();
  const size_t tail = static_cast<size_t>(bucket.size - 1 - i);
  std::memmove(hashes + i, hashes + i + 1, sizeof(uint32_t) * tail);
  std::memmove(lengths + i, lengths + i + 1, sizeof(uint32_t) * tail);
  std::memmove(static_cast<void*>(entries + i), static_cast<const void*>(entries + i + 1), sizeof(RStringCT) * tail);
  bucket.size--;
  nItems_--;
}

template <class Traits>
bool RStringPoolT<Traits>::RemoveBuffer(const char* text, const RStringData* data) {
  if (!HasEntries()) return false;
  if (!text) text = "";
  uint32_t length;
  const uint32_t hash = Traits::HashLength(text, length);
  const int b = BucketOf(hash);
  const Bucket& bucket = buckets_[b];
  int i = -1;
  if (data) {
    // Texts are unique in the pool, so the entry of equal text holds `data` exactly when some
    // entry of that hash does: buffers compare without reading the text.
    const uint32_t* hashes = bucket.hashes;
    const int n = bucket.size;
    for (int k = 0; k < n; k++) {
      if (hashes[k] == hash && bucket.Entries()[k].GetData() == data) {
        i = k;
        break;
      }
    }
  } else {
    i = FindIndex(bucket, text, hash, length);
  }
  if (i < 0) return false;
  DeleteAt(b, i);
  if (nItems_ == 0) {
    // The reset of Clear(true), with the emptied table kept for the next growth.
    if (nBuckets_ > spareCeiling_) spareCeiling_ = nBuckets_;
    KeepTable(buckets_, nBuckets_);
    buckets_ = nullptr;
    nBuckets_ = kInitialBuckets;
    magic_ = ModMagic(kInitialBuckets);
  }
  return true;
}

template <class Traits>
void RStringPoolT<Traits>::ForEach(void (*callback)(const RStringCT& entry, void* context), void* context) const {
  if (!callback) return;
  for (int b = 0; buckets_ && b < nBuckets_; b++) {
    const int nBuckets = nBuckets_;
    // The bucket is read again after every call: a callback may add or remove entries.
    for (int i = 0; buckets_ && i < buckets_[b].size; i++) {
      callback(buckets_[b].Entries()[i], context);
      if (nBuckets_ != nBuckets) break;
    }
    if (nBuckets_ != nBuckets) b = -1;  // the table was rehashed: start again
  }
}

template <class Traits>
void RStringPoolT<Traits>::Clear(bool reset) {
  for (Recent& r : recent_) r = Recent{};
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
