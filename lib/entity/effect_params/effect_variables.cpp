/*
 * Holds the input names of each effect kind and evaluates configured expressions against a record
 * of matching values. The kind number picks a name table, and the table's length sizes the record,
 * so names and values pair up purely by index. Callers build a record, fill it through the
 * setters, then pass it to the evaluators. Both evaluators end in EvaluateEffectExpression, where
 * names and values meet.
 */
#include "entity/effect_params/effect_variables.hpp"

#include "core/diagnostics/app_frame_functions.hpp"
#include "script/simple_expr/simple_expression.hpp"

namespace {

const char* const kKind0[] = {"intensity", "interval", "fireIntensity", "fireInterval", "lifeTime", "surfNormalX",
                              "surfNormalY", "surfNormalZ", "inSpeed", "inDirX", "inDirY", "inDirZ",
                              "outSpeed", "outDirX", "outDirY", "outDirZ"};
const char* const kKind1[] = {"intensity", "damage", "positionX", "positionY", "positionZ", "speedX", "speedY", "speedZ"};
const char* const kKind2[] = {"density", "dustColor", "positionX", "positionY", "positionZ", "speedX", "speedY", "speedZ"};
const char* const kKind3[] = {"density", "size", "positionX", "positionY", "positionZ", "speedX", "speedY", "speedZ"};
const char* const kKind4[] = {"damage", "speed", "positionX", "positionY", "positionZ"};
const char* const kKind5[] = {"speed", "density", "positionX", "positionY", "positionZ"};
const char* const kKind6[] = {"burning", "power"};
const char* const kKind7[] = {"colorR", "colorG", "colorB", "colorA"};
const char* const kKind8[] = {"time"};

// The count travels with the pointer because a table's length is lost once it is held as a plain
// pointer.
struct KindNames {
  const char* const* names;
  int count;
};

// Needs the array itself, not a pointer to it: kKind6 holds two pointers, so the division gives 2.
#define SIM_KIND(k) {k, static_cast<int>(sizeof(k) / sizeof(k[0]))}
// The position here is the kind number, so the order must follow the kinds, and a new kind needs
// kKindCount raised too.
const KindNames kKinds[EffectVariables::kKindCount] = {SIM_KIND(kKind0), SIM_KIND(kKind1), SIM_KIND(kKind2),
                                                       SIM_KIND(kKind3), SIM_KIND(kKind4), SIM_KIND(kKind5),
                                                       SIM_KIND(kKind6), SIM_KIND(kKind7), SIM_KIND(kKind8)};
#undef SIM_KIND

// Indices of the hit vectors in kind 0.
constexpr int kSurfaceNormal = 5;
// A speed slot is followed by its three direction slots: the incoming velocity fills 8 to 11, the
// outgoing one 12 to 15.
constexpr int kInSpeed = 8;
constexpr int kOutSpeed = 12;

}  // namespace

const char* const* EffectVariables::InputNames(int kind) {
  return kind >= 0 && kind < kKindCount ? kKinds[kind].names : nullptr;
}

int EffectVariables::InputCount(int kind) { return kind >= 0 && kind < kKindCount ? kKinds[kind].count : 0; }

EffectVariables::EffectVariables(int kind, float fill) : kind_(kind) {
  const int n = InputCount(kind);
  values_.Resize(n);
  for (int i = 0; i < n; i++) values_[i] = fill;
}

EffectVariables EffectVariables::FromHit(const Vector3& surfaceNormal, const Vector3& inVelocity,
                                         const Vector3& outVelocity, float fill) {
  EffectVariables v(0, fill);
  v.Set(kSurfaceNormal, surfaceNormal, false);
  v.Set(kInSpeed, inVelocity, true);
  v.Set(kOutSpeed, outVelocity, true);
  return v;
}

// The bounds check lets the multi-value setters serve shorter kinds: for kind 6, with two values,
// SetFirstFive stores a and b and drops the rest.
void EffectVariables::SetValue(int index, float value) {
  if (index >= 0 && index < values_.Size()) values_[index] = value;
}

void EffectVariables::SetFirstFive(float a, float b, float c, float d, float e) {
  SetValue(0, a);
  SetValue(1, b);
  SetValue(2, c);
  SetValue(3, d);
  SetValue(4, e);
}

void EffectVariables::Set(int index, const Vector3& vector, bool asLengthAndDirection) {
  if (!asLengthAndDirection) {
    for (int i = 0; i < 3; i++) SetValue(index + i, vector[i]);
    return;
  }
  // For example (3, 0, 4) has length 5 and is stored as 5, 0.6, 0, 0.8.
  const float length = vector.Size();
  // A zero vector has no direction: its direction values are 0.
  const Vector3 direction = length > 0.0f ? vector * (1.0f / length) : Vector3();
  SetValue(index, length);
  for (int i = 0; i < 3; i++) SetValue(index + 1 + i, direction[i]);
}

float EvaluateEffectParameter(const EffectVariables& variables, const ParamEntryPtr& entry) {
  if (entry.IsNull()) return 0.0f;
  if (entry->IsArray()) {
    ReportMessage("Polynoms no longer supported - used in %s", entry->GetContext().CStr());
    return 0.0f;
  }
  return EvaluateEffectExpression(variables, entry->GetValue().CStr());
}

float EvaluateEffectExpression(const EffectVariables& variables, const char* text) {
  // Compiled afresh on each call against the names of the record's kind; the values must be in the
  // same order.
  SimpleExpression expression;
  if (!expression.Compile(text, EffectVariables::InputNames(variables.Kind()),
                          EffectVariables::InputCount(variables.Kind()))) {
    return 0.0f;
  }
  float result = 0.0f;
  expression.Evaluate(result, variables.Values(), variables.Count());
  return result;
}
