#pragma once

// ImpulseList: the pushes a moving body gives the entities it touches during one step, summed
// per entity so that each run of contacts with the same entity sends one impulse. It lives on
// the stack of the pushing body's step; the step flushes it once more when its contact loop
// ends.
//
// Main thread only.

#include "core/math/vector3.hpp"

class Entity;

class ImpulseList {
public:
  // Adds to the sums of the entity being collected; another entity first flushes the sums and
  // starts collecting anew.
  void Add(Entity* entity, const Vector3& impulse, const Vector3& torque);
  // Hands the sums to the entity being collected (Entity::AddImpulse, which passes over static
  // entities and vanishing sums and tells the owner of a remote one) and collects none.
  void Flush();

private:
  Entity* entity_ = nullptr;
  Vector3 impulse_;
  Vector3 torque_;
};
