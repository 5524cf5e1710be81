// The soldier's physical step: the quick-update state, the lean, the move advance, the movement
// by what the moves report on the surface under him, the breath, then the body state and the
// person's own step.

#include <algorithm>
#include <cmath>

#include "core/math/matrix3.hpp"
#include "entity/collision_buffer.hpp"
#include "entity/entity_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/animation/animation_rt.hpp"
#include "render_base/engine.hpp"
#include "script/values/game_value.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/paths/path.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/soldier/soldier_drawing.hpp"

namespace {

constexpr float kGravity = 9.8066f;
// A step that leaves him deeper than this inside something with his move's shape is taken again
// with the safe shape of the move.
constexpr float kSafeCollisionDepth = 0.05f;

float Sign(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }

// One horizontal axis of a landed step: the moves' distance m against the distance a his
// speed would carry him. Along the same way the longer one counts, against it both add.
float CombineAxis(float m, float a) {
  if (a > 0.0f) return m >= a ? m : m >= 0.0f ? a : m + a;
  return m <= a ? m : m <= 0.0f ? a : m + a;
}

// Whether all he touched are vehicles standing still (movable, slower than half a metre a
// second): walking into a parked vehicle is his own doing and does him no harm.
bool OnlyStandingVehicles(const AutoArray<Object*>& touched) {
  if (touched.Size() == 0) return false;
  for (int i = 0; i < touched.Size(); i++) {
    const Object* o = touched[i];
    if (!o || o->IsStatic() || o->Speed().SquareSize() > 0.25f) return false;
  }
  return true;
}

// The move he plays now, as his graph describes it; null without one.
const MoveInfoMan* PrimaryMoveInfo(const Man& man) {
  const ManType* type = man.GetManType();
  const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
  return graph ? static_cast<const MoveInfoMan*>(graph->GetMoveInfo(man.MovesBlend().primary.move.id)) : nullptr;
}

// Whether the move plays once and ends (getting on or off a ladder, into or out of a seat, a
// change of posture).
bool PlaysOnce(const MoveInfoMan* info) { return info && info->animation && !info->animation->IsLooped(); }

// Whether his move carries him by itself, so that no planned way steers it: a ladder's, a
// move played from outside (a script's, an action's), or any move that plays once.
bool MovePlacesHim(const Man& man) {
  if (man.ladderIndex >= 0 || man.Moves().IsExternalMovePlaying()) return true;
  const MoveInfoMan* info = PrimaryMoveInfo(man);
  if (!info) return true;
  return info->onLadder || PlaysOnce(info);
}

Man::FootprintMaker gFootprintMaker = nullptr;

}  // namespace

bool Man::IsReadyToMove() const {
  return !Moves().IsExternalMovePlaying() && !PlaysOnce(PrimaryMoveInfo(*this));
}

Man::FootprintMaker Man::SetFootprintMaker(FootprintMaker maker) {
  const FootprintMaker previous = gFootprintMaker;
  gFootprintMaker = maker;
  return previous;
}

void Man::LeaveFootprint() {
  const int foot = stepFoot;
  stepFoot = 0;
  if (foot == 0 || !gFootprintMaker) return;
  Vector3 camera;
  if (!GEntityServices().CameraPosition(camera) || (camera - Position()).SquareSize() > 20.0f * 20.0f) return;
  const ManType* type = GetManType();
  const int point = type ? (foot == 1 ? type->leftStepPoint : type->rightStepPoint) : -1;
  Vector3 at = point >= 0 ? Transform().TransformPoint(AnimatePoint(CurrentState(), point)) : Position();
  // Nothing is left on a floor, a bridge or water above the ground: the surface is read from
  // the foot's own height, so that a floor higher up than a step is found too.
  if (GetWaterContact() && waterDepth > 0.2f) return;
  const LandscapeSurface& surface = GLandscapeSurface();
  const float terrain = surface.SurfaceY(at[0], at[2], nullptr, nullptr);
  const float walked = surface.RoadSurfaceY(Vector3(at[0], at[1] + 0.5f, at[2]), nullptr, nullptr);
  if (walked - terrain > 0.2f) return;
  at[1] = terrain;
  const bool thermal = TheEngine && TheEngine->IsThermalActive();
  gFootprintMaker(Matrix4P(Transform().Orientation(), at), foot == 2, thermal ? 1.0f : 0.5f, thermal ? 50.0f : 10.0f);
}

