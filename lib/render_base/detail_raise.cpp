#include "render_base/detail_raise.hpp"

#include <cfloat>

// This file has no dependency beyond the standard library: the thread-sanitizer test build
// compiles it alone.

bool RaiseDetailAtomic(std::atomic<float>& value, float numerator, float denominator) {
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
