#include "model/geometry/detail_raise.hpp"

#include <cfloat>

// This file has no dependency beyond the standard library: the thread-sanitizer test build
// compiles it alone.

bool RaiseDetailAtomic(std::atomic<float>& value, float numerator, float denominator) {
  // The common case reads only: a request at or below the value writes nothing.
  float current = value.load(std::memory_order_relaxed);
  for (;;) {
    if (numerator <= denominator * current) return false;
    const float raised = denominator > 0.0f ? numerator / denominator : FLT_MAX;
    if (value.compare_exchange_weak(current, raised, std::memory_order_acq_rel, std::memory_order_relaxed)) {
      return true;
    }
  }
}
