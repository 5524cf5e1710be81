#pragma once

#include "core/containers/auto_array.hpp"

// An AutoArray over storage supplied by its owner. Bind the storage before the first use:
//   alignas(16) char storage[4096];
//   StaticArrayAuto<int> list;
//   list.SetStorage(storage, sizeof(storage));
// The storage must outlive the array; the array falls back to the heap when it outgrows it.
template <class T>
class StaticArrayAuto : public AutoArray<T, MemAllocSA> {
public:
  StaticArrayAuto() = default;
  StaticArrayAuto(const StaticArrayAuto& src) : AutoArray<T, MemAllocSA>(src) {}
  StaticArrayAuto& operator=(const StaticArrayAuto& src) {
    AutoArray<T, MemAllocSA>::operator=(src);
    return *this;
  }
  // Empties the array first, so the storage is free on return; the array's destructor clears
  // it before the allocator unbinds the storage.
  ~StaticArrayAuto() { this->Clear(); }
};
