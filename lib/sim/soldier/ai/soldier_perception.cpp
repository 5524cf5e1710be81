// What observers take of a soldier: how much of him they see and the light on him, the state
// they remember of him, his size as a target, and the reach of his drawn model.

#include <cmath>

#include "model/animation_context.hpp"
#include "model/lod_shape.hpp"
#include "sim/soldier/pose/soldier_visual_state.hpp"
#include "sim/soldier/soldier.hpp"

// The caches behind both belong to the soldier; a viewer's query only brings them up to date.
float Man::DistanceVisibility(float distance) const { return const_cast<Man*>(this)->GetConcealment(distance); }

float Man::OwnIllumination() const { return const_cast<Man*>(this)->GetLightLevel(); }

float Man::GetTargetSize() const {
  const LODShape* shape = GetShape();
  return shape ? shape->BoundingSphere() * 0.2293578f : 0.0f;
}

void Man::GetSeenState(EntitySeenState& out) const {
  out.position = Position();
  out.lean = leanZRot;
  const auto* state = DynCast<const ManVisualState>(GetVisualState());
  out.heightOffset = (state ? state->aimPosition.y : 0.0f) - groundContactPos.y;
}

float Man::SeenStateDifference(const EntitySeenState& saved) const {
  EntitySeenState now;
  GetSeenState(now);
  return (now.position - saved.position).Size() + std::abs(now.heightOffset - saved.heightOffset) +
         std::abs(now.lean - saved.lean);
}

void Man::AnimateLevelBounds(AnimationContext& context, int level) const {
  // Arms, weapon and legs swing out of the rest pose's box: the drawn box is the level's, twice
  // as wide, 1.2 times as high and three times as long about its centre.
  const LODShape* shape = GetShape();
  const Shape* drawn = shape && level >= 0 && level < shape->NLevels() ? shape->GetLevelLocked(level) : nullptr;
  if (!drawn) return;
  const Vector3 lo = drawn->Min(), hi = drawn->Max();
  const Vector3 c = (lo + hi) * 0.5f;
  auto grow = [](float v, float centre, float k) { return centre + k * (v - centre); };
  context.SetBounds(Vector3(grow(lo.x, c.x, 2.0f), grow(lo.y, c.y, 1.2f), grow(lo.z, c.z, 3.0f)),
                    Vector3(grow(hi.x, c.x, 2.0f), grow(hi.y, c.y, 1.2f), grow(hi.z, c.z, 3.0f)),
                    drawn->BRadius() * 3.0f);
}
