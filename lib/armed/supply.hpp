#pragma once

// Supply: what an armed entity carries for others (fuel, repair and ammunition points). Made with
// the entity when its type carries supplies (EntityAIType::IsSupplier); filled with the type's
// amounts when asked.
//
// Main thread only.

#include "core/containers/ref_count.hpp"

class EntityAIType;

class Supply : public RefCount {
public:
  Supply(const EntityAIType& type, bool fill);

  float fuel = 0.0f;
  float repair = 0.0f;
  float ammo = 0.0f;
};
