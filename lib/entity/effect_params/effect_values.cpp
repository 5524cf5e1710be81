/*
 * Turns configured array items into floats and colours by evaluating their text against an
 * effect's variables, falls back to fixed values for shapes it does not accept, and limits vectors
 * to a range.
 */
#include "entity/effect_params/effect_values.hpp"

#include <algorithm>

#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"

float EvaluateEffectValue(const EffectVariables& variables, const IParamArrayValue& item) {
  if (item.IsArrayValue()) {
    ReportMessage("Polynoms no longer supported");
    return 0.0f;
  }
  return EvaluateEffectExpression(variables, item.GetValue().CStr());
}

Color EvaluateEffectColor(const EffectVariables& variables, const ParamEntryPtr& entry) {
  if (entry.IsNull() || !entry->IsArray()) return kDefaultEffectColor;
  const int n = entry->GetSize();
  if (n != 3 && n != 4) return kDefaultEffectColor;
  Color color(EvaluateEffectValue(variables, (*entry)[0]), EvaluateEffectValue(variables, (*entry)[1]),
              EvaluateEffectValue(variables, (*entry)[2]), 1.0f);
  if (n == 4) color.a = EvaluateEffectValue(variables, (*entry)[3]);
  return color;
}

Vector3 ClampEffectComponents(const Vector3& value, float low, float high) {
  // The upper bound is applied last, so high wins if low exceeds it. With 0 and 1, -0.5 becomes 0
  // and 2 becomes 1.
  auto clamp = [&](float v) { return std::min(std::max(v, low), high); };
  return Vector3(clamp(value.x), clamp(value.y), clamp(value.z));
}
