#pragma once

// AutoArray: the system's growable array. A contiguous block of elements whose storage comes
// from the allocator the array is instantiated with (see mem_alloc.hpp): the heap (MemAllocD),
// inline storage (MemAllocLocal), owner-supplied storage (MemAllocSA, StaticArrayAuto) or a
// scratch-stack block (MemAllocStack).
//
// Growth: Resize(n) above the capacity reallocates to n + max(capacity / 2, m) - 1 elements and
// Add to count + max(capacity / 2, m), where m is the allocator's kMinGrow (32 for the heap and
// supplied storage, 1 for inline and scratch storage). Resize to a smaller count keeps the
// block; only Realloc, Reserve with a smaller preferred value and Clear give memory back.
// Elements move bitwise unless their traits say otherwise (ArrayElementTraits).
//
// Misuse is logged and survived: "Error: can't resize AutoArray to negative size!" and
// "Array index out of range" leave the array unchanged.
//
// No locks: an array is used by one thread at a time.

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/memory/mem_alloc.hpp"
#include "core/containers/qsort.hpp"

// A view of elements owned elsewhere: data pointer (null when there is no block) and count.
template <class T>
class Array {
public:
  Array() = default;
  Array(T* data, int n) : data_(data), n_(n) {}

  int Size() const { return n_; }
  bool Empty() const { return n_ == 0; }
  T* Data() { return data_; }
  const T* Data() const { return data_; }

  // Unchecked element access (asserted in debug builds).
  T& operator[](int i) {
    assert(i >= 0 && i < n_);
    return data_[i];
  }
  const T& operator[](int i) const {
    assert(i >= 0 && i < n_);
    return data_[i];
  }
  T& Set(int i) { return (*this)[i]; }
  const T& Get(int i) const { return (*this)[i]; }
  T& Last() { return (*this)[n_ - 1]; }
  const T& Last() const { return (*this)[n_ - 1]; }

  T* begin() { return data_; }
  T* end() { return data_ + n_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + n_; }

  // Index of the first element equal to value, or -1.
  template <class V>
  int Find(const V& value) const {
    for (int i = 0; i < n_; i++) {
      if (data_[i] == value) return i;
    }
    return -1;
  }

protected:
  T* data_ = nullptr;
  int n_ = 0;
};

template <class T, class Allocator = MemAllocD>
class AutoArray : public Array<T>, public Allocator {
  using Base = Array<T>;

public:
  using ElementType = T;
  // Largest capacity an array may ask for: its byte size must stay representable.
  static constexpr int kMaxCapacity =
      static_cast<int>(std::min<size_t>(std::numeric_limits<int32_t>::max(), SIZE_MAX / 2 / sizeof(T)));

  AutoArray() = default;
  AutoArray(const AutoArray& src) : Base(), Allocator() { Copy(src.Data(), src.Size()); }
  template <class A2>
  AutoArray(const AutoArray<T, A2>& src) : Base(), Allocator() {
    Copy(src.Data(), src.Size());
  }
  // Heap arrays hand their block over; arrays with storage of their own copy it.
  AutoArray(AutoArray&& src) noexcept : Base(), Allocator() {
    if constexpr (std::is_same_v<Allocator, MemAllocD>) {
      std::swap(this->data_, src.data_);
      std::swap(this->n_, src.n_);
      std::swap(maxN_, src.maxN_);
    } else {
      Copy(src.Data(), src.Size());
    }
  }
  ~AutoArray() { Clear(); }

  AutoArray& operator=(const AutoArray& src) {
    if (&src != this) Copy(src.Data(), src.Size());
    return *this;
  }
  template <class A2>
  AutoArray& operator=(const AutoArray<T, A2>& src) {
    Copy(src.Data(), src.Size());
    return *this;
  }
  AutoArray& operator=(AutoArray&& src) noexcept {
    if (&src == this) return *this;
    if constexpr (std::is_same_v<Allocator, MemAllocD>) {
      Clear();
      std::swap(this->data_, src.data_);
      std::swap(this->n_, src.n_);
      std::swap(maxN_, src.maxN_);
    } else {
      Copy(src.Data(), src.Size());
    }
    return *this;
  }

  // Number of elements the block holds.
  int MaxSize() const { return maxN_; }

