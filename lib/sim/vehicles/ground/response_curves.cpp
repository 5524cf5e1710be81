/*
 * Evaluation is a two-stage lookup: an index curve turns the first argument into a fractional row
 * number, and the two neighbouring rows are evaluated at the second argument and blended. Load
 * builds both parts together, so row numbers and curve positions have to agree.
 */
#include "sim/vehicles/ground/response_curves.hpp"

#include <cmath>

#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"

float LinCurve1D::Evaluate(float v) const {
  const int n = x_.Size();
  if (n == 0) return v;
  int i = 0;
  while (i < n && !(v <= x_[i])) i++;
  if (i == 0) return y_[0];
  if (i == n) return y_[n - 1];
  const float span = x_[i] - x_[i - 1];
  const float t = span != 0.0f ? (v - x_[i - 1]) / span : 1.0f;
  return (1.0f - t) * y_[i - 1] + t * y_[i];
}

float Curve3D::Evaluate(float a, float b) const {
  // With rows at speeds 0, 10 and 20, a = 15 gives 1.5, half of row 1 and half of row 2.
  const float c = index_.Evaluate(a);
  const float whole = std::floor(c);
  const float f = c - whole;
  const int n = curves_.Size();
  const auto row = [&](float k) -> float {
    if (!(k >= 0.0f) || k >= static_cast<float>(n)) return 0.0f;
    return curves_[static_cast<int>(k)]->Evaluate(b);
  };
  return (1.0f - f) * row(whole) + f * row(whole + 1.0f);
}

bool ConfigCurve3D::Load(const ParamEntry& entry) {
  if (!entry.IsArray()) return false;
  const int n = entry.GetSize();
  // Set before the items are checked, so a load that fails midway still leaves the curve in use
  // with the rows read so far.
  if (n > 0) loaded_ = true;
  for (int i = 0; i < n; i++) {
    const IParamArrayValue& item = entry[i];
    if (!item.IsArrayValue() || item.GetItemCount() != 2) return false;
    const IParamArrayValue* speed = item.GetItem(0);
    const IParamArrayValue* pairs = item.GetItem(1);
    if (!speed || !pairs || !(speed->IsFloatValue() || speed->IsIntValue()) || !pairs->IsArrayValue()) return false;
    Ref<LinCurve1D> curve = new LinCurve1D();
    const int m = pairs->GetItemCount();
    for (int j = 0; j < m; j++) {
      const IParamArrayValue* v = pairs->GetItem(j);
      if (!v || !(v->IsFloatValue() || v->IsIntValue())) return false;
    }
    // A last value without a partner is ignored: five values give two knots.
    for (int j = 0; j + 1 < m; j += 2) curve->AddKnot(pairs->GetItem(j)->GetFloat(), pairs->GetItem(j + 1)->GetFloat());
    // The row number i matches the position in curves_ only if that array was empty at the start,
    // so an object should be loaded once.
    index_.AddKnot(speed->GetFloat(), static_cast<float>(i));
    curves_.Add(curve);
  }
  return true;
}
