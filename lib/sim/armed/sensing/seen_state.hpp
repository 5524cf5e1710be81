#pragma once

#include "core/math/vector3.hpp"

// What an observer remembers of a target to tell later how far it has changed: its position,
// and for a soldier his lean and the height of his aiming point above his feet.
struct EntitySeenState {
  Vector3 position{0.0f, 0.0f, 0.0f};
  float lean = 0.0f;
  float heightOffset = 0.0f;
};
