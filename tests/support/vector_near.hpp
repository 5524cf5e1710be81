#pragma once

// Compares vectors component by component within a tolerance. Unit vectors are normalised
// through the processor's reciprocal square root estimate, whose last bits differ between
// processor models, so exact equality holds on one machine and fails on the next.

#include <gtest/gtest.h>

#include <cmath>

#include "core/math/vector3.hpp"

namespace test_support {

inline ::testing::AssertionResult VectorNear(const char* aText, const char* bText, const char*, const Vector3& a,
                                             const Vector3& b, float tolerance) {
  if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << aText << " = (" << a.x << ", " << a.y << ", " << a.z << ") is not within "
                                       << tolerance << " of " << bText << " = (" << b.x << ", " << b.y << ", " << b.z
                                       << ")";
}

}  // namespace test_support

#define EXPECT_VECTOR_NEAR(a, b, tolerance) EXPECT_PRED_FORMAT3(::test_support::VectorNear, a, b, tolerance)
