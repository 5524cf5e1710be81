#pragma once

// Response curves of the keyboard pilots: a piecewise-linear curve of one argument, a curve of
// two arguments blending the curves of its neighbouring rows, and that curve as the
// configuration gives it (the steering demand by speed and input).
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"

class ParamEntry;

// Knots x ascending with values y: y[0] up to the first knot, y[n-1] past the last, linear
// between. A curve without knots (a row whose list was empty) passes its argument through.
class LinCurve1D : public RefCount {
public:
  void AddKnot(float x, float y) {
    x_.Add(x);
    y_.Add(y);
  }
  int Size() const { return x_.Size(); }
  float Evaluate(float v) const;

private:
  AutoArray<float> x_;
  AutoArray<float> y_;
};

// An index curve maps the first argument to a fractional row; the value blends rows k and k+1
// at the second argument, a row outside the array giving 0.
class Curve3D {
public:
  virtual ~Curve3D() = default;
  virtual float Evaluate(float a, float b) const;

protected:
  LinCurve1D index_;
  AutoArray<Ref<LinCurve1D>> curves_;
};

class ConfigCurve3D : public Curve3D {
public:
  // The curve's value once loaded, else `b` unchanged.
  float Evaluate(float a, float b) const override { return loaded_ ? Curve3D::Evaluate(a, b) : b; }
  // From an array of {speed, {input, output, ...}} items: false when the entry is no array or
  // an item is malformed (the items before it stay). Loaded when the array has any item.
  bool Load(const ParamEntry& entry);
  bool IsLoaded() const { return loaded_; }

private:
  bool loaded_ = false;
};
