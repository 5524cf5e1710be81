#pragma once

// SortedIntArray: a set of ints kept in ascending order in an AutoArray, searched by halving.

#include "core/containers/auto_array.hpp"

class SortedIntArray : public AutoArray<int> {
public:
  // Binary search: true with the index of the first element equal to the value; otherwise
  // false with the index where it would go (0 below the first, the count above the last).
  bool Find(int value, int& index) const {
    int lo = 0, hi = Size();
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if ((*this)[mid] < value) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    index = lo;
    return lo < Size() && (*this)[lo] == value;
  }
  // -1 when the value is present (the array unchanged); else inserts it in order and answers
  // its index.
  int Insert(int value) {
    int index;
    if (Find(value, index)) return -1;
    AutoArray<int>::Insert(index, value);
    return index;
  }
};
