#include "world/camera/m4_function.hpp"

#include <vector>

namespace {
// The first key whose time is not before `time`; count when every key is before it.
int FindKey(const float* times, int count, float time) {
  int i = 0;
  while (i < count && !(time <= times[i])) ++i;
  return i;
}
}  // namespace

M4Function::~M4Function() = default;

InterpolatorLinear::InterpolatorLinear(const Matrix4P* keys, const float* times, int count)
    : keys_(keys), times_(times), count_(count) {}

Matrix4P& InterpolatorLinear::Evaluate(Matrix4P& out, float time) const {
  const int i = FindKey(times_, count_, time);
  if (i == 0) return out = keys_[0];
  if (i >= count_) return out = keys_[count_ - 1];
  const float a = (times_[i] - time) / (times_[i] - times_[i - 1]);
  out.SetMultiplyScalar(keys_[i], 1.0f - a);
  out.AddMultiplied(keys_[i - 1], a);
  return out;
}

InterpolatorSpline::InterpolatorSpline(const Matrix4P* keys, const float* times, int count)
    : keys_(keys), times_(times), count_(count), second_(new Matrix4P[static_cast<size_t>(count) + 1]) {
  const int n = count;
  // The tridiagonal rows: lower, diagonal, upper and the right side (a matrix per row).
  std::vector<float> lower(static_cast<size_t>(n), 0.0f), diag(static_cast<size_t>(n), 1.0f),
      upper(static_cast<size_t>(n), 0.0f);
  std::vector<Matrix4P> rhs(static_cast<size_t>(n), M4Zero);
  for (int j = 1; j + 1 < n; ++j) {
    const float t0 = times[j - 1], t1 = times[j], t2 = times[j + 1];
    lower[j] = (t1 - t0) / 6.0f;
    diag[j] = (t2 - t0) / 3.0f;
    upper[j] = (t2 - t1) / 6.0f;
    Matrix4P right;
    right.SetMultiplyScalar(keys[j + 1] - keys[j], 1.0f / (t2 - t1));
    right.AddMultiplied(keys[j] - keys[j - 1], -1.0f / (t1 - t0));
    rhs[j] = right;
  }
  // Thomas algorithm: forward elimination, then back substitution. The boundary rows (diagonal
  // 1, zero right side) give zero second derivatives at both ends.
  for (int j = 1; j < n; ++j) {
    const float m = lower[j] / diag[j - 1];
    diag[j] -= m * upper[j - 1];
    rhs[j].AddMultiplied(rhs[j - 1], -m);
  }
  second_[n - 1].SetMultiplyScalar(rhs[n - 1], 1.0f / diag[n - 1]);
  for (int j = n - 2; j >= 0; --j) {
    Matrix4P v = rhs[j];
    v.AddMultiplied(second_[j + 1], -upper[j]);
    second_[j].SetMultiplyScalar(v, 1.0f / diag[j]);
  }
}

Matrix4P& InterpolatorSpline::Evaluate(Matrix4P& out, float time) const {
  const int i = FindKey(times_, count_, time);
  if (i == 0) return out = keys_[0];
  if (i >= count_) return out = keys_[count_ - 1];
  const float h = times_[i] - times_[i - 1];
  const float b = (time - times_[i - 1]) / h;
  const float a = (times_[i] - time) / h;
  const float h26 = h * h / 6.0f;
  out.SetMultiplyScalar(keys_[i - 1], a);
  out.AddMultiplied(keys_[i], b);
  out.AddMultiplied(second_[i - 1], (a * a * a - a) * h26);
  out.AddMultiplied(second_[i], (b * b * b - b) * h26);
  return out;
}
