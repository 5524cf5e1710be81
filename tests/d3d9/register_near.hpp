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

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace register_testing {

// The registers a device call log wrote, by register number (the last write wins), for one
// call name ("SetVertexShaderConstantF", "SetPixelShaderConstantI", ...): lines of the form
// "Name(start, count, [v, v, ...])".
inline std::map<int, Vector4> WrittenRegisters(const std::vector<std::string>& calls, const std::string& name) {
  std::map<int, Vector4> out;
  const std::string prefix = name + "(";
  for (const std::string& call : calls) {
    if (call.rfind(prefix, 0) != 0) continue;
    int start = 0, count = 0, used = 0;
    if (std::sscanf(call.c_str() + prefix.size(), "%d, %d, [%n", &start, &count, &used) < 2 || used == 0) continue;
    const char* p = call.c_str() + prefix.size() + used;
    for (int r = 0; r < count; r++) {
      float v[4] = {};
      for (float& f : v) {
        int n = 0;
        if (std::sscanf(p, "%g%n", &f, &n) < 1) break;
        p += n;
        while (*p == ',' || *p == ' ') ++p;
      }
      out[start + r] = Vector4(v[0], v[1], v[2], v[3]);
    }
  }
  return out;
}

}  // namespace register_testing

// Registers read back from a call log (printed with six digits).
#define EXPECT_LOGGED_REGISTER(registers, reg, expected)                                                        \
  do {                                                                                                           \
    auto found_ = (registers).find(reg);                                                                         \
    if (found_ == (registers).end()) {                                                                           \
      ADD_FAILURE() << "register " << (reg) << " was not written";                                             \
    } else {                                                                                                     \
      EXPECT_PRED_FORMAT3(::register_testing::RegisterNear, found_->second, expected, 2e-4f) << "register " << (reg); \
    }                                                                                                            \
  } while (0)