void Man::StepMuzzleEffects(TurretContext& context, WeaponsState& weapons, float dt) {
  const int slot = weapons.currentWeapon;
  const Vector3 muzzle = Transform().TransformPoint(GetWeaponPoint(context, slot));
  const Vector3 along = GetWeaponDirection(context, slot);
  const Vector3 own = Speed() * 0.7f;
  if (weapons.mGunFire.IsActive()) weapons.mGunFire.Simulate(muzzle, dt);
  if (weapons.mGunClouds.IsActive()) weapons.mGunClouds.Simulate(muzzle, along * 5.0f + own, 0.35f, dt);
  if (weapons.gunClouds.IsActive()) weapons.gunClouds.Simulate(muzzle, along * 2.0f + own, 0.35f, dt);
  // The flash ages with the gun as any weapon's does.
  if (weapons.gunFire.IsActive()) weapons.gunFire.Simulate(muzzle, Speed(), 1.0f, dt);
}

void Man::CorrectStepToPath(float& side, float& forward) const {
  if (side == 0.0f && forward == 0.0f) return;
  const AIBrain* brain = GetBrain();
  if (!brain || brain->IsAnyPlayer() || !IsLocal() || IsDead() || !landed || !GetLandContact()) return;
  // A unit whose moving or animation is disabled keeps the step his moves give him.
  if (const AIUnit* unit = brain->AsUnit(); unit && (unit->GetDisabledAI() & (DAMove | DAAnim)) != 0) return;
  if (MovePlacesHim(*this)) return;
  const Path& path = brain->GetPath();
  if (path.Size() < 2) return;
  const Matrix3& frame = Transform().Orientation();
  const Vector3 aside = frame.Aside(), ahead = frame.Direction();
  const float stepX = aside[0] * side + ahead[0] * forward;
  const float stepZ = aside[2] * side + ahead[2] * forward;
  const float length = std::sqrt(stepX * stepX + stepZ * stepZ);
  if (length <= 1e-6f) return;
  // The segment of the path nearest to him, as a line on the ground.
  const Vector3 at = Position();
  const int next = path.FindNextIndex(at);
  const Vector3& a = path[next - 1].pos;
  const Vector3& b = path[next].pos;
  float dirX = b[0] - a[0], dirZ = b[2] - a[2];
  const float segment = std::sqrt(dirX * dirX + dirZ * dirZ);
  if (segment < 1e-3f) return;
  dirX /= segment;
  dirZ /= segment;
  const float fromA = (at[0] - a[0]) * dirX + (at[2] - a[2]) * dirZ;
  // Past the path's end, or not going its way (more than 45 degrees off it), he follows
  // something else.
  if (next == path.Size() - 1 && fromA >= segment) return;
  const float along = stepX * dirX + stepZ * dirZ;
  if (along < 0.7f * length) return;
  // His step's projection on the line takes him along it; his offset from it shrinks by what
  // the rest of the step covers, and never grows.
  const float footX = a[0] + dirX * fromA, footZ = a[2] + dirZ * fromA;
  const float offX = at[0] - footX, offZ = at[2] - footZ;
  const float offset = std::sqrt(offX * offX + offZ * offZ);
  const float sideways = std::sqrt(std::fmax(length * length - along * along, 0.0f));
  const float keep = offset > 0.0f ? std::fmax(offset - sideways, 0.0f) / offset : 0.0f;
  const float toX = footX + dirX * along + offX * keep - at[0];
  const float toZ = footZ + dirZ * along + offZ * keep - at[2];
  // Back into the distances of his frame (aside, ahead) on the ground.
  const float det = aside[0] * ahead[2] - aside[2] * ahead[0];
  if (std::fabs(det) < 1e-6f) return;
  side = (toX * ahead[2] - toZ * ahead[0]) / det;
  forward = (aside[0] * toZ - aside[2] * toX) / det;
}

