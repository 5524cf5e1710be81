#pragma once

// Numbers and colours of effect and light types read from configuration as simple expressions
// over an effect's variables, and the small value records the smoke and cloudlet sources keep.
//
// Main thread only (expressions compile through the shared expression state).

#include "config/tree/param_entry.hpp"
#include "core/math/color.hpp"
#include "core/math/vector3.hpp"
#include "entity/effect_params/effect_variables.hpp"

class IParamArrayValue;

// An item of a configured array as an expression over the variables' inputs. A nested array
// (the former polynomial form) is reported as "Polynoms no longer supported" and gives 0, as
// does a text that does not compile.
float EvaluateEffectValue(const EffectVariables& variables, const IParamArrayValue& item);
// The colour objects and effects take when their configuration gives none: opaque white.
inline constexpr Color kDefaultEffectColor{1.0f, 1.0f, 1.0f, 1.0f};
// {r, g, b} (alpha 1) or {r, g, b, a}, each item an expression value; any other item count, an
// entry that is no array or none gives kDefaultEffectColor.
Color EvaluateEffectColor(const EffectVariables& variables, const ParamEntryPtr& entry);

// A colour-like record of four values.
struct EffectValue4 {
  float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // All four equal.
  bool operator==(const EffectValue4& other) const {
    return v[0] == other.v[0] && v[1] == other.v[1] && v[2] == other.v[2] && v[3] == other.v[3];
  }
  bool operator!=(const EffectValue4& other) const { return !(*this == other); }
};

// Each component limited to [low, high].
Vector3 ClampEffectComponents(const Vector3& value, float low, float high);

// A parameter kept with its inverse, so that the per-frame code multiplies instead of divides:
// the value, its current copy and 1 / value (0 when the value is not above 0).
struct EffectValueInverse {
  float value = 0.0f;
  float current = 0.0f;
  float inverse = 0.0f;
  void Set(float v) {
    value = v;
    current = v;
    inverse = v > 0.0f ? 1.0f / v : 0.0f;
  }
};
