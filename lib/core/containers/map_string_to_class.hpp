#pragma once

// MapStringToClass: the program's hash table, a set of items keyed by a text.
//
// Chained buckets that are ordinary arrays (the Container parameter: AutoArray, or LLinkArray
// for banks that hold their objects through links); items keep their insertion order within a
// bucket. The bucket count is 15 for a new or reset map and grows through 2^k - 1 (31, 63, ...)
// whenever the items would exceed 16 per bucket. Lookups that find nothing return the map's
// static null item; callers test with IsNull or NotNull (never write to the null item).
//
// The Traits class gives the key of an item, the hash of a key and the key comparison:
//   using KeyType = ...;                                  passed by value
//   static KeyType GetKey(const Item& item);
//   static unsigned int CalculateHashValue(KeyType key);
//   static int CmpKey(KeyType a, KeyType b);              0 when equal
// MapClassTraits compares with case, MapClassTraitsNoCase folds A to Z (hash and comparison).
//
// Beside each bucket the map keeps the full 32-bit hash of every item, in the bucket's order,
// and in one cache line with the bucket's count a 16-bit tag (the hash's upper half) of each of
// its first 24 items: lookups compare tags (past 24, hashes) first and compare keys only where
// they agree (equal keys always hash alike), and a rehash places items without hashing their
// keys again. Keys must therefore not change while their item is in the map (which the bucket
// placement needs anyway).
//
// Thread affinity: no lock; each map is used by one thread at a time.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/containers/auto_array.hpp"
#include "core/memory/mem_alloc.hpp"
#include "core/strings/rstring.hpp"
#include "core/strings/text_hash.hpp"


// h = h * 33 + byte over the unsigned bytes of the text, 32-bit wrap-around.
inline unsigned int HashStringCase(const char* key) { return text_hash::HashTerminated<false>(key); }
// The same with A to Z folded to a to z.
inline unsigned int HashStringNoCase(const char* key) { return text_hash::HashTerminated<true>(key); }

// The key text of an item: its GetKey(), the text of a string item, or the GetKey() of the
// object a pointer-like item (Ref, LLink, plain pointer) points at.
template <class T>
const char* MapItemKeyText(const T& item) {
  if constexpr (requires { item.GetKey(); }) {
    return item.GetKey();
  } else if constexpr (std::is_same_v<T, RStringCT>) {
    return item.CStr();
  } else {
    return item->GetKey();
  }
}

// Text keys compared with case.
template <class T>
struct MapClassTraits {
  using KeyType = const char*;
  static KeyType GetKey(const T& item) { return MapItemKeyText(item); }
  static unsigned int CalculateHashValue(KeyType key) { return HashStringCase(key); }
  // Keys that share one buffer are equal without comparing.
  static int CmpKey(KeyType a, KeyType b) { return a == b ? 0 : std::strcmp(a, b); }
};

// Text keys compared without case (A to Z only).
template <class T>
struct MapClassTraitsNoCase {
  using KeyType = const char*;
  static KeyType GetKey(const T& item) { return MapItemKeyText(item); }
  static unsigned int CalculateHashValue(KeyType key) { return HashStringNoCase(key); }
  static int CmpKey(KeyType a, KeyType b) { return CompareNoCase(a, b); }
};

template <class Item, class Container = AutoArray<Item>, class Traits = MapClassTraits<Item>,
          class Allocator = MemAllocD>
class MapStringToClass {
public:
  using KeyType = typename Traits::KeyType;
  using ContainerType = Container;
  // Bucket count of a new or reset map.
  static constexpr int kInitialBuckets = 15;
  // Average items per bucket above which the table grows.
  static constexpr int kItemsPerBucket = 16;

  MapStringToClass() = default;
  MapStringToClass(const MapStringToClass& src) { CopyFrom(src); }
  MapStringToClass& operator=(const MapStringToClass& src) {
    if (&src != this) {
      Clear(true);
      CopyFrom(src);
    }
    return *this;
  }
  MapStringToClass(MapStringToClass&& src) noexcept { Take(src); }
  MapStringToClass& operator=(MapStringToClass&& src) noexcept {
    if (&src != this) {
      Clear(true);
      Take(src);
    }
    return *this;
  }
  ~MapStringToClass() { Clear(false); }

  // The slot that lookups return to mean "not found"; one per instantiation. A static member,
  // not a function's local static: a failed lookup only takes its address, with no check
  // whether it has been made yet.
  static Item& NullItem() { return null_; }
  static bool IsNull(const Item& item) { return &item == &NullItem(); }
  static bool NotNull(const Item& item) { return &item != &NullItem(); }