void Man::ApplyTurn(float turn) {
  if (IsDead() || std::fabs(turn) <= 1e-6f) return;
  const Matrix4P& state = Transform();
  Vector3 direction = Matrix3::RotationY(turn) * state.Orientation().Direction();
  direction[1] = 0.0f;
  if (direction.SquareSize() <= 0.0f) return;
  direction.Normalize();
  Matrix3 upright;
  upright.SetDirectionAndUp(direction, Vector3(0.0f, 1.0f, 0.0f));
  SetTransform(Matrix4P(upright, state.Position()));
}

void Man::MoveStep(float turn, float side, float forward, float dt, int precision, Vector3& friction,
                   Vector3& angularFriction, Vector3& displacement) {
  displacement = Vector3(0.0f, 0.0f, 0.0f);
  const Matrix4P old = Transform();
  const Vector3 speed = Speed();
  const bool wasLanded = landed;
  const Vector3 aimFrom = AimingPosition();
  // Where his speed and spin carry him.
  Matrix3 orientation = old.Orientation();
  const Vector3& omega = AngularVelocity();
  if (omega.SquareSize() > 0.0f && dt > 0.0f) {
    Matrix3 cross;
    cross.SetCrossProduct(omega);
    const Matrix3 turned = orientation + cross * orientation * dt;
    orientation.SetDirectionAndUp(turned.Direction(), turned.Up());
  }
  const Vector3 a = speed * dt;
  Vector3 position = old.Position() + a;
  if (wasLanded) {
    // On the ground the moves walk him; his speed adds what they do not cover. He always
    // presses a little into the ground, which lifts him back onto it.
    const Vector3 m = old.Orientation().Aside() * side + old.Orientation().Direction() * forward;
    float y = a[1];
    if (y > -0.011f && y < 0.002f) y = -0.011f;
    position = old.Position() + Vector3(CombineAxis(m[0], a[0]), y, CombineAxis(m[2], a[2]));
  }
  // A swimmer in deep water measures the water from the bottom under him; its depth lifts him
  // back to the surface.
  if (inDeepWater && IsSwimming()) position[1] = GLandscapeSurface().RoadSurfaceY(position, nullptr, nullptr);
  SetTransform(Matrix4P(orientation, position));

  // Friction of his speed in model space: the air's, then the ground's or the water's. The
  // mass the physics step divides by (a model without a mass counts as one of 1 kg).
  const float mass = 1.0f / GetInvMass();
  const Matrix3 toModel(orientation.Row(0), orientation.Row(1), orientation.Row(2));
  const Vector3 v = toModel * speed;
  Vector3 f;
  for (int i = 0; i < 3; i++) f[i] = mass * (std::fabs(v[i]) * v[i] * 0.002f + v[i] * 0.01f);
  Vector3 momentum = AngularMomentum();
  for (int i = 0; i < 3; i++) momentum[i] = std::fmin(std::fmax(momentum[i], -10.0f), 10.0f);
  SetAngularMomentum(momentum);
  if (GetLandContact()) {
    angularFriction = momentum;
    for (int i = 0; i < 3; i++) f[i] += (v[i] * 0.5f + Sign(v[i]) * 10.0f) * 0.5f * mass;
  } else if (waterDepth > 0.5f) {
    angularFriction = momentum * 0.6f;
    for (int i = 0; i < 3; i++) f[i] += (v[i] * 0.3f + Sign(v[i]) * 10.0f) * mass;
  } else {
    angularFriction = momentum * 0.3f;
  }
  friction = orientation * f;
  // A long step can carry him through something thin that the push-out after it no longer
  // finds: the path of his aiming point is swept against the objects along it (his own sweep
  // radius is 0; trees and tents that let him pass give no hits), and the nearest hit takes him
  // back to it.
  const Vector3 moved = position - old.Position();
  if (dt > 0.0f && precision < 1 && moved.SquareSize() > 0.01f && !stuck) {
    const Vector3 aimTo = aimFrom + moved;
    AutoArray<Object*> objects;
    GLandscapeSurface().ObjectsAlongSegment(objects, aimFrom, aimTo, 0.0f, this);
    float nearest = 1.0f;
    CollisionBuffer hits;
    for (Object* object : objects) {
      const ObjectVisualState* state = object && object != this ? object->GetVisualState() : nullptr;
      if (!state) continue;
      hits.Resize(0);
      object->IntersectLine(*state, hits, aimFrom, aimTo, 0.0f, Object::kLineGeometry);
      if (hits.Size() == 0) continue;
      SetObjectContact(1);
      if (!object->IsStatic()) contactMovable = true;
      for (const CollisionHit& hit : hits) nearest = std::min(nearest, hit.under);
    }
    if (nearest < 1.0f) {
      const Vector3 back = moved * (1.0f - std::max(nearest, 0.01f));
      position -= back;
      displacement -= back;
      SetTransform(Matrix4P(orientation, position));
    }
  }

  // Uprighting: near the ground a tilted soldier stands up at once, higher up he turns upright
  // gradually; an upright soldier has his feet under him.
  const float ground = GLandscapeSurface().RoadSurfaceY(position + Vector3(0.0f, 0.5f, 0.0f), nullptr, nullptr);
  const float height = position[1] - ground;
  if (height < 10.0f) {
    const Vector3 vertical(0.0f, 1.0f, 0.0f);
    Vector3 up = orientation.Up();
    if ((up - vertical).SquareSize() > 1e-6f) {
      if (speed[1] < 0.0f) SetAngularMomentum(Vector3(0.0f, 0.0f, 0.0f));
      if (height < 2.0f) {
        up = vertical;
        landed = true;
      } else {
        for (int i = 0; i < 3; i++) up[i] += std::fmin(std::fmax(vertical[i] - up[i], -dt), dt);
      }
      Matrix3 righted;
      righted.SetUpAndDirection(up, orientation.Direction());
      SetTransform(Matrix4P(righted, position));
    } else {
      landed = true;
    }
  }
  // Only a soldier with his feet on something turns with his moves.
  if (wasLanded && std::fabs(turn) > 0.0001f) ApplyTurn(turn);
  UpdateGroundContact();
}

