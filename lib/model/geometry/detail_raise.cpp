#include "model/geometry/detail_raise.hpp"

#include <atomic>
#include <cfloat>

// This file has no dependency beyond the standard library: the thread-sanitizer test build
// compiles it alone.

bool RaiseDetailAtomic(float* value, float numerator, float denominator) {
  std::atomic_ref<float> shared(*value);
  float current = shared.load();
  for (;;) {
    if (numerator <= denominator * current) return false;
    const float raised = denominator > 0.0f ? numerator / denominator : FLT_MAX;
    if (shared.compare_exchange_weak(current, raised)) return true;
  }
}
