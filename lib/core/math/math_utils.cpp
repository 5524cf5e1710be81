#include "core/math/math_utils.hpp"

#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"

bool CheckNumber(float x) {
  if (std::isnan(x) || std::isinf(x)) {
    ReportMessage("Non-finite number %g", static_cast<double>(x));
    return false;
  }
  // Unreachable for IEEE values once NaN is excluded; kept as the last line of defence against
  // values produced by bad conversions.
  if (!(x <= 0.0f) && !(x >= 0.0f)) {
    ReportMessage("Invalid number %g", static_cast<double>(x));
    return false;
  }
  return true;
}
