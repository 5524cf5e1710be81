#pragma once

// Compares a four-float shader register with its expected value within a tolerance (the
// registers hold results of libm functions, which are not bit-stable across machines).

#include <gtest/gtest.h>

#include <cmath>

#include "core/math/vector4.hpp"

namespace register_testing {

inline ::testing::AssertionResult RegisterNear(const char* aText, const char* bText, const char*, const Vector4& a,
                                               const Vector4& b, float tolerance) {
  if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance &&
      std::fabs(a.w - b.w) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << aText << " = (" << a.x << ", " << a.y << ", " << a.z << ", " << a.w
                                       << ") is not within " << tolerance << " of " << bText << " = (" << b.x << ", "
                                       << b.y << ", " << b.z << ", " << b.w << ")";
}

}  // namespace register_testing

#define EXPECT_REGISTER_NEAR(a, b) EXPECT_PRED_FORMAT3(::register_testing::RegisterNear, a, b, 1e-5f)