  // The bucket of key for n buckets; n <= 0 means the current bucket count.
  int HashKey(KeyType key, int n = 0) const {
    if (n <= 0) n = nBuckets_;
    if (n <= 0) return 0;
    return static_cast<int>(Traits::CalculateHashValue(key) % static_cast<unsigned int>(n));
  }

  // The first item whose key equals key, else the null item.
  const Item& Find(KeyType key) const { return const_cast<MapStringToClass*>(this)->Find(key); }
  Item& Find(KeyType key) {
    if (nItems_ == 0 || !buckets_) return NullItem();
    const unsigned int h = Traits::CalculateHashValue(key);
    const int b = BucketOf(h);
    const int i = IndexIn(b, key, h);
    return i >= 0 ? buckets_[b][i] : NullItem();
  }
  // The hash lookups compare, for callers that look the same key up many times.
  static unsigned int KeyHash(KeyType key) { return Traits::CalculateHashValue(key); }
  // Find with the key's hash given (KeyHash(key)).
  const Item& FindHashed(KeyType key, unsigned int h) const {
    return const_cast<MapStringToClass*>(this)->FindHashed(key, h);
  }
  Item& FindHashed(KeyType key, unsigned int h) {
    if (nItems_ == 0 || !buckets_) return NullItem();
    const int b = BucketOf(h);
    const int i = IndexIn(b, key, h);
    return i >= 0 ? buckets_[b][i] : NullItem();
  }
  // The index of key's item in its bucket, or -1.
  int FindIndex(KeyType key) const {
    if (nItems_ == 0 || !buckets_) return -1;
    const unsigned int h = Traits::CalculateHashValue(key);
    return IndexIn(BucketOf(h), key, h);
  }

  // Inserts item, or replaces the item with an equal key in place (the count stays). Returns
  // the bucket index, or -1 when the map has no buckets at all.
  int Add(const Item& item) {
    const KeyType key = Traits::GetKey(item);
    const unsigned int h = Traits::CalculateHashValue(key);
    if (nItems_ > 0 && buckets_) {
      const int b = BucketOf(h);
      const int i = IndexIn(b, key, h);
      if (i >= 0) {
        // Counted items gain the new object before releasing the old one.
        Item& existing = buckets_[b][i];
        if (&existing != &item) existing = item;
        return b;
      }
    }
    return Append(item, h);
  }

  // Add of an item whose key the map does not hold, with the key's hash given (KeyHash): the
  // item is moved into its bucket without a search, where Add would have placed it.
  int AddNew(Item&& item, unsigned int h) { return Append(std::move(item), h); }

  // Deletes the first item with an equal key (later items of its bucket move down); whether
  // one was found. The map is cleared with reset when its last item goes.
  bool Remove(KeyType key) {
    if (nItems_ == 0 || !buckets_) return false;
    const unsigned int h = Traits::CalculateHashValue(key);
    const int b = BucketOf(h);
    const int i = IndexIn(b, key, h);
    if (i < 0) return false;
    Container& bucket = buckets_[b];
    const int n = bucket.Size();
    bucket.Delete(i);
    HashList& hashes = hashes_[b];
    std::memmove(hashes.data + i, hashes.data + i + 1, static_cast<size_t>(n - 1 - i) * sizeof(uint32_t));
    for (int k = i; k < n - 1 && k < kTags; k++) hashes.tags[k] = TagOf(hashes.data[k]);
    hashes.size = n - 1;
    if (--nItems_ == 0) Clear(true);
    return true;
  }

  // The map's only item when it lies in bucket `hint` (what the Add that made it answered),
  // else null.
  Item* OnlyItemIn(int hint) {
    if (nItems_ != 1 || !buckets_ || hint < 0 || hint >= nBuckets_ || buckets_[hint].Size() != 1) return nullptr;
    return &buckets_[hint][0];
  }

  // ClearKeepingStorage of a map whose one item is likely in bucket `hint` (what the Add that
  // made it answered): that bucket alone is emptied when it holds the map's only item.
  void ClearKeepingStorage(int hint) {
    if (nItems_ == 1 && buckets_ && nBuckets_ == kInitialBuckets && hint >= 0 && hint < nBuckets_ &&
        buckets_[hint].Size() == 1) {
      buckets_[hint].Resize(0);
      hashes_[hint].size = 0;
      nItems_ = 0;
      return;
    }
    ClearKeepingStorage();
  }

