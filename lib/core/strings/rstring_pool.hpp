#pragma once

// The string pools: hash sets of RStringCT keyed by their text, through which RStringPooled
// interns names that occur very often (configuration entries, enum names, type names) so that
// equal texts share one buffer and can be compared by buffer pointer.
//
// RStringPool compares with case; RStringPoolNoCase folds A to Z. Each has one global instance,
// made on first use (static initialisers of any module may intern) and emptied at exit; interned
// strings still alive after that keep their buffers and find nothing to remove.
//
// Thread affinity: the pools take no lock. Interning, lookups and the release of interned
// strings run on one thread at a time (the main thread and the loading code it drives).

#include <atomic>
#include <cstdint>
#include <cstring>

#include "core/containers/auto_array.hpp"
#include "core/strings/rstring.hpp"

// Hash h = h * 33 + byte (unsigned, 32-bit wrap) and byte comparison.
struct RStringPoolCaseTraits {
  static uint32_t Hash(const char* text);
  // The hash of text and, in the same pass, its length.
  static uint32_t HashLength(const char* text, uint32_t& length);
  // The hash of the `length` characters at text.
  static uint32_t HashN(const char* text, uint32_t length);
  static bool IsEqual(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
  // IsEqual for texts of the same length n.
  static bool IsEqualN(const char* a, const char* b, uint32_t n) { return std::memcmp(a, b, n) == 0; }
};

// The same hash over bytes with A to Z folded, and CompareNoCase.
struct RStringPoolNoCaseTraits {
  static uint32_t Hash(const char* text);
  static uint32_t HashLength(const char* text, uint32_t& length);
  static uint32_t HashN(const char* text, uint32_t length);
  static bool IsEqual(const char* a, const char* b) { return CompareNoCase(a, b) == 0; }
  // IsEqual for texts of the same length n (neither holds a NUL among its first n bytes).
  static bool IsEqualN(const char* a, const char* b, uint32_t n);
};

template <class Traits>
class RStringPoolT {
public:
  // Bucket count of a new or reset pool; the count grows through 2^k - 1.
  static constexpr int kInitialBuckets = 15;
  // Average entries per bucket above which the table grows.
  static constexpr int kItemsPerBucket = 16;

  RStringPoolT() = default;
  RStringPoolT(const RStringPoolT&) = delete;
  RStringPoolT& operator=(const RStringPoolT&) = delete;
  ~RStringPoolT() { Clear(true); }

  // The process-wide pool of this kind.
  static RStringPoolT& Global();

  // The entry whose text equals text, or NullItem() when there is none.
  const RStringCT& Find(const char* text) const;
  // Find, adding an entry for text when it is absent. NullItem() only for a pool without buckets.
  const RStringCT& FindOrAdd(const char* text);
  // The buffer of FindOrAdd(text) (null for NullItem()). Interning goes through here: texts
  // interned a moment ago are answered from a small cache of recent entries.
  RStringData* FindOrAddData(const char* text);
  // FindOrAddData of the `length` characters at text (a text the caller has measured: no NUL
  // among them, none needed after them).
  RStringData* FindOrAddData(const char* text, int length);
  // FindOrAddData whose buffer comes with one reference taken for the caller (null for
  // NullItem()): what an interned string holds.
  RStringData* AcquireData(const char* text);
  RStringData* AcquireData(const char* text, int length);
  // Adds entry (replacing an entry with an equal text); the bucket index, or -1 when the pool
  // has no buckets at all.
  int Add(const RStringCT& entry);
  // Deletes the entry with an equal text, releasing the pool's reference; whether one was found.
  // The pool is cleared with reset when its last entry goes.
  bool Remove(const char* text);
  // Remove, but only when the entry with an equal text holds the buffer `data` (one lookup).
  bool RemoveBuffer(const char* text, const RStringData* data);
  // RemoveBuffer, except that the pool's reference on `data` is handed to the caller instead
  // of being released; whether the entry was found (and the reference handed over).
  bool TakeBuffer(const char* text, const RStringData* data);
  // Calls callback on every entry, bucket by bucket; when a call changed the bucket count the
  // walk starts again from the first bucket.
  void ForEach(void (*callback)(const RStringCT& entry, void* context), void* context) const;
  // Grows the table at once to the bucket count the growth rule would reach with `items`
  // entries, so that a reader about to add many (a whole configuration file) does not move the
  // entries through every count on the way. Never shrinks; no table is made before the first
  // entry.
  void Reserve(int items);
  // Cache hints for a walk that releases many interned strings in turn (a tree being freed):
  // a release that takes the last holder's text out of the pool reads the text's bucket and
  // then its slot. A walk asks for the bucket of a text two or so releases ahead and for the
  // slot of the next one (whose bucket it asked for before, handing back the hash that
  // PrefetchBucket gave), so that neither read waits on memory. Hints only: nothing changes.
  uint32_t PrefetchBucket(const char* text) const;
  void PrefetchSlot(uint32_t hash) const;
  // The walk's hash of a buffer about to be released: the next TakeBuffer of `data` starts
  // from it instead of hashing the text again. A hint only: a hash that does not lead to the
  // buffer's entry is ignored (the text is hashed as usual), and a newer hint replaces it.
  void ExpectRelease(const RStringData* data, uint32_t hash) { expected_ = Expected{data, hash}; }
  // Destroys every bucket and the bucket array; with reset the bucket count returns to 15.
  // The storage kept for regrowth (see below) goes back as well.
  void Clear(bool reset);

