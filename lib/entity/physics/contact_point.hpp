#pragma once

// One contact of a free physics body with the ground or another object.

#include "core/math/vector3.hpp"

class Object;

struct ContactPoint {
  Vector3 position;        // world
  Vector3 normal;          // unit, world, pointing out of the surface touched
  float weight = 0.0f;     // share of the body's support this contact takes
  Object* other = nullptr; // the object touched, null for the ground
};
