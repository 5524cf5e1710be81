// Weapon and head aiming of a soldier: the inertial weapon turn with recoil, the head and free
// look following their wanted angles, the AI's wandering aim error, the elliptic view limits,
// and the aim and lean transforms the skeleton pass bends the bones with.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "core/math/random_generator.hpp"
#include "entity/collision_buffer.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDeg = kPi / 180.0f;

// The upper bound is applied last, so if lo exceeds hi the result is hi.
float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }
float Sign(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }

// T(p) x R x T(-q).
Matrix4P About(const Vector3& p, const Matrix3& r, const Vector3& q) { return Matrix4P(r, p - r * q); }

// The rows are handed over as columns. For a rotation the transpose is also the inverse, which
// UpdateAimTransforms relies on to take a turn back out.
Matrix3 Transposed(const Matrix3& m) { return Matrix3(m.Row(0), m.Row(1), m.Row(2)); }

// The body's share of a weapon angle: two thirds, at most 10 degrees (reached at 15).
float BodyShare(float g) { return Sign(g) * (std::fabs(g) > 15.0f * kDeg ? 10.0f * kDeg : std::fabs(g) * 2.0f / 3.0f); }

// The skill caps the weapon's turn rate in SimulateAim and scales the head's following in
// AdvanceHeadAndLook. A soldier without a brain gets 0.2.
float AimingSpeedSkill(const AIBrain* brain) { return brain ? brain->GetAbility(0) : 0.2f; }
// A factor on the aim error, so a higher ability means a smaller wander: 0.5 gives 2. No brain, or
// an ability of zero or less, gives 5, which also avoids the division by zero.
float InverseAimingShake(const AIBrain* brain) {
  if (!brain) return 5.0f;
  const float shake = brain->GetAbility(2);
  return shake > 0.0f ? 1.0f / shake : 5.0f;
}
bool IsPlayers(const AIBrain* brain) { return brain && brain->IsAnyPlayer(); }

// How far the weapon may turn: the type's limits scaled by the move's "limitGunMovement".
struct GunLimits {
  float minX, maxX, minY, maxY;
};

}  // namespace

// ---- Limits and directions

void Man::ClampViewAngles(float& pitch, float& yaw, bool head) const {
  const ManType* type = GetManType();
  if (!type) return;
  const ManType::ViewLimits& l = head ? type->headLimits : type->viewPilot;
  // The limit may differ on each side, so the half axis is picked by the side of the initial angle
  // on which the angle lies. The angles themselves are still measured from zero below.
  const float ey = yaw < l.initAngleY ? l.minAngleY : l.maxAngleY;
  const float ex = pitch < l.initAngleX ? l.minAngleX : l.maxAngleX;
  // A zero half axis would divide by zero, so the plain squared angle is used instead.
  const float qx = ex != 0.0f ? pitch * pitch / (ex * ex) : pitch * pitch;
  const float qy = ey != 0.0f ? yaw * yaw / (ey * ey) : yaw * yaw;
  const float q = qx + qy;
  if (q > 1.0f) {
    // Both angles shrink by the same factor, which keeps the direction of the look and puts it on
    // the rim of the ellipse. With limits 1 and 2, pitch 1 and yaw 2 give q = 2 and k = 0.707, so
    // 0.707 and 1.414 remain.
    const float k = std::sqrt(1.0f / q);
    pitch *= k;
    yaw *= k;
  }
  // The AI's head has a further yaw range on top of the ellipse; a player's head is held by the
  // ellipse alone.
  if (head && !IsPlayers(GetBrain())) yaw = Clamp(yaw, type->minHeadTurnAI, type->maxHeadTurnAI);
}

// The limits stored by TurnLook count only while the soldier has a brain and that brain does not
// report him as a free soldier.
bool Man::SeatLimitsApply() const {
  const AIBrain* brain = GetBrain();
  return lookLimits && brain && !brain->IsFreeSoldier();
}

void Man::ClampHeadAngles(float& pitch, float& yaw) const {
  if (SeatLimitsApply()) {
    float fov = lookLimits->initFov;
    // LimitView takes yaw before pitch, the reverse of the order used by the functions here. The
    // field of view is a local copy and its result is dropped.
    lookLimits->LimitView(yaw, pitch, fov);
  }
  ClampViewAngles(pitch, yaw, true);
}

// Seat limits replace the type's view ellipse here, whereas ClampHeadAngles applies them and then
// the head's ellipse as well.
void Man::ClampLookAngles(float& pitch, float& yaw) const {
  if (SeatLimitsApply()) {
    float fov = lookLimits->initFov;
    lookLimits->LimitView(yaw, pitch, fov);
    return;
  }
  ClampViewAngles(pitch, yaw, false);
}

void Man::LookAtDirection(const Vector3& worldDirection) {
  const EntityVisualState* state = DynCast<const EntityVisualState>(GetVisualState());
  const Vector3 d = state ? state->DirectionWorldToModel(worldDirection) : worldDirection;
  // Pitch is the angle above the model's horizontal plane, and yaw is negative towards +x: (1, 0,
  // 1) gives pitch 0 and yaw -45 degrees. The direction need not be of unit length.
  LookAtAngles(std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)), -std::atan2(d.x, d.z));
}

