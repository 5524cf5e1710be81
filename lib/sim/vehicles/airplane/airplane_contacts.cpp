// The aeroplane's contact phase: objects of 500 kg and more push it back, the ground and the sea
// carry it on its wheels (or its belly) with their friction and the wheel brakes, the touchdown
// is measured in the surface's frame against the gear's dead zones and reported as a crash;
// then the rest test, the integration and the move.

#include <algorithm>
#include <cmath>

#include "core/math/random_generator.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "render_base/surface_info.hpp"
#include "sim/vehicles/airplane/airplane.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"

namespace {

// The highest a fixed object's roadway may lie over a wheel that rolls onto it (m).
constexpr float kRollOntoRoadway = 0.5f;

float PlaneContactSign(float x) { return x > 0.0f ? 1.0f : x < 0.0f ? -1.0f : 0.0f; }

float DeadZone(float x, float limit) { return std::fabs(x) < limit ? 0.0f : x - limit * PlaneContactSign(x); }

// At most ten times the speed it brakes and never against it.
float BrakeLimit(float f, float v) {
  if (f * v <= 0.0f) return 0.0f;
  const float limit = 10.0f * std::fabs(v);
  return std::clamp(f, -limit, limit);
}

}  // namespace

void Airplane::PlaneContactPhase(float dt, int precision, EntityVisualState& predicted, PlaneForces sums) {
  const AirplaneType* type = PlaneType();
  AirplaneVisualState* state = PlaneState();
  const float m = GetMass();
  const float armor = type ? type->GetArmor() : 1.0f;
  const float V = type ? type->maxSpeed * 0.2777778f : 0.0f;
  const float landing = type ? type->landingSpeed : 0.0f;
  const bool dead = isDeadNow;
  const Vector3 v = CurrentState().ModelSpeed();
  const Vector3 com = predicted.Position() + (WorldCenterOfMass() - CurrentState().Position());
  const Vector3 L = AngularMomentum();
  Vector3& force = sums.force;
  Vector3& torque = sums.torque;
  Vector3& friction = sums.friction;
  Vector3& torqueFriction = sums.torqueFriction;

  const bool wasLand = GetLandContact() != 0;
  SetObjectContact(0);
  SetLandContact(0);
  SetWaterContact(0);
  Vector3 collision(0, 0, 0);
  float crash = 0.0f, loudness = 0.0f, deepest = 0.0f, deepestGround = 0.0f, strength = 0.0f;
  float dust = 0.0f, roughness = 0.0f;

  // The ground and the sea under the aeroplane when it flies below 20 m (steps 3 and 4); the
  // roadways among them are ground, not obstacles.
  const Vector3 position = CurrentState().Position();
  float surfaceDX = 0.0f, surfaceDZ = 0.0f;
  const float surfaceY = TheLandscape ? TheLandscape->RoadSurfaceYAboveWater(position, &surfaceDX, &surfaceDZ)
                                      : GLandscapeSurface().RoadSurfaceY(position, &surfaceDX, &surfaceDZ);
  const Vector3 surfaceNormal = Vector3(-surfaceDX, 1.0f, -surfaceDZ).Normalized();
  const Vector3& up = CurrentState().Orientation().Up();
  const bool upsideDown = up.y < 0.0f;
  const bool low = position.y - surfaceY < 20.0f;
  const bool gearDown = GetGearRetraction() < 0.9f;
  bool level = up.y > 0.939692616f && gearDown;
  bool gearContact = !upsideDown && gearDown;
  if (wasLand) {
    const Vector3 rest =
        type ? Vector3(type->restingPlane[0], type->restingPlane[1], type->restingPlane[2]) : Vector3(0, 1, 0);
    level = Vector3::CosAngle(CurrentState().Orientation() * rest, surfaceNormal) > 0.96592582629f;
    if (up.y < 0.2f) gearContact = false;
  }
  AutoArray<GroundContactPoint> ground;
  int points = 0;
  const auto gatherGround = [&]() {
    ground.Resize(0);
    if (!low) return;
    points = GLandscapeSurface().GroundContact(ground, this, predicted, 0.05f, 1.0f,
                                               level ? LandscapeSurface::kHintLandContact : LandscapeSurface::kHintGeometry,
                                               false);
  };
  gatherGround();
  const auto OnRoadway = [&](const Object* object) {
    for (const GroundContactPoint& g : ground) {
      if (g.object == object) return true;
    }
    return false;
  };
  bool moved = false;

  // 1-2: objects of 500 kg and more, on the owning machine.
  (void)precision;
  if (IsLocal()) {
    AutoArray<CollisionContact> objects;
    GLandscapeSurface().ObjectCollision(objects, this, predicted, false, nullptr);
    for (const CollisionContact& c : objects) {
      Object* other = c.object;
      if (!other || other == this) continue;
      SetObjectContact(1);
      if (other->IsLightweight() || other->GetMass() < 500.0f) continue;
      auto* body = DynCast<Entity>(other);
      if (body) body->SetObjectContact(1);
      // A roadway the wheels stand on, or a fixed object's roadway at the contact (its top at most
      // a hand's breadth over it: the runway piece rolled on, or the next one at a seam), is
      // ground that the ground contacts carry the aeroplane on. A fixed object without a roadway
      // there (a roof, a rock) is a hit like any other.
      bool carries = OnRoadway(other);
      if (!carries && other->IsStatic()) {
        const float over = GLandscapeSurface().ObjectRoadwayOver(other, c.position);
        carries = over > -1.0f && over < kRollOntoRoadway;
      }
      // Its side face neither pushes back nor counts as a hit.
      if (carries && c.direction.y <= 0.7f) continue;
      const Vector3 r = c.position - com;
      const Vector3 fc = c.direction * (m * 30.0f * std::min(c.under, 0.2f));
      collision += fc;
      torque += r.CrossProduct(fc);
      // From below it carries the aeroplane: rolling over it is no hit.
      if (carries) continue;
      const Vector3 otherSpeed = body && !other->IsStatic() ? body->Speed() : Vector3(0, 0, 0);
      const Vector3 u = Speed() - otherSpeed;
      if (c.under > 0.4f) {
        Matrix4P frame = predicted.Transform();
        frame.SetPosition(frame.Position() + c.direction * ((c.under - 0.4f) * 0.1f));
        predicted.SetTransform(frame);
        moved = true;
      }
      const float s = (u.SquareSize() - 25.0f) * 0.04f;
      crash = std::max(crash, s);
      loudness = std::max(loudness, s);
      if (u.SquareSize() > 25.0f) {
        Vector3 speed = otherSpeed + u * (5.0f / u.Size());
        const float old = Speed().Size();
        if (speed.Size() > old) speed = speed * (old / speed.Size());
        SetSpeed(speed);
      }
      const Vector3 f(20000.0f * PlaneContactSign(v.x), 10000.0f * PlaneContactSign(v.y) + 1000.0f * v.y * std::fabs(v.y) + 8000.0f * v.y,
                      2000.0f * PlaneContactSign(v.z) + 150.0f * v.z * std::fabs(v.z) + 250.0f * v.z);
      friction += predicted.Orientation() * f * (m * 0.001f * std::min(c.under, 0.4f));
      torqueFriction += L * 0.15f;
    }
  }

  // 3-6: the ground and the sea, below 20 m.
  if (moved) gatherGround();
  if (low) {
    const int n = std::max({std::min(points, 3), ground.Size(), 1});
    const float w = 3.0f / static_cast<float>(n);
    const Matrix3& orientation = predicted.Orientation();
    Matrix3 toModel;
    toModel.SetTranspose(orientation);
    for (const GroundContactPoint& g : ground) {
      if (!(g.under >= 0.0f)) continue;
      const Vector3 r = g.position - com;
      float k;
      if (g.water) {
        k = std::min(g.under, 2.0f) * w * 0.00025f;
        const Vector3 drag(v.x * std::fabs(v.x) * 0.0028f + v.x * 0.28f, v.y * std::fabs(v.y) * 0.005f + v.y * 0.5f,
                           v.z * std::fabs(v.z) * 0.0006f + v.z * 0.2f);
        const Vector3 fw = orientation * drag * (m * w);
        friction += fw;
        torque -= r.CrossProduct(fw);
        SetWaterContact(1);
        const float speed2 = Speed().SquareSize();
        if (speed2 > 64.0f) {
          const float q = (speed2 / 64.0f - 1.0f) * 0.8f;
          crash += armor * q;
          loudness += q;
        }
        if (g.under > 2.0f) {
          crash += (g.under - 2.0f) * armor * w * 0.8f;
          if (state) state->rpm = 0.0f;
          EngineOff();
        }
        crash = std::min(crash, 10.0f * armor);
        deepest = std::max(deepest, g.under);
      } else {
        SetLandContact(1);
        deepest = std::max(deepest, g.under);
        deepestGround = std::max(deepestGround, g.under);
        k = std::min(g.under, 0.1f);
      }
      const Vector3 nv = Vector3(-g.dX, 1.0f, -g.dZ).Normalized();
      const Vector3 fs = nv * (m * k * w * 80.0f);
      torque += r.CrossProduct(fs);
      collision += fs;
      const Vector3 ln = toModel * nv;
      const Vector3 vn = ln * ln.DotProduct(v);
      const Vector3 vt = v - vn;
      const float c = k * w * 10.0f;
      if (g.surface) {
        roughness = g.surface->GetRough() * 2.5f;
        dust = g.surface->GetDust() * 2.5f;
      }
      const float fx = PlaneContactSign(vt.x) * c * 100000.0f + roughness * c * vt.x * 10000.0f;
      const float fy = (PlaneContactSign(vt.y) * 500.0f + vt.y * 300.0f) * c + roughness * vt.y * c * 1000.0f;
      const float fz = (vt.z * 300.0f + PlaneContactSign(vt.z) * 500.0f) * c + roughness * vt.z * c * 1000.0f;
      // The wheel brakes fade between max(0.1 V, 80 km/h) and max(0.2 V, 130 km/h); on its belly,
      // or a wreck, the airframe slides on.
      float b;
      const float gearsUp = state ? state->gearsUp : 0.0f;
      if (!dead && gearContact) {
        if (gearsUp > 0.5f) {
          b = PlaneContactSign(vt.z) * c * 20000.0f;
        } else {
          const float lo = std::max(0.1f * V, 22.2222f), hi = std::max(0.2f * V, 36.1111f);
          const float a = std::fabs(vt.z);
          const float bf = a < lo ? 1.0f : a > hi ? 0.0f : 1.0f - (a - lo) / (hi - lo);
          b = pilotBrake * PlaneContactSign(vt.z) * bf * c * 20000.0f;
        }
      } else {
        b = PlaneContactSign(vt.z) * c * (std::fabs(vt.z) > 2.0f ? 80000.0f : 40000.0f);
      }
      strength += c;
      const Vector3 f(BrakeLimit(fx * 0.0001f, vt.x), BrakeLimit(fy * 0.0001f, vt.y), BrakeLimit((fz + b) * 0.0001f, vt.z));
      const Vector3 fWorld = orientation * f * (m * w);
      friction += fWorld;
      torque -= r.CrossProduct(fWorld) * 0.5f;
      const Vector3 damping(PlaneContactSign(vn.x), PlaneContactSign(vn.y), PlaneContactSign(vn.z));
      friction += orientation * damping * (c * 1.5f * w * m);
      torqueFriction += L * (0.1f * w);
    }
    if (GetWaterContact() && TheLandscape) dust = TheLandscape->GetWaves() * 2.5f;

    // 7: the touchdown in the surface's frame, against the gear's dead zones.
    if (deepestGround > 0.0f) {
      Matrix3 frame;
      frame.SetUpAndDirection(surfaceNormal, CurrentState().Orientation().Direction());
      Matrix3 toFrame;
      toFrame.SetTranspose(frame);
      const Vector3 ls = toFrame * Speed();
      const float gearsUp = state ? state->gearsUp : 0.0f;
      Vector3 a;
      if (gearsUp > 0.5f || upsideDown) {
        a = Vector3(DeadZone(ls.x, 2.0f), 3.0f * DeadZone(ls.y, 1.0f), 0.5f * DeadZone(ls.z, 0.7f * landing));
      } else if (gearsUp > -0.5f) {
        a = Vector3(DeadZone(ls.x, 2.0f), DeadZone(ls.y, 3.0f), 0.1f * DeadZone(ls.z, 1.2f * landing));
        if (IsLocal() && a.SquareSize() * 0.02f > 0.2f) gearDamage = true;
      } else {
        a = Vector3(DeadZone(ls.x, 2.0f), 1.5f * DeadZone(ls.y, 2.0f), 0.3f * DeadZone(ls.z, landing));
      }
      const float i = a.SquareSize() * 0.02f;
      crash = std::max(crash, armor * i);
      loudness = std::max(loudness, i);
      if (deepestGround > 0.1f) {
        Matrix4P moved = predicted.Transform();
        moved.SetPosition(moved.Position() + Vector3(0, deepestGround - 0.1f, 0));
        predicted.SetTransform(moved);
        Vector3 speed = Speed();
        if (speed.SquareSize() > 70.0f * 70.0f) speed = speed * (70.0f / speed.Size());
        speed.y = std::max(speed.y, -0.1f);
        SetSpeed(speed);
      }
    }
  }
  contactDust = std::min(dust, 1.0f);
  contactStrength = strength;
  waterDepth = deepest;

  // 8.
  force += collision;

  // 9: the crash report, at most every half second.
  crashAmount = 0.0f;
  crashKind = 0;
  if (crash > 0.0f && now >= nextCrashTime) {
    nextCrashTime = now + 0.5f;
    int kind = 1;
    if (GetObjectContact()) kind = 3;
    if (GetWaterContact()) kind = 2;
    crashKind = kind;
    crashAmount = crash;
    ReportCrash(kind, loudness);
    CrashDamage(Vector3(0, 0, 0), crash * GetInvArmor(), GetRadius());
    if (IsLocal() && crash > 5.0f * armor) {
      const float x = std::min(std::max(5.0f - crash / armor * 0.2f, 0.5f), 3.0f);
      if (explodeTime > now + x) explodeTime = now + GRandGen.Gauss(0.0f, 0.3f * x, x);
    }
  }

  // The rest test with the brake on, the integration.
  if (pilotBrake > 0.5f && GetLandContact() && Speed().SquareSize() < 0.5f) {
    SetSpeed(Vector3(0, 0, 0));
    UpdateStop(dt);
  } else {
    WakeUp();
  }
  previousAngularVelocity = AngularVelocity();
  ApplyForces(dt, force, torque, friction, torqueFriction, 0.0f, true);
  AirImpulsesApplied();
}
