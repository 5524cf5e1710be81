/*
 * Decides whether two objects are unrelated, looking one attachment step each way: two riders of
 * one vehicle pass as unrelated.
 */
#include "entity/entity_filters.hpp"

#include "entity/object.hpp"

bool CheckUnrelatedObject(const Object* object, const Object* other) {
  if (!object || !other) return true;
  return object != other && object != other->GetAttachedTo() && object->GetAttachedTo() != other;
}

bool FilterIgnoreOne::operator()(const Object& object) const { return CheckUnrelatedObject(&object, ignore_); }