// Takes angles already worked out for modelDirection and computes them afresh only if the
// direction, seen from the present orientation, has changed.
void Man::LookAtDirection(const Vector3& worldDirection, const Vector3& modelDirection, float pitch, float yaw) {
  const EntityVisualState* state = DynCast<const EntityVisualState>(GetVisualState());
  const Vector3 d = state ? state->DirectionWorldToModel(worldDirection) : worldDirection;
  // Comparing bits demands an exact match, so even +0 and -0 count as different; the cost is then
  // just a recomputation.
  const auto same = [](float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); };
  if (!same(d.x, modelDirection.x) || !same(d.y, modelDirection.y) || !same(d.z, modelDirection.z)) {
    pitch = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
    yaw = -std::atan2(d.x, d.z);
  }
  LookAtAngles(pitch, yaw);
}

void Man::LookAtAngles(float pitch, float yaw) {
  ClampLookAngles(pitch, yaw);
  lookXRotWanted = pitch, lookYRotWanted = yaw;
  // The head starts from the already limited look angles, so the look must be clamped first. Its
  // own limits can then hold it further back than the free look.
  ClampHeadAngles(pitch, yaw);
  headXRotWanted = pitch, headYRotWanted = yaw;
}

void Man::TurnLook(float dyaw, float dpitch, const ViewPars* limits, bool yawAllowed, bool pitchAllowed) {
  // Allowed yaw or free look frees both axes, so pitchAllowed matters only when neither holds. A
  // positive dpitch lowers the wanted pitch.
  if (yawAllowed || GPlayerControlInput().FreeLook()) {
    lookYRotWanted += dyaw;
    lookXRotWanted -= dpitch;
  } else if (pitchAllowed) {
    lookXRotWanted -= dpitch;
  }
  ClampLookAngles(lookXRotWanted, lookYRotWanted);
  if (limits) {
    float fov = limits->initFov;
    limits->LimitView(lookYRotWanted, lookXRotWanted, fov);
  }
  // This must come before the head is clamped below, because ClampHeadAngles reads lookLimits.
  // Passing null removes the seat limits.
  lookLimits = limits;
  headXRotWanted = lookXRotWanted, headYRotWanted = lookYRotWanted;
  ClampHeadAngles(headXRotWanted, headYRotWanted);
}

namespace {

Vector3 HeadDirection(float pitch, float yaw) {
  // Pitch is turned first and yaw second, so the yaw stays a turn about the model's vertical axis
  // whatever the pitch.
  return Matrix3::RotationY(yaw) * (Matrix3::RotationX(-pitch) * Vector3(0, 0, 1));
}

}  // namespace

Vector3 Man::GetHeadDirection() const { return HeadDirection(headXRot, headYRot); }
Vector3 Man::GetHeadDirectionWanted() const { return HeadDirection(headXRotWanted, headYRotWanted); }

Vector3 Man::LimitLyingAimDirection(const Vector3& d, float gradientX, float gradientZ) {
  constexpr float kSin20 = 0.34202015f;
  // The upward normal of a slope with these gradients. It is not of unit length, so its size goes
  // into nd.
  const Vector3 n(-gradientX, 1.0f, -gradientZ);
  const float nd = n.Size() * d.Size();
  // Directions not too steep into the ground pass unchanged, as does a zero direction, for which
  // the division would be undefined.
  if (nd <= 0.0f || n.DotProduct(d) / nd > -kSin20) return d;
  // Solves n.d = -kSin20 * nd for y, which is simple because n.y is 1. On level ground (0, -1, 1)
  // has nd = 1.414 and becomes (0, -0.484, 1). x and z are kept, so the length changes.
  return Vector3(d.x, -kSin20 * nd - (n.x * d.x + n.z * d.z), d.z);
}

Vector3 Man::LimitLyingAimDirection(const Vector3& direction) const {
  if (!IsLyingPosture()) return direction;
  // Zero gradients stand for level ground unless the surface query fills them in.
  float gx = 0.0f, gz = 0.0f;
  GLandscapeSurface().RoadSurfaceY(Position() + Vector3(0.0f, 0.5f, 0.0f), &gx, &gz);
  return LimitLyingAimDirection(direction, gx, gz);
}

Vector3 Man::AimPointPosition(const ManVisualState& state) const {
  const ManType* type = GetManType();
  const LODShape* shape = GetShape();
  // The animated memory point is taken to world space by the state's transform, so it follows the
  // pose. The fallback below has to be lowered by hand for a lying soldier.
  if (type && shape && type->aimPoint >= 0 && shape->MemoryLevel()) {
    return state.Transform().TransformPoint(AnimatePoint(state, shape->FindMemoryLevel(), type->aimPoint));
  }
  // The entity's own aiming centre: his own answer is this point.
  Vector3 p = Person::AimingPosition();
  if (IsLyingPosture(CurrentUpDegree(state))) p.y -= 1.25f;
  return p;
}

Vector3 Man::MemoryPointIn(const ObjectVisualState& state, int point) const {
  const LODShape* shape = GetShape();
  const int level = shape ? shape->FindMemoryLevel() : -1;
  // A missing shape, memory level or point yields the model's origin, so callers cannot tell that
  // from a real point at zero. The result is in model space, unlike that of AimPointPosition.
  if (point < 0 || level < 0) return Vector3(0.0f, 0.0f, 0.0f);
  return AnimatePoint(state, level, point);
}

