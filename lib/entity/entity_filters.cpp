#include "entity/entity_filters.hpp"

#include "entity/object.hpp"

bool FilterIgnoreOne::operator()(const Object& object) const {
  if (!ignore_) return true;
  if (&object == ignore_) return false;
  if (object.GetAttachedTo() == ignore_) return false;
  return ignore_->GetAttachedTo() != &object;
}
