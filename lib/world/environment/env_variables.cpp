/*
 * Measures a place as a set of numbers and runs configuration formulas over them. A formula is
 * compiled against the name table, AddEnvInputs collects the indices it reads, MeasureEnvVariables
 * fills those slots of an array the caller owns, and EvaluateEnvExpression reads the array back.
 * The name table and the function table share one index order, which is what ties a name in a
 * formula to its measurement. The two switches kept here don't influence the measurements.
 */
#include "world/environment/env_variables.hpp"

#include <algorithm>
#include <cfloat>

#include "config/tree/param_entry.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/math_utils.hpp"
#include "script/simple_expr/simple_expression.hpp"
#include "sim/soldier/person.hpp"
#include "terrain/landscape.hpp"
#include "world/world.hpp"

const char* const EnvVariableNames[kEnvVariableCount] = {"Rain",   "Night", "Meadow", "Trees",    "Hills",
                                                         "Houses", "Windy", "Forest", "DeadBody", "Sea"};

namespace {

bool GEnvironmentEnabled = true;
bool GALotOfLife = false;

// Environment types of the landscape's per-cell field.
constexpr int kEnvSea = 0;
constexpr int kEnvTrees = 1;
constexpr int kEnvMeadow = 2;
constexpr int kEnvHouses = 3;

float EnvValue(const Vector3& p, int type) { return TheLandscape ? TheLandscape->GetEnvironmentValue(p.x, p.z, type) : 0.0f; }

float Rain(const Vector3&) { return TheLandscape ? TheLandscape->GetRainDensity() : 0.0f; }
float Night(const Vector3&) { return TheScene ? TheScene->GetNightFactor() : 0.0f; }
float Meadow(const Vector3& p) { return EnvValue(p, kEnvMeadow); }
float Trees(const Vector3& p) { return EnvValue(p, kEnvTrees); }
float Hills(const Vector3& p) {
  const float h = TheLandscape ? TheLandscape->SurfaceY(p.x, p.z) : 0.0f;
  // A linear ramp over the height of the surface, not of p: a surface at 280 gives (280 - 160) /
  // 240 = 0.5.
  if (h < 160.0f) return 0.0f;
  if (h > 400.0f) return 1.0f;
  return (h - 160.0f) / 240.0f;
}
float Houses(const Vector3& p) { return EnvValue(p, kEnvHouses); }
float Windy(const Vector3& p) {
  if (!TheLandscape) return 0.0f;
  const Vector3 wind = TheLandscape->GetWind(p);
  const float sq = wind.SquareSize();
  // Leaves before the inverse square root, which has no finite value for a zero vector.
  if (sq <= FLT_MIN) return 0.0f;
  // The product sq * 1/sqrt(sq) is the wind's speed; it is capped at 20 and scaled to 0..1, so a
  // speed of 5 gives about 0.25.
  return std::min(sq * InvSqrtFast(sq), 20.0f) / 20.0f;
}
float Forest(const Vector3& p) { return TheLandscape ? TheLandscape->GetForestValue(p.x, p.z) : 0.0f; }

constexpr float kDeadBodyRadius = 10.0f;

// A person whose unit is gone or in none of the living states (ALIVE, ASLEEP, UNCONSCIOUS):
// a unit waiting for its respawn lies there as a body too.
bool IsDeadBody(const Object& object) {
  const Person* person = DynCast<Person>(&object);
  if (!person) return false;
  const AIBrain* brain = person->GetBrain();
  return !brain || !brain->IsAlive();
}

float DeadBody(const Vector3& p) {
  if (!TheLandscape) return 0.0f;
  const Object* body = TheLandscape->NearestObject(p, kDeadBodyRadius, IsDeadBody);
  if (!body) return 0.0f;
  // Falls off linearly with horizontal distance: a body 4 m away gives 0.6. The max keeps the
  // result from going negative should the horizontal distance exceed the radius.
  return std::max(0.0f, 1.0f - body->Position().DistanceXZ(p) * (1.0f / kDeadBodyRadius));
}
float Sea(const Vector3& p) { return EnvValue(p, kEnvSea); }

}  // namespace

// Must keep the order of EnvVariableNames: a compiled expression refers to its variables by index,
// so swapping entries in one table alone would feed a formula the wrong measurement.
const EnvVariableFunction EnvVariableFunctions[kEnvVariableCount] = {Rain,   Night, Meadow, Trees,    Hills,
                                                                     Houses, Windy, Forest, DeadBody, Sea};

void MeasureEnvVariables(const AutoArray<int32_t>& inputs, const Vector3& position, float* values) {
  for (int i = 0; i < inputs.Size(); i++) {
    const int32_t index = inputs[i];
    // The check guards both the function table and the caller's array, which needs room for
    // kEnvVariableCount values.
    if (index < 0 || index >= kEnvVariableCount) continue;
    values[index] = EnvVariableFunctions[index](position);
  }
}

void AddEnvInputs(const SimpleExpression& expression, AutoArray<int32_t>& inputs) {
  const AutoArray<int32_t>& used = expression.GetUsedInputs();
  for (int i = 0; i < used.Size(); i++) {
    bool present = false;
    for (int j = 0; j < inputs.Size() && !present; j++) present = inputs[j] == used[i];
    // Appends in order of first use, so calling this for several expressions with the same list
    // builds their union without duplicates.
    if (!present) inputs.Add(used[i]);
  }
}

bool CompileEnvExpression(SimpleExpression& expression, const char* text, const char* context) {
  if (expression.Compile(text, EnvVariableNames, kEnvVariableCount)) return true;
  ReportMessage("Bad expression in %s", context ? context : "");
  return false;
}

bool CompileEnvExpression(SimpleExpression& expression, const ParamEntry& cls, const char* member) {
  ParamEntryPtr entry = cls.FindEntry(member);
  const RStringCT text = entry.NotNull() && !entry->IsClass() ? entry->GetValue() : RStringCT();
  return CompileEnvExpression(expression, text.CStr(), cls.GetContext(member).CStr());
}

float EvaluateEnvExpression(const SimpleExpression& expression, const float* values) {
  float result = 0.0f;
  // Returns a literal 0 instead of result, so whatever a failed evaluation may have left there is
  // not passed on.
  if (!expression.Evaluate(result, values, kEnvVariableCount)) return 0.0f;
  return result;
}

bool EnvironmentEnabled() { return GEnvironmentEnabled; }
void SetEnvironmentEnabled(bool enabled) { GEnvironmentEnabled = enabled; }
bool ALotOfLife() { return GALotOfLife; }
void SetALotOfLife(bool on) { GALotOfLife = on; }

void ToggleALotOfLife() {
  GALotOfLife = !GALotOfLife;
  ShowDiagTextF(500, "A lot of life %s", GALotOfLife ? "On" : "Off");
}
