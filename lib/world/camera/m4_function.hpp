#pragma once

// Transform interpolators: a list of keyed 4x3 transforms (a time and a matrix per key) turned
// into a transform at any time. Camera flight paths use one for the camera and one for its
// target. Both kinds interpolate the twelve matrix entries independently; callers that need a
// rigid transform orthonormalise the result.
//
// Outside the keys there is no extrapolation: a time at or before the first key gives the first
// key, a time after the last key gives the last one.
//
// The interpolators do not own the key arrays: their owner keeps them alive (and unchanged) as
// long as the interpolator. Key times must be strictly increasing and there must be at least two
// keys; the creator guarantees both. Any thread, one at a time.

#include <memory>

#include "core/math/matrix4p.hpp"

class M4Function {
public:
  // The transform at `time`, written to `out` and returned.
  virtual Matrix4P& Evaluate(Matrix4P& out, float time) const = 0;
  virtual ~M4Function();
  virtual float MinTime() const = 0;
  virtual float MaxTime() const = 0;
};

// Piecewise linear blend of neighbouring keys.
class InterpolatorLinear : public M4Function {
public:
  InterpolatorLinear(const Matrix4P* keys, const float* times, int count);
  Matrix4P& Evaluate(Matrix4P& out, float time) const override;
  float MinTime() const override { return times_[0]; }
  float MaxTime() const override { return times_[count_ - 1]; }

private:
  const Matrix4P* keys_;
  const float* times_;
  int count_;
};

// Natural cubic spline through the keys (zero second derivatives at both ends).
class InterpolatorSpline : public M4Function {
public:
  InterpolatorSpline(const Matrix4P* keys, const float* times, int count);
  Matrix4P& Evaluate(Matrix4P& out, float time) const override;
  float MinTime() const override { return times_[0]; }
  float MaxTime() const override { return times_[count_ - 1]; }

private:
  const Matrix4P* keys_;
  const float* times_;
  int count_;
  // Second derivatives of every entry at each key (count + 1 allocated, count used).
  std::unique_ptr<Matrix4P[]> second_;
};
