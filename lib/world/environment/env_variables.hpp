#pragma once

// Environment variables: ten measurements of a place (rain, night, meadow, trees, hills, houses,
// wind, forest, a dead body nearby, sea) that environment expressions read. Ambient life, the
// environment sounds and "selectBestPlaces" compile configuration formulas over these names and
// measure only the variables a formula uses.
//
// The two global switches of the environment live here: environmental effects (switched off by
// the "enableEnvironment" script command, back on at mission initialisation) and the debug
// switch that multiplies every ambient budget by ten. Both are plain flags of the main thread.
//
// Main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/math/vector3.hpp"

class ParamEntry;
class SimpleExpression;

constexpr int kEnvVariableCount = 10;

// Names in index order, as expressions write them: Rain, Night, Meadow, Trees, Hills, Houses,
// Windy, Forest, DeadBody, Sea.
extern const char* const EnvVariableNames[kEnvVariableCount];

// One measurement at a world position.
using EnvVariableFunction = float (*)(const Vector3& position);
extern const EnvVariableFunction EnvVariableFunctions[kEnvVariableCount];

// values[i] = the measurement of each index listed in `inputs` (indices outside 0..9 are
// skipped); the other values are left as they are.
void MeasureEnvVariables(const AutoArray<int32_t>& inputs, const Vector3& position, float* values);

// Adds each index `expression` reads to `inputs` unless it is there already.
void AddEnvInputs(const SimpleExpression& expression, AutoArray<int32_t>& inputs);

// Compiles the text over the ten names. A text that does not compile writes "Bad expression in
// %s" with `context` through ReportMessage and leaves an expression that cannot evaluate.
bool CompileEnvExpression(SimpleExpression& expression, const char* text, const char* context);
// The same for the member of a configuration class ("<class context>.<member>" in the
// message); a missing member or a class in its place does not compile.
bool CompileEnvExpression(SimpleExpression& expression, const ParamEntry& cls, const char* member);

// The value of a compiled expression over measured values; 0 when it cannot evaluate.
float EvaluateEnvExpression(const SimpleExpression& expression, const float* values);

// Environmental effects: on unless a script switched them off.
bool EnvironmentEnabled();
void SetEnvironmentEnabled(bool enabled);
// The debug switch that multiplies ambient-life budgets by ten.
bool ALotOfLife();
void SetALotOfLife(bool on);
// Flips the a-lot-of-life switch and shows "A lot of life On" or "... Off" for 500 ms.
void ToggleALotOfLife();