Vector3 Man::GetAimPointPosition() const {
  const ManType* type = GetManType();
  return MemoryPointIn(*GetVisualState(), type ? type->aimPoint : -1);
}

Vector3 Man::GetPilotPosition(const ObjectVisualState& state) const {
  const ManType* type = GetManType();
  return MemoryPointIn(state, type ? type->pilotPoint : -1);
}

Vector3 Man::GetTypePointPosition() const {
  const ManType* type = GetManType();
  return MemoryPointIn(*GetVisualState(), type ? type->commonDamagePoint : -1);
}

// A state of a soldier seated in a vehicle holds no pilot point (RefreshPlacement clears it);
// there the object's own answers stand.
Vector3 Man::GetReferencePosition() const {
  const ManVisualState* state = DynCast<const ManVisualState>(GetVisualState());
  return state && IsFree() ? state->pilotPosition : Person::GetReferencePosition();
}

Vector3 Man::AimingPosition() const {
  // A zero point is one the state does not hold (seated, or not yet placed).
  const ManVisualState* state = DynCast<const ManVisualState>(GetVisualState());
  const bool held = state && IsFree() && state->aimPosition.SquareSize() > 0.0f;
  return held ? state->aimPosition : Person::AimingPosition();
}

void Man::RefreshAimPoints() {
  auto* state = DynCast<ManVisualState>(GetVisualState());
  if (!state || !IsFree()) return;
  // AimingPosition and GetReferencePosition hand out these stored world points, so their answers
  // are as fresh as the last refresh. It has to run after the pose or the placement has changed.
  state->aimPosition = AimPointPosition(*state);
  state->pilotPosition = PilotPointPosition(*state);
}

Vector3 Man::EyePosition() const {
  // Reads the drawn state, not the simulated one, so that the eye agrees with what is on screen.
  const ManVisualState* state = DynCast<const ManVisualState>(&RenderVisualState());
  return state && IsFree() ? state->pilotPosition : Person::EyePosition();
}

Vector3 Man::GetViewDirection() const {
  const ObjectVisualState& drawn = RenderVisualState();
  const ManVisualState* state = DynCast<const ManVisualState>(&drawn);
  const Vector3 ahead(0.0f, 0.0f, 1.0f);
  // The head's turn is applied in model space first and the body's orientation after it. A state
  // of another kind gives the body's forward direction.
  return drawn.Orientation() * (state ? state->headTransform.Orientation() * ahead : ahead);
}

void Man::AdjustCursorDirection(Vector3& direction) const {
  const PlayerControlInput& input = GPlayerControlInput();
  if (!input.IsPlayerPerson(*this)) return;
  if (AreWeaponsDisabled()) {
    direction = GetViewDirection();
    return;
  }
  // The wanted angles are used, not the current ones, so the cursor runs ahead of the inertial
  // weapon.
  float pitch = gunXRotWanted, yaw = gunYRotWanted;
  if (input.CommandsGroup(*this)) {
    // While he commands his group the look is added to the weapon's angles. Pitch counts from
    // lookXRotWantedBase, yaw from zero.
    pitch += lookXRotWanted - lookXRotWantedBase;
    yaw += lookYRotWanted;
  }
  // The turn about the weapon's pivot; a direction takes only its rotation.
  const Matrix3 turn = Matrix3::RotationY(yaw) * Matrix3::RotationX(-pitch);
  direction = RenderVisualState().Orientation() * (turn * direction);
}

Vector3 Man::PilotPointPosition(const ManVisualState& state) const {
  const ManType* type = GetManType();
  const LODShape* shape = GetShape();
  if (type && shape && type->pilotPoint >= 0 && shape->MemoryLevel()) {
    return state.Transform().TransformPoint(AnimatePoint(state, shape->FindMemoryLevel(), type->pilotPoint));
  }
  // Without a pilot point the aim point stands in, with that function's own fallbacks.
  return AimPointPosition(state);
}

// ---- Weapon aiming

void Man::StartRecoil(RecoilFunction* function, float pitchCoef, float yawCoef, float shiftCoef, float shake) {
  // A new recoil replaces one still running and starts at time zero. What the old one has added to
  // gunXRot and gunYRot stays there, and SimulateAim turns it back towards the wanted angles.
  recoil_ = function;
  recoilTime_ = 0.0f;
  recoilKey_ = 0;
  recoilCoef_[0] = pitchCoef, recoilCoef_[1] = yawCoef, recoilCoef_[2] = shiftCoef;
  recoilShakeCoef_ = shake;
}

