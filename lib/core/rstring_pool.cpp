/*
 * Interns texts in a hash table whose buckets are arrays of shared strings; the traits choose
 * exact or case-folding comparison. Lookups and inserts hash the text to one bucket and compare
 * only there. The bucket array is allocated by the first insert, grows through Rehash when the
 * load would pass kItemsPerBucket per bucket, and is freed when the last entry is removed.
 * References handed out for found texts point into the buckets, so a later insert or removal can
 * invalidate them.
 */
#include "core/rstring_pool.hpp"

#include <new>

#include "core/mem_functions.hpp"

uint32_t RStringPoolCaseTraits::Hash(const char* text) {
  uint32_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) h = h * 33 + *p;
  return h;
}

// Folds A to Z only, so "Ab" and "aB" both give 97 * 33 + 98 = 3299; other bytes count unsigned as
// they are. Texts that IsEqual treats as equal must hash alike, or a lookup would search the wrong
// bucket.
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
typename RStringPoolT<Traits>::Bucket* RStringPoolT<Traits>::NewBuckets(int n) {
  if (n <= 0) return nullptr;
  void* block = GMemFunctions->New(sizeof(Bucket) * static_cast<size_t>(n));
  Bucket* buckets = static_cast<Bucket*>(block);
  for (int i = 0; i < n; i++) new (buckets + i) Bucket();
  return buckets;
}

template <class Traits>
void RStringPoolT<Traits>::DeleteBuckets(Bucket* buckets, int n) {
  if (!buckets) return;
  for (int i = 0; i < n; i++) buckets[i].~Bucket();
  GMemFunctions->Delete(buckets);
}

template <class Traits>
void RStringPoolT<Traits>::AppendDoubling(Bucket& bucket, const RStringCT& entry) {
  const int needed = bucket.Size() + 1;
  if (bucket.MaxSize() < needed) {
    // Capacity doubles from at least 1: a full bucket of 4 needs 5 and goes to 8.
    int capacity = bucket.MaxSize() > 1 ? bucket.MaxSize() : 1;
    while (capacity < needed) capacity *= 2;
    bucket.Realloc(capacity);
  }
  bucket.AddFast(entry);
}

template <class Traits>
const RStringCT& RStringPoolT<Traits>::Find(const char* text) const {
  if (nItems_ == 0 || !buckets_ || nBuckets_ <= 0) return NullItem();
  if (!text) text = "";
  const Bucket& bucket = buckets_[BucketOf(text, nBuckets_)];
  for (const RStringCT& entry : bucket) {
    if (Traits::IsEqual(entry.CStr(), text)) return entry;
  }
  return NullItem();
}

template <class Traits>
const RStringCT& RStringPoolT<Traits>::FindOrAdd(const char* text) {
  const RStringCT& found = Find(text);
  if (!IsNull(found)) return found;
  RStringCT temp(text);
  if (Add(temp) < 0) return NullItem();
  // Looked up again because the answer must be the entry inside the bucket, not temp, which dies
  // on return.
  return Find(text);
}

template <class Traits>
int RStringPoolT<Traits>::Add(const RStringCT& entry) {
  const char* text = entry.CStr();
  if (nItems_ > 0 && buckets_) {
    const int index = BucketOf(text, nBuckets_);
    Bucket& bucket = buckets_[index];
    for (RStringCT& existing : bucket) {
      if (Traits::IsEqual(existing.CStr(), text)) {
        existing = entry;  // takes the new buffer before releasing the old one
        return index;
      }
    }
  }
  // Grows before the insert, so the index below is computed with the final bucket count. With 15
  // full buckets k starts at 2 * 16 = 32 and the table gets 31; the loop doubles k until k - 1
  // buckets can take the new count.
  if (nBuckets_ > 0 && nItems_ + 1 > kItemsPerBucket * nBuckets_) {
    int64_t k = 2 * (static_cast<int64_t>(nBuckets_) + 1);
    while (nItems_ + 1 > kItemsPerBucket * k - kItemsPerBucket) k *= 2;
    Rehash(static_cast<int>(k - 1));
  }
  if (!buckets_) {
    if (nBuckets_ <= 0) return -1;
    buckets_ = NewBuckets(nBuckets_);
  }
  const int index = BucketOf(text, nBuckets_);
  AppendDoubling(buckets_[index], entry);
  nItems_++;
  return index;
}

template <class Traits>
void RStringPoolT<Traits>::Rehash(int nBuckets) {
  // Without a bucket array only the count changes, and Add allocates at that size later.
  if (buckets_) {
    Bucket* fresh = NewBuckets(nBuckets);
    for (int b = 0; b < nBuckets_; b++) {
      for (const RStringCT& entry : buckets_[b]) AppendDoubling(fresh[BucketOf(entry.CStr(), nBuckets)], entry);
    }
    DeleteBuckets(buckets_, nBuckets_);
    buckets_ = fresh;
  }
  nBuckets_ = nBuckets;
}

template <class Traits>
bool RStringPoolT<Traits>::Remove(const char* text) {
  if (nItems_ == 0 || !buckets_ || nBuckets_ <= 0) return false;
  if (!text) text = "";
  Bucket& bucket = buckets_[BucketOf(text, nBuckets_)];
  for (int i = 0; i < bucket.Size(); i++) {
    if (Traits::IsEqual(bucket[i].CStr(), text)) {
      bucket.Delete(i);
      nItems_--;
      if (nItems_ == 0) Clear(true);
      return true;
    }
  }
  return false;
}

template <class Traits>
void RStringPoolT<Traits>::ForEach(void (*callback)(const RStringCT& entry, void* context), void* context) const {
  if (!callback) return;
  for (int b = 0; buckets_ && b < nBuckets_; b++) {
    const int nBuckets = nBuckets_;
    const Bucket& bucket = buckets_[b];
    for (int i = 0; i < bucket.Size(); i++) {
      callback(bucket[i], context);
      // A changed bucket count means the callback caused a rehash and bucket refers to freed
      // memory, so the loop leaves before touching it again. The restart can pass entries to the
      // callback a second time.
      if (nBuckets_ != nBuckets) break;
    }
    if (nBuckets_ != nBuckets) b = -1;  // the table was rehashed: start again
  }
}

template <class Traits>
void RStringPoolT<Traits>::Clear(bool reset) {
  // Needs the old nBuckets_ to destroy the buckets, so the count is reset only afterwards. Without
  // reset the count stays, and the next Add allocates a table of that size.
  DeleteBuckets(buckets_, nBuckets_);
  buckets_ = nullptr;
  nItems_ = 0;
  if (reset) nBuckets_ = kInitialBuckets;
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
