// Entity attachment: a child entity follows its parent at a fixed offset and relative
// orientation; the parent keeps links to its children and steps them.

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity.hpp"

namespace {

// A chain longer than this is treated as a cycle: no real attachment goes so deep, and a walk
// over damaged links must end.
constexpr int kMaxAttachDepth = 256;

}  // namespace

void Entity::AttachTo(Object* parent, const Vector3& offset, int memoryPointIndex, int flags) {
  Entity* p = DynCast<Entity>(parent);
  if (parent && !p) {
    LogMessage("Object %s: Cannot attach to %s - entity needed", parent->GetDebugName().CStr(),
               GetDebugName().CStr());
  }
  if (p != attachedTo_.GetLink()) {
    if (p) {
      const Object* o = p;
      for (int depth = 0; o; depth++) {
        if (o == this || depth >= kMaxAttachDepth) return;
        o = o->GetAttachedTo();
      }
    }
    if (IsAttached()) Detach();
    if (!p) return;
    attachedTo_ = p;
    attachedTrans_ = M3Identity;
    p->AddAttached(this);
  }
  attachedMemPointIndex_ = memoryPointIndex;
  attachedOffset_ = offset;
}

void Entity::Detach() {
  if (Entity* parent = attachedTo_.GetLink()) parent->RemoveAttached(this);
  attachedTo_ = nullptr;
}

void Entity::AddAttached(Entity* child) {
  if (!child || attachedObjects_.Find(child) >= 0) return;
  attachedObjects_.Add(SoftLink<Entity>(child));
}

void Entity::RemoveAttached(Entity* child) {
  const int i = attachedObjects_.Find(child);
  if (i >= 0) attachedObjects_.Delete(i);
}

void Entity::SimulateAttached(float dt) {
  if (attachedObjects_.Size() == 0) return;
  // Children step their own children: a chain deeper than attaching allows (a cycle read
  // from a damaged save) stops there.
  static thread_local int depth = 0;
  if (depth >= kMaxAttachDepth) return;
  struct Nest {
    Nest() { depth++; }
    ~Nest() { depth--; }
  } nest;
  // A child's step may detach it (or others): walk a copy of the list.
  const SoftLinkArray<Entity> children = attachedObjects_;
  for (int i = 0; i < children.Size(); i++) {
    Entity* child = children[i].GetLink();
    if (!child) continue;
    child->SimulateStep(dt, GetPrecisionLevel());
    child->UpdateAttachedPosition(dt);
    child->SetSimulationTime(0.0f);
  }
}

void Entity::FollowRemoteAndAttached(float dt) {
  // Only a remote entity holds a correction; one that became local snaps to it.
  if (remoteCorrection_) ApplyRemoteCorrection(dt);
  // An attached entity's children are stepped once it is in its new place (by its own
  // UpdateAttachedPosition), so a chain steps each member once.
  if (attachedObjects_.Size() > 0 && !IsAttached()) SimulateAttached(dt);
}

void Entity::UpdateAttachedPosition(float dt) {
  Entity* parent = attachedTo_.GetLink();
  if (!parent) return;
  const EntityVisualState& s = parent->CurrentState();
  Vector3 local = attachedOffset_;
  if (attachedMemPointIndex_ >= 0 && parent->GetShape() && parent->GetShape()->MemoryLevel()) {
    local += parent->AnimatePoint(s, attachedMemPointIndex_);
  }
  const Matrix4P transform(s.Orientation() * attachedTrans_, s.Transform().TransformPoint(local));
  SetTransform(transform);
  GDamageServices().OnObjectMoved(*this);
  SimulateAttached(dt);
  SetSpeed(parent->Speed());
}
