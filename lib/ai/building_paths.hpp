#pragma once

// IPaths: what the AI asks of an object with a path network inside (a building): the stored
// positions its units may take there. Objects offer it as a second base.
//
// Main thread only.

#include "core/math/vector3.hpp"

class IPaths {
public:
  virtual ~IPaths() = default;
  // The number of the first stored position whose world point lies within sqrt(maxDistance2)
  // of `point`; -1 for none.
  virtual int FindPosition(const Vector3& point, float maxDistance2) const = 0;
};