  // Destroys every bucket (releasing the items) and the bucket array; with reset the bucket
  // count returns to 15.
  void Clear(bool reset = true) {
    DeleteBuckets(buckets_, nBuckets_);
    DeleteHashLists(hashes_, nBuckets_);
    buckets_ = nullptr;
    hashes_ = nullptr;
    nItems_ = 0;
    if (reset) SetBucketCount(kInitialBuckets);
  }

  // Empties the map (releasing the items) but keeps the storage of its buckets for the items
  // to come, when it has the bucket count of a new map, so that it then orders items as a new
  // map would; any other map is cleared with reset. For a map that is filled and emptied over
  // and over with a few items.
  void ClearKeepingStorage() {
    if (!buckets_ || nBuckets_ != kInitialBuckets) {
      Clear(true);
      return;
    }
    for (int b = 0, left = nItems_; left > 0 && b < nBuckets_; b++) {
      const int n = buckets_[b].Size();
      if (n == 0) continue;
      buckets_[b].Resize(0);
      hashes_[b].size = 0;
      left -= n;
    }
    nItems_ = 0;
  }

  // Empties the map and gives it nBuckets buckets (15 for nBuckets <= 0); the bucket array is
  // made by the next Add. Loaders use it to rebuild a saved map with its saved bucket order.
  void Reset(int nBuckets) {
    Clear(false);
    SetBucketCount(nBuckets > 0 ? nBuckets : kInitialBuckets);
  }

  // Shrinks an over-large table after many removals (never grows it). itemsPerBucket is 16
  // for all maps but one, which passes 8.
  void Compact(int itemsPerBucket = kItemsPerBucket) {
    if (itemsPerBucket <= 0) return;
    int x = nItems_ / itemsPerBucket + 1;
    // x + 0.5 rounded half to even: odd x becomes x + 1, even x stays.
    if (x & 1) x++;
    int target = 1;
    while (target < x) target *= 2;
    target = std::max(target - 1, kInitialBuckets);
    if (target < nBuckets_) Rehash(target);
  }

  // Calls f(item) on every item, bucket by bucket in bucket order. f may return bool: true
  // stops the walk (ForEach then answers true). When a call changed the bucket count (it added
  // enough items to rehash), the walk starts again from the first bucket.
  template <class F>
  bool ForEachF(F&& f) {
    for (int b = 0; buckets_ && b < nBuckets_;) {
      bool restart = false;
      for (int i = 0; buckets_ && i < buckets_[b].Size(); i++) {
        const int before = nBuckets_;
        if constexpr (std::is_same_v<decltype(f(buckets_[b][i])), bool>) {
          if (f(buckets_[b][i])) return true;
        } else {
          f(buckets_[b][i]);
        }
        if (nBuckets_ != before) {
          restart = true;
          break;
        }
      }
      b = restart ? 0 : b + 1;
    }
    return false;
  }
  template <class F>
  bool ForEachF(F&& f) const {
    return const_cast<MapStringToClass*>(this)->ForEachF(
        [&f](const Item& item) { return f(item); });
  }
  void ForEach(void (*callback)(Item& item, void* context), void* context) {
    ForEachF([&](Item& item) { callback(item, context); });
  }
  void ForEach(void (*callback)(const Item& item, void* context), void* context) const {
    ForEachF([&](const Item& item) { callback(item, context); });
  }

  // n empty buckets (null for n <= 0).
  static Container* NewBuckets(int n) {
    if (n <= 0) return nullptr;
    Allocator alloc;
    int count = n;
    void* block = alloc.Alloc(count, sizeof(Container));
    Container* buckets = static_cast<Container*>(block);
    for (int i = 0; i < n; i++) new (buckets + i) Container();
    return buckets;
  }

  int NItems() const { return nItems_; }
  int NBuckets() const { return nBuckets_; }
  bool HasBuckets() const { return buckets_ != nullptr; }
  // Bucket i (0 <= i < NBuckets()), or null while there is no bucket array.
  const Container* Bucket(int i) const { return buckets_ ? buckets_ + i : nullptr; }

private:
  static inline Item null_{};
  // The stored hashes of one bucket, index for index with its items, the bucket's item count
  // and the tags of its first kTags items, in one cache line (the lists are 64-byte aligned):
  // a lookup reads that line, and the bucket itself only once a tag agrees.
  static constexpr int kTags = 24;
  struct HashList {
    uint32_t* data;
    int capacity;
    int size;
    uint16_t tags[kTags];
  };
  static_assert(sizeof(HashList) == 64);
  static uint16_t TagOf(unsigned int h) { return static_cast<uint16_t>(h >> 16); }