  // The shared slot that lookups return to mean "not found".
  static const RStringCT& NullItem();
  bool IsNull(const RStringCT& slot) const { return &slot == &NullItem(); }

  int NBuckets() const { return nBuckets_; }
  int NItems() const { return nItems_; }

private:
  // An entry with its hash and text length, so that a probe compares text only where both
  // already match. A removed entry leaves a hole: an empty entry of length kHole, which no
  // probe matches and every walk skips.
  static constexpr uint32_t kHole = 0xFFFFFFFFu;
  struct Slot {
    uint32_t hash;
    uint32_t length;
    RStringCT entry;
  };
  // A bucket: its entries in insertion order in the first `size` of an array of `capacity`
  // slots (holes among them) that grows by doubling, and in the same cache line a 16-bit tag
  // (the hash's upper half) of each of its first kTags slots. A lookup that misses reads that
  // one line; a hit reads the line, the matching slot and the text. Slots past kTags (a bucket
  // far above the average) are probed through their hashes.
  static constexpr int kTags = 24;
  struct alignas(64) Bucket {
    Slot* slots;
    int32_t size;
    int32_t capacity;
    uint16_t tags[kTags];
  };
  static_assert(sizeof(Bucket) == 64);
  static uint16_t TagOf(uint32_t hash) { return static_cast<uint16_t>(hash >> 16); }

  // Tables whose entries all left (the pool emptied, or a rehash moved them on) keep their
  // storage, one table per bucket count, with the capacity of every bucket. A pool that is
  // filled and emptied again and again (a configuration tree loaded, freed and loaded again)
  // then grows through the same bucket counts, by the same rule, without allocating. The
  // bucket counts the pool reports are those of the rule; only the memory is reused. Tables
  // are kept only once the pool has emptied, and only for counts up to the largest it had then,
  // so a pool that is filled once (and never emptied) holds no spare memory.
  struct SpareTable {
    Bucket* buckets = nullptr;
    int nBuckets = 0;
  };
  static constexpr int kSpareTables = 32;

  // Entries interned recently, by the low bits of their hash. A cached buffer is always an entry
  // of the pool: an entry leaving the pool leaves the cache in the same step.
  struct Recent {
    RStringData* data;
    uint32_t hash;
    uint32_t length;
  };
  static constexpr int kRecent = 64;

  // hash mod nBuckets through a multiplication by the precomputed reciprocal `magic` (exact for
  // every 32-bit hash and count).
  static uint64_t ModMagic(int nBuckets) { return ~uint64_t(0) / static_cast<uint32_t>(nBuckets) + 1; }
  static int BucketOf(uint32_t hash, int nBuckets, uint64_t magic) {
    const uint64_t low = magic * hash;
    return static_cast<int>((static_cast<unsigned __int128>(low) * static_cast<uint32_t>(nBuckets)) >> 64);
  }
  int BucketOf(uint32_t hash) const { return BucketOf(hash, nBuckets_, magic_); }
  bool HasEntries() const { return nItems_ > 0 && buckets_ && nBuckets_ > 0; }
  // The position of text (hash and length given) in its bucket, or -1.
  static int FindIndex(const Bucket& bucket, const char* text, uint32_t hash, uint32_t length);
  // The position of the entry of that hash holding `data`, or -1.
  static int FindBuffer(const Bucket& bucket, uint32_t hash, const RStringData* data);
  // The interning lookup behind FindOrAddData and AcquireData; with `holders` > 0 the buffer
  // comes with that many references for the caller.
  RStringData* Intern(const char* text, uint32_t hash, uint32_t length, int holders);
  // Appends an entry known to be absent, growing the table when due; the bucket index, or -1
  // without buckets.
  int AppendHashed(RStringCT&& entry, uint32_t hash, uint32_t length);
  static Bucket* NewBuckets(int n);
  static void DeleteBuckets(Bucket* buckets, int n);
  // Appends an entry (hash and length given) to a bucket whose capacity grows by doubling; a
  // full bucket is compacted first unless `compact` is false.
  static void AppendSlot(Bucket& bucket, uint32_t hash, uint32_t length, RStringCT&& entry, bool compact);
  // Closes the holes of a bucket, keeping the order of its entries.
  static void Compact(Bucket& bucket);
  void Rehash(int nBuckets);
  // Empty buckets of that count: a spare table's, else new ones.
  Bucket* TakeTable(int nBuckets);
  // Keeps the (emptied) buckets for a later table of that count; frees them when a table of
  // that count is kept already.
  void KeepTable(Bucket* buckets, int nBuckets);
  void FreeSpareTables();
  // Deletes entry i of bucket b (order kept), dropping it from the recent cache; the pool's
  // reference goes to the caller.
  RStringData* DetachAt(int b, int i);
  // After the last entry went: the reset of Clear(true), keeping the table for regrowth.
  void ResetEmptied();
  void ForgetRecent(const RStringData* data, uint32_t hash) {
    Recent& r = recent_[hash & (kRecent - 1)];
    if (r.data == data) r.data = nullptr;
  }

