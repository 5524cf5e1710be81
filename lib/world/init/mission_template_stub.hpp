#pragma once

// ArcadeTemplate: the parsed mission file a mission starts from. Least form: only what the
// world's mission start reads of it. The mission model replaces this header with the full
// template (groups, units, vehicles, markers, sensors) under the same name.

#include <vector>

#include "core/strings/rstring.hpp"

struct ArcadeTemplate {
  // The least view distance the mission asks for (metres; 0: none).
  float viewDistMin = 0.0f;
  // The names of the mission's objects that get a variable in the mission namespace.
  std::vector<RStringCT> namedObjects;
};