// Returns the number of time slices worked through. It is 0 without a type or a soldier's state,
// and in a move that allows no weapon movement.
int Man::SimulateAim(float dt, bool forceUpdate) {
  const ManType* type = GetManType();
  const ManVisualState* state = DynCast<const ManVisualState>(GetVisualState());
  if (!type || !state) return 0;
  const float l = BlendedLimitGunMovement(*state);
  const GunLimits lim{l * type->minGunElev, l * type->maxGunElev, l * type->minGunTurnAI, l * type->maxGunTurnAI};
  bool update = forceUpdate;
  int slices = 0;
  float recoilShake = 0.0f;  // the largest shake value of the recoil segments this step
  if (l < 0.01f) {
    // No weapon movement in this move: the weapon is centred at once.
    gunXRotSpeed = gunYRotSpeed = recoilXRotSpeed = recoilYRotSpeed = 0.0f;
    // The transforms are rebuilt only if the weapon was off centre, so a move that keeps it
    // centred does not pay for this in each step.
    if (std::fabs(gunXRot) > 1e-5f || std::fabs(gunYRot) > 1e-5f) update = true;
    gunXRot = gunYRot = 0.0f;
  } else {
    const float a = 1.0f;  // the muzzle's aiming-speed factor
    const float skill = AimingSpeedSkill(GetBrain());
    const bool player = IsPlayers(GetBrain());
    const bool ownPlayer = GetBrain() && GetBrain()->IsPlayer();
    // The player's own recoil is scaled by the difficulty.
    const float recoilScale = ownPlayer ? GPlayerControlInput().RecoilCoef() : 1.0f;
    float rest = dt;
    while (rest > 0.0f) {
      // The step is cut up so that the motion depends little on the frame rate: 0.25 s without
      // recoil becomes 0.1, 0.1 and 0.05. A running recoil needs the finer slices for its short
      // kicks.
      const float s = std::min(rest, recoil_ ? 1.0f / 30.0f : 0.1f);
      rest -= s;
      slices++;
      const float wx = Clamp(gunXRotWanted, lim.minX, lim.maxX);
      const float wy = Clamp(gunYRotWanted, lim.minY, lim.maxY);
      // A settled weapon skips the work, but its slice has already been counted.
      if (wx == gunXRot && wy == gunYRot && !recoil_ && gunXRotSpeed == 0.0f && gunYRotSpeed == 0.0f) continue;
      // The desired rate grows with the angle left, and the speed may approach it by at most 20 *
      // s per slice, which gives the weapon its inertia. With 0.1 rad left and factor 8 the rate
      // is 0.8 rad/s; in a slice of 0.1 s the speed may change by 2, so it is reached at once from
      // rest.
      auto turn = [&](float wanted, float current, float factor, float& speed) {
        const float d = wanted - current;
        float r = d * a * factor;
        if (std::fabs(r) * s > std::fabs(d)) r = d / s;
        const float change = a * 20.0f * s;
        speed += Clamp(r - speed, -change, change);
      };
      turn(wx, gunXRot, 8.0f, gunXRotSpeed);
      turn(wy, gunYRot, 6.0f, gunYRotSpeed);
      // Skill 1 allows 5 rad/s, and the 0.2 of a soldier without a brain allows 1 rad/s. Recoil is
      // added later and is not held by this cap.
      const float maxRate = a * skill * 5.0f;
      gunXRotSpeed = Clamp(gunXRotSpeed, -maxRate, maxRate);
      gunYRotSpeed = Clamp(gunYRotSpeed, -maxRate, maxRate);
      // The recoil in sub-steps of 0.02 s; each adds its rates over the whole slice.
      float offX = 0.0f, offY = 0.0f, left = s;
      // The recoil can end and be freed inside the loop, so the pointer is tested again before
      // each sub-step.
      while (recoil_ && left > 0.0f) {
        const float u = std::min(left, 0.02f);
        left -= u;
        float c[3];
        recoil_->GetComponents(recoilKey_, recoilTime_, c[0], c[1], c[2]);
        recoilXRotSpeed = 20.0f * c[0] * recoilScale * recoilCoef_[0];
        recoilYRotSpeed = 20.0f * c[1] * recoilScale * recoilCoef_[1];
        // The shift is a displacement and is overwritten, while the two rotation components are
        // rates summed into the offsets.
        recoilShift = c[2] * recoilScale * recoilCoef_[2];
        RecoilFunction::SegmentInfo segment;
        recoil_->GetSegmentInfo(recoilTime_, segment);
        recoilShake = std::max(recoilShake, std::max(segment.sumStart, segment.sumEnd));
        offX += recoilXRotSpeed * s;
        offY += recoilYRotSpeed * s;
        recoilTime_ += u;
        if (recoil_->PastSegment(recoilKey_, recoilTime_)) recoilKey_++;
        if (recoil_->IsFinished(recoilTime_)) {
          recoil_.Free();
          // Clearing the shift here lets the weapon go back to its place along the barrel; the
          // turn already gathered in offX and offY still counts.
          recoilXRotSpeed = recoilYRotSpeed = recoilShift = 0.0f;
        }
      }
      const float dx = gunXRotSpeed * s + offX;
      const float dy = gunYRotSpeed * s + offY;
      if (std::fabs(dx) >= 1e-7f) gunXRot += dx, update = true;
      if (std::fabs(dy) >= 1e-7f) gunYRot += dy, update = true;
      if (player && (offX != 0.0f || offY != 0.0f)) {
        // A quarter of the kick also moves the player's aim angles, so 0.04 rad of recoil shifts
        // them by 0.01. The wanted angles are left alone here.
        gunXRotAim = Clamp(gunXRotAim + 0.25f * offX, lim.minX, lim.maxX);
        gunYRotAim = Clamp(gunYRotAim + 0.25f * offY, lim.minY, lim.maxY);
      }
    }
    // Recoil offsets were added without a limit inside the loop, so the angles are brought back
    // into range afterwards.
    gunXRot = Clamp(gunXRot, lim.minX, lim.maxX);
    gunYRot = Clamp(gunYRot, lim.minY, lim.maxY);
    // The player's weapon pitch stops short of walls before his face.
    if (gunXRot != 0.0f && ownPlayer) gunXRot = LimitByObstaclesAround(gunXRot, true, obstacleTest);
    // The obstacle test leaves the transforms at its last trial angle, so they must be rebuilt
    // from the final angle even if nothing else has changed.
    UpdateAimTransforms();
  }
  // The recoil shakes the camera on this soldier.
  PlayerControlInput& input = GPlayerControlInput();
  if (input.IsCameraOn(*this)) {
    const float strength = recoilShake > 0.0f ? recoilShake * recoilShakeCoef_ * 10.0f : 0.0f;
    input.ShakeCamera(strength, strength, dt);
  }
  // The slice loop frees a recoil it finishes; this covers a finished one when the loop has not
  // run.
  if (recoil_ && recoil_->IsFinished(recoilTime_)) {
    recoil_.Free();
    recoilXRotSpeed = recoilYRotSpeed = recoilShift = 0.0f;
  }
  // The call stands on the left of the || so that the head advances even when update is already
  // true.
  if (AdvanceHeadAndLook(dt, 1.0f) || update) UpdateAimTransforms();
  return slices;
}