bool Man::MoveWithoutPhysics(float turn, float side, float forward, bool changed, float dt, int precision) {
  (void)precision;
  if (contactMovable || contactSolid || contactStaticTop || turn != 0.0f || side != 0.0f || forward != 0.0f) {
    changed = true;
  }
  SetSpeed(Vector3(0.0f, 0.0f, 0.0f));
  SetAngularMomentum(Vector3(0.0f, 0.0f, 0.0f));
  walkVelocity_ = Vector3(0.0f, 0.0f, 0.0f);
  if (IsDead() && deathTime == Time()) {
    deathTime = now;
    lastMoveTime = now;
    awake = true;
    awakeUntil = now + 5.0f;
  }
  // The player's soldier slides down a slope too steep to stand on.
  const AIBrain* brain = GetBrain();
  if (brain && brain->IsPlayer()) {
    const float r = groundSlopeX * groundSlopeX + groundSlopeZ * groundSlopeZ;
    const float force = onObjectSurface ? 0.0f : r > 2.0f ? r - 2.0f : r - 4.0f;
    if (force > 0.0f || slideFactor > 0.0f) {
      slideFactor = std::fmax(slideFactor + force * 0.5f * dt, 0.0f);
      if (slideFactor != 0.0f) {
        side -= groundSlopeZ * slideFactor * dt;
        forward -= groundSlopeX * slideFactor * dt;
        changed = true;
        const float sliding = dt > 0.0f ? std::sqrt(side * side + forward * forward) / dt : 0.0f;
        if (IsLocal() && sliding > 8.0f) ApplyCrashDamage(sliding * dt * 0.05f);
      }
    }
  }
  if (IsDead()) {
    if (now - deathTime > 5.0f && now - lastMoveTime > 5.0f && GetLandContact() && hideBodyWanted <= hideBody) {
      landed = true;
      if (hideBody >= 1.0f && !brain) {
        // A long-dead hidden body leaves the world.
        SetDelete();
        return false;
      }
    } else {
      hideBody += std::fmin(std::fmax(hideBodyWanted - hideBody, -0.1f * dt), 0.1f * dt);
    }
  } else if (changed) {
    const Matrix4P& state = Transform();
    const Vector3 step = state.Orientation().Aside() * side + state.Orientation().Direction() * forward;
    SetSpeed(dt > 0.0f ? step * (1.0f / dt) : Vector3(0.0f, 0.0f, 0.0f));
    SetTransform(Matrix4P(state.Orientation(), state.Position() + step));
  }
  if (changed || inDeepWater) {
    ApplyTurn(turn);
    SetObjectContact(0);
    CheckGroundContact(dt, true);
  }
  return changed;
}

