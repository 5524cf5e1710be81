#pragma once

// The library's quicksort: in place, not stable, with an explicit stack of pending ranges.
// The pivot is the middle element of a range, swapped to its front; ranges of eight elements
// or fewer are finished by a selection step. The exact order of exchanges is kept because
// callers with comparators that call equal things different may depend on the result.

#include <utility>

// Sorts n elements at data; compare(a, b) gives negative, 0 or positive like strcmp.
template <class T, class Compare>
void QSort(T* data, int n, Compare compare) {
  if (!data || n < 2) return;
  constexpr int kCutoff = 8;
  // Smaller parts are sorted first and larger ones pushed, so the depth stays below log2(n).
  constexpr int kStackSize = 32;
  int loStack[kStackSize];
  int hiStack[kStackSize];
  int depth = 0;
  int lo = 0;
  int hi = n - 1;
  for (;;) {
    const int size = hi - lo + 1;
    if (size <= kCutoff) {
      // Selection: move the largest remaining element (the first of equals) to the end.
      for (int last = hi; last > lo; last--) {
        int max = lo;
        for (int p = lo + 1; p <= last; p++) {
          if (compare(data[p], data[max]) > 0) max = p;
        }
        if (max != last) std::swap(data[max], data[last]);
      }
    } else {
      const int mid = lo + size / 2;
      if (mid != lo) std::swap(data[mid], data[lo]);
      int low = lo;
      int high = hi + 1;
      for (;;) {
        do {
          low++;
        } while (low <= hi && compare(data[low], data[lo]) <= 0);
        do {
          high--;
        } while (high > lo && compare(data[high], data[lo]) >= 0);
        if (high < low) break;
        std::swap(data[low], data[high]);
      }
      if (high != lo) std::swap(data[lo], data[high]);
      // Parts left: [lo, high - 1] and [low, hi].
      if (high - 1 - lo >= hi - low) {
        if (lo + 1 < high) {
          loStack[depth] = lo;
          hiStack[depth] = high - 1;
          depth++;
        }
        if (low < hi) {
          lo = low;
          continue;
        }
      } else {
        if (low < hi) {
          loStack[depth] = low;
          hiStack[depth] = hi;
          depth++;
        }
        if (lo + 1 < high) {
          hi = high - 1;
          continue;
        }
      }
    }
    if (depth == 0) return;
    depth--;
    lo = loStack[depth];
    hi = hiStack[depth];
  }
}
