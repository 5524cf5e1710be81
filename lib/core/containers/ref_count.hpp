#pragma once

// Intrusive reference counting and owning pointers.
//
// RefCount is the base of almost every shared object: a virtual table and a signed 32-bit count
// that starts at 0. Ref<T> holds one count; when the last one goes, the object's OnUnused runs
// on the releasing thread, which by default deletes the object (through the global operator
// delete, so through GMemFunctions). Classes that recycle or cache their objects override it.
//
// RefMarked<T> is the reference of the network, voice and path-planning code: the pointer
// values 1, 2 and 3 are markers, never objects, and are stored without any counting.
//
// Thread safety: counts change only by atomic increments and decrements, so references may be
// copied and released on any thread; exactly one release sees the count reach 0. A single
// Ref object is not itself safe to assign from two threads at once.

#include <atomic>
#include <cstdint>
#include <utility>

#include "core/strings/rstring_pool.hpp"

class RefCount {
public:
  RefCount() = default;
  // A copy is a new object: it starts without holders.
  RefCount(const RefCount&) : count_(0) {}
  // Holders belong to the object, not to its value.
  RefCount& operator=(const RefCount&) { return *this; }
  virtual ~RefCount() = default;

  // Adds a holder; the new count.
  int AddRef() const { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // Adds a holder only while there is one already: an object whose last holder went (its
  // OnUnused may be running) is not taken back. True when a holder was added.
  bool TryAddRef() const {
    int32_t n = count_.load(std::memory_order_relaxed);
    while (n > 0) {
      if (count_.compare_exchange_weak(n, n + 1, std::memory_order_acquire, std::memory_order_relaxed)) return true;
    }
    return false;
  }
  // Drops a holder; the new count. At 0, OnUnused runs (the object may be gone on return).
  int Release() const {
    const int n = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (n == 0) OnUnused();
    return n;
  }
  // Current number of holders (a snapshot when other threads hold references too).
  int RefCounter() const { return count_.load(std::memory_order_relaxed); }

  // Called once when the count drops to 0. The default deletes the object.
  virtual void OnUnused() const { delete this; }
  // Memory held by the object, in bytes, for the statistics; 0 unless a class knows better.
  virtual double GetMemoryUsed() const { return 0.0; }

private:
  mutable std::atomic<int32_t> count_{0};
};

// A counted reference: one pointer to a RefCount-derived object, or null.
template <class T>
class Ref {
public:
  // Arrays may make null references by zero-filling their slots.
  static constexpr bool kArrayZeroFill = true;

  Ref() = default;
  Ref(T* object) : ref_(object) {
    if (ref_) ref_->AddRef();
  }
  Ref(const Ref& src) : ref_(src.ref_) {
    if (ref_) ref_->AddRef();
  }
  template <class U>
  Ref(const Ref<U>& src) : ref_(src.GetRef()) {
    if (ref_) ref_->AddRef();
  }
  Ref(Ref&& src) noexcept : ref_(src.ref_) { src.ref_ = nullptr; }
  ~Ref() { Free(); }

  // The new object gains its count before the old one is released, so assigning a reference
  // to itself (or to another holder of the same object) never lets the object die.
  Ref& operator=(T* object) {
    if (object) object->AddRef();
    T* old = ref_;
    ref_ = object;
    if (old) old->Release();
    return *this;
  }
  Ref& operator=(const Ref& src) { return operator=(src.ref_); }
  template <class U>
  Ref& operator=(const Ref<U>& src) {
    return operator=(src.GetRef());
  }
  Ref& operator=(Ref&& src) noexcept {
    if (&src != this) {
      T* old = ref_;
      ref_ = src.ref_;
      src.ref_ = nullptr;
      if (old) old->Release();
    }
    return *this;
  }

  // Releases the object and nulls the reference.
  void Free() {
    if (T* old = ref_) {
      ref_ = nullptr;
      old->Release();
    }
  }

  // Gives up the object without releasing it: the caller now holds that count.
  T* Detach() {
    T* object = ref_;
    ref_ = nullptr;
    return object;
  }

