#pragma once

// Element allocators of AutoArray and the traits that say how array elements are made, moved
// and destroyed.
//
// Every allocator offers the same byte-level operations, so AutoArray needs no knowledge of
// where its block lives:
//   void* Alloc(int& n, size_t elementSize)   a block for n elements (null for n <= 0); may
//                                             raise n to the capacity it actually gives
//   void  Free(void* block)                   gives a block back (null is ignored)
//   bool  ResizeInPlace(void* block, int n, size_t elementSize)
//                                             true when the block now holds n elements unmoved
//   static constexpr int kMinGrow             the minimum growth step of Resize and Add
// Allocators with storage of their own (inline, owner-supplied, scratch) must not be moved by a
// byte copy while an array holds elements in that storage.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "core/memory/mem_functions.hpp"
#include "core/memory/scratch_stack.hpp"

// How AutoArray treats elements of type T. A type opts in or out through static members:
//   static constexpr bool kArrayZeroFill = true;  // all-zero bytes are its empty state, so new
//                                                 // slots are memset instead of constructed
//   static constexpr bool kArrayPinned = true;    // registers itself by address: moved by copy
//                                                 // construction plus destruction, never bytes
// or by specialising ArrayElementTraits. Numbers and pointers are zero-filled; every type is
// moved bitwise unless it says otherwise.
template <class T>
struct ArrayElementTraits {
  static constexpr bool kZeroFill = [] {
    if constexpr (requires { T::kArrayZeroFill; })
      return static_cast<bool>(T::kArrayZeroFill);
    else
      return std::is_scalar_v<T>;
  }();
  static constexpr bool kBitwiseMove = [] {
    if constexpr (requires { T::kArrayPinned; })
      return !static_cast<bool>(T::kArrayPinned);
    else
      return true;
  }();
};

// The standard library's strings keep a pointer into themselves (short-string buffer), so a
// byte copy would leave the copy pointing at the old slot. Other self-referencing standard
// containers (list, map, set, unordered_*) must not be array elements, or need the same entry.
template <class C, class Tr, class A>
struct ArrayElementTraits<std::basic_string<C, Tr, A>> {
  static constexpr bool kZeroFill = false;
  static constexpr bool kBitwiseMove = false;
};

// Bulk element operations on raw slots.

// Makes n empty elements in the raw slots at dst.
template <class T>
void ConstructArrayElements(T* dst, int n) {
  if (n <= 0) return;
  if constexpr (ArrayElementTraits<T>::kZeroFill) {
    std::memset(static_cast<void*>(dst), 0, sizeof(T) * static_cast<size_t>(n));
  } else {
    for (int i = 0; i < n; i++) new (dst + i) T();
  }
}

// Destroys n elements in place; the slots are raw afterwards.
template <class T>
void DestructArrayElements(T* dst, int n) {
  if constexpr (!std::is_trivially_destructible_v<T>) {
    for (int i = 0; i < n; i++) dst[i].~T();
  }
}

// Copy-constructs n elements from src into the raw slots at dst (the ranges do not overlap).
template <class T>
void CopyConstructArrayElements(T* dst, const T* src, int n) {
  for (int i = 0; i < n; i++) new (dst + i) T(src[i]);
}

// Moves n elements from src into the raw slots at dst (no overlap); src slots are raw after.
template <class T>
void MoveArrayElements(T* dst, T* src, int n) {
  if (n <= 0) return;
  if constexpr (ArrayElementTraits<T>::kBitwiseMove) {
    std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), sizeof(T) * static_cast<size_t>(n));
  } else {
    for (int i = 0; i < n; i++) {
      if constexpr (std::is_copy_constructible_v<T>)
        new (dst + i) T(static_cast<const T&>(src[i]));
      else
        new (dst + i) T(std::move(src[i]));
      src[i].~T();
    }
  }
}

// The global heap, through GMemFunctions. Stateless.
class MemAllocD {
public:
  static constexpr int kMinGrow = 32;
  // The heap can grow a block by realloc, which AutoArray uses for bitwise-movable elements.
  static constexpr bool kCanRealloc = true;

  void* Alloc(int& n, size_t elementSize) {
    if (n <= 0) return nullptr;
    return GMemFunctions->New(static_cast<size_t>(n) * elementSize);
  }
  void Free(void* block) {
    if (block) GMemFunctions->Delete(block);
  }
  // The allocator may refuse (for example a shrink to half the usable size or less).
  bool ResizeInPlace(void* block, int n, size_t elementSize) {
    return GMemFunctions->ResizeInPlace(block, static_cast<size_t>(n) * elementSize) != nullptr;
  }
  // A heap block holding n elements, the old content kept; the old block is gone on success.
  void* Realloc(void* block, int n, size_t elementSize) {
    return GMemFunctions->Realloc(block, static_cast<size_t>(n) * elementSize);
  }
};

// A fixed block that serves one array at a time, with the heap behind it. `Owner` supplies the
// block through `BlockStorage()`, its size as `kBlockBytes` and its taken flag through `BlockTaken()`.
template <class Owner>
class MemAllocFixedBlock : public MemAllocD {
public:
  static constexpr bool kCanRealloc = false;

  void* Alloc(int& n, size_t elementSize) {
    if (n <= 0) return nullptr;
    bool& taken = Self().BlockTaken();
    if (!taken && static_cast<size_t>(n) * elementSize <= Owner::kBlockBytes) {
      taken = true;
      n = static_cast<int>(Owner::kBlockBytes / elementSize);
      return Self().BlockStorage();
    }
    return MemAllocD::Alloc(n, elementSize);
  }
  void Free(void* block) {
    if (block == static_cast<void*>(Self().BlockStorage()))
      Self().BlockTaken() = false;
    else
      MemAllocD::Free(block);
  }
  bool ResizeInPlace(void* block, int n, size_t elementSize) {
    if (block == static_cast<void*>(Self().BlockStorage())) return static_cast<size_t>(n) * elementSize <= Owner::kBlockBytes;
    return MemAllocD::ResizeInPlace(block, n, elementSize);
  }

private:
  Owner& Self() { return static_cast<Owner&>(*this); }
};

