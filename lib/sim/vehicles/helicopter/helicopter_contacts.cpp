// The helicopter's contact phase: objects, ground and water push the predicted frame back and
// brake the airframe, the touchdown is measured against the way it stands on the surface and
// reported as a crash, then the rest test, the integration and the move.

#include <algorithm>
#include <cmath>

#include "core/math/random_generator.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"

namespace {

// Exactly zero gives zero, so the constant part of the friction vanishes on an axis without motion
// and cannot push a resting airframe.
float ContactSign(float x) { return x > 0.0f ? 1.0f : x < 0.0f ? -1.0f : 0.0f; }

// The gradient of the surface with roads and water under a point.
void HeliSurfaceGradient(const Vector3& p, float& dX, float& dZ) {
  // Starts from level ground, so a query that writes nothing leaves a gradient pointing straight
  // up.
  dX = dZ = 0.0f;
  if (TheLandscape) {
    TheLandscape->RoadSurfaceYAboveWater(p, &dX, &dZ);
  } else {
    GLandscapeSurface().RoadSurfaceY(p, &dX, &dZ);
  }
}

}  // namespace

// Collects pushes and friction in `sums`, a copy the caller does not see changed, and corrects
// `predicted` in place. Contacts come first, then the crash report, then ApplyForces, and the move
// last.
void Helicopter::HeliContactPhase(float dt, int precision, EntityVisualState& predicted, HeliForces sums) {
  const HelicopterVisualState* state = HeliState();
  const EntityAIType* aiType = GetAIType();
  const float m = GetMass();
  const float armor = aiType ? aiType->GetArmor() : 1.0f;
  const float invArmor = GetInvArmor();
  const float gearsUp = state ? state->gearsUp : 0.0f;
  const Vector3 ms = CurrentState().ModelSpeed();
  // The centre of mass carried along to the predicted position. Its offset keeps the present
  // orientation; lever arms below are taken from here.
  const Vector3 com = predicted.Position() + (WorldCenterOfMass() - CurrentState().Position());
  Vector3& force = sums.force;
  Vector3& torque = sums.torque;
  Vector3& friction = sums.friction;
  Vector3& torqueFriction = sums.torqueFriction;

  // 1.
  const bool wasLand = GetLandContact() != 0;
  SetObjectContact(0);
  SetLandContact(0);
  SetWaterContact(0);
  Vector3 collision(0, 0, 0);
  float crash = 0.0f;
  Vector3 crashPoint = com;

  // 2: objects, on the owning machine at the fine precisions.
  if (precision <= 1 && IsLocal()) {
    AutoArray<CollisionContact> objects;
    GLandscapeSurface().ObjectCollision(objects, this, predicted, false, nullptr);
    for (const CollisionContact& c : objects) {
      Object* other = c.object;
      if (!other || other == this || other->IsLightweight()) continue;
      auto* body = DynCast<Entity>(other);
      if (body) body->SetObjectContact(1);
      SetObjectContact(1);
      // Light objects and people have had the contact flag set above, but they neither push the
      // helicopter back nor count towards a crash.
      if (other->GetMass() < 60.0f || DynCast<Person>(other)) continue;
      // The ratio only serves as a gate: a movable body of less than a twentieth of the
      // helicopter's mass is ignored. Against 5000, a body of 200 gives 0.04 and is skipped.
      const float ratio = other->IsStatic() ? 1.0f : std::clamp(other->GetMass() * GetInvMass(), 0.0f, 5.0f);
      if (!(ratio > 0.05f)) continue;
      const Vector3 r = c.position - com;
      // The depth is capped at 0.1, so one contact pushes with at most 4 per unit of mass however
      // deep the overlap is.
      const Vector3 fc = c.direction * (m * 40.0f * std::min(c.under, 0.1f));
      collision += fc;
      torque += r.CrossProduct(fc);
      const Vector3 otherSpeed = body && !other->IsStatic() ? body->Speed() : Vector3(0, 0, 0);
      const Vector3 u = Speed() - otherSpeed;
      // Past 0.4 the push no longer suffices and the predicted frame is moved out by a tenth of
      // the excess. At a depth of 0.7 that is 0.03, and as the excess is over 0.1 the crash also
      // rises to at least a tenth of the armor.
      if (c.under > 0.4f) {
        const float e = c.under - 0.4f;
        if (e > 0.1f && crash < 0.1f * armor) {
          crash = 0.1f * armor;
          crashPoint = c.position;
        }
        Matrix4P moved = predicted.Transform();
        moved.SetPosition(moved.Position() + c.direction * (e * 0.1f));
        predicted.SetTransform(moved);
      }
      // Upside down any contact is a heavy crash. Otherwise only closing speed above 5 counts: 10
      // gives (100 - 25) * 2 = 150, while slower contacts go negative and cannot beat the starting
      // 0.
      const float hit = predicted.Orientation().Up().y <= 0.0f ? armor * 10.0f : (u.SquareSize() - 25.0f) * 2.0f;
      if (hit > crash) {
        crash = hit;
        crashPoint = c.position;
      }
      // Cuts the closing speed to 5 at once, without letting the helicopter end up faster than it
      // was. Later contacts in the loop, and the water test below, see the reduced speed.
      if (u.SquareSize() > 25.0f) {
        Vector3 speed = otherSpeed + u * (5.0f / u.Size());
        const float old = Speed().Size();
        if (speed.Size() > old) speed = speed * (old / speed.Size());
        SetSpeed(speed);
      }
      // Resistance in model axes, pointing along the motion: a constant part by sign, then linear
      // and quadratic parts. `ms` was read at the start, so the cut in speed above does not weaken
      // it.
      const Vector3 f(20000.0f * ContactSign(ms.x), 1000.0f * ms.y * std::fabs(ms.y) + 8000.0f * ms.y + 10000.0f * ContactSign(ms.y),
                      150.0f * ms.z * std::fabs(ms.z) + 250.0f * ms.z + 2000.0f * ContactSign(ms.z));
      friction += predicted.Orientation() * f * (m * 0.0004f * std::min(c.under, 0.4f));
      torqueFriction += AngularMomentum() * 0.15f;
    }
  }

  // 3: ground and water; off its skids it meets them with its whole geometry.
  const bool allowFlag = !(wasLand && CurrentState().Orientation().Up().y < 0.985f);
  AutoArray<GroundContactPoint> ground;
  const int points = GLandscapeSurface().GroundContact(
      ground, this, predicted, 0.05f, 0.0f,
      allowFlag ? LandscapeSurface::kHintLandContact : LandscapeSurface::kHintGeometry, false);
  const int n = std::max(std::min(points, 5), 1);
  // Shares the support among the points: one point weighs 3, three weigh 1 each, five 0.6 each.
  // Beyond five the share stays at 0.6, so the total grows again.
  const float w = 3.0f / static_cast<float>(n);
  const Matrix3& orientation = predicted.Orientation();
  float deepestGround = 0.0f, deepestWater = 0.0f;
  for (const GroundContactPoint& g : ground) {
    if (!(g.under >= 0.0f)) continue;
    float k;
    if (g.water) {
      // Water yields far more than ground: at full weight its factor ends at 0.003, against 0.1 on
      // land.
      k = std::min(g.under, 3.0f) * 0.001f;
      deepestWater = std::max(deepestWater, g.under);
      SetWaterContact(1);
      // Entering water faster than 8 is a crash worth the full armor, whatever the angle.
      if (Speed().SquareSize() > 64.0f && crash < armor) {
        crash = armor;
        crashPoint = g.position;
      }
    } else {
      SetLandContact(1);
      deepestGround = std::max(deepestGround, g.under);
      k = std::min(g.under, 0.1f);
    }
    const Vector3 r = g.position - com;
    const Vector3 normal = Vector3(-g.dX, 1.0f, -g.dZ).Normalized();
    const Vector3 fs = normal * (m * 40.0f * w * k);
    torque += r.CrossProduct(fs);
    collision += fs;
    const Vector3 fa =
        orientation * Vector3(10000.0f * ContactSign(ms.x) + 5000.0f * ms.x,
                              10000.0f * ContactSign(ms.y) + 1000.0f * ms.y * std::fabs(ms.y) + 8000.0f * ms.y,
                              5000.0f * ContactSign(ms.z) + 150.0f * ms.z * std::fabs(ms.z) + 250.0f * ms.z) *
        (m * w * 0.0001f);
    friction += fa;
    // Where the airframe hardly moves, the friction turns it no further.
    const Vector3 turning(std::fabs(ms.x) < 1.0f ? 0.0f : fa.x, std::fabs(ms.y) < 1.0f ? 0.0f : fa.y,
                          std::fabs(ms.z) < 1.0f ? 0.0f : fa.z);
    // Subtracted because `fa` points along the motion, while friction acts against it.
    torque -= r.CrossProduct(turning);
    torqueFriction += AngularMomentum() * (g.under * 15.0f);
  }

  // 4: the touchdown, measured against the way it stands on the surface.
  if (deepestGround > 0.0f || deepestWater > 0.0f) {
    float dX, dZ;
    HeliSurfaceGradient(CurrentState().Position(), dX, dZ);
    const Vector3& up = CurrentState().Orientation().Up();
    float hit;
    if (up.y > 0.0f) {
      // A cosine of 0.866 is a lean of 30 degrees from the surface normal, so landing upright on a
      // slope is not punished for the slope itself.
      if (Vector3(-dX, 1.0f, -dZ).Normalized().DotProduct(up) > 0.866f) {
        // With gearsUp at 0 forward speed counts for a fifth, which permits a rolling landing: 20
        // ahead and 2 down give 16 + 4 - 25, no crash. With gearsUp at 1 the same touchdown gives
        // 400 + 4 - 25 = 379.
        const Vector3 v(ms.x, ms.y, ((1.0f - gearsUp) * 0.2f + gearsUp) * ms.z);
        hit = v.SquareSize() - 25.0f;
      } else {
        // Leaning further than that, the whole speed counts, with no allowance of 25 and no relief
        // for rolling.
        hit = Speed().SquareSize();
      }
    } else {
      hit = 10.0f * armor;
    }
    if (hit > crash) {
      crash = hit;
      crashPoint = WorldCenterOfMass();
    }
    // Lifts the frame until 0.1 of depth remains, so the contact lasts into the next step. The
    // speed is limited to 10 and its sinking to 0.1 only after the hit was measured, or the crash
    // would be judged by the softened speed.
    if (deepestGround > 0.1f) {
      Matrix4P moved = predicted.Transform();
      moved.SetPosition(moved.Position() + Vector3(0, deepestGround - 0.1f, 0));
      predicted.SetTransform(moved);
      Vector3 speed = Speed();
      if (speed.SquareSize() > 100.0f) speed = speed * (10.0f / speed.Size());
      speed.y = std::max(speed.y, -0.1f);
      SetSpeed(speed);
    }
  }
  waterDepth = deepestWater;

  // 5: water in the cabin damages the airframe; sunk deeper than half its height it is lost.
  if (IsLocal()) {
    const LODShape* model = GetShape();
    // Starts at a depth of 1.1 and reaches its full 0.2 per second at 1.5; at 1.3 it is 0.1 per
    // second. The step length keeps the rate independent of the frame rate.
    if (deepestWater > 1.1f) CrashDamage(Vector3(0, 0, 0), std::min((deepestWater - 1.1f) * 0.5f, 0.2f) * dt, GetRadius());
    if (model && deepestWater > 0.5f * (model->Max().y - model->Min().y)) CrashDamage(Vector3(0, 0, 0), 5.0f * dt, GetRadius());
  }

  // 6.
  force += collision;

  // 7: the crash report, at most every half second.
  crashAmount = 0.0f;
  crashKind = 0;
  if (crash > 0.0f && now >= nextCrashTime) {
    nextCrashTime = now + 0.5f;
    int kind = 1;
    if (GetObjectContact()) kind = 3;
    // Tested last so that water wins over an object, and an object over plain ground.
    if (GetWaterContact()) kind = 2;
    crashKind = kind;
    crashAmount = crash;
    ReportCrash(kind, crash);
    const Vector3 centre = GetShape() ? GetShape()->CenterOfMass() : Vector3(0, 0, 0);
    // In model space, seven tenths towards the contact and three tenths towards the centre of
    // mass, so the damage lands inside the hull and not on its outermost edge.
    const Vector3 point = CurrentState().PositionWorldToModel(crashPoint) * 0.7f + centre * 0.3f;
    CrashDamage(point, crash * invArmor, 2.0f);
    const float d = invArmor * crash;
    if (IsLocal() && d > 5.0f) {
      // A harder crash shortens the fuse: a damage of 10 gives (5 - 2) * 0.2 = 0.6 seconds, and
      // from 12.5 on it stays at 0.5. An explosion already due sooner is left alone.
      const float x = std::min(std::max((5.0f - 0.2f * d) * 0.2f, 0.5f), 3.0f);
      if (explodeTime > now + x) explodeTime = now + GRandGen.Gauss(0.0f, 0.3f * x, x);
    }
  }

  // The rest test, on land alone.
  const float threshold = GetDriver() ? 0.49f : 1.44f;
  if (GetLandContact() && !GetWaterContact() && !GetObjectContact() && Speed().SquareSize() < threshold &&
      AngularVelocity().SquareSize() < 0.3f * threshold) {
    UpdateStop(dt);
  } else {
    WakeUp();
  }
  ApplyForces(dt, force, torque, friction, torqueFriction, 0.0f, true);
  AirImpulsesApplied();
  // Needs the old and the new orientation together, so it runs before SetTransform replaces the
  // current one.
  CompensateTurrets(CurrentState().Orientation(), predicted.Orientation());
  SetTransform(predicted.Transform());
  SetSpeed(Speed());
}
