#include "core/strings/rstring_pool.hpp"

#include <new>

#include "core/memory/mem_functions.hpp"

uint32_t RStringPoolCaseTraits::Hash(const char* text) {
  uint32_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) h = h * 33 + *p;
  return h;
}

uint32_t RStringPoolNoCaseTraits::Hash(const char* text) {
  uint32_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
    const unsigned char c = (*p >= 'A' && *p <= 'Z') ? static_cast<unsigned char>(*p + ('a' - 'A')) : *p;
    h = h * 33 + c;
  }
  return h;
}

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
template <class B>
B* RStringPoolT<Traits>::NewBuckets(int n) {
  if (n <= 0) return nullptr;
  void* block = GMemFunctions->New(sizeof(B) * static_cast<size_t>(n));
  B* buckets = static_cast<B*>(block);
  for (int i = 0; i < n; i++) new (buckets + i) B();
  return buckets;
}

template <class Traits>
template <class B>
void RStringPoolT<Traits>::DeleteBuckets(B* buckets, int n) {
  if (!buckets) return;
  for (int i = 0; i < n; i++) buckets[i].~B();
  GMemFunctions->Delete(buckets);
}

template <class Traits>
template <class B, class T>
void RStringPoolT<Traits>::AppendDoubling(B& bucket, T&& entry) {
  const int needed = bucket.Size() + 1;
  if (bucket.MaxSize() < needed) {
    int capacity = bucket.MaxSize() > 1 ? bucket.MaxSize() : 1;
    while (capacity < needed) capacity *= 2;
    bucket.Realloc(capacity);
  }
  // The capacity is there: Add appends without growing.
  bucket.Add(static_cast<T&&>(entry));
}

template <class Traits>
void RStringPoolT<Traits>::TakeTable(int nBuckets, Bucket*& buckets, HashBucket*& hashes) {
  for (SpareTable& spare : spares_) {
    if (spare.buckets && spare.nBuckets == nBuckets) {
      buckets = spare.buckets;
      hashes = spare.hashes;
      spare = SpareTable();
      return;
    }
  }
  buckets = NewBuckets<Bucket>(nBuckets);
  hashes = NewBuckets<HashBucket>(nBuckets);
}

template <class Traits>
void RStringPoolT<Traits>::KeepTable(Bucket* buckets, HashBucket* hashes, int nBuckets) {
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
    DeleteBuckets(hashes, nBuckets);
    return;
  }
  for (int i = 0; i < nBuckets; i++) {
    buckets[i].Resize(0);
    hashes[i].Resize(0);
  }
  *free = SpareTable{buckets, hashes, nBuckets};
}

template <class Traits>
void RStringPoolT<Traits>::FreeSpareTables() {
  for (SpareTable& spare : spares_) {
    DeleteBuckets(spare.buckets, spare.nBuckets);
    DeleteBuckets(spare.hashes, spare.nBuckets);
    spare = SpareTable();
  }
}

template <class Traits>
int RStringPoolT<Traits>::FindIndex(const char* text, uint32_t hash, int bucket) const {
  const uint32_t* h = hashes_[bucket].Data();
  const int n = hashes_[bucket].Size();
  for (int i = 0; i < n; i++) {
    if (h[i] == hash && Traits::IsEqual(buckets_[bucket][i].CStr(), text)) return i;
  }
  return -1;
}

template <class Traits>
const RStringCT& RStringPoolT<Traits>::Find(const char* text) const {
  if (nItems_ == 0 || !buckets_ || nBuckets_ <= 0) return NullItem();
  if (!text) text = "";
  const uint32_t hash = Traits::Hash(text);
  const int bucket = BucketOf(hash, nBuckets_);
  const int i = FindIndex(text, hash, bucket);
  return i < 0 ? NullItem() : buckets_[bucket][i];
}

template <class Traits>
const RStringCT& RStringPoolT<Traits>::FindOrAdd(const char* text) {
  if (!text) text = "";
  const uint32_t hash = Traits::Hash(text);
  if (nItems_ > 0 && buckets_ && nBuckets_ > 0) {
    const int bucket = BucketOf(hash, nBuckets_);
    const int i = FindIndex(text, hash, bucket);
    if (i >= 0) return buckets_[bucket][i];
  }
  RStringCT temp(text);
  const int bucket = AppendHashed(static_cast<RStringCT&&>(temp), hash);
  if (bucket < 0) return NullItem();
  // The entry was absent, so it went to the end of its bucket.
  return buckets_[bucket][buckets_[bucket].Size() - 1];
}

template <class Traits>
int RStringPoolT<Traits>::Add(const RStringCT& entry) {
  return AddHashed(entry, Traits::Hash(entry.CStr()));
}

