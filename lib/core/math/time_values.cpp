#include "core/math/time_values.hpp"

#include <cmath>

Time now;

namespace time_detail {

int64_t SecondsToDelta64(float seconds) {
  const float ms = seconds * 1000.0f;
  constexpr float kLimit = 4611686018427387904.0f;  // 2^62
  if (std::isnan(ms)) return -static_cast<int64_t>(kLimit);
  if (ms >= kLimit) return static_cast<int64_t>(kLimit);
  if (ms <= -kLimit) return -static_cast<int64_t>(kLimit);
  return std::llrintf(ms);
}

int32_t SecondsToDelta32(float seconds) {
  const float ms = seconds * 1000.0f;
  // 2^31 is the first float past the 32-bit range; the rounded value of anything below it fits.
  if (!(ms < 2147483648.0f && ms >= -2147483648.0f)) return INT32_MIN;
  const long long r = std::llrintf(ms);
  return r > INT32_MAX ? INT32_MIN : static_cast<int32_t>(r);
}

}  // namespace time_detail