bool Man::AdvanceHeadAndLook(float dt, float speedFactor) {
  const AIBrain* brain = GetBrain();
  float k = 8.0f * AimingSpeedSkill(brain) * speedFactor;
  if (brain && !brain->IsAnyPlayer()) {
    // An AI's head follows more slowly than its skill may allow, and a little faster once it is
    // beyond the safe mode.
    k = std::min(k, brain->GetEffectiveCombatMode() > AIBrain::kCombatSafe ? 3.5f : 2.5f);
  }
  k *= dt;
  auto step = [&](float d) {
    // The extra pi/16 keeps the step from fading out near the goal, and the bound by d stops it
    // from overshooting. With k = 0.1, d = 0.5 steps by 0.07, while d = 0.01 is closed in one
    // step.
    return d >= 0.0f ? std::min(d, (d + kPi / 16.0f) * k) : std::max(d, (d - kPi / 16.0f) * k);
  };
  float sx = step(lookXRotWanted - lookXRotApplied);
  float sy = step(lookYRotWanted + headYRotWantedPan - lookYRotApplied);
  // The applied angles follow smoothly and the Cont offsets are added on top unsmoothed. The pan
  // above, which exists for yaw only, is part of the smoothed goal.
  float ddx = lookXRotApplied + sx + headXRotWantedCont - lookXRot;
  float ddy = lookYRotApplied + sy + headYRotWantedCont - lookYRot;
  bool changed = false;
  if (std::fabs(ddx) <= 1e-6f) {
    ddx = sx = 0.0f;
  } else {
    changed = true;
  }
  if (std::fabs(ddy) <= 1e-6f) {
    ddy = sy = 0.0f;
  } else {
    changed = true;
  }
  lookXRot += ddx;
  // The head copies the look before either is limited, so that each is then held by its own
  // limits.
  headXRot = lookXRot;
  lookXRotApplied += sx;
  lookYRot += ddy;
  lookYRotApplied += sy;
  headYRot = lookYRot;
  ClampLookAngles(lookXRot, lookYRot);
  ClampHeadAngles(headXRot, headYRot);
  // Tells the caller that the transforms need rebuilding, judged by the movement before the
  // limits.
  return changed;
}

bool Man::AdvanceIdleLook(float dt) {
  const AIBrain* brain = GetBrain();
  if (brain && brain->IsAnyPlayer()) return AdvanceHeadAndLook(dt, 1.0f);
  // Two timers alternate. While idleLookDelay runs, IdleLookAt may turn the head; then he looks
  // ahead until idleLookTime is used up, and both are drawn anew.
  if (idleLookDelay > 0.0f) {
    idleLookDelay -= dt;
  } else {
    ResetLookAhead();
    if (idleLookTime > 0.0f) {
      idleLookTime -= dt;
    } else {
      RandomGenerator& random = SoldierRandom();
      // Both values are drawn before the case is chosen, so the generator advances by two in each
      // of them.
      const float r1 = random.RandomValue(), r2 = random.RandomValue();
      // With draws from 0 to 1, a soldier slower than 1 m/s looks about for 1 to 5 s and ahead for
      // 2 to 5 s. A moving one looks about for 1 to 3 s, then ahead for 10 to 15 s if at most
      // aware, otherwise for 5 to 10 s.
      if (Speed().SquareSize() < 1.0f) {
        idleLookDelay = 1.0f + 4.0f * r1, idleLookTime = 2.0f + 3.0f * r2;
      } else if (brain && brain->GetEffectiveCombatMode() <= AIBrain::kCombatAware) {
        idleLookDelay = 1.0f + 2.0f * r1, idleLookTime = 10.0f + 5.0f * r2;
      } else {
        idleLookDelay = 1.0f + 2.0f * r1, idleLookTime = 5.0f * (r2 + 1.0f);
      }
    }
  }
  return AdvanceHeadAndLook(dt, 0.33f);
}

