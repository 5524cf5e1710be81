// What the world asks of a soldier's size in a visual state: his bounding box and radius, his
// collision sphere and his drawn radius.

#include <algorithm>

#include "model/lod_shape.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "sim/soldier/pose/soldier_visual_state.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

// Forward turned up by the pitch and then about the up axis by the yaw, carried into the world
// by the state's orientation.
Vector3 DirectionInState(const ObjectVisualState& state, float pitch, float yaw) {
  const Vector3 local = Matrix3::RotationY(yaw) * (Matrix3::RotationX(-pitch) * Vector3(0.0f, 0.0f, 1.0f));
  return state.Orientation() * local;
}

}  // namespace

Vector3 Man::GetEyeDirection(const ObjectVisualState& state, const TurretContext& context) const {
  const ManVisualState* man = DynCast<const ManVisualState>(&state);
  if (!man) return Person::GetEyeDirection(state, context);
  return state.Orientation() * man->headTransform.Orientation().Direction();
}

Vector3 Man::GetLookDirectionWanted(const ObjectVisualState& state, const TurretContext& context) const {
  float pitch = lookXRotWanted + headXRotWantedCont;
  float yaw = lookYRotWanted + headYRotWantedPan + headYRotWantedCont;
  ClampLookAngles(pitch, yaw);
  return DirectionInState(state, pitch, yaw);
}

Vector3 Man::GetEyeDirectionWanted(const ObjectVisualState& state, const TurretContext& context) const {
  float pitch = headXRotWantedCont + headXRotWanted;
  float yaw = headYRotWantedPan + headYRotWantedCont + headYRotWanted;
  ClampHeadAngles(pitch, yaw);
  return DirectionInState(state, pitch, yaw);
}

Vector3 Man::HeadWantedDirection(const ObjectVisualState& state) const {
  return DirectionInState(state, headXRotWanted, headYRotWanted);
}

Vector3 Man::GetHeadingVector(const ObjectVisualState& state) const { return state.Orientation().Direction(); }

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

namespace {

// The gunner view's sway: the shares of the pose's own offset and of the weapon's turn rates and
// recoil (side, up, forward), and how much of the pilot point's gesture sway is taken back.
constexpr float kPoseOffsetShare[3] = {0.05f, 0.1f, 0.1f};
constexpr float kTurnRateShift[2] = {0.004f, 0.004f};
constexpr float kRecoilShift = 2.0f;
constexpr float kPilotSwayBack[3] = {0.07f, 0.07f, 1.0f};
// How far ahead of his eye the levelled optics camera may sit.
constexpr float kOpticsAheadOfEye = 0.1f;

}  // namespace

Matrix4P Man::GetWeaponCameraTransform(const ObjectVisualState& state, int slot) const {
  Matrix4P result = M4Identity;
  TurretContext context;
  GetPrimaryGunnerTurret(context);
  const MagazineSlot* s = GetWeapons().Slot(slot);
  const OpticsModePars* mode = nullptr;
  if (s && s->muzzle && s->muzzle->opticsModes.Size() > 0) {
    mode = &s->muzzle->opticsModes[std::clamp(s->opticsMode, 0, s->muzzle->opticsModes.Size() - 1)];
  }
  Matrix4P proxy;
  if (mode && context.weapons && GetWeaponProxyTransform(state, context, slot, proxy)) {
    result.SetDirectionAndUp(proxy.Rotate(mode->cameraDir).Normalized(), proxy.Up());
    result.SetPosition(proxy.TransformPoint(mode->cameraPos));
    return result;
  }
  if (const ManVisualState* man = DynCast<const ManVisualState>(&state)) {
    result.SetOrientation(man->aimingBodyTransform.Orientation() * man->aimingTransform.Orientation());
  }
  const ManType* type = GetManType();
  if (type && type->pilotPoint >= 0) result.SetPosition(AnimatePoint(state, type->pilotPoint));
  return result;
}

Matrix4P Man::GetCameraTransform(int cameraType) const {
  const ManType* type = GetManType();
  const LODShape* shape = GetShape();
  if (cameraType == 1) {
    const ObjectVisualState& drawn = RenderVisualState();
    Matrix4P optics = GetWeaponCameraTransform(drawn, GetWeapons().currentWeapon);
    Matrix4P pose = M4Identity;
    if (const ManVisualState* state = DynCast<const ManVisualState>(&drawn)) {
      pose = state->leaningTransform * state->tiltTransform;
    }
    Matrix4P transform(pose.Orientation() * optics.Orientation(), optics.Position());
    const Vector3& own = pose.Position();
    const float yawRate = std::clamp(gunYRotSpeed + recoilYRotSpeed, -0.5f, 0.5f);
    Vector3 offset(kPoseOffsetShare[0] * own.x + kTurnRateShift[0] * yawRate,
                   kPoseOffsetShare[1] * own.y + kTurnRateShift[1] * gunXRotSpeed,
                   kPoseOffsetShare[2] * own.z + kRecoilShift * recoilShift);
    const int pilot = type ? type->pilotPoint : -1;
    const int memory = shape ? shape->FindMemoryLevel() : -1;
    if (pilot >= 0 && memory >= 0 && CanUseOptics(drawn, this)) {
      // Through the optics: never far ahead of his eye, and level with the world.
      transform.SetPosition(transform.Position() + offset);
      const Vector3 eye = AnimatePoint(drawn, memory, pilot);
      const Vector3 direction = transform.Direction();
      const float ahead = (transform.Position() - eye).DotProduct(direction);
      if (ahead > kOpticsAheadOfEye) transform.SetPosition(transform.Position() - direction * (ahead - kOpticsAheadOfEye));
      Matrix3 toModel;
      toModel.SetTranspose(drawn.Transform().Orientation());
      const Vector3 up = toModel * Vector3(0.0f, 1.0f, 0.0f);
      Matrix3 level;
      level.SetDirectionAndUp(direction, up);
      transform.SetOrientation(level);
      return transform;
    }
    if (pilot >= 0 && memory >= 0) {
      // His gestures sway the eye; the weapon's camera keeps little of that sideways and upward
      // and none forward.
      const Vector3 sway = AnimatePoint(drawn, memory, pilot) - AnimatePointMovesOnly(drawn, memory, pilot);
      offset = offset - Vector3(kPilotSwayBack[0] * sway.x, kPilotSwayBack[1] * sway.y, kPilotSwayBack[2] * sway.z);
    }
    transform.SetPosition(transform.Position() + offset);
    return transform;
  }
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
