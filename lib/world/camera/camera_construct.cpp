#include "world/camera/camera_construct.hpp"

#include <algorithm>
#include <cmath>

#include "app/input/input.hpp"
#include "terrain/landscape.hpp"
#include "world/camera/camera_effect.hpp"
#include "world/world.hpp"

namespace {
constexpr float kMinHeightAboveGround = 0.2f;
constexpr float kQuarterPi = 0.78539816f;
// A camera whose up vector's vertical part drops below this looks down at this angle instead.
constexpr float kMinUpY = 0.01f;
constexpr float kSteepestLookDown = 1.5607964f;  // pi/2 - 0.01

float GroundY(float x, float z) { return TheLandscape ? TheLandscape->SurfaceY(x, z) : 0.0f; }
float Value(UserAction action) { return action == kNoUserAction ? 0.0f : GInput().GetActionValue(action); }
bool KeyDown(int scanCode) { return GInput().state.keys[scanCode].value > 0.0f; }
Matrix3 LookAlong(const Vector3& direction) {
  Matrix3 o;
  o.SetDirectionAndUp(direction, Vector3(0, 1, 0));
  return o;
}
}  // namespace

Entity* CameraConstructType::CreateEntity(int creationFlag) {
  return new CameraConstruct(this, radius_, maxHeightAboveLand_);
}

CameraConstruct::CameraConstruct(EntityType* type, float radius, float maxHeightAboveLand)
    : CameraHolder(type), radius_(radius), maxHeightAboveLand_(maxHeightAboveLand) {
  manual_ = true;
  // The construction mode shows no cinema border over its views.
  GShowCinemaBorder = false;
}

void CameraConstruct::SetConstructionParams(const Vector3& centre, float radius, float maxHeightAboveLand) {
  centre_ = centre;
  radius_ = radius;
  maxHeightAboveLand_ = maxHeightAboveLand;
}

void CameraConstruct::Commit(float time) {
  commitStart_ = now;
  const Time end = now + time;
  acceleration_ = 0.001f;
  accelerationTime_ = 0.0f;
  previousTarget_ = currentTarget_;
  // Without a set target the object being placed is let go.
  currentTarget_ = setFlags_.target ? setPars_.target : CameraTarget();
  setFlags_.target = false;
  commitEnd_ = std::max(commitEnd_, end);
  if (time <= 0.0f) Simulate(0.0f, 0);
}

void CameraConstruct::CommitPrepared(float time) {
  CopyPrepared();
  Commit(time);
  preloadEnd_ = std::min(preloadEnd_, now + time);
}

LSError CameraConstruct::Serialize(ParamArchive& ar) {
  if (LSError e = CameraHolder::Serialize(ar)) return e;
  if (LSError e = ar.SerializeFloatDef("radiusConstr", radius_, 1, 50.0f)) return e;
  if (LSError e = ar.SerializeFloatDef("maxhalConstr", maxHeightAboveLand_, 1, 20.0f)) return e;
  if (LSError e = ar.SerializeVector3Def("camCenter", centre_, 1, VZero)) return e;
  if (LSError e = ar.SerializeFloatDef("focusBlurConstr", focusBlur_, 1, 1.0f)) return e;
  if (LSError e = ar.SerializeFloatDef("focusDistanceConstr", focusDistance_, 1, -1.0f)) return e;
  if (LSError e = ar.SerializeBoolDef("crossHairsConstr", crosshairs_, 1, false)) return e;
  if (LSError e = ar.SerializeBoolDef("inertiaConstr", inertia_, 1, false)) return e;
  // The object being placed, by its id, and the target position.
  if (LSError e = SerializeObjectIdLink(ar, "target", currentTarget_.object)) return e;
  return ar.SerializeVector3Def("pos", currentTarget_.position, 1, VZero);
}

