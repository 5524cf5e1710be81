#include "entity/object_typed.hpp"

#include "entity/object_subclasses.hpp"

SIM_DEFINE_CLASS_TOKEN(ObjectTyped)

namespace {

// The object's shape reference is taken before the object is built, so that the type's model
// data (its model, animation sources and their state count) exists when the visual state is
// made; an object given no model shows its type's.
LODShape* TakeShapeRef(LODShape* shape, EntityType* type) {
  if (!type) return shape;
  type->AddShapeRef();
  return shape ? shape : type->GetShape();
}

// The shape reference of an object that shows no model: the type's model data is still built.
LODShape* TakeShapeRefForNoModel(EntityType* type) {
  if (type) type->AddShapeRef();
  return nullptr;
}

}  // namespace

ObjectTyped::ObjectTyped(LODShape* shape, EntityType* type, ObjectId id, int)
    : Object(TakeShapeRef(shape, type), -1, id, false), type_(type) {
  SetVisualState(type ? type->CreateVisualState() : new ObjectVisualState());
}

ObjectTyped::ObjectTyped(NoModelTag, EntityType* type, ObjectId id, int)
    : Object(TakeShapeRefForNoModel(type), -1, id, false), type_(type) {
  SetVisualState(type ? type->CreateVisualState() : new ObjectVisualState());
}

ObjectTyped::~ObjectTyped() {
  if (type_) type_->ReleaseShapeRef();
}

const ObjectDestroyAnim* ObjectTyped::GetDestructionAnimation() const {
  const ObjectDestroyAnim* animations = type_ ? type_->GetDestroyAnimation() : nullptr;
  return animations && animations->Size() > 0 ? animations : nullptr;
}

bool ObjectTyped::NeedsAnimationForDrawing() const {
  const LODShape* shape = GetShape();
  if (!type_ || !shape) return false;
  for (int level = 0; level < shape->NLevels(); level++) {
    if (type_->ProxyCount(level) > 0) return true;
  }
  return false;
}

bool ObjectTyped::HasProxies(int level) const {
  const LODShape* shape = GetShape();
  if (!shape || !shape->GetLevelLocked(level)) return true;
  return type_ && type_->ProxyCount(level) > 0;
}