bool Man::SimulateMovement(float turn, float side, float forward, const MoveBlend& previousPose, float present,
                           float dt, int precision) {
  // A soldier who touches the ground soon after starting to fall is not in a fall.
  if (fallStartTime == kTimeLatest) fallStartTime = now;
  else if (GetLandContact() && now - fallStartTime < 0.6f) quickUpdateUntil = now;

  const Matrix4P before = Transform();
  // The physics work on his own speed, without what the walk added to it.
  const Vector3 speedBefore = Speed() - walkVelocity_;
  walkVelocity_ = Vector3(0.0f, 0.0f, 0.0f);
  SetSpeed(speedBefore);
  const Vector3 momentumBefore = AngularMomentum();
  const bool landedBefore = landed;
  const bool contactBefore = GetLandContact() != 0;
  Vector3 friction, angularFriction, displacement;
  AutoArray<Object*> touched;
  Vector3 push;
  float reached = 0.0f;  // how deep the step took him before he was pushed out
  const auto attempt = [&](float withTurn) {
    SetTransform(before);
    SetSpeed(speedBefore);
    SetAngularMomentum(momentumBefore);
    landed = landedBefore;
    SetLandContact(contactBefore ? 1 : 0);
    touched.Clear();
    // A movable object his sweep ran into stays touched through the push-out after it, which
    // tests only where the step ended.
    const bool movableBefore = contactMovable;
    contactMovable = false;
    MoveStep(withTurn, side, forward, dt, precision, friction, angularFriction, displacement);
    const bool sweptMovable = contactMovable;
    contactMovable = movableBefore || sweptMovable;
    const float depth = ResolveObjectCollision(&touched, &push, &reached);
    if (sweptMovable) contactMovable = true;
    displacement = displacement + push;
    return depth;
  };
  float depth = attempt(turn);
  // Deep inside something with his move's shape, he takes the step again with its safe one.
  if (reached > kSafeCollisionDepth && !useSafeCollision && safeCollisionEnabled) {
    const ManType* type = GetManType();
    const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
    const MoveInfoMan* info =
        graph ? static_cast<const MoveInfoMan*>(graph->GetMoveInfo(MovesBlend().primary.move.id)) : nullptr;
    if (info && info->collisionShapeSafe) {
      useSafeCollision = true;
      depth = attempt(turn);
    }
  }
  bool moved = (Position() - before.Position()).SquareSize() > 0.0f || std::fabs(turn) > 1e-6f;
  // A step that leaves him much deeper inside something than he was is tried without the turn,
  // else he stays where he was.
  if (moved && precision < 1 && landedBefore && GetLandContact() && 0.9f * depth > present) {
    if (std::fabs(turn) > 1e-6f) depth = attempt(0.0f);
    if (0.9f * depth > present) {
      SetTransform(before);
      SetSpeed(Vector3(0.0f, 0.0f, 0.0f));
      UpdateGroundContact();
      displacement = Vector3(0.0f, 0.0f, 0.0f);
      depth = present;
      moved = false;
    }
  }
  // Running into anything but other soldiers is a collision he is then stepped precisely for.
  if ((reached > 0.0f || depth > 0.0f) && !contactOnlySoldiers) collisionReported = true;
  landed = GetLandContact() != 0 ||
           (touched.Size() > 0 && displacement[1] * displacement[1] > 0.09f * displacement.SquareSize());

  // Pressed into something (not by other soldiers alone) deeper than he was, where his last
  // pose would be too: the impact hurts, unless he walked on his feet into vehicles that stood.
  const float previous = depth > 0.0f ? TestPreviousPoseCollision(previousPose) : 0.0f;
  if (depth > 0.0f && previous > lastCollisionDepth && now >= GetNoFallDamageUntil() && !contactOnlySoldiers &&
      !(landedBefore && OnlyStandingVehicles(touched))) {
    ApplyImpactDamage(depth);
  }
  const bool poseFits = 0.9f * depth <= previous;
  const float mass = 1.0f / GetInvMass();
  Vector3 force(0.0f, 0.0f, 0.0f);
  if (poseFits) {
    // Gravity pulls him by the part of his fall that nothing held up.
    const float h = before.Position()[1] - Position()[1];
    const float y = displacement[1];
    float share = 1.0f;
    if (y != 0.0f) share = std::fabs(y + h) <= 1e-5f ? 0.0f : std::fmin(std::fmax(h / (y + h), 0.0f), 1.0f);
    force[1] = -kGravity * mass * share;
  }
  const bool unprotected = IsLocal() && now >= GetNoFallDamageUntil();
  if (GetWaterContact()) {
    groundSoundClass = RStringCT("water");
    const float speed = Speed().Size();
    if (unprotected && speed >= 20.0f) ApplyCrashDamage(3.0f * (speed - 20.0f) * 0.1f);
  }
  // Landing on the ground stops his speed into it.
  if (GetLandContact()) SetSpeed(ApplyGroundImpact(Speed(), now < GetNoFallDamageUntil()));
  // What the moves walked him this step, as a speed.
  Vector3 walk(0.0f, 0.0f, 0.0f);
  if (landedBefore && moved && dt > 0.0f) {
    const Matrix3& frame = before.Orientation();
    walk = (frame.Aside() * side + frame.Direction() * forward) * (1.0f / dt);
    walk[1] = 0.0f;
  }
  // The movable entities he walked into are pushed along, by the speed he walks at.
  if (touched.Size() > 0) {
    SetSpeed(Speed() + walk);
    PushTouchedEntities(touched, displacement);
    SetSpeed(Speed() - walk);
  }
  if (poseFits) {
    lastCollisionDepth = depth;
    UpdateStuck((Position() - before.Position()).SquareSize() > dt * dt);
  } else {
    // The new pose pressed him into something: back where he was, pushed out from there.
    SetTransform(before);
    lastCollisionDepth = ResolveObjectCollision(nullptr, &push);
    SetTransform(Matrix4P(Transform().Orientation(), Position() + displacement));
    UpdateStuck(false);
  }
  // The physics of his speed and spin over the step.
  ApplyForces(dt, force, Vector3(0.0f, 0.0f, 0.0f), friction, angularFriction, 0.0f, false);
  if (moved) lastMoveTime = now;
  if (awakeUntil < now + 1.0f) awakeUntil = now + 1.0f;
  const Vector3 modelSpeed = Speed();
  if (modelSpeed.SquareSize() > 10.0f && !inDeepWater && quickUpdateUntil < now + 1.0f) quickUpdateUntil = now + 1.0f;
  // Standing on the ground, he rises and sinks only with the slope under his speed: the pull
  // of gravity the ground held up this step is no speed of his (kept, it would grow with the
  // step's length and make a soldier at rest look moving). Knocked over, he keeps what the
  // push gave him.
  if (poseFits && GetLandContact() && !(now < knockedUntil)) {
    // On his feet he neither accelerates nor spins but by his moves.
    CurrentState().SetAcceleration(Vector3(0.0f, 0.0f, 0.0f));
    SetAngularMomentum(Vector3(0.0f, 0.0f, 0.0f));
    Vector3 own = Speed();
    own[1] = own[0] * surfaceSlopeX + own[2] * surfaceSlopeZ;
    SetSpeed(own);
    walk[1] = walk[0] * surfaceSlopeX + walk[2] * surfaceSlopeZ;
  }
  // Others see him move at his physics' speed and his walk's.
  walkVelocity_ = walk;
  SetSpeed(Speed() + walk);
  return moved;
}