void Man::IdleLookAt(const Vector3& direction, float dt) {
  if (idleLookDelay <= 0.0f) {
    constexpr float kCos15 = 0.9659258f;
    if (direction.DotProduct(Orientation().Direction()) > kCos15) idleLookTime -= 2.0f * dt;
    ResetLookAhead();
    return;
  }
  LookAtDirection(direction);
}

void Man::IdleLookAt(const Entity* target, float dt) {
  const AIBrain* brain = GetBrain();
  // No brain, no target and a target unknown to the brain all end in the same null.
  const TargetNormal* known = brain && target ? brain->FindKnownTarget(target) : nullptr;
  if (!known) {
    // Nowhere to look: once the delay is over he looks ahead as with any direction.
    if (idleLookDelay <= 0.0f) ResetLookAhead();
    return;
  }
  const ManVisualState* state = DynCast<const ManVisualState>(GetVisualState());
  const Vector3 head = state ? PilotPointPosition(*state) : Position();
  // He looks at where the brain believes the target to be, not at its true position.
  IdleLookAt(known->GetEstimatedPosition() - head, dt);
}

// The amplitude of the aim wander: how unsteady he holds the weapon, his shakiness and breath.
float Man::AimErrorAmplitude() const {
  // Breath 1 without holding it leaves the factor at 1. Breath 0 raises it to 2.5, and fully held
  // breath at breath 1 lowers it to 0.25.
  return GetAimingInaccuracy() * InverseAimingShake(GetBrain()) * ((1.0f - breath) * 1.5f + (1.0f - holdBreath * 0.75f));
}

// The result is zero or negative once the amplitude is down to 0.005, so it must not be taken for
// a magnitude.
float Man::GetAimingError() const { return AimErrorAmplitude() - 0.005f; }

bool Man::AimWeaponAlong(const Vector3& direction) {
  const ManType* type = GetManType();
  const ManVisualState* state = DynCast<const ManVisualState>(GetVisualState());
  if (!type || !state) return false;
  const Vector3 d = state->DirectionWorldToModel(direction);
  const float yaw = -std::atan2(d.x, d.z);
  const float pitch = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
  const float e = AimErrorAmplitude();
  // The error is added at a quarter of its size, hence the factor 4. With a yaw of 0.45 and a
  // limit of 0.5 it may be at most 0.2, which adds 0.05 and just reaches the limit. A yaw already
  // past a limit gets no error further outwards.
  aimErrorY = Clamp(aimErrorY, std::min(0.0f, (type->minGunTurnAI - yaw) * 4.0f),
                    std::max(0.0f, (type->maxGunTurnAI - yaw) * 4.0f));
  // The Aim angles keep the pure direction and the Wanted angles carry the error. The error moved
  // below takes effect at the next call.
  gunXRotAim = pitch, gunYRotAim = yaw;
  gunXRotWanted = pitch + 0.25f * aimErrorX;
  gunYRotWanted = yaw + 0.25f * aimErrorY;
  // The error wanders in 0.2 s ticks however often the aim is asked for. After a long pause
  // the ticks are capped: a walk held within [-e, e] has long forgotten where it started.
  RandomGenerator& random = SoldierRandom();
  int ticks = 0;
  // A pause of 0.5 s leaves t at 0.3 and then 0.1, so two ticks run. Each moves an axis by up to
  // half of e.
  for (float t = (now - aimErrorTime) - 0.2f; t >= 0.0f && ticks < kMaxAimErrorTicks; t -= 0.2f, ticks++) {
    aimErrorX = Clamp(aimErrorX + (random.RandomValue() - 0.5f) * e, -e, e);
    aimErrorY = Clamp(aimErrorY + (random.RandomValue() - 0.5f) * e, -e, e);
  }
  // The clock is moved only after a tick, so calls closer together than 0.2 s add up instead of
  // being lost.
  if (ticks > 0) aimErrorTime = now;
  aimOffset = 0.0f;
  // Charges, mines and designators need no aim; nor does a slot that is not there.
  const MagazineSlot* slot = GetWeapons().CurrentSlot();
  if (!slot) return true;
  const Magazine* magazine = slot->magazine.GetRef();
  const AmmoType* ammo = magazine && magazine->GetType() ? magazine->GetType()->ammo.GetRef() : nullptr;
  if (ammo && (ammo->simulation == AmmoShotTimeBomb || ammo->simulation == AmmoShotPipeBomb ||
               ammo->simulation == AmmoShotMine || ammo->simulation == AmmoLaserDesignate)) {
    return true;
  }
  const float l = BlendedLimitGunMovement(*state);
  // SimulateAim holds the weapon in these same limits, so the comparison below can succeed at a
  // stop. True means that the weapon has reached its wanted angles, not that the direction lies
  // within its range.
  gunXRotWanted = Clamp(gunXRotWanted, l * type->minGunElev, l * type->maxGunElev);
  gunYRotWanted = Clamp(gunYRotWanted, l * type->minGunTurnAI, l * type->maxGunTurnAI);
  return std::fabs(gunXRotWanted - gunXRot) < 0.01f && std::fabs(gunYRotWanted - gunYRot) < 0.01f;
}

