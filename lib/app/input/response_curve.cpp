/*
 * Evaluates analog response curves and builds them from configuration arrays. Both
 * CreateResponseCurve overloads wrap their argument in an ArrayView, so CreateFrom reads top-level
 * and nested arrays by one path and picks the curve type from element 0. Ramps are filled through
 * AddPoint and AddRamp while being built; evaluation only reads them, with EvaluateRamp serving
 * both directions. A zoom curve first picks one ramp by zoom, then delegates to it.
 */
#include "app/input/response_curve.hpp"

#include <cmath>
#include <string>

#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "app/input/user_action.hpp"

float ActionResponseCurveGamma::Forward(float value, float zoom) const {
  // With k 1 and gamma 2 an input of 0.5 gives 0.25. The comparison below also turns a NaN from
  // pow into k.
  const float y = k_ * std::pow(value, gamma_);
  return y < k_ ? y : k_;
}

float ActionResponseCurveGamma::Inverse(float value, float zoom) const {
  if (k_ == 0.0f || gamma_ == 0.0f) return 0.0f;
  return std::pow(value / k_, 1.0f / gamma_);
}

void ActionResponseCurveLinRamp::AddPoint(float x, float y) {
  // The first point is checked against the implied origin, so one at x 0 is reported. Equal y
  // values pass, which allows flat stretches.
  const Point prev = points_.Size() > 0 ? points_[points_.Size() - 1] : Point{0.0f, 0.0f};
  if (prev.x >= x || prev.y > y) {
    ReportMessage("Function not monotone, %g,%g..%g,%g", prev.x, prev.y, x, y);
  }
  points_.Add(Point{x, y});
}

namespace {

// Walks the points while the argument is past them and interpolates inside the first segment
// that holds it. `swap` walks the y values and interpolates x (the inverse).
float EvaluateRamp(const AutoArray<ActionResponseCurveLinRamp::Point>& points, float value, bool swap) {
  const int n = points.Size();
  if (n == 0) return 0.0f;
  float a = 0.0f;
  float r = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float px = swap ? points[i].y : points[i].x;
    const float py = swap ? points[i].x : points[i].y;
    // Strictly greater, so a value equal to a point stays in the segment ending there. With points
    // (0.5, 0.2) and (1, 1), 0.75 passes the first and gives 0.2 + 0.25 / 0.5 * 0.8 = 0.6.
    if (value > px) {
      a = px;
      r = py;
      continue;
    }
    // A segment of no width (a repeated point) answers its end rather than dividing by zero.
    if (px == a) return py;
    return r + (value - a) / (px - a) * (py - r);
  }
  return swap ? points[n - 1].x : points[n - 1].y;
}

}  // namespace

float ActionResponseCurveLinRamp::Forward(float value, float zoom) const { return EvaluateRamp(points_, value, false); }
float ActionResponseCurveLinRamp::Inverse(float value, float zoom) const { return EvaluateRamp(points_, value, true); }

void ActionResponseCurveLinRampZoom::AddRamp(float zoomKey, const Ref<ActionResponseCurveLinRamp>& ramp) {
  ramps_.Add(ramp);
  zooms_.Add(zoomKey);
}

int ActionResponseCurveLinRampZoom::ChooseRamp(float zoom) const {
  int best = -1;
  float bestDistance = 0.0f;
  for (int i = 0; i < zooms_.Size(); ++i) {
    const float distance = std::fabs(zooms_[i] - zoom);
    if (best < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
    // With descending keys the later ones are only farther away. The test follows the comparison
    // so that the first key below zoom still competes: keys 1, 0.5, 0.25 with zoom 0.4 give index
    // 1. Ascending keys would end the search too early.
    if (zooms_[i] < zoom) break;
  }
  return best;
}

float ActionResponseCurveLinRampZoom::Forward(float value, float zoom) const {
  const int index = ChooseRamp(zoom);
  if (index < 0) return value;
  return ramps_[index]->Forward(value, zoom);
}

IActionResponseCurve* GetIdentityResponseCurve() {
  // Created on first use and held for the whole run: bindings reset at exit still point at it.
  static IActionResponseCurve* identity = [] {
    auto* curve = new ActionResponseCurveIdentity();
    curve->AddRef();
    return curve;
  }();
  return identity;
}

namespace {

// A uniform view of the two array forms of the configuration tree.
struct ArrayView {
  // One of the two must be set before Size or Item is called; entry wins over value.
  const ParamEntry* entry = nullptr;
  const IParamArrayValue* value = nullptr;
  int Size() const { return entry ? entry->GetSize() : value->GetItemCount(); }
  const IParamArrayValue& Item(int i) const { return entry ? (*entry)[i] : *value->GetItem(i); }
};

// Pairs from element `first` on; an odd trailing number is ignored.
Ref<ActionResponseCurveLinRamp> ReadRamp(const ArrayView& array, int first) {
  Ref<ActionResponseCurveLinRamp> ramp = new ActionResponseCurveLinRamp();
  for (int i = first; i + 1 < array.Size(); i += 2) {
    ramp->AddPoint(array.Item(i).GetFloat(), array.Item(i + 1).GetFloat());
  }
  return ramp;
}

Ref<IActionResponseCurve> CreateFrom(const ArrayView& array) {
  const std::string kind = array.Size() > 0 ? std::string(array.Item(0).GetValue().CStr()) : std::string();
  if (EqualTextNoCase(kind.c_str(), "Gamma")) {
    // Missing numbers read as 0: without k the curve answers 0 everywhere, and without gamma pow
    // gives 1, so it answers k for every input.
    const float k = array.Size() > 1 ? array.Item(1).GetFloat() : 0.0f;
    const float gamma = array.Size() > 2 ? array.Item(2).GetFloat() : 0.0f;
    return Ref<IActionResponseCurve>(new ActionResponseCurveGamma(k, gamma));
  }
  if (EqualTextNoCase(kind.c_str(), "LinRamp")) return Ref<IActionResponseCurve>(ReadRamp(array, 1).GetRef());
  if (EqualTextNoCase(kind.c_str(), "LinRampZoom")) {
    Ref<ActionResponseCurveLinRampZoom> zoom = new ActionResponseCurveLinRampZoom();
    for (int i = 1; i < array.Size(); ++i) {
      const IParamArrayValue& item = array.Item(i);
      // Items that are not arrays, or have no zoom key, are skipped; if none remain, the curve
      // passes its input through.
      if (!item.IsArrayValue() || item.GetItemCount() == 0) continue;
      ArrayView ramp;
      ramp.value = &item;
      zoom->AddRamp(item.GetItem(0)->GetFloat(), ReadRamp(ramp, 1));
    }
    return Ref<IActionResponseCurve>(zoom.GetRef());
  }
  ReportMessage("Unknown response curve %s - using identity", kind.c_str());
  return Ref<IActionResponseCurve>(new ActionResponseCurveIdentity());
}

}  // namespace

Ref<IActionResponseCurve> CreateResponseCurve(const ParamEntry& array) {
  ArrayView view;
  view.entry = &array;
  return CreateFrom(view);
}

Ref<IActionResponseCurve> CreateResponseCurve(const IParamArrayValue& array) {
  ArrayView view;
  view.value = &array;
  return CreateFrom(view);
}
