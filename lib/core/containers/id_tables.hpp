#pragma once

// Open-addressing tables keyed by numeric ids: the network transport's players and channels,
// the voice systems, the video decoder's logical streams and the network objects of a session
// all keep their objects in one of these.
//
// Design shared by every member: linear probing from the key's home slot (its hash modulo size,
// spread first for kinds that ask for it, see HomeSlot) in table sizes taken from a list of
// primes, a reserved empty key (free slot) and a reserved deleted key (tombstone), insertion
// into the LAST tombstone met on the probe path, growth by rebuilding when deleted + count + 1
// reaches the threshold (loadFactor x size + 1). Memory is allocated only by rebuild: lookup,
// replacement, removal and tombstone reuse never allocate. Iteration (getNext) is in slot
// order; a growth between two calls reorders the slots.
//
// The members differ in how a slot holds its key:
//   IdMapMTS      separate key and value arrays (probing touches only the keys); lock on.
//   IdRecordTable one array of records that begin with their key; empty record = all zero.
//   IdObjectTable one array of counted pointers whose key is read from the object; free is
//                 null, a tombstone the pointer value 1 (values 1 to 3 are markers that never
//                 touch a reference count).
// and in the key kind (IdKey32, IdKey64, or a kind of the caller's, e.g. the session's
// NetworkId): a kind gives the key type, its 32-bit hash, the empty and deleted keys, and
// optionally kSpreadHash.
//
// Threads: with the lock enabled every call holds the table's own recursive lock for its whole
// run, so any thread may call at any time; a walk with getNext locks per call only and is not a
// snapshot. Tables with the lock disabled belong to one thread. Addresses from find are valid
// only while nothing changes the table.

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/threads/optional_critical_section.hpp"