bool Man::AimWeapon(TurretContext& context, int slot, const Vector3& direction) {
  // The slot must be selected first, because AimWeaponAlong judges the ammunition of the current
  // slot.
  GetWeapons().SelectWeapon(this, slot, false);
  return AimWeaponAlong(direction);
}

// ---- Aim and lean transforms

void Man::UpdateAimTransforms() {
  ManVisualState* state = DynCast<ManVisualState>(GetVisualState());
  if (!state) return;
  bool aimed = false;
  // The shift is part of the test, since a recoil can push the weapon back without turning it.
  if (std::fabs(gunXRot) + std::fabs(gunYRot) + std::fabs(recoilShift) > 1e-6f) {
    const Vector3 a = AimingAxisPosition(*state);
    const Vector3 l = LeaningAxisPosition(*state);
    const Matrix3 share = Matrix3::RotationY(BodyShare(gunYRot)) * Matrix3::RotationX(-BodyShare(gunXRot));
    // The shift lies inside the rotation, so a positive recoilShift moves the weapon backwards
    // along its turned axis.
    state->aimingTransform = About(a, share, a + Vector3(0, 0, recoilShift));
    // What the share leaves over, so that rest * share is the full turn. A pitch of 30 degrees
    // splits into 10 and 20, one of 12 into 8 and 4.
    const Matrix3 rest = Matrix3::RotationY(gunYRot) * Matrix3::RotationX(-gunXRot) * Transposed(share);
    state->aimingBodyTransform = About(l, rest, l);
    state->aimingIdentity = false;
    aimed = true;
  } else {
    state->aimingTransform = M4Identity;
    state->aimingBodyTransform = M4Identity;
    state->aimingIdentity = true;
  }
  const Vector3 h = HeadAxisPosition(*state);
  // The head and look turns take the share back out, so that their angles stay relative to the
  // body and not to the aimed weapon.
  const Matrix3 unAim = Transposed(state->aimingTransform.Orientation());
  // An aimed weapon needs a head transform even at zero head angles, because its share still has
  // to be undone.
  if (aimed || std::fabs(headYRot) + std::fabs(headXRot) > 1e-6f) {
    state->headTransform = About(h, Matrix3::RotationY(headYRot) * Matrix3::RotationX(-headXRot) * unAim, h);
    state->headIdentity = false;
  } else {
    state->headTransform = M4Identity;
    state->headIdentity = true;
  }
  if (aimed || std::fabs(lookYRot) + std::fabs(lookXRot) > 1e-6f) {
    state->lookTransform = About(h, Matrix3::RotationY(lookYRot) * Matrix3::RotationX(-lookXRot) * unAim, h);
  } else {
    state->lookTransform = M4Identity;
  }
}

float Man::LeaningFactor(const ManVisualState& state) const {
  const ManType* type = GetManType();
  const MovesTypeMan* moves = type ? type->GetMovesType() : nullptr;
  if (!moves) return 0.0f;
  auto factor = [&](const MovePhase& phase) {
    const auto* info = static_cast<const MoveInfoMan*>(moves->GetMoveInfo(phase.move.id));
    if (!info) return 0.0f;
    const float t = phase.time, z = info->leaningFactorZeroPoint;
    // A zero point outside 0 to 1 means there is none, and the factor runs straight from its begin
    // to its end value.
    if (z < 0.0f || z > 1.0f) return (1.0f - t) * info->leaningFactorBeg + t * info->leaningFactorEnd;
    // With a zero point the factor falls to nothing there and rises again. For 1 at both ends and
    // z = 0.5, both t = 0.25 and t = 0.75 give 0.5. The test for z < 1 below avoids dividing by
    // zero at the end.
    if (t < z) return info->leaningFactorBeg * (1.0f - t / z);
    return z < 1.0f ? info->leaningFactorEnd * (t - z) / (1.0f - z) : 0.0f;
  };
  const MoveBlend& b = state.moveBlend;
  const float fa = factor(b.primary);
  if (b.factor >= 0.999999f) return fa;
  // In a transition the two moves' factors are mixed by the weight of the primary move.
  return fa * b.factor + factor(b.secondary) * (1.0f - b.factor);
}

void Man::UpdateLeanTransform() {
  ManVisualState* state = DynCast<ManVisualState>(GetVisualState());
  const ManType* type = GetManType();
  const MovesTypeMan* moves = type ? type->GetMovesType() : nullptr;
  if (!state) return;
  float rot = 0.0f, shift = 0.0f;
  if (moves) {
    const ActionMap* map = moves->GetMoveActionMap(state->moveBlend.primary.move.id);
    // A primary move without its own map uses the common one. With neither, rotation and shift
    // stay zero and the transform becomes the identity.
    if (!map) map = moves->GetNoActions();
    if (map) {
      rot = leanZRot >= 0.0f ? map->leanRRot : map->leanLRot;
      shift = leanZRot >= 0.0f ? map->leanRShift : map->leanLShift;
    }
  }
  const float e = leanZRot * LeaningFactor(*state);
  // The two have opposite signs for positive coefficients: a lean of 0.5 at factor 1 with rot 0.4
  // and shift 0.2 gives a = -0.2 and s = 0.1.
  const float a = -e * rot, s = e * shift;
  if (std::fabs(a) <= 1e-6f && std::fabs(s) <= 1e-6f) {
    state->leaningTransform = M4Identity;
    state->leaningIdentity = true;
    return;
  }
  const Vector3 l = LeaningAxisPosition(*state);
  // T(L) Rz(a) T(s, 0, 0) T(-L): the shift goes through the rotation.
  state->leaningTransform = About(l, Matrix3::RotationZ(a), l - Vector3(s, 0, 0));
  state->leaningIdentity = false;
}

