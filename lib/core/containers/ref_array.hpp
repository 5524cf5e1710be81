#pragma once

// RefArray: the array of counted references, searched by the raw object pointer. Destroying an
// element releases its reference and nulls the slot (the Ref destructor does both).

#include "core/containers/find_array_key.hpp"
#include "core/containers/ref_count.hpp"

template <class T>
struct RefArrayKeyTraits {
  using KeyType = const T*;
  static KeyType GetKey(const Ref<T>& item) { return item.GetRef(); }
  static bool IsEqual(KeyType a, KeyType b) { return a == b; }
};

template <class T>
class RefArray : public FindArrayKey<Ref<T>, RefArrayKeyTraits<T>, MemAllocD> {
  using Base = FindArrayKey<Ref<T>, RefArrayKeyTraits<T>, MemAllocD>;

public:
  using Base::Base;

  // Index of the first element holding object (null finds the first null slot), or -1. The
  // search never makes a temporary reference, so an object nobody holds yet is not released.
  int Find(const T* object) const { return this->FindKey(object); }
  int Find(const Ref<T>& item) const { return this->FindKey(item.GetRef()); }
  // Deletes the first element holding object; whether one was found.
  bool RemoveValue(const T* object) { return this->DeleteKey(object); }
  // Stores item in the first null slot, else appends; the index.
  int AddOrReuse(const Ref<T>& item) {
    const int i = Find(static_cast<const T*>(nullptr));
    if (i >= 0) {
      this->Set(i) = item;
      return i;
    }
    return this->Add(item);
  }
};
