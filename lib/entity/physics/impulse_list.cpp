/*
 * Sums consecutive pushes on one entity and hands them over as a single impulse when another
 * entity comes or the list is flushed.
 */
#include "entity/physics/impulse_list.hpp"

#include "entity/entity.hpp"

void ImpulseList::Add(Entity* entity, const Vector3& impulse, const Vector3& torque) {
  if (entity == entity_ && entity_) {
    impulse_ += impulse;
    torque_ += torque;
    return;
  }
  Flush();
  entity_ = entity;
  impulse_ = impulse;
  torque_ = torque;
}

void ImpulseList::Flush() {
  if (entity_) entity_->AddImpulse(impulse_, torque_);
  entity_ = nullptr;
  impulse_ = torque_ = Vector3();
}
