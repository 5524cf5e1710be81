#pragma once

// FindArrayKey: an AutoArray searched by a key taken from each element. The traits class says
// how to get the key and how to compare two keys:
//   using KeyType = ...;                          the key, passed by value (cheap to copy)
//   static KeyType GetKey(const T& item);
//   static bool IsEqual(KeyType a, KeyType b);
// FindArrayKeyTraits<T> uses the element itself as its key. The array of counted references
// (RefArray) is a FindArrayKey whose traits key by the raw object pointer.

#include "core/containers/auto_array.hpp"

// The element is its own key, compared with ==.
template <class T>
struct FindArrayKeyTraits {
  using KeyType = const T&;
  static KeyType GetKey(const T& item) { return item; }
  static bool IsEqual(KeyType a, KeyType b) { return a == b; }
};

template <class T, class Traits = FindArrayKeyTraits<T>, class Allocator = MemAllocD>
class FindArrayKey : public AutoArray<T, Allocator> {
  using Base = AutoArray<T, Allocator>;

public:
  using KeyType = typename Traits::KeyType;
  using Base::Base;

  // Index of the first element whose key equals key, or -1.
  int FindKey(KeyType key) const {
    for (int i = 0; i < this->Size(); i++) {
      if (Traits::IsEqual(Traits::GetKey(this->Get(i)), key)) return i;
    }
    return -1;
  }
  // Index of the first element with the same key as item, or -1.
  int Find(const T& item) const { return FindKey(Traits::GetKey(item)); }
  // Appends item unless an element with its key is present; the new index, or -1.
  int AddUnique(const T& item) {
    if (FindKey(Traits::GetKey(item)) >= 0) return -1;
    return this->Add(item);
  }
  // Removes the first element with the given key; whether one was found.
  bool DeleteKey(KeyType key) {
    const int i = FindKey(key);
    if (i < 0) return false;
    this->Delete(i);
    return true;
  }
};
