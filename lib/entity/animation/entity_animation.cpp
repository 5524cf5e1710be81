// The model animations of an entity: its animation sources' state and steps, phases by
// animation name, the bone matrices its type's animations pose, and the posing of a level for
// one draw (texture animations, skinning where the engine does not skin).

#include <cmath>

#include "core/strings/rstring.hpp"
#include "entity/animation/animation_source.hpp"
#include "entity/entity.hpp"
#include "model/animation/animation_holder.hpp"
#include "model/animation/skinning.hpp"
#include "model/animation_context.hpp"
#include "model/skeleton.hpp"

void Entity::InitSources() {
  const EntityType* type = GetEntityType();
  if (!type) return;
  for (int i = 0; i < type->NAnimationSources(); i++) {
    if (const AnimationSource* source = type->GetAnimationSource(i)) source->InitState(this);
  }
}

bool Entity::AnimateSources(float deltaT, int precision) {
  const EntityType* type = GetEntityType();
  if (!type) return false;
  bool moving = false;
  // A source shared by several animations is stepped once.
  for (int i = 0; i < type->NAnimationSources(); i++) {
    const AnimationSource* source = type->GetAnimationSource(i);
    if (!source) continue;
    bool seen = false;
    for (int j = 0; j < i && !seen; j++) seen = type->GetAnimationSource(j) == source;
    if (!seen && source->Simulate(this, deltaT)) moving = true;
  }
  return moving;
}

void Entity::StepAnimations(const EntityType& type, float deltaT, int precision) {
  const int n = type.NAnimatedTextures();
  if (textureAnimationPhases_.Size() != n) {
    const int old = textureAnimationPhases_.Size();
    textureAnimationPhases_.Resize(n);
    for (int i = old; i < n; i++) textureAnimationPhases_[i] = 0.0f;
  }
  for (int i = 0; i < n; i++) {
    float& phase = textureAnimationPhases_[i];
    phase += deltaT * type.GetAnimatedTexture(i).rate;
    // Whole turns drop off; a huge step must not loop for long.
    if (phase >= 16.0f) phase = std::fmod(phase, 1.0f);
    while (phase >= 1.0f) phase -= 1.0f;
  }
  // A type without animation sources has nothing to step.
  if (type.NAnimationSources() > 0 && !HasAnimator()) AnimateSources(deltaT, precision);
}

void Entity::Simulate(float deltaT, int precision) {
  // Most types animate nothing: no texture phases to keep (none kept either) and no sources.
  const EntityType* type = GetEntityType();
  if (type && (type->NAnimatedTextures() != 0 || textureAnimationPhases_.Size() != 0 || type->NAnimationSources() > 0)) {
    StepAnimations(*type, deltaT, precision);
  }
  // Most entities hold no correction and carry nothing.
  if (remoteCorrection_ || attachedObjects_.Size() > 0) FollowRemoteAndAttached(deltaT);
}

void Entity::InitState(const Matrix4P& transform, bool initSources) {
  if (initSources) InitSources();
}

namespace {

const AnimationHolder* HolderOf(const EntityType* type, const LODShape* shape) {
  return type ? type->AnimationsFor(shape) : nullptr;
}

}  // namespace

void Entity::SetAnimationPhase(const char* name, float phase) {
  EntityType* type = GetEntityType();
  const AnimationHolder* holder = HolderOf(type, GetShape());
  if (!holder) return;
  for (int i = 0; i < holder->Size(); i++) {
    if (CompareNoCase((*holder)[i]->GetName().CStr(), name) != 0) continue;
    if (const AnimationSource* source = type->GetAnimationSource(i)) source->SetPhase(this, phase);
  }
}

float Entity::GetAnimationPhase(const char* name) const {
  const EntityType* type = GetEntityType();
  const AnimationHolder* holder = HolderOf(type, GetShape());
  if (!holder) return 0.0f;
  const int i = holder->FindAnimation(name);
  const AnimationSource* source = i >= 0 ? type->GetAnimationSource(i) : nullptr;
  return source ? source->GetPhase(this, CurrentState()) : 0.0f;
}

