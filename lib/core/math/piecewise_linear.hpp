#pragma once

// A table of values over a parameter, stored as (x, value) pairs in one float array with x
// ascending, read by linear interpolation (the soldiers' tables of values over a parameter).

#include "core/containers/auto_array.hpp"

// An empty table gives 0 and a single float that float. Below the first x the first value;
// between two pairs (xk <= x < xk+1) their values interpolated; from the last x on the last
// value. A trailing odd float is not a pair and is not read.
float PiecewiseLinear(const float* table, int count, float x);
inline float PiecewiseLinear(const AutoArray<float>& table, float x) {
  return PiecewiseLinear(table.Data(), table.Size(), x);
}