  static int BucketOf(unsigned int h, int n) { return n > 0 ? static_cast<int>(h % static_cast<unsigned int>(n)) : 0; }
  // h mod the current bucket count through a multiplication by its precomputed reciprocal
  // (exact for every 32-bit h and count).
  static uint64_t ModMagic(int n) { return n > 0 ? ~uint64_t(0) / static_cast<uint32_t>(n) + 1 : 0; }
  void SetBucketCount(int n) {
    nBuckets_ = n;
    magic_ = ModMagic(n);
  }
  static int BucketOf(unsigned int h, int n, uint64_t magic) {
    const uint64_t low = magic * h;
    return static_cast<int>((static_cast<unsigned __int128>(low) * static_cast<uint32_t>(n)) >> 64);
  }
  int BucketOf(unsigned int h) const { return BucketOf(h, nBuckets_, magic_); }
  // Index in bucket b of the first item whose key equals key (hash h), or -1. Only the tags
  // and hashes are read until one agrees: a miss reads the one line of its bucket's tags (and
  // the hashes past them, in a bucket far above the average), touching no item (fetching the
  // items ahead made a hit little faster and a miss slower). Where the processor has SSE2 the
  // tags are compared eight at a time and the hashes past them in groups of eight masked to the
  // count (hash lists hold a multiple of eight, all written), with no branch per item.
  int IndexIn(int b, KeyType key, unsigned int h) const {
    const HashList& list = hashes_[b];
    const int n = list.size;
    const uint16_t tag = TagOf(h);
#if defined(__SSE2__)
    const __m128i t = _mm_set1_epi16(static_cast<short>(tag));
    const __m128i* p = reinterpret_cast<const __m128i*>(list.tags);
    uint64_t m = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(p), t))) |
                 (static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(p + 1), t)))) << 16) |
                 (static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(p + 2), t)))) << 32);
#else
    uint64_t m = 0;
    for (int i = 0; i < kTags; i++) {
      if (list.tags[i] == tag) m |= uint64_t(3) << (2 * i);
    }
#endif
    if (n < kTags) m &= (uint64_t(1) << (2 * n)) - 1;  // the items that exist
    for (; m != 0; m &= m - 1, m &= m - 1) {
      const int k = __builtin_ctzll(m) >> 1;
      if (Traits::CmpKey(Traits::GetKey(buckets_[b][k]), key) == 0) return k;
    }
    if (n <= kTags) return -1;
    const uint32_t* hashes = list.data;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi32(static_cast<int>(h));
    for (int i = kTags; i < n; i += 8) {
      const __m128i a = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hashes + i)), wanted);
      const __m128i c = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hashes + i + 4)), wanted);
      unsigned mask = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(a))) |
                      (static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(c))) << 4);
      mask &= (2u << std::min(n - i - 1, 7)) - 1;  // the items that exist
      for (; mask != 0; mask &= mask - 1) {
        const int k = i + __builtin_ctz(mask);
        if (Traits::CmpKey(Traits::GetKey(buckets_[b][k]), key) == 0) return k;
      }
    }
#else
    for (int i = kTags; i < n; i++) {
      if (hashes[i] == h && Traits::CmpKey(Traits::GetKey(buckets_[b][i]), key) == 0) return i;
    }