  // Sets the count; new slots are empty elements, removed ones are destroyed. A negative count
  // is logged and ignored.
  void Resize(int n) {
    if (n < 0) {
      LogMessage("%s", "Error: can't resize AutoArray to negative size!");
      return;
    }
    if (n > kMaxCapacity) {
      LogMessage("Error: can't resize AutoArray to %d elements", n);
      return;
    }
    if (n > maxN_) {
      Reserve(n, GrowTarget(n));
      if (n > maxN_) return;  // refused as too large
    }
    if (n > this->n_) {
      ConstructArrayElements(this->data_ + this->n_, n - this->n_);
    } else {
      DestructArrayElements(this->data_ + n, this->n_ - n);
    }
    this->n_ = n;
  }

  // Reallocates to preferred when the capacity is below minimum or above preferred (so it may
  // also shrink).
  void Reserve(int minimum, int preferred) {
    if (maxN_ < minimum || maxN_ > preferred) Realloc(preferred);
  }
  // Grows the block to at least n elements; never shrinks.
  void Reserve(int n) {
    if (maxN_ < n) Realloc(n);
  }

  // Sets the capacity to n (elements beyond n are destroyed first). The block is resized in
  // place when the allocator allows, else the elements move to a new block, which may be larger
  // than asked when the allocator hands out fixed-size storage.
  void Realloc(int n) {
    if (n < 0) n = 0;
    if (n > kMaxCapacity) {
      LogMessage("Error: AutoArray capacity %d too large", n);
      return;
    }
    if (n == maxN_) return;
    if (n < this->n_) Resize(n);
    if (this->data_ && n > 0 && Allocator::ResizeInPlace(this->data_, n, sizeof(T))) {
      maxN_ = n;
      return;
    }
    if constexpr (Allocator::kCanRealloc && ArrayElementTraits<T>::kBitwiseMove) {
      if (this->data_ && n > 0) {
        if (void* moved = Allocator::Realloc(this->data_, n, sizeof(T))) {
          this->data_ = static_cast<T*>(moved);
          maxN_ = n;
          return;
        }
      }
    }
    int capacity = n;
    T* block = static_cast<T*>(Allocator::Alloc(capacity, sizeof(T)));
    MoveArrayElements(block, this->data_, this->n_);
    Allocator::Free(this->data_);
    this->data_ = block;
    maxN_ = block ? capacity : 0;
  }

  // Appends a copy of item and returns its index.
  int Add(const T& item) {
    if (this->n_ >= maxN_) {
      if (Contains(&item)) {
        // The item lives in the block that is about to move.
        T copy(item);
        return Add(std::move(copy));
      }
      Reserve(this->n_ + 1, GrowTarget(this->n_ + 1));
      if (this->n_ >= maxN_) return -1;  // refused as too large
    }
    new (this->data_ + this->n_) T(item);
    return this->n_++;
  }
  int Add(T&& item) {
    if (this->n_ >= maxN_) {
      if (Contains(&item)) {
        T copy(std::move(item));
        return Add(std::move(copy));
      }
      Reserve(this->n_ + 1, GrowTarget(this->n_ + 1));
      if (this->n_ >= maxN_) return -1;  // refused as too large
    }
    new (this->data_ + this->n_) T(std::move(item));
    return this->n_++;
  }
  // Appends the n elements at items (which may lie in this array) with one capacity test and
  // one copy, for element types copied bitwise; the slots are written once, not emptied first.
  // Grows as Resize(Size() + n) does, and like it logs and ignores a count it cannot hold.
  void AddRange(const T* items, int n)
    requires std::is_trivially_copyable_v<T>
  {
    if (n <= 0) return;
    if (n > kMaxCapacity - this->n_) {
      LogMessage("Error: can't resize AutoArray to %lld elements", static_cast<long long>(this->n_) + n);
      return;
    }
    const int total = this->n_ + n;
    if (total > maxN_) {
      const bool inside = Contains(items);
      const ptrdiff_t offset = inside ? items - this->data_ : 0;
      Reserve(total, GrowTarget(total));
      if (total > maxN_) return;  // refused as too large
      if (inside) items = this->data_ + offset;
    }
    std::memcpy(static_cast<void*>(this->data_ + this->n_), static_cast<const void*>(items),
                sizeof(T) * static_cast<size_t>(n));
    this->n_ = total;
  }
  // Appends an empty element and returns it.
  T& Append() {
    Resize(this->n_ + 1);
    return this->data_[this->n_ - 1];
  }
  // Appends without the capacity test: the caller has reserved room.
  int AddFast(const T& item) {
    assert(this->n_ < maxN_);
    new (this->data_ + this->n_) T(item);
    return this->n_++;
  }
  // Appends value unless an equal element is present; the new index, or -1 when present.
  int AddUnique(const T& value) {
    if (this->Find(value) >= 0) return -1;
    return Add(value);
  }
  // For arrays of references and pointers: stores item in the first null slot, else appends.
  int AddOrReuse(const T& item) {
    for (int i = 0; i < this->n_; i++) {
      if (!this->data_[i]) {
        this->data_[i] = item;
        return i;
      }
    }
    return Add(item);
  }