void CameraConstruct::Simulate(float deltaT, int precision) {
  static const UserAction kTurbo = FindUserAction("BrakTurbo");
  static const UserAction kForward = FindUserAction("MoveForward");
  static const UserAction kBack = FindUserAction("MoveBack");
  static const UserAction kTurnLeft = FindUserAction("TurnLeft");
  static const UserAction kTurnRight = FindUserAction("TurnRight");
  static const UserAction kUp = FindUserAction("BrakUp");
  static const UserAction kDown = FindUserAction("BrakDown");
  static const UserAction kLookLeft = FindUserAction("BrakLookLeft");
  static const UserAction kLookRight = FindUserAction("BrakLookRight");
  static const UserAction kLookUp = FindUserAction("BrakLookUp");
  static const UserAction kLookDown = FindUserAction("BrakLookDown");
  static const UserAction kMoveLeft = FindUserAction("BrakMoveLeft");
  static const UserAction kMoveRight = FindUserAction("BrakMoveRight");
  static const UserAction kMoveForward = FindUserAction("BrakMoveForward");
  static const UserAction kMoveBack = FindUserAction("BrakMoveBack");

  // 1. Real time; the turbo action slows the flight down for fine placing.
  float dt = deltaT;
  const float acc = TheWorld ? TheWorld->GetAccTime() : 1.0f;
  if (acc > 0.0f) dt /= acc;
  const float k = Value(kTurbo) > 0.0f ? 2.0f : 5.0f;
  const float forward = 3.0f * k * (Value(kForward) - Value(kBack));
  const float sideways = 3.0f * k * (Value(kTurnRight) - Value(kTurnLeft));
  const float up = 4.0f * k * (Value(kUp) - Value(kDown));
  const float yawRate = (Value(kLookLeft) - Value(kLookRight)) + 3.0f * (Value(kMoveLeft) - Value(kMoveRight));
  const float pitchRate = (Value(kLookDown) - Value(kLookUp)) + 3.0f * (Value(kMoveBack) - Value(kMoveForward));

  // 2. Horizontal flight, kept within the circle.
  Vector3 heading = Orientation().Direction();
  heading.y = 0.0f;
  if (heading.SquareSize() <= 1e-6f) {
    // Looking straight down: the top of the picture is the way ahead.
    heading = Orientation().Up();
    heading.y = 0.0f;
  }
  if (heading.SquareSize() <= 1e-6f) heading = Vector3(0, 0, 1);
  const Vector3 speed = LookAlong(heading) * Vector3(sideways, up, forward);
  const Vector3 old = Position();
  if (centre_ == Vector3(-1.0f, -1.0f, -1.0f)) centre_ = old;
  Vector3 next(old.x + speed.x * 2.0f * dt, old.y, old.z + speed.z * 2.0f * dt);
  Vector3 fromCentre(next.x - centre_.x, 0.0f, next.z - centre_.z);
  const float distance = fromCentre.SizeXZ();
  if (distance > radius_ && distance > 0.0f) {
    fromCentre *= radius_ / distance;
    next.x = centre_.x + fromCentre.x;
    next.z = centre_.z + fromCentre.z;
  }

  // 3. Height above the land.
  const float h0 = old.y - GroundY(old.x, old.z);
  const float ground = GroundY(next.x, next.z);
  next.y = ground + h0 + speed.y * dt;
  next.y = std::min(std::max(next.y, ground + kMinHeightAboveGround), ground + maxHeightAboveLand_);
  MoveTo(next);

  // 4-5. Turning the camera, or with Ctrl the object being placed.
  Object* placed = currentTarget_.object.GetLink();
  const bool ctrl = KeyDown(0x1D) || KeyDown(0x9D);
  if (!ctrl || !placed) {
    TurnCamera(yawRate, pitchRate, dt);
  } else {
    TurnObject(placed, yawRate, dt, KeyDown(0x38) || KeyDown(0xB8));
  }

  // 6. The object follows the ground point in the middle of the view.
  if (placed) PlaceObject(placed);
}

void CameraConstruct::TurnCamera(float yawRate, float pitchRate, float dt) {
  const float yaw = currentFov_ * yawRate * dt * 2.0f;
  const float pitch = currentFov_ * pitchRate * dt * 2.0f;
  // SetRotationY turns the view towards -x (left) for a positive angle.
  Matrix3 turn;
  turn.SetRotationY(yaw);
  Matrix3 o = turn * Orientation();
  Matrix3 tilt;
  tilt.SetRotationAxis(o.Aside(), pitch);
  o = tilt * o;
  Vector3 dir = o.Direction();
  if (dir.y > 0.0f) {
    // No looking above the horizon.
    dir.y = 0.0f;
    if (dir.SquareSize() <= 1e-12f) dir = Vector3(0, 0, 1);
    o = LookAlong(dir);
  } else if (o.Up().y < kMinUpY) {
    Vector3 level = dir;
    level.y = 0.0f;
    if (level.SquareSize() <= 1e-12f) level = -o.Up();
    level.y = 0.0f;
    if (level.SquareSize() <= 1e-12f) level = Vector3(0, 0, 1);
    level.Normalize();
    const Vector3 down = level * std::cos(kSteepestLookDown) - Vector3(0, std::sin(kSteepestLookDown), 0);
    o = LookAlong(down);
  }
  SetOrientation(o);
}

void CameraConstruct::TurnObject(Object* object, float yawRate, float dt, bool steps) {
  const float turn = currentFov_ * yawRate * dt * 2.0f;
  Vector3 dir = object->Orientation().Direction();
  dir.y = 0.0f;
  if (dir.SquareSize() <= 1e-12f) dir = Vector3(0, 0, 1);
  dir.Normalize();
  // The heading grows to the left, as the camera's yaw does: direction (-sin h, 0, cos h).
  float heading = std::atan2(-dir.x, dir.z);
  if (!steps) {
    heading += turn;
  } else {
    accumulatedYaw_ += turn;
    if (std::fabs(accumulatedYaw_) <= kQuarterPi) {
      object->SetOrientation(LookAlong(dir));
      return;
    }
    // The next multiple of 45 degrees in the direction of the turn.
    const float quarters = heading / kQuarterPi;
    heading = (accumulatedYaw_ > 0.0f ? std::floor(quarters + 1e-4f) + 1.0f : std::ceil(quarters - 1e-4f) - 1.0f) *
              kQuarterPi;
    accumulatedYaw_ = 0.0f;
  }
  object->SetOrientation(LookAlong(Vector3(-std::sin(heading), 0.0f, std::cos(heading))));
}

void CameraConstruct::PlaceObject(Object* object) {
  // The centre of the view rectangle: with the whole screen as the view it is the view axis.
  const Vector3 from = Position();
  const Vector3 dir = Orientation().Direction();
  if (!(dir.y < 0.0f)) return;
  const float t = (from.y - GroundY(from.x, from.z)) / -dir.y;
  Vector3 hit = from + dir * t;
  hit.y = GroundY(hit.x, hit.z);
  object->SetPosition(hit);
}
