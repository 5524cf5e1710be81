// What the world asks of a soldier's size in a visual state: his bounding box and radius, his
// collision sphere and his drawn radius.

#include <algorithm>

#include "model/lod_shape.hpp"
#include "soldier/soldier.hpp"
#include "soldier/soldier_player_input.hpp"
#include "soldier/soldier_visual_state.hpp"

float Man::BlendedBoundingSphere(const ManVisualState& state) const {
  const ManType* type = GetManType();
  const MovesTypeMan* moves = type ? type->GetMovesType() : nullptr;
  if (!moves) return 0.0f;
  return BlendMoveProperty(*moves, state.moveBlend,
                           [](const MoveInfoBase& i) { return static_cast<const MoveInfoMan&>(i).boundingSphere; }, 0.0f);
}

float Man::GetBoundingInfo(const ObjectVisualState& state, Vector3* box, bool fullBox) const {
  if (GetFlagCarrier()) {
    box[0] = Vector3(-2.0f, -0.5f, -2.0f);
    box[1] = Vector3(2.0f, 3.5f, 2.0f);
    return 3.0f;
  }
  const ManVisualState* man = DynCast<const ManVisualState>(&state);
  const float sphere = man ? BlendedBoundingSphere(*man) : 0.0f;
  const int posture = man ? CurrentUpDegree(*man) : Moves().GetDefaultUpDegree();
  // Lying (and dead) he is low, unless moves are queued: he may be on his way up.
  const bool low = (posture == 0 || IsLyingPosture(posture)) && Moves().GetQueue().Size() == 0;
  box[0] = Vector3(-0.8f, -0.1f, -1.15f);
  box[1] = Vector3(0.8f, low ? 0.8f : 1.9f, 1.05f);
  if (sphere <= 1.0f) return 2.0f;
  const Vector3 grow = (box[1] - box[0]) * ((sphere - 1.0f) * 0.5f);
  box[0] = box[0] - grow;
  box[1] = box[1] + grow;
  return 2.0f * sphere;
}

float Man::GetCollisionRadius(const ObjectVisualState& state) const {
  if (GetFlagCarrier()) return 3.0f;
  const ManVisualState* man = DynCast<const ManVisualState>(&state);
  const float sphere = man ? BlendedBoundingSphere(*man) : 0.0f;
  return sphere > 1.0f ? 2.0f * sphere : 2.0f;
}

float Man::GetRadius(const ObjectVisualState& state) const {
  const LODShape* shape = GetShape();
  if (!shape) return 0.0f;
  const ManVisualState* man = DynCast<const ManVisualState>(&state);
  const float size = man ? BlendedVisibleSize(*man) : 1.0f;
  return shape->BoundingSphere() * size * std::max(0.0f, 1.0f - hideBody);
}

Matrix4P Man::GetCameraTransform(int cameraType) const {
  const ManType* type = GetManType();
  const LODShape* shape = GetShape();
  int point = type ? type->pilotPoint : -1;
  if (type && (cameraType == 2 || cameraType == 3) && type->cameraTargetPoint >= 0) point = type->cameraTargetPoint;
  Matrix4P transform = M4Identity;
  if (point < 0 || !shape || !shape->MemoryLevel()) return transform;
  const ObjectVisualState& drawn = RenderVisualState();
  transform.SetTranslation(AnimatePoint(drawn, shape->FindMemoryLevel(), point));
  // The view follows the head's bob in the moves, behind the lean of the pose (ahead of it for
  // the bob modes that carry the whole view).
  if (const ManVisualState* state = DynCast<const ManVisualState>(&drawn)) {
    bool reversed = false;
    const Matrix3 bob = HeadBobMatrix(*state, GPlayerControlInput().HeadBobOption(), reversed);
    const Matrix3 pose = state->leaningTransform.Orientation() * state->tiltTransform.Orientation();
    Matrix3 orientation = reversed ? bob * pose : pose * bob;
    if (cameraType == 0) orientation.SetDirectionAndUp(orientation.Direction(), orientation.Up());
    transform.SetOrientation(orientation);
  }
  return transform;
}
