#pragma once

// Person: an entity a unit (AIBrain) lives in, soldier or civilian. Least form: the entity with
// the link to its brain, which the world's player and mission-end code reads. The soldiers
// subsystem grows it into the person with moves, weapons and head.
//
// Main thread only.

#include "ai/ai_brain.hpp"
#include "core/containers/ref_count.hpp"
#include "entity/entity.hpp"

class Person : public Entity {
public:
  explicit Person(EntityType* type = nullptr) : Entity(type) {}

  // The unit of the person; null while no unit lives in it.
  AIBrain* GetBrain() const { return brain_.GetRef(); }
  void SetBrain(AIBrain* brain) { brain_ = brain; }

private:
  Ref<AIBrain> brain_;
};
