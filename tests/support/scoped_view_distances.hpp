#pragma once

// The world's global view distances as a test found them, put back when the test ends.
// Reset() starts the test from the record's defaults.

#include "world/frame/view_distances.hpp"

namespace test_support {

class ScopedViewDistances {
public:
  ScopedViewDistances() : saved_(GViewDistances) {}
  ~ScopedViewDistances() { GViewDistances = saved_; }
  ScopedViewDistances(const ScopedViewDistances&) = delete;
  ScopedViewDistances& operator=(const ScopedViewDistances&) = delete;

  static void Reset() { GViewDistances = ViewDistances(); }

private:
  ViewDistances saved_;
};

}  // namespace test_support
