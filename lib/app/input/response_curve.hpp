#pragma once

// Response curves: map the magnitude of an analog input (0..1 after its dead zone) to the
// magnitude of an action's value. Shared through counted references; immutable once built, so
// any thread may evaluate them. Both maps take magnitudes: callers mirror negative arguments.

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"

class ParamEntry;
class IParamArrayValue;

class IActionResponseCurve : public RefCount {
public:
  virtual float Forward(float value, float zoom) const = 0;
  virtual float Inverse(float value, float zoom) const = 0;
};

class ActionResponseCurveIdentity : public IActionResponseCurve {
public:
  float Forward(float value, float zoom) const override { return value; }
  float Inverse(float value, float zoom) const override { return value; }
};

// min(k, k * x^gamma); inverse (y / k)^(1 / gamma). A k or gamma of 0 inverts to 0 rather than
// dividing by zero.
class ActionResponseCurveGamma : public IActionResponseCurve {
public:
  ActionResponseCurveGamma(float k, float gamma) : k_(k), gamma_(gamma) {}
  float Forward(float value, float zoom) const override;
  float Inverse(float value, float zoom) const override;

private:
  float k_;
  float gamma_;
};

// Piecewise linear through (0, 0) and the points in the order given; the last y above the
// last x; 0 without points.
class ActionResponseCurveLinRamp : public IActionResponseCurve {
public:
  struct Point {
    float x;
    float y;
  };
  // Appends a point; a point that is not to the right of and not above the previous one writes
  // "Function not monotone, ..." and is kept all the same.
  void AddPoint(float x, float y);
  int PointCount() const { return points_.Size(); }
  float Forward(float value, float zoom) const override;
  float Inverse(float value, float zoom) const override;

private:
  AutoArray<Point> points_;
};

// One ramp per zoom key; keys are written from the largest to the smallest zoom. Both maps
// use the forward map of the ramp chosen for the zoom. Without any ramp both answer the
// input unchanged (the identity).
class ActionResponseCurveLinRampZoom : public IActionResponseCurve {
public:
  void AddRamp(float zoomKey, const Ref<ActionResponseCurveLinRamp>& ramp);
  int RampCount() const { return ramps_.Size(); }
  // The index of the ramp chosen for `zoom`; -1 without ramps.
  int ChooseRamp(float zoom) const;
  float Forward(float value, float zoom) const override;
  float Inverse(float value, float zoom) const override { return Forward(value, zoom); }

private:
  AutoArray<Ref<ActionResponseCurveLinRamp>> ramps_;
  AutoArray<float> zooms_;
};

// The identity curve shared by every binding without a curve of its own.
IActionResponseCurve* GetIdentityResponseCurve();

// A curve from a configuration array (a top-level array entry or a nested array item) whose
// element 0 is the kind: {"Gamma", k, g}, {"LinRamp", x1, y1, ...} or
// {"LinRampZoom", {zoom, x1, y1, ...}, ...}. Another kind writes "Unknown response curve %s -
// using identity" and answers a new identity curve. Never null.
Ref<IActionResponseCurve> CreateResponseCurve(const ParamEntry& array);
Ref<IActionResponseCurve> CreateResponseCurve(const IParamArrayValue& array);