bool Entity::GetBoneMatrices(const ObjectVisualState& state, int level, Matrix4P* out, int max, int& count) const {
  // A running destruction animation takes the place of the type's pose.
  if (IsDestructionAnimated()) return Object::GetBoneMatrices(state, level, out, max, count);
  count = 0;
  const LODShape* shape = GetShape();
  const EntityType* type = GetEntityType();
  if (!shape || !type || !shape->GetSkeleton() || level < 0 || level >= shape->NLevels()) return false;
  const ShapeUsed used = shape->LevelLocked(level);
  const Shape* s = used.GetShape();
  if (!s) return false;
  // The sources read the state drawn; a plain object state carries no phases, the current one
  // does.
  const EntityVisualState* entityState = DynCast<const EntityVisualState>(&state);
  AutoArray<Matrix4P> pose;
  type->PoseLevel(shape, level, this, entityState ? *entityState : CurrentState(), pose);
  // The pose has one matrix per skeleton bone; the level's bone table picks its own.
  const AutoArray<int>& table = s->SubSkeletonToSkeleton();
  count = table.Size() < max ? table.Size() : max;
  for (int i = 0; i < count; i++) {
    const int bone = table[i];
    out[i] = bone >= 0 && bone < pose.Size() ? pose[bone] : M4Identity;
  }
  return count > 0;
}

void Entity::AnimateBoneMatrix(Matrix4P& matrix, const ObjectVisualState& state, int level, int bone) const {
  const LODShape* shape = GetShape();
  const EntityType* type = GetEntityType();
  const Skeleton* skeleton = shape ? shape->GetSkeleton() : nullptr;
  if (!type || !skeleton || bone < 0 || bone >= skeleton->NBones()) return;
  const AnimationHolder* holder = type->AnimationsFor(shape);
  if (!holder) return;
  const EntityVisualState* entityState = DynCast<const EntityVisualState>(&state);
  const EntityVisualState& phases = entityState ? *entityState : CurrentState();
  // The level's pose takes a parent only when it comes before its child (PoseLevel); the walk
  // up does the same, so a skeleton that names a later bone as parent cannot loop.
  for (int b = bone;;) {
    const AutoArray<int>& list = holder->BoneAnimations(level, b);
    for (int k = 0; k < list.Size(); k++) {
      const int i = list[k];
      if (i < 0 || i >= holder->Size()) continue;
      const AnimationSource* source = type->GetAnimationSource(i);
      Matrix4P t;
      (*holder)[i]->GetTransform(t, level, source ? source->GetPhase(this, phases) : 0.0f);
      matrix = t * matrix;
    }
    const int parent = skeleton->GetParent(b);
    if (parent < 0 || parent >= b) break;
    b = parent;
  }
}

void Entity::Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) {
  LODShape* shape = GetShape();
  Shape* s = shape && level >= 0 && level < shape->NLevels() ? shape->GetLevelLocked(level) : nullptr;
  // The type's texture animations at this entity's phases (the context copies the sections).
  if (const EntityType* type = GetEntityType(); s && type) {
    for (int i = 0; i < type->NAnimatedTextures(); i++) {
      type->GetAnimatedTexture(i).texture.SetPhase(context, shape, level, GetTextureAnimationPhase(i));
    }
  }
  // A skeletal level with bones that the engine does not skin (no vertex buffer, collision and
  // point queries) is skinned here; a running destruction animation poses it in Object's part.
  if (s && s->GetData() && !engineSkinned && !IsDestructionAnimated() && shape->GetSkeleton() &&
      shape->ModelKind() == 2 && s->SubSkeletonToSkeleton().Size() > 0) {
    constexpr int kMaxBones = 128;
    Matrix4P bones[kMaxBones];
    int count = 0;
    const Object* owner = parent ? parent : this;
    const ObjectVisualState& state = context.GetVisualState() ? *context.GetVisualState() : RenderVisualState();
    if (owner->GetBoneMatrices(state, level, bones, kMaxBones, count) && count > 0) {
      SkinLevel(shape, level, *s, bones, count, context, nullptr);
    }
  }
  Object::Animate(context, level, engineSkinned, parent, distance2);
}