float Man::TestPreviousPoseCollision(const MoveBlend& previous) {
  // The collision shape follows the moves: test the old ones where he stands now.
  MoveBlend& blend = MovesBlend();
  const MoveBlend current = blend;
  blend = previous;
  const float depth = TestObjectCollision(CurrentState(), false, nullptr);
  blend = current;
  return depth;
}

void Man::ApplyImpactDamage(float depth) {
  if (IsLocal() && depth >= 0.15f) ApplyCrashDamage((depth - 0.15f) * 2.0f * 3.0f);
}

void Man::UpdateStuck(bool gotAway) {
  // A soldier put out of a vehicle who cannot walk away from it for 5 s stops colliding with
  // objects (a human player's soldier never does).
  if (gotOut) {
    if (gotAway) stuckSince = kTimeLatest;
    else if (now < stuckSince) stuckSince = now;
  }
  const AIBrain* brain = GetBrain();
  if (stuckSince != kTimeLatest && now - stuckSince > 5.0f && !(brain && brain->IsAnyPlayer())) stuck = true;
}

void Man::UpdateSimulationPeriods(int precision) {
  const AIBrain* brain = GetBrain();
  if (brain && brain->IsPlayer()) {
    SetSimulationPrecisions(0.06f, 0.2f);
    SetInterpolationTimes(0.0f, 0.0f);
  } else if (quickUpdate || now < preciseCollisionUntil) {
    SetSimulationPrecisions(0.06f, 0.2f);
    SetInterpolationTimes(0.1f, 0.1f);
  } else {
    const float period = precision >= 1 ? 0.2f : 0.1f;
    SetSimulationPrecisions(period, 0.2f);
    SetInterpolationTimes(period, period);
  }
}