  T* GetRef() const { return ref_; }
  T* operator->() const { return ref_; }
  T& operator*() const { return *ref_; }
  operator T*() const { return ref_; }
  bool IsNull() const { return ref_ == nullptr; }
  bool NotNull() const { return ref_ != nullptr; }

private:
  T* ref_ = nullptr;
};

// Exchanges two references through a temporary copy.
template <class T>
void Swap(Ref<T>& a, Ref<T>& b) {
  Ref<T> temp(a);
  a = b;
  b = temp;
}

// A counted reference that takes the pointer values 1, 2 and 3 as markers. Only values of 4
// and above are objects and are counted; T's Release deletes the object at 0 (RefCountSafe).
template <class T>
class RefMarked {
public:
  static constexpr bool kArrayZeroFill = true;

  // True for the marker values 1 to 3 (null is not a marker).
  static bool IsMarkerValue(const T* p) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(p);
    return v != 0 && v < 4;
  }
  // The marker pointer of value 1, 2 or 3.
  static T* Marker(int value) { return reinterpret_cast<T*>(static_cast<uintptr_t>(value)); }

  RefMarked() = default;
  RefMarked(T* p) : ref_(p) { AddRefIfObject(ref_); }
  RefMarked(const RefMarked& src) : ref_(src.ref_) { AddRefIfObject(ref_); }
  ~RefMarked() { Free(); }

  RefMarked& operator=(T* p) {
    AddRefIfObject(p);
    T* old = ref_;
    ref_ = p;
    ReleaseIfObject(old);
    return *this;
  }
  RefMarked& operator=(const RefMarked& src) { return operator=(src.ref_); }

  // Releases and nulls an object; a marker stays in place.
  void Free() {
    if (IsObject(ref_)) {
      T* old = ref_;
      ref_ = nullptr;
      old->Release();
    }
  }

  // The stored value, object or marker.
  T* GetRef() const { return ref_; }
  T* operator->() const { return ref_; }
  operator T*() const { return ref_; }
  bool IsMarker() const { return IsMarkerValue(ref_); }
  bool IsNull() const { return ref_ == nullptr; }

private:
  static bool IsObject(const T* p) { return reinterpret_cast<uintptr_t>(p) >= 4; }
  static void AddRefIfObject(T* p) {
    if (IsObject(p)) p->AddRef();
  }
  static void ReleaseIfObject(T* p) {
    if (IsObject(p)) p->Release();
  }

  T* ref_ = nullptr;
};

// A base that forbids copying: list nodes and classes that register themselves by address.
class NoCopy {
public:
  NoCopy(const NoCopy&) = delete;
  NoCopy& operator=(const NoCopy&) = delete;

protected:
  NoCopy() = default;
  ~NoCopy() = default;
};

// The one owner of an object; deleting goes through the object's virtual destructor.
template <class T>
class OwnedPtr {
public:
  OwnedPtr() = default;
  explicit OwnedPtr(T* p) : ptr_(p) {}
  OwnedPtr(const OwnedPtr&) = delete;
  OwnedPtr& operator=(const OwnedPtr&) = delete;
  OwnedPtr(OwnedPtr&& src) noexcept : ptr_(src.ptr_) { src.ptr_ = nullptr; }
  OwnedPtr& operator=(OwnedPtr&& src) noexcept {
    if (&src != this) {
      Clear();
      ptr_ = src.ptr_;
      src.ptr_ = nullptr;
    }
    return *this;
  }
  ~OwnedPtr() { Clear(); }

  // Nothing when p is the held object; otherwise deletes the held object and keeps p.
  void Reset(T* p) {
    if (p == ptr_) return;
    T* old = ptr_;
    ptr_ = p;
    delete old;
  }
  // Deletes the held object; the pointer is null afterwards.
  void Clear() {
    T* old = ptr_;
    ptr_ = nullptr;
    delete old;
  }
  // Gives up ownership without deleting.
  T* Detach() {
    T* p = ptr_;
    ptr_ = nullptr;
    return p;
  }

  T* Get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

private:
  T* ptr_ = nullptr;
};

// A reference with an interned name. The reference goes before the name when destroyed
// (members are destroyed in reverse order of declaration).
template <class T>
struct NamedRef {
  RStringPooled name;
  Ref<T> ref;
};
