#pragma once

// The needed detail of a texture is raised from the drawing threads, which share the texture:
// the value only ever grows until the texture bank's flush takes it, kept without a lock by a
// compare-and-exchange loop. The caller queues the texture for loading when a raise succeeds.
//
// Any thread; the value must be reached by every thread only through atomic operations.
//
// Defined here, with no dependency beyond the standard library: the drawing loops call it once
// per texture and request, where a call into another unit would cost more than the common case
// (a read that finds the value high enough), and the thread-sanitizer build tests it alone.

#include <atomic>
#include <cfloat>

// Raises a shared value c to q = numerator / denominator (the largest float for a denominator
// not above 0) while numerator > denominator x c and q is above c, without a lock; true when
// this call changed it.
inline bool RaiseDetailAtomic(std::atomic<float>& value, float numerator, float denominator) {
  // The request is compared as numerator against denominator x value, so that a denominator
  // not above 0 asks for the largest float only while the numerator exceeds that product (a
  // numerator of 0 over 0 asks nothing). The common case reads only: a request not above the
  // value writes nothing.
  const float raised = denominator > 0.0f ? numerator / denominator : FLT_MAX;
  float current = value.load(std::memory_order_relaxed);
  for (;;) {
    if (numerator <= denominator * current || !(raised > current)) return false;
    if (value.compare_exchange_weak(current, raised, std::memory_order_acq_rel, std::memory_order_relaxed)) {
      return true;
    }
  }
}