// Inline storage for N elements of T inside the array object, with the heap behind it.
// The third parameter exists for the sake of old declarations; it is always int.
template <class T, int N, class Int = int>
class MemAllocLocal : public MemAllocFixedBlock<MemAllocLocal<T, N, Int>> {
  static_assert(N > 0, "inline storage needs at least one element");
  friend class MemAllocFixedBlock<MemAllocLocal>;

public:
  static constexpr int kMinGrow = 1;

  MemAllocLocal() = default;
  // The inline storage belongs to this object: a copy gets its own, empty.
  MemAllocLocal(const MemAllocLocal&) : MemAllocFixedBlock<MemAllocLocal>() {}
  MemAllocLocal& operator=(const MemAllocLocal&) { return *this; }

private:
  static constexpr size_t kBlockBytes = sizeof(T) * N;
  unsigned char* BlockStorage() { return storage_; }
  bool& BlockTaken() { return inUse_; }

  alignas(T) unsigned char storage_[kBlockBytes];
  bool inUse_ = false;
};

// Storage supplied by the owner (typically a byte array on the caller's stack), with the heap
// behind it. The owner binds the storage before the array's first use; it must outlive the array.
class MemAllocSA : public MemAllocD {
public:
  static constexpr int kMinGrow = 32;
  static constexpr bool kCanRealloc = false;

  MemAllocSA() = default;
  // Supplied storage is bound to one array: a copy starts with none.
  MemAllocSA(const MemAllocSA&) : MemAllocD() {}
  MemAllocSA& operator=(const MemAllocSA&) { return *this; }
  ~MemAllocSA() { UnsetStorage(); }

  // Binds sizeBytes bytes at mem as this array's first block, marked free. The start is rounded
  // up to 16 bytes (and the size cut to match), so any byte buffer will do.
  void SetStorage(void* mem, int sizeBytes) {
    storage_ = nullptr;
    storageSize_ = 0;
    inUse_ = false;
    if (!mem || sizeBytes <= 0) return;
    const uintptr_t start = reinterpret_cast<uintptr_t>(mem);
    const uintptr_t aligned = (start + 15) & ~static_cast<uintptr_t>(15);
    if (aligned - start >= static_cast<uintptr_t>(sizeBytes)) return;
    storage_ = reinterpret_cast<void*>(aligned);
    storageSize_ = sizeBytes - static_cast<int>(aligned - start);
  }
  void UnsetStorage() {
    storage_ = nullptr;
    storageSize_ = 0;
    inUse_ = false;
  }

  void* Alloc(int& n, size_t elementSize) {
    if (n <= 0) return nullptr;
    if (storage_ && !inUse_ && static_cast<size_t>(n) * elementSize <= static_cast<size_t>(storageSize_)) {
      inUse_ = true;
      n = static_cast<int>(static_cast<size_t>(storageSize_) / elementSize);
      return storage_;
    }
    return MemAllocD::Alloc(n, elementSize);
  }
  void Free(void* block) {
    if (block && block == storage_)
      inUse_ = false;
    else
      MemAllocD::Free(block);
  }
  bool ResizeInPlace(void* block, int n, size_t elementSize) {
    if (block && block == storage_) return static_cast<size_t>(n) * elementSize <= static_cast<size_t>(storageSize_);
    return MemAllocD::ResizeInPlace(block, n, elementSize);
  }

private:
  void* storage_ = nullptr;
  int storageSize_ = 0;  // bytes
  bool inUse_ = false;
};

// A block of N elements of T reserved from the calling thread's scratch stack when the array
// is made and given back when it is destroyed, with the heap behind it. Such arrays are locals
// (or members of locals) and must be destroyed in the reverse order of their construction.
template <class T, int N>
class MemAllocStack : public MemAllocD {
  static_assert(N > 0, "scratch storage needs at least one element");

public:
  static constexpr int kMinGrow = 1;
  static constexpr bool kCanRealloc = false;

  MemAllocStack() {
    const ScratchReservation r = ScratchStack::Alloc(static_cast<int32_t>(sizeof(T) * N), 16);
    savedTop_ = r.savedTop;
    block_ = r.block;
  }
  // A copy reserves a block of its own.
  MemAllocStack(const MemAllocStack&) : MemAllocStack() {}
  MemAllocStack& operator=(const MemAllocStack&) { return *this; }
  ~MemAllocStack() {
    ScratchReservation r;
    r.block = block_;
    r.savedTop = savedTop_;
    ScratchStack::Release(r);
  }

  void* Alloc(int& n, size_t elementSize) {
    if (n <= 0) return nullptr;
    if (block_ && !inUse_ && static_cast<size_t>(n) * elementSize <= sizeof(T) * N) {
      inUse_ = true;
      n = static_cast<int>(sizeof(T) * N / elementSize);
      return block_;
    }
    return MemAllocD::Alloc(n, elementSize);
  }
  void Free(void* block) {
    if (block && block == block_)
      inUse_ = false;
    else
      MemAllocD::Free(block);
  }
  bool ResizeInPlace(void* block, int n, size_t elementSize) {
    if (block && block == block_) return static_cast<size_t>(n) * elementSize <= sizeof(T) * N;
    return MemAllocD::ResizeInPlace(block, n, elementSize);
  }

private:
  int32_t savedTop_ = ScratchStack::kFromHeap;
  void* block_ = nullptr;
  bool inUse_ = false;
};
