#pragma once

// The line-of-sight query of sensing: how well one entity sees, hears and has light on
// another at a squared distance. It is a settable hook so that a caller can give chosen
// values; the default is a clear view in daylight (visibility 1, hearing 1, light 1) until the
// landscape's visibility query answers it.
//
// Main thread only.

#include <functional>

class EntityAI;

struct LineOfSight {
  float visibility = 1.0f;  // 0 hidden .. 1 in plain view (more for a bright target)
  float hearing = 1.0f;     // how well the target is heard
  float light = 1.0f;       // the light on the target (above 1 full daylight)
};

using LineOfSightFunction = std::function<LineOfSight(const EntityAI& sensor, const EntityAI& target, float distance2)>;

// The answer of the installed query.
LineOfSight QueryLineOfSight(const EntityAI& sensor, const EntityAI& target, float distance2);
// Installs a query (an empty function puts the default back); returns the one it replaces.
LineOfSightFunction SetLineOfSightFunction(LineOfSightFunction function);
// The default query: a clear view in daylight.
LineOfSight ClearLineOfSight(const EntityAI& sensor, const EntityAI& target, float distance2);