void Man::ProcessLeanInput() {
  const ManVisualState* state = DynCast<const ManVisualState>(GetVisualState());
  // Lying down, the keys are not read and the wanted lean keeps its last value.
  if (state && IsLyingPosture(CurrentUpDegree(*state))) return;
  PlayerControlInput& in = GPlayerControlInput();
  const bool tl = in.Triggered(PCALeanLeftToggle);
  float vl = Clamp(in.Value(PCALeanLeft), 0.0f, 1.0f);
  const bool tr = in.Triggered(PCALeanRightToggle);
  float vr = Clamp(in.Value(PCALeanRight), 0.0f, 1.0f);
  // A toggle press flips its side and drops the other side's toggle.
  if (tl || (leanLeftToggleKey && vl < 0.5f)) {
    leanLeftToggleKey = tl;
    if (tl) leanRightToggled = false, leanLeftToggled = !leanLeftToggled;
  }
  if (tr || (leanRightToggleKey && vr < 0.5f)) {
    leanRightToggleKey = tr;
    if (tr) leanLeftToggled = false, leanRightToggled = !leanRightToggled;
  }
  // One key held well past the other: a held toggle key does not count, a toggle is cancelled.
  if (std::fabs(vr - vl) > 0.5f) {
    if (leanLeftToggleKey) {
      vl = 0.0f;
    } else if (leanLeftToggled) {
      leanLeftToggled = false, leanLeftToggleKey = true;
    }
    if (leanRightToggleKey) {
      vr = 0.0f;
    } else if (leanRightToggled) {
      leanRightToggled = false, leanRightToggleKey = true;
    }
  }
  // A toggle counts as a full key. The result runs from -1 for left to 1 for right, and equal
  // sides cancel out.
  leanZRotWanted = (leanRightToggled ? 1.0f : vr) - (leanLeftToggled ? 1.0f : vl);
}

float Man::LimitByObstaclesAround(float value, bool weaponMode, ObstacleTest test) {
  static constexpr float kProbes[3][2] = {{0.2f, 0.23f}, {0.0f, 0.25f}, {-0.2f, 0.23f}};
  // Probes to both sides and ahead of the face. Each takes the last one's result, so the magnitude
  // can only shrink.
  for (const auto& probe : kProbes) value = LimitLeanByObstacles(value, probe[0], probe[1], weaponMode, test);
  return value;
}

float Man::ObstacleHitFraction(const Man& man, const Vector3& from, const Vector3& to) {
  AutoArray<Object*> objects;
  GLandscapeSurface().ObjectsAlongSegment(objects, from, to, 0.0f, &man);
  // If nothing is hit this large value comes back, and the caller's limit then has no effect.
  float first = 1e10f;
  CollisionBuffer hits;
  for (Object* object : objects) {
    const ObjectVisualState* state = object && object != &man ? object->GetVisualState() : nullptr;
    if (!state) continue;
    // The buffer is shared by the objects, so it is emptied before each test.
    hits.Resize(0);
    object->IntersectLine(*state, hits, from, to, 0.0f, Object::kLineGeometry);
    for (const CollisionHit& hit : hits) first = std::min(first, hit.under);
  }
  return first;
}

// The trial poses overwrite gunXRot or leanZRot and the transforms. The caller must store the
// returned value and rebuild the transforms from it.
float Man::LimitLeanByObstacles(float value, float x, float z, bool weaponMode,
                                float (*hitFraction)(const Man& man, const Vector3& from, const Vector3& to)) {
  const float n = Sign(value);
  auto pilot = [&](float angle) {
    if (weaponMode) {
      gunXRot = angle;
      UpdateAimTransforms();
    } else {
      leanZRot = angle;
      UpdateLeanTransform();
    }
    const ManVisualState* state = DynCast<const ManVisualState>(GetVisualState());
    return state ? PilotPointPosition(*state) : GetVisualState()->Transform().Position();
  };
  Vector3 from = pilot(0.0f);
  // The trial goes to a full 1 on the value's side, so the hit fraction serves directly as the
  // largest allowed angle: a hit at 0.3 turns 0.5 into 0.3 and -0.5 into -0.3. A zero value has no
  // side and comes back unchanged.
  Vector3 to = pilot(n);
  if (const ManVisualState* state = DynCast<const ManVisualState>(GetVisualState())) {
    // The side offset is mirrored with the sign of the value. It is turned by the transforms of
    // the second trial pose and added to both ends, so the tested segment is moved but not bent.
    Vector3 offset(n * x, 0.0f, z);
    offset = state->aimingBodyTransform.Rotate(offset);
    offset = state->lookTransform.Rotate(offset);
    offset = state->Transform().Rotate(offset);
    from += offset;
    to += offset;
  }
  const float c = std::max(0.0f, (hitFraction ? hitFraction : &ObstacleHitFraction)(*this, from, to));
  return std::fabs(value) > c ? n * c : value;
}
