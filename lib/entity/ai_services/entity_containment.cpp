// Containment of entities in other objects, the simulation delay of the chain an entity moves
// with, and which components of an entity's model are solid.

#include "entity/entity.hpp"
#include "model/shape.hpp"

namespace {

// Attachment and containment chains are short; a longer walk means a loop.
constexpr int kMaxChainLength = 64;

}  // namespace

// State 1 means contained, 0 free and 2 carried. The list is marked because the entity has just
// changed state; an entity on no list has nothing to mark.
void Entity::MoveIntoContainer(Object* container) {
  containment_ = 1;
  container_ = PinnedSoftLink<Object>(container);
  if (list_) list_->Mark(this);
}

void Entity::SetContainer(Object* container) {
  // Only a free entity goes through the full move. One already contained or carried keeps its
  // state and merely changes the object it links to, so a carried entity stays at 2.
  if (containment_ == 0) {
    MoveIntoContainer(container);
    return;
  }
  container_ = PinnedSoftLink<Object>(container);
}

void Entity::SetCarrier(Object* carrier) {
  containment_ = 2;
  container_ = PinnedSoftLink<Object>(carrier);
}

// Returns the entity itself when it is attached to nothing.
const Object* Entity::GetAttachmentRoot() const {
  const Object* root = this;
  for (int i = 0; i < kMaxChainLength; i++) {
    const Object* parent = root->GetAttachedTo();
    if (!parent) break;
    root = parent;
  }
  return root;
}

// Sums the simulation time of the attachment root and of the containers above it; an attached
// entity's own time is not counted. With 0.05 for the root and 0.02 for its container the result
// is 0.07. The first object that is not an Entity ends the sum.
float Entity::GetChainSimulationDelay() const {
  float delay = 0.0f;
  const Object* o = GetAttachmentRoot();
  for (int i = 0; o && i < kMaxChainLength; i++) {
    const Entity* e = dynamic_cast<const Entity*>(o);
    if (!e) break;
    delay += e->simulationTime_;
    o = e->GetContainer();
  }
  return delay;
}

Time Entity::GetNetworkUpdateTime() const { return now + GetChainSimulationDelay(); }

Matrix4P Entity::GetTransformInState(const ObjectVisualState& state) const {
  if (containment_ == 0) return state.Transform();
  // The link is soft, so the container may be gone; identity is returned then. Otherwise the
  // container is read at the age of the given state, so both belong to the same moment.
  const Object* container = container_.GetLink();
  return container ? container->GetVisualStateAtAge(VisualStateAge(state)).Transform() : M4Identity;
}

Matrix4P Entity::GetInvTransformInState(const ObjectVisualState& state) const {
  if (containment_ == 0) return state.GetInvTransform();
  const Object* container = container_.GetLink();
  return container ? container->GetVisualStateAtAge(VisualStateAge(state)).GetInvTransform() : M4Identity;
}

bool Entity::IsComponentSolid(int level, int component) const {
  const LODShape* shape = GetShape();
  const Shape* l = shape ? shape->GetLevelLocked(level) : nullptr;
  const EntityType* type = GetEntityType();
  if (l && l->ComponentHitPoints().Size() > 0 && type && type->HitPoints().Size() > 0) {
    const AutoArray<int>& hits = l->ComponentHitPoints();
    // An index outside the table counts as not solid. The table decides only when both the level
    // and the type have hit points; otherwise the base rule applies.
    return component >= 0 && component < hits.Size() && hits[component] > 0;
  }
  return Object::IsComponentSolid(level, component);
}