namespace id_tables {

// The table sizes: the smallest entry not below the requested slot count. A request beyond the
// last entry gets the last entry (the system never comes near it).
inline constexpr uint32_t kPrimes[] = {5,       13,      31,      61,      127,      251,      509,     1021,
                                       2039,    4051,    8111,    16223,   32467,    64937,    129887,  259781,
                                       519577,  1039169, 2078339, 4156709, 8313433,  16626941, 33253889, 66507787};

inline uint32_t TableSizeFor(uint32_t target) {
  for (uint32_t p : kPrimes) {
    if (p >= target) return p;
  }
  return kPrimes[sizeof(kPrimes) / sizeof(kPrimes[0]) - 1];
}

// The 32-bit finalizer of MurmurHash3: a bijection whose every output bit depends on every input
// bit.
inline uint32_t Spread(uint32_t h) {
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

// The slot probing starts at: the key's hash modulo size. A kind whose hash packs fields into
// separate bit ranges (kSpreadHash true, e.g. creator x 2^20 + id) has its hash spread first:
// taken modulo a prime as it stands, the runs of consecutive ids of two creators land at
// offsets that overlap, and linear probing then walks past a whole run on every insertion.
template <class Kind>
uint32_t HomeSlot(const typename Kind::Key& key, uint32_t size) {
  if constexpr (requires { requires Kind::kSpreadHash; }) {
    return Spread(Kind::Hash(key)) % size;
  } else {
    return Kind::Hash(key) % size;
  }
}

// The number of keys a growing put rebuilds for, beyond count: fewer tombstones than six keep a
// margin of six, more are reclaimed by half.
inline uint32_t GrowthExtra(uint32_t deleted) {
  if (deleted == 0) return 1;
  if (deleted <= 5) return 6;
  return deleted / 2 + 1;
}

// RAII hold of an optional lock.
class Hold {
public:
  explicit Hold(OptionalCriticalSection& lock) : lock_(lock) { lock_.Lock(); }
  ~Hold() { lock_.Unlock(); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

private:
  OptionalCriticalSection& lock_;
};

// The engine over a slot policy. Slots provides: Key, Value; static IsReserved(key),
// Home(key, size) -> the key's home slot, IsEmptyValue(value), EmptyValue(); per slot
// IsFree(i), IsTombstone(i), Holds(i, key), KeyAt(i), Get(i) -> Value, Address(i),
// Store(i, key, value), Take(i) -> Value (the slot becomes a tombstone), MakeFree(i);
// Allocate(n) (n free slots), Free(), and MoveFrom(other, from, to) (slot `from` of other into
// free slot `to`; other's slot is left without anything to release).
template <class Slots>
class Table {
public:
  using Key = typename Slots::Key;
  using Value = typename Slots::Value;

  Table(uint32_t initialCount, float loadFactor, bool locked) : loadFactor_(loadFactor), lock_(locked) {
    if (initialCount != 0) rebuild(initialCount);
  }
  ~Table() {
    clear();
    slots_.Free();
    size_ = 0;
    threshold_ = 0;
  }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  bool get(const Key& key, Value& out) const {
    Hold hold(lock_);
    const int slot = Lookup(key);
    if (slot < 0) {
      out = Slots::EmptyValue();
      return false;
    }
    out = slots_.Get(slot);
    return true;
  }

  bool contains(const Key& key) const {
    Hold hold(lock_);
    return Lookup(key) >= 0;
  }

  // The stored value's address, or null; valid only while nothing changes the table.
  auto find(const Key& key) {
    Hold hold(lock_);
    const int slot = Lookup(key);
    return slot < 0 ? nullptr : slots_.Address(slot);
  }

  // Stores or replaces: true when the key was stored (its previous value to oldValue), false
  // when added or refused (oldValue empty). The empty value removes the key.
  bool put(const Key& key, const Value& value, Value* oldValue = nullptr) {
    if (Slots::IsEmptyValue(value)) return remove(key, oldValue);
    if (Slots::IsReserved(key)) {
      if (oldValue) *oldValue = Slots::EmptyValue();
      return false;
    }
    Hold hold(lock_);
    if (size_ == 0) rebuild(2);
    uint32_t slot = Slots::Home(key, size_);
    int tombstone = -1;
    while (!slots_.IsFree(slot)) {
      if (slots_.IsTombstone(slot)) {
        tombstone = static_cast<int>(slot);
      } else if (slots_.Holds(slot, key)) {
        if (oldValue) *oldValue = slots_.Get(slot);
        slots_.Store(slot, key, value);
        return true;
      }
      slot = slot + 1 == size_ ? 0 : slot + 1;
    }
    if (tombstone >= 0) {
      slots_.Store(static_cast<uint32_t>(tombstone), key, value);
      count_++;
      deleted_--;
    } else {
      if (deleted_ + count_ + 1 >= threshold_) {
        rebuild(count_ + GrowthExtra(deleted_));
        slot = FreeSlotFor(key);
      }
      slots_.Store(slot, key, value);
      count_++;
    }
    if (oldValue) *oldValue = Slots::EmptyValue();
    return false;
  }

  bool remove(const Key& key, Value* oldValue = nullptr) {
    Hold hold(lock_);
    const int slot = Lookup(key);
    if (slot < 0) {
      if (oldValue) *oldValue = Slots::EmptyValue();
      return false;
    }
    Value old = slots_.Take(static_cast<uint32_t>(slot));
    if (oldValue) *oldValue = std::move(old);
    count_--;
    deleted_++;
    return true;
  }

  // The next occupied slot at or after cursor: true with its value (and key), cursor one past
  // it. None left: false, cursor 0xFFFFFFFF, empty value and key.
  bool getNext(uint32_t& cursor, Value& value, Key* key = nullptr) const {
    Hold hold(lock_);
    for (uint32_t i = cursor; i < size_; i++) {
      if (slots_.IsFree(i) || slots_.IsTombstone(i)) continue;
      value = slots_.Get(i);
      if (key) *key = slots_.KeyAt(i);
      cursor = i + 1;
      return true;
    }
    cursor = 0xFFFFFFFFu;
    value = Slots::EmptyValue();
    if (key) *key = Slots::EmptyKey();
    return false;
  }

  void clear() {
    Hold hold(lock_);
    if (count_ == 0) return;
    for (uint32_t i = 0; i < size_; i++) slots_.MakeFree(i);
    count_ = 0;
    deleted_ = 0;
  }

  // Resizes for n keys (nothing when n < count).
  void rebuild(uint32_t n) {
    Hold hold(lock_);
    if (n < count_) return;
    const uint32_t target = static_cast<uint32_t>(static_cast<float>(n) / loadFactor_ + 1.0f);
    const uint32_t newSize = TableSizeFor(target);
    Slots fresh;
    fresh.Allocate(newSize);
    for (uint32_t i = 0; i < size_; i++) {
      if (slots_.IsFree(i) || slots_.IsTombstone(i)) continue;
      uint32_t to = Slots::Home(slots_.KeyAt(i), newSize);
      while (!fresh.IsFree(to)) to = to + 1 == newSize ? 0 : to + 1;
      fresh.MoveFrom(slots_, i, to);
    }
    slots_.Free();
    slots_ = std::move(fresh);
    size_ = newSize;
    deleted_ = 0;
    threshold_ = static_cast<uint32_t>(loadFactor_ * static_cast<float>(newSize) + 1.0f);
  }

  uint32_t count() const { return count_; }
  uint32_t size() const { return size_; }
  uint32_t deleted() const { return deleted_; }
  uint32_t threshold() const { return threshold_; }

private:
  int Lookup(const Key& key) const {
    if (Slots::IsReserved(key) || count_ == 0) return -1;
    uint32_t slot = Slots::Home(key, size_);
    while (!slots_.IsFree(slot)) {
      if (!slots_.IsTombstone(slot) && slots_.Holds(slot, key)) return static_cast<int>(slot);
      slot = slot + 1 == size_ ? 0 : slot + 1;
    }
    return -1;
  }

  uint32_t FreeSlotFor(const Key& key) const {
    uint32_t slot = Slots::Home(key, size_);
    while (!slots_.IsFree(slot)) slot = slot + 1 == size_ ? 0 : slot + 1;
    return slot;
  }

  uint32_t count_ = 0;
  uint32_t size_ = 0;
  uint32_t deleted_ = 0;
  float loadFactor_;
  uint32_t threshold_ = 0;
  Slots slots_;
  mutable OptionalCriticalSection lock_;
};

// Separate key and value arrays. Value's default is its empty value (null references).
template <class KeyKind, class V>
class KeyValueSlots {
public:
  using Key = typename KeyKind::Key;
  using Value = V;

  static bool IsReserved(const Key& key) { return KeyKind::IsReserved(key); }
  static uint32_t Home(const Key& key, uint32_t size) { return HomeSlot<KeyKind>(key, size); }
  static Key EmptyKey() { return KeyKind::EmptyKey(); }
  static bool IsEmptyValue(const Value& value) { return value == Value(); }
  static Value EmptyValue() { return Value(); }

  bool IsFree(uint32_t i) const { return KeyKind::Same(keys_[i], KeyKind::EmptyKey()); }
  bool IsTombstone(uint32_t i) const { return KeyKind::Same(keys_[i], KeyKind::DeletedKey()); }
  bool Holds(uint32_t i, const Key& key) const { return KeyKind::Same(keys_[i], key); }
  Key KeyAt(uint32_t i) const { return keys_[i]; }
  Value Get(uint32_t i) const { return values_[i]; }
  Value* Address(uint32_t i) { return &values_[i]; }
  void Store(uint32_t i, const Key& key, const Value& value) {
    keys_[i] = key;
    values_[i] = value;
  }
  Value Take(uint32_t i) {
    Value old = std::move(values_[i]);
    values_[i] = Value();
    keys_[i] = KeyKind::DeletedKey();
    return old;
  }
  void MakeFree(uint32_t i) {
    keys_[i] = KeyKind::EmptyKey();
    values_[i] = Value();
  }
  void Allocate(uint32_t n) {
    keys_.Realloc(static_cast<int>(n));
    keys_.Resize(static_cast<int>(n));
    values_.Realloc(static_cast<int>(n));
    values_.Resize(static_cast<int>(n));
    for (uint32_t i = 0; i < n; i++) keys_[i] = KeyKind::EmptyKey();
  }
  void Free() {
    keys_.Clear();
    values_.Clear();
  }
  void MoveFrom(KeyValueSlots& other, uint32_t from, uint32_t to) {
    keys_[to] = other.keys_[from];
    values_[to] = std::move(other.values_[from]);
    other.values_[from] = Value();
  }

private:
  AutoArray<Key> keys_;
  AutoArray<Value> values_;
};

// One array of records led by their key (RecordKind::KeyOf). The empty record is all zero;
// a tombstone holds the deleted key (RecordKind::SetKey) and zero elsewhere.
template <class RecordKind>
class RecordSlots {
public:
  using Key = typename RecordKind::Key;
  using Value = typename RecordKind::Record;
  static_assert(std::is_trivially_copyable_v<Value>, "records are copied as bytes");

  static bool IsReserved(const Key& key) { return RecordKind::IsReserved(key); }
  static uint32_t Home(const Key& key, uint32_t size) { return HomeSlot<RecordKind>(key, size); }
  static Key EmptyKey() { return RecordKind::EmptyKey(); }
  static bool IsEmptyValue(const Value& value) { return RecordKind::Same(RecordKind::KeyOf(value), EmptyKey()); }
  static Value EmptyValue() {
    Value v;
    std::memset(static_cast<void*>(&v), 0, sizeof(v));
    return v;
  }

  bool IsFree(uint32_t i) const { return RecordKind::Same(RecordKind::KeyOf(records_[i]), EmptyKey()); }
  bool IsTombstone(uint32_t i) const {
    return RecordKind::Same(RecordKind::KeyOf(records_[i]), RecordKind::DeletedKey());
  }
  bool Holds(uint32_t i, const Key& key) const { return RecordKind::Same(RecordKind::KeyOf(records_[i]), key); }
  Key KeyAt(uint32_t i) const { return RecordKind::KeyOf(records_[i]); }
  Value Get(uint32_t i) const { return records_[i]; }
  Value* Address(uint32_t i) { return &records_[i]; }
  void Store(uint32_t i, const Key&, const Value& value) { records_[i] = value; }
  Value Take(uint32_t i) {
    Value old = records_[i];
    records_[i] = EmptyValue();
    RecordKind::SetKey(records_[i], RecordKind::DeletedKey());
    return old;
  }
  void MakeFree(uint32_t i) { records_[i] = EmptyValue(); }
  void Allocate(uint32_t n) {
    records_.Realloc(static_cast<int>(n));
    records_.Resize(static_cast<int>(n));
    for (uint32_t i = 0; i < n; i++) records_[i] = EmptyValue();
  }
  void Free() { records_.Clear(); }
  void MoveFrom(RecordSlots& other, uint32_t from, uint32_t to) { records_[to] = other.records_[from]; }

private:
  AutoArray<Value> records_;
};

// Counted pointers whose key is read from the object (ObjectKind::KeyOf(const T&)). Free is
// null, a tombstone the marker 1; the markers 1 to 3 are never counted.
template <class T, class ObjectKind>
class ObjectSlots {
public:
  using Key = typename ObjectKind::Key;
  using Value = Ref<T>;

  ObjectSlots() = default;
  ObjectSlots(ObjectSlots&& other) noexcept { *this = std::move(other); }
  ObjectSlots& operator=(ObjectSlots&& other) noexcept {
    std::swap(items_, other.items_);
    return *this;
  }
  ~ObjectSlots() { Free(); }

  static bool IsReserved(const Key& key) { return ObjectKind::IsReserved(key); }
  static uint32_t Home(const Key& key, uint32_t size) { return HomeSlot<ObjectKind>(key, size); }
  static Key EmptyKey() { return ObjectKind::EmptyKey(); }
  static bool IsEmptyValue(const Value& value) { return value.IsNull(); }
  static Value EmptyValue() { return Value(); }

  bool IsFree(uint32_t i) const { return items_[i] == 0; }
  bool IsTombstone(uint32_t i) const { return items_[i] == kTombstone; }
  bool Holds(uint32_t i, const Key& key) const {
    return !IsMarker(items_[i]) && ObjectKind::Same(ObjectKind::KeyOf(*Object(i)), key);
  }
  Key KeyAt(uint32_t i) const { return ObjectKind::KeyOf(*Object(i)); }
  Value Get(uint32_t i) const { return IsMarker(items_[i]) ? Value() : Value(Object(i)); }
  T* Address(uint32_t i) { return IsMarker(items_[i]) ? nullptr : Object(i); }
  void Store(uint32_t i, const Key&, const Value& value) {
    T* object = value.GetRef();
    if (object) object->AddRef();
    Drop(i);
    items_[i] = reinterpret_cast<uintptr_t>(object);
  }
  Value Take(uint32_t i) {
    Value old = Get(i);
    Drop(i);
    items_[i] = kTombstone;
    return old;
  }
  void MakeFree(uint32_t i) {
    Drop(i);
    items_[i] = 0;
  }
  void Allocate(uint32_t n) {
    items_.Realloc(static_cast<int>(n));
    items_.Resize(static_cast<int>(n));
    for (uint32_t i = 0; i < n; i++) items_[i] = 0;
  }
  void Free() {
    for (int i = 0; i < items_.Size(); i++) Drop(static_cast<uint32_t>(i));
    items_.Clear();
  }
  void MoveFrom(ObjectSlots& other, uint32_t from, uint32_t to) {
    items_[to] = other.items_[from];
    other.items_[from] = 0;
  }

private:
  static constexpr uintptr_t kTombstone = 1;
  static bool IsMarker(uintptr_t v) { return v <= 3; }
  T* Object(uint32_t i) const { return reinterpret_cast<T*>(items_[i]); }
  void Drop(uint32_t i) {
    if (!IsMarker(items_[i])) Object(i)->Release();
  }

  AutoArray<uintptr_t> items_;
};

}  // namespace id_tables

// 32-bit ids: the key is its own hash; 0xFFFFFFFF free, 0xFFFFFFFE deleted.
struct IdKey32 {
  using Key = uint32_t;
  static Key EmptyKey() { return 0xFFFFFFFFu; }
  static Key DeletedKey() { return 0xFFFFFFFEu; }
  static bool IsReserved(Key key) { return key >= 0xFFFFFFFEu; }
  static uint32_t Hash(Key key) { return key; }
  static bool Same(Key a, Key b) { return a == b; }
};

// 64-bit ids {low, high} in a key array (network addresses: IPv4 address and port): hashed by
// the low word; {0xFFFFFFFF, 0xFFFFFFFF} free, {0xFFFFFFFE, 0xFFFFFFFF} deleted.
struct IdKey64 {
  using Key = uint64_t;
  static Key EmptyKey() { return 0xFFFFFFFFFFFFFFFFull; }
  static Key DeletedKey() { return 0xFFFFFFFFFFFFFFFEull; }
  static bool IsReserved(Key key) { return key >= 0xFFFFFFFFFFFFFFFEull; }
  static uint32_t Hash(Key key) { return static_cast<uint32_t>(key); }
  static bool Same(Key a, Key b) { return a == b; }
};

// Separate key and value arrays under an enabled lock: any thread may call at any time.
template <class V, class KeyKind = IdKey32>
class IdMapMTS : public id_tables::Table<id_tables::KeyValueSlots<KeyKind, V>> {
public:
  explicit IdMapMTS(uint32_t initialCount = 0, float loadFactor = 0.5f, bool locked = true)
      : id_tables::Table<id_tables::KeyValueSlots<KeyKind, V>>(initialCount, loadFactor, locked) {}
};

// Records led by their key; RecordKind gives Record, Key, KeyOf, SetKey and the key kind's
// members. Lock disabled by default (one thread).
template <class RecordKind>
class IdRecordTable : public id_tables::Table<id_tables::RecordSlots<RecordKind>> {
  using Base = id_tables::Table<id_tables::RecordSlots<RecordKind>>;

public:
  explicit IdRecordTable(uint32_t initialCount = 0, float loadFactor = 0.5f, bool locked = false)
      : Base(initialCount, loadFactor, locked) {}
  // Stores the record under its own key.
  bool put(const typename RecordKind::Record& record, typename RecordKind::Record* old = nullptr) {
    return Base::put(RecordKind::KeyOf(record), record, old);
  }
  using Base::put;
};

// Counted pointers keyed by the pointed-to object's key (ObjectKind::KeyOf). Lock disabled by
// default (one thread).
template <class T, class ObjectKind>
class IdObjectTable : public id_tables::Table<id_tables::ObjectSlots<T, ObjectKind>> {
  using Base = id_tables::Table<id_tables::ObjectSlots<T, ObjectKind>>;

public:
  explicit IdObjectTable(uint32_t initialCount = 0, float loadFactor = 0.5f, bool locked = false)
      : Base(initialCount, loadFactor, locked) {}
  // Stores the object under its own key; a null object stores nothing.
  bool put(T* object, Ref<T>* old = nullptr) {
    if (!object) {
      if (old) *old = Ref<T>();
      return false;
    }
    return Base::put(ObjectKind::KeyOf(*object), Ref<T>(object), old);
  }
  using Base::put;
};