template <class Traits>
int RStringPoolT<Traits>::AddHashed(const RStringCT& entry, uint32_t hash) {
  const char* text = entry.CStr();
  if (nItems_ > 0 && buckets_) {
    const int index = BucketOf(hash, nBuckets_);
    const int i = FindIndex(text, hash, index);
    if (i >= 0) {
      buckets_[index][i] = entry;  // takes the new buffer before releasing the old one
      return index;
    }
  }
  return AppendHashed(entry, hash);
}

template <class Traits>
template <class E>
int RStringPoolT<Traits>::AppendHashed(E&& entry, uint32_t hash) {
  if (nBuckets_ > 0 && nItems_ + 1 > kItemsPerBucket * nBuckets_) {
    int64_t k = 2 * (static_cast<int64_t>(nBuckets_) + 1);
    while (nItems_ + 1 > kItemsPerBucket * k - kItemsPerBucket) k *= 2;
    Rehash(static_cast<int>(k - 1));
  }
  if (!buckets_) {
    if (nBuckets_ <= 0) return -1;
    TakeTable(nBuckets_, buckets_, hashes_);
  }
  const int index = BucketOf(hash, nBuckets_);
  AppendDoubling(buckets_[index], static_cast<E&&>(entry));
  AppendDoubling(hashes_[index], hash);
  nItems_++;
  return index;
}

template <class Traits>
void RStringPoolT<Traits>::Rehash(int nBuckets) {
  if (buckets_) {
    Bucket* fresh = nullptr;
    HashBucket* freshHashes = nullptr;
    TakeTable(nBuckets, fresh, freshHashes);
    // The entries move to the new table: each keeps its one reference, in the same order.
    for (int b = 0; b < nBuckets_; b++) {
      for (int i = 0; i < buckets_[b].Size(); i++) {
        const uint32_t hash = hashes_[b][i];
        const int to = BucketOf(hash, nBuckets);
        AppendDoubling(fresh[to], static_cast<RStringCT&&>(buckets_[b][i]));
        AppendDoubling(freshHashes[to], hash);
      }
    }
    if (nBuckets_ <= spareCeiling_) {
      KeepTable(buckets_, hashes_, nBuckets_);
    } else {
      DeleteBuckets(buckets_, nBuckets_);
      DeleteBuckets(hashes_, nBuckets_);
    }
    buckets_ = fresh;
    hashes_ = freshHashes;
  }
  nBuckets_ = nBuckets;
}

template <class Traits>
bool RStringPoolT<Traits>::Remove(const char* text) {
  return RemoveBuffer(text, nullptr);
}

template <class Traits>
bool RStringPoolT<Traits>::RemoveBuffer(const char* text, const RStringData* data) {
  if (nItems_ == 0 || !buckets_ || nBuckets_ <= 0) return false;
  if (!text) text = "";
  const uint32_t hash = Traits::Hash(text);
  const int bucket = BucketOf(hash, nBuckets_);
  int i = -1;
  if (data) {
    // Texts are unique in the pool, so the entry of equal text holds `data` exactly when some
    // entry of that hash does: buffers compare without reading the text.
    const uint32_t* h = hashes_[bucket].Data();
    const RStringCT* entries = buckets_[bucket].Data();
    const int n = hashes_[bucket].Size();
    for (int k = 0; k < n; k++) {
      if (h[k] == hash && entries[k].GetData() == data) {
        i = k;
        break;
      }
    }
  } else {
    i = FindIndex(text, hash, bucket);
  }
  if (i < 0) return false;
  buckets_[bucket].Delete(i);
  hashes_[bucket].Delete(i);
  nItems_--;
  if (nItems_ == 0) {
    // The reset of Clear(true), with the emptied table kept for the next growth.
    if (nBuckets_ > spareCeiling_) spareCeiling_ = nBuckets_;
    KeepTable(buckets_, hashes_, nBuckets_);
    buckets_ = nullptr;
    hashes_ = nullptr;
    nBuckets_ = kInitialBuckets;
  }
  return true;
}

template <class Traits>
void RStringPoolT<Traits>::ForEach(void (*callback)(const RStringCT& entry, void* context), void* context) const {
  if (!callback) return;
  for (int b = 0; buckets_ && b < nBuckets_; b++) {
    const int nBuckets = nBuckets_;
    const Bucket& bucket = buckets_[b];
    for (int i = 0; i < bucket.Size(); i++) {
      callback(bucket[i], context);
      if (nBuckets_ != nBuckets) break;
    }
    if (nBuckets_ != nBuckets) b = -1;  // the table was rehashed: start again
  }
}

template <class Traits>
void RStringPoolT<Traits>::Clear(bool reset) {
  DeleteBuckets(buckets_, nBuckets_);
  DeleteBuckets(hashes_, nBuckets_);
  buckets_ = nullptr;
  hashes_ = nullptr;
  nItems_ = 0;
  if (reset) nBuckets_ = kInitialBuckets;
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
