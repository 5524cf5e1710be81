#include "entity/object_typed.hpp"

SIM_DEFINE_CLASS_TOKEN(ObjectTyped)

ObjectTyped::ObjectTyped(LODShape* shape, EntityType* type, ObjectId id, int)
    : Object(shape, -1, id, false), type_(type) {
  SetVisualState(type ? type->CreateVisualState() : new ObjectVisualState());
  if (type) type->AddShapeRef();
}

ObjectTyped::~ObjectTyped() {
  if (type_) type_->ReleaseShapeRef();
}