void Man::Simulate(float deltaT, int precision) {
  if (ladderIndex >= 0 && ladderBuilding.GetLink()) {
    // On a ladder the climb replaces the movement; a dead soldier drops off it.
    if (IsDead()) {
      DropLadder();
    } else {
      SimulateLadder(deltaT, precision);
      RefreshAimPoints();
      Person::Simulate(deltaT, precision);
      StorePoseInputs();
      return;
    }
  }
  // A copy of another machine's soldier whose updates stopped coming stays where he was last
  // told, without physics or collisions, until they come again.
  if (IsNetworkOutOfDate()) {
    SetInterpolationTimes(0.2f, 0.2f);
    if (!MoveWithoutPhysics(0.0f, 0.0f, 0.0f, false, deltaT, precision) && IsDeleted()) return;
    Person::Simulate(deltaT, precision);
    SimulateBodyState(deltaT, precision);
    ClearPendingImpulses();
    lastCollisionDepth = 1e6f;
    StorePoseInputs();
    return;
  }
  // A push of more than 5 m/s of his speed knocks him into a fall of at least a second; more
  // than 60 m/s of it is not taken.
  {
    const float mass = 1.0f / GetInvMass();
    const Vector3 push = PendingImpulse();
    const float size = push.Size();
    if (size > 5.0f * mass) {
      lastKnockTime = now;
      if (knockedUntil < now + 1.0f) knockedUntil = now + 1.0f;
      if (size > 60.0f * mass) AddPendingImpulse(push * (60.0f * mass / size - 1.0f), Vector3(0.0f, 0.0f, 0.0f));
    }
  }
  // Off his feet (on neither the ground nor water) for a second step, or leaving them fast, he
  // falls for at least 0.3 s.
  {
    const bool standing = GetLandContact() || GetWaterContact() || IsAttached();
    const Vector3& v = Speed();
    const float fast = 0.05f * v[0] * 0.05f * v[0] + v[1] * v[1] + 0.05f * v[2] * 0.05f * v[2];
    if (!standing && (!wasStanding || fast >= 0.09f) && knockedUntil < now + 0.3f) knockedUntil = now + 0.3f;
    wasStanding = standing;
  }
  // After his movement ran into something he is stepped precisely for 5 s.
  if (collisionReported) preciseCollisionUntil = now + 5.0f;
  collisionReported = false;
  const bool knocked = now < knockedUntil;
  quickUpdate = now < quickUpdateUntil || knocked;
  if (!quickUpdate) fallStartTime = kTimeLatest;
  // Knocked over, his moves do not carry him: his speed does.
  if (knocked) landed = false;
  UpdateSimulationPeriods(precision);

  // The lean follows the wanted lean at up to 6 per second.
  const float leanStep = 6.0f * deltaT;
  leanZRot += std::fmin(std::fmax(leanZRotWanted - leanZRot, -leanStep), leanStep);
  if (std::fabs(leanZRot) > 0.01f && GetBrain() && GetBrain()->IsPlayer()) {
    // The player's head does not lean through walls.
    leanZRot = LimitByObstaclesAround(leanZRot, false, obstacleTest);
  }
  UpdateLeanTransform();

  // The safe collision shape stays in use only while allowed and the move has one.
  {
    const ManType* type = GetManType();
    const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
    const MoveInfoMan* info =
        graph ? static_cast<const MoveInfoMan*>(graph->GetMoveInfo(MovesBlend().primary.move.id)) : nullptr;
    if (!safeCollisionEnabled || !info || !info->collisionShapeSafe) {
      useSafeCollision = false;
    } else if (useSafeCollision) {
      // He takes his move's own shape back once it is clear of everything.
      useSafeCollision = false;
      if (TestObjectCollision(CurrentState(), false, nullptr) > 0.0f) useSafeCollision = true;
    }
  }
  // How deep he is inside objects now: kept from the last step unless his move changed since.
  if (MovesBlend().primary.move.id != steppedMove_) lastCollisionDepth = 1e6f;
  const float present =
      lastCollisionDepth < 1e6f ? lastCollisionDepth : TestObjectCollision(CurrentState(), false, nullptr);

  const MoveBlend previousPose = MovesBlend();
  float turn = 0.0f, side = 0.0f, forward = 0.0f;
  const bool changed = AdvanceMoves(deltaT, precision, turn, side, forward);
  // The weapon and head turn toward the angles the control wants.
  SimulateAim(deltaT, false);
  // A dead body on the ground is only laid to rest; the living, and a body still falling,
  // move with their physics.
  bool resting = false;
  if (IsDead()) {
    const Vector3 p = Position();
    const float ground = GLandscapeSurface().RoadSurfaceY(p + Vector3(0.0f, 0.5f, 0.0f), nullptr, nullptr);
    resting = GetLandContact() || p[1] - ground <= 0.05f;
  }
  if (resting) {
    if (!MoveWithoutPhysics(turn, side, forward, changed, deltaT, precision) && IsDeleted()) return;
  } else {
    // An AI soldier walking the way his brain planned keeps to it.
    CorrectStepToPath(side, forward);
    SimulateMovement(turn, side, forward, previousPose, present, deltaT, precision);
  }
  // Others aim at where the step left him and his pose.
  RefreshAimPoints();
  LeaveFootprint();
  // A move change of this step is told to the scripts by the new move's name.
  const int move = MovesBlend().primary.move.id;
  if (move != steppedMove_ && steppedMove_ != -2 && HasEventHandlers(EEAnimStateChanged)) {
    const ManType* type = GetManType();
    const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
    const char* name = graph ? graph->GetMoveName(move) : nullptr;
    GameArrayType args;
    args.Add(GEntityServices().ObjectScriptValue(this));
    args.Add(GameValue(RStringCT(name ? name : "")));
    PostEvent(EEAnimStateChanged, GameValue(args));
  }
  steppedMove_ = move;

  // Nearly exhausted in deep water he lets go of his heavy gear.
  if (IsLocal() && inDeepWater && tired > 0.95f && CountDroppableItems() >= 1) DropAllWeaponsToHolder();

  // Breath: the held breath is at most what is left; holding it (above 0.5) uses it up, not
  // holding it recovers it, within what the tiredness leaves.
  if (holdBreath > breath) holdBreath = breath;
  breath -= (holdBreath - 0.5f) * deltaT * 0.2f;
  breath = std::fmin(std::fmax(breath, 0.0f), 1.0f - tired);

  SimulateBodyState(deltaT, precision);
  SimulateDrowning(deltaT);
  // The drawn sinking into grass follows the wanted one.
  UpdateCoverGrass(deltaT);
  // The player's soldier drives the engine's movement blur (his speed) and tired look.
  if (TheEngine && GPlayerControlInput().ControlsSoldier(*this)) {
    const float speed = Speed().Size();
    TheEngine->SetSpecialEffectPars(Engine::kMovementEffect, &speed, 1);
    TheEngine->SetSpecialEffectPars(Engine::kTiredEffect, &tired, 1);
  }
  // Without a designator selected his laser is off, whoever controls him.
  if (IsLocal() && !IsDesignatorSelected()) GetWeapons().laserTargetOn = false;
  // The pushes he was given since the last step (blasts, vehicles) are spent with it: they do
  // not pile up to tell the damage code he is moving.
  ClearPendingImpulses();
  Person::Simulate(deltaT, precision);
  StorePoseInputs();
}