  // Inserts a copy of item before index (0 <= index <= count); later elements move up.
  void Insert(int index, const T& item) {
    if (index < 0 || index > this->n_) {
      LogMessage("%s", "Array index out of range");
      return;
    }
    T copy(item);
    Resize(this->n_ + 1);
    T* d = this->data_;
    if constexpr (ArrayElementTraits<T>::kBitwiseMove) {
      DestructArrayElements(d + this->n_ - 1, 1);
      std::memmove(static_cast<void*>(d + index + 1), static_cast<const void*>(d + index),
                   sizeof(T) * static_cast<size_t>(this->n_ - 1 - index));
      new (d + index) T(std::move(copy));
    } else {
      for (int i = this->n_ - 1; i > index; i--) d[i] = d[i - 1];
      d[index] = std::move(copy);
    }
  }

  // Removes n elements from index; later elements move down, order kept. A range outside the
  // array logs "Array index out of range" and changes nothing.
  void Delete(int index, int n = 1) {
    if (index < 0 || n < 0 || this->n_ - n < index) {
      LogMessage("%s", "Array index out of range");
      return;
    }
    if (n == 0) return;
    T* d = this->data_;
    if constexpr (ArrayElementTraits<T>::kBitwiseMove) {
      DestructArrayElements(d + index, n);
      if (this->n_ - index - n > 0) {
        std::memmove(static_cast<void*>(d + index), static_cast<const void*>(d + index + n),
                     sizeof(T) * static_cast<size_t>(this->n_ - index - n));
      }
    } else {
      for (int i = index; i + n < this->n_; i++) d[i] = d[i + n];
      DestructArrayElements(d + this->n_ - n, n);
    }
    this->n_ -= n;
  }
  // Removes the first element equal to value; whether one was found.
  template <class V>
  bool RemoveValue(const V& value) {
    const int i = this->Find(value);
    if (i < 0) return false;
    Delete(i);
    return true;
  }

  // Destroys all elements and gives the block back (inline or supplied storage is marked free).
  void Clear() {
    Resize(0);
    Allocator::Free(this->data_);
    this->data_ = nullptr;
    maxN_ = 0;
  }

  // Makes the array a copy of the n elements at src (which must not lie in this array's block).
  void Copy(const T* src, int n) {
    if (n < 0) n = 0;
    if (maxN_ < n) Realloc(n);
    if (maxN_ < n) return;  // refused as too large
    const int common = std::min(this->n_, n);
    for (int i = 0; i < common; i++) this->data_[i] = src[i];
    if (n > this->n_) {
      CopyConstructArrayElements(this->data_ + this->n_, src + this->n_, n - this->n_);
    } else {
      DestructArrayElements(this->data_ + n, this->n_ - n);
    }
    this->n_ = n;
  }

  // Sorts the elements with a three-way comparison of two elements.
  template <class Compare>
  void Sort(Compare compare) {
    QSort(this->data_, this->n_, compare);
  }

  // Bytes of the block: capacity times element size as an unsigned 32-bit figure.
  double GetMemoryUsed() const {
    return static_cast<double>(static_cast<uint32_t>(static_cast<uint64_t>(maxN_) * sizeof(T)));
  }

private:
  // Capacity for a growth to n elements: n + max(capacity / 2, m) - 1. Add grows to
  // count + 1, so it gets count + max(capacity / 2, m). Clamped to the maximum capacity.
  int GrowTarget(int n) const {
    const int64_t step = std::max<int64_t>(maxN_ / 2, Allocator::kMinGrow);
    const int64_t target = static_cast<int64_t>(n) + step - 1;
    return static_cast<int>(std::min<int64_t>(target, kMaxCapacity));
  }
  bool Contains(const T* p) const {
    return this->data_ && p >= this->data_ && p < this->data_ + this->n_;
  }

  int maxN_ = 0;
};

// An AutoArray searched by element value (Find and AddUnique come with every AutoArray).
template <class T, class Allocator = MemAllocD>
class FindArray : public AutoArray<T, Allocator> {
public:
  using AutoArray<T, Allocator>::AutoArray;
};