  // The buffer whose release the last ExpectRelease announced, and its hash.
  struct Expected {
    const RStringData* data;
    uint32_t hash;
  };

  Bucket* buckets_ = nullptr;  // null until the first entry, and after Clear
  int nBuckets_ = kInitialBuckets;
  int nItems_ = 0;
  uint64_t magic_ = ModMagic(kInitialBuckets);
  Recent recent_[kRecent] = {};
  SpareTable spares_[kSpareTables];
  int spareCeiling_ = 0;  // largest bucket count of a table the pool had when it emptied
  mutable int walks_ = 0;  // ForEach calls under way: entries must keep their places
  Expected expected_ = {};
};

using RStringPool = RStringPoolT<RStringPoolCaseTraits>;
using RStringPoolNoCase = RStringPoolT<RStringPoolNoCaseTraits>;
extern template class RStringPoolT<RStringPoolCaseTraits>;
extern template class RStringPoolT<RStringPoolNoCaseTraits>;

// An interned string: reads like RStringCT, and equal texts (under the pool's case rule) share
// one buffer, held also by the pool. The buffer's count is the number of holders plus one for
// the pool; the text leaves the pool when the last interned holder releases it. (An entry whose
// last holders are plain RStringCT copies stays until the pool is cleared.)
template <class Traits>
class RStringPooledT {
  using Pool = RStringPoolT<Traits>;

public:
  static constexpr bool kArrayZeroFill = true;

  RStringPooledT() = default;
  // Interns text; null or "" gives the empty string.
  RStringPooledT(const char* text) { Intern(text); }
  // Interns the `length` characters at text, a text the caller has measured (no NUL among
  // them): the same string as from a C string of that text, without measuring it again.
  RStringPooledT(const char* text, int length) {
    if (text && length > 0) str_.Adopt(Pool::Global().AcquireData(text, length));
  }
  // Interns the text of str; str is released afterwards.
  RStringPooledT(RStringCT str) { Intern(str.CStr()); }
  RStringPooledT(const RStringPooledT& src) : str_(src.str_) {}
  RStringPooledT(RStringPooledT&& src) noexcept : str_(static_cast<RStringCT&&>(src.str_)) {}
  ~RStringPooledT() { Release(); }

  // Interns the text of text with A to Z folded to lower case.
  static RStringPooledT FromLowerCase(const char* text) {
    RStringPooledT result;
    if (!text || !*text) return result;
    if (IsLowerCase(text)) {
      result.Intern(text);
    } else {
      RStringCT folded(text);
      ToLowerInPlace(folded.MutableData());
      result.Intern(folded.CStr());
    }
    return result;
  }

  RStringPooledT& operator=(const RStringPooledT& src) {
    RStringPooledT temp(src);
    Release();
    str_ = temp.str_;
    return *this;
  }
  RStringPooledT& operator=(RStringPooledT&& src) noexcept {
    if (&src != this) {
      Release();
      str_ = static_cast<RStringCT&&>(src.str_);
    }
    return *this;
  }

  // Drops this holder; when only the pool is left holding the text, it leaves the pool first.
  void Release() {
    RStringData* data = str_.GetData();
    if (!data) return;
    // Only the pool's own entry for this very buffer is removed (after an exit-time clear
    // an equal text may be another buffer, or nothing). When it was, the two references were
    // the pool's and this string's, nobody else can reach the buffer, and it goes at once.
    if (data->RefCount() == 2 && Pool::Global().TakeBuffer(data->Data(), data)) {
      str_.Detach();
      // Pairs with the releases of holders that went before on other threads.
      std::atomic_thread_fence(std::memory_order_acquire);
      data->FreeBlock();
      return;
    }
    str_.Free();
  }

  const char* CStr() const { return str_.CStr(); }
  int GetLength() const { return str_.GetLength(); }
  bool IsEmpty() const { return str_.IsEmpty(); }
  char operator[](int index) const { return str_[index]; }
  RStringData* GetData() const { return str_.GetData(); }
  int GetRefCount() const { return str_.GetRefCount(); }
  RStringCT Substring(int from, int to) const { return str_.Substring(from, to); }

  // The string as a plain RStringCT (shares the buffer when copied).
  const RStringCT& GetRString() const { return str_; }
  operator const RStringCT&() const { return str_; }

  // Interned texts compare by buffer.
  bool operator==(const RStringPooledT& other) const { return str_.GetData() == other.str_.GetData(); }
  bool operator==(const RStringCT& other) const { return str_ == other; }
  bool operator==(const char* text) const { return str_ == text; }

private:
  void Intern(const char* text) {
    if (!text || !*text) return;
    str_.Adopt(Pool::Global().AcquireData(text));
  }

  RStringCT str_;
};

using RStringPooled = RStringPooledT<RStringPoolCaseTraits>;
using RStringPooledNoCase = RStringPooledT<RStringPoolNoCaseTraits>;