#endif
    return -1;
  }
  // n empty hash lists on a 64-byte boundary, in a block of n + 1 lists' size: the block's own
  // address is kept in the room left after the last list (at least 8 bytes, as the block is
  // 8-byte aligned).
  static HashList* NewHashLists(int n) {
    if (n <= 0) return nullptr;
    Allocator alloc;
    int count = n + 1;
    void* block = alloc.Alloc(count, sizeof(HashList));
    const uintptr_t at = (reinterpret_cast<uintptr_t>(block) + 63) & ~uintptr_t(63);
    auto* lists = reinterpret_cast<HashList*>(at);
    for (int i = 0; i < n; i++) new (lists + i) HashList{nullptr, 0, 0, {}};
    std::memcpy(static_cast<void*>(lists + n), &block, sizeof(block));
    return lists;
  }
  static void DeleteHashLists(HashList* lists, int n) {
    if (!lists) return;
    Allocator alloc;
    for (int i = 0; i < n; i++) alloc.Free(lists[i].data);
    void* block;
    std::memcpy(&block, static_cast<const void*>(lists + n), sizeof(block));
    alloc.Free(block);
  }
  // Stores h at index i (the new last item of the bucket, which then holds i + 1 items); the
  // list grows by doubling from eight, so that the lookup's groups of eight lie inside it, and
  // its slots past the count start as zeros.
  static void PushHash(HashList& list, int i, unsigned int h) {
    if (i >= list.capacity) {
      int capacity = list.capacity > 0 ? list.capacity : 8;
      while (capacity <= i) capacity *= 2;
      Allocator alloc;
      int count = capacity;
      auto* data = static_cast<uint32_t*>(alloc.Alloc(count, sizeof(uint32_t)));
      if (list.data) std::memcpy(data, list.data, static_cast<size_t>(i) * sizeof(uint32_t));
      std::memset(data + i, 0, static_cast<size_t>(capacity - i) * sizeof(uint32_t));
      alloc.Free(list.data);
      list.data = data;
      list.capacity = capacity;
    }
    list.data[i] = h;
    if (i < kTags) list.tags[i] = TagOf(h);
    list.size = i + 1;
  }

  static void DeleteBuckets(Container* buckets, int n) {
    if (!buckets) return;
    for (int i = 0; i < n; i++) buckets[i].~Container();
    Allocator alloc;
    alloc.Free(buckets);
  }
  // Places an item that is not in the map (hash h) at the end of its bucket, growing the table
  // first when it would exceed its load; the bucket index, or -1 without buckets.
  template <class I>
  int Append(I&& item, unsigned int h) {
    if (nItems_ + 1 > kItemsPerBucket * nBuckets_ && nBuckets_ > 0) {
      int64_t k = 2 * (static_cast<int64_t>(nBuckets_) + 1);
      while (nItems_ + 1 > kItemsPerBucket * k - kItemsPerBucket) k *= 2;
      Rehash(static_cast<int>(k - 1));
    }
    if (!buckets_) {
      if (nBuckets_ <= 0) return -1;
      buckets_ = NewBuckets(nBuckets_);
      hashes_ = NewHashLists(nBuckets_);
    }
    const int b = BucketOf(h);
    AppendDoubling(buckets_[b], std::forward<I>(item));
    PushHash(hashes_[b], buckets_[b].Size() - 1, h);
    nItems_++;
    return b;
  }
  // Appends to a bucket whose capacity grows by doubling (at least 1, then set exactly).
  template <class I>
  static void AppendDoubling(Container& bucket, I&& item) {
    const int n = bucket.Size();
    if (n + 1 > bucket.MaxSize()) {
      int capacity = std::max(bucket.MaxSize(), 1);
      while (capacity < n + 1) capacity *= 2;
      bucket.Realloc(capacity);
    }
    bucket.Add(std::forward<I>(item));
  }
  // Re-hashes every item into n new buckets, keeping the old bucket order; the bucket count
  // becomes n even when there is no bucket array yet.
  void Rehash(int n) {
    if (buckets_) {
      Container* fresh = NewBuckets(n);
      HashList* freshHashes = NewHashLists(n);
      const uint64_t magic = ModMagic(n);
      for (int b = 0; b < nBuckets_; b++) {
        Container& old = buckets_[b];
        const uint32_t* hashes = hashes_[b].data;
        for (int i = 0; i < old.Size(); i++) {
          const int nb = BucketOf(hashes[i], n, magic);
          AppendDoubling(fresh[nb], std::move(old[i]));
          PushHash(freshHashes[nb], fresh[nb].Size() - 1, hashes[i]);
        }
      }
      DeleteBuckets(buckets_, nBuckets_);
      DeleteHashLists(hashes_, nBuckets_);
      buckets_ = fresh;
      hashes_ = freshHashes;
    }
    SetBucketCount(n);
  }
  void CopyFrom(const MapStringToClass& src) {
    src.ForEachF([this](const Item& item) { Add(item); });
  }
  void Take(MapStringToClass& src) {
    buckets_ = src.buckets_;
    hashes_ = src.hashes_;
    SetBucketCount(src.nBuckets_);
    nItems_ = src.nItems_;
    src.buckets_ = nullptr;
    src.hashes_ = nullptr;
    src.SetBucketCount(kInitialBuckets);
    src.nItems_ = 0;
  }

  Container* buckets_ = nullptr;  // null until the first item, and after Clear
  int nBuckets_ = kInitialBuckets;
  int nItems_ = 0;
  HashList* hashes_ = nullptr;  // the stored hashes, one list per bucket, made with buckets_
  uint64_t magic_ = ModMagic(kInitialBuckets);  // reciprocal of nBuckets_ for BucketOf
};
