// The canopy's skeleton follows its open state: the opening animation while it unfolds, the drop
// animation once it has touched down. Entity's skinning and the engine's both ask for these bone
// matrices, so every level of the model is posed alike.

#include <algorithm>

#include "model/animation/animation_rt.hpp"
#include "model/lod_shape.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

bool Parachute::GetBoneMatrices(const ObjectVisualState& state, int level, Matrix4P* out, int max, int& count) const {
  const auto* type = DynCast<const ParachuteType>(GetEntityType());
  const LODShape* shape = GetShape();
  if (!type || !shape || !shape->GetSkeleton() || IsDestructionAnimated() || level < 0 || level >= shape->NLevels()) {
    return Transport::GetBoneMatrices(state, level, out, max, count);
  }
  const auto* chute = DynCast<const ParachuteVisualState>(&state);
  const float open = chute ? chute->openState : OpenState();
  AnimationRT* animation = open <= 2.0f ? type->openAnimation.GetRef() : type->dropAnimation.GetRef();
  if (!animation || animation->GetPhaseCount() <= 0) return Transport::GetBoneMatrices(state, level, out, max, count);
  const float phase = std::clamp(open - (open <= 2.0f ? 1.0f : 2.0f), 0.0f, 1.0f);
  const ShapeUsed used = shape->LevelLocked(level);
  const Shape* s = used.GetShape();
  count = 0;
  if (!s) return false;
  return animation->PoseLevel(*s, phase, out, max, count);
}
